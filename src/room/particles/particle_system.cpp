// particle_system.cpp - the particle-system table, particle creation from a type, the four
// passes of an update, and the systems' places on room layers in the version-2 mode.
#include "room/particles/particle_system.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "datafile/profiler.h"
#include "room/particles/effects.h"
#include "room/particles/particle_draw.h"
#include "room/particles/particle_emitter.h"
#include "room/particles/particle_type.h"
#include "gfx/state/draw_state.h"
#include "room/layers/layers.h"
#include "runtime/instance/instance_services.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/random.h"

namespace {

// Keeps a table of particle systems and advances their particles. Callers name a system by its
// index in the table, and a destroyed system leaves an empty slot that a later creation may take.
// Creation checks the system, the type and the size limit before it appends particles, and an
// update then runs life, motion, appearance and emitter streams in that order. Particles refer to
// their type by index, so the passes look it up again and cope with one that is gone. In the
// version-2 mode a system also owns a layer element, which is given up at room end and made anew
// at room start.
std::vector<std::unique_ptr<ParticleSystem>> g_systems;
// Indices of systems whose depth was set in the version-2 mode, each listed once, waiting for
// ParticleSystem_ApplyDepthChanges.
std::vector<int32_t> g_pendingDepth;
// Runs parallel to g_systems between a room end and the next room start. An empty string means the
// system is to be placed by depth alone.
std::vector<std::string> g_savedLayerNames;

constexpr int32_t kGrowth = 100;
constexpr float kParticleSystemPi = 3.1415927f;
constexpr int32_t kProfilerParticleUpdate = 11;

bool ParticleSystemVersion2() { return Instance_Options().version2; }

float Radians(float degrees) { return degrees * kParticleSystemPi / 180.0f; }

// The triangle wave of the wiggles: k in 0..4q-1 runs from -1 up to 1 and back.
float Tri(int64_t k, float q) {
    // With q = 6 the wave takes 24 steps: k = 0 gives -1, k = 6 gives 0, k = 12 gives 1 and k = 18
    // gives 0 again.
    float t = static_cast<float>(k) / q;
    if (t > 2.0f) t = 4.0f - t;
    return t - 1.0f;
}

// How many particles a spawn number makes: n itself when positive, one with a chance of one in
// |n| when negative (drawing one random number), none for 0.
int32_t SpawnCount(int32_t n) {
    if (n > 0) return n;
    if (n == 0) return 0;
    // Negated as a double, because the lowest int32_t has no positive counterpart. For n = -4 a
    // draw of 0.2 gives 0.8, which truncates to 0 and spawns one; a draw of 0.5 gives 2 and spawns
    // none.
    const double magnitude = -static_cast<double>(n);
    return static_cast<int64_t>(Random_Real(1) * magnitude) == 0 ? 1 : 0;
}

// Resetting the id to -1 makes a second call harmless and marks the system as unplaced, which is
// what ParticleSystem_RoomStart looks for.
void DestroyElement(ParticleSystem* s) {
    if (s->layerElementId == -1) return;
    Layer_DestroyElement(Layer_CurrentRoom(), s->layerElementId, true, false);
    s->layerElementId = -1;
}

// A new particle-system element for `index` added by `add`; the element goes back to its pool
// when it could not be placed. Answers the element id or -1.
template <typename Add>
int32_t PlaceElement(int32_t index, Add add) {
    auto* e = static_cast<CLayerParticleElement*>(Layer_NewParticleSystemElement());
    if (!e) return -1;
    // Set before the element is added, so that it already names its system once it is on a layer.
    e->systemIndex = index;
    const int32_t id = add(e);
    if (id == -1) Layer_ReturnElement(e);
    return id;
}

// Shared by the script-facing creations and the spawns of LifePass. A null colour keeps the one
// the type gave; `what` is the name used when the size limit is reported.
void CreateImpl(int32_t index, float x, float y, int32_t type, int32_t number, const uint32_t* colour,
                const char* what = "part_particles_create") {
    ParticleSystem* s = ParticleSystem_Get(index);
    if (!s) {
        MainConsole->Output("part_particles_create :: particle system does not exist!");
        return;
    }
    if (!ParticleType_Exists(type)) {
        MainConsole->Output("part_particles_create :: particle type does not exist!");
        return;
    }
    // The whole count is checked before the first particle is added, so a request past the limit
    // adds nothing. A zero or negative count passes here and the loop then makes none.
    if (!ParticleSystem_CheckRoom(s, number, what)) return;
    for (int32_t i = 0; i < number; ++i) {
        Particle* p = ParticleSystem_AddParticle(s, x, y, type);
        // This sets the starting colour only: for types with two or three colours AppearancePass
        // works the colour out again at each update.
        if (colour) p->colour = *colour;
    }
}

// Pass 1: ages every particle (those appended by spawning during the pass too), lets the ones
// whose age reached their life die with their death spawn, spawns the step spawn of the living,
// then removes the dead in one compaction.
void LifePass(ParticleSystem* s, int32_t index) {
    // Particles at or past this index were born during this pass. Only their spawns count towards
    // the chained limit.
    const int32_t bornBefore = s->particleCount;
    int32_t chained = 0;
    // The count is read again on each turn, so particles appended by a spawn are aged in the same
    // pass.
    for (int32_t i = 0; i < s->particleCount; ++i) {
        Particle& p = s->particles[static_cast<size_t>(i)];
        ++p.age;
        const ParticleType* t = ParticleType_Get(p.type);
        const bool died = p.age >= p.life;
        if (died) p.alive = 0;
        // A particle whose type was destroyed still ages and dies, but spawns nothing.
        if (!t) continue;
        const int32_t number = died ? t->deathNumber : t->stepNumber;
        const int32_t spawnType = died ? t->deathType : t->stepType;
        int32_t n = SpawnCount(number);
        if (n == 0) continue;
        // Only the step spawn is refused for the particle's own type, since each living particle
        // would multiply at every update. A death spawn may name its own type.
        if (!died && spawnType == p.type) {
            Error_Report("Error: a particle cannot spawn another of the same type", false);
            continue;
        }
        if (i >= bornBefore) {
            // With 9990 chained spawns already made, a request for 25 is cut to 10, and later ones
            // from newborn particles get none.
            n = std::min(n, PARTICLE_CHAINED_SPAWN_LIMIT - chained);
            if (n <= 0) continue;
            chained += n;
        }
        // Spawning may move the particle array: the position is read before.
        const float x = p.x, y = p.y;
        CreateImpl(index, x, y, spawnType, n, nullptr, "a particle type's spawn");
    }
    // Survivors slide down over the dead in their old order, which keeps the array oldest first.
    // The vector keeps its size; only the count drops, so the slots past it hold stale particles.
    int32_t kept = 0;
    for (int32_t i = 0; i < s->particleCount; ++i) {
        const Particle& p = s->particles[static_cast<size_t>(i)];
        if (!p.alive) continue;
        if (kept != i) s->particles[static_cast<size_t>(kept)] = p;
        ++kept;
    }
    s->particleCount = kept;
}

// Changes speed and direction for good, bends them by gravity, then moves the particle by a
// wiggled copy of both. Angles are in degrees, counter-clockwise, with y growing downwards.
void MotionPass(ParticleSystem* s) {
    // The gravity's components depend on the type only: worked out once per run of one type.
    const ParticleType* gravityOf = nullptr;
    float gravityCos = 0, gravitySin = 0;
    for (int32_t i = 0; i < s->particleCount; ++i) {
        Particle& p = s->particles[static_cast<size_t>(i)];
        const ParticleType* t = ParticleType_Get(p.type);
        if (!t) continue;
        p.xprevious = p.x;
        p.yprevious = p.y;
        p.speed += t->speed.increase;
        // A negative increase brings the particle to a halt instead of sending it backwards.
        if (p.speed < 0) p.speed = 0;
        p.direction += t->direction.increase;
        p.angle += t->orientation.increase;
        if (t->gravityAmount != 0) {
            if (gravityOf != t) {
                const float g = Radians(t->gravityDirection);
                gravityCos = std::cos(g);
                gravitySin = std::sin(g);
                gravityOf = t;
            }
            const float d = Radians(p.direction);
            // The velocity is split into components, gravity is added, and the sum is turned back
            // into speed and direction. Speed 3 at direction 0 with gravity 4 towards 270 gives vx
            // = 3 and vy = 4, so the speed becomes 5 and the direction about 306.87.
            const float vx = std::cos(d) * p.speed + gravityCos * t->gravityAmount;
            const float vy = -(std::sin(d) * p.speed) - gravitySin * t->gravityAmount;
            if (vx != 0) {
                const float a = std::atan2(vy, vx) * 180.0f / kParticleSystemPi;
                // atan2 sees y pointing down, so its sign is flipped to get a counter-clockwise
                // angle: a = 45 becomes 315 and a = -90 becomes 90.
                p.direction = a > 0 ? 360.0f - a : -a;
            } else if (vy > 0) {
                // Straight down or straight up. When both components are 0 neither branch runs and
                // the particle keeps its direction.
                p.direction = 270;
            } else if (vy < 0) {
                p.direction = 90;
            }
            // Brings the direction back into one turn: -30 gives -1 turns and becomes 330. The
            // range test guards the cast, which is undefined for values an int32_t cannot hold,
            // and it also turns away NaN.
            const float turns = std::floor(p.direction / 360.0f);
            if (turns > -2147483648.0f && turns < 2147483648.0f) p.direction -= static_cast<float>(static_cast<int32_t>(turns)) * 360.0f;
            p.speed = std::sqrt(vx * vx + vy * vy);
        }
        // The wiggle works on copies, so it sways the path without building up in the stored
        // direction and speed.
        float d = p.direction, sp = p.speed;
        // The seed shifts the phase, so particles of equal age do not sway together. Age 5 and
        // seed 7 give 26 % 24 = 2, a factor of about -0.67. The sum is 64-bit so that it cannot
        // overflow.
        if (t->direction.wiggle != 0) d += t->direction.wiggle * Tri((int64_t{p.age} + 3 * int64_t{p.seed}) % 24, 6);
        if (t->speed.wiggle != 0) sp += t->speed.wiggle * Tri((int64_t{p.age} + 4 * int64_t{p.seed}) % 20, 5);
        const float r = Radians(d);
        p.x += std::cos(r) * sp;
        p.y -= std::sin(r) * sp;
    }
}

// Colour and alpha are computed afresh from age and life, so a change to the type shows on living
// particles at the next update. Size is different: it accumulates its increase.
void AppearancePass(ParticleSystem* s) {
    for (int32_t i = 0; i < s->particleCount; ++i) {
        Particle& p = s->particles[static_cast<size_t>(i)];
        const ParticleType* t = ParticleType_Get(p.type);
        if (!t) continue;
        p.size += t->size.increase;
        if (p.size < 0) p.size = 0;
        const float age = static_cast<float>(p.age), life = static_cast<float>(p.life);
        if (t->colourMode == PARTICLE_COLOUR_TWO) {
            p.colour = Colour_Merge(t->colour[0], t->colour[1], std::min(1.0f, age / life));
        } else if (t->colourMode == PARTICLE_COLOUR_THREE) {
            // The life is split in two halves, one for each pair of colours. Age 15 of 20 gives c
            // = 1.5, which merges the second and third colours at 0.5.
            const float c = std::min(2.0f, 2.0f * age / life);
            p.colour = c < 1 ? Colour_Merge(t->colour[0], t->colour[1], c) : Colour_Merge(t->colour[1], t->colour[2], c - 1);
        }
        if (p.life >= 1) {
            const float a = 2.0f * age / life;
            // The same halves as for three colours: alpha1 to alpha2, then alpha2 to alpha3. At a
            // = 1.5 the result is half alpha2 and half alpha3.
            p.alpha = a < 1 ? (1 - a) * t->alpha1 + a * t->alpha2 : (2 - a) * t->alpha2 + (a - 1) * t->alpha3;
        } else {
            p.alpha = t->alpha2;
        }
    }
}

// Lets each emitter in use with a non-zero stream number burst into its own system.
void StreamPass(ParticleSystem* s, int32_t index) {
    // A stream cannot add or remove emitters, so the slot count holds for the walk.
    for (size_t i = 0; i < s->emitters.size(); ++i) {
        ParticleEmitter* e = s->emitters[i];
        if (e && e->inUse && e->streamNumber != 0) ParticleEmitter_BurstIn(s, index, e, e->streamType, e->streamNumber, "part_emitter_stream");
    }
}

// A system holds its emitters as raw pointers, so they are freed before the table drops the
// systems.
void FreeSystems() {
    for (auto& s : g_systems)
        if (s) ParticleEmitter_FreeAll(s.get());
    g_systems.clear();
    g_systems.shrink_to_fit();
    g_pendingDepth.clear();
    g_savedLayerNames.clear();
}

}  // namespace

// ----- the table -----

ParticleSystem* ParticleSystem_Get(int32_t index) {
    // An index outside the table and one whose slot was emptied both answer null, so callers need
    // a single test.
    if (index < 0 || static_cast<size_t>(index) >= g_systems.size()) return nullptr;
    return g_systems[static_cast<size_t>(index)].get();
}

bool ParticleSystem_Exists(int32_t index) { return ParticleSystem_Get(index) != nullptr; }
// Counts the emptied slots as well, which makes it a bound for walking indices;
// ParticleSystem_CountLive gives the number of systems.
int32_t ParticleSystem_SlotCount() { return static_cast<int32_t>(g_systems.size()); }

int32_t ParticleSystem_CountLive() {
    int32_t n = 0;
    for (const auto& s : g_systems) n += s ? 1 : 0;
    return n;
}

// In the version-2 mode the layer is settled before a table slot is taken, so a layer that cannot
// be found fails without leaving a half-made system. The version-1 mode ignores both arguments.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent) {
    const bool v2 = ParticleSystemVersion2();
    int32_t elementId = -1;
    CLayerParticleElement* element = nullptr;
    const CLayer* layer = nullptr;
    if (v2) {
        element = static_cast<CLayerParticleElement*>(Layer_NewParticleSystemElement());
        CRoom* current = Layer_CurrentRoom();
        // Layer ids are looked up in the target room, which may differ from the current one.
        CRoom* target = layerId == -1 ? current : Layer_GetTargetRoom();
        CLayer* found = layerId == -1 || !target ? nullptr : Layer_FindById(target, layerId);
        if (layerId != -1 && !found) {
            Layer_ReturnElement(element);
            return -1;
        }
        if (layerId == -1 || target != current) {
            elementId = Layer_AddElementAtDepth(current, 0, element, true, true);
            // A layer of another room still gives the system its depth: the next room start
            // places the system on a layer at that depth.
            layer = found;
        } else {
            elementId = Layer_AddElement(target, found, element, true);
            if (elementId == -1) {
                Layer_ReturnElement(element);
                return -1;
            }
            layer = found;
        }
        // Without a current room the system waits for the next room's start to be placed.
        if (elementId == -1) {
            Layer_ReturnElement(element);
            element = nullptr;
        }
    }
    // The lowest empty slot is reused: with 0 and 2 live and 1 emptied, the new system gets index
    // 1. The table grows only when it has no gap.
    size_t slot = 0;
    while (slot < g_systems.size() && g_systems[slot]) ++slot;
    if (slot == g_systems.size()) g_systems.emplace_back();
    g_systems[slot] = std::make_unique<ParticleSystem>();
    const int32_t index = static_cast<int32_t>(slot);
    // Must come before the version-2 fields are set, because it resets the depth and
    // destroyAtRoomEnd and would destroy an element already recorded.
    ParticleSystem_Clear(index);
    if (v2) {
        ParticleSystem* s = g_systems[slot].get();
        if (element) element->systemIndex = index;
        s->layerElementId = elementId;
        s->destroyAtRoomEnd = !persistent;
        if (layer) s->depth = static_cast<float>(layer->depth);
    }
    return index;
}

// Returns the system to its defaults but keeps its slot and index. In the version-2 mode it is
// left without a layer element until something places it again.
void ParticleSystem_Clear(int32_t index) {
    ParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    s->particles.clear();
    s->particles.shrink_to_fit();
    s->particleCount = 0;
    ParticleEmitter_FreeAll(s);
    s->oldToNew = true;
    s->depth = 0;
    s->x = s->y = 0;
    s->automaticUpdate = true;
    s->automaticDraw = true;
    if (ParticleSystemVersion2()) {
        DestroyElement(s);
        s->destroyAtRoomEnd = false;
    }
}

void ParticleSystem_Destroy(int32_t index) {
    if (!ParticleSystem_Exists(index)) return;
    // Clearing first frees the emitters and takes the element off its layer, neither of which
    // happens when the struct is deleted.
    ParticleSystem_Clear(index);
    g_systems[static_cast<size_t>(index)].reset();
}

void ParticleSystem_SetDrawOrder(int32_t index, bool oldToNew) {
    if (ParticleSystem* s = ParticleSystem_Get(index)) s->oldToNew = oldToNew;
}
void ParticleSystem_SetAutomaticUpdate(int32_t index, bool on) {
    if (ParticleSystem* s = ParticleSystem_Get(index)) s->automaticUpdate = on;
}
void ParticleSystem_SetAutomaticDraw(int32_t index, bool on) {
    if (ParticleSystem* s = ParticleSystem_Get(index)) s->automaticDraw = on;
}
void ParticleSystem_SetPosition(int32_t index, float x, float y) {
    if (ParticleSystem* s = ParticleSystem_Get(index)) {
        s->x = x;
        s->y = y;
    }
}

// The depth is stored at once, but in the version-2 mode the move to another layer waits for
// ParticleSystem_ApplyDepthChanges. Setting it several times before then causes one move, to the
// last depth.
void ParticleSystem_SetDepth(int32_t index, float depth) {
    ParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    s->depth = depth;
    if (ParticleSystemVersion2() && std::find(g_pendingDepth.begin(), g_pendingDepth.end(), index) == g_pendingDepth.end())
        g_pendingDepth.push_back(index);
}

void ParticleSystem_SetLayer(int32_t index, int32_t layerId) {
    ParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    // The old element goes before the new layer is looked up, so when there is no current room,
    // the target room is another one or the layer is unknown, the system ends up unplaced.
    DestroyElement(s);
    CRoom* room = Layer_CurrentRoom();
    if (!room || Layer_GetTargetRoom() != room) return;
    CLayer* layer = Layer_FindById(room, layerId);
    if (!layer) return;
    const int32_t id = PlaceElement(index, [&](CLayerElement* e) { return Layer_AddElement(room, layer, e, true); });
    if (id == -1) return;
    s->layerElementId = id;
    // Taking over the layer's depth lets a later room start put the system back at the same depth.
    s->depth = static_cast<float>(layer->depth);
}

// Answers -1 for a missing system, for one without an element, and for an element not found in the
// current room.
int32_t ParticleSystem_GetLayer(int32_t index) {
    const ParticleSystem* s = ParticleSystem_Get(index);
    if (!s || s->layerElementId == -1) return -1;
    CLayer* layer = nullptr;
    if (!Layer_FindElement(Layer_CurrentRoom(), s->layerElementId, &layer) || !layer) return -1;
    return layer->id;
}

// ----- particles -----

void ParticleSystem_ClearParticles(int32_t index) {
    ParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    // Only the particles go; emitters, settings and the layer element stay.
    s->particles.clear();
    s->particles.shrink_to_fit();
    s->particleCount = 0;
}

int32_t ParticleSystem_CountParticles(int32_t index) {
    const ParticleSystem* s = ParticleSystem_Get(index);
    return s ? s->particleCount : 0;
}

void ParticleSystem_Reserve(ParticleSystem* s, int32_t extra) {
    if (extra <= 0) return;
    // Room is made ahead for a burst of ordinary size only: a script asking for billions gets
    // them one growth step at a time instead of one allocation that cannot succeed.
    constexpr int32_t kMostAhead = 1 << 20;
    // The vector's size is the room available, while particleCount says how much of it is in use.
    // Only growth happens here.
    const size_t want = static_cast<size_t>(s->particleCount) + static_cast<size_t>(std::min(extra, kMostAhead));
    if (s->particles.size() < want) s->particles.resize(want);
}

// The count is a double so that requests beyond the integer range can be judged and reported. With
// 4194000 live, 304 more fit exactly and 305 fail. Zero, negative and NaN counts pass.
bool ParticleSystem_CheckRoom(const ParticleSystem* s, double number, const char* what) {
    const double live = s ? s->particleCount : 0;
    if (!(number > 0) || live + number <= PARTICLE_SYSTEM_LIMIT) return true;
    Error_Runtime("%s() - %.0f particles would take the particle system past the %d particles it may hold", what,
                  number, PARTICLE_SYSTEM_LIMIT);
    return false;
}

// The type must exist, as it is dereferenced unchecked, and the size limit is the caller's to
// check. The returned pointer holds only until the array next grows.
Particle* ParticleSystem_AddParticle(ParticleSystem* s, float x, float y, int32_t type) {
    if (static_cast<size_t>(s->particleCount) >= s->particles.size())
        s->particles.resize(static_cast<size_t>(s->particleCount) + kGrowth);
    const ParticleType& t = *ParticleType_Get(type);
    Particle& p = s->particles[static_cast<size_t>(s->particleCount++)];
    p.x = p.xprevious = x;
    p.y = p.yprevious = y;
    p.alive = 1;
    p.type = type;
    // The values below draw from the shared random generator in turn, so reordering them changes
    // what a given random sequence produces.
    p.speed = Particle_Ranged(t.speed.min, t.speed.max);
    p.direction = Particle_Ranged(t.direction.min, t.direction.max);
    p.angle = Particle_Ranged(t.orientation.min, t.orientation.max);
    // Doubles keep the difference of two extreme integers from overflowing. For 10 to 20 a draw of
    // 0.55 gives 15.5, cut to 15; a maximum not above the minimum gives the minimum without a
    // draw.
    const double lifeMin = t.lifeMin, lifeMax = t.lifeMax;
    p.life = lifeMax > lifeMin ? static_cast<int32_t>(lifeMin + Random_Real(1) * (lifeMax - lifeMin)) : t.lifeMin;
    p.age = 0;
    p.colour = Particle_ComputeColour(t);
    p.alpha = t.alpha1;
    p.size = Particle_Ranged(t.size.min, t.size.max);
    p.imageOffset = t.randomFrame ? static_cast<int32_t>(Random_Int(10000)) : 0;
    p.seed = static_cast<int32_t>(Random_Int(100000));
    return &p;
}

void ParticleSystem_CreateParticles(int32_t index, float x, float y, int32_t type, int32_t number) {
    CreateImpl(index, x, y, type, number, nullptr);
}

void ParticleSystem_CreateParticlesColour(int32_t index, float x, float y, int32_t type, uint32_t colour,
                                          int32_t number) {
    CreateImpl(index, x, y, type, number, &colour);
}

// ----- update -----

void ParticleSystem_Update(int32_t index) {
    ParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    // Life runs first so that the later passes see only survivors, including those just spawned.
    // Streams run last, so their particles are drawn from their birth state and first age at the
    // next update.
    LifePass(s, index);
    MotionPass(s);
    AppearancePass(s);
    StreamPass(s, index);
}

// A system with the flag off is passed over here but can still be advanced by calling
// ParticleSystem_Update.
void ParticleSystem_UpdateAll() {
    Profiler_BeginMarker(PROFILER_KIND_PHASE, kProfilerParticleUpdate);
    for (size_t i = 0; i < g_systems.size(); ++i)
        if (g_systems[i] && g_systems[i]->automaticUpdate) ParticleSystem_Update(static_cast<int32_t>(i));
    Profiler_EndMarker();
}

// ----- depth and layers -----

const std::vector<int32_t>& ParticleSystem_PendingDepthChanges() { return g_pendingDepth; }

void ParticleSystem_ApplyDepthChanges() {
    if (g_pendingDepth.empty()) return;
    // Reattaching cannot add to the list, but a copy keeps the walk safe whatever it calls.
    const std::vector<int32_t> pending = std::move(g_pendingDepth);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    g_pendingDepth.clear();
    // An index whose system was destroyed in the meantime finds an empty slot and is skipped.
    for (int32_t index : pending) ParticleSystem_ReattachAtDepth(index);
}

// When no place is found the id stays -1 and the next room start tries again.
void ParticleSystem_ReattachAtDepth(int32_t index) {
    ParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    DestroyElement(s);
    CRoom* room = Layer_CurrentRoom();
    const int32_t depth = Layer_DepthOf(s->depth);
    s->layerElementId = PlaceElement(index, [&](CLayerElement* e) { return Layer_AddElementAtDepth(room, depth, e, true, true); });
}

// Has to run while the room being left is still the current one, because the elements are looked
// up and destroyed there.
void ParticleSystem_RoomEnd() {
    if (!ParticleSystemVersion2()) return;
    g_savedLayerNames.assign(g_systems.size(), std::string());
    CRoom* room = Layer_CurrentRoom();
    for (size_t i = 0; i < g_systems.size(); ++i) {
        ParticleSystem* s = g_systems[i].get();
        if (!s) continue;
        std::string name;
        if (s->layerElementId != -1) {
            CLayer* layer = nullptr;
            // Only the name of a layer that is not managed is kept; a system on a managed one is
            // placed by its depth in the next room.
            if (Layer_FindElement(room, s->layerElementId, &layer) && layer && !layer->managed && layer->name)
                name = layer->name;
            DestroyElement(s);
        }
        if (s->destroyAtRoomEnd) {
            ParticleSystem_Destroy(static_cast<int32_t>(i));
            continue;
        }
        g_savedLayerNames[i] = std::move(name);
    }
}

void ParticleSystem_RoomStart() {
    if (!ParticleSystemVersion2()) return;
    // Systems created since the room end have no saved name yet; they get an empty one.
    if (g_savedLayerNames.size() < g_systems.size()) g_savedLayerNames.resize(g_systems.size());
    CRoom* room = Layer_CurrentRoom();
    for (size_t i = 0; i < g_systems.size(); ++i) {
        ParticleSystem* s = g_systems[i].get();
        // A system that already has an element keeps its place.
        if (!s || s->layerElementId != -1) continue;
        const int32_t index = static_cast<int32_t>(i);
        const int32_t depth = Layer_DepthOf(s->depth);
        CLayer* layer = nullptr;
        if (!g_savedLayerNames[i].empty()) {
            layer = Layer_FindByName(room, g_savedLayerNames[i].c_str());
            // The new room has no layer of that name, so one is made at the system's depth.
            if (!layer) layer = Layer_Create(room, depth, g_savedLayerNames[i].c_str());
        }
        int32_t id = -1;
        if (layer) id = PlaceElement(index, [&](CLayerElement* e) { return Layer_AddElement(room, layer, e, true); });
        // Reached without a saved name and also when adding to the named layer failed.
        if (id == -1)
            id = PlaceElement(index, [&](CLayerElement* e) { return Layer_AddElementAtDepth(room, depth, e, true, true); });
        s->layerElementId = id;
    }
    g_savedLayerNames.clear();
    g_savedLayerNames.shrink_to_fit();
}

// ----- life of the module -----

void Particle_Init() {
    FreeSystems();
    ParticleType_FreeAll();
    Effect_Reset();
}

// Does the work of Particle_Init and also releases the shape textures, which an Init leaves alone.
void Particle_Shutdown() {
    FreeSystems();
    ParticleType_FreeAll();
    Effect_Reset();
    Particle_FreeShapeTextures();
}
