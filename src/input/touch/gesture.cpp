// gesture.cpp - touch records with their short history, the live gestures (one-finger: unknown,
// tap, double tap, drag; two-finger: pinch, rotate), pinch and rotate detection, and the queue
// of gesture events with their maps and the instances each goes to.
#include "input/touch/gesture.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "data/ds/ds_tables.h"
#include "input/io_state.h"
#include "input/platform_services.h"
#include "input/window_mapping.h"
#include "runtime/instance/instance.h"
#include "runtime/support/seam_registry.h"
#include "runtime/support/timing.h"
#include "world/objects/builtin_variables.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"

GestureSettings g_GestureSettings;

namespace {

constexpr int32_t kTouches = IO_DEVICES;
// A held touch gains one sample per step, so 64 samples let DetectRotate look back 63 steps, about
// 1.05 seconds at 60 steps a second.
constexpr size_t kRing = 64;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;

// Constructors set STATE_NEW, and the opening work is done in the first Update. STATE_DONE tells
// Gesture_Update to drop the gesture once the step's events are dispatched. STATE_AGAIN belongs to
// the counting tap, while the finger is down for a further tap.
enum GestureState : int32_t { STATE_CONSTRUCTED = -2, STATE_NEW = 0, STATE_RUNNING = 1, STATE_AGAIN = 2, STATE_DONE = -1 };
enum GestureKind : int32_t { KIND_UNKNOWN, KIND_TAP, KIND_DOUBLE_TAP, KIND_DRAG, KIND_PINCH, KIND_ROTATE };

Seam<int64_t (*)()> g_clock{"Gesture_SetClock", SeamNeed::kOptional};
Seam<double (*)(bool y)> g_dpi{"Gesture_SetDpi", SeamNeed::kOptional};

// Times are in microseconds, as the stored thresholds and the divisions by 1000000 below expect,
// so an installed clock must count in them too.
int64_t Now() { return g_clock ? g_clock() : int64_t(Timing_Time()); }

// The hook set through Gesture_SetDpi wins over the platform seam, and 96 is used when neither is
// set. A zero or negative answer also becomes 96, because the inch conversions divide by it.
double GestureDpi(bool y) {
    double d = 96;
    if (g_dpi)
        d = g_dpi(y);
    else if (PlatformServices_Seams().displayDpi)
        d = PlatformServices_Seams().displayDpi(y);
    return d > 0 ? d : 96;
}

float InchesX(double px) { return float(px / GestureDpi(false)); }
float InchesY(double px) { return float(px / GestureDpi(true)); }
// Each axis is converted with its own density before the length is taken. At 96 dots per inch, 96
// pixels across and 72 down are 1 and 0.75 inches, so the length is 1.25.
float LengthInches(double dx, double dy) {
    const float ix = InchesX(dx), iy = InchesY(dy);
    return std::sqrt(ix * ix + iy * iy);
}

bool Held(int32_t touch) { return IO_MouseButtonDown(1, touch); }
int32_t TouchX(int32_t touch) { return IO_GetMouseWindowX(touch); }
int32_t TouchY(int32_t touch) { return IO_GetMouseWindowY(touch); }

// x and y are window pixels, ix and iy the same point in inches, and vx and vy inches per second
// since the sample before.
struct Sample {
    int64_t time = 0;
    int32_t x = 0, y = 0;
    float ix = 0, iy = 0;
    float vx = 0, vy = 0;
};

// touch is the device slot, which a later finger can take again, while id is new for each press;
// two-finger gestures therefore hold ids. A released record stays for the rest of its step, so an
// end event can still read its last position.
struct TouchRecord {
    int32_t touch = 0;
    int32_t id = 0;
    Sample start;
    std::deque<Sample> ring;  // oldest first, at most kRing
    bool released = false;
    int64_t releaseTime = 0;
};

struct QueuedEvent {
    int32_t kind = 0;
    // Shown as event_data; the event's script may destroy it and make a map that takes its index.
    DsMapHandle map;
    // Ids rather than pointers, because a script run for an earlier event may destroy an instance
    // before this event reaches it.
    std::vector<int32_t> ids;
};

std::vector<std::unique_ptr<TouchRecord>> g_touchRecords;
int32_t g_nextTouchId = 0;
int32_t g_nextGestureId = 0;
std::vector<QueuedEvent> g_events;

void PushSample(TouchRecord& r, int64_t now, int32_t x, int32_t y) {
    Sample s;
    s.time = now;
    s.x = x, s.y = y;
    s.ix = InchesX(x), s.iy = InchesY(y);
    // Speed needs an earlier sample and some elapsed time, else it stays 0. At 96 dots per inch,
    // 48 pixels in 20000 microseconds are 0.5 inch in 0.02 seconds, or 25 inches per second.
    if (!r.ring.empty()) {
        const Sample& earlier = r.ring.back();
        const double seconds = double(now - earlier.time) / 1000000.0;
        if (seconds != 0) {
            s.vx = float((s.ix - earlier.ix) / seconds);
            s.vy = float((s.iy - earlier.iy) / seconds);
        }
    }
    // Once the ring is full the oldest sample goes, so its front is no longer the point of the
    // press; the record's start keeps that.
    if (r.ring.size() == kRing) r.ring.pop_front();
    r.ring.push_back(s);
}

TouchRecord* FindRecord(int32_t id) {
    for (auto& r : g_touchRecords)
        if (r->id == id) return r.get();
    return nullptr;
}

// Instances under a window point whose object has gesture event `sub`; appended without
// duplicates, or replacing the list.
void CollectInstances(int32_t sub, int32_t x, int32_t y, std::vector<int32_t>* ids, bool append) {
    if (!append) ids->clear();
    int32_t rx = 0, ry = 0;
    Window_ToRoomCoords(x, y, &rx, &ry);
    Event_ForEachInPass(EVENT_GESTURE, sub, Event_NextPassStamp(), [&](CInstance* inst) {
        if (!inst->CollisionPoint(float(rx), float(ry), true)) return;
        // Callers gather for several events into one list, and an instance that has more than one
        // of them must not get the same event twice.
        if (std::find(ids->begin(), ids->end(), inst->id) == ids->end()) ids->push_back(inst->id);
    });
}

void GestureQueue(int32_t kind, int32_t map, const std::vector<int32_t>& ids) {
    g_events.push_back({kind, DsMap_Handle(map), ids});
}

// Maps through the gesture's own view, and falls back to the general room mapping when there is no
// view (-1) or the view can't map the point.
void RoomPoint(int32_t view, int32_t x, int32_t y, int32_t* rx, int32_t* ry) {
    if (view < 0 || !Window_ToViewRoomCoords(view, x, y, rx, ry)) Window_ToRoomCoords(x, y, rx, ry);
}

struct MapBuilder {
    std::vector<DsMapPair> pairs;
    void Add(const char* key, double v) { pairs.push_back({key, v, nullptr}); }
    int32_t Make() const { return DsMap_CreateFromPairs(int32_t(pairs.size()), pairs.data()); }
};

// ----- the gestures -----

class CGesture {
public:
    virtual ~CGesture() = default;
    // Runs from the loop in Gesture_Update. It may queue events and append gestures, but it ends
    // its own gesture by setting STATE_DONE and never by erasing it, since the loop still holds
    // the pointer.
    virtual void Update(int64_t now) = 0;
    virtual bool UsesTouch(int32_t touch) const = 0;
    virtual bool UsesTouchRecord(int32_t id) const = 0;
    virtual int32_t TouchCount() const = 0;

    // Drawn from a running counter at construction, so each stage of a touch has its own number:
    // if the undecided press is 0, its tap can be 1 and the double tap after it 2. Scripts see it
    // as "gesture" in the event map.
    int32_t id = g_nextGestureId++;
    int32_t kind = KIND_UNKNOWN;
    std::vector<int32_t> instanceIds;
    int32_t state = STATE_CONSTRUCTED;
    // Gesture_Update sets lastUpdateTime after Update returns, so inside Update it still holds the
    // time of the step before, which the drag needs for its release speed.
    int64_t startTime = 0, lastUpdateTime = 0;
};

// Held by pointer so that a gesture can append another in the middle of its own Update: the vector
// may move its elements, but the gesture objects stay where they are.
std::vector<std::unique_ptr<CGesture>> g_gestures;

template <typename T>
T* Append(std::unique_ptr<T> g) {
    T* raw = g.get();
    g_gestures.push_back(std::move(g));
    return raw;
}

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(int32_t kind_, int32_t touch_, int64_t now, Point current_, Point start_) {
        kind = kind_;
        touch = touch_;
        state = STATE_NEW;
        startTime = lastUpdateTime = now;
        current = previous = current_;
        start = start_;
    }
    bool UsesTouch(int32_t t) const override { return t == touch; }
    bool UsesTouchRecord(int32_t) const override { return false; }
    int32_t TouchCount() const override { return 1; }

    // Once the finger is up nothing changes here: current, previous and movement keep the values
    // of the last held step, and the drag computes its release speed from them.
    virtual void UpdatePosition(int64_t) {
        if (!Held(touch)) return;
        previous = current;
        current = {TouchX(touch), TouchY(touch)};
        movement = {current.x - previous.x, current.y - previous.y};
        // The first view found is kept, so a finger that crosses into another view goes on being
        // mapped through the same one.
        if (view == -1) view = Window_ViewUnderPoint(current.x, current.y);
    }

    // p is the point of the event and other the one it is compared with. Differences are taken
    // after mapping, so in a view that shows two room units per pixel, a rawdiffX of 5 comes with
    // a diffX of about 10.
    virtual int32_t MakeEventMap(Point p, Point other, int64_t, const MapBuilder& extra) const {
        MapBuilder m;
        int32_t rx, ry, ox, oy, sx, sy;
        RoomPoint(view, p.x, p.y, &rx, &ry);
        RoomPoint(view, other.x, other.y, &ox, &oy);
        RoomPoint(view, start.x, start.y, &sx, &sy);
        float gx, gy, gox, goy, gsx, gsy;
        Window_ToGUICoords(float(p.x), float(p.y), &gx, &gy);
        Window_ToGUICoords(float(other.x), float(other.y), &gox, &goy);
        Window_ToGUICoords(float(start.x), float(start.y), &gsx, &gsy);
        m.Add("gesture", id);
        m.Add("touch", touch);
        m.Add("posX", rx), m.Add("posY", ry);
        m.Add("rawposX", p.x), m.Add("rawposY", p.y);
        m.Add("guiposX", gx), m.Add("guiposY", gy);
        m.Add("diffX", rx - ox), m.Add("diffY", ry - oy);
        m.Add("rawdiffX", p.x - other.x), m.Add("rawdiffY", p.y - other.y);
        m.Add("guidiffX", gx - gox), m.Add("guidiffY", gy - goy);
        m.Add("rawstartposX", start.x), m.Add("rawstartposY", start.y);
        m.Add("guistartposX", gsx), m.Add("guistartposY", gsy);
        m.Add("viewstartposX", sx), m.Add("viewstartposY", sy);
        m.pairs.insert(m.pairs.end(), extra.pairs.begin(), extra.pairs.end());
        return m.Make();
    }

    // Alive longer than the drag time, or moved farther than the drag distance this step.
    bool DragTest(int64_t now) const {
        // The age counts from startTime, which the counting tap sets anew at each further press,
        // so there it is the age of the latest press.
        return now - startTime > g_GestureSettings.dragTime ||
               LengthInches(movement.x, movement.y) > g_GestureSettings.dragDistance;
    }

    // Receivers are looked up afresh at the point of each tap; instanceIds, which drags keep for
    // their whole life, plays no part.
    void QueueTap(Point at, Point other, int32_t count, int64_t now) {
        std::vector<int32_t> ids;
        CollectInstances(GESTURE_TAP, at.x, at.y, &ids, false);
        MapBuilder extra;
        extra.Add("tapcount", count);
        GestureQueue(GESTURE_TAP, MakeEventMap(at, other, now, extra), ids);
    }

    int32_t touch = 0;
    int32_t view = -1;
    Point current, previous, start, movement;
};

class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag(int32_t t, int64_t now, Point from) : CSingleFingerGesture(KIND_DRAG, t, now, from, from) {}
    void Update(int64_t now) override {
        UpdatePosition(now);
        if (state == STATE_NEW) {
            // The receivers of the drag events are settled once, at the start point, so an
            // instance goes on getting them after the finger has left it. The list mixes instances
            // with different drag events, and DispatchEvents passes over those without the one
            // being sent.
            CollectInstances(GESTURE_DRAG_START, start.x, start.y, &instanceIds, false);
            for (int32_t sub : {GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK})
                CollectInstances(sub, start.x, start.y, &instanceIds, true);
            GestureQueue(GESTURE_DRAG_START, MakeEventMap(start, start, now, {}), instanceIds);
            state = STATE_RUNNING;
            return;
        }
        if (Held(touch)) {
            if (current == previous) return;
            GestureQueue(GESTURE_DRAGGING, MakeEventMap(current, previous, now, {}), instanceIds);
            return;
        }
        // No position is read on release, so the speed is the last held step's movement over the
        // time since the previous update. 30 pixels over 20000 microseconds are 1500 pixels per
        // second, or 15.625 inches per second at 96 dots per inch.
        const double seconds = double(now - lastUpdateTime) / 1000000.0;
        double vx = 0, vy = 0;
        if (seconds != 0) {
            vx = (current.x - previous.x) / seconds;
            vy = (current.y - previous.y) / seconds;
        }
        const float speed = LengthInches(std::trunc(vx), std::trunc(vy));
        const bool flick = speed > g_GestureSettings.flickSpeed;
        MapBuilder extra;
        extra.Add("isflick", flick ? 1 : 0);
        GestureQueue(GESTURE_DRAG_END, MakeEventMap(current, previous, now, extra), instanceIds);
        if (flick) {
            // A flick goes to the drag's own receivers and also to instances under the release
            // point that have the flick event. It is queued after the drag end, whose "isflick"
            // has already announced it.
            std::vector<int32_t> ids = instanceIds;
            CollectInstances(GESTURE_FLICK, current.x, current.y, &ids, true);
            GestureQueue(GESTURE_FLICK, MakeEventMap(current, previous, now, {}), ids);
        }
        state = STATE_DONE;
    }
};

class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap(int32_t t, int64_t now, Point current_, Point start_, int32_t kind_ = KIND_TAP)
        : CSingleFingerGesture(kind_, t, now, current_, start_) {}
    void Update(int64_t now) override {
        UpdatePosition(now);
        // When counting, each tap is reported at once with its running number. Otherwise a single
        // tap is held back until a second one is ruled out.
        if (g_GestureSettings.tapCount)
            UpdateCounting(now);
        else
            UpdateSingle(now);
    }

protected:
    bool NearStart() const {
        return LengthInches(current.x - start.x, current.y - start.y) < g_GestureSettings.doubleTapDistance;
    }
    // Defined after CGestureDoubleTap, which derives from this class and so is not complete here.
    void StartDoubleTap(int64_t now);

private:
    // The gesture is built on the first release, so STATE_NEW reports tap 1. STATE_RUNNING then
    // waits for the finger to come down and STATE_AGAIN for it to lift. Three quick taps on one
    // spot send "tapcount" 1, 2 and 3.
    void UpdateCounting(int64_t now) {
        switch (state) {
            case STATE_NEW:
                tapCount = 1;
                QueueTap(current, previous, tapCount, now);
                startTime = now;
                state = STATE_RUNNING;
                break;
            case STATE_RUNNING:
                // startTime is the latest release here, so the limit applies to each gap between
                // taps and not to the whole series.
                if (now - startTime > g_GestureSettings.doubleTapTime) {
                    state = STATE_DONE;
                } else if (Held(touch)) {
                    if (NearStart()) {
                        startTime = now;
                        state = STATE_AGAIN;
                        // Just the second press can become a double tap. The new gesture follows
                        // the same touch beside this one, so a quick release gives both tap 2 and
                        // a double tap event.
                        if (tapCount == 1) StartDoubleTap(now);
                    } else {
                        // A press too far away ends the series. Once this gesture is erased the
                        // touch is free, and StartSingle begins a new gesture for it in the same
                        // step.
                        state = STATE_DONE;
                    }
                }
                break;
            case STATE_AGAIN:
                if (Held(touch)) {
                    if (DragTest(now)) {
                        Append(std::make_unique<CGestureDrag>(touch, now, start));
                        state = STATE_DONE;
                    }
                } else {
                    ++tapCount;
                    QueueTap(current, previous, tapCount, now);
                    startTime = now;
                    state = STATE_RUNNING;
                }
                break;
            default: break;
        }
    }
    void UpdateSingle(int64_t now) {
        // startTime is the release that created this gesture, and a press exactly at the limit
        // still counts as in time. A near press hands over to a double tap without any tap event
        // so far; a far press, or the time running out, sends the single tap.
        if (now - startTime <= g_GestureSettings.doubleTapTime) {
            if (!Held(touch)) return;
            if (NearStart())
                StartDoubleTap(now);
            else
                QueueTap(current, previous, 1, now);
        } else {
            QueueTap(current, previous, 1, now);
        }
        state = STATE_DONE;
    }

    int32_t tapCount = 0;
};

class CGestureDoubleTap : public CGestureTap {
public:
    CGestureDoubleTap(int32_t t, int64_t now, Point at) : CGestureTap(t, now, at, at, KIND_DOUBLE_TAP) {}
    void Update(int64_t now) override {
        UpdatePosition(now);
        if (Held(touch)) {
            if (!DragTest(now)) return;
            // Without counting, the first tap has not been reported yet, so it is sent now that
            // the double tap has failed. The appended drag is updated later in the same loop, so
            // the tap comes before the drag start. With counting on, CGestureTap has already sent
            // the tap and starts the drag itself.
            if (!g_GestureSettings.tapCount) {
                Append(std::make_unique<CGestureDrag>(touch, now, start));
                QueueTap(start, start, 1, now);
            }
            state = STATE_DONE;
            return;
        }
        // Lifted before the drag test was met, so the second tap is complete. Receivers are those
        // under the last held position.
        std::vector<int32_t> ids;
        CollectInstances(GESTURE_DOUBLE_TAP, current.x, current.y, &ids, false);
        GestureQueue(GESTURE_DOUBLE_TAP, MakeEventMap(current, previous, now, {}), ids);
        state = STATE_DONE;
    }
};

void CGestureTap::StartDoubleTap(int64_t now) { Append(std::make_unique<CGestureDoubleTap>(touch, now, current)); }

class CGestureUnknown : public CSingleFingerGesture {
public:
    CGestureUnknown(int32_t t, int64_t now, Point at) : CSingleFingerGesture(KIND_UNKNOWN, t, now, at, at) {}
    // Decides what a press is: held too long or moved too far makes it a drag, and a release
    // before that a tap. Either successor gets the press point as its start and has its first
    // update in this same step.
    void Update(int64_t now) override {
        UpdatePosition(now);
        if (Held(touch)) {
            if (!DragTest(now)) return;
            Append(std::make_unique<CGestureDrag>(touch, now, start));
        } else {
            Append(std::make_unique<CGestureTap>(touch, now, current, start));
        }
        state = STATE_DONE;
    }
};

// ----- two fingers -----

// A touch counts as released once its record is released or gone.
const Sample* Latest(int32_t recordId) {
    const TouchRecord* r = FindRecord(recordId);
    // The pointer leads into the record's history and is meant for use within the current update;
    // later samples can push the one it points to out of the ring.
    return r && !r->released && !r->ring.empty() ? &r->ring.back() : nullptr;
}

// Compares the last two samples in whole pixels. A touch that has just its first sample has not
// moved.
bool MovedThisStep(int32_t recordId) {
    const TouchRecord* r = FindRecord(recordId);
    if (!r || r->ring.size() < 2) return false;
    const Sample& a = r->ring[r->ring.size() - 1];
    const Sample& b = r->ring[r->ring.size() - 2];
    return a.x != b.x || a.y != b.y;
}

// The angle of the line from a to b (inches), measured from straight down; false for no length.
bool LineAngle(float ax, float ay, float bx, float by, float* angle) {
    const float dx = bx - ax, dy = by - ay;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return false;
    // acos covers the half turn from 0 (down) to pi (up), and a line leaning left is mirrored into
    // the other half: right gives pi/2, left 3pi/2. The clamp keeps a rounding error just past 1
    // from giving not-a-number.
    float a = std::acos(std::clamp(dy / length, -1.0f, 1.0f));
    if (dx / length < 0) a = kTwoPi - a;
    *angle = a;
    return true;
}

// Brings a difference of angles into the range above -pi up to pi, the shorter way round. Going
// from 6.2 to 0.1 is -6.1, which becomes about 0.183.
float Wrap(float d) {
    while (d > kPi) d -= kTwoPi;
    while (d <= -kPi) d += kTwoPi;
    return d;
}

class CTwoFingerGesture : public CGesture {
public:
    CTwoFingerGesture(int32_t kind_, int32_t first_, int32_t second_, int64_t now) {
        kind = kind_;
        first = first_, second = second_;
        state = STATE_NEW;
        startTime = lastUpdateTime = now;
    }
    // Slots are found through the records, so once a record is gone this gesture no longer claims
    // its slot.
    bool UsesTouch(int32_t touch) const override {
        const TouchRecord* a = FindRecord(first);
        const TouchRecord* b = FindRecord(second);
        return (a && a->touch == touch) || (b && b->touch == touch);
    }
    bool UsesTouchRecord(int32_t rid) const override { return rid == first || rid == second; }
    int32_t TouchCount() const override { return 2; }

    int32_t MakeEventMap(const char* prefix, float cx, float cy, const char* key1, double v1, const char* key2,
                         double v2) const {
        MapBuilder m;
        m.Add("gesture", id);
        // A finger lifted in this step still has its record. If a record is gone, its touch is
        // given as -1 and its position as the mapping of 0, 0.
        const TouchRecord* records[2] = {FindRecord(first), FindRecord(second)};
        m.Add("touch1", records[0] ? records[0]->touch : -1);
        m.Add("touch2", records[1] ? records[1]->touch : -1);
        static const char* const kKeys[2][6] = {{"posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1"},
                                                {"posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2"}};
        for (int i = 0; i < 2; ++i) {
            const Sample s = records[i] && !records[i]->ring.empty() ? records[i]->ring.back() : Sample{};
            int32_t rx, ry;
            RoomPoint(view, s.x, s.y, &rx, &ry);
            float gx, gy;
            Window_ToGUICoords(float(s.x), float(s.y), &gx, &gy);
            m.Add(kKeys[i][0], rx), m.Add(kKeys[i][1], ry);
            m.Add(kKeys[i][2], s.x), m.Add(kKeys[i][3], s.y);
            m.Add(kKeys[i][4], gx), m.Add(kKeys[i][5], gy);
        }
        int32_t rx, ry;
        RoomPoint(view, int32_t(cx), int32_t(cy), &rx, &ry);
        float gx, gy;
        Window_ToGUICoords(cx, cy, &gx, &gy);
        const std::string p = prefix;
        // With the prefix "midpoint" the names are midpointX, rawmidpointX, guimidpointX and their
        // Y partners. They are kept in a member so that the c_str pointers below stay valid until
        // Make has read them.
        keys = {p + "X", p + "Y", "raw" + p + "X", "raw" + p + "Y", "gui" + p + "X", "gui" + p + "Y"};
        m.Add(keys[0].c_str(), rx), m.Add(keys[1].c_str(), ry);
        m.Add(keys[2].c_str(), cx), m.Add(keys[3].c_str(), cy);
        m.Add(keys[4].c_str(), gx), m.Add(keys[5].c_str(), gy);
        m.Add(key1, v1), m.Add(key2, v2);
        return m.Make();
    }

    // Both touches' latest positions; false when either is released.
    bool Positions(const Sample** a, const Sample** b) const {
        *a = Latest(first), *b = Latest(second);
        return *a && *b;
    }
    void CollectAt(float cx, float cy, std::initializer_list<int32_t> subs) {
        bool append = false;
        for (int32_t sub : subs) {
            // The first event replaces the old list and the following ones add to it.
            CollectInstances(sub, int32_t(cx), int32_t(cy), &instanceIds, append);
            append = true;
        }
    }

    int32_t first = -1, second = -1;
    int32_t view = -1;
    mutable std::vector<std::string> keys;
};

class CGesturePinch : public CTwoFingerGesture {
public:
    CGesturePinch(int32_t a, int32_t b, int64_t now) : CTwoFingerGesture(KIND_PINCH, a, b, now) {}
    void Update(int64_t) override {
        const Sample *a, *b;
        const bool held = Positions(&a, &b);
        if (state == STATE_NEW) {
            // A finger was lifted between detection and this first update, so the pinch ends
            // without a start or an end event.
            if (!held) {
                state = STATE_DONE;
                return;
            }
            // The midpoint is taken once; later events repeat it while the two finger positions in
            // the map move on.
            mx = (float(a->x) + float(b->x)) / 2, my = (float(a->y) + float(b->y)) / 2;
            CollectAt(mx, my, {GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END});
            startDistance = previousDistance = LengthInches(b->x - a->x, b->y - a->y);
            view = Window_ViewUnderPoint(int32_t(mx), int32_t(my));
            Send(GESTURE_PINCH_START, 1, 1);
            state = STATE_RUNNING;
            return;
        }
        if (!held) {
            Send(GESTURE_PINCH_END, 1, 1);
            state = STATE_DONE;
            return;
        }
        if (!MovedThisStep(first) && !MovedThisStep(second)) return;
        const float d = LengthInches(b->x - a->x, b->y - a->y);
        // The absolute scale compares with the start, the relative one with the last distance
        // used. Started at 2 inches, last at 2.5 and now at 3, the pinch goes out with relative
        // 1.2 and absolute 1.5.
        const float absolute = startDistance > 0 ? d / startDistance : 1;
        if (!(previousDistance > 0)) return;
        const float relative = d / previousDistance;
        previousDistance = d;
        if (relative > 1)
            Send(GESTURE_PINCH_OUT, relative, absolute);
        else if (relative < 1)
            Send(GESTURE_PINCH_IN, relative, absolute);
    }

private:
    void Send(int32_t kind_, double relative, double absolute) {
        GestureQueue(kind_, MakeEventMap("midpoint", mx, my, "relativescale", relative, "absolutescale", absolute),
              instanceIds);
    }
    float mx = 0, my = 0, startDistance = 0, previousDistance = 0;
};

class CGestureRotate : public CTwoFingerGesture {
public:
    CGestureRotate(int32_t a, int32_t b, int64_t now) : CTwoFingerGesture(KIND_ROTATE, a, b, now) {}
    void Update(int64_t) override {
        const Sample *a, *b;
        const bool held = Positions(&a, &b);
        if (state == STATE_NEW) {
            if (!held) {
                state = STATE_DONE;
                return;
            }
            px = (float(a->x) + float(b->x)) / 2, py = (float(a->y) + float(b->y)) / 2;
            CollectAt(px, py, {GESTURE_ROTATING, GESTURE_ROTATE_START, GESTURE_ROTATE_END});
            float angle = 0;
            // Fingers on the same point form no line, and the angle then stays 0.
            LineAngle(a->ix, a->iy, b->ix, b->iy, &angle);
            startAngle = previousAngle = angle;
            view = Window_ViewUnderPoint(int32_t(px), int32_t(py));
            Send(GESTURE_ROTATE_START, 0, 0);
            state = STATE_RUNNING;
            return;
        }
        if (!held) {
            // The end event has no turn of its own, but still carries the whole turn since the
            // start.
            Send(GESTURE_ROTATE_END, 0, total * kRadToDeg);
            state = STATE_DONE;
            return;
        }
        float angle;
        if (!LineAngle(a->ix, a->iy, b->ix, b->iy, &angle) || angle == previousAngle) return;
        // Wrapping keeps the step small where the angle jumps between 2pi and 0: from 6.2 to 0.1
        // is about 10.5 degrees, not -349.5. total adds up these steps unwrapped, so two full
        // turns read as 720 degrees.
        const float difference = Wrap(angle - previousAngle);
        total += difference;
        previousAngle = angle;
        Send(GESTURE_ROTATING, difference * kRadToDeg, total * kRadToDeg);
    }

private:
    void Send(int32_t kind_, double relative, double absolute) {
        GestureQueue(kind_, MakeEventMap("pivot", px, py, "relativeangle", relative, "absoluteangle", absolute), instanceIds);
    }
    float px = 0, py = 0, startAngle = 0, previousAngle = 0, total = 0;
};

// ----- the step -----

void DeleteEvents() {
    // The maps outlive their own step, so Gesture_QueuedEvent can report them until the next
    // update. One that a script has already destroyed is passed over.
    for (const QueuedEvent& e : g_events) DsMap_DestroyIfStands(e.map);
    g_events.clear();
}

void UpdateTouches(int64_t now) {
    // This has to come first. The gestures have had one step to see these releases, and a new
    // press in the same slot must find no old record there, so that it gets a new id and history.
    std::erase_if(g_touchRecords, [](const std::unique_ptr<TouchRecord>& r) { return r->released; });
    for (auto& r : g_touchRecords) {
        if (Held(r->touch)) {
            PushSample(*r, now, TouchX(r->touch), TouchY(r->touch));
        } else {
            r->released = true;
            r->releaseTime = now;
        }
    }
    for (int32_t t = 0; t < kTouches; ++t) {
        if (!Held(t)) continue;
        const bool known = std::any_of(g_touchRecords.begin(), g_touchRecords.end(),
                                       [t](const std::unique_ptr<TouchRecord>& r) { return r->touch == t; });
        if (known) continue;
        auto r = std::make_unique<TouchRecord>();
        r->touch = t;
        r->id = g_nextTouchId++;
        PushSample(*r, now, TouchX(t), TouchY(t));
        // Copied, because the ring drops its first sample during a long touch.
        r->start = r->ring.back();
        g_touchRecords.push_back(std::move(r));
    }
}

void DispatchEvents() {
    for (const QueuedEvent& e : g_events) {
        const uint64_t stamp = Event_NextPassStamp();
        BuiltInVariables_SetEventDataMap(e.map.index);
        for (int32_t id : e.ids) {
            // Looked up again for each event, since an earlier event's script may have destroyed
            // the instance after the list was made.
            CInstance* inst = CInstance_FindById(id);
            if (!inst || !inst->IsLive() || Instance_PassStampAfter(inst, uint32_t(stamp))) continue;
            const CObject* object = Object_Get(inst->object_index);
            // The receiver list may have been gathered for several events together, so the
            // instance's object is asked about this one.
            if (object && object->HasEvent(EVENT_GESTURE, e.kind)) Instance_PerformEvent(inst, inst, EVENT_GESTURE, e.kind);
        }
        const int32_t kind = e.kind;
        // After the listed receivers, instances with the global form of the event get it too, with
        // no test of where they are.
        Event_ForEachInPass(EVENT_GESTURE, GESTURE_GLOBAL + kind, stamp, [kind](CInstance* inst) {
            Instance_PerformEvent(inst, inst, EVENT_GESTURE, GESTURE_GLOBAL + kind);
        });
        BuiltInVariables_SetEventDataMap(-1);
    }
}

void StartSingle(int64_t now) {
    for (int32_t t = 0; t < kTouches; ++t) {
        if (!Held(t)) continue;
        // Two-finger gestures count as users as well, so a finger that belongs to a pinch or a
        // rotation starts no new one-finger gesture.
        const bool used = std::any_of(g_gestures.begin(), g_gestures.end(),
                                      [t](const std::unique_ptr<CGesture>& g) { return g->UsesTouch(t); });
        if (!used) Append(std::make_unique<CGestureUnknown>(t, now, Point{TouchX(t), TouchY(t)}));
    }
}

// Whether the pair is taken: a gesture of `kind` uses both, or a two-finger gesture uses one.
bool PairTaken(int32_t a, int32_t b, int32_t kind) {
    // A pinch and a rotation may share the same two fingers, but a finger can't have two partners:
    // with a pinch on touches 4 and 5, a rotation of 4 and 5 is free, while any pair of 4 and 6 is
    // taken.
    for (const auto& g : g_gestures) {
        if (g->TouchCount() != 2) continue;
        const bool usesA = g->UsesTouchRecord(a), usesB = g->UsesTouchRecord(b);
        if (usesA != usesB) return true;
        if (usesA && usesB && g->kind == kind) return true;
    }
    return false;
}

template <typename Fn>
void ForEachLivePair(Fn&& fn) {
    const size_t n = g_touchRecords.size();
    // j starts after i, so each pair is visited once, with the older record first.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            TouchRecord& a = *g_touchRecords[i];
            TouchRecord& b = *g_touchRecords[j];
            if (!a.released && !b.released) fn(a, b);
        }
}

void Movement(const TouchRecord& r, float* mx, float* my) {
    *mx = *my = 0;
    // The movement is the whole way since the press in inches, not the last step.
    if (r.ring.empty()) return;
    *mx = r.ring.back().ix - r.start.ix;
    *my = r.ring.back().iy - r.start.iy;
}

void DetectPinch(int64_t now) {
    const GestureSettings& s = g_GestureSettings;
    // Angles are compared through their cosines: a direction lies within the angle when its cosine
    // is larger than the limit, which avoids an acos for each pair.
    const float cA = std::cos(s.pinchAngleTowards * kDegToRad);
    const float cB = std::cos(s.pinchAngleAway * kDegToRad);
    const float cC = std::cos(s.pinchOppositeAngle * kDegToRad);
    const float t = s.pinchDistance;
    std::vector<std::pair<int32_t, int32_t>> found;
    ForEachLivePair([&](const TouchRecord& a, const TouchRecord& b) {
        if (PairTaken(a.id, b.id, KIND_PINCH)) return;
        float m1x, m1y, m2x, m2y;
        Movement(a, &m1x, &m1y);
        Movement(b, &m2x, &m2y);
        const float l1 = std::hypot(m1x, m1y), l2 = std::hypot(m2x, m2y);
        // One finger beyond the pinch distance is enough; the other may rest.
        if (l1 <= t && l2 <= t) return;
        float nx = 0, ny = 0;
        if (!a.ring.empty() && !b.ring.empty()) {
            nx = b.ring.back().ix - a.ring.back().ix;
            ny = b.ring.back().iy - a.ring.back().iy;
            const float nl = std::hypot(nx, ny);
            if (nl > 0) nx /= nl, ny /= nl;
            else nx = ny = 0;
        }
        // n is the unit vector from a to b. p1 is the cosine between a's movement and the way to
        // b, and p2 has its sign turned so that for both fingers positive means closing in and
        // negative moving apart.
        const float p1 = l1 > 0 ? (m1x / l1) * nx + (m1y / l1) * ny : 0;
        const float p2 = l2 > 0 ? -((m2x / l2) * nx + (m2y / l2) * ny) : 0;
        // Accepts movement close enough to the line in either direction. With 45 degrees the limit
        // is about 0.707, so a finger heading 30 degrees off the line (0.866) passes and one at 60
        // degrees (0.5) does not.
        auto starts = [cA, cB](float v) { return v > cA || v < -cB; };
        bool start = false;
        // A finger that moved less than 0.001 inch has no usable direction, so the other one
        // decides alone. When both moved they must go in nearly opposite directions, which keeps
        // two fingers sliding side by side from starting a pinch.
        if (l1 < 0.001f)
            start = starts(l2 < 0.001f ? p1 : p2);
        else if (l2 < 0.001f)
            start = starts(p1);
        else if ((m1x / l1) * (m2x / l2) + (m1y / l1) * (m2y / l2) < -cC)
            start = starts(p1) || starts(p2);
        if (start) found.emplace_back(a.id, b.id);
    });
    // Checked again because gestures are added on the way: with three fingers, the pairs 0-1 and
    // 0-2 can both be found, and the first pinch then takes finger 0.
    for (const auto& [a, b] : found)
        if (!PairTaken(a, b, KIND_PINCH)) Append(std::make_unique<CGesturePinch>(a, b, now));
}

void DetectRotate(int64_t now) {
    const float r = g_GestureSettings.rotateAngle * kDegToRad;
    // The turn is measured over the time from here to now, walking both histories backwards from
    // their newest samples.
    const int64_t cutoff = now - g_GestureSettings.rotateTime;
    std::vector<std::pair<int32_t, int32_t>> found;
    ForEachLivePair([&](const TouchRecord& a, const TouchRecord& b) {
        if (PairTaken(a.id, b.id, KIND_ROTATE)) return;
        if (a.ring.empty() || b.ring.empty()) return;
        size_t i1 = a.ring.size() - 1, i2 = b.ring.size() - 1;
        float total = 0, previous = 0;
        bool haveReference = false;
        int64_t oldest = now;
        while (true) {
            const Sample& s1 = a.ring[i1];
            const Sample& s2 = b.ring[i2];
            oldest = std::min(s1.time, s2.time);
            if (s1.time < cutoff && s2.time < cutoff) break;
            float angle;
            if (LineAngle(s1.ix, s1.iy, s2.ix, s2.iy, &angle)) {
                // The first pair of samples that forms a line just sets the reference; the ones
                // before it add their turn. The walk goes back in time, so the sign of total is
                // reversed, and the test below uses its size alone.
                if (haveReference) {
                    const float next = total + Wrap(angle - previous);
                    // The sum has changed sign, so the fingers turned both ways within the time,
                    // and the walk stops here.
                    if ((next > 0 && total < 0) || (next < 0 && total > 0)) break;
                    total = next;
                }
                previous = angle;
                haveReference = true;
            }
            // Steps back in the history with the later sample, or in both when the times are
            // equal, so the two positions compared stay close in time.
            const bool back1 = s1.time >= s2.time, back2 = s2.time >= s1.time;
            if ((back1 && i1 == 0) || (back2 && i2 == 0)) break;
            if (back1) --i1;
            if (back2) --i2;
        }
        // The walk must have reached the cutoff, not stopped early. With a rotate time of 100000
        // and now at 1000000, a finger pressed at 950000 leaves oldest at 950000, after the cutoff
        // of 900000, and no rotation starts however far it turned.
        if (oldest <= cutoff && std::fabs(total) > r) found.emplace_back(a.id, b.id);
    });
    for (const auto& [a, b] : found)
        if (!PairTaken(a, b, KIND_ROTATE)) Append(std::make_unique<CGestureRotate>(a, b, now));
}

}  // namespace

void Gesture_Update() {
    // Gestures run just for games whose header has version2 set; for others no touch is recorded
    // and no event queued.
    if (!g_GameHeader.version2) return;
    DeleteEvents();
    const int64_t now = Now();
    UpdateTouches(now);
    std::vector<CGesture*> finished;
    // The size is read on each pass because Update can append, so a successor gets its first
    // update in the step that created it. An index is used since appending would invalidate
    // iterators.
    for (size_t i = 0; i < g_gestures.size(); ++i) {
        CGesture* g = g_gestures[i].get();
        g->Update(now);
        g->lastUpdateTime = now;
        // Finished gestures are noted and erased after the loop, so positions in the list don't
        // shift while it is being walked.
        if (g->state == STATE_DONE) finished.push_back(g);
    }
    // Scripts run here, after the gestures are updated, so what they change in the thresholds
    // takes effect in the detection below and in the next step.
    DispatchEvents();
    std::erase_if(g_gestures, [&finished](const std::unique_ptr<CGesture>& g) {
        return std::find(finished.begin(), finished.end(), g.get()) != finished.end();
    });
    // Finished gestures are gone by now, so their touches are free. What starts here has its first
    // update, and so its first event, in the next step.
    StartSingle(now);
    DetectPinch(now);
    DetectRotate(now);
}

// The touch and gesture counters are left running, so ids given out afterwards continue from the
// old ones.
void Gesture_Shutdown() {
    g_gestures.clear();
    g_touchRecords.clear();
    DeleteEvents();
}

// Reads the events of the last update, which stay listed after dispatch until the next one.
// Outside the range it returns false and leaves both outputs untouched.
bool Gesture_QueuedEvent(int32_t i, int32_t* kind, int32_t* map) {
    if (i < 0 || size_t(i) >= g_events.size()) return false;
    *kind = g_events[size_t(i)].kind;
    *map = g_events[size_t(i)].map.index;
    return true;
}

// Passing null to either setter brings back the default source.
void Gesture_SetClock(int64_t (*clock)()) { g_clock = clock; }
void Gesture_SetDpi(double (*dpi)(bool y)) { g_dpi = dpi; }
