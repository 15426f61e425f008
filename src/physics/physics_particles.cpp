// physics_particles.cpp - the script-facing operations on a world's particle fluid: unit
// conversions, the group definition and slot table, region deletion, the byte-buffer read-out and
// sprite drawing through the vertex batcher.
#include "physics/physics_particles.h"

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "data/buffer/buffer.h"
#include "draw/sprite/sprite.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/texture_table.h"
#include "physics/particles/particle_system.h"
#include "physics/physics_world.h"
#include "runtime/support/error.h"
#include "runtime/value/value.h"

namespace {

// Bounds both the scaled input array and the raw vertices that AddGroupPoint writes into a
// b2PolygonShape, so it must not exceed b2_maxPolygonVertices.
constexpr int32_t kMaxPolygonPoints = 8;

// Engine colour 0xBBGGRR and alpha 0..1 -> the particle's bytes r, g, b, a.
uint32_t ParticleColour(int32_t colour, float alpha) {
    const uint32_t c = uint32_t(colour);
    // Alpha 1 gives 255 and 0.5 gives 127; alpha 2 gives 510, which wraps to 254. The finite test
    // and the clamp come before the integer conversion because converting a NaN or a value out of
    // range is undefined.
    const float a = alpha * 255.0f;
    // Truncated like the stored byte; outside 0..255 it wraps as a byte does.
    const uint32_t alphaByte = std::isfinite(a) ? uint32_t(int64_t(std::clamp(a, -1.0e9f, 1.0e9f))) & 0xFFu : 0u;
    // The colour bytes already sit in the stored order, red lowest, so they are only masked:
    // 0x0000FF at alpha 0.5 becomes 0x7F0000FF.
    return (c & 0xFFu) | (c & 0xFF00u) | (c & 0xFF0000u) | alphaByte << 24;
}

// The polygon the lattice fills: at most 8 vertices; fewer than 3 distinct ones make no shape.
bool BuildPolygon(const b2Vec2* points, int32_t count, b2PolygonShape* out) {
    // False leaves the output shape untouched, so callers must not use it then.
    if (count < 3) return false;
    // The library's hull builder stops the program on degenerate input: check what it needs.
    b2Vec2 hull[b2_maxPolygonVertices];
    int32_t unique = 0;
    for (int32_t i = 0; i < count && i < b2_maxPolygonVertices; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
        bool duplicate = false;
        // Each point is compared with the ones already kept, and one closer than half of
        // b2_linearSlop is dropped. The comparison is on squared distances, which is why the
        // tolerance appears twice as a factor.
        for (int32_t j = 0; j < unique; ++j)
            if (b2DistanceSquared(points[i], hull[j]) < 0.5f * b2_linearSlop * 0.5f * b2_linearSlop) duplicate = true;
        if (!duplicate) hull[unique++] = points[i];
    }
    if (unique < 3) return false;
    // Collinear points give no area.
    float area = 0;
    // Sums twice the area of each triangle in a fan from the first point. Absolute values are
    // needed because the points may come in either winding or out of order, and signed terms could
    // cancel. For (0,0), (1,0), (2,0) the only term is 0, so the shape is refused.
    for (int32_t i = 1; i + 1 < unique; ++i) area += std::fabs(b2Cross(hull[i] - hull[0], hull[i + 1] - hull[0]));
    if (!(area > 4 * b2_epsilon)) return false;
    return out->Set(hull, unique), true;
}

}  // namespace

CPhysicsParticles::CPhysicsParticles(CPhysicsWorld* w) : world(w), system(std::make_unique<PhysicsParticleSystem>(w->World())) {}
// Defined here, where the particle system and b2Shape are complete types, because the unique_ptr
// members need that to delete what they own.
CPhysicsParticles::~CPhysicsParticles() = default;

// ----- single particles -----

int32_t CPhysicsParticles::CreateParticle(uint32_t flags, float x, float y, float xVelocity, float yVelocity,
                                          int32_t colour, float alpha, int32_t category) {
    // Scale is metres per pixel: multiplying by it enters the simulation and dividing by it comes
    // back out. At 0.1, x = 50 pixels is 5 metres.
    const float s = world->Scale();
    return system->CreateParticle(flags, b2Vec2(x * s, y * s), b2Vec2(xVelocity * s, yVelocity * s),
                                  ParticleColour(colour, alpha), category);
}

void CPhysicsParticles::DestroyParticle(int32_t index) { system->DestroyParticle(index); }

void CPhysicsParticles::DestroyParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
    const float s = world->Scale();
    const float hw = halfWidth * s, hh = halfHeight * s;
    // A box with no area holds no particle, and neither does one of a negative half size: its
    // faces look inwards, so the point test finds nothing inside it.
    if (!(hw > 0 && hh > 0) || !std::isfinite(hw) || !std::isfinite(hh)) return;
    // The box is built around the origin and moved by the transform, so x and y are its centre and
    // the full size is twice the half sizes.
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    system->DestroyParticlesInShape(box, b2Transform(b2Vec2(x * s, y * s), b2Rot(0)));
}

void CPhysicsParticles::DestroyParticlesInCircle(float x, float y, float radius) {
    const float s = world->Scale();
    b2CircleShape circle;
    circle.m_radius = radius * s;
    // Written as a negated comparison so that a NaN radius is refused along with a negative one. A
    // zero radius passes.
    if (!(circle.m_radius >= 0)) return;
    system->DestroyParticlesInShape(circle, b2Transform(b2Vec2(x * s, y * s), b2Rot(0)));
}

void CPhysicsParticles::DestroyParticlesInPolygon(const float* points, int32_t count) {
    if (!points || count <= 0) return;
    const float s = world->Scale();
    b2Vec2 scaled[kMaxPolygonPoints];
    // Points after the eighth are ignored, so a count of 10 reads only the first 16 floats.
    const int32_t n = std::min(count, kMaxPolygonPoints);
    for (int32_t i = 0; i < n; ++i) scaled[i] = b2Vec2(points[2 * i] * s, points[2 * i + 1] * s);
    b2PolygonShape polygon;
    if (!BuildPolygon(scaled, n, &polygon)) return;
    // The points are already room positions scaled to metres, so the shape needs no further
    // placement.
    b2Transform identity;
    identity.SetIdentity();
    system->DestroyParticlesInShape(polygon, identity);
}

void CPhysicsParticles::SetParticleFlags(int32_t index, uint32_t flags) {
    // The new value replaces the whole flag word; bits to be kept must be included by the caller.
    // An index outside the live particles is ignored.
    if (index >= 0 && index < system->Count()) system->Flags()[index] = flags;
}

void CPhysicsParticles::SetCategoryFlags(int32_t category, uint32_t flags) {
    // Walks every live particle, so the cost grows with the whole fluid and not with the size of
    // the category.
    const int32_t n = system->Count();
    const int32_t* data = system->UserData();
    for (int32_t i = 0; i < n; ++i)
        if (category == 0 || data[i] == category) system->Flags()[i] = flags;
}

// ----- building a group -----

void CPhysicsParticles::BeginGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float xVelocity,
                                   float yVelocity, float angularVelocity, int32_t colour, float alpha, float strength,
                                   int32_t category) {
    // Values are converted as they arrive, so the definition holds metres and radians and EndGroup
    // can copy it unchanged. The shape is not touched here: without a new SetGroup call, the one
    // from the preceding definition is used again.
    const float s = world->Scale();
    def.flags = flags;
    def.groupFlags = groupFlags;
    def.x = x * s;
    def.y = y * s;
    def.angle = angle * -std::numbers::pi_v<float> / 180.0f;
    def.xVelocity = xVelocity * s;
    def.yVelocity = yVelocity * s;
    def.angularVelocity = angularVelocity * std::numbers::pi_v<float> / 180.0f;
    def.colour = ParticleColour(colour, alpha);
    def.strength = strength;
    def.category = category;
}

void CPhysicsParticles::SetGroupCircle(float radius) {
    auto circle = std::make_unique<b2CircleShape>();
    // The sign is dropped, so a radius of -10 pixels makes the same circle as 10.
    circle->m_radius = std::fabs(radius * world->Scale());
    def.shape = std::move(circle);
}

void CPhysicsParticles::SetGroupBox(float halfWidth, float halfHeight) {
    const float s = world->Scale();
    // A zero half size becomes one pixel so that the box keeps some area. This differs from
    // DestroyParticlesInBox, where a zero half size selects nothing.
    if (halfWidth == 0) halfWidth = 1;
    if (halfHeight == 0) halfHeight = 1;
    auto box = std::make_unique<b2PolygonShape>();
    box->SetAsBox(std::fabs(halfWidth * s), std::fabs(halfHeight * s));
    def.shape = std::move(box);
}

void CPhysicsParticles::SetGroupPolygon() {
    auto polygon = std::make_unique<b2PolygonShape>();
    // Starts an empty outline. AddGroupPoint stores bare vertices, so normals and centroid are not
    // valid until EndGroup rebuilds the polygon.
    polygon->m_count = 0;
    def.shape = std::move(polygon);
}

void CPhysicsParticles::AddGroupPoint(float x, float y) {
    // Points count only once a polygon shape has been chosen; before that, or after
    // SetGroupCircle, they are dropped without notice.
    if (!def.shape || def.shape->GetType() != b2Shape::e_polygon) return;
    auto* polygon = static_cast<b2PolygonShape*>(def.shape.get());
    // Further points are ignored once eight are stored, which also keeps the write below inside
    // the shape's vertex array.
    if (polygon->m_count >= kMaxPolygonPoints) return;
    const float s = world->Scale();
    polygon->m_vertices[polygon->m_count++] = b2Vec2(x * s, y * s);
}

int32_t CPhysicsParticles::EndGroup() {
    ParticleGroupDesc desc;
    desc.flags = def.flags;
    desc.groupFlags = def.groupFlags;
    desc.position = b2Vec2(def.x, def.y);
    desc.angle = def.angle;
    desc.linearVelocity = b2Vec2(def.xVelocity, def.yVelocity);
    desc.angularVelocity = def.angularVelocity;
    desc.colour = def.colour;
    desc.strength = def.strength;
    desc.userData = def.category;
    // Declared outside the branch because desc.shape may point at it, and it has to live until
    // CreateGroup has run.
    b2PolygonShape rebuilt;
    // A box is an e_polygon as well, so it takes the same rebuild as an outline made of single
    // points; only a circle goes to the other branch.
    if (def.shape && def.shape->GetType() == b2Shape::e_polygon) {
        // Rebuilt from its own vertices (normals, centroid); one that cannot be a polygon (fewer
        // than three distinct points, no area) makes an empty group.
        auto* polygon = static_cast<b2PolygonShape*>(def.shape.get());
        b2Vec2 points[kMaxPolygonPoints];
        const int32_t n = polygon->m_count;
        std::copy(polygon->m_vertices, polygon->m_vertices + n, points);
        if (BuildPolygon(points, n, &rebuilt)) desc.shape = &rebuilt;
    } else {
        desc.shape = def.shape.get();
    }
    PhysicsParticleGroup* group = system->CreateGroup(desc);
    // The lowest free slot is taken, so the number of a deleted or joined group can later name a
    // different group.
    int32_t slot = -1;
    for (size_t i = 0; i < groupSlots.size(); ++i)
        if (groupSlots[i] < 0) {
            slot = int32_t(i);
            break;
        }
    if (slot < 0) {
        const size_t length = groupSlots.size();
        slot = int32_t(length);
        // Grows by about half, and the added 3 makes it work from an empty table: lengths run 0,
        // 1, 3, 6, 10. The new entries are -1, so the rest of them are free for later groups.
        groupSlots.resize((length * 3 + 3) / 2, -1);
    }
    groupSlots[size_t(slot)] = group->id;
    return slot;
}

// ----- groups by slot -----

PhysicsParticleGroup* CPhysicsParticles::GroupAt(int32_t slot) const {
    // The bounds are tested before the table is read, and -1 marks a free slot, so only a stored
    // id reaches FindGroup.
    if (slot < 0 || slot >= int32_t(groupSlots.size()) || groupSlots[size_t(slot)] < 0) return nullptr;
    return system->FindGroup(groupSlots[size_t(slot)]);
}

void CPhysicsParticles::JoinGroups(int32_t slotA, int32_t slotB) {
    PhysicsParticleGroup* a = GroupAt(slotA);
    PhysicsParticleGroup* b = GroupAt(slotB);
    // Joining a group to itself must stop here, or the release below would free the slot that
    // still names it.
    if (!a || !b || a == b) return;
    system->JoinGroups(a, b);
    // Slot A keeps its id and goes on naming the joined group, while slot B becomes free for the
    // next EndGroup.
    groupSlots[size_t(slotB)] = -1;
}

void CPhysicsParticles::DeleteGroup(int32_t slot) {
    if (slot < 0 || slot >= int32_t(groupSlots.size())) return;
    // The slot is released even when its group has already gone, which is how such a slot becomes
    // usable again. It is free at once, although the particles themselves stay until the next
    // step.
    if (PhysicsParticleGroup* g = GroupAt(slot)) system->DestroyParticlesInGroup(g);
    groupSlots[size_t(slot)] = -1;
}

int32_t CPhysicsParticles::GetGroupParticleCount(int32_t slot) const {
    const PhysicsParticleGroup* g = GroupAt(slot);
    return g ? g->Count() : 0;
}

namespace {
// Shared path of the mass, inertia, centre and velocity getters: the group's statistics are
// brought up to date first, then fn picks one value from them. A null group answers 0 without
// calling fn.
template <typename Fn>
float GroupStatistic(PhysicsParticleSystem& system, PhysicsParticleGroup* g, Fn&& fn) {
    if (!g) return 0;
    system.UpdateStatistics(g);
    return fn(*g);
}
}  // namespace

// Mass and inertia are returned in the simulation's own units; only the getters for centre,
// velocity and position divide by the scale.
float CPhysicsParticles::GetGroupMass(int32_t slot) const {
    return GroupStatistic(*system, GroupAt(slot), [](const PhysicsParticleGroup& g) { return g.mass; });
}
float CPhysicsParticles::GetGroupInertia(int32_t slot) const {
    return GroupStatistic(*system, GroupAt(slot), [](const PhysicsParticleGroup& g) { return g.inertia; });
}
float CPhysicsParticles::GetGroupCentreX(int32_t slot) const {
    // Captured by value for the conversion back to pixels: at a scale of 0.1, a centre at 5 metres
    // reads as 50.
    const float s = world->Scale();
    return GroupStatistic(*system, GroupAt(slot), [s](const PhysicsParticleGroup& g) { return g.centre.x / s; });
}
float CPhysicsParticles::GetGroupCentreY(int32_t slot) const {
    const float s = world->Scale();
    return GroupStatistic(*system, GroupAt(slot), [s](const PhysicsParticleGroup& g) { return g.centre.y / s; });
}
float CPhysicsParticles::GetGroupVelocityX(int32_t slot) const {
    const float s = world->Scale();
    return GroupStatistic(*system, GroupAt(slot), [s](const PhysicsParticleGroup& g) { return g.linearVelocity.x / s; });
}
float CPhysicsParticles::GetGroupVelocityY(int32_t slot) const {
    const float s = world->Scale();
    return GroupStatistic(*system, GroupAt(slot), [s](const PhysicsParticleGroup& g) { return g.linearVelocity.y / s; });
}
float CPhysicsParticles::GetGroupAngularVelocity(int32_t slot) const {
    return GroupStatistic(*system, GroupAt(slot),
                          [](const PhysicsParticleGroup& g) { return g.angularVelocity * 180.0f / std::numbers::pi_v<float>; });
}
float CPhysicsParticles::GetGroupX(int32_t slot) const {
    // Position and angle come straight from the group's transform, so unlike the centre and
    // velocity they need no statistics update.
    const PhysicsParticleGroup* g = GroupAt(slot);
    return g ? g->transform.p.x / world->Scale() : 0;
}
float CPhysicsParticles::GetGroupY(int32_t slot) const {
    const PhysicsParticleGroup* g = GroupAt(slot);
    return g ? g->transform.p.y / world->Scale() : 0;
}
float CPhysicsParticles::GetGroupAngle(int32_t slot) const {
    const PhysicsParticleGroup* g = GroupAt(slot);
    return g ? g->transform.q.GetAngle() * 180.0f / std::numbers::pi_v<float> : 0;
}
uint32_t CPhysicsParticles::GetGroupFlags(int32_t slot) const {
    const PhysicsParticleGroup* g = GroupAt(slot);
    return g ? g->groupFlags : 0;
}
void CPhysicsParticles::SetGroupFlags(int32_t slot, uint32_t groupFlags) {
    if (PhysicsParticleGroup* g = GroupAt(slot)) system->SetGroupFlags(g, groupFlags);
}

// ----- read-out -----

void CPhysicsParticles::WriteParticleData(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end) {
    const int32_t n = system->Count();
    // The range is half open and must lie wholly within the live particles; a bad range writes
    // nothing rather than being cut short. With no particles every call ends here, since first >=
    // 0 is then already past the end.
    if (!buffer || first < 0 || first >= n || end < first || end > n) return;
    // Saved so that the read-out starts at the caller's position and leaves it there, letting a
    // script read the data back without seeking.
    const int32_t cursor = buffer->m_cursor, phase = buffer->m_phase;
    const float k = 1.0f / world->Scale();
    // The buffer's own scratch value carries each item to Write, so its previous content is lost;
    // it is left as real 0 at the end.
    RValue* v = &buffer->m_scratch;
    auto put = [&](int32_t type, double value) {
        Value_SetReal(v, value);
        buffer->Write(type, v);
    };
    // With all five flags set, each particle yields seven values. The order of the tests below is
    // the record layout that readers depend on.
    for (int32_t i = first; i < end; ++i) {
        if (dataFlags & PARTICLE_DATA_TYPEFLAGS) put(eBuffer_U32, system->Flags()[i]);
        if (dataFlags & PARTICLE_DATA_POSITION) {
            put(eBuffer_F32, system->Positions()[i].x * k);
            put(eBuffer_F32, system->Positions()[i].y * k);
        }
        if (dataFlags & PARTICLE_DATA_VELOCITY) {
            put(eBuffer_F32, system->Velocities()[i].x * k);
            put(eBuffer_F32, system->Velocities()[i].y * k);
        }
        if (dataFlags & PARTICLE_DATA_COLOUR) {
            // Stored bytes r, g, b, a -> 0xAARRGGBB.
            const uint32_t c = system->Colours()[i];
            const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = c >> 24;
            // Red and blue change places: stored 0x44332211 (r 0x11, g 0x22, b 0x33, a 0x44) is
            // written as 0x44112233. A double holds any 32-bit value exactly, so nothing is lost
            // on the way.
            put(eBuffer_U32, double(a << 24 | r << 16 | g << 8 | b));
        }
        if (dataFlags & PARTICLE_DATA_CATEGORY) put(eBuffer_S32, system->UserData()[i]);
    }
    Value_SetReal(v, 0);
    buffer->Seek(0, cursor);
    buffer->m_phase = phase;
}

void CPhysicsParticles::WriteAllParticleData(IBuffer* buffer, uint32_t dataFlags) {
    WriteParticleData(buffer, dataFlags, 0, system->Count());
}

void CPhysicsParticles::WriteGroupParticleData(int32_t slot, IBuffer* buffer, uint32_t dataFlags) {
    // Relies on a group's particles being one contiguous run of indices starting at first.
    if (const PhysicsParticleGroup* g = GroupAt(slot)) WriteParticleData(buffer, dataFlags, g->first, g->first + g->Count());
}

void CPhysicsParticles::WriteOneParticleData(int32_t index, IBuffer* buffer, uint32_t dataFlags) {
    // A one-element range: index 3 becomes 3 up to but not including 4, and the range test there
    // refuses an index that does not exist.
    WriteParticleData(buffer, dataFlags, index, index + 1);
}

// ----- drawing -----

namespace {

// The look shared by all sprites of one draw call. Offsets are in pixels, already scaled and
// relative to the sprite's origin, so DrawQuads only rotates them and adds each particle's
// position.
struct ParticleQuad {
    float left, top, right, bottom;  // corner offsets from the particle
    float angle;                     // radians; 0 draws unrotated
    bool oneColour;
    uint32_t colour;  // 0xAABBGGRR when oneColour
};

// Counts the matching particles first, then fills vertex allocations of exactly the size needed,
// since each allocation has to be written completely.
void DrawQuads(PhysicsParticleSystem& system, uint32_t typeMask, int32_t category, const CTPageEntry& entry,
               const GRTextureEntry& page, const ParticleQuad& q, float toPixels) {
    const int32_t n = system.Count();
    const uint32_t* flags = system.Flags();
    const int32_t* data = system.UserData();
    auto selected = [&](int32_t i) {
        // A particle without flags matches any mask; one with flags needs a bit in common. Flags 6
        // pass mask 2 but not mask 1. Category 0 accepts every category.
        return (flags[i] == 0 || (flags[i] & typeMask) != 0) && (category == 0 || data[i] == category);
    };
    int32_t total = 0;
    for (int32_t i = 0; i < n; ++i) total += selected(i);
    if (total == 0) return;
    const float u0 = entry.sourceX * page.rcpWidth, v0 = entry.sourceY * page.rcpHeight;
    const float u1 = (entry.sourceX + entry.sourceWidth) * page.rcpWidth;
    const float v1 = (entry.sourceY + entry.sourceHeight) * page.rcpHeight;
    const float z = GR_GetDepth();
    const bool rotated = std::fabs(q.angle) >= 0.001f;
    const float c = std::cos(q.angle), s = std::sin(q.angle);
    // Each quad takes six vertices, so a limit of 600 gives 100 quads per allocation, and 250
    // particles are drawn as 100, 100 and 50. The lower bound of 1 keeps the loop advancing.
    const int32_t perChunk = std::max(1, VertexBuilder_GetMaxVerts() / 6);
    const b2Vec2* positions = system.Positions();
    const uint32_t* colours = system.Colours();
    // Lives outside the loop so that each chunk continues where the previous one stopped.
    int32_t i = 0;
    while (total > 0) {
        const int32_t quads = std::min(total, perChunk);
        // The stride of 24 must equal the size of Vertex24, because the result is filled through
        // that type.
        auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, page.texture, 24, quads * 6));
        if (!v) return;
        // No test against n is needed: total was counted with the same selection, so enough
        // matches remain to fill the chunk. Skipped particles advance i but not made.
        for (int32_t made = 0; made < quads; ++i) {
            if (!selected(i)) continue;
            const float px = positions[i].x * toPixels, py = positions[i].y * toPixels;
            uint32_t colour = q.colour;
            if (!q.oneColour) colour = colours[i];  // bytes r, g, b, a are 0xAABBGGRR already
            // Corners run clockwise on screen from the top left; the vertex list below depends on
            // this order to pair them with texture coordinates.
            float x[4] = {q.left, q.right, q.right, q.left}, y[4] = {q.top, q.top, q.bottom, q.bottom};
            for (int32_t k = 0; k < 4; ++k) {
                if (rotated) {
                    const float cx = x[k], cy = y[k];
                    // With y pointing down, a positive angle turns counter-clockwise on screen: at
                    // a quarter turn the offset (1, 0) becomes (0, -1), straight up. The copies cx
                    // and cy are needed because x[k] is overwritten before y[k] is computed.
                    x[k] = px + cx * c + cy * s;
                    y[k] = py - cx * s + cy * c;
                } else {
                    x[k] += px;
                    y[k] += py;
                }
            }
            // (top left, top right, bottom right) and (bottom right, bottom left, top left).
            v[0] = {u0, v0, colour, x[0], y[0], z};
            v[1] = {u1, v0, colour, x[1], y[1], z};
            v[2] = {u1, v1, colour, x[2], y[2], z};
            v[3] = {u1, v1, colour, x[2], y[2], z};
            v[4] = {u0, v1, colour, x[3], y[3], z};
            v[5] = {u0, v0, colour, x[0], y[0], z};
            v += 6;
            ++made;
        }
        total -= quads;
    }
}

// The frame's entry and page, or false when there is nothing to draw with.
bool FrameOf(CSprite* sprite, int32_t frame, CTPageEntry* entry, GRTextureEntry** page) {
    if (!sprite || sprite->FrameCount() <= 0 || !sprite->HasEntries()) return false;
    const int32_t frames = sprite->FrameCount();
    // Wraps in both directions: with 4 frames, 5 becomes 1, and -1 stays -1 after the remainder
    // and is then lifted to 3.
    frame %= frames;
    if (frame < 0) frame += frames;
    const CTPageEntry* e = sprite->Entry(frame);
    if (!e || !GR_Texture_Exists(e->texture)) return false;
    *page = GR_Texture_GetEntry(e->texture);
    if (!*page || !(*page)->texture) return false;
    *entry = *e;
    // Changes the caller's copy, not the sprite's entry. A zero size would collapse the quad to
    // nothing.
    if (entry->targetWidth == 0) entry->targetWidth = 1;
    if (entry->targetHeight == 0) entry->targetHeight = 1;
    return true;
}

}  // namespace

void CPhysicsParticles::DrawParticleSprites(uint32_t typeMask, int32_t category, CSprite* sprite, int32_t frame) {
    CTPageEntry entry;
    GRTextureEntry* page = nullptr;
    if (!FrameOf(sprite, frame, &entry, &page)) return;
    ParticleQuad q;
    // The entry's target offset is measured from the sprite's corner, so subtracting the origin
    // places the origin on the particle: offset 2, origin 16 and width 28 span -14 to 14.
    q.left = float(entry.targetX - sprite->XOrigin());
    q.top = float(entry.targetY - sprite->YOrigin());
    q.right = q.left + entry.targetWidth;
    q.bottom = q.top + entry.targetHeight;
    q.angle = 0;
    q.oneColour = false;
    // Not read while oneColour is false; each quad takes its particle's stored colour, alpha
    // included.
    q.colour = 0;
    DrawQuads(*system, typeMask, category, entry, *page, q, 1.0f / world->Scale());
}

void CPhysicsParticles::DrawParticleSpritesExt(uint32_t typeMask, int32_t category, CSprite* sprite, int32_t frame,
                                               float xScale, float yScale, float angleRadians, int32_t colour,
                                               float alpha) {
    CTPageEntry entry;
    GRTextureEntry* page = nullptr;
    if (!FrameOf(sprite, frame, &entry, &page)) return;
    ParticleQuad q;
    // Offset and size are both scaled, so scaling happens about the sprite's origin. A negative
    // scale puts left beyond right, which mirrors the image.
    q.left = float(entry.targetX - sprite->XOrigin()) * xScale;
    q.top = float(entry.targetY - sprite->YOrigin()) * yScale;
    q.right = q.left + entry.targetWidth * xScale;
    q.bottom = q.top + entry.targetHeight * yScale;
    q.angle = std::isfinite(angleRadians) ? angleRadians : 0;
    q.oneColour = true;
    // Alpha is limited here instead of wrapping as in ParticleColour: 2 gives 255. NaN passes
    // through the clamp, so the next line turns it into 0.
    const float a = std::clamp(alpha * 255.0f, 0.0f, 255.0f);
    // The mask clears the top byte of the colour so that only alpha decides it.
    q.colour = uint32_t(std::isfinite(a) ? a : 0) << 24 | (uint32_t(colour) & 0xFFFFFFu);
    DrawQuads(*system, typeMask, category, entry, *page, q, 1.0f / world->Scale());
}

// ----- settings -----

int32_t CPhysicsParticles::GetParticleCount() const { return system->Count(); }
int32_t CPhysicsParticles::GetMaxParticleCount() const { return system->MaxCount(); }

void CPhysicsParticles::SetMaxParticleCount(int32_t count) {
    // Below the live count the buffers cannot shrink: said so, and the limit still applies to growth.
    if (count > 0 && count < system->Count()) {
        char text[160];
        std::snprintf(text, sizeof text, "physics_particle_set_max_count: %d is below the %d particles that exist", count,
                      system->Count());
        Error_Show(text, false);
    }
    system->SetMaxCount(count);
}

// Radius is the one setting here converted between pixels and metres; density, damping and gravity
// scale pass through unchanged.
float CPhysicsParticles::GetRadius() const { return system->Radius() / world->Scale(); }
void CPhysicsParticles::SetRadius(float radius) { system->SetRadius(radius * world->Scale()); }
float CPhysicsParticles::GetDensity() const { return system->Density(); }
void CPhysicsParticles::SetDensity(float density) { system->SetDensity(density); }
float CPhysicsParticles::GetDamping() const { return system->Damping(); }
void CPhysicsParticles::SetDamping(float damping) { system->SetDamping(damping); }
float CPhysicsParticles::GetGravityScale() const { return system->GravityScale(); }
void CPhysicsParticles::SetGravityScale(float scale) { system->SetGravityScale(scale); }

void CPhysicsParticles::Step(float h) { system->Step(h); }
void CPhysicsParticles::AfterBodiesMoved() { system->AfterBodiesMoved(); }
