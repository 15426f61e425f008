// layer_load_test.cpp - a room's layers loaded from a layer list made by the data-file writer,
// damaged lists, copying layers between rooms, and the per-step layer update.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/frame_loop.h"
#include "datafile/game_data.h"
#include "room/layer_fixture.h"
#include "datafile/room_layers_chunk.h"
#include "runtime/instance/instance_doubles.h"

using namespace datafile;

namespace {

class LayerLoadTest : public LayerFixture {
protected:
    void TearDown() override {
        LayerFixture::TearDown();
        GameData_Free();
    }

    // Writes the list into a file and loads it into the room through the data file image.
    void Load(const std::vector<RoomLayerRecord>& layers, FinishOptions options = {}) {
        Writer w;
        w.BeginChunk("ROOM");
        Label list = w.NewLabel();
        DataFile_WriteRoomLayers(w, list, layers);
        w.EndChunk();
        std::vector<uint8_t> bytes = w.Finish(options);
        listOffset = uint32_t(w.PositionOf({list}));
        GameData_SetImage(std::move(bytes));
        Layer_LoadRoomLayers(room, GameData_Image().Data() + listOffset);
    }

    static std::vector<RoomLayerRecord> SampleRoom() {
        RoomLayerRecord back;
        back.name = "Background";
        back.id = 7001;
        back.type = ROOM_LAYER_BACKGROUND;
        back.depth = 200;
        back.x = 1.5f;
        back.hspeed = 2;
        back.visible = false;
        back.background = {true, true, 3, true, false, true, 0x80112233u, 2, 15, 0};

        RoomLayerRecord inst;
        inst.name = "Instances";
        inst.id = 7002;
        inst.type = ROOM_LAYER_INSTANCES;
        inst.depth = 0;
        inst.instanceIds = {100010, 100011};

        RoomLayerRecord assets;
        assets.name = "Assets";
        assets.id = 7003;
        assets.type = ROOM_LAYER_ASSETS;
        assets.depth = 0;  // same depth as the instance layer, after it in the list
        RoomLayerTile tile;
        tile.x = 16;
        tile.y = 32;
        tile.background = 2;
        tile.left = 4;
        tile.top = 8;
        tile.width = 16;
        tile.height = 12;
        tile.xscale = 2;
        tile.colour = 0xFF00FF00u;
        assets.tiles = std::vector<RoomLayerTile>{tile};
        RoomLayerSprite sprite;
        sprite.name = "spr_glow";
        sprite.sprite = 5;
        sprite.x = -3;
        sprite.y = 9;
        sprite.colour = 0x00ABCDEFu;
        sprite.imageSpeed = 0.5f;
        sprite.speedType = 1;
        sprite.imageIndex = 1;
        sprite.angle = 90;
        assets.sprites = std::vector<RoomLayerSprite>{sprite};

        RoomLayerRecord tiles;
        tiles.name = "Tiles";
        tiles.id = 7004;
        tiles.type = ROOM_LAYER_TILES;
        tiles.depth = -100;
        tiles.tileSet = 1;
        tiles.width = 3;
        tiles.height = 2;
        tiles.cells = {1, 2, 0x10000003u, 4, 5, 6};

        RoomLayerRecord plain;
        plain.id = 7005;
        plain.type = 9;  // unknown type: a layer without elements
        plain.depth = 50;
        return {back, inst, assets, tiles, plain};
    }

    uint32_t listOffset = 0;
};

template <typename T>
T* Only(CLayer* layer) {
    EXPECT_EQ(layer->elementCount, 1);
    return static_cast<T*>(layer->firstElement);
}

}  // namespace

TEST_F(LayerLoadTest, LoadsEveryLayerTypeInDepthOrder) {
    const int32_t firstId = Layer_PeekElementId();
    Load(SampleRoom());
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{7004, 7002, 7003, 7005, 7001}));
    ExpectListsConsistent(room);

    CLayer* back = Layer_FindById(room, 7001);
    EXPECT_STREQ(back->name, "Background");
    EXPECT_TRUE(GameData_Contains(back->name));  // points into the data file
    EXPECT_EQ(back->x, 1.5f);
    EXPECT_EQ(back->hspeed, 2.0f);
    EXPECT_EQ(back->visible, 0);
    EXPECT_EQ(back->managed, 0);
    EXPECT_EQ(back->beginScript, -1);
    auto* be = Only<CLayerBackgroundElement>(back);
    ASSERT_EQ(be->kind, LAYER_ELEMENT_BACKGROUND);
    EXPECT_EQ(be->name, back->name);
    const CLayerBackground& b = *be->background;
    EXPECT_EQ(b.visible, 1);
    EXPECT_EQ(b.secondFlag, 1);
    EXPECT_EQ(b.spriteIndex, 3);
    EXPECT_EQ(b.tiledHorizontally, 1);
    EXPECT_EQ(b.tiledVertically, 0);
    EXPECT_EQ(b.stretch, 1);
    EXPECT_EQ(b.blend, 0x112233);
    EXPECT_FLOAT_EQ(b.alpha, 128.0f / 255.0f);
    EXPECT_EQ(b.imageIndex, 2.0f);
    EXPECT_EQ(b.imageSpeed, 15.0f);
    EXPECT_EQ(b.xscale, 1.0f);

    CLayer* inst = Layer_FindById(room, 7002);
    // Linked one by one at the start: the list reads in reverse.
    EXPECT_EQ(ElementInstances(inst), (std::vector<int32_t>{100011, 100010}));
    for (CLayerElement* e = inst->firstElement; e; e = e->next) {
        EXPECT_EQ(static_cast<CLayerInstanceElement*>(e)->instance, nullptr);
        EXPECT_EQ(e->setUp, 0);
    }
    EXPECT_EQ(Layer_GetInstanceLayerId(room, 100010), 7002);

    CLayer* assets = Layer_FindById(room, 7003);
    ASSERT_EQ(assets->elementCount, 2);
    auto* sprite = static_cast<CLayerSpriteElement*>(assets->firstElement);  // the newest first
    auto* tile = static_cast<CLayerTileElement*>(assets->lastElement);
    ASSERT_EQ(sprite->kind, LAYER_ELEMENT_SPRITE);
    ASSERT_EQ(tile->kind, LAYER_ELEMENT_TILE);
    EXPECT_STREQ(sprite->name, "spr_glow");
    EXPECT_EQ(sprite->spriteIndex, 5);
    EXPECT_EQ(sprite->x, -3.0f);
    EXPECT_EQ(sprite->y, 9.0f);
    EXPECT_EQ(sprite->blend, 0xABCDEFu);
    EXPECT_EQ(sprite->alpha, 0.0f);
    EXPECT_EQ(sprite->imageSpeed, 0.5f);
    EXPECT_EQ(sprite->speedType, 1);
    EXPECT_EQ(sprite->imageIndex, 1.0f);
    EXPECT_EQ(sprite->angle, 90.0f);
    EXPECT_EQ(tile->visible, 1);
    EXPECT_EQ(tile->x, 16.0f);
    EXPECT_EQ(tile->y, 32.0f);
    EXPECT_EQ(tile->sprite, 2);
    EXPECT_EQ(tile->left, 4);
    EXPECT_EQ(tile->top, 8);
    EXPECT_EQ(tile->width, 16);
    EXPECT_EQ(tile->height, 12);
    EXPECT_EQ(tile->xscale, 2.0f);
    EXPECT_EQ(tile->yscale, 1.0f);
    EXPECT_EQ(tile->blend, 0x00FF00u);
    EXPECT_EQ(tile->alpha, 1.0f);
    EXPECT_EQ(tile->name, nullptr);

    CLayer* tiles = Layer_FindById(room, 7004);
    auto* map = Only<CLayerTileMapElement>(tiles);
    EXPECT_EQ(map->tileSet, 1);
    EXPECT_EQ(map->width, 3);
    EXPECT_EQ(map->height, 2);
    EXPECT_EQ(std::vector<uint32_t>(map->cells, map->cells + 6), (std::vector<uint32_t>{1, 2, 0x10000003u, 4, 5, 6}));
    EXPECT_EQ(map->name, tiles->name);

    CLayer* plain = Layer_FindById(room, 7005);
    EXPECT_EQ(plain->name, nullptr);
    EXPECT_EQ(plain->elementCount, 0);

    // Each element took the next run-wide id; none is set up before the room starts.
    std::vector<int32_t> ids;
    for (CLayer* l = room->layers.first; l; l = l->next)
        for (CLayerElement* e = l->firstElement; e; e = e->next) {
            ids.push_back(e->id);
            EXPECT_EQ(e->setUp, 0);
        }
    std::sort(ids.begin(), ids.end());
    std::vector<int32_t> want;
    for (int32_t i = 0; i < 6; ++i) want.push_back(firstId + i);
    EXPECT_EQ(ids, want);
    // A layer made at run time comes after the highest loaded id.
    EXPECT_GT(Layer_Create(room, 0, "new")->id, 7005);
}

TEST_F(LayerLoadTest, LoadedInstancesAreBoundWhenTheRoomStarts) {
    CInstance* a = Make(0);
    std::vector<RoomLayerRecord> layers(1);
    layers[0].name = "Instances";
    layers[0].id = 8000;
    layers[0].depth = 300;
    layers[0].instanceIds = {a->id};
    Load(layers);
    Layer_InitRoom(room);
    EXPECT_EQ(a->layer, 8000);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(Layer_FindById(room, 8000)->firstElement)->instance, a);
}

TEST_F(LayerLoadTest, ADamagedListLoadsNothingBeyondTheDamage) {
    // A list whose count runs past the end of the file.
    DataImage image(std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F, 8, 0, 0, 0});
    EXPECT_TRUE(Layer_LoadRoomLayersFromImage(room, image, 0));  // offset 0: no list
    EXPECT_FALSE(Layer_LoadRoomLayersFromImage(room, image, 4));
    EXPECT_FALSE(Layer_LoadRoomLayersFromImage(room, image, 400));
    EXPECT_EQ(room->layers.count, 0);
    // A layer record cut short, and a tile map whose cells leave the file.
    std::vector<RoomLayerRecord> layers(1);
    layers[0].type = ROOM_LAYER_TILES;
    layers[0].width = 1 << 20;
    layers[0].height = 1 << 20;
    Writer w;
    Label list = w.NewLabel();
    DataFile_WriteRoomLayers(w, list, layers);
    std::vector<uint8_t> file = w.Finish();
    DataImage cut(file);
    EXPECT_FALSE(Layer_LoadRoomLayersFromImage(room, cut, uint32_t(w.PositionOf({list}))));
    EXPECT_EQ(room->layers.count, 1);  // the layer stays, without its tile map
    EXPECT_EQ(room->layers.first->elementCount, 0);
    Layer_ClearRoom(room);
    file.resize(file.size() - 20);
    DataImage shorter(file);
    EXPECT_FALSE(Layer_LoadRoomLayersFromImage(room, shorter, uint32_t(w.PositionOf({list}))));
}

// The copy holds the source's layers in order with the same ids, unmanaged, each layer's elements
// in reverse order with the same ids and their own payloads; instance elements come unbound.
TEST_F(LayerLoadTest, CopyingLayersBetweenRooms) {
    Load(SampleRoom());
    CLayer* managed = Layer_CreateManaged(room, 10);
    CInstance* inst = Make(10);
    Layer_AddInstanceToLayer(room, managed, inst);
    Layer_AddElement(room, managed, Layer_TakeElement(LAYER_ELEMENT_SPRITE), true);
    managed->beginScript = 4;
    Layer_SetName(managed, "Named at run time");
    const int32_t managedId = managed->id;

    other = new CRoom();
    Layer_Create(other, 0, "to be replaced");
    Layer_CopyRoomLayers(other, room);
    EXPECT_EQ(LayerIds(other), LayerIds(room));
    ExpectListsConsistent(other);
    EXPECT_NE(Layer_ScriptInstance(), nullptr);  // a copied begin script needs the script instance
    for (CLayer *s = room->layers.first, *d = other->layers.first; s && d; s = s->next, d = d->next) {
        SCOPED_TRACE(s->id);
        EXPECT_NE(s, d);
        EXPECT_EQ(d->managed, 0);
        EXPECT_EQ(d->depth, s->depth);
        EXPECT_EQ(d->visible, s->visible);
        EXPECT_EQ(d->beginScript, s->beginScript);
        if (s->name) {
            EXPECT_STREQ(d->name, s->name);
        }
        std::vector<int32_t> sourceIds = ElementIds(s);
        std::reverse(sourceIds.begin(), sourceIds.end());
        EXPECT_EQ(ElementIds(d), sourceIds);
        for (CLayerElement* e = d->firstElement; e; e = e->next) {
            EXPECT_EQ(e->setUp, 0);
            if (e->kind == LAYER_ELEMENT_INSTANCE) {
                EXPECT_EQ(static_cast<CLayerInstanceElement*>(e)->instance, nullptr);
            }
        }
    }
    EXPECT_NE(Layer_FindById(other, managed->id)->name, managed->name);  // an owned name is copied
    auto* srcMap = static_cast<CLayerTileMapElement*>(Layer_FindById(room, 7004)->firstElement);
    auto* dstMap = static_cast<CLayerTileMapElement*>(Layer_FindById(other, 7004)->firstElement);
    EXPECT_NE(srcMap->cells, dstMap->cells);
    EXPECT_EQ(dstMap->cells[2], 0x10000003u);
    auto* srcBack = static_cast<CLayerBackgroundElement*>(Layer_FindById(room, 7001)->firstElement);
    auto* dstBack = static_cast<CLayerBackgroundElement*>(Layer_FindById(other, 7001)->firstElement);
    EXPECT_NE(srcBack->background, dstBack->background);
    EXPECT_EQ(dstBack->background->spriteIndex, 3);
    // The copy is independent: clearing the source leaves it whole.
    Layer_RemoveInstance(room, inst);
    Layer_ClearRoom(room);
    EXPECT_EQ(dstMap->cells[5], 6u);
    EXPECT_EQ(Layer_GetInstanceLayerId(other, inst->id), managedId);
    Layer_AddInstance(room, inst);
}

TEST_F(LayerLoadTest, UpdateLayersScrollsAndAnimates) {
    doubles::TestSprites sprites;
    sprites.sprites[5].frames = 4;
    sprites.sprites[6].frames = 4;
    sprites.sprites[6].type = SPRITE_TYPE_SKELETON;
    InstanceServices services = Instance_Services();
    services.sprites = &sprites;
    Instance_SetServices(services);
    g_FrameTimer.SetFPS(60);

    CLayer* layer = Layer_Create(room, 0, "moving");
    layer->hspeed = 2;
    layer->vspeed = -1;
    struct Case {
        int32_t sprite, speedType;
        float start, speed, want;
    };
    const Case cases[] = {
        {5, 0, 0, 15, 0.25f},     // frames per second: 15 / 60 per step
        {5, 1, 0, 0.5f, 0.5f},    // frames per step
        {5, 1, 3.75f, 0.5f, 0.25f},  // wraps past the last frame
        {5, 1, 0.25f, -0.5f, 3.75f}, // wraps below 0
        {6, 1, 0.5f, 0.75f, 0.25f},  // a skeleton sprite counts one frame
        {9, 1, 0.5f, 1, 1.5f},       // no such sprite: 0 frames, the index drops by 0
    };
    std::vector<CLayerSpriteElement*> elements;
    for (const Case& c : cases) {
        auto* e = static_cast<CLayerSpriteElement*>(Layer_TakeElement(LAYER_ELEMENT_SPRITE));
        e->spriteIndex = c.sprite;
        e->speedType = c.speedType;
        e->imageIndex = c.start;
        e->imageSpeed = c.speed;
        Layer_AddElement(room, layer, e, true);
        elements.push_back(e);
    }
    auto* back = static_cast<CLayerBackgroundElement*>(Layer_TakeElement(LAYER_ELEMENT_BACKGROUND));
    back->background = new CLayerBackground();
    back->background->spriteIndex = 5;
    back->background->imageSpeed = 30;
    Layer_AddElement(room, layer, back, true);

    room->UpdateLayers();
    EXPECT_EQ(layer->x, 2.0f);
    EXPECT_EQ(layer->y, -1.0f);
    for (size_t i = 0; i < elements.size(); ++i) EXPECT_FLOAT_EQ(elements[i]->imageIndex, cases[i].want) << i;
    EXPECT_FLOAT_EQ(back->background->imageIndex, 0.5f);

    // Elements behind a deactivated instance are not animated.
    CInstance* sleeping = Make(0);
    sleeping->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    Layer_AddInstanceToLayer(room, layer, sleeping);
    auto* behind = static_cast<CLayerSpriteElement*>(Layer_TakeElement(LAYER_ELEMENT_SPRITE));
    behind->spriteIndex = 5;
    behind->speedType = 1;
    Layer_LinkElement(room, layer, behind, true);
    behind->id = Layer_NextElementId();
    room->UpdateLayers();
    EXPECT_EQ(behind->imageIndex, 0.0f);
    Instance_SetServices({});
}

// A placed instance created before the room's layers are set up joins the layer that lists it,
// with that layer's depth; no managed layer is made for its own depth.
TEST_F(LayerLoadTest, APlacedInstanceJoinsTheLayerThatListsIt) {
    CInstance* placed = Make(0);
    std::vector<RoomLayerRecord> layers(1);
    layers[0].name = "Instances";
    layers[0].id = 8100;
    layers[0].depth = 300;
    layers[0].instanceIds = {placed->id};
    Load(layers);
    Layer_AddInstance(room, placed);
    EXPECT_EQ(placed->layer, 8100);
    EXPECT_EQ(placed->depth, 300.0f);
    EXPECT_EQ(room->layers.count, 1);
    Layer_InitRoom(room);
    EXPECT_EQ(Layer_FindById(room, 8100)->elementCount, 1);
}

// Tile maps follow their tile set's animation; a tile set without frames or frame time stands still.
TEST_F(LayerLoadTest, UpdateLayersAnimatesTileMapsByTheirTileSet) {
    Layer_SetTileSetAnimation([](int32_t tileSet, int64_t* frameTime, int32_t* frames) {
        if (tileSet > 2) return false;
        *frameTime = tileSet == 0 ? 100000 : (tileSet == 1 ? 0 : 250000);
        *frames = tileSet == 2 ? 0 : 4;
        return true;
    });
    g_FrameTimer.SetFPS(60);
    CLayer* layer = Layer_Create(room, 0, "maps");
    struct Case {
        int32_t tileSet;
        float start, want;
    };
    const Case cases[] = {
        {0, 0, 10.0f / 60.0f},          // ten frames a second at 60 steps a second
        {0, 3.95f, 3.95f + 10.0f / 60.0f - 4},  // wraps by the frame count
        {1, 1, 1},                      // no frame time
        {2, 1, 1},                      // no frames
        {7, 1, 1},                      // no such tile set
    };
    std::vector<CLayerTileMapElement*> maps;
    for (const Case& c : cases) {
        auto* t = static_cast<CLayerTileMapElement*>(Layer_TakeElement(LAYER_ELEMENT_TILEMAP));
        t->tileSet = c.tileSet;
        t->animationFrame = c.start;
        Layer_AddElement(room, layer, t, true);
        maps.push_back(t);
    }
    room->UpdateLayers();
    for (size_t i = 0; i < maps.size(); ++i) EXPECT_NEAR(maps[i]->animationFrame, cases[i].want, 1e-5f) << i;
    Layer_SetTileSetAnimation(nullptr);
}
