// Legacy actions: every name registered with its argument count; the actions handed to another
// subsystem reach its handler with the relative switch applied to their coordinates, or report
// that the subsystem is missing; the actions the world owns change the instance, its time line,
// the score, lives and health with their events, and answer their questions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/code/function_registry.h"
#include "runtime/support/random.h"
#include "support/world_fixture.h"
#include "world/action_builtins.h"
#include "world/objects/object_definition.h"
#include "world/run_command.h"
#include "world/timeline.h"

namespace {

using datafile::ObjectRecord;

// Runs the legacy actions as game code would reach them: found by name in the function registry,
// then called on an instance. One table of rows drives the checks on registration and on the
// hand-off to subsystems, where recording handlers note what arrives. Actions done by the world
// are checked by their marks on the instance, on g_World, on a plain game-state struct behind
// callbacks, or in the event calls logged by the base fixture. The relative switch is global and
// stays as set between calls, so the order of the calls inside a test decides the expected
// numbers.
constexpr int kWorld = -1;  // done by the world itself

// Every action: name, argument count, the subsystem it is handed to, the argument positions the
// relative switch moves by x and by y.
struct ActionRow {
    const char* name;
    int argc;
    int subsystem;
    // Positions count from 0. For action_draw_health xs is {0, 2} and ys is {1, 3}, so two corners
    // move and the last two arguments stay. For action_if_object the pair starts at 1, since
    // argument 0 is not a coordinate.
    std::vector<int> xs, ys;
};
// The order of the rows is part of the test: the registration test wants ids that rise from row to
// row, and a count equal to the number of rows. A new action therefore needs its row at the place
// where it is registered, not just anywhere in the list.
const std::vector<ActionRow>& Rows() {
    static const std::vector<ActionRow> rows = {
        {"action_set_relative", 1, kWorld, {}, {}},
        {"action_move", 2, kWorld, {}, {}},
        {"action_set_motion", 2, kWorld, {}, {}},
        {"action_set_hspeed", 1, kWorld, {}, {}},
        {"action_set_vspeed", 1, kWorld, {}, {}},
        {"action_set_gravity", 2, kWorld, {}, {}},
        {"action_set_friction", 1, kWorld, {}, {}},
        {"action_move_point", 3, kWorld, {}, {}},
        {"action_move_to", 2, kWorld, {}, {}},
        {"action_move_start", 0, kWorld, {}, {}},
        {"action_move_random", 2, kWorld, {}, {}},
        {"action_snap", 2, kWorld, {}, {}},
        {"action_wrap", 1, kWorld, {}, {}},
        {"action_reverse_xdir", 0, kWorld, {}, {}},
        {"action_reverse_ydir", 0, kWorld, {}, {}},
        {"action_move_contact", 3, ACTION_MOTION, {}, {}},
        {"action_bounce", 2, ACTION_MOTION, {}, {}},
        {"action_path", 4, ACTION_PATHS, {}, {}},
        {"action_path_end", 0, ACTION_PATHS, {}, {}},
        {"action_path_position", 1, kWorld, {}, {}},
        {"action_path_speed", 1, kWorld, {}, {}},
        {"action_linear_step", 4, ACTION_MOTION, {0}, {1}},
        {"action_potential_step", 4, ACTION_MOTION, {0}, {1}},
        {"action_create_object", 3, kWorld, {}, {}},
        {"action_create_object_motion", 5, kWorld, {}, {}},
        {"action_create_object_random", 6, kWorld, {}, {}},
        {"action_change_object", 2, kWorld, {}, {}},
        {"action_kill_object", 0, kWorld, {}, {}},
        {"action_kill_position", 2, kWorld, {}, {}},
        {"action_set_sprite", 2, kWorld, {}, {}},
        {"action_sprite_set", 3, kWorld, {}, {}},
        {"action_sprite_transform", 4, kWorld, {}, {}},
        {"action_sprite_color", 2, kWorld, {}, {}},
        {"action_sprite_colour", 2, kWorld, {}, {}},
        {"action_set_alarm", 2, kWorld, {}, {}},
        {"action_inherited", 0, kWorld, {}, {}},
        {"action_execute_script", 6, kWorld, {}, {}},
        {"action_set_timeline", 2, kWorld, {}, {}},
        {"action_timeline_set", 4, kWorld, {}, {}},
        {"action_set_timeline_position", 1, kWorld, {}, {}},
        {"action_set_timeline_speed", 1, kWorld, {}, {}},
        {"action_timeline_start", 0, kWorld, {}, {}},
        {"action_timeline_pause", 0, kWorld, {}, {}},
        {"action_timeline_stop", 0, kWorld, {}, {}},
        {"action_another_room", 1, kWorld, {}, {}},
        {"action_current_room", 0, kWorld, {}, {}},
        {"action_previous_room", 0, kWorld, {}, {}},
        {"action_next_room", 0, kWorld, {}, {}},
        {"action_if_previous_room", 0, kWorld, {}, {}},
        {"action_if_next_room", 0, kWorld, {}, {}},
        {"action_end_game", 0, kWorld, {}, {}},
        {"action_restart_game", 0, kWorld, {}, {}},
        {"action_save_game", 1, ACTION_GAME, {}, {}},
        {"action_load_game", 1, ACTION_GAME, {}, {}},
        {"action_sleep", 2, kWorld, {}, {}},
        {"action_set_score", 1, kWorld, {}, {}},
        {"action_set_life", 1, kWorld, {}, {}},
        {"action_set_health", 1, kWorld, {}, {}},
        {"action_if_score", 2, kWorld, {}, {}},
        {"action_if_life", 2, kWorld, {}, {}},
        {"action_if_health", 2, kWorld, {}, {}},
        {"action_set_caption", 6, kWorld, {}, {}},
        {"action_draw_score", 3, ACTION_DRAWING, {0}, {1}},
        {"action_draw_life", 3, ACTION_DRAWING, {0}, {1}},
        {"action_draw_life_images", 3, ACTION_DRAWING, {0}, {1}},
        {"action_draw_health", 6, ACTION_DRAWING, {0, 2}, {1, 3}},
        {"action_highscore_show", 11, ACTION_GAME, {}, {}},
        {"action_highscore_clear", 0, ACTION_GAME, {}, {}},
        {"action_if", 1, kWorld, {}, {}},
        {"action_if_empty", 3, ACTION_MOTION, {0}, {1}},
        {"action_if_collision", 3, kWorld, {}, {}},
        {"action_if_object", 3, ACTION_MOTION, {1}, {2}},
        {"action_if_number", 3, kWorld, {}, {}},
        {"action_if_dice", 1, kWorld, {}, {}},
        {"action_if_question", 1, ACTION_PLATFORM, {}, {}},
        {"action_if_mouse", 1, ACTION_PLATFORM, {}, {}},
        {"action_if_aligned", 2, kWorld, {}, {}},
        {"action_if_variable", 3, kWorld, {}, {}},
        {"action_if_sound", 1, ACTION_SOUND, {}, {}},
        {"action_draw_sprite", 4, ACTION_DRAWING, {1}, {2}},
        {"action_draw_background", 4, ACTION_DRAWING, {1}, {2}},
        {"action_draw_text", 3, ACTION_DRAWING, {1}, {2}},
        {"action_draw_text_transformed", 6, ACTION_DRAWING, {1}, {2}},
        {"action_draw_variable", 3, ACTION_DRAWING, {1}, {2}},
        {"action_draw_rectangle", 5, ACTION_DRAWING, {0, 2}, {1, 3}},
        {"action_draw_ellipse", 5, ACTION_DRAWING, {0, 2}, {1, 3}},
        {"action_draw_gradient_hor", 6, ACTION_DRAWING, {0, 2}, {1, 3}},
        {"action_draw_gradient_vert", 6, ACTION_DRAWING, {0, 2}, {1, 3}},
        {"action_draw_ellipse_gradient", 6, ACTION_DRAWING, {0, 2}, {1, 3}},
        {"action_draw_line", 4, ACTION_DRAWING, {0, 2}, {1, 3}},
        {"action_draw_arrow", 5, ACTION_DRAWING, {0, 2}, {1, 3}},
        {"action_color", 1, ACTION_DRAWING, {}, {}},
        {"action_colour", 1, ACTION_DRAWING, {}, {}},
        {"action_font", 2, ACTION_DRAWING, {}, {}},
        {"action_fullscreen", 1, ACTION_PLATFORM, {}, {}},
        {"action_snapshot", 1, ACTION_DRAWING, {}, {}},
        {"action_effect", 6, ACTION_DRAWING, {1}, {2}},
        {"action_partsyst_create", 1, ACTION_PARTICLES, {}, {}},
        {"action_partsyst_destroy", 0, ACTION_PARTICLES, {}, {}},
        {"action_partsyst_clear", 0, ACTION_PARTICLES, {}, {}},
        {"action_parttype_create", 6, ACTION_PARTICLES, {}, {}},
        {"action_parttype_create_old", 6, ACTION_PARTICLES, {}, {}},
        {"action_parttype_color", 6, ACTION_PARTICLES, {}, {}},
        {"action_parttype_colour", 6, ACTION_PARTICLES, {}, {}},
        {"action_parttype_life", 3, ACTION_PARTICLES, {}, {}},
        {"action_parttype_speed", 6, ACTION_PARTICLES, {}, {}},
        {"action_parttype_gravity", 3, ACTION_PARTICLES, {}, {}},
        {"action_parttype_secondary", 5, ACTION_PARTICLES, {}, {}},
        {"action_partemit_create", 6, ACTION_PARTICLES, {}, {}},
        {"action_partemit_destroy", 1, ACTION_PARTICLES, {}, {}},
        {"action_partemit_burst", 3, ACTION_PARTICLES, {}, {}},
        {"action_partemit_stream", 3, ACTION_PARTICLES, {}, {}},
        {"action_sound", 2, ACTION_SOUND, {}, {}},
        {"action_end_sound", 1, ACTION_SOUND, {}, {}},
        {"action_cd_play", 2, ACTION_SOUND, {}, {}},
        {"action_cd_stop", 0, ACTION_SOUND, {}, {}},
        {"action_cd_pause", 0, ACTION_SOUND, {}, {}},
        {"action_cd_resume", 0, ACTION_SOUND, {}, {}},
        {"action_cd_present", 0, ACTION_SOUND, {}, {}},
        {"action_cd_playing", 0, ACTION_SOUND, {}, {}},
        {"action_replace_sprite", 3, ACTION_RESOURCES, {}, {}},
        {"action_replace_sound", 2, ACTION_RESOURCES, {}, {}},
        {"action_replace_background", 2, ACTION_RESOURCES, {}, {}},
        {"action_message", 1, ACTION_PLATFORM, {}, {}},
        {"action_show_info", 0, ACTION_PLATFORM, {}, {}},
        {"action_show_video", 3, ACTION_PLATFORM, {}, {}},
        {"action_webpage", 1, ACTION_PLATFORM, {}, {}},
        {"action_set_cursor", 2, ACTION_PLATFORM, {}, {}},
        {"action_path_old", 3, kWorld, {}, {}},
        {"action_draw_font", 1, kWorld, {}, {}},
        {"action_draw_font_old", 6, kWorld, {}, {}},
        {"action_fill_color", 1, kWorld, {}, {}},
        {"action_fill_colour", 1, kWorld, {}, {}},
        {"action_line_color", 1, kWorld, {}, {}},
        {"action_line_colour", 1, kWorld, {}, {}},
        {"action_highscore", 0, kWorld, {}, {}},
    };
    return rows;
}

// What a handler saw.
struct Handed {
    int subsystem;
    std::string name;
    std::vector<double> args;
};
// Filled by the recorders and shared by the whole file. SetUp empties it, and a test that makes
// several calls clears it between them to look at one call alone.
std::vector<Handed> g_handed;
// The number a recorder returns as the subsystem's answer. A test sets it before the call to see
// what the action makes of a yes or a no.
double g_handlerAnswer = 0;

// Stands in for one subsystem. A handler is not told which slot it was installed in, so S is fixed
// at compile time and each slot gets its own instance of the template. An argument of another kind
// than KIND_NUMBER is noted as -1, which is how the string given to action_snapshot shows up in
// the list.
template <int S>
void Record(const ActionCall& call) {
    Handed h{S, call.name, {}};
    for (int i = 0; i < call.argc; ++i) h.args.push_back(call.args[i].Kind() == KIND_NUMBER ? call.args[i].val : -1);
    g_handed.push_back(h);
    Value_SetReal(call.result, g_handlerAnswer);
}

// The values behind the callbacks that SetUp installs. Three lives and full health at the start
// let a test bring either one down to zero and see the event on the way.
struct GameState {
    double score = 0, lives = 3, health = 100;
    bool captions = false;
};
GameState g_game;

class ActionTest : public WorldFixture {
protected:
    // g_World.activeList points at this member, so the list must outlive the actions that search
    // it. TearDown empties it before the base fixture shuts the instances down.
    CRoomInstanceList active;
    CInstance* self = nullptr;

    void SetUp() override {
        // The base set-up must come first: it replaces g_World with a fresh state, which would
        // wipe an activeList set earlier, and it prepares the object table that LoadObjects fills
        // below.
        WorldFixture::SetUp();
        World_Init();
        Random_Init();
        TimeLine_Init();
        // Empties the registry so that it holds nothing but the actions. The count check at the
        // end of the registration test depends on this.
        Code_Function_Free();
        Builtins_RegisterActions();
        g_handed.clear();
        g_handlerAnswer = 0;
        g_game = GameState{};
        // The callbacks capture nothing and work on the file-level g_game, so a test can set or
        // read the score, lives and health without calling an action.
        ActionGameState state;
        state.getScore = [] { return g_game.score; };
        state.setScore = [](double v) { g_game.score = v; };
        state.getLives = [] { return g_game.lives; };
        state.setLives = [](double v) { g_game.lives = v; };
        state.getHealth = [] { return g_game.health; };
        state.setHealth = [](double v) { g_game.health = v; };
        state.setCaptions = [](bool, const char*, bool, const char*, bool, const char*) { g_game.captions = true; };
        Action_SetGameState(state);
        g_World.activeList = &active;
        // obj_hero (0) no-more-lives code 0, no-more-health code 1; obj_rock (1); obj_pebble (2), a rock.
        LoadObjects({ObjectNamed("obj_hero", -1, {{EVENT_OTHER, 6, 0}, {EVENT_OTHER, 9, 1}}), ObjectNamed("obj_rock"),
                     ObjectNamed("obj_pebble", 1)});
        // Comes after LoadObjects because the instance is bound to its object definition. The
        // place (100, 200) is the base of the relative coordinates expected below, and also the
        // start position that action_move_start goes back to.
        self = Place(0, 100, 200);
    }
    void TearDown() override {
        // Handlers are global and would carry over into the next test, where the check for a
        // missing subsystem needs the slots empty.
        for (int s = 0; s < ACTION_SUBSYSTEM_COUNT; ++s) Action_SetHandler(ActionSubsystem(s), nullptr);
        Action_SetGameState({});
        active = CRoomInstanceList{};
        Code_Function_Free();
        TimeLine_Shutdown();
        Random_Shutdown();
        World_Shutdown();
        WorldFixture::TearDown();
    }

    // Makes an instance and enters it in the active list, where actions that count or look for
    // instances find it. NewInstance alone would leave it out.
    CInstance* Place(int32_t object, float x, float y) {
        CInstance* inst = NewInstance(object, x, y);
        active.InsertByDepth(inst);
        return inst;
    }

    // Not part of SetUp, because the tests differ: some need a handler to answer, and one needs to
    // see the report made when there is none.
    void InstallRecorders() {
        Action_SetHandler(ACTION_MOTION, Record<ACTION_MOTION>);
        Action_SetHandler(ACTION_PATHS, Record<ACTION_PATHS>);
        Action_SetHandler(ACTION_DRAWING, Record<ACTION_DRAWING>);
        Action_SetHandler(ACTION_RESOURCES, Record<ACTION_RESOURCES>);
        Action_SetHandler(ACTION_PARTICLES, Record<ACTION_PARTICLES>);
        Action_SetHandler(ACTION_SOUND, Record<ACTION_SOUND>);
        Action_SetHandler(ACTION_GAME, Record<ACTION_GAME>);
        Action_SetHandler(ACTION_PLATFORM, Record<ACTION_PLATFORM>);
    }

    // Calls the action on self; the result is a number (or -999 when it is not).
    double Act(const char* name, std::vector<RValue> args) {
        // The lookup uses EXPECT, not ASSERT, because ASSERT returns without a value and cannot
        // stand in a function that returns a double.
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RFunction* record = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        Code_Function_Get(id, &record, &routine, &argc);
        RValue result = Undefined();
        // Self is passed as other too. Without a routine the result stays undefined and the caller
        // gets -999.
        if (routine) routine(&result, self, self, int(args.size()), args.data());
        // Act owns the arguments it was given and frees them after the call, so callers move their
        // vector in and must not free the values again. The result's number is read before the
        // result is freed.
        for (RValue& a : args) Value_Free(&a);
        const double out = result.Kind() == KIND_NUMBER ? result.val : -999;
        Value_Free(&result);
        return out;
    }
    // Turns plain numbers into real values for the main overload. Calls with empty braces come
    // here as well, since an initializer list is the closer match for them.
    double Act(const char* name, std::initializer_list<double> numbers) {
        std::vector<RValue> args;
        for (double d : numbers) args.push_back(Real(d));
        return Act(name, std::move(args));
    }
    // Reduces the log to the routine numbers: 0 is the hero's no-more-lives code and 1 its
    // no-more-health code. Who was called and the event context are left out of the comparison.
    std::vector<int> EventCodes() {
        std::vector<int> out;
        for (const EventCall& c : calls) out.push_back(c.code);
        return out;
    }
};

TEST_F(ActionTest, EveryActionIsRegisteredInOrderWithItsArgumentCount) {
    int previous = -1;
    for (const ActionRow& row : Rows()) {
        int id = -1;
        ASSERT_TRUE(Code_Function_Find(row.name, &id)) << row.name;
        RFunction* record = nullptr;
        TRoutine routine = nullptr;
        // Starts at a count that no row holds, so a lookup that leaves it untouched fails the
        // comparison.
        int argc = -2;
        Code_Function_Get(id, &record, &routine, &argc);
        EXPECT_EQ(argc, row.argc) << row.name;
        // Strictly rising ids also rule out two rows that share one registration.
        EXPECT_GT(id, previous) << row.name;
        previous = id;
    }
    // The loop finds rows without an action; this finds actions without a row.
    EXPECT_EQ(Code_Function_Count(), int(Rows().size()));
}

// Each handed action reaches its subsystem's handler once, with its arguments; with the relative
// switch on, the coordinates it names are moved by self's position (100, 200) and nothing else.
TEST_F(ActionTest, HandedActionsReachTheirSubsystemWithRelativeCoordinates) {
    InstallRecorders();
    for (bool relative : {false, true}) {
        for (const ActionRow& row : Rows()) {
            if (row.subsystem == kWorld) continue;
            g_ArgumentRelative = relative;
            g_handed.clear();
            std::vector<RValue> args;
            // The arguments are 1, 2, 3 and so on, all different, so a swapped or repeated
            // argument shows up in the comparison.
            for (int i = 0; i < row.argc; ++i) args.push_back(Real(i + 1));
            if (std::string(row.name) == "action_snapshot") {
                // This action takes a file name, so the number in its place is freed and replaced
                // by a string.
                Value_Free(&args[0]);
                args[0] = Str("shot.png");
            }
            Act(row.name, std::move(args));
            // Exactly one record is wanted: none means the call did not arrive, and two would mean
            // it was handed on twice. It is an ASSERT because the lines below read g_handed[0].
            ASSERT_EQ(g_handed.size(), 1u) << row.name;
            EXPECT_EQ(g_handed[0].subsystem, row.subsystem) << row.name;
            // The colour spellings share one routine, named after the first.
            std::string name = row.name;
            if (const size_t at = name.find("colour"); at != std::string::npos) name.replace(at, 6, "color");
            EXPECT_EQ(g_handed[0].name, name);
            ASSERT_EQ(int(g_handed[0].args.size()), row.argc) << row.name;
            for (int i = 0; i < row.argc; ++i) {
                double expected = std::string(row.name) == "action_snapshot" ? -1 : i + 1;
                if (relative) {
                    // With the switch on, action_draw_health called with 1 to 6 should arrive as
                    // 101, 202, 103, 204, 5, 6: the two pairs are moved by (100, 200) and the rest
                    // is unchanged.
                    for (int x : row.xs) expected += x == i ? 100 : 0;
                    for (int y : row.ys) expected += y == i ? 200 : 0;
                }
                EXPECT_EQ(g_handed[0].args[size_t(i)], expected) << row.name << " argument " << i;
            }
        }
    }
    // action_if_collision asks the motion handler whether the place is empty and negates it.
    g_ArgumentRelative = false;
    g_handed.clear();
    // The handler says the place is empty, so there is no collision and the answer is 0. With the
    // handler's 0 the answer turns to 1.
    g_handlerAnswer = 1;
    EXPECT_EQ(Act("action_if_collision", {1, 2, 0}), 0);
    EXPECT_EQ(g_handed[0].name, "action_if_empty");
    g_handlerAnswer = 0;
    EXPECT_EQ(Act("action_if_collision", {1, 2, 0}), 1);
}

TEST_F(ActionTest, AMissingSubsystemIsReportedNotPretended) {
    struct Case {
        const char* name;
        std::initializer_list<double> args;
        const char* message;
    };
    for (const Case& c : {Case{"action_draw_line", {0, 0, 1, 1}, "action_draw_line: drawing is not available."},
                          Case{"action_sound", {0, 0}, "action_sound: sound is not available."},
                          Case{"action_if_collision", {0, 0, 1}, "action_if_collision: collision motion is not available."}}) {
        // Cleared for each case, so that the message read below comes from this call and not from
        // the one before.
        ClearErrors();
        // A question still has to answer, so those with "_if_" in their name give 0. The others
        // leave the result without a number, which Act turns into -999.
        EXPECT_EQ(Act(c.name, c.args), std::string(c.name).find("_if_") != std::string::npos ? 0 : -999);
        EXPECT_NE(LastError().find(c.message), std::string::npos) << LastError();
    }
    // Takes away the callbacks that SetUp installed, to reach the same kind of report for the game
    // state.
    Action_SetGameState({});
    ClearErrors();
    Act("action_set_score", {5});
    EXPECT_NE(LastError().find("action_set_score: the game state is not available."), std::string::npos);
}

TEST_F(ActionTest, MotionActionsObeyTheRelativeSwitch) {
    Act("action_set_relative", {1});
    // The offset is added to the place (100, 200), giving (110, 200).
    Act("action_move_to", {10, 0});
    EXPECT_EQ(self->x, 110);
    EXPECT_EQ(self->y, 200);
    Act("action_set_hspeed", {2});
    // The second call adds to the first: 2 + 3 = 5.
    Act("action_set_hspeed", {3});
    EXPECT_FLOAT_EQ(self->HSpeed(), 5);
    // Both numbers are added to what is there: the direction goes from 270 to 280 and the strength
    // from 0 to 0.5.
    Act("action_set_gravity", {10, 0.5});
    EXPECT_FLOAT_EQ(self->GravityDirection(), 280);
    EXPECT_FLOAT_EQ(self->Gravity(), 0.5);
    Act("action_set_friction", {0.25});
    Act("action_set_friction", {0.25});
    EXPECT_FLOAT_EQ(self->Friction(), 0.5);
    Act("action_set_relative", {0});
    // With the switch off the same action takes its numbers as the place itself.
    Act("action_move_to", {10, 20});
    EXPECT_EQ(self->x, 10);
    Act("action_reverse_xdir", {});
    EXPECT_FLOAT_EQ(self->HSpeed(), -5);
    Act("action_move_start", {});
    EXPECT_EQ(self->x, 100);
    EXPECT_EQ(self->y, 200);
    // Direction 90 points up and y grows downwards, so a speed of 4 gives a vertical speed of -4.
    // The earlier horizontal speed is replaced.
    Act("action_set_motion", {90, 4});
    EXPECT_NEAR(self->VSpeed(), -4, 1e-5);
    Act("action_set_relative", {1});
    // Relative motion adds vectors, not speed and direction apart: (0, -4) plus (3, 0) is (3, -4),
    // whose length is 5.
    Act("action_set_motion", {0, 3});  // adds a push to the right
    EXPECT_NEAR(self->HSpeed(), 3, 1e-5);
    EXPECT_NEAR(self->VSpeed(), -4, 1e-5);
    EXPECT_NEAR(self->Speed(), 5, 1e-5);
    Act("action_set_relative", {0});
    // The instance is back at (100, 200), so the point (100, 300) lies straight below it:
    // direction 270.
    Act("action_move_point", {100, 300, 2});
    EXPECT_NEAR(self->Direction(), 270, 1e-4);
    EXPECT_FLOAT_EQ(self->Speed(), 2);
    // Off the grid on both axes: 23 snaps to 2 steps of 10 and 38 to 2 steps of 16, which gives
    // (20, 32). That place is aligned to 10 by 16, but 20 is no multiple of 3.
    Act("action_move_to", {23, 38});
    Act("action_snap", {10, 16});
    EXPECT_EQ(self->x, 20);
    EXPECT_EQ(self->y, 32);
    EXPECT_EQ(Act("action_if_aligned", {10, 16}), 1);
    EXPECT_EQ(Act("action_if_aligned", {3, 16}), 0);
}

TEST_F(ActionTest, TheDirectionPadPicksOnlyMarkedDirections) {
    // Four characters instead of the nine that the pads below have, so the action must refuse the
    // string.
    std::vector<RValue> bad;
    bad.push_back(Str("0101"));
    bad.push_back(Real(4));
    ClearErrors();
    Act("action_move", std::move(bad));
    EXPECT_NE(LastError().find("Wrong argument to action_move()."), std::string::npos);
    auto move = [this](const char* pad, double speed) {
        std::vector<RValue> args;
        args.push_back(Str(pad));
        args.push_back(Real(speed));
        Act("action_move", std::move(args));
    };
    move("000010000", 4);  // the centre stops
    EXPECT_EQ(self->Speed(), 0);
    EXPECT_EQ(self->Direction(), 0);
    move("000000000", 4);  // nothing marked: nothing changes
    EXPECT_EQ(self->Speed(), 0);
    // The direction is picked at random among the marked ones, so the call is repeated to make it
    // likely that both turn up. The first character of the pad is bottom-left (225) and the last
    // is top-right (45).
    for (int i = 0; i < 20; ++i) {
        move("100000001", 3);  // bottom-left or top-right
        EXPECT_TRUE(std::fabs(self->Direction() - 225) < 1e-3 || std::fabs(self->Direction() - 45) < 1e-3) << self->Direction();
        EXPECT_FLOAT_EQ(self->Speed(), 3);
    }
    Act("action_set_relative", {1});
    // The second character is straight down. Only the speed is added, 3 + 2 = 5, while the
    // direction is replaced; adding vectors as action_set_motion does would give neither 270 nor 5
    // here.
    move("010000000", 2);  // straight down, speed added
    EXPECT_NEAR(self->Direction(), 270, 1e-3);
    EXPECT_FLOAT_EQ(self->Speed(), 5);
}

TEST_F(ActionTest, LivesAndHealthRaiseTheirEventsOnceWhenTheyRunOut) {
    Act("action_set_life", {0});
    EXPECT_EQ(g_game.lives, 0);
    EXPECT_EQ(EventCodes(), std::vector<int>{0});
    // Lives are already 0, so nothing runs out this time. The log was not cleared, and it must
    // still hold just the one call.
    Act("action_set_life", {0});
    EXPECT_EQ(EventCodes(), std::vector<int>{0});
    calls.clear();
    g_game.health = 3;
    Act("action_set_relative", {1});
    // Health goes from 3 to 3 - 5 = -2. Stepping past zero raises the event as well as landing on
    // it, and the value is not clamped.
    Act("action_set_health", {-5});
    EXPECT_EQ(g_game.health, -2);
    EXPECT_EQ(EventCodes(), std::vector<int>{1});
    Act("action_set_score", {10});
    Act("action_set_score", {5});
    EXPECT_EQ(g_game.score, 15);
    Act("action_set_life", {2});
    EXPECT_EQ(g_game.lives, 2);
    struct Case {
        const char* name;
        double value, op, answer;
    };
    // The current value stands on the left and the argument on the right: op 0 asks for equal, 1
    // for less, 2 for greater, and 3 also accepts equal. With a score of 15, value 20 and op 1 ask
    // 15 < 20, which gives 1; value 15 and op 2 ask 15 > 15, which gives 0.
    for (const Case& c : {Case{"action_if_score", 20, 1, 1}, Case{"action_if_score", 15, 0, 1},
                          Case{"action_if_score", 15, 2, 0}, Case{"action_if_life", 1, 2, 1},
                          Case{"action_if_health", -2, 3, 1}, Case{"action_if_health", -1, 1, 1}, Case{"action_if_health", -3, 1, 0}})
        EXPECT_EQ(Act(c.name, {c.value, c.op}), c.answer) << c.name << " " << c.value << " " << c.op;
    std::vector<RValue> captions;
    // Makes three pairs of a number and a text, the order in which setCaptions takes its flags and
    // strings. The callback notes only that it was called.
    for (int i = 0; i < 6; ++i) captions.push_back(i % 2 ? Str("x") : Real(1));
    Act("action_set_caption", std::move(captions));
    EXPECT_TRUE(g_game.captions);
}

TEST_F(ActionTest, QuestionsAnswerOneOrZero) {
    Place(1, 0, 0);
    Place(2, 0, 0);  // a pebble is a rock too
    struct Case {
        const char* name;
        std::initializer_list<double> args;
        double answer;
    };
    // Object 1 counts 2 instances, the rock and the pebble that descends from it, so "fewer than
    // 3" and "equal to 2" both hold. Object 2 counts only 1, so "fewer than 1" fails. Equality of
    // variables has a tolerance, which lets 2 match 2.000001. A die with one side or less comes up
    // each time, and action_if hands its value through unchanged, here 7.
    const Case cases[] = {
        {"action_if_number", {1, 3, 1}, 1}, {"action_if_number", {1, 2, 0}, 1}, {"action_if_number", {1, 1, 2}, 1},
        {"action_if_number", {2, 1, 1}, 0}, {"action_if_variable", {1, 2, 1}, 1}, {"action_if_variable", {1, 2, 2}, 0},
        {"action_if_variable", {2, 2, 3}, 1}, {"action_if_variable", {2, 2.000001, 0}, 1},
        {"action_if_variable", {3, 2, 4}, 1}, {"action_if_dice", {1}, 1}, {"action_if_dice", {0.5}, 1},
        {"action_if", {7}, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(Act(c.name, c.args), c.answer) << c.name;
    int ones = 0;
    // A two-sided die should give about 2000 ones in 4000 throws, with a standard deviation near
    // 32. The limits lie 200 away, more than six deviations, so chance alone will hardly fail the
    // test.
    for (int i = 0; i < 4000; ++i) ones += int(Act("action_if_dice", {2}));
    EXPECT_GT(ones, 1800);
    EXPECT_LT(ones, 2200);
}

TEST_F(ActionTest, InstanceActionsChangeSelfAndMakeInstances) {
    Act("action_set_relative", {1});
    // The arguments are object, x, y, speed and direction. The place is relative to self: 100 + 5
    // = 105 and 200 + 0 = 200. Direction 90 makes the vertical speed -3.
    Act("action_create_object_motion", {1, 5, 0, 3, 90});
    CInstance* made = nullptr;
    // The action gives back no instance, so the new one is looked up in the active list by its
    // object index.
    for (CInstance* i = active.first; i; i = i->roomNext)
        if (i->object_index == 1) made = i;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->x, 105);
    EXPECT_EQ(made->y, 200);
    EXPECT_FLOAT_EQ(made->Speed(), 3);
    EXPECT_NEAR(made->VSpeed(), -3, 1e-5);
    EXPECT_TRUE(made->instanceFlags & INSTANCE_FLAG_CREATED);
    ClearErrors();
    // Just the objects 0 to 2 are loaded, so 42 has to be reported instead of created.
    Act("action_create_object", {42, 0, 0});
    EXPECT_NE(LastError().find("Creating instance for non-existing object: 42"), std::string::npos);
    Act("action_create_object_random", {40, 41, 42, 43, 0, 0});  // none exists: nothing, no loop
    Act("action_set_relative", {0});
    self->Alarm(2) = 5;
    // With the switch off the 5 is overwritten; with it on, the next call adds, 10 + 10 = 20.
    Act("action_set_alarm", {10, 2});
    EXPECT_EQ(self->Alarm(2), 10);
    Act("action_set_relative", {1});
    Act("action_set_alarm", {10, 2});
    EXPECT_EQ(self->Alarm(2), 20);
    self->Alarm(3) = -1;
    Act("action_set_alarm", {10, 3});  // a stopped alarm is set, not added to
    EXPECT_EQ(self->Alarm(3), 10);
    // The last argument, 3, mirrors both axes, so the scales 2 and 3 become -2 and -3. The
    // relative switch is still on but does not reach this action.
    Act("action_sprite_transform", {2, 3, 45, 3});
    EXPECT_FLOAT_EQ(self->ImageXScale(), -2);
    EXPECT_FLOAT_EQ(self->ImageYScale(), -3);
    EXPECT_FLOAT_EQ(self->ImageAngle(), 45);
    // Puts scale and angle back to neutral. Together with blend 16777215 and alpha 1 that sets the
    // untransformed flag again; the flag must go as soon as one of these values differs, as the
    // next colour call shows.
    Act("action_sprite_transform", {1, 1, 0, 0});
    Act("action_sprite_color", {16777215, 1});
    EXPECT_TRUE(self->instanceFlags & INSTANCE_FLAG_UNTRANSFORMED);
    Act("action_sprite_colour", {255, 0.5});
    EXPECT_EQ(self->ImageBlend(), 255u);
    EXPECT_FLOAT_EQ(self->ImageAlpha(), 0.5f);
    EXPECT_FALSE(self->instanceFlags & INSTANCE_FLAG_UNTRANSFORMED);
    Act("action_path_position", {0.5});
    Act("action_path_position", {0.75});  // relative: 1.25, clamped
    EXPECT_FLOAT_EQ(self->PathStateIfAny()->path_position, 1);
    // Relative again: 0 + 2, then 2 + 2 = 4.
    Act("action_path_speed", {2});
    Act("action_path_speed", {2});
    EXPECT_FLOAT_EQ(self->PathStateIfAny()->path_speed, 4);
    // The kill marks the instance and does not free it at once, so the flag can still be read
    // through self.
    Act("action_kill_object", {});
    EXPECT_TRUE(self->instanceFlags & INSTANCE_FLAG_DESTROYED);
}

TEST_F(ActionTest, TimeLineActionsDriveTheInstancesTimeLine) {
    const int32_t t = TimeLine_Add();
    Act("action_set_relative", {1});
    Act("action_set_timeline_position", {3});  // no state yet: -1 + 3
    EXPECT_FLOAT_EQ(self->PathStateIfAny()->timeline_position, 2);
    Act("action_set_timeline_speed", {1});  // 1 + 1
    EXPECT_FLOAT_EQ(self->PathStateIfAny()->timeline_speed, 2);
    Act("action_set_relative", {0});
    // The index is an int32_t variable, and braces do not allow it to narrow to double silently,
    // hence the cast. Setting a time line also starts it, which the running flag shows.
    Act("action_set_timeline", {double(t), 5});
    EXPECT_EQ(self->PathStateIfAny()->timeline_index, t);
    EXPECT_FLOAT_EQ(self->PathStateIfAny()->timeline_position, 5);
    EXPECT_TRUE(self->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING);
    Act("action_timeline_pause", {});
    EXPECT_FALSE(self->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING);
    Act("action_timeline_start", {});
    EXPECT_TRUE(self->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING);
    // Stop differs from pause in that it also takes the position back to 0.
    Act("action_timeline_stop", {});
    EXPECT_FALSE(self->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING);
    EXPECT_FLOAT_EQ(self->PathStateIfAny()->timeline_position, 0);
    // The third argument is 0 to start at once and 1 to stay stopped; the fourth is 1 for looping
    // and 2 for not. The second call on the same time line must clear both flags that the first
    // one set.
    Act("action_timeline_set", {double(t), 7, 0, 1});
    EXPECT_TRUE(self->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING);
    EXPECT_TRUE(self->instanceFlags & INSTANCE_FLAG_TIMELINE_LOOP);
    Act("action_timeline_set", {double(t), 7, 1, 2});
    EXPECT_FALSE(self->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING);
    EXPECT_FALSE(self->instanceFlags & INSTANCE_FLAG_TIMELINE_LOOP);
}

TEST_F(ActionTest, RoomQuestionsAndRequests) {
    // The numbers are out of order on purpose of the check: neighbours go by place in this list,
    // not by room number. Room 4 is first and has no previous room although 2 is smaller, and room
    // 7 is last.
    g_World.roomOrder = {4, 2, 7};
    g_World.currentRoom = 4;
    EXPECT_EQ(Act("action_if_previous_room", {}), 0);
    EXPECT_EQ(Act("action_if_next_room", {}), 1);
    g_World.currentRoom = 7;
    EXPECT_EQ(Act("action_if_previous_room", {}), 1);
    EXPECT_EQ(Act("action_if_next_room", {}), 0);
    Act("action_another_room", {2});
    // Changing rooms is a request: the action leaves the wanted room in pendingRoomCode.
    EXPECT_EQ(g_World.pendingRoomCode, 2);
}

TEST_F(ActionTest, HealthBarColoursFollowTheMenus) {
    struct Case {
        int32_t back, bar;
        ActionHealthColours colours;
    };
    // Back entry 0 hides the background. Bar entries 0 and 1 give three different colours, while
    // the other bar entries repeat one colour in all three places. The two menus are one entry
    // apart: bar 17 and back 16 both give 16776960. Entries outside the menus, back 18 and bar -1,
    // fall to colour 0.
    const Case cases[] = {
        {0, 0, {0, false, {255, 65535, 65280}}},
        {1, 1, {0, true, {0, 8421504, 16777215}}},
        {2, 5, {8421504, true, {16777215, 16777215, 16777215}}},
        {17, 16, {0, true, {16711935, 16711935, 16711935}}},
        {16, 17, {16776960, true, {16776960, 16776960, 16776960}}},
        {18, -1, {0, true, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        const ActionHealthColours got = Action_HealthBarColours(c.back, c.bar);
        EXPECT_EQ(got.back, c.colours.back) << c.back;
        EXPECT_EQ(got.showBack, c.colours.showBack) << c.back;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(got.bar[i], c.colours.bar[i]) << c.bar;
    }
}

TEST_F(ActionTest, AnEmptySnapshotNameIsRefusedBeforeTheDrawingHandler) {
    // With the recorders in place an empty list proves that the action stopped before the
    // hand-off, and not merely that no handler was there to note it.
    InstallRecorders();
    std::vector<RValue> args;
    args.push_back(Str(""));
    Act("action_snapshot", std::move(args));
    EXPECT_TRUE(g_handed.empty());
    EXPECT_NE(LastError().find("Trying to save screen to empty image file name."), std::string::npos);
}

}  // namespace
