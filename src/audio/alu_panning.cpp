// alu_panning.cpp - per-source parameters (distance attenuation, cone, gain limits, doppler and
// the speaker gains from the panning table), the speaker layouts of the device formats and the
// panning table built from them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/al_types.h"
#include "audio/alc_device.h"
#include "audio/alu.h"
#include "runtime/support/console.h"

namespace {

// Turns a source's position, velocity, direction and gains into a pitch factor and one gain per
// output slot. The device side comes first: the format selects a ring of speakers, and
// ALu_MakePanning fills a 512-entry table that holds, for each direction around the listener, the
// gains of the two neighbouring speakers. For each source, ALu_SourceParams then moves the vectors
// into listener space, works out loudness and doppler, and looks its direction up in that table.
// ALu_InitPanning must therefore have run for the device before a source is panned, and the index
// computed there must stay the inverse of ALu_LutAngle.
constexpr float kPi = 3.14159265358979323846f;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector is left as it is, so no division by zero occurs and later dot products with it
// give 0.
void Normalise(float* v) {
    const float length = std::sqrt(Dot(v, v));
    if (length > 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

void Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Into listener space: (X . right, X . up, -(X . at)).
void ToListener(const float* x, const float* right, const float* up, const float* at, float* out) {
    const float r = Dot(x, right), u = Dot(x, up), a = Dot(x, at);
    out[0] = r;
    out[1] = u;
    out[2] = -a;
}

// Gain for distance d under the source's distance model. Degenerate settings, such as a zero
// reference distance in the inverse and exponent models, give 1 instead of a division by zero. An
// unknown model also gives 1, meaning no attenuation.
float Attenuation(const ALSource* s, float d) {
    const float ref = s->referenceDistance, max = s->maxDistance, r = s->rolloffFactor;
    int32_t model = s->distanceModel;
    float dd = d;
    switch (model) {
        case AL_INVERSE_DISTANCE_CLAMPED:
        case AL_LINEAR_DISTANCE_CLAMPED:
        case AL_EXPONENT_DISTANCE_CLAMPED:
            if (ref > max) return 1.0f;
            // Inside the reference distance the gain stays at its reference value, and beyond the
            // maximum it stops falling.
            dd = std::fmin(std::fmax(d, ref), max);
            model -= 1;  // each clamped model continues as its unclamped one
            break;
        default: break;
    }
    switch (model) {
        case AL_INVERSE_DISTANCE: {
            // With a reference of 1, a rolloff of 1 and a distance of 4, q is 4 and the gain 0.25.
            // A q of zero or less, possible close to the source with a large rolloff, falls back
            // to 1.
            const float q = ref + r * (dd - ref);
            return ref > 0.0f && q > 0.0f ? ref / q : 1.0f;
        }
        case AL_LINEAR_DISTANCE:
            if (max == ref) return 1.0f;
            // With reference 1, maximum 11, rolloff 1 and distance 6 this gives 1 - 5 / 10 = 0.5.
            // A rolloff above 1 can take the result below zero; the minimum gain in
            // ALu_SourceParams is applied after it.
            return 1.0f - r * (std::fmin(dd, max) - ref) / (max - ref);
        case AL_EXPONENT_DISTANCE: return dd > 0.0f && ref > 0.0f ? std::pow(dd / ref, -r) : 1.0f;
        default: return 1.0f;
    }
}

// Gain for the angle between the source's facing and the unit vector towards the listener: 1
// inside the inner angle, the outer gain beyond the outer one, and a linear blend between. With
// inner 30, outer 90 and outer gain 0.5, an angle of 60 gives 1 - 0.5 * 30 / 60 = 0.75.
float Cone(const ALSource* s, const float* toListener, const float* direction) {
    const float length = std::sqrt(Dot(direction, direction));
    const float cosine = length > 0.0f ? Dot(toListener, direction) / length : 0.0f;
    // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN, hence the
    // clamp.
    const float alpha = std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine))) * 180.0f / kPi;
    const float inner = s->coneInnerAngle, outer = s->coneOuterAngle;
    if (alpha < inner) return 1.0f;
    // With no transition zone (equal angles) the outer gain holds from the inner angle on.
    if (alpha <= outer && outer > inner) return 1.0f + (s->coneOuterGain - 1.0f) * (alpha - inner) / (outer - inner);
    return s->coneOuterGain;
}

// Keeps a speed strictly inside the limit, which is the speed of sound divided by the doppler
// factor. A source at or above it would make the doppler denominator zero or negative; once
// clamped to limit - 1, the denominator equals the doppler factor itself.
float ClampVelocity(float v, float limit) {
    if (v >= limit) return limit - 1.0f;
    if (v <= -limit) return 1.0f - limit;
    return v;
}

struct Speaker {
    const char* shortName;
    const char* longName;
    int32_t kind;
};

// Names accepted in a layout text. Both spellings are compared exactly, so case matters.
const Speaker kSpeakerNames[] = {
    {"fl", "front-left", AL_CHANNEL_FRONT_LEFT},   {"fr", "front-right", AL_CHANNEL_FRONT_RIGHT},
    {"fc", "front-center", AL_CHANNEL_FRONT_CENTRE}, {"bl", "back-left", AL_CHANNEL_BACK_LEFT},
    {"br", "back-right", AL_CHANNEL_BACK_RIGHT},   {"bc", "back-center", AL_CHANNEL_BACK_CENTRE},
    {"sl", "side-left", AL_CHANNEL_SIDE_LEFT},     {"sr", "side-right", AL_CHANNEL_SIDE_RIGHT},
};

// One speaker arrangement. The circle entries pair angles[i] with kinds[i], 0 being straight ahead
// and positive angles lying to the right. Where finalKinds is filled, finalCount equals the circle
// speakers plus the LFE slot.
struct Layout {
    int32_t speakers;          // on the circle
    int32_t angles[8];         // degrees, ascending
    int32_t kinds[8];
    bool lfe;                  // an LFE slot after the circle
    int32_t finalKinds[9];     // the device's channel order (empty: keep the circle order)
    int32_t finalCount;
};

const Layout kMono = {1, {0}, {AL_CHANNEL_FRONT_CENTRE}, false, {}, 0};
const Layout kStereo = {2, {-90, 90}, {AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_RIGHT}, false, {}, 0};
const Layout kQuad = {4,
                      {-135, -45, 45, 135},
                      {AL_CHANNEL_BACK_LEFT, AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_RIGHT, AL_CHANNEL_BACK_RIGHT},
                      false,
                      {},
                      0};
const Layout k51 = {5,
                    {-110, -30, 0, 30, 110},
                    {AL_CHANNEL_BACK_LEFT, AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_CENTRE, AL_CHANNEL_FRONT_RIGHT,
                     AL_CHANNEL_BACK_RIGHT},
                    true,
                    {AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_RIGHT, AL_CHANNEL_FRONT_CENTRE, AL_CHANNEL_LFE,
                     AL_CHANNEL_BACK_LEFT, AL_CHANNEL_BACK_RIGHT},
                    6};
const Layout k61 = {6,
                    {-90, -30, 0, 30, 90, 180},
                    {AL_CHANNEL_SIDE_LEFT, AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_CENTRE, AL_CHANNEL_FRONT_RIGHT,
                     AL_CHANNEL_SIDE_RIGHT, AL_CHANNEL_BACK_CENTRE},
                    true,
                    {AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_RIGHT, AL_CHANNEL_FRONT_CENTRE, AL_CHANNEL_LFE,
                     AL_CHANNEL_SIDE_LEFT, AL_CHANNEL_SIDE_RIGHT, AL_CHANNEL_BACK_CENTRE},
                    7};
const Layout k71 = {7,
                    {-150, -90, -30, 0, 30, 90, 150},
                    {AL_CHANNEL_BACK_LEFT, AL_CHANNEL_SIDE_LEFT, AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_CENTRE,
                     AL_CHANNEL_FRONT_RIGHT, AL_CHANNEL_SIDE_RIGHT, AL_CHANNEL_BACK_RIGHT},
                    true,
                    {AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_RIGHT, AL_CHANNEL_FRONT_CENTRE, AL_CHANNEL_LFE,
                     AL_CHANNEL_SIDE_LEFT, AL_CHANNEL_SIDE_RIGHT, AL_CHANNEL_BACK_LEFT, AL_CHANNEL_BACK_RIGHT},
                    8};

// Sample width does not matter here, only the channel arrangement. Null for any other format,
// which ALu_InitSpeakers takes as having no panning speakers.
const Layout* LayoutFor(int32_t format) {
    switch (format) {
        case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32: return &kMono;
        case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16: case AL_FORMAT_STEREO_FLOAT32: return &kStereo;
        case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32: return &kQuad;
        case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32: return &k51;
        case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32: return &k61;
        case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32: return &k71;
        default: return nullptr;
    }
}

// The speaker-angle option: no configuration source exists, so its text is always empty.
const char* ConfigText(const char* /*optionName*/) { return ""; }

}  // namespace

// Angle in radians of table index p, from 0 to 511. Each quarter of the table covers 90 degrees
// and p runs clockwise from the front: 0 is ahead, 64 is 45 degrees right, 128 is right, 256 is
// behind at -180 and 384 is left at -90. Within a quarter p is proportional to x / (x + z) rather
// than to the angle, so atan undoes the cheap index division in ALu_SourceParams.
float ALu_LutAngle(int32_t p) {
    const float fp = static_cast<float>(p);
    if (p < 128) return std::atan(fp / (128.0f - fp));
    if (p < 256) return std::atan((fp - 128.0f) / (256.0f - fp)) + kPi / 2.0f;
    if (p < 384) return std::atan((fp - 256.0f) / (384.0f - fp)) - kPi;
    return std::atan((fp - 384.0f) / (512.0f - fp)) - kPi / 2.0f;
}

// Applies a comma-separated list such as "fl=-45, fr=45" to the default angles, then sorts the
// speakers for ALu_MakePanning. Angles are whole degrees and stored as radians, so -45 becomes
// about -0.785. An entry without an equals sign is skipped silently, and a bad one is reported
// without stopping the rest.
void ALu_SpeakerLayout(const char* optionName, const char* optionText, float* angles, int32_t* kinds, int32_t count) {
    // The parser writes terminators into the text, so it works on a copy, which is cut at 255
    // characters.
    char text[256];
    std::snprintf(text, sizeof text, "%s", optionText != nullptr ? optionText : "");
    char* at = text;
    while (*at != '\0') {
        while (*at == ',' || *at == ' ' || *at == '\t') ++at;
        if (*at == '\0') break;
        char* entryEnd = std::strchr(at, ',');
        if (entryEnd != nullptr) *entryEnd = '\0';
        char* equals = std::strchr(at, '=');
        if (equals != nullptr) {
            char* nameEnd = equals;
            while (nameEnd > at && (nameEnd[-1] == ' ' || nameEnd[-1] == '\t')) --nameEnd;
            *nameEnd = '\0';
            const char* value = equals + 1;
            while (*value == ' ' || *value == '\t') ++value;
            int32_t kind = -1;
            for (const Speaker& s : kSpeakerNames)
                if (std::strcmp(at, s.shortName) == 0 || std::strcmp(at, s.longName) == 0) kind = s.kind;
            // A value with no digits reads as 0, which is a valid angle.
            const long angle = std::strtol(value, nullptr, 10);
            if (kind < 0) {
                MainConsole->Output("Unknown speaker for %s: \"%s\"\n", optionName, at);
            } else if (angle < -180 || angle > 180) {
                MainConsole->Output("Invalid angle for speaker \"%s\": %ld\n", at, angle);
            } else {
                // A known speaker that this layout lacks matches nothing and is ignored without a
                // message.
                for (int32_t i = 0; i < count; ++i)
                    if (kinds[i] == kind) angles[i] = static_cast<float>(angle) * kPi / 180.0f;
            }
        }
        if (entryEnd == nullptr) break;
        at = entryEnd + 1;
    }
    // Selection sort, ascending; among equal angles the earlier speaker stays first.
    for (int32_t i = 0; i < count; ++i) {
        int32_t lowest = i;
        for (int32_t j = i + 1; j < count; ++j)
            if (angles[j] < angles[lowest]) lowest = j;
        if (lowest != i) {
            // Angle and kind are swapped together, since the two arrays describe the same speaker
            // by index.
            std::swap(angles[i], angles[lowest]);
            std::swap(kinds[i], kinds[lowest]);
        }
    }
}

void ALu_InitSpeakers(ALCdevice_struct* device) {
    device->panningSpeakers = 0;
    // Set before the format check, so that ALu_MakePanning clears the old table even when the
    // format has no layout.
    device->panningPending = true;
    const Layout* layout = LayoutFor(device->format);
    if (layout == nullptr) return;
    float* angles = device->panningAngles;
    int32_t* kinds = device->panningKinds;
    const int32_t n = layout->speakers;
    for (int32_t i = 0; i < n; ++i) {
        angles[i] = static_cast<float>(layout->angles[i]) * kPi / 180.0f;
        kinds[i] = layout->kinds[i];
    }
    ALu_SpeakerLayout("layout", ConfigText("layout"), angles, kinds, n);
    // The circle excludes the LFE, which has no direction, while slotCount includes it.
    device->panningSpeakers = n;
    device->slotCount = n + (layout->lfe ? 1 : 0);
    for (int32_t i = 0; i < 9; ++i) device->slotKinds[i] = 0;
    for (int32_t i = 0; i < n; ++i) device->slotKinds[i] = kinds[i];
    if (layout->lfe) device->slotKinds[n] = AL_CHANNEL_LFE;
    // The circle order suits the interval search, not the output. For 5.1 this replaces back-left
    // first with front-left, front-right, front-centre, LFE, back-left, back-right.
    if (layout->finalCount > 0)
        for (int32_t i = 0; i < layout->finalCount; ++i) device->slotKinds[i] = layout->finalKinds[i];
}

// Builds the table once per ALu_InitSpeakers; further calls return at once until the pending flag
// is set again. Rows are indexed by speaker kind, not by slot, so the output order does not affect
// them.
void ALu_MakePanning(ALCdevice_struct* device) {
    if (!device->panningPending) return;
    device->panningPending = false;
    std::memset(device->panning, 0, sizeof device->panning);
    const float* angles = device->panningAngles;
    const int32_t* kinds = device->panningKinds;
    const int32_t n = device->panningSpeakers;
    if (n == 0) return;
    for (int32_t p = 0; p < 512; ++p) {
        float* entry = device->panning[p];
        // A single speaker has no neighbour to pan against, so it gets full gain for every
        // direction.
        if (n == 1) {
            entry[kinds[0]] = 1.0f;
            continue;
        }
        const float theta = ALu_LutAngle(p);
        bool placed = false;
        for (int32_t i = 0; i + 1 < n && !placed; ++i) {
            // The interval is half open, so a direction belongs to one pair, and two speakers at
            // the same angle form an empty interval that never reaches the division below.
            if (angles[i] <= theta && theta < angles[i + 1]) {
                // Maps the position between the two speakers to 0 to 90 degrees, so the squared
                // cosine and sine sum to 1 and power stays constant. In stereo, straight ahead
                // gives t = 45 degrees and about 0.707 on each side.
                const float t = (theta - angles[i]) * (kPi / 2.0f) / (angles[i + 1] - angles[i]);
                entry[kinds[i]] = std::cos(t);
                entry[kinds[i + 1]] = std::sin(t);
                placed = true;
            }
        }
        if (!placed) {
            // The remaining directions lie in the arc from the last speaker round the back to the
            // first. Adding a full turn makes the angles continuous: in stereo, -180 becomes 180,
            // halfway between 90 and 270, and both sides again get about 0.707.
            const float wrapped = theta < angles[0] ? theta + 2.0f * kPi : theta;
            const float t = (wrapped - angles[n - 1]) * (kPi / 2.0f) / (angles[0] + 2.0f * kPi - angles[n - 1]);
            entry[kinds[n - 1]] = std::cos(t);
            entry[kinds[0]] = std::sin(t);
        }
    }
}

void ALu_InitPanning(ALCdevice_struct* device) {
    ALu_InitSpeakers(device);
    ALu_MakePanning(device);
}

// Weight of one stereo input channel in one output slot, without any panning; channel 0 is left
// and any other value is right. On a mono device each side counts half, so two equal full-scale
// channels sum to full scale rather than double.
float ALu_StereoWeight(int32_t deviceChannels, int32_t inputChannel, int32_t slot) {
    const bool left = inputChannel == 0;
    switch (deviceChannels) {
        case 1: return slot == 0 ? 0.5f : 0.0f;
        case 2: return slot == (left ? 0 : 1) ? 1.0f : 0.0f;
        case 4: return slot == (left ? 0 : 1) || slot == (left ? 2 : 3) ? 1.0f : 0.0f;
        case 6:
            // Slots 2 and 3 are the front centre and the LFE in the 5.1 and 7.1 orders; they take
            // half of each side.
            if (slot == 2 || slot == 3) return 0.5f;
            return slot == (left ? 0 : 1) || slot == (left ? 4 : 5) ? 1.0f : 0.0f;
        case 8:
            if (slot == 2 || slot == 3) return 0.5f;
            return slot == (left ? 0 : 1) || slot == (left ? 4 : 5) || slot == (left ? 6 : 7) ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

void ALu_SourceParams(const ALSource* s, const ALContext* c, const ALCdevice_struct* device, float gain,
                      ALuParams* out) {
    const ALListenerState& l = c->listener;
    float p[3], v[3], dir[3], lv[3];
    // A relative source is already in listener space, so its vectors are used unchanged and the
    // listener counts as standing still.
    if (s->relative) {
        std::memcpy(p, s->position, sizeof p);
        std::memcpy(v, s->velocity, sizeof v);
        std::memcpy(dir, s->direction, sizeof dir);
        lv[0] = lv[1] = lv[2] = 0.0f;
    } else {
        float at[3] = {l.at[0], l.at[1], l.at[2]}, up[3] = {l.up[0], l.up[1], l.up[2]}, right[3];
        Normalise(at);
        Normalise(up);
        // At (0, 0, -1) with up (0, 1, 0) gives right (1, 0, 0).
        Cross(at, up, right);
        Normalise(right);
        const float rel[3] = {s->position[0] - l.position[0], s->position[1] - l.position[1],
                              s->position[2] - l.position[2]};
        // Only the position is taken relative to the listener; velocities and the direction are
        // just rotated. A source 5 units ahead ends up at (0, 0, -5).
        ToListener(rel, right, up, at, p);
        ToListener(s->velocity, right, up, at, v);
        ToListener(s->direction, right, up, at, dir);
        ToListener(l.velocity, right, up, at, lv);
    }
    const float d = std::sqrt(Dot(p, p));
    // Unit vector from the source to the listener, used by both the cone and the doppler. It stays
    // zero when the two coincide, which leaves the pitch unchanged.
    float u[3] = {-p[0], -p[1], -p[2]};
    if (d > 0.0f) {
        u[0] /= d;
        u[1] /= d;
        u[2] /= d;
    }
    const float m = std::fmax(d, s->referenceDistance);
    const float att = Attenuation(s, d);
    const float cone = Cone(s, u, dir);
    // The minimum is applied after the maximum, so it wins if the two conflict. The listener gain
    // comes last, so a listener gain of 0 silences even a source with a minimum gain.
    float g = std::fmin(att * gain * cone, s->maxGain);
    g = std::fmax(g, s->minGain) * l.gain;
    for (float& slot : out->gains) slot = 0.0f;
    const int32_t slots = device->slotCount < 9 ? device->slotCount : 9;
    // A direct source skips panning and doppler: each slot gets the same gain, though distance and
    // cone still count.
    if (s->direct) {
        out->pitchFactor = 1.0f;
        for (int32_t i = 0; i < slots; ++i) out->gains[i] = g;
        return;
    }
    const float f = s->dopplerFactor * c->dopplerFactor;
    if (f == 0.0f) {
        out->pitchFactor = 1.0f;
    } else {
        const float sound = c->speedOfSound * c->dopplerVelocity;
        const float limit = sound / f;
        const float vs = ClampVelocity(Dot(u, v), limit);
        const float vl = ClampVelocity(Dot(u, lv), limit);
        // Speeds are positive along the line from source to listener. With a sound speed of 340
        // and a factor of 1, a source approaching at 34 gives 340 / 306, about 1.11, and so a
        // higher pitch.
        out->pitchFactor = (sound - f * vl) / (sound - f * vs);
    }
    float x = p[0], z = p[2];
    // Dividing by the larger of distance and reference distance leaves a vector shorter than 1
    // when the source is close, which the spread below relies on.
    if (m > 0.0f) {
        x /= m;
        z /= m;
    }
    const float ax = std::fabs(x), az = std::fabs(z);
    // Rounded index within the front right quarter; the next two lines mirror it to the back and
    // to the left. Directly left gives 128, then 512 - 128 = 384.
    int32_t pos = ax + az > 0.0f ? static_cast<int32_t>(ax * 128.0f / (ax + az) + 0.5f) : 0;
    if (-z < 0.0f) pos = 256 - pos;
    if (x < 0.0f) pos = 512 - pos;
    // Just left of straight ahead can round to 512, which has to wrap to 0.
    pos = ((pos % 512) + 512) % 512;
    const float planar = std::sqrt(x * x + z * z);
    // What the horizontal length lacks, because the source is near or above or below, is spread
    // evenly over the slots. In stereo, a source to the right at half the reference distance gets
    // 0.5 + 0.354 on the right and 0.354 on the left, before g.
    const float spread = (1.0f - planar) / std::sqrt(static_cast<float>(device->slotCount));
    for (int32_t i = 0; i < slots; ++i) {
        const int32_t kind = device->slotKinds[i];
        // The LFE has no direction and takes the full gain.
        out->gains[i] = kind == AL_CHANNEL_LFE ? g : (device->panning[pos][kind] * planar + spread) * g;
    }
}
