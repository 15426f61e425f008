// layer_elements.cpp - the drawing of a layer's own elements: backgrounds (a sprite tiled or
// stretched over the room, or a colour over the whole target), sprites, tile maps and tiles.
#include "room/layers/layer_elements.h"

#include <algorithm>

#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/state/draw_state.h"
#include "gfx/device/matrix.h"
#include "gfx/state/state_manager.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/shader/shader.h"
#include "room/layers/layers.h"
#include "room/room.h"
#include "room/layers/tilemap.h"

namespace {

// Draws the elements of one room layer by walking its linked list and choosing a routine by
// element kind. Backgrounds, sprites and single tiles are drawn here, tile maps go to their own
// module, and other kinds go to a callback that can end the walk. Positions are shifted by the
// layer's offset at drawing time, so the stored elements stay unchanged. A background without a
// sprite becomes a colour fill, which replaces the matrices and render state for a moment and then
// restores them.
uint32_t ColourWord(uint32_t blend, float alpha) {
    // The clamp keeps the scaled alpha within one byte, and adding 0.5 rounds to nearest. Alpha
    // 0.5 gives 127.5 + 0.5 = 128, so blend 0x0000FF becomes 0x800000FF.
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    return (blend & 0xFFFFFFu) | (uint32_t(a * 255.0f + 0.5f) << 24);
}

// The whole target in one colour: clip space covered with the three matrices at identity.
void FillTarget(uint32_t blend, float alpha) {
    CMatrix saved[3], identity;
    // All three matrices are kept because the drawing that follows needs the caller's view again.
    for (int i = 0; i < 3; ++i) GR_GetMatrix(i, &saved[i]);
    Matrix_SetIdentity(&identity);
    GR_SetMatrices(&identity, &identity, &identity);
    CStateManager::Push();
    const uint32_t c = ColourWord(blend, alpha);
    if (Shader_Pending()) {
        // A layer's shader may sample: it gets the white texture and coordinates across it.
        auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLESTRIP, GR_GetWhiteTexture(), 24, 4));
        // Without vertex memory nothing is filled, but the matrices and state below are still
        // restored.
        if (v) {
            // Corners run top left, top right, bottom left, bottom right, the order in which a
            // strip of four vertices forms two triangles covering the target.
            v[0] = {0, 0, c, -1, 1, 0};
            v[1] = {1, 0, c, 1, 1, 0};
            v[2] = {0, 1, c, -1, -1, 0};
            v[3] = {1, 1, c, 1, -1, 0};
        }
    } else if (auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVerts(PRIM_TRIANGLESTRIP, nullptr, 16, 4))) {
        v[0] = {-1, 1, 0, c};
        v[1] = {1, 1, 0, c};
        v[2] = {-1, -1, 0, c};
        v[3] = {1, -1, 0, c};
    }
    // The quad has to be drawn while the identity matrices are still set; flushed after the
    // restore, its -1 to 1 corners would be taken as room coordinates.
    VertexBuilder_Flush();
    GR_SetMatrices(&saved[MATRIX_WORLD], &saved[MATRIX_VIEW], &saved[MATRIX_PROJECTION]);
    CStateManager::Pop();
}

// Whether the box x0..x1, y0..y1 (either order) meets the bounds, edges included.
bool BoxMeets(const GfxViewBounds& b, float x0, float x1, float y0, float y1) {
    // A negative scale gives a reversed box: x 100, width 16 and scale -2 run from 100 to 68,
    // which the swap turns into 68 to 100.
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    return x1 >= float(b.left) && x0 <= float(b.right) && y1 >= float(b.top) && y0 <= float(b.bottom);
}

}  // namespace

void Layer_DrawBackgroundElement(const GfxViewBounds& bounds, CLayer* layer, CLayerElement* element) {
    const CLayerBackground* b = static_cast<CLayerBackgroundElement*>(element)->background;
    if (!b || !b->visible) return;
    CSprite* sprite = Sprite_Get(b->spriteIndex);
    // With no sprite to tile or stretch, the layer offset, scales and tiling flags play no part.
    if (!sprite) {
        FillTarget(uint32_t(b->blend), b->alpha);
        return;
    }
    float xscale = b->xscale, yscale = b->yscale;
    const CRoom* room = Room_Current();
    if (b->stretch && room) {
        const float w = float(sprite->Width()), h = float(sprite->Height());
        // Stretching replaces the background's own scales: a 256 wide sprite in a 1024 wide room
        // gets 4. A sprite with an empty side keeps them, which avoids a division by zero.
        if (w > 0 && h > 0) {
            xscale = float(room->width) / w;
            yscale = float(room->height) / h;
        }
    }
    const int32_t ox = sprite->XOrigin(), oy = sprite->YOrigin();
    // With the origin at zero, the layer position names the image's top left corner. The origin
    // belongs to the sprite itself, so it must be put back after the draw or later draws of that
    // sprite would shift.
    sprite->SetOrigin(0, 0);
    // The cast drops the fraction, so image index 2.9 draws image 2. The view bounds are passed as
    // a corner and a size.
    sprite->DrawTiled(int32_t(b->imageIndex), layer->x, layer->y, xscale, yscale, b->tiledHorizontally != 0,
                      b->tiledVertically != 0, float(bounds.left), float(bounds.top), float(bounds.right - bounds.left),
                      float(bounds.bottom - bounds.top), uint32_t(b->blend), b->alpha);
    sprite->SetOrigin(ox, oy);
}

void Layer_DrawSpriteElement(CLayer* layer, CLayerElement* element) {
    auto* s = static_cast<CLayerSpriteElement*>(element);
    const CSprite* sprite = Sprite_Get(s->spriteIndex);
    // An element whose sprite is missing is skipped. Unlike tiles, sprites are not tested against
    // the view here.
    if (!sprite) return;
    sprite->Draw(s->imageIndex, s->x + layer->x, s->y + layer->y, s->xscale, s->yscale, s->angle, s->blend, s->alpha);
}

void Layer_DrawTileElement(const GfxViewBounds& bounds, CLayer* layer, CLayerElement* element) {
    auto* t = static_cast<CLayerTileElement*>(element);
    if (!t->visible) return;
    const CSprite* sprite = Sprite_Get(t->sprite);
    if (!sprite) return;
    // The visibility test takes the tile's own position, without the layer offset.
    if (!BoxMeets(bounds, t->x, t->x + float(t->width) * t->xscale, t->y, t->y + float(t->height) * t->yscale)) return;
    sprite->DrawPart(0, float(t->left), float(t->top), float(t->width), float(t->height), t->x + layer->x,
                     t->y + layer->y, t->xscale, t->yscale, t->blend, t->alpha);
}

void Layer_DrawElements(const GfxViewBounds& bounds, CLayer* layer, LayerOtherElementFn other, void* user) {
    // The next pointer is read after the element is drawn, so the callback must leave the current
    // element valid and linked.
    for (CLayerElement* e = layer->firstElement; e; e = e->next) {
        switch (e->kind) {
            case LAYER_ELEMENT_BACKGROUND: Layer_DrawBackgroundElement(bounds, layer, e); break;
            case LAYER_ELEMENT_SPRITE: Layer_DrawSpriteElement(layer, e); break;
            case LAYER_ELEMENT_TILEMAP:
                Tilemap_Draw(bounds, layer, static_cast<CLayerTileMapElement*>(e), 0, 0, 0);
                break;
            case LAYER_ELEMENT_TILE: Layer_DrawTileElement(bounds, layer, e); break;
            case LAYER_ELEMENT_TILE_BATCH: break;  // carries no tiles in this system
            default:
                // A false answer skips the rest of this layer's elements, not just this one. With
                // no callback, these kinds are passed over and the walk goes on.
                if (other && !other(bounds, layer, e, user)) return;
                break;
        }
    }
}
