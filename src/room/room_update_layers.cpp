// room_update_layers.cpp - the per-step layer update of a layer room: layers scroll by their
// speeds, background and sprite elements animate, tile maps follow their tile set's animation.
#include <cmath>

#include "datafile/frame_seams.h"
#include "room/layers/layers.h"
#include "room/room.h"
#include "runtime/instance/instance.h"

namespace {

// Frames of a sprite for animation: 1 for a skeleton sprite, 0 when there is no such sprite.
float SpriteFrames(int32_t index) {
    ISpriteLibrary* sprites = Instance_Services().sprites;
    const IMaskSprite* sprite = sprites ? sprites->Get(index) : nullptr;
    if (!sprite) return 0;
    return sprite->Type() == SPRITE_TYPE_SKELETON ? 1.0f : float(sprite->FrameCount());
}

// Advances an image index by its speed (per step for speed type 1, else per second) and wraps it
// once into 0..frames.
void Animate(float* index, float speed, int32_t speedType, int32_t sprite, float fps) {
    if (speedType == 1) *index += speed;
    else if (fps != 0) *index += speed / fps;
    const float frames = SpriteFrames(sprite);
    if (*index >= frames) *index -= frames;
    else if (*index < 0) *index += frames;
}

// A tile set without frames or frame time does not animate (it would divide by zero).
void AnimateTileMap(CLayerTileMapElement* t, float fps) {
    LayerTileSetAnimationFn info = Layer_TileSetAnimation();
    int64_t frameTime = 0;
    int32_t frames = 0;
    if (!info || !info(t->tileSet, &frameTime, &frames) || frameTime <= 0 || frames <= 0 || fps == 0) return;
    t->animationFrame += float(1000000.0 / double(frameTime)) / fps;
    t->animationFrame = std::fmod(t->animationFrame, float(frames));
}

}  // namespace

void CRoom::UpdateLayers() {
    if (!Instance_Options().version2) return;
    const float fps = float(g_FrameTimer.GetFPS());
    for (CLayer* layer = layers.first; layer; layer = layer->next) {
        layer->x += layer->hspeed;
        layer->y += layer->vspeed;
        for (CLayerElement* e = layer->firstElement; e; e = e->next) {
            if (e->kind == LAYER_ELEMENT_INSTANCE) {
                const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
                if (inst && (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED)) break;
            } else if (e->kind == LAYER_ELEMENT_BACKGROUND) {
                CLayerBackground* b = static_cast<CLayerBackgroundElement*>(e)->background;
                if (b) Animate(&b->imageIndex, b->imageSpeed, b->speedType, b->spriteIndex, fps);
            } else if (e->kind == LAYER_ELEMENT_SPRITE) {
                auto* s = static_cast<CLayerSpriteElement*>(e);
                Animate(&s->imageIndex, s->imageSpeed, s->speedType, s->spriteIndex, fps);
            } else if (e->kind == LAYER_ELEMENT_TILEMAP) {
                AnimateTileMap(static_cast<CLayerTileMapElement*>(e), fps);
            }
        }
    }
}
