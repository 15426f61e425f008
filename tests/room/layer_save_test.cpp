// layer_save_test.cpp - a layer written to a saved game and restored into another room: its own
// fields, the four element groups in order, new element ids, and records cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "room/layer_fixture.h"
#include "runtime/instance/save_buffer_double.h"

using LayerSaveTest = LayerFixture;

namespace {

template <typename T>
T* Add(CRoom* room, CLayer* layer, int32_t kind) {
    auto* e = static_cast<T*>(Layer_TakeElement(kind));
    if (kind == LAYER_ELEMENT_BACKGROUND) static_cast<CLayerBackgroundElement*>(static_cast<CLayerElement*>(e))->background = new CLayerBackground();
    Layer_AddElement(room, layer, e, false);
    return e;
}

}  // namespace

TEST_F(LayerSaveTest, ALayerComesBackWithItsElementGroupsInOrder) {
    CLayer* layer = Layer_Create(room, 15, "Saved");
    layer->x = 3;
    layer->vspeed = -2;
    layer->visible = 0;
    layer->managed = 1;
    layer->endScript = 6;
    layer->shader = 2;
    for (int i = 0; i < 3; ++i) Add<CLayerBackgroundElement>(room, layer, LAYER_ELEMENT_BACKGROUND)->background->spriteIndex = i;
    auto* map = Add<CLayerTileMapElement>(room, layer, LAYER_ELEMENT_TILEMAP);
    Layer_ResizeTileMapCells(map, 2, 2);
    map->cells[3] = 0x40000007u;
    map->animationFrame = 1.5f;
    Layer_SetElementName(map, "ground");
    // An instance element is not saved.
    CInstance* inst = Make(15);
    Layer_AddInstanceToLayer(room, layer, inst);

    doubles::MemorySaveBuffer buffer;
    Layer_Serialise(layer, &buffer);
    // Skip the layer's own fields (id, name "Saved", ten more values) to read the group counts.
    buffer.cursor = 4 + 6 + 10 * 4;
    std::vector<int32_t> counts;
    counts.push_back(buffer.ReadS32());
    buffer.cursor += counts.back() * 13 * 4;
    counts.push_back(buffer.ReadS32());
    buffer.cursor += 4 + 7 + 5 * 4 + 4 * 4 + 4;
    counts.push_back(buffer.ReadS32());
    counts.push_back(buffer.ReadS32());
    EXPECT_EQ(counts, (std::vector<int32_t>{3, 1, 0, 0}));
    EXPECT_EQ(buffer.Remaining(), 0);

    other = new CRoom();
    buffer.cursor = 0;
    const int32_t nextId = Layer_PeekElementId();
    ASSERT_TRUE(Layer_Deserialise(other, &buffer));
    CLayer* back = Layer_FindById(other, layer->id);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "Saved");
    EXPECT_EQ(back->depth, 15);
    EXPECT_EQ(back->x, 3.0f);
    EXPECT_EQ(back->vspeed, -2.0f);
    EXPECT_EQ(back->visible, 0);
    EXPECT_EQ(back->managed, 1);
    EXPECT_EQ(back->beginScript, -1);
    EXPECT_EQ(back->endScript, 6);
    EXPECT_EQ(back->shader, 2);
    EXPECT_NE(Layer_ScriptInstance(), nullptr);
    ASSERT_EQ(back->elementCount, 4);
    // Read in group order and each linked at the start: the tile map first, then the backgrounds
    // in the reverse of the saved list (which held the newest first); every element has a new id,
    // and none is set up outside the current room.
    auto* restored = static_cast<CLayerTileMapElement*>(back->firstElement);
    ASSERT_EQ(restored->kind, LAYER_ELEMENT_TILEMAP);
    EXPECT_STREQ(restored->name, "ground");
    EXPECT_EQ(restored->width, 2);
    EXPECT_EQ(restored->cells[3], 0x40000007u);
    EXPECT_EQ(restored->animationFrame, 1.5f);
    EXPECT_EQ(restored->mask, 0x7FFFFFFFu);
    EXPECT_EQ(restored->id, nextId + 3);
    std::vector<int32_t> sprites;
    for (CLayerElement* e = restored->next; e; e = e->next) {
        EXPECT_EQ(e->setUp, 0);
        sprites.push_back(static_cast<CLayerBackgroundElement*>(e)->background->spriteIndex);
    }
    EXPECT_EQ(sprites, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(LayerSaveTest, SpritesAndTilesComeBackAndTheCurrentRoomSetsThemUp) {
    CLayer* layer = Layer_Create(room, 0, nullptr);
    auto* s = Add<CLayerSpriteElement>(room, layer, LAYER_ELEMENT_SPRITE);
    s->spriteIndex = 4;
    s->imageIndex = 2;  // not saved
    s->imageSpeed = 0.5f;
    s->angle = 45;
    s->blend = 0x123456;
    s->y = -8;
    auto* t = Add<CLayerTileElement>(room, layer, LAYER_ELEMENT_TILE);
    t->visible = 1;
    t->sprite = 9;
    t->x = 12;
    t->width = 16;
    t->alpha = 0.5f;
    t->left = 32;
    t->top = 48;
    doubles::MemorySaveBuffer buffer;
    Layer_Serialise(layer, &buffer);
    Layer_Destroy(room, layer->id);
    buffer.cursor = 0;
    ASSERT_TRUE(Layer_Deserialise(room, &buffer));  // the fixture's room is the current room
    CLayer* back = room->layers.first;
    EXPECT_EQ(back->name, nullptr);
    ASSERT_EQ(back->elementCount, 2);
    auto* tile = static_cast<CLayerTileElement*>(back->firstElement);
    auto* sprite = static_cast<CLayerSpriteElement*>(back->lastElement);
    ASSERT_EQ(tile->kind, LAYER_ELEMENT_TILE);
    ASSERT_EQ(sprite->kind, LAYER_ELEMENT_SPRITE);
    EXPECT_EQ(tile->setUp, 1);
    EXPECT_EQ(tile->sprite, 9);
    EXPECT_EQ(tile->x, 12.0f);
    EXPECT_EQ(tile->width, 16);
    EXPECT_EQ(tile->alpha, 0.5f);
    EXPECT_EQ(tile->left, 32);
    EXPECT_EQ(tile->top, 48);
    EXPECT_EQ(sprite->spriteIndex, 4);
    EXPECT_EQ(sprite->imageIndex, 0.0f);
    EXPECT_EQ(sprite->imageSpeed, 0.5f);
    EXPECT_EQ(sprite->angle, 45.0f);
    EXPECT_EQ(sprite->blend, 0x123456u);
    EXPECT_EQ(sprite->y, -8.0f);
}

TEST_F(LayerSaveTest, ARecordCutShortIsRefusedWithoutReadingPastIt) {
    CLayer* layer = Layer_Create(room, 0, "cut");
    auto* map = Add<CLayerTileMapElement>(room, layer, LAYER_ELEMENT_TILEMAP);
    Layer_ResizeTileMapCells(map, 64, 64);
    doubles::MemorySaveBuffer full;
    Layer_Serialise(layer, &full);
    for (size_t keep : {size_t(20), size_t(70), full.bytes.size() / 2, full.bytes.size() - 1}) {
        SCOPED_TRACE(keep);
        doubles::MemorySaveBuffer cut;
        cut.bytes.assign(full.bytes.begin(), full.bytes.begin() + keep);
        other = other ? other : new CRoom();
        EXPECT_FALSE(Layer_Deserialise(other, &cut));
        Layer_ClearRoom(other);
    }
    // A group count no buffer could hold.
    doubles::MemorySaveBuffer huge;
    Layer_Serialise(layer, &huge);
    huge.cursor = 4 + 4 + 10 * 4;
    huge.WriteS32(0x7FFFFFFF);
    huge.cursor = 0;
    EXPECT_FALSE(Layer_Deserialise(other, &huge));
}

// A tile map whose saved width and height multiply past what the save holds (and past what 64
// bits hold once counted in bytes) is refused before anything is allocated or read.
TEST_F(LayerSaveTest, ATileMapSizeBeyondTheSaveIsRefused) {
    CLayer* layer = Layer_Create(room, 0, "sized");
    auto* map = Add<CLayerTileMapElement>(room, layer, LAYER_ELEMENT_TILEMAP);
    Layer_ResizeTileMapCells(map, 37, 53);
    doubles::MemorySaveBuffer full;
    Layer_Serialise(layer, &full);
    const int32_t saved[2] = {37, 53};
    size_t at = 0;
    while (at + 8 <= full.bytes.size() && std::memcmp(full.bytes.data() + at, saved, 8) != 0) ++at;
    ASSERT_LE(at + 8, full.bytes.size()) << "width and height not found in the record";
    struct Size {
        int32_t width, height;
        bool loads;
    };
    const Size sizes[] = {
        {0x7FFFFFFF, 0x7FFFFFFF, false}, {0x40000000, 0x40000000, false}, {0x7FFFFFFF, 2, false},
        {1, 0x7FFFFFFF, false},          {-1, 53, false},                 {37, -1, false},
        {53, 37, true},                  {37 * 53, 1, true},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        doubles::MemorySaveBuffer patched;
        patched.bytes = full.bytes;
        std::memcpy(patched.bytes.data() + at, &s.width, 4);
        std::memcpy(patched.bytes.data() + at + 4, &s.height, 4);
        other = other ? other : new CRoom();
        EXPECT_EQ(Layer_Deserialise(other, &patched), s.loads);
        Layer_ClearRoom(other);
    }
}
