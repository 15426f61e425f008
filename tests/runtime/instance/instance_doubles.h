// instance_doubles.h - small stand-ins for the subsystems an instance talks to: object
// definitions, a collision-tree recorder, boxed sprites with a pixel mask, and polyline paths.
#pragma once

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/instance/instance.h"

namespace doubles {

// Stands in for an object definition. The code under test only sees its address, cast to CObject*,
// so it must go back through the directory interface to read anything from it.
struct TestObject {
    ObjectTraits traits;
    std::set<CInstance*> instances;
};

// Object directory backed by a map. Map nodes do not move when other entries are added, so a
// pointer from Find stays good until its own entry is erased.
class TestObjects : public IObjectDirectory {
public:
    std::map<int32_t, TestObject> objects;
    // Handed out for whichever object is asked about; a test sets it once and it applies to them
    // all.
    ObjectPhysics physics;

    CObject* Find(int32_t index) override {
        auto it = objects.find(index);
        // The result is not a real CObject. It may only be passed back to Traits, AddInstance and
        // RemoveInstance, which undo the cast through Of; dereferencing it as a CObject would read
        // unrelated memory.
        return it == objects.end() ? nullptr : reinterpret_cast<CObject*>(&it->second);
    }
    ObjectTraits Traits(const CObject* o) override { return Of(o)->traits; }
    bool Physics(const CObject*, ObjectPhysics* out) override {
        *out = physics;
        return true;
    }
    void AddInstance(CObject* o, CInstance* inst) override { Of(o)->instances.insert(inst); }
    void RemoveInstance(CObject* o, CInstance* inst) override { Of(o)->instances.erase(inst); }
    static TestObject* Of(const CObject* o) { return reinterpret_cast<TestObject*>(const_cast<CObject*>(o)); }
    // Indexing creates an empty entry for an unknown index, so after this call Find returns
    // non-null for that index.
    bool Holds(int32_t index, CInstance* inst) { return objects[index].instances.count(inst) != 0; }
};

// Counts notifications without looking at the instance or box. The counts run for the whole life
// of the World, so tests compare against a value taken before the step.
class TestCollision : public ICollisionTree {
public:
    int moved = 0, removed = 0, updated = 0;
    bool allTargets = false;
    void MarkMoved(CInstance*) override { ++moved; }
    void RemoveInstance(CInstance*) override { ++removed; }
    void UpdateInstance(CInstance*, const InstanceBox&) override { ++updated; }
    bool AllObjectsAreTargets() override { return allTargets; }
};

// A pose whose answers are set by the test. The shape tests all return hit and count themselves in
// asked, which shows whether a question reached the pose at all; BoundingBox is not counted.
class TestPose : public ISkeletonPose {
public:
    float frame = 0;
    bool hasBox = false;
    InstanceBox box{};
    bool hit = true;  // the answer of the pose's own shape tests
    int asked = 0;
    // The copy takes over the current asked count along with the settings.
    ISkeletonPose* Copy() const override { return new TestPose(*this); }
    float FramePosition() const override { return frame; }
    void SetFramePosition(float f) override { frame = f; }
    // When hasBox is false the output is left untouched and the false result tells the caller to
    // ignore it.
    bool BoundingBox(CInstance*, InstanceBox* out, float, float, float, float, float, float) override {
        if (hasBox) *out = box;
        return hasBox;
    }
    // The comma operator counts the question first and then yields hit.
    bool CollisionPoint(CInstance*, float, float) override { return ++asked, hit; }
    bool CollisionRectangle(CInstance*, float, float, float, float) override { return ++asked, hit; }
    bool CollisionLine(CInstance*, float, float, float, float) override { return ++asked, hit; }
    bool CollisionEllipse(CInstance*, float, float, float, float) override { return ++asked, hit; }
    bool CollisionSkeleton(CInstance*, ISkeletonPose*, CInstance*) override { return ++asked, hit; }
    bool CollisionSprite(CInstance*, const IMaskSprite*, const MaskPlacement&) override { return ++asked, hit; }
};

// A sprite whose mask is a grid of opaque cells; per-pixel tests assume scale 1 and no angle.
class TestSprite : public IMaskSprite {
public:
    int32_t frames = 1, type = 0, width = 32, height = 32, xorigin = 0, yorigin = 0;
    // Right and bottom are inclusive, so 0 to 31 covers the 32 pixels of the default width.
    InstanceBox box{0, 0, 31, 31};
    SpriteCollisionKind kind = SPRITE_COLLISION_RECTANGLE;
    // A non-empty mask needs at least height rows of at least width characters, because Opaque
    // checks against width and height and not against the strings.
    std::vector<std::string> mask;  // '#' opaque, '.' transparent; empty means fully opaque
    int32_t poseFrames = 10;

    int32_t FrameCount() const override { return frames; }
    int32_t Type() const override { return type; }
    InstanceBox Box() const override { return box; }
    int32_t XOrigin() const override { return xorigin; }
    int32_t YOrigin() const override { return yorigin; }
    SpriteCollisionKind CollisionKind() const override { return kind; }
    // Maps a room pixel to a mask cell by removing the placement and adding the origin. With the
    // sprite placed at 100, 100 and a zero origin, pixel 101, 102 becomes column 1, row 2.
    bool Opaque(const MaskPlacement& at, int32_t px, int32_t py) const {
        const int32_t lx = px - at.x + xorigin, ly = py - at.y + yorigin;
        // Must come before the mask lookup, which does no range check of its own.
        if (lx < 0 || ly < 0 || lx >= width || ly >= height) return false;
        return mask.empty() || mask[ly][lx] == '#';
    }
    bool CollisionPoint(const MaskPlacement& at, int32_t px, int32_t py) const override { return Opaque(at, px, py); }
    // Edges are inclusive. On a 4 x 4 ring placed at 100, 100, the range 101 to 102 finds only the
    // hole, while extending the right edge to 103 reaches column 3 and hits.
    bool CollisionRectangle(const MaskPlacement& at, int32_t l, int32_t t, int32_t r, int32_t b) const override {
        for (int32_t y = t; y <= b; ++y)
            for (int32_t x = l; x <= r; ++x)
                if (Opaque(at, x, y)) return true;
        return false;
    }
    // Simplified: only the first end point is sampled, so the rest of the line has no influence on
    // the result.
    bool CollisionLine(const MaskPlacement& at, int32_t x1, int32_t y1, int32_t, int32_t) const override {
        return Opaque(at, x1, y1);
    }
    // Simplified: the whole bounding rectangle is tested, corners included.
    bool CollisionEllipse(const MaskPlacement& at, int32_t l, int32_t t, int32_t r, int32_t b) const override {
        return CollisionRectangle(at, l, t, r, b);
    }
    // Scans the first placement's box and needs one pixel opaque in both sprites. That box must be
    // current, and the other sprite must also be a TestSprite for the cast to hold.
    bool CollisionSprite(const MaskPlacement& at, const IMaskSprite* other, const MaskPlacement& oat) const override {
        auto* o = static_cast<const TestSprite*>(other);
        for (int32_t y = at.box.top; y <= at.box.bottom; ++y)
            for (int32_t x = at.box.left; x <= at.box.right; ++x)
                if (Opaque(at, x, y) && o->Opaque(oat, x, y)) return true;
        return false;
    }
    // Each call allocates a new pose and keeps no pointer to it, so ownership passes to the
    // caller.
    ISkeletonPose* NewPose() const override { return type == SPRITE_TYPE_SKELETON ? new TestPose : nullptr; }
    int32_t PoseFrameCount(const ISkeletonPose*, int32_t) const override { return poseFrames; }
    float playbackSpeed = 1;
    int32_t playbackSpeedType = SPRITE_SPEED_FRAMES_PER_GAME_FRAME;
    float PlaybackSpeed() const override { return playbackSpeed; }
    int32_t PlaybackSpeedType() const override { return playbackSpeedType; }
};

class TestSprites : public ISpriteLibrary {
public:
    std::map<int32_t, TestSprite> sprites;
    const IMaskSprite* Get(int32_t index) override {
        auto it = sprites.find(index);
        return it == sprites.end() ? nullptr : &it->second;
    }
};

// A polyline walked at constant speed factor 100.
class TestPath : public IPath {
public:
    std::vector<std::pair<float, float>> points;
    // Fewer than two points give a length of zero.
    float GetLength() const override {
        float total = 0;
        for (size_t i = 1; i < points.size(); ++i)
            total += std::hypot(points[i].first - points[i - 1].first, points[i].second - points[i - 1].second);
        return total;
    }
    // Turns position, a fraction of the whole length, into a distance and uses it up segment by
    // segment. For points 0,0 then 30,0 then 30,70 and position 0.5, the distance is 50; the first
    // segment takes 30, and the remaining 20 of 70 gives 30,20.
    void GetPosition(float position, float* x, float* y, float* speed) const override {
        *speed = 100;
        if (points.empty()) {
            *x = *y = 0;
            return;
        }
        float want = position * GetLength();
        for (size_t i = 1; i < points.size(); ++i) {
            const float seg = std::hypot(points[i].first - points[i - 1].first, points[i].second - points[i - 1].second);
            // The last segment takes whatever distance is left, so rounding cannot run past the
            // end; a position above 1 extends that segment in a straight line.
            if (want <= seg || i + 1 == points.size()) {
                // Repeated points make a segment of zero length, which would otherwise divide by
                // zero.
                const float t = seg > 0 ? want / seg : 0;
                *x = points[i - 1].first + (points[i].first - points[i - 1].first) * t;
                *y = points[i - 1].second + (points[i].second - points[i - 1].second) * t;
                return;
            }
            want -= seg;
        }
        *x = points[0].first;
        *y = points[0].second;
    }
};

class TestPaths : public IPathLibrary {
public:
    std::map<int32_t, TestPath> paths;
    const IPath* Get(int32_t index) override {
        auto it = paths.find(index);
        return it == paths.end() ? nullptr : &it->second;
    }
};

// Installs all doubles for one test and removes them afterwards.
struct World {
    TestObjects objects;
    TestCollision collision;
    TestSprites sprites;
    TestPaths paths;

    // Holds raw pointers to its own members, so a World must stay in place while installed.
    // Fixtures declare it before their instances, which are then destroyed first, while the
    // services still point at live doubles.
    World() {
        InstanceServices s;
        s.objects = &objects;
        s.collision = &collision;
        s.sprites = &sprites;
        s.paths = &paths;
        Instance_SetServices(s);
        Instance_SetOptions({});
        ObjectModel_Init();
        Instance_Init();
    }
    // The shutdown calls run while the doubles are still installed. The services are then cleared,
    // because the members they point to are destroyed right after this body, and the options are
    // reset so that a test's choice does not reach the next one.
    ~World() {
        Instance_Shutdown();
        ObjectModel_Shutdown();
        Object_SetInstanceVariableCount(0);
        Instance_SetServices({});
        Instance_SetOptions({});
    }
};

}  // namespace doubles
