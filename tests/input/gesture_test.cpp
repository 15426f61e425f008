// Touch gestures from synthetic touch sequences: points go down, move and come up on the window
// side, each step is the frame's input update and the gesture pass at a chosen clock time, and
// the events the pass queued are read back with their maps (100 pixels to the inch).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "room/room_render.h"
#include "input/touch/gesture.h"
#include "input_fixture.h"
#include "support/builtin_call_fixture.h"

namespace {

int64_t g_now = 0;
int64_t Clock() { return g_now; }
double Dpi(bool) { return 100; }

struct Event {
    int32_t kind;
    std::map<std::string, double> keys;
};

class GestureTest : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        CommandLine_Reset();
        Input_InstallHooks();
        Room_InstallWindowLink();
        g_IOInput = IOInputState{};
        g_IOWindow = IOWindowState{};
        IO_Init();
        InputFixture::Step();
        g_GameHeader = GameHeader{};
        g_GameHeader.version2 = true;
        g_GestureSettings = GestureSettings{};
        g_now = 0;
        Gesture_SetClock(Clock);
        Gesture_SetDpi(Dpi);
    }
    void TearDown() override {
        Gesture_Shutdown();
        Gesture_SetClock(nullptr);
        Gesture_SetDpi(nullptr);
        g_GestureSettings = GestureSettings{};
        g_GameHeader = GameHeader{};
        IO_End();
        g_WindowInputHooks = WindowInputHooks{};
        BuiltInVariables_SetInputHooks({});
        Frame_SetSeams({});
        PlatformServices_SetSeams({});
        Game_SetSaveHooks({});
        IO_SetPlatformPolls({});
        BuiltinCallFixture::TearDown();
    }

    // One step at `ms` milliseconds: the input update, then the gesture pass; its events.
    static std::vector<Event> StepAt(int64_t ms) {
        g_now = ms * 1000;
        InputFixture::Step();
        Gesture_Update();
        std::vector<Event> out;
        int32_t kind, map;
        for (int32_t i = 0; Gesture_QueuedEvent(i, &kind, &map); ++i) {
            Event e{kind, {}};
            CDS_Map* m = DsMap_Get(map);
            for (CDS_Map::Entry* en = m ? m->FindFirst() : nullptr; en; en = m->FindNext(&en->key))
                e.keys[Value_StringTextOrNull(&en->key)] = en->value.val;
            out.push_back(e);
        }
        return out;
    }
    static std::vector<int32_t> Kinds(const std::vector<Event>& events) {
        std::vector<int32_t> k;
        for (const Event& e : events) k.push_back(e.kind);
        return k;
    }
    // The events of the given kinds only.
    static std::vector<Event> Only(const std::vector<Event>& events, std::initializer_list<int32_t> kinds) {
        std::vector<Event> out;
        for (const Event& e : events)
            if (std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end()) out.push_back(e);
        return out;
    }
};

using Kinds_ = std::vector<int32_t>;

TEST_F(GestureTest, OneFingerSequences) {
    struct Touch {
        int64_t ms;
        char what;  // 'd' down, 'u' up, 'm' move, '-' nothing
        int32_t x, y;
        Kinds_ events;  // queued by the step at `ms`
    };
    struct Case {
        const char* name;
        bool tapCount;
        std::vector<Touch> steps;
    };
    const std::vector<Case> cases = {
        {"quick click", true, {{0, 'd', 100, 100, {}}, {50, 'u', 100, 100, {GESTURE_TAP}}, {300, '-', 0, 0, {}}}},
        {"two quick clicks: tap, then tap and double tap on the second release",
         true,
         {{0, 'd', 100, 100, {}},
          {50, 'u', 100, 100, {GESTURE_TAP}},
          {100, 'd', 102, 101, {}},
          {140, 'u', 102, 101, {GESTURE_TAP, GESTURE_DOUBLE_TAP}},
          {400, '-', 0, 0, {}}}},
        {"second press too far away is a new gesture",
         true,
         {{0, 'd', 100, 100, {}}, {50, 'u', 100, 100, {GESTURE_TAP}}, {100, 'd', 300, 100, {}},
          {140, 'u', 300, 100, {GESTURE_TAP}}, {160, '-', 0, 0, {}}}},
        {"tap count off: the tap waits for the double-tap time",
         false,
         {{0, 'd', 100, 100, {}}, {50, 'u', 100, 100, {}}, {100, '-', 0, 0, {}}, {200, '-', 0, 0, {GESTURE_TAP}}}},
        {"tap count off: two clicks give one double tap",
         false,
         {{0, 'd', 100, 100, {}}, {50, 'u', 100, 100, {}}, {100, 'd', 100, 100, {}},
          {140, 'u', 100, 100, {GESTURE_DOUBLE_TAP}}, {400, '-', 0, 0, {}}}},
        {"held still past the drag time",
         true,
         {{0, 'd', 100, 100, {}}, {100, '-', 0, 0, {}}, {200, '-', 0, 0, {GESTURE_DRAG_START}},
          {250, 'u', 100, 100, {GESTURE_DRAG_END}}}},
        {"a move of more than the drag distance in one step drags at once",
         true,
         {{0, 'd', 100, 100, {}}, {20, 'm', 115, 100, {GESTURE_DRAG_START}}, {40, 'm', 130, 100, {GESTURE_DRAGGING}},
          {60, '-', 0, 0, {}}, {80, 'm', 131, 100, {GESTURE_DRAGGING}}, {100, 'u', 131, 100, {GESTURE_DRAG_END}}}},
        {"released after a fast last step: drag end, then flick",
         true,
         {{0, 'd', 100, 100, {}}, {20, 'm', 130, 100, {GESTURE_DRAG_START}}, {40, 'm', 160, 100, {GESTURE_DRAGGING}},
          {60, 'u', 160, 100, {GESTURE_DRAG_END, GESTURE_FLICK}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_GestureSettings.tapCount = c.tapCount;
        for (const Touch& t : c.steps) {
            if (t.what == 'd') IO_WindowTouchDown(0, t.x, t.y);
            if (t.what == 'u') IO_WindowTouchUp(0, t.x, t.y);
            if (t.what == 'm') IO_WindowTouchMove(0, t.x, t.y);
            EXPECT_EQ(Kinds(StepAt(t.ms)), t.events) << "at " << t.ms << " ms";
        }
        Gesture_Shutdown();
        StepAt(2000);
    }
}

TEST_F(GestureTest, EventMapValues) {
    IO_WindowTouchDown(0, 100, 100);
    StepAt(0);
    IO_WindowTouchUp(0, 100, 100);
    std::vector<Event> tap = StepAt(50);
    ASSERT_EQ(tap.size(), 1u);
    EXPECT_EQ(tap[0].keys.size(), 21u);  // the one-finger map and "tapcount"
    EXPECT_EQ(tap[0].keys["tapcount"], 1);
    EXPECT_EQ(tap[0].keys["rawposX"], 100);
    EXPECT_EQ(tap[0].keys["touch"], 0);
    StepAt(500);

    // A flick: 30 pixels in the last 20 ms is 15 inches a second, above 2; a slow last step is not.
    for (int32_t lastMove : {30, 1}) {
        SCOPED_TRACE(lastMove);
        IO_WindowTouchDown(0, 100, 100);
        StepAt(1000);
        IO_WindowTouchMove(0, 130, 100);
        std::vector<Event> start = StepAt(1020);
        ASSERT_EQ(Kinds(start), Kinds_{GESTURE_DRAG_START});
        EXPECT_EQ(start[0].keys["rawposX"], 100);
        EXPECT_EQ(start[0].keys["rawstartposX"], 100);
        IO_WindowTouchMove(0, 130 + lastMove, 100);
        std::vector<Event> dragging = StepAt(1040);
        ASSERT_EQ(Kinds(dragging), Kinds_{GESTURE_DRAGGING});
        EXPECT_EQ(dragging[0].keys["rawdiffX"], lastMove);
        EXPECT_EQ(dragging[0].keys["gesture"], start[0].keys["gesture"]);
        IO_WindowTouchUp(0, 130 + lastMove, 100);
        std::vector<Event> end = StepAt(1060);
        ASSERT_FALSE(end.empty());
        EXPECT_EQ(end[0].kind, GESTURE_DRAG_END);
        EXPECT_EQ(end[0].keys["isflick"], lastMove == 30 ? 1 : 0);
        EXPECT_EQ(end.size(), lastMove == 30 ? 2u : 1u);
        StepAt(1500);
    }
}

TEST_F(GestureTest, PinchScales) {
    // Two touches move apart along one line: a pinch starts, then each step's distance against
    // the last gives pinch out (growing) or in (shrinking), the scale against the start's too.
    IO_WindowTouchDown(0, 100, 100);
    IO_WindowTouchDown(1, 200, 100);
    StepAt(0);
    IO_WindowTouchMove(0, 80, 100);
    IO_WindowTouchMove(1, 220, 100);
    StepAt(20);  // detected at the end of this step
    std::vector<Event> start = Only(StepAt(40), {GESTURE_PINCH_START});
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].keys["rawmidpointX"], 150);
    EXPECT_EQ(start[0].keys["relativescale"], 1);
    EXPECT_EQ(start[0].keys["touch2"], 1);
    EXPECT_EQ(start[0].keys.size(), 23u);

    struct Row {
        int32_t left, right;
        int32_t kind;
        double relative, absolute;
    };
    const Row rows[] = {{60, 240, GESTURE_PINCH_OUT, 180.0 / 140, 180.0 / 140},
                        {70, 230, GESTURE_PINCH_IN, 160.0 / 180, 160.0 / 140}};
    int64_t ms = 60;
    for (const Row& r : rows) {
        IO_WindowTouchMove(0, r.left, 100);
        IO_WindowTouchMove(1, r.right, 100);
        std::vector<Event> e = Only(StepAt(ms += 20), {GESTURE_PINCH_IN, GESTURE_PINCH_OUT});
        ASSERT_EQ(e.size(), 1u) << r.left;
        EXPECT_EQ(e[0].kind, r.kind);
        EXPECT_NEAR(e[0].keys["relativescale"], r.relative, 1e-4);
        EXPECT_NEAR(e[0].keys["absolutescale"], r.absolute, 1e-4);
    }
    // Still touches: nothing; one lifted: the pinch ends.
    EXPECT_TRUE(Only(StepAt(ms += 20), {GESTURE_PINCH_IN, GESTURE_PINCH_OUT}).empty());
    IO_WindowTouchUp(1, 230, 100);
    EXPECT_EQ(Only(StepAt(ms += 20), {GESTURE_PINCH_END}).size(), 1u);
}

TEST_F(GestureTest, RotateAcrossAngleZero) {
    // The line between the touches turns 3 degrees every 50 ms about (200, 200); it passes
    // straight down the screen (angle 0) between the steps at 300 and 350 ms.
    auto point = [](int k, int touch) {
        const double theta = (72.0 + 3.0 * k) * M_PI / 180;
        const int32_t dx = int32_t(std::lround(100 * std::cos(theta))), dy = int32_t(std::lround(100 * std::sin(theta)));
        return touch == 0 ? std::pair{200 - dx, 200 - dy} : std::pair{200 + dx, 200 + dy};
    };
    auto place = [&point](int k) {
        for (int touch : {0, 1}) IO_WindowTouchMove(touch, point(k, touch).first, point(k, touch).second);
    };
    for (int touch : {0, 1}) IO_WindowTouchDown(touch, point(0, touch).first, point(0, touch).second);
    std::vector<Event> rotate;
    for (int k = 0; k <= 8; ++k) {
        place(k);
        for (const Event& e : Only(StepAt(50 * k), {GESTURE_ROTATE_START, GESTURE_ROTATING, GESTURE_ROTATE_END}))
            rotate.push_back(e);
    }
    IO_WindowTouchUp(1, point(8, 1).first, point(8, 1).second);
    for (const Event& e : Only(StepAt(450), {GESTURE_ROTATE_END})) rotate.push_back(e);

    // Detected once the history covers the rotate time and turned more than 5 degrees; then
    // every step turns by -3 degrees (the angle falls as the line turns this way), the step
    // across 0 included.
    ASSERT_GE(rotate.size(), 3u);
    EXPECT_EQ(rotate.front().kind, GESTURE_ROTATE_START);
    EXPECT_EQ(rotate.front().keys["absoluteangle"], 0);
    double total = 0;
    for (size_t i = 1; i + 1 < rotate.size(); ++i) {
        EXPECT_EQ(rotate[i].kind, GESTURE_ROTATING);
        EXPECT_NEAR(rotate[i].keys["relativeangle"], -3, 0.7) << i;
        total += rotate[i].keys["relativeangle"];
        EXPECT_NEAR(rotate[i].keys["absoluteangle"], total, 1e-3);
    }
    EXPECT_EQ(rotate.back().kind, GESTURE_ROTATE_END);
    EXPECT_NEAR(rotate.back().keys["absoluteangle"], total, 1e-3);
}

TEST_F(GestureTest, OutsideVersionTwoNothingHappens) {
    g_GameHeader.version2 = false;
    IO_WindowTouchDown(0, 100, 100);
    EXPECT_TRUE(StepAt(0).empty());
    IO_WindowTouchUp(0, 100, 100);
    EXPECT_TRUE(StepAt(50).empty());
    EXPECT_TRUE(StepAt(500).empty());
}

TEST_F(GestureTest, SettingsBuiltins) {
    Gesture_RegisterBuiltins();
    struct Row {
        const char* setter;
        const char* getter;
        double value;
    };
    const Row rows[] = {{"gesture_double_tap_time", "gesture_get_double_tap_time", 0.25},
                        {"gesture_drag_time", "gesture_get_drag_time", 0.5},
                        {"gesture_flick_speed", "gesture_get_flick_speed", 3.5},
                        {"gesture_rotate_angle", "gesture_get_rotate_angle", 12},
                        {"gesture_tap_count", "gesture_get_tap_count", 0}};
    for (const Row& r : rows) {
        Call(r.setter, {N(r.value)});
        EXPECT_EQ(Number(r.getter, {}), r.value) << r.getter;
    }
    EXPECT_EQ(g_GestureSettings.doubleTapTime, 250000);
    EXPECT_FALSE(g_GestureSettings.tapCount);
}

}  // namespace

namespace {

// SDL's fingers through the event bridge: touch points in the order fingers come down (a freed
// point is taken again), positions in window pixels, and the mouse events SDL makes from
// touches dropped so that no finger counts twice.
class TouchBridgeTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        startedVideo = !SDL_WasInit(SDL_INIT_VIDEO);
        if (startedVideo) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        }
        window = SDL_CreateWindow("touch", 0, 0, 400, 200, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SdlEvents_ResetTouches();
    }
    void TearDown() override {
        SdlEvents_ResetTouches();
        if (window) SDL_DestroyWindow(window);
        if (startedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        InputFixture::TearDown();
    }
    SDL_Event Finger(uint32_t type, SDL_FingerID finger, float x, float y) const {
        SDL_Event e{};
        e.type = type;
        e.tfinger.type = type;
        e.tfinger.fingerId = finger;
        e.tfinger.windowID = SDL_GetWindowID(window);
        e.tfinger.x = x, e.tfinger.y = y;
        return e;
    }
    SDL_Window* window = nullptr;
    bool startedVideo = false;
};

TEST_F(TouchBridgeTest, FingersBecomeTouchPoints) {
    struct Row {
        uint32_t type;
        SDL_FingerID finger;
        float x, y;
        // After the step: which of points 0..2 are held, and point `at`'s position.
        std::vector<bool> held;
        int32_t at, px, py;
    };
    const Row rows[] = {
        {SDL_FINGERDOWN, 70, 0.5f, 0.5f, {true, false, false}, 0, 200, 100},
        {SDL_FINGERDOWN, 71, 0.25f, 0.5f, {true, true, false}, 1, 100, 100},
        {SDL_FINGERMOTION, 71, 0.75f, 0.25f, {true, true, false}, 1, 300, 50},
        {SDL_FINGERUP, 70, 0.5f, 0.5f, {false, true, false}, 1, 300, 50},
        // Point 0 is free again for the next finger.
        {SDL_FINGERDOWN, 72, 0.1f, 0.1f, {true, true, false}, 0, 40, 20},
        {SDL_FINGERDOWN, 73, 1.0f, 1.0f, {true, true, true}, 2, 400, 200},
    };
    for (const Row& r : rows) {
        Feed(Finger(r.type, r.finger, r.x, r.y));
        Step();
        for (int32_t d = 0; d < 3; ++d) EXPECT_EQ(IO_MouseButtonDown(1, d), r.held[size_t(d)]) << r.finger << " " << d;
        EXPECT_EQ(IO_GetMouseWindowX(r.at), r.px) << r.finger;
        EXPECT_EQ(IO_GetMouseWindowY(r.at), r.py) << r.finger;
    }

    // SDL's mouse events made from touches change nothing; a real mouse's do.
    SDL_Event up = Button(SDL_BUTTON_LEFT, false, 5, 5);
    up.button.which = SDL_TOUCH_MOUSEID;
    Feed(up);
    Step();
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));
    up.button.which = 0;
    Feed(up);
    Step();
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
}

}  // namespace
