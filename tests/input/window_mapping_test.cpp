// Window points mapped into the room, into one view and into the GUI layer: the letterboxed draw
// rectangle, view ports picked from the highest number down, rotated views, and a minimised
// window, which must map without dividing by nothing.
#include <gtest/gtest.h>

#include <vector>

#include "datafile/game_header.h"
#include "datafile/run_state.h"
#include "gfx/device/device.h"
#include "input/io_state.h"
#include "input/window_mapping.h"
#include "room/room.h"
#include "room/room_render.h"

namespace {

class WindowMapping : public ::testing::Test {
protected:
    void SetUp() override {
        GR_D3D_SetScreenSize(4096, 4096);
        Window_InitViewPorts();
        Room_InstallWindowLink();
        g_GameHeader = GameHeader{};
        g_Run = RunState{};
        g_Run.appSurfaceWidth = 320;
        g_Run.appSurfaceHeight = 240;
        g_IOInput = IOInputState{};
    }
    void TearDown() override {
        Room_SetCurrent(nullptr);
        GR_SetDisplaySize(0, 0);
        GR_D3D_SetScreenSize(0, 0);
        g_GameHeader = GameHeader{};
        g_Run = RunState{};
        Window_InitViewPorts();
    }
    static void Display(int32_t w, int32_t h, bool keepAspect) {
        GR_SetDisplaySize(w, h);
        if (keepAspect)
            g_GameHeader.optionFlags |= HEADER_KEEP_ASPECT;
        else
            g_GameHeader.optionFlags &= ~uint32_t(HEADER_KEEP_ASPECT);
    }
    // A view port over the whole application surface showing `view` of the room.
    static void Port(int32_t index, float vx, float vy, float vw, float vh, float angle = 0, float pw = 320,
                     float ph = 240) {
        Window_SetViewPort(index, 0, 0, pw, ph, vx, vy, vw, vh, angle, -1, -1);
    }
};

TEST_F(WindowMapping, DrawRectangle) {
    struct Case {
        int32_t w, h;
        bool keep, surfaceOn;
        int32_t sw, sh;
        int32_t l, t, r, b;
    };
    const Case cases[] = {
        {1000, 500, true, true, 320, 240, 166, 0, 832, 500},
        {1000, 500, false, true, 320, 240, 0, 0, 1000, 500},
        {500, 1000, true, true, 320, 240, 0, 312, 500, 687},
        {1000, 500, true, false, 320, 240, 0, 0, 1000, 500},
        {0, 0, true, true, 320, 240, 0, 0, 0, 0},          // minimised
        {1000, 500, true, true, 0, 0, 0, 0, 1000, 500},    // no surface size yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " keep " << c.keep << " surface " << c.surfaceOn);
        Display(c.w, c.h, c.keep);
        g_Run.appSurfaceEnabled = c.surfaceOn;
        g_Run.appSurfaceWidth = c.sw;
        g_Run.appSurfaceHeight = c.sh;
        int32_t l, t, r, b;
        Window_GetDrawRect(&l, &t, &r, &b);
        EXPECT_EQ(l, c.l);
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(b, c.b);
    }
}

TEST_F(WindowMapping, ThroughOneViewAndBack) {
    Display(640, 480, false);  // the window shows the surface at twice its size
    Port(0, 100, 50, 640, 480);
    struct Case {
        int32_t wx, wy, rx, ry;
    };
    for (const Case& c : std::vector<Case>{{200, 100, 300, 150}, {0, 0, 100, 50}, {639, 479, 738, 528}}) {
        int32_t rx = -1, ry = -1;
        ASSERT_TRUE(Window_ToViewRoomCoords(0, c.wx, c.wy, &rx, &ry));
        EXPECT_EQ(rx, c.rx);
        EXPECT_EQ(ry, c.ry);
    }
    // Back to the port on the surface: the view is twice the port.
    int32_t px, py;
    Window_FromViewRoomCoords(0, 300, 150, &px, &py);
    EXPECT_EQ(px, 100);
    EXPECT_EQ(py, 50);

    // Records that map nothing leave the outputs alone; the reverse gives the rounded point.
    int32_t rx = 11, ry = 12;
    EXPECT_FALSE(Window_ToViewRoomCoords(1, 5, 5, &rx, &ry));
    EXPECT_FALSE(Window_ToViewRoomCoords(32, 5, 5, &rx, &ry));
    Window_SetViewPort(2, 0, 0, 0, 240, 0, 0, 10, 10, 0, -1, -1);
    EXPECT_FALSE(Window_ToViewRoomCoords(2, 5, 5, &rx, &ry));
    EXPECT_EQ(rx, 11);
    EXPECT_EQ(ry, 12);
    Window_FromViewRoomCoords(40, 2.5f, 3.5f, &px, &py);
    EXPECT_EQ(px, 2);  // ties to even
    EXPECT_EQ(py, 4);
    g_IOInput.mouseX[0] = 200;
    g_IOInput.mouseY[0] = 100;
    EXPECT_EQ(Window_ViewMouseX(0), 300);
    EXPECT_EQ(Window_ViewMouseY(0), 150);
    EXPECT_EQ(Window_ViewMouseX(1), 0);
}

TEST_F(WindowMapping, SmallAnglesUseDifferentThresholdsEachWay) {
    Display(640, 480, false);
    // A very wide view, so that a tiny rotation moves its corner by whole pixels.
    Port(0, 0, 0, 200000, 150000, 0.005f);
    int32_t rx, ry;
    ASSERT_TRUE(Window_ToViewRoomCoords(0, 0, 0, &rx, &ry));
    EXPECT_EQ(rx, 7);  // rotated: 0.005 is above the window-to-room threshold
    EXPECT_EQ(ry, -9);
    Port(0, 0, 0, 200000, 150000, 0);
    ASSERT_TRUE(Window_ToViewRoomCoords(0, 0, 0, &rx, &ry));
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 0);
    // Room to window: below 0.01 no rotation is applied.
    Port(0, 0, 0, 320, 240, 0.005f);
    int32_t wx, wy;
    Window_FromViewRoomCoords(0, 0, 0, &wx, &wy);
    EXPECT_EQ(wx, 0);
    EXPECT_EQ(wy, 0);
    // A quarter turn is applied each way.
    Port(0, 0, 0, 320, 240, 90);
    Window_FromViewRoomCoords(0, 0, 0, &wx, &wy);
    EXPECT_EQ(wx, 160 - 120);
    EXPECT_EQ(wy, 120 + 160);
}

TEST_F(WindowMapping, OverlappingViewsPickTheHigherNumber) {
    Display(640, 480, false);
    CRoom room;
    room.width = 2000;
    room.height = 1000;
    for (int i = 0; i < 3; ++i) room.views[i]->enabled = 1;
    Room_SetCurrent(&room);
    Port(0, 0, 0, 640, 480);
    // View 1 covers the left half of the surface, view 2 draws to a surface of its own.
    Port(1, 0, 0, 320, 480, 0, 160, 240);
    Port(2, 0, 0, 640, 480);
    room.views[2]->surfaceId = 5;

    EXPECT_EQ(Window_ViewUnderPoint(100, 100), 1);
    EXPECT_EQ(Window_ViewUnderPoint(600, 100), 0);
    int32_t rx, ry;
    Window_ToRoomCoords(100, 100, &rx, &ry);
    EXPECT_EQ(rx, 100);
    EXPECT_EQ(ry, 100);
    room.views[1]->enabled = 0;
    EXPECT_EQ(Window_ViewUnderPoint(100, 100), 0);

    // No candidate is hit: the outputs hold the mapping through the lowest-numbered one.
    Port(0, 1000, 0, 320, 480, 0, 160, 240);
    EXPECT_EQ(Window_ViewUnderPoint(600, 100), -1);
    Window_ToRoomCoords(600, 100, &rx, &ry);
    EXPECT_EQ(rx, 1600);

    // Without a view: the draw rectangle stretched over the room.
    for (int i = 0; i < 3; ++i) room.views[i]->enabled = 0;
    Window_ToRoomCoords(320, 240, &rx, &ry);
    EXPECT_EQ(rx, 1000);
    EXPECT_EQ(ry, 500);
    g_IOInput.mouseX[3] = 64;
    g_IOInput.mouseY[3] = 48;
    EXPECT_EQ(IO_GetMouseRoomX(3), 200);
    EXPECT_EQ(IO_GetMouseRoomY(3), 100);
    EXPECT_EQ(IO_GetMouseRoomX(10), 0);
    Room_SetCurrent(nullptr);
    EXPECT_EQ(IO_GetMouseRoomX(3), 64);
    EXPECT_EQ(Window_ViewUnderPoint(100, 100), -1);
}

TEST_F(WindowMapping, RecordsFollowTheRoomsViews) {
    Display(640, 480, false);
    CRoom room;
    room.enableViews = 1;
    CView& v = *room.views[2];
    v.enabled = 1;
    v.portX = 0, v.portY = 0, v.portWidth = 320, v.portHeight = 240;
    v.viewX = 50, v.viewY = 60, v.viewWidth = 320, v.viewHeight = 240;
    Port(5, 0, 0, 320, 240);  // left from an earlier frame
    Window_SetViewPortsFromRoom(&room);
    EXPECT_FALSE(Window_GetViewPort(0)->active);
    EXPECT_FALSE(Window_GetViewPort(5)->active);
    ASSERT_TRUE(Window_GetViewPort(2)->active);
    EXPECT_EQ(Window_GetViewPort(2)->viewX, 50);
    Room_SetCurrent(&room);
    EXPECT_EQ(Window_ViewUnderPoint(20, 20), 2);
    int32_t rx, ry;
    Window_ToRoomCoords(20, 20, &rx, &ry);
    EXPECT_EQ(rx, 60);
    EXPECT_EQ(ry, 70);
    // A room with its views switched off leaves every record inactive.
    room.enableViews = 0;
    Window_SetViewPortsFromRoom(&room);
    EXPECT_FALSE(Window_GetViewPort(2)->active);
    Window_SetViewPortsFromRoom(nullptr);
    EXPECT_EQ(Window_ViewUnderPoint(20, 20), -1);
}

TEST_F(WindowMapping, MinimisedWindowMapsWithoutDividingByNothing) {
    CRoom room;
    room.views[0]->enabled = 1;
    Room_SetCurrent(&room);
    Display(0, 0, true);
    Port(0, 0, 0, 640, 480);
    int32_t rx = -1, ry = -1;
    EXPECT_TRUE(Window_ToViewRoomCoords(0, 50, 60, &rx, &ry));
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 0);
    Window_ToRoomCoords(50, 60, &rx, &ry);
    EXPECT_EQ(rx, 0);
    room.views[0]->enabled = 0;
    Window_ToRoomCoords(50, 60, &rx, &ry);
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 0);
    g_Run.appSurfaceWidth = g_Run.appSurfaceHeight = 0;
    Display(100, 100, true);
    Window_ToRoomCoords(50, 60, &rx, &ry);
    EXPECT_EQ(rx, 320);
    // Huge views and points stay inside the integer range.
    Port(0, 0, 0, 3e38f, 3e38f, 0, 1e-30f, 1e-30f);
    room.views[0]->enabled = 1;
    g_Run.appSurfaceWidth = 320;
    g_Run.appSurfaceHeight = 240;
    EXPECT_TRUE(Window_ToViewRoomCoords(0, 99, 99, &rx, &ry));
    int32_t wx, wy;
    Window_FromViewRoomCoords(0, 3e38f, -3e38f, &wx, &wy);
}

TEST_F(WindowMapping, GuiTransform) {
    const float m[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
    Window_SetGUITransform(m);
    float gx, gy;
    Window_ToGUICoords(100, 40, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 60);
    EXPECT_FLOAT_EQ(gy, 30);
    Window_SetGUITransform(nullptr);
    Window_ToGUICoords(100, 40, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 100);
}

}  // namespace
