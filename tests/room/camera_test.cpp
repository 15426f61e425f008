// Cameras without a device: matrices and the 2D test, following an instance inside a border at a
// limited speed and clamped to the room, the manager's slots, and the saved-game round trip.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "room/camera.h"
#include "room/room_fixture.h"
#include "runtime/instance/save_buffer.h"

namespace {

// A saved-game buffer in memory: four-byte items, reads past the end answer 0.
class MemorySave : public ISaveBuffer {
public:
    void WriteS32(int32_t v) override { Put(&v); }
    void WriteU32(uint32_t v) override { Put(&v); }
    void WriteF32(float v) override { Put(&v); }
    void WriteString(const char*) override {}
    void WriteValue(const RValue*) override {}
    int32_t ReadS32() override { return Get<int32_t>(); }
    uint32_t ReadU32() override { return Get<uint32_t>(); }
    float ReadF32() override { return Get<float>(); }
    char* ReadString() override { return nullptr; }
    void ReadValue(RValue*) override {}
    int64_t Remaining() const override { return int64_t(bytes.size() - at); }
    std::vector<uint8_t> bytes;
    size_t at = 0;

private:
    template <typename T>
    void Put(const T* v) {
        const auto* p = reinterpret_cast<const uint8_t*>(v);
        bytes.insert(bytes.end(), p, p + 4);
    }
    template <typename T>
    T Get() {
        T v{};
        if (at + 4 <= bytes.size()) std::memcpy(&v, &bytes[at], 4);
        at += 4;
        return v;
    }
};

class CameraTest : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        LoadObjects({ObjectNamed("obj_player")});
        room.width = 1000;
        room.height = 800;
        Room_SetCurrent(&room);
    }
    void TearDown() override {
        Room_SetCurrent(nullptr);
        RoomFixture::TearDown();
    }
    CRoom room;
};

TEST_F(CameraTest, ANewCameraIsAnIdentityOrthographicCameraUntilItIsBuilt) {
    CCamera* c = g_CameraManager.CreateCamera();
    CMatrix identity;
    Matrix_SetIdentity(&identity);
    EXPECT_EQ(std::memcmp(c->projection.m, identity.m, sizeof identity.m), 0);
    EXPECT_TRUE(c->Is2D());
    EXPECT_FALSE(c->IsPerspective());
    EXPECT_EQ(c->target, -1);
    EXPECT_EQ(c->updateScript, -1);

    c->viewWidth = 320;
    c->viewHeight = 240;
    c->RebuildViewMatrix();
    // The room rectangle's corners land on the clip-space corners; room y runs with clip y until
    // the device's flip.
    float out[4];
    Matrix_TransformPoint(&c->viewProjection, 0, 0, 0, out);
    EXPECT_FLOAT_EQ(out[0], -1);
    EXPECT_FLOAT_EQ(out[1], -1);
    Matrix_TransformPoint(&c->viewProjection, 320, 240, 0, out);
    EXPECT_FLOAT_EQ(out[0], 1);
    EXPECT_FLOAT_EQ(out[1], 1);
    CMatrix device = c->DeviceProjection();
    CMatrix deviceViewProjection;
    Matrix_Multiply(&deviceViewProjection, &c->view, &device);
    Matrix_TransformPoint(&deviceViewProjection, 0, 0, 0, out);
    EXPECT_FLOAT_EQ(out[1], 1);  // the top of the room at the top of the target
    // The inverse takes clip space back to the room.
    Matrix_TransformPoint(&c->invViewProjection, 1, 1, 0.5f, out);
    EXPECT_NEAR(out[0], 320, 1e-3);
    EXPECT_NEAR(out[1], 240, 1e-3);
}

TEST_F(CameraTest, APerspectiveCameraStaysPerspectiveThroughEveryRebuild) {
    CCamera* c = g_CameraManager.CreateCamera();
    c->viewWidth = 320;
    c->viewHeight = 240;
    c->BuildPerspectiveView(160, 120);
    ASSERT_TRUE(c->IsPerspective());
    EXPECT_FALSE(c->Is2D());
    c->viewX = 50;
    c->viewDirty = 1;
    c->Update();
    EXPECT_TRUE(c->IsPerspective());
    EXPECT_FALSE(c->IsViewDirty());
    // The eye sits one view width in front of the new centre.
    EXPECT_NEAR(c->invView.At(3, 0), 210, 1e-3);
    EXPECT_NEAR(c->invView.At(3, 2), -320, 1e-3);
}

TEST_F(CameraTest, ASingularMatrixKeepsThePreviousInverse) {
    CCamera* c = g_CameraManager.CreateCamera();
    c->viewWidth = 100;
    c->viewHeight = 100;
    c->RebuildViewMatrix();
    const CMatrix before = c->invProjection;
    CMatrix zero;
    std::memset(&zero, 0, sizeof zero);
    c->SetProjMatrix(zero);
    EXPECT_EQ(std::memcmp(c->invProjection.m, before.m, sizeof before.m), 0);
}

TEST_F(CameraTest, SettingBothMatricesAtOnceEndsAsSettingThemInTurn) {
    // The combined setter skips the inverse of view x old projection, which the setters in turn
    // leave behind when view x new projection is singular: the singular rows show it kept.
    CMatrix ortho, perspective, view, zero;
    Matrix_BuildOrtho(&ortho, 320, 240, 0, 32000);
    Matrix_BuildPerspective(&perspective, 1, -0.75f, 1, 32000);
    Matrix_SetIdentity(&view);
    view.At(3, 0) = -160;
    view.At(3, 1) = -120;
    std::memset(&zero, 0, sizeof zero);
    struct Case {
        const char* what;
        const CMatrix* view;
        const CMatrix* projection;
    };
    const Case cases[] = {
        {"ortho", &view, &ortho},
        {"perspective", &view, &perspective},
        {"singular projection", &view, &zero},
        {"singular view", &zero, &ortho},
        {"both singular", &zero, &zero},
    };
    auto same = [](const CMatrix& a, const CMatrix& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; };
    for (const Case& c : cases) {
        CCamera* inTurn = g_CameraManager.CreateCamera();
        CCamera* atOnce = g_CameraManager.CreateCamera();
        for (CCamera* camera : {inTurn, atOnce}) {
            camera->viewWidth = 200;
            camera->viewHeight = 100;
            camera->RebuildViewMatrix();
        }
        inTurn->SetViewMatrix(*c.view);
        inTurn->SetProjMatrix(*c.projection);
        atOnce->SetViewAndProjMatrices(*c.view, *c.projection);
        EXPECT_TRUE(same(inTurn->view, atOnce->view)) << c.what;
        EXPECT_TRUE(same(inTurn->projection, atOnce->projection)) << c.what;
        EXPECT_TRUE(same(inTurn->viewProjection, atOnce->viewProjection)) << c.what;
        EXPECT_TRUE(same(inTurn->invView, atOnce->invView)) << c.what;
        EXPECT_TRUE(same(inTurn->invProjection, atOnce->invProjection)) << c.what;
        EXPECT_TRUE(same(inTurn->invViewProjection, atOnce->invViewProjection)) << c.what;
        EXPECT_EQ(inTurn->Is2D(), atOnce->Is2D()) << c.what;
    }
}

struct FollowCase {
    const char* what;
    float viewX, width, border, speed;
    float playerX;
    float roomWidth;
    float expectX;
};

TEST_F(CameraTest, FollowingKeepsTheInstanceInsideTheBorderAtTheSpeedLimit) {
    const FollowCase cases[] = {
        {"twice the border is the width: centred", 0, 200, 100, -1, 500, 1000, 400},
        {"inside the border: the view stays", 300, 200, 99, -1, 400, 1000, 300},
        {"near the right edge: the view moves", 300, 200, 99, -1, 420, 1000, 319},
        {"near the left edge: the view moves", 300, 200, 99, -1, 350, 1000, 251},
        {"speed 0 keeps the view still", 300, 200, 10, 0, 900, 1000, 300},
        {"speed 5 moves five units", 300, 200, 10, 5, 900, 1000, 305},
        {"speed -1 jumps at once", 300, 200, 10, -1, 900, 1000, 710},
        {"clamped at the room's right edge", 700, 200, 10, -1, 995, 1000, 800},
        {"clamped at the room's left edge", 100, 200, 10, -1, 3, 1000, 0},
        {"a view wider than the room ends negative", 0, 200, 10, -1, 50, 100, -100},
    };
    for (const FollowCase& k : cases) {
        room.width = int32_t(k.roomWidth);
        CInstance* player = NewInstance(0, k.playerX, 100);
        CCamera* c = g_CameraManager.CreateCamera();
        c->viewX = k.viewX;
        c->viewY = 0;
        c->viewWidth = k.width;
        c->viewHeight = 100;
        c->borderX = k.border;
        c->borderY = 0;
        c->speedX = k.speed;
        c->speedY = -1;
        c->target = 0;  // the object: its first live instance
        c->Update();
        EXPECT_FLOAT_EQ(c->viewX, k.expectX) << k.what;
        // The matrices follow the new rectangle.
        EXPECT_NEAR(c->invView.At(3, 0), k.expectX + k.width / 2, 1e-2) << k.what;
        g_CameraManager.DestroyCamera(c->id);
        player->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    }
}

TEST_F(CameraTest, FollowingByInstanceIdSkipsDeactivatedInstances) {
    CInstance* player = NewInstance(0, 600, 100);
    CInstance_Register(player);
    CCamera* c = g_CameraManager.CreateCamera();
    c->viewWidth = 200;
    c->viewHeight = 100;
    c->borderX = 100;
    c->speedX = c->speedY = -1;
    c->target = player->id;
    player->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    c->Update();
    EXPECT_FLOAT_EQ(c->viewX, 0);
    player->instanceFlags &= ~INSTANCE_FLAG_DEACTIVATED;
    c->Update();
    EXPECT_FLOAT_EQ(c->viewX, 500);
    CInstance_Unregister(player);
}

TEST_F(CameraTest, TheManagerFindsCamerasBySlotAndDoesNotReuseSlotsBelowTheRoomCameras) {
    // A default camera in slot 0 and sixteen room-view cameras after it.
    Camera_CreateDefault();
    for (int i = 0; i < 16; ++i) g_CameraManager.CreateCamera();
    g_CameraManager.SetFirstFreeStart(g_CameraManager.LastFoundIndex());
    CCamera* made = g_CameraManager.CreateCamera();
    EXPECT_EQ(made->id, 17);
    g_CameraManager.DestroyCamera(5);
    EXPECT_EQ(g_CameraManager.GetCamera(5), nullptr);
    EXPECT_EQ(g_CameraManager.CreateCamera()->id, 18);
    // Found by a walk even when neither last found nor cached, then answered from the last slot.
    EXPECT_EQ(g_CameraManager.GetCamera(3)->id, 3);
    EXPECT_EQ(g_CameraManager.LastFoundIndex(), 3);
    EXPECT_EQ(g_CameraManager.GetCamera(-1), nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(999), nullptr);

    // Adding at a slot past twice the capacity grows to the slot + 16; an occupied slot's camera goes.
    const int32_t capacity = g_CameraManager.Capacity();
    g_CameraManager.AddCameraAt(new CCamera, 2 * capacity + 3);
    EXPECT_EQ(g_CameraManager.Capacity(), 2 * capacity + 3 + 16);
    auto* replacement = new CCamera;
    replacement->viewX = 42;
    g_CameraManager.SetActiveCamera(3);
    g_CameraManager.AddCameraAt(replacement, 3);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    EXPECT_FLOAT_EQ(g_CameraManager.GetCamera(3)->viewX, 42);
}

TEST_F(CameraTest, ASavedGameBringsBackEveryCameraAndNoOther) {
    CCamera* a = g_CameraManager.CreateCamera();
    a->viewX = 12;
    a->viewWidth = 320;
    a->viewHeight = 200;
    a->speedY = 3;
    a->borderX = 7;
    a->target = 100123;
    a->updateScript = 4;
    a->RebuildViewMatrix();
    const int32_t id = a->id;
    const CMatrix view = a->view;
    MemorySave save;
    g_CameraManager.Serialise(&save);

    CCamera* later = g_CameraManager.CreateCamera();
    const int32_t laterId = later->id;
    a->viewX = 99;
    ASSERT_TRUE(g_CameraManager.Deserialise(&save));
    EXPECT_EQ(g_CameraManager.GetCamera(laterId), nullptr);
    CCamera* back = g_CameraManager.GetCamera(id);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->viewX, 12);
    EXPECT_FLOAT_EQ(back->speedY, 3);
    EXPECT_FLOAT_EQ(back->borderX, 7);
    EXPECT_EQ(back->target, 100123);
    EXPECT_EQ(back->updateScript, 4);
    EXPECT_EQ(std::memcmp(back->view.m, view.m, sizeof view.m), 0);
}

TEST_F(CameraTest, ADamagedSaveNeitherGrowsTheTableNorReadsPastItsEnd) {
    const int32_t capacity = g_CameraManager.Capacity();
    MemorySave save;
    save.WriteS32(2);           // two slots
    save.WriteS32(1);           // the first holds a camera...
    save.WriteS32(2000000000);  // ...whose id lies far outside them
    for (int i = 0; i < 96 + 9; ++i) save.WriteF32(0);
    for (int i = 0; i < 6; ++i) save.WriteS32(0);
    save.WriteS32(1);  // the second is cut short
    ASSERT_TRUE(g_CameraManager.Deserialise(&save));
    EXPECT_EQ(g_CameraManager.Capacity(), capacity);
    EXPECT_EQ(g_CameraManager.GetCamera(2000000000), nullptr);

    MemorySave huge;
    huge.WriteS32(0x7FFFFFFF);
    ASSERT_TRUE(g_CameraManager.Deserialise(&huge));
    EXPECT_EQ(g_CameraManager.Capacity(), capacity);

    // A large count with one camera claiming an id inside it but far past the slots present.
    MemorySave far;
    far.WriteS32(100000000);
    far.WriteS32(1);
    far.WriteS32(50000000);
    for (int i = 0; i < 96 + 9; ++i) far.WriteF32(0);
    for (int i = 0; i < 6; ++i) far.WriteS32(0);
    ASSERT_TRUE(g_CameraManager.Deserialise(&far));
    EXPECT_EQ(g_CameraManager.Capacity(), capacity);
}

}  // namespace
