// The outside-view events of the other-events pass: an instance without a shape is outside a
// view when its position is, for straight views by the rounded bounds, for turned views (and
// every version-2 camera view) by the side of each edge; invisible views and rooms without views
// raise nothing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "room/camera.h"
#include "room/room_fixture.h"
#include "runtime/instance/instance_services.h"
#include "world/world_passes.h"

namespace {

constexpr int kOutside0 = 0, kOutside1 = 1;

class ViewEvents : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        LoadObjects({ObjectNamed("obj_watcher", -1,
                                 {{EVENT_OTHER, 40, kOutside0}, {EVENT_OTHER, 41, kOutside1}})});
        room.width = 1000;
        room.height = 1000;
        room.enableViews = 1;
        Room_SetCurrent(&room);
    }
    void TearDown() override {
        Room_SetCurrent(nullptr);
        SetVersion2(false);
        RoomFixture::TearDown();
    }
    static void SetVersion2(bool on) {
        InstanceOptions o = Instance_Options();
        o.version2 = on;
        Instance_SetOptions(o);
    }
    void View(int i, float x, float y, float w, float h, float angle = 0) {
        CView& v = *room.views[i];
        v.enabled = 1;
        v.viewX = x;
        v.viewY = y;
        v.viewWidth = w;
        v.viewHeight = h;
        v.angle = angle;
    }
    // Which (code, instance) pairs one pass raised.
    std::vector<std::pair<int, int32_t>> Pass() {
        calls.clear();
        Run_OtherEvents();
        std::vector<std::pair<int, int32_t>> out;
        for (const EventCall& c : calls) out.emplace_back(c.code, c.self);
        return out;
    }
    CRoom room;
};

TEST_F(ViewEvents, AnInstanceOutsideAStraightViewGetsThatViewsEventEveryStep) {
    View(0, 0, 0, 100, 100);
    View(1, 200, 0, 100, 100);
    CInstance* inside0 = NewInstance(0, 50, 50);
    CInstance* edge = NewInstance(0, 100, 100);  // on the bounds: inside
    CInstance* inside1 = NewInstance(0, 250, 20);
    using P = std::vector<std::pair<int, int32_t>>;
    EXPECT_EQ(Pass(), (P{{kOutside0, inside1->id}, {kOutside1, inside0->id}, {kOutside1, edge->id}}));
    // No edge flag: it fires again next step.
    EXPECT_EQ(Pass().size(), 3u);
    room.views[1]->enabled = 0;
    EXPECT_EQ(Pass(), (P{{kOutside0, inside1->id}}));
    room.enableViews = 0;
    EXPECT_TRUE(Pass().empty());
}

TEST_F(ViewEvents, ATurnedViewTestsEachEdge) {
    // A 100x100 view about (50, 50) turned 45 degrees: its corners lie on the axes through the
    // centre, about 70.7 away; its bounds reach about (-20, -20)..(120, 120).
    View(0, 0, 0, 100, 100, 45);
    CInstance* centre = NewInstance(0, 50, 50);
    CInstance* corner = NewInstance(0, 2, 2);       // inside the bounds, outside the turned square
    CInstance* nearTip = NewInstance(0, 50, -15);    // inside, near a corner
    using P = std::vector<std::pair<int, int32_t>>;
    EXPECT_EQ(Pass(), (P{{kOutside0, corner->id}}));
    (void)centre;
    (void)nearTip;
}

TEST_F(ViewEvents, InTheVersion2ModeTheViewsCameraGivesTheRectangle) {
    SetVersion2(true);
    View(0, 0, 0, 100, 100);  // the record's rectangle is not what counts
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->viewX = 500;
    camera->viewY = 500;
    camera->viewWidth = 100;
    camera->viewHeight = 100;
    camera->viewDirty = 1;
    room.views[0]->cameraId = camera->id;
    CInstance* inCamera = NewInstance(0, 550, 550);
    CInstance* inRecord = NewInstance(0, 50, 50);
    using P = std::vector<std::pair<int, int32_t>>;
    EXPECT_EQ(Pass(), (P{{kOutside0, inRecord->id}}));
    EXPECT_FALSE(camera->IsViewDirty());
    // A view whose camera is gone sees the empty rectangle at the origin.
    room.views[0]->cameraId = -1;
    EXPECT_EQ(Pass(), (P{{kOutside0, inCamera->id}, {kOutside0, inRecord->id}}));
}

}  // namespace
