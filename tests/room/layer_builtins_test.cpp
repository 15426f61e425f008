// The layer family of built-ins on a live layer room: layers made, found, hidden, moved in depth
// and destroyed; elements of every kind made, queried, moved and destroyed, with the defaults and
// console lines of failed look-ups; tile maps read and written by cell and by pixel; the tile data
// word; tile-map animation by the tile set's frame time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "draw/background/background.h"
#include "gfx/capture_console.h"
#include "room/layers/builtins_layer.h"
#include "room/layer_fixture.h"
#include "room/layers/tilemap.h"
#include "runtime/code/function_registry.h"
#include "runtime/value/value_ops.h"
#include "support/builtin_call.h"

namespace {

// The constructors are implicit so that a braced list such as {"THINGS", 10, 20} can mix text and
// numbers. The int overload is needed: a literal 0 converts equally well to double and to const
// char*, and would be ambiguous without it. An unsigned value is still ambiguous between int and
// double, so the tests wrap those in double().
struct Arg {
    bool text = false;
    double number = 0;
    std::string str;
    Arg(double d) : number(d) {}                     // NOLINT
    Arg(int i) : number(i) {}                        // NOLINT
    Arg(const char* s) : text(true), str(s) {}       // NOLINT
};

// Each test calls the built-ins by name through Call and its wrappers N, Array and Str, then reads
// what they reported with TakeConsole and TakeError. Expected values are written as script
// numbers, so ids travel as doubles.
class LayerBuiltins : public LayerFixture {
protected:
    // The base fixture comes first, then the tables the calls depend on. The last two globals
    // outlive a test, so they get known values here whatever ran before.
    void SetUp() override {
        LayerFixture::SetUp();
        ValueOps_Init();
        Function_Layer_Register();
        Background_Init();
        saved = DebugConsole;
        DebugConsole = &console;
        g_LayerTargetRoom = -1;
        g_TilemapGlobalMask = 0x7FFFFFFFu;
    }
    // The console pointer goes back first, because the capture console is a member of this fixture
    // and dies with it. The global mask is reset too, since one test sets it to all ones.
    void TearDown() override {
        DebugConsole = saved;
        Background_Free();
        Code_Function_Free();
        ValueOps_Shutdown();
        g_TilemapGlobalMask = 0x7FFFFFFFu;
        LayerFixture::TearDown();
    }

    // Each slot is made a valid undefined value before its setter writes to it. The caller owns
    // the returned value and must free it, as N, Array and Str do after copying out what they
    // need.
    static RValue Call(const char* name, const std::vector<Arg>& in) {
        std::vector<RValue> args(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            Value_InitUndefined(&args[i]);
            if (in[i].text) Value_SetString(&args[i], in[i].str.c_str());
            else Value_SetReal(&args[i], in[i].number);
        }
        // The vector is moved out, so the arguments must not be read or freed here afterwards.
        return Builtin_CallTaking(name, std::move(args));
    }
    // The number a call answers (booleans as 0 or 1; -999 for another kind).
    static double N(const char* name, const std::vector<Arg>& in = {}) {
        RValue r = Call(name, in);
        // -999 lies apart from the defaults the tests expect (-1, 0, 1 and -4), so an undefined or
        // array result cannot pass for one of them. The number is copied before the value is
        // freed.
        const double d = r.Kind() == KIND_NUMBER || r.Kind() == KIND_BOOL ? r.val : -999;
        Value_Free(&r);
        return d;
    }
    // Reads row 0 only and takes each element's number without checking its kind, so it suits
    // arrays of numbers. An array without rows gives an empty vector.
    static std::vector<double> Array(const char* name, const std::vector<Arg>& in = {}) {
        RValue r = Call(name, in);
        std::vector<double> out;
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. The
        // check is therefore repeated below before the array is touched.
        EXPECT_EQ(r.Kind(), KIND_ARRAY) << name;
        if (r.Kind() == KIND_ARRAY && r.arr && r.arr->rowCount > 0)
            for (int32_t i = 0; i < r.arr->rows[0].length; ++i) out.push_back(r.arr->rows[0].values[i].val);
        Value_Free(&r);
        return out;
    }
    static std::string Str(const char* name, const std::vector<Arg>& in) {
        RValue r = Call(name, in);
        const char* t = Value_StringTextOrNull(&r);
        std::string s = t ? t : "<none>";
        Value_Free(&r);
        return s;
    }
    // Taking empties the buffer, so each check sees just the lines printed since the last take.
    std::string TakeConsole() {
        std::string t = console.text;
        console.text.clear();
        return t;
    }
    std::string TakeError() {
        // Copied into a string of its own before ClearErrors releases the record that holds the
        // text.
        std::string e = LastError();
        ClearErrors();
        return e;
    }
    static void ClearErrors() {
        StringRecord::Release(g_ErrorState.lastError);
        // Without this the next call would release the same record a second time. After it, a call
        // with no new error passes null to Release.
        g_ErrorState.lastError = nullptr;
    }

    // A tile set of 4 x 4 tiles: `count` tiles, `frames` animation frames each.
    static int32_t TileSet(int32_t count, int32_t frames = 1, int64_t frameTime = 0) {
        // The returned index is what layer_tilemap_create takes as its fourth argument. Valid tile
        // indices run from 0 to count - 1.
        const int32_t index = Background_Create();
        CBackground* b = Background_Get(index);
        b->tileWidth = b->tileHeight = 4;
        b->columns = 4;
        b->tileCount = count;
        b->framesPerTile = frames;
        // In microseconds: 250000 is a quarter of a second.
        b->frameTime = frameTime;
        return index;
    }

    CaptureConsole console;
    tagIConsole* saved = nullptr;
};

TEST_F(LayerBuiltins, LayersAreCreatedFoundHiddenMovedAndDestroyed) {
    const double a = N("layer_create", {100});
    const double b = N("layer_create", {100});
    const double named = N("layer_create", {-50, "Front"});
    ASSERT_GE(a, 0);
    char want[32];
    // An unnamed layer is named after its id in lower-case hexadecimal without padding: id 26
    // would give _layer_1a.
    std::snprintf(want, sizeof want, "_layer_%x", unsigned(a));
    EXPECT_EQ(Str("layer_get_name", {a}), want);
    // Layers are listed by ascending depth, so -50 comes before the two at 100, and layers of
    // equal depth keep the order they were made in.
    EXPECT_EQ(Array("layer_get_all"), (std::vector<double>{named, a, b}));
    EXPECT_EQ(Array("layer_get_id_at_depth", {100}), (std::vector<double>{a, b}));
    // A depth without layers answers an array holding one -1, not an empty array.
    EXPECT_EQ(Array("layer_get_id_at_depth", {7}), (std::vector<double>{-1}));
    // Names are matched without letter case; a number is looked for as a name, never as an id.
    EXPECT_EQ(N("layer_get_id", {"front"}), named);
    EXPECT_EQ(N("layer_get_id", {named}), -1);
    EXPECT_EQ(N("layer_get_depth", {"FRONT"}), -50);

    N("layer_set_visible", {named, 0});
    EXPECT_EQ(N("layer_get_visible", {named}), 0);
    N("layer_x", {named, 12.5});
    EXPECT_EQ(N("layer_get_x", {named}), 12.5);
    N("layer_depth", {named, 200});
    // The move from -50 to 200 re-sorts the list: the layer goes from the front to behind both
    // layers at 100.
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{int32_t(a), int32_t(b), int32_t(named)}));
    N("layer_force_draw_depth", {1, 20000});
    // The requested 20000 is limited to 16000.
    EXPECT_EQ(N("layer_get_forced_depth"), 16000);
    EXPECT_EQ(N("layer_is_draw_depth_forced"), 1);
    // The first argument is the switch, so this turns the forced depth off again.
    N("layer_force_draw_depth", {0, 0});

    N("layer_destroy", {b});
    EXPECT_EQ(N("layer_exists", {b}), 0);
    // Both layers stood at depth 100, so this shows that the destroy went by id and not by depth.
    EXPECT_EQ(N("layer_exists", {a}), 1);
}

TEST_F(LayerBuiltins, MissingLayersAnswerTheirDefaultsAndSayWhereTheyMust) {
    struct Case {
        const char* name;
        std::vector<Arg> args;
        double result;
        // The exact text expected; an empty string means the call must stay silent.
        const char* console;
    };
    // The ids 999 and 4242 stand for a layer and an element that do not exist. Texts are compared
    // whole, including the final newline, which the layer_background_create line does not have.
    // The defaults differ by function: a missing layer's x is 0 but its depth is -1.
    const std::vector<Case> cases = {
        {"layer_get_depth", {999}, -1, "layer_get_depth() - layer not found in current room\n"},
        {"layer_get_visible", {"nope"}, 0, "layer_get_visible() - could not find specified layer in current room\n"},
        {"layer_set_visible", {999, 1}, -1, "layer_set_visible() - could not find specified layer in current room\n"},
        {"layer_destroy", {999}, -1, "layer_destroy() - layer not found in current room\n"},
        {"layer_depth", {999, 3}, -1, "layer_depth() - can't find specified layer\n"},
        {"layer_get_all_elements", {999}, -1, "layer_get_all_elements() - can't find specified layer\n"},
        {"layer_get_x", {999}, 0, ""},
        {"layer_x", {999, 4}, -1, ""},
        {"layer_exists", {999}, 0, ""},
        {"layer_get_element_type", {4242}, -1, "layer_get_element_type() - can't find specified element\n"},
        {"layer_element_move", {4242, 1}, -1, "layer_element_move() - can't find specified element\n"},
        {"layer_tile_create", {999, 0, 0, 0, 0, 0, 4, 4}, -1,
         "layer_tile_create() - could not find specified layer in current room\n"},
        {"layer_sprite_create", {999, 0, 0, 0}, -1, "layer_sprite_create() - could not find specified layer in current room\n"},
        {"layer_background_create", {999, 0}, -1, "layer_background_create() - could not find specified layer in current room"},
        {"layer_tilemap_create", {999, 0, 0, 0, 2, 2}, -1,
         "layer_tilemap_create() - could not find specified layer in current room\n"},
        {"layer_tilemap_exists", {999, 1}, 0, "layer_tilemap_exists() - specified tilemap not found\n"},
        {"layer_tilemap_get_id", {999}, -1, "layer_tilemap_get_id() - specified tilemap not found\n"},
        {"tilemap_get", {4242, 0, 0}, -1, "tilemap_get() - couldn't find specified tilemap\n"},
        {"tilemap_set", {4242, 1, 0, 0}, 0, "tilemap_set() - couldn't find specified tilemap\n"},
        {"layer_instance_get_instance", {4242}, -4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(N(c.name, c.args), c.result);
        // Console and error text are both taken on each turn, so a message left by one case cannot
        // be charged to the next.
        EXPECT_EQ(TakeConsole(), c.console);
        EXPECT_EQ(TakeError(), "");
    }
    // Wrong counts go through the error path, not fatal, with each member's own wording.
    struct Count {
        const char* name;
        const char* text;
        double result;  // -999: an array
    };
    // The wordings are irregular and must be kept as they are: layer_tile_x puts its name in
    // quotes, tile_get_flip reports a longer name, and tilemap_set ends in a newline. Each
    // function is called with no arguments at all, so too many arguments are not covered.
    const std::vector<Count> counts = {
        {"layer_get_depth", "layer_get_depth() - wrong number of arguments", -1},
        {"layer_get_id_at_depth", "layer_get_id_at_depth() - takes a single argument", -999},
        {"layer_create", "layer_create() - must have at least 1 argument", -1},
        {"layer_tile_exists", "layer_tile_exists() - takes one or two parameters", 0},
        {"layer_tile_x", "\"layer_tile_x\"() - wrong number of arguments", -1},
        {"tilemap_set", "tilemap_set() - wrong number of arguments\n", 0},
        {"tile_get_flip", "tilemap_tile_get_flip() - wrong number of arguments", -1},
        {"layer_sprite_get_x", "layer_sprite_get_x() - wrong number of arguments", -1},
    };
    for (const Count& c : counts) {
        EXPECT_EQ(N(c.name, {}), c.result) << c.name;
        EXPECT_EQ(TakeError(), c.text);
    }
}

TEST_F(LayerBuiltins, ElementsOfEveryKindOnLayers) {
    const double layer = N("layer_create", {0, "Things"});
    // The layer is found by name although the case differs from "Things". The last four arguments
    // are the tile's region: left 1, top 2, width 16, height 8.
    const double tile = N("layer_tile_create", {"THINGS", 10, 20, 3, 1, 2, 16, 8});
    const double sprite = N("layer_sprite_create", {layer, 5, 6, 2});
    const double back = N("layer_background_create", {layer, 4});
    const double map = N("layer_tilemap_create", {layer, 0, 0, 0, 3, 2});
    // New elements go in front of the older ones (after any instances).
    EXPECT_EQ(Array("layer_get_all_elements", {layer}), (std::vector<double>{map, back, sprite, tile}));
    EXPECT_EQ(N("layer_get_element_type", {tile}), LAYER_ELEMENT_TILE);
    EXPECT_EQ(N("layer_get_element_type", {map}), LAYER_ELEMENT_TILEMAP);
    EXPECT_EQ(N("layer_get_element_layer", {back}), layer);

    // A new tile: scale 1, white blend, alpha 1, visible; its region as an array.
    EXPECT_EQ(N("layer_tile_get_xscale", {tile}), 1);
    EXPECT_EQ(N("layer_tile_get_blend", {tile}), 4294967295.0);
    EXPECT_EQ(N("layer_tile_get_visible", {tile}), 1);
    EXPECT_EQ(Array("layer_tile_get_region", {tile}), (std::vector<double>{1, 2, 16, 8}));
    // Exists: any kind by id alone; with a layer only tiles.
    EXPECT_EQ(N("layer_tile_exists", {sprite}), 1);
    EXPECT_EQ(N("layer_tile_exists", {layer, sprite}), 0);
    EXPECT_EQ(N("layer_tile_exists", {layer, tile}), 1);
    EXPECT_EQ(N("layer_sprite_exists", {layer, sprite}), 1);
    EXPECT_EQ(N("layer_background_exists", {layer, sprite}), 0);
    EXPECT_EQ(N("layer_tilemap_exists", {layer, map}), 1);

    // Blend: the sprite getter answers unsigned, the background getter signed.
    EXPECT_EQ(N("layer_sprite_get_blend", {sprite}), 4294967295.0);
    // The same 32 bits as the sprite's blend: 0xFFFFFFFF is 4294967295 read unsigned and -1 read
    // signed.
    EXPECT_EQ(N("layer_background_get_blend", {back}), -1);
    N("layer_sprite_angle", {sprite, 45});
    EXPECT_EQ(N("layer_sprite_get_angle", {sprite}), 45);
    N("layer_background_change", {back, 9});
    EXPECT_EQ(N("layer_background_get_sprite", {back}), 9);
    // Getters on an element of another kind answer their own defaults.
    struct Getter {
        const char* name;
        double want;
    };
    // The element passed is a tile map, so each getter meets the wrong kind. The defaults are not
    // uniform: x is 0 for a sprite getter but -1 for a tile getter.
    for (const Getter& g : {Getter{"layer_background_get_visible", 1}, Getter{"layer_background_get_xscale", 1},
                            Getter{"layer_background_get_sprite", -1}, Getter{"layer_background_get_index", -1},
                            Getter{"layer_background_get_alpha", 0}, Getter{"layer_sprite_get_yscale", 1},
                            Getter{"layer_sprite_get_sprite", -1}, Getter{"layer_sprite_get_x", 0},
                            Getter{"layer_tile_get_x", -1}, Getter{"layer_instance_get_instance", -4}})
        EXPECT_EQ(N(g.name, {map}), g.want) << g.name;

    // Moving an element to another layer by id.
    const double other = N("layer_create", {10, "Other"});
    N("layer_element_move", {sprite, other});
    EXPECT_EQ(N("layer_get_element_layer", {sprite}), other);
    N("layer_element_move", {sprite, 4242});
    // The console has not been emptied earlier in this test, so the exact match also proves that
    // the calls before, wrong-kind getters included, printed nothing.
    EXPECT_EQ(TakeConsole(), "layer_element_move() - can't find target layer\n");

    // The destroyers take any kind.
    N("layer_sprite_destroy", {back});
    N("layer_background_destroy", {sprite});
    EXPECT_EQ(N("layer_get_element_type", {back}), -1);
    EXPECT_EQ(N("layer_get_element_type", {sprite}), -1);
    TakeConsole();
}

TEST_F(LayerBuiltins, DestroyingTheLastElementOfAManagedLayerDestroysTheLayer) {
    CLayer* managed = Layer_CreateManaged(room, 300);
    auto* t = static_cast<CLayerTileElement*>(Layer_TakeElement(LAYER_ELEMENT_TILE));
    const int32_t id = Layer_AddElement(room, managed, t, true);
    // The id is kept because the pointer must not be used once the layer is destroyed.
    const int32_t layerId = managed->id;
    // A managed layer is left out of the list of all layers, yet the next call still reaches it by
    // id.
    EXPECT_EQ(Array("layer_get_all"), std::vector<double>{});
    EXPECT_EQ(Array("layer_get_all_elements", {layerId}), std::vector<double>{double(id)});
    N("layer_tile_destroy", {id});
    EXPECT_EQ(Layer_FindById(room, layerId), nullptr);
}

TEST_F(LayerBuiltins, TileMapCellsByCellAndByPixel) {
    const int32_t set = TileSet(8);
    const double layer = N("layer_create", {0, "Tiles"});
    N("layer_x", {layer, 50});
    const double map = N("layer_tilemap_create", {layer, 100, 0, set, 3, 2});
    EXPECT_EQ(N("tilemap_get_width", {map}), 3);
    EXPECT_EQ(N("tilemap_get_tile_width", {map}), 4);

    // The flag bit and index 3 in one word. A double holds each 32-bit integer exactly, so the
    // word survives the trip through a script number.
    const double flipped3 = double(TILE_FLIP | 3u);
    EXPECT_EQ(N("tilemap_set", {map, flipped3, 2, 1}), 1);
    EXPECT_EQ(N("tilemap_get", {map, 2, 1}), flipped3);
    // Outside: nothing, no message.
    EXPECT_EQ(N("tilemap_set", {map, 1, 3, 0}), 0);
    EXPECT_EQ(N("tilemap_get", {map, -1, 0}), -1);
    EXPECT_EQ(TakeConsole(), "");
    // An index equal to the tile count is refused.
    EXPECT_EQ(N("tilemap_set", {map, 8, 0, 0}), 0);
    EXPECT_EQ(TakeConsole(), "tilemap_set() - tile index outside tile set size\n");
    // The refused write left the cell at its initial 0.
    EXPECT_EQ(N("tilemap_get", {map, 0, 0}), 0);
    // Through the map's mask the same index passes as 0.
    N("tilemap_set_mask", {map, double(0x7FFFFFFFu & ~TILE_INDEX_MASK)});
    // The mask is applied before the range check: with the index bits masked away 8 becomes 0,
    // which is below the count of 8.
    EXPECT_EQ(N("tilemap_set", {map, 8, 0, 0}), 1);
    // Restored because the writes below need their index bits; the 5 would otherwise be stored as
    // 0.
    N("tilemap_set_mask", {map, double(0x7FFFFFFFu)});

    // The map stands at 100 on a layer offset by 50: pixel 150 is cell 0, 149 is outside.
    EXPECT_EQ(N("tilemap_get_cell_x_at_pixel", {map, 150, 0}), 0);
    // Pixel 149 is at -1 relative to the map. Dividing that by 4 and truncating would give cell 0,
    // so a negative offset has to be caught or rounded down.
    EXPECT_EQ(N("tilemap_get_at_pixel", {map, 149, 0}), -1);
    // 161.5 - 150 = 11.5, and 11.5 / 4 = 2.875 gives column 2; 7.9 / 4 = 1.975 gives row 1. That
    // is the cell that was set to flipped3 above.
    EXPECT_EQ(N("tilemap_get_cell_x_at_pixel", {map, 161.5, 7.9}), 2);
    EXPECT_EQ(N("tilemap_get_cell_y_at_pixel", {map, 161.5, 7.9}), 1);
    EXPECT_EQ(N("tilemap_get_at_pixel", {map, 161.5, 7.9}), flipped3);
    EXPECT_EQ(N("tilemap_set_at_pixel", {map, 5, 150, 0}), 1);
    EXPECT_EQ(N("tilemap_get", {map, 0, 0}), 5);
    EXPECT_EQ(N("tilemap_set_at_pixel", {map, 9, 150, 0}), 0);
    EXPECT_EQ(TakeConsole(), "tilemap_set_at_pixel() - tile index outside tile set count\n");

    N("tilemap_clear", {map, 7});
    EXPECT_EQ(N("tilemap_get", {map, 1, 1}), 7);
    // A width of 0 becomes 1.
    N("tilemap_set_width", {map, 0});
    EXPECT_EQ(N("tilemap_get_width", {map}), 1);
    // Changing the width leaves the height alone.
    EXPECT_EQ(N("tilemap_get_height", {map}), 2);

    // A 0 x 0 map has no cells: readers call it corrupted, the setter says it is empty.
    const double empty = N("layer_tilemap_create", {layer, 0, 0, set, 0, 0});
    // The two reports take different routes: the reader raises an error, while the setter only
    // prints to the console.
    EXPECT_EQ(N("tilemap_get", {empty, 0, 0}), -1);
    EXPECT_EQ(TakeError(), "tilemap_get() - tilemap element corrupted");
    EXPECT_EQ(N("tilemap_set", {empty, 1, 0, 0}), 0);
    EXPECT_EQ(TakeConsole(), "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    // A negative size gives no cells either (never a wrapped allocation).
    const double negative = N("layer_tilemap_create", {layer, 0, 0, set, -3, -4});
    EXPECT_EQ(N("tilemap_get_width", {negative}), 0);
    N("tilemap_clear", {negative, 1});
    EXPECT_EQ(TakeError(), "tilemap_clear() - tilemap element corrupted");

    // The layer's own tile map is the one carrying its name.
    EXPECT_EQ(N("layer_tilemap_get_id", {layer}), -1);
    Layer_SetElementName(Layer_FindElement(room, int32_t(map), nullptr), "Tiles");
    EXPECT_EQ(N("layer_tilemap_get_id", {"tiles"}), map);
}

TEST_F(LayerBuiltins, TheTileDataWord) {
    const double word = double(TILE_FLIP | 3u);
    struct Case {
        const char* name;
        std::vector<Arg> args;
        double want;
    };
    // The setters change one part of the word and keep the rest. A switch counts as on only above
    // 0.5, so 0.6 sets the mirror bit and 0.5 clears it. Emptiness looks at the index alone: a
    // flip bit with index 0 is still an empty tile.
    const std::vector<Case> cases = {
        {"tile_set_index", {word, 7}, double(TILE_FLIP | 7u)},
        {"tile_set_empty", {word}, double(TILE_FLIP)},
        {"tile_set_index", {0, double(0x80001)}, double(0x80001)},  // not masked: lands in the flag bits
        {"tile_set_mirror", {3, 0.6}, double(TILE_MIRROR | 3u)},
        {"tile_set_mirror", {double(TILE_MIRROR | 3u), 0.5}, 3},
        {"tile_set_rotate", {3, 1}, double(TILE_ROTATE | 3u)},
        {"tile_get_flip", {word}, 1},
        {"tile_get_rotate", {word}, 0},
        {"tile_get_index", {word}, 3},
        {"tile_get_empty", {double(TILE_FLIP)}, 1},
        {"tile_get_empty", {word}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(N(c.name, c.args), c.want) << c.name;
    // The value is above the int32 range, so it must be taken as unsigned to be stored whole.
    N("tilemap_set_global_mask", {double(0xFFFFFFFFu)});
    EXPECT_EQ(N("tilemap_get_global_mask"), 4294967295.0);
    EXPECT_EQ(g_TilemapGlobalMask, 0xFFFFFFFFu);
}

TEST_F(LayerBuiltins, TileMapsAnimateByTheirTileSetsFrameTime) {
    // Four frames of a quarter second at 60 steps a second: 1/15 frame per step, wrapping at 4.
    const int32_t set = TileSet(2, 4, 250000);
    Tilemap_InstallModule();
    // One step is 1/60 s, about 16667 microseconds; divided by the frame time of 250000 this is
    // 1/15 of a frame.
    g_FrameTimer.SetFPS(60);
    const double layer = N("layer_create", {0});
    const double map = N("layer_tilemap_create", {layer, 0, 0, set, 1, 1});
    room->UpdateLayers();
    EXPECT_NEAR(N("tilemap_get_frame", {map}), 1.0 / 15.0, 1e-5);
    // Starts at 1 because one update has already run: 15 in total, which makes exactly one frame.
    for (int i = 1; i < 15; ++i) room->UpdateLayers();
    EXPECT_NEAR(N("tilemap_get_frame", {map}), 1.0, 1e-4);
    // Brings the total to 61 updates: 61 / 15 is about 4.067, which wraps at 4 frames to 1/15. The
    // tolerance widens with the number of steps, as rounding errors add up.
    for (int i = 15; i < 61; ++i) room->UpdateLayers();
    EXPECT_NEAR(N("tilemap_get_frame", {map}), 1.0 / 15.0, 1e-3);
    // Removes the animation hook so that it does not stay in place for later tests.
    Layer_SetTileSetAnimation(nullptr);
}

TEST_F(LayerBuiltins, DeactivatingALayerStopsAtTheFirstInactiveInstance) {
    CInstance* a = Create(0);
    CInstance* b = Create(0);
    const double layer = a->layer;
    N("instance_deactivate_layer", {layer});
    EXPECT_TRUE(a->instanceFlags & INSTANCE_FLAG_DEACTIVATED);
    EXPECT_TRUE(b->instanceFlags & INSTANCE_FLAG_DEACTIVATED);
    // The flags change at once, and both instances are also recorded in this global list.
    EXPECT_EQ(g_InstancesActivated.count, 2);
    N("instance_activate_layer", {layer});
    EXPECT_FALSE(a->instanceFlags & INSTANCE_FLAG_DEACTIVATED);
    EXPECT_FALSE(b->instanceFlags & INSTANCE_FLAG_DEACTIVATED);
    EXPECT_EQ(N("layer_has_instance", {layer, b->id}), 1);
    // The second argument may be an instance id or an object index. A miss answers -1, not 0.
    EXPECT_EQ(N("layer_has_instance", {layer, 0}), 1);  // object 0
    EXPECT_EQ(N("layer_has_instance", {layer, 5}), -1);
    // The list is global and would otherwise still hold this test's two instances after they are
    // gone.
    InstanceArray_Free(&g_InstancesActivated);
}

}  // namespace
