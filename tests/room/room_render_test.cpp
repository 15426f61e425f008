// The room render on a real device (Mesa's software GL, offscreen): rooms loaded from a ROOM chunk
// whose objects draw rectangles in their draw events, a frame rendered, the back buffer read.
// Each view's content lands in its port at its scale, a following camera keeps its instance
// inside the border, the GUI events draw in GUI coordinates over the views, and the draw events
// of one frame run in their order across layers and depths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "datafile/game_options.h"
#include "draw/debug_overlay.h"
#include "app/startup.h"
#include "datafile/run_state.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/state/draw_state.h"
#include "gfx/batch/primitive_list.h"
#include "gfx/batch/primitives.h"
#include "gfx/texture/surface.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_builder.h"
#include "platform/gl_context.h"
#include "room/camera.h"
#include "room/room_fixture.h"
#include "room/room_render.h"
#include "room/room_switch.h"
#include "runtime/instance/instance_services.h"
#include "runtime/support/timing.h"
#include "support/test_device.h"

namespace {

constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 64;
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
constexpr uint32_t kRoomColour = 0x404040;

// Code indexes of the objects' events.
enum : int32_t { kBoxDraw, kGuiDraw, kLogEvent };

class RoomRender : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        ASSERT_TRUE(StartTestDevice("room render test", kWidth, kHeight, &window));
        GR_DrawState_InitModule();
        GR_Primitive_Reset();
        GR_Surface_InitModule();
        RunState_Reset();
        SetVersion2(true);
    }
    void TearDown() override {
        Run_GameEnd();
        StopTestDevice(window);
        SetVersion2(false);
        RoomFixture::TearDown();
    }

    static void SetVersion2(bool on) {
        InstanceOptions o = Instance_Options();
        o.version2 = on;
        Instance_SetOptions(o);
        g_GameHeader.version2 = on;
    }

    // One frame's draw phase; the back buffer read back (0xAABBGGRR, rows top first).
    std::vector<uint32_t> Frame() {
        GR_D3D_StartFrame();
        Run_Draw();
        VertexBuilder_Flush();
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        EXPECT_TRUE(GR_D3D_ReadTexturePixels(GR_D3D_GetBackBufferTexture(), 0, 0, kWidth, kHeight, pixels.data()));
        GR_D3D_EndFrame(false);
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kWidth + x] | 0xFF000000u; }

    // Boxes draw a 32x32 square from their position in the colour their instance carries in
    // image_blend; the GUI object a square over the GUI's bottom-left corner.
    void DrawingBehaviour() {
        behaviour = [](int code, CInstance* self, CInstance*) {
            if (code == kBoxDraw) {
                const uint32_t c = self->ImageBlend();
                GR_Draw_RectangleColour(self->x, self->y, self->x + 31, self->y + 31, c, c, c, c, false);
            } else if (code == kGuiDraw) {
                GR_Draw_RectangleColour(0, 56, 7, 63, kBlue, kBlue, kBlue, kBlue, false);
            }
        };
    }

    static datafile::RoomRecord LayerRoom(uint32_t width, uint32_t height) {
        datafile::RoomRecord r;
        r.name = "rm_render";
        r.width = width;
        r.height = height;
        r.backgroundColour = kRoomColour;
        r.roomFormat = 2;
        return r;
    }
    static datafile::RoomLayerRecord InstanceLayer(int32_t id, int32_t depth, std::vector<int32_t> ids) {
        datafile::RoomLayerRecord l;
        l.name = "layer" + std::to_string(id);
        l.id = id;
        l.depth = depth;
        l.instanceIds = std::move(ids);
        return l;
    }

    void Enter(const datafile::RoomRecord& room) {
        g_GameHeader.version2 = true;
        LoadRooms({room});
        Run_GameStart();
        ASSERT_NE(Room_Current(), nullptr);
    }

    PlatformWindowHandle window = nullptr;
};

TEST_F(RoomRender, EachViewDrawsItsPartOfTheRoomIntoItsPortAndTheGuiDrawsOverThem) {
    LoadObjects({ObjectNamed("obj_box", -1, {{EVENT_DRAW, DRAW_EVENT_DRAW, kBoxDraw}}),
                 ObjectNamed("obj_gui", -1, {{EVENT_DRAW, DRAW_EVENT_GUI, kGuiDraw}})});
    DrawingBehaviour();
    datafile::RoomRecord room = LayerRoom(1000, 200);
    room.enableViews = true;
    // View 0 shows the room's left 128x128 at half size; view 1 a part further right.
    room.views[0] = {true, 0, 0, 128, 128, 0, 0, 64, 64, 32, 32, -1, -1, -1};
    room.views[1] = {true, 256, 0, 128, 128, 64, 0, 64, 64, 32, 32, -1, -1, -1};
    room.instances = {Placed(0, 100001, 16, 16), Placed(0, 100002, 272, 16), Placed(1, 100003)};
    room.layers = {InstanceLayer(1, 0, {100001, 100002, 100003})};
    Enter(room);
    CInstance_FindById(100001)->SetImageBlend(kRed);
    CInstance_FindById(100002)->SetImageBlend(kGreen);

    const std::vector<uint32_t> p = Frame();
    // Room (16..47, 16..47) at half size: window (8..23, 8..23) in view 0.
    EXPECT_EQ(At(p, 8, 8), kRed);
    EXPECT_EQ(At(p, 23, 23), kRed);
    EXPECT_EQ(At(p, 25, 25), kRoomColour | 0xFF000000u);
    // Room (272..303) is view 1's (16..47): window x 72..87.
    EXPECT_EQ(At(p, 72, 8), kGreen);
    EXPECT_EQ(At(p, 87, 23), kGreen);
    EXPECT_EQ(At(p, 89, 25), kRoomColour | 0xFF000000u);
    EXPECT_EQ(At(p, 100, 40), kRoomColour | 0xFF000000u);
    // The GUI's square in window pixels over the views, not scaled by view 0.
    EXPECT_EQ(At(p, 1, 57), kBlue);
    EXPECT_EQ(At(p, 7, 63), kBlue);
    EXPECT_EQ(At(p, 9, 55), kRoomColour | 0xFF000000u);
    // The cameras are inactive again after the views.
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
}

TEST_F(RoomRender, PortsFillALargerApplicationSurfaceAndComeBackToTheWindow) {
    LoadObjects({ObjectNamed("obj_box", -1, {{EVENT_DRAW, DRAW_EVENT_DRAW, kBoxDraw}})});
    DrawingBehaviour();
    datafile::RoomRecord room = LayerRoom(400, 200);
    room.enableViews = true;
    // Ports 32x16 each; the application surface is 256x64: a port scale of 4 across, 4 down.
    room.views[0] = {true, 0, 0, 64, 32, 0, 0, 32, 16, 32, 32, -1, -1, -1};
    room.views[1] = {true, 64, 0, 64, 32, 32, 0, 32, 16, 32, 32, -1, -1, -1};
    room.instances = {Placed(0, 100001, 64, 0)};
    room.layers = {InstanceLayer(1, 0, {100001})};
    g_Run.appSurfaceWidth = 256;
    g_Run.appSurfaceHeight = 64;
    Enter(room);
    CInstance_FindById(100001)->SetImageBlend(kRed);
    const std::vector<uint32_t> p = Frame();
    EXPECT_FLOAT_EQ(g_RoomRender.portScaleX, 4);
    EXPECT_FLOAT_EQ(g_RoomRender.portScaleY, 4);
    EXPECT_EQ(GR_Surface_GetWidth(g_Run.appSurface), 256);
    // The box fills view 1's left half: the window's x 64..95, whole height (the 256-wide surface
    // is drawn into the 128-wide window).
    EXPECT_EQ(At(p, 66, 2), kRed);
    EXPECT_EQ(At(p, 93, 60), kRed);
    EXPECT_EQ(At(p, 98, 30), kRoomColour | 0xFF000000u);
    EXPECT_EQ(At(p, 30, 30), kRoomColour | 0xFF000000u);
}

TEST_F(RoomRender, KeepingTheAspectRatioLetterboxesTheApplicationSurfaceAndTheGui) {
    LoadObjects({ObjectNamed("obj_gui", -1, {{EVENT_DRAW, DRAW_EVENT_GUI, kGuiDraw}})});
    DrawingBehaviour();
    datafile::RoomRecord room = LayerRoom(256, 64);
    room.instances = {Placed(0, 100001)};
    room.layers = {InstanceLayer(1, 0, {100001})};
    g_Run.appSurfaceWidth = 256;
    g_Run.appSurfaceHeight = 64;
    g_GameHeader.optionFlags |= HEADER_KEEP_ASPECT;
    g_GameOptions.windowColour = 0x000000;
    Enter(room);
    const std::vector<uint32_t> p = Frame();
    // The 4:1 surface in the 2:1 window: 128 x 32 from row 16, black bars above and below.
    EXPECT_EQ(At(p, 64, 8), 0xFF000000u);
    EXPECT_EQ(At(p, 64, 17), kRoomColour | 0xFF000000u);
    EXPECT_EQ(At(p, 64, 46), kRoomColour | 0xFF000000u);
    EXPECT_EQ(At(p, 64, 50), 0xFF000000u);
    // The GUI spans the picture: its 256 x 64 units are half a pixel each, from row 16.
    EXPECT_EQ(At(p, 1, 45), kBlue);
    EXPECT_EQ(At(p, 1, 40), kRoomColour | 0xFF000000u);
    g_GameHeader.optionFlags &= ~HEADER_KEEP_ASPECT;
    g_GameOptions.windowColour = 0xFFFFFF;
}

TEST_F(RoomRender, AFollowingViewCameraKeepsItsInstanceInsideTheBorder) {
    LoadObjects({ObjectNamed("obj_box", -1, {{EVENT_DRAW, DRAW_EVENT_DRAW, kBoxDraw}})});
    DrawingBehaviour();
    datafile::RoomRecord room = LayerRoom(1000, 128);
    room.enableViews = true;
    // A 128x64 view at full size following object 0 with a 32-unit border.
    room.views[0] = {true, 0, 0, 128, 64, 0, 0, 128, 64, 32, 32, -1, -1, 0};
    room.instances = {Placed(0, 100001, 500, 10)};
    room.layers = {InstanceLayer(1, 0, {100001})};
    Enter(room);
    CInstance* box = CInstance_FindById(100001);
    box->SetImageBlend(kGreen);
    std::vector<uint32_t> p = Frame();
    CCamera* camera = g_CameraManager.GetCamera(Room_Current()->views[0]->cameraId);
    ASSERT_NE(camera, nullptr);
    // The box's position is 32 units inside the right edge: view x = 500 + 32 - 128.
    EXPECT_FLOAT_EQ(camera->GetViewX(), 404);
    EXPECT_EQ(At(p, 96, 10), kGreen);
    EXPECT_EQ(At(p, 94, 10), kRoomColour | 0xFF000000u);
    // Moving left past the left border drags the view with it.
    box->x = 300;
    p = Frame();
    EXPECT_FLOAT_EQ(camera->GetViewX(), 268);
    EXPECT_EQ(At(p, 32, 10), kGreen);
    EXPECT_EQ(At(p, 30, 10), kRoomColour | 0xFF000000u);
}

TEST_F(RoomRender, OneFramesDrawEventsRunInTheirOrderAcrossLayersAndDepths) {
    const std::vector<int32_t> subs = {DRAW_EVENT_PRE,   DRAW_EVENT_BEGIN,     DRAW_EVENT_DRAW, DRAW_EVENT_END,
                                       DRAW_EVENT_POST,  DRAW_EVENT_GUI_BEGIN, DRAW_EVENT_GUI,  DRAW_EVENT_GUI_END};
    std::vector<datafile::ObjectEventRecord> events;
    for (int32_t sub : subs) events.push_back({EVENT_DRAW, sub, kLogEvent});
    LoadObjects({ObjectNamed("obj_logger", -1, events)});
    datafile::RoomRecord room = LayerRoom(200, 200);
    room.instances = {Placed(0, 100001), Placed(0, 100002), Placed(0, 100003), Placed(0, 100004)};
    // Layers listed out of depth order: the front one (-100), the back one (100) and one between.
    room.layers = {InstanceLayer(1, -100, {100003}), InstanceLayer(2, 100, {100001, 100004}),
                   InstanceLayer(3, 0, {100002})};
    Enter(room);
    CInstance_FindById(100004)->instanceFlags &= ~INSTANCE_FLAG_VISIBLE;  // invisible: no draw events
    calls.clear();
    Frame();
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (const EventCall& c : calls) seen.emplace_back(c.sub, c.self);
    std::vector<std::pair<int32_t, int32_t>> expected;
    // Back to front (depth 100, 0, -100), each pass whole before the next.
    for (int32_t sub : subs)
        for (int32_t id : {100001, 100002, 100003}) expected.emplace_back(sub, id);
    EXPECT_EQ(seen, expected);
    for (const EventCall& c : calls) EXPECT_EQ(c.type, EVENT_DRAW);
}

TEST_F(RoomRender, TheDebugOverlayDrawsItsFrameBarOverTheFinishedFrame) {
    LoadObjects({ObjectNamed("obj_box", -1, {{EVENT_DRAW, DRAW_EVENT_DRAW, kBoxDraw}})});
    DrawingBehaviour();
    datafile::RoomRecord room = LayerRoom(128, 64);
    room.instances = {Placed(0, 100001, 0, 0)};
    room.layers = {InstanceLayer(1, 0, {100001})};
    Enter(room);
    CInstance_FindById(100001)->SetImageBlend(kGreen);
    DebugOverlay_InstallLinks();
    DebugOverlay_SetFlags(OVERLAY_FLAG_BARS);
    static uint64_t now = 5000000;
    Timing_SetClockSource([] { return now; });
    GR_D3D_StartFrame();
    Run_Draw();
    now += 16666;  // one frame of 1/60 s: the bar ends at the first tick, a quarter across
    GR_D3D_EndScene();  // the overlay draws here, before the present
    Timing_SetClockSource(nullptr);
    std::vector<uint32_t> p(size_t(kWidth) * kHeight);
    ASSERT_TRUE(GR_D3D_ReadTexturePixels(GR_D3D_GetBackBufferTexture(), 0, 0, kWidth, kHeight, p.data()));
    GR_D3D_EndFrame(false);
    DebugOverlay_SetFlags(0);
    // The "Total" bar over rows 10..19 from x 0 to the first tick at 32; the box around it untouched.
    EXPECT_EQ(At(p, 16, 14), 0xFF000080u);
    EXPECT_EQ(At(p, 30, 14), 0xFF000080u);
    EXPECT_EQ(At(p, 36, 14), kRoomColour | 0xFF000000u);
    EXPECT_EQ(At(p, 28, 22), kGreen);
    EXPECT_EQ(At(p, 28, 5), kGreen);
    EXPECT_EQ(DebugOverlay_MarkerCount(), 1);
    EXPECT_GT(DebugOverlay_FrameRate(), 0);
}

TEST_F(RoomRender, AScriptThatLeavesASurfaceSetLosesTheGuiPassWithAnError) {
    LoadObjects({ObjectNamed("obj_leaky", -1,
                             {{EVENT_DRAW, DRAW_EVENT_DRAW, kBoxDraw}, {EVENT_DRAW, DRAW_EVENT_GUI, kGuiDraw}})});
    int32_t surface = -1;
    behaviour = [&surface](int code, CInstance*, CInstance*) {
        if (code == kBoxDraw) GR_Surface_PushTarget(0, surface);
    };
    datafile::RoomRecord room = LayerRoom(200, 200);
    room.instances = {Placed(0, 100001)};
    room.layers = {InstanceLayer(1, 0, {100001})};
    Enter(room);
    surface = GR_Surface_Create(16, 16, -1);
    calls.clear();
    ClearErrors();
    Frame();
    EXPECT_NE(LastError().find("Unbalanced surface stack. You MUST use surface_reset_target() for each set."),
              std::string::npos)
        << LastError();
    for (const EventCall& c : calls) EXPECT_NE(c.sub, DRAW_EVENT_GUI);
    while (GR_Surface_StackDepth() > 0) GR_Surface_PopTarget();
}

}  // namespace
