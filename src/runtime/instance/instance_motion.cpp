// instance_motion.cpp - the coupled motion values (speed, direction, hspeed, vspeed), friction
// and gravity, the image transform setters, and following a path. Angles are degrees in single
// precision; cosine and sine are taken in double precision and stored in single precision.
#include <cmath>

#include "runtime/instance/instance.h"

namespace {
constexpr float kPi = 3.1415927f;

float DegToRad(float degrees) { return degrees * kPi / 180.0f; }
}  // namespace

// Pulls a value within 0.0001 of a whole number onto it, so 89.99995 becomes 90 while 89.99 stays.
// This removes the residue that cosine and sine leave at right angles.
float Motion_Snap(float v) {
    const float r = std::nearbyint(v);
    return std::fabs(v - r) < 0.0001f ? r : v;
}
float Motion_ClampPathPosition(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
float Motion_Cos(float degrees) { return static_cast<float>(std::cos(static_cast<double>(DegToRad(degrees)))); }
float Motion_Sin(float degrees) { return static_cast<float>(std::sin(static_cast<double>(DegToRad(degrees)))); }

void CInstance::SetPosition(float nx, float ny) {
    // The pose is looked for first: a sprite with a skeleton makes it here, and a posed instance
    // marks its box even where it stands.
    const bool posed = !SkeletonFree() && GetSkeletonInstance();
    // The comparison is exact, so even the smallest move marks the box dirty.
    if (!posed && nx == x && ny == y) return;
    x = nx;
    y = ny;
    MarkBoxDirty();
}

// The motion setters compare with the value held (the default without a block) and store through
// StoreState, so that writing the value already there makes no block.
void CInstance::SetHSpeed(float v) {
    // An equal value also skips the update, so direction and speed stay as they were.
    if (v == HSpeed()) return;
    StoreState(&InstanceState::hspeed, v);
    UpdateDirectionAndSpeed();
}

void CInstance::SetVSpeed(float v) {
    if (v == VSpeed()) return;
    StoreState(&InstanceState::vspeed, v);
    UpdateDirectionAndSpeed();
}

void CInstance::SetSpeed(float v) {
    if (v == Speed()) return;
    StoreState(&InstanceState::speed, v);
    UpdateSpeedComponents();
}

namespace {
// An angle in degrees brought into [0, 360): the remainder keeps the value's sign, so a negative
// one is wrapped up (-90 is 270); a tiny negative remainder that rounds to 360 is 0.
float WrapDegrees(float v) {
    // 725 gives 5. Adding 0.0f at the end turns a negative zero, such as the remainder of -360,
    // into plain zero.
    float r = static_cast<float>(std::fmod(static_cast<double>(v), 360.0));
    if (r < 0) r += 360.0f;
    return r >= 360.0f ? 0.0f : r + 0.0f;
}
}  // namespace

// There is no test for an equal value here: the components are derived again on every call. At
// speed 0 the direction is still kept, ready for a later SetSpeed.
void CInstance::SetDirection(float v) {
    StoreState(&InstanceState::direction, WrapDegrees(v));
    UpdateSpeedComponents();
}

// Both sums are stored before the update, so direction and speed are derived once, from the
// finished pair. y grows downwards, hence the subtraction: 2 added towards 90 lowers vspeed by 2.
void CInstance::AddMotion(float dir, float amount) {
    const float h = HSpeed() + Motion_Cos(dir) * amount;
    const float v = VSpeed() - Motion_Sin(dir) * amount;
    StoreState(&InstanceState::hspeed, h);
    StoreState(&InstanceState::vspeed, v);
    UpdateDirectionAndSpeed();
}

// The flag holds only while all five values are at their defaults, so a setter that changes one of
// them must call this afterwards. The box is marked even when the flag stays the same.
void CInstance::UpdateUntransformed() {
    const bool plain = ImageXScale() == 1.0f && ImageYScale() == 1.0f && ImageAngle() == 0.0f &&
                       ImageBlend() == 0xFFFFFF && ImageAlpha() == 1.0f;
    SetInstanceFlag(INSTANCE_FLAG_UNTRANSFORMED, plain);
    MarkBoxDirty();
}

void CInstance::SetImageXScale(float v) {
    if (v == ImageXScale()) return;
    StoreState(&InstanceState::image_xscale, v);
    UpdateUntransformed();
}

void CInstance::SetImageYScale(float v) {
    if (v == ImageYScale()) return;
    StoreState(&InstanceState::image_yscale, v);
    UpdateUntransformed();
}

void CInstance::SetImageAngle(float v) {
    if (v == ImageAngle()) return;
    StoreState(&InstanceState::image_angle, v);
    UpdateUntransformed();
}

// Derives the polar pair from hspeed and vspeed, the reverse of UpdateSpeedComponents. The
// resulting speed is never negative, so a negative speed does not survive this call.
void CInstance::UpdateDirectionAndSpeed() {
    const float h = HSpeed(), v = VSpeed();
    float direction;
    if (h == 0.0f) {
        // Straight down is 270 and straight up is 90. With both components zero the direction
        // falls back to 0, so the former one is lost.
        direction = v > 0.0f ? 270.0f : (v < 0.0f ? 90.0f : 0.0f);
    } else {
        const float radians = static_cast<float>(std::atan2(static_cast<double>(v), static_cast<double>(h)));
        const float a = radians * 180.0f / kPi;
        // atan2 sees y growing downwards, so its sign is turned: components 3 and -3 give -45 and
        // become 45, while 3 and 3 give 45 and become 315.
        direction = a <= 0.0f ? -a : 360.0f - a;
    }
    // Snapping comes first because it can produce 360, which the wrap then makes 0.
    direction = WrapDegrees(Motion_Snap(direction));
    StoreState(&InstanceState::direction, direction);
    const float sum = h * h + v * v;
    StoreState(&InstanceState::speed, Motion_Snap(std::sqrt(sum)));
    MarkBoxDirty();
}

// Speed 4 at direction 90 gives hspeed 0 and vspeed -4. A negative speed moves backwards and keeps
// its sign and direction.
void CInstance::UpdateSpeedComponents() {
    const float direction = Direction(), speed = Speed();
    StoreState(&InstanceState::hspeed, Motion_Snap(Motion_Cos(direction) * speed));
    StoreState(&InstanceState::vspeed, Motion_Snap(-Motion_Sin(direction) * speed));
    MarkBoxDirty();
}

// The block is written directly, but the update calls read through the instance, so m must be this
// instance's own state block.
void CInstance::ApplyFrictionAndGravityTo(InstanceState* m) {
    const float friction = m->friction, gravity = m->gravity, gravity_direction = m->gravity_direction;
    if (friction != 0.0f) {
        const float s = m->speed;
        const float f = s > 0.0f ? s - friction : s + friction;
        // Friction that would carry the speed past zero stops it instead: 0.3 with friction 0.5
        // would be -0.2 and becomes 0.
        if ((s > 0.0f && f < 0.0f) || (s < 0.0f && f > 0.0f)) {
            m->speed = 0;
            UpdateSpeedComponents();
        } else if (s != 0.0f && f != s) {
            m->speed = f;
            UpdateSpeedComponents();
        }
    }
    // Gravity acts on the components friction has just left, so the order matters. 0.5 towards 270
    // adds 0.5 to vspeed.
    if (gravity != 0.0f) {
        m->hspeed += Motion_Cos(gravity_direction) * gravity;
        m->vspeed -= Motion_Sin(gravity_direction) * gravity;
        UpdateDirectionAndSpeed();
    }
}

// ----- paths -----

CInstancePathState* CInstance::PathState() {
    // Made on first use. The path setters all come through here, so even storing an index of -1
    // creates the state.
    CInstanceRare* rare = Rare();
    if (!rare->pathState) rare->pathState = new CInstancePathState;
    return rare->pathState;
}

void CInstance::SetPathIndex(int32_t v) { PathState()->path_index = v; }
void CInstance::SetPathPosition(float v) { PathState()->path_position = Motion_ClampPathPosition(v); }
void CInstance::SetPathPositionPrevious(float v) { PathState()->path_positionprevious = Motion_ClampPathPosition(v); }
void CInstance::SetPathSpeed(float v) { PathState()->path_speed = v; }
void CInstance::SetPathScale(float v) { PathState()->path_scale = v; }
void CInstance::SetPathOrientation(float v) { PathState()->path_orientation = v; }
void CInstance::SetPathEndAction(int32_t v) { PathState()->path_endaction = v; }
void CInstance::SetPathXStart(float v) { PathState()->path_xstart = v; }
void CInstance::SetPathYStart(float v) { PathState()->path_ystart = v; }

namespace {
const IPath* PathGet(int32_t index) {
    const InstanceServices& s = Instance_Services();
    return s.paths && index >= 0 ? s.paths->Get(index) : nullptr;
}

struct PathPoint {
    float x, y, speed;
};
PathPoint PointAt(const IPath* path, float position) {
    // A path speed of 100 is the full rate: FollowPath divides by 100.
    PathPoint p{0, 0, 100};
    path->GetPosition(position, &p.x, &p.y, &p.speed);
    return p;
}

// An offset in path space turned by the orientation and scaled, as the instance sees it.
void RotateScale(const CInstancePathState* ps, float px, float py, float* outX, float* outY) {
    // With orientation 90 and scale 2, an offset of (10, 0) becomes (0, -20), a turn
    // counter-clockwise on the screen.
    const float c = Motion_Cos(ps->path_orientation);
    const float s = Motion_Sin(ps->path_orientation);
    *outX = (c * px + s * py) * ps->path_scale;
    *outY = (c * py - s * px) * ps->path_scale;
}
}  // namespace

void CInstance::StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative,
                          int32_t endAction) {
    // Storing the index first also makes the path state, which PathStateIfAny relies on below.
    SetPathIndex(path);
    if (path < 0) return;
    const IPath* p = PathGet(path);
    if (!p || !(p->GetLength() > 0.0f)) {
        SetPathIndex(-1);
        return;
    }
    CInstancePathState* ps = PathStateIfAny();
    ps->path_speed = pathSpeed;
    // A negative speed runs the path backwards, so it starts at the far end.
    ps->path_position = pathSpeed >= 0.0f ? 0.0f : 1.0f;
    ps->path_positionprevious = ps->path_position;
    ps->path_scale = scale;
    if (scale < 0.0f) {
        SetPathIndex(-1);
        return;
    }
    ps->path_orientation = orientation;
    ps->path_endaction = endAction;
    // path_xstart and path_ystart are where the path's position 0 lies in the room. A relative
    // path is anchored at the instance; otherwise the instance jumps to the path's own
    // coordinates.
    if (relative) {
        ps->path_xstart = x;
        ps->path_ystart = y;
    } else {
        const PathPoint at = PointAt(p, pathSpeed >= 0.0f ? 0.0f : 1.0f);
        SetPosition(at.x, at.y);
        const PathPoint origin = PointAt(p, 0.0f);
        ps->path_xstart = origin.x;
        ps->path_ystart = origin.y;
    }
}

// Advances the position, applies the end action, then places the instance. Answers true only when
// an end is met with a nonzero path speed.
bool CInstance::FollowPath(CInstancePathState* ps) {
    const IPath* path = PathGet(ps->path_index);
    if (!path) return false;
    const float length = path->GetLength();
    if (!(length > 0.0f)) return false;

    const PathPoint here = PointAt(path, ps->path_position);
    // Speed 4 at rate 100 on a path 200 long advances 0.02. Scale 2 halves that to 0.01, which
    // keeps the distance covered per step at 4.
    SetPathPosition(ps->path_position + ps->path_speed * here.speed / (100.0f * ps->path_scale) / length);

    // The stored position is already clamped, so an overshoot past an end is not carried over:
    // the end is met at exactly 0 or 1 and the moving direction tells which end it is.
    const float pos = ps->path_position;
    bool ended = false;
    if (pos <= 0.0f || pos >= 1.0f) {
        ended = ps->path_speed != 0.0f;
        const bool pastStart = pos < 0.0f || (pos == 0.0f && ps->path_speed < 0.0f);
        const bool pastEnd = pos > 1.0f || (pos == 1.0f && ps->path_speed > 0.0f);
        if (pastStart || pastEnd) {
            switch (ps->path_endaction) {
            case 0:
                ps->path_position = pastStart ? 0.0f : 1.0f;
                SetPathIndex(-1);
                break;
            // Carries on from the opposite end: 1 becomes 0, and 0 becomes 1 when moving
            // backwards.
            case 1:
                ps->path_position = pastStart ? pos + 1.0f : pos - 1.0f;
                break;
            // Also jumps to the opposite end, but shifts the anchor by the path's turned and
            // scaled span, so the next lap begins where this one ended.
            case 2: {
                ps->path_position = pastStart ? pos + 1.0f : pos - 1.0f;
                const PathPoint p0 = PointAt(path, 0.0f), p1 = PointAt(path, 1.0f);
                float dx, dy;
                RotateScale(ps, p1.x - p0.x, p1.y - p0.y, &dx, &dy);
                if (pastStart) ps->path_xstart -= dx, ps->path_ystart -= dy;
                else ps->path_xstart += dx, ps->path_ystart += dy;
                break;
            }
            // The position stays at the end just met, and the sign of the speed sends the instance
            // back.
            case 3:
                if (pastStart) {
                    ps->path_position = -pos;
                    ps->path_speed = std::fabs(ps->path_speed);
                } else {
                    ps->path_position = 2.0f - pos;
                    ps->path_speed = -std::fabs(ps->path_speed);
                }
                break;
            // An unknown action ends the path at position 1, even when moving backwards.
            default:
                ps->path_position = 1.0f;
                SetPathIndex(-1);
                break;
            }
        }
    }

    // The local path pointer still serves when the end action has cleared the index, so the last
    // step is placed too.
    const PathPoint now = PointAt(path, ps->path_position), start = PointAt(path, 0.0f);
    float ox, oy;
    RotateScale(ps, now.x - start.x, now.y - start.y, &ox, &oy);
    const float nx = ox + ps->path_xstart;
    const float ny = oy + ps->path_ystart;
    // The step is stored as motion to derive the direction from it, which needs the old x and y;
    // SetPosition must therefore come last.
    SetHSpeed(nx - x);
    SetVSpeed(ny - y);
    if (Speed() != 0.0f) {
        // Zeroing the speed clears both components but leaves the direction just derived, so the
        // instance keeps facing along the path.
        StateIfAny()->speed = 0;  // the path state lives under the state block
        UpdateSpeedComponents();
    }
    SetPosition(nx, ny);
    return ended;
}
