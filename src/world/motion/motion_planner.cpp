// motion_planner.cpp - the linear and potential planners and their path forms.
#include "world/motion/motion_planner.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/instance/instance.h"
#include "world/motion/motion_collision.h"
#include "world/motion/path.h"

namespace {

// Moves an instance toward a goal, either one step at a time or as a simulated run recorded into a
// path. The linear planner heads straight for the goal and stops at an obstacle; the potential
// planner tries headings ever further from the goal direction. The path forms call the step forms
// in a loop on the real instance, collect its places in a Recorder, and afterwards put it back.
// The settings are shared by all potential steps, so a change affects every instance.
constexpr float kDegreesPerRadian = 180.0f / 3.1415927f;
constexpr float kRadiansPerDegree = 3.1415927f / 180.0f;

PotentialSettings g_settings;

// The points of a planned path and their length so far (summed leg by leg in single precision,
// as the path itself measures it), written into the path once planning ends.
class Recorder {
public:
    void Add(float x, float y) {
        if (!m_points.empty()) {
            const float dx = x - m_points.back().x, dy = y - m_points.back().y;
            m_length += std::sqrt(dx * dx + dy * dy);
        }
        m_points.push_back({x, y, 100});
    }
    float Length() const { return m_length; }
    // Moves the points out, so it is called once, at the end. The path keeps its precision and its
    // old points are replaced.
    void WriteTo(CPath* path) { path->Set(0, false, path->Precision(), std::move(m_points)); }

private:
    std::vector<PathPoint> m_points;
    float m_length = 0;
};

// The instance's place and direction, put back through its setters when planning ends.
class MotionPlannerSavedPlace {
public:
    explicit MotionPlannerSavedPlace(CInstance* self) : m_self(self), m_x(self->x), m_y(self->y), m_direction(self->Direction()) {}
    // Has to be called explicitly, as there is no destructor doing it; each planner calls it after
    // its loop.
    void Restore() {
        m_self->SetPosition(m_x, m_y);
        m_self->SetDirection(m_direction);
    }

private:
    CInstance* m_self;
    float m_x, m_y, m_direction;
};

// An angle brought into [0, 360).
float Normalise(float degrees) {
    float f = std::fmod(degrees, 360.0f);
    if (f < 0) f += 360.0f;
    // Needed for tiny negative angles: -0.00000001 plus 360 rounds to 360 in single precision and
    // must become 0.
    if (f >= 360.0f) f -= 360.0f;
    return f;
}

bool TryDirection(CInstance* self, float dir, float stepSize, int32_t target, bool checkAll) {
    // The shorter way round between the two headings: 350 and 10 differ by 340, which becomes 20
    // and passes a limit of 30.
    float e = std::fabs(Normalise(self->Direction()) - Normalise(dir));
    if (e > 180) e = 360 - e;
    if (e > g_settings.maxRotation) return false;
    const float a = dir * kRadiansPerDegree;
    const float c = std::cos(a), s = std::sin(a);
    // With ahead 3 and a step of 4, the place 12 away is tested before the one 4 away. Only those
    // two places are tested, nothing between them.
    const float reach = g_settings.ahead * stepSize;
    if (!Planner_IsFree(self, self->x + c * reach, self->y - s * reach, target, checkAll)) return false;
    // Sine is subtracted because y grows downwards while angles run counter-clockwise.
    const float nx = self->x + c * stepSize, ny = self->y - s * stepSize;
    if (!Planner_IsFree(self, nx, ny, target, checkAll)) return false;
    self->SetDirection(dir);
    self->SetPosition(nx, ny);
    return true;
}

float DistanceTo(const CInstance* self, float x, float y) {
    const float dx = x - self->x, dy = y - self->y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void Planner_SetPotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot) {
    // Written so that NaN also becomes 1: a rotation step that is not a number would never end the turn.
    g_settings.maxRotation = maxRotation >= 1 ? maxRotation : 1;
    g_settings.rotationStep = rotationStep >= 1 ? rotationStep : 1;
    g_settings.ahead = ahead >= 1 ? ahead : 1;
    g_settings.onSpot = onSpot;
}

const PotentialSettings& Planner_PotentialSettings() { return g_settings; }

bool Planner_IsFree(CInstance* self, float x, float y, int32_t target, bool checkAll) {
    // The flag matters only for target all; a specific target is tested against its own instances,
    // solid or not.
    if (target == MOTION_TARGET_ALL)
        return checkAll ? Motion_PlaceEmpty(self, x, y, MOTION_TARGET_ALL) : Motion_PlaceFree(self, x, y);
    return !Motion_PlaceMeeting(self, x, y, target);
}

float Planner_PointDirection(float x1, float y1, float x2, float y2) {
    const double dx = double(x2) - double(x1), dy = double(y2) - double(y1);
    if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
    const float h = std::atan2(float(dy), float(dx)) * kDegreesPerRadian;
    // Atan2 sees y downwards, so the sign is flipped: a goal down and to the right gives 45 and
    // returns 315, one up and to the right gives -45 and returns 45.
    return h <= 0 ? -h : 360.0f - h;
}

bool Planner_LinearStep(CInstance* self, float x, float y, float stepSize, int32_t target, bool checkAll) {
    if (self->x == x && self->y == y) return true;
    const float d = DistanceTo(self, x, y);
    // True means the goal is within one step, even if the goal place is blocked and the instance
    // stays where it is.
    const bool reached = stepSize >= d;
    float cx = x, cy = y;
    if (!reached) {
        cx = self->x + (x - self->x) * stepSize / d;
        cy = self->y + (y - self->y) * stepSize / d;
    }
    if (Planner_IsFree(self, cx, cy, target, checkAll)) {
        self->SetDirection(Planner_PointDirection(self->x, self->y, cx, cy));
        self->SetPosition(cx, cy);
    }
    return reached;
}

bool Planner_LinearPath(CInstance* self, CPath* path, float x, float y, float stepSize, int32_t target, bool checkAll) {
    // Written so that NaN is refused as well. A step that is not positive would bring the instance
    // no nearer.
    if (!(stepSize > 0)) return false;
    MotionPlannerSavedPlace saved(self);
    Recorder points;
    bool reached = false;
    for (;;) {
        const float px = self->x, py = self->y;
        points.Add(px, py);
        if (Planner_LinearStep(self, x, y, stepSize, target, checkAll)) {
            points.Add(x, y);
            reached = true;
            break;
        }
        // The step was blocked, and repeating it from the same place would be blocked again, so
        // the loop ends. The points gathered so far are still written.
        if (self->x == px && self->y == py) break;
    }
    points.WriteTo(path);
    saved.Restore();
    return reached;
}

bool Planner_PotentialStep(CInstance* self, float x, float y, float stepSize, int32_t target, bool checkAll) {
    if (self->x == x && self->y == y) return true;
    if (stepSize >= DistanceTo(self, x, y)) {
        if (Planner_IsFree(self, x, y, target, checkAll)) {
            self->SetDirection(Planner_PointDirection(self->x, self->y, x, y));
            self->SetPosition(x, y);
        }
        return true;
    }
    const float g = Planner_PointDirection(self->x, self->y, x, y);
    // Offsets alternate to both sides of the goal direction. With a rotation step of 10 they run
    // 0, 10, 20 up to 170, and the first heading accepted wins.
    for (float s = 0; s < 180; s += g_settings.rotationStep) {
        if (TryDirection(self, g - s, stepSize, target, checkAll)) return false;
        if (TryDirection(self, g + s, stepSize, target, checkAll)) return false;
    }
    // Turning on the spot changes which headings lie within maxRotation, so a later step can find
    // a way out.
    if (g_settings.onSpot) self->SetDirection(self->Direction() + g_settings.maxRotation);
    return false;
}

bool Planner_PotentialPath(CInstance* self, CPath* path, float x, float y, float stepSize, float factor, int32_t target,
                           bool checkAll) {
    if (factor < 1 || !(stepSize > 0)) return false;
    MotionPlannerSavedPlace saved(self);
    // The longest route allowed: a goal 100 away with factor 4 gives up once the recorded length
    // passes 400.
    const float limit = DistanceTo(self, x, y) * factor;
    Recorder points;
    points.Add(self->x, self->y);
    int32_t stalled = 0;
    float previous = 0;
    bool reached = true;
    while (!Planner_PotentialStep(self, x, y, stepSize, target, checkAll)) {
        points.Add(self->x, self->y);
        const float length = points.Length();
        if (limit < length) {
            reached = false;
            break;
        }
        // The length does not grow while the instance only turns on the spot. Up to 100 such steps
        // in a row are allowed for it to find an opening; the next one ends the search.
        if (length == previous) {
            if (++stalled > 100) {
                reached = false;
                break;
            }
        } else {
            stalled = 0;
        }
        previous = length;
    }
    if (reached) points.Add(x, y);
    points.WriteTo(path);
    saved.Restore();
    return reached;
}
