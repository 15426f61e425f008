// layer_elements.h - drawing the elements of a layer: background, sprite, tile-map, tile and old
// tile-batch elements are drawn here; instance and particle-system elements are handed to the
// caller (the room render), which draws them its own way.
#pragma once

#include "gfx/device/view.h"

struct CLayer;
struct CLayerElement;

// Called for instance and particle-system elements; answers false to end the walk of this layer
// (a deactivated instance does).
using LayerOtherElementFn = bool (*)(const GfxViewBounds& bounds, CLayer* layer, CLayerElement* element, void* user);

// Draws the layer's elements in list order at the current draw depth.
void Layer_DrawElements(const GfxViewBounds& bounds, CLayer* layer, LayerOtherElementFn other, void* user);

void Layer_DrawBackgroundElement(const GfxViewBounds& bounds, CLayer* layer, CLayerElement* element);
void Layer_DrawSpriteElement(CLayer* layer, CLayerElement* element);
void Layer_DrawTileElement(const GfxViewBounds& bounds, CLayer* layer, CLayerElement* element);
