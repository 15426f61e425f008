// json_reader.cpp - the JSON skeleton description into skeleton data. Damage (broken JSON, names
// of missing bones, slots, regions or events, indexes out of range) ends the read with a message;
// nothing is trusted before it is checked.
#include "draw/skeleton/kit/json_reader.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "draw/skeleton/kit/animation.h"

namespace skel {

namespace {

// Beyond these a description is damaged (or hostile), not art.
constexpr size_t kMaxItems = 1 << 16;      // bones, slots, skins, keys of one timeline...
// ReadAttachment checks vertex counts against this before it narrows triangle indexes to uint16_t,
// so the largest index, 65534, still fits.
constexpr size_t kMaxVertices = 65535;     // mesh vertices (16-bit triangle indexes)

// Carries the message from wherever the damage is found up to SkeletonJson::Read, which stores it
// as the error and drops the half-built data.
struct JsonFail {
    std::string what;
};

// Being noreturn lets value-returning functions such as ParseInherit end in a call to it, and lets
// callers use a checked value straight after the test.
[[noreturn]] void Fail(const std::string& what) { throw JsonFail{what}; }

using Json = json_object;

// Gives null for a missing key, for a parent that is null or not an object, and for a JSON null,
// so calls can be chained without checks. The result is borrowed from the tree and must not be
// released.
Json* Get(Json* o, const char* key) {
    Json* v = nullptr;
    if (o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v)) return v;
    return nullptr;
}

bool IsNumber(Json* v) { return v && (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)); }

// A missing value or one of another type quietly takes the fallback, while a number that is not
// finite or is beyond 1e30 ends the read. That limit lies inside the float range, so the cast is
// well defined.
float Num(Json* o, const char* key, float fallback) {
    Json* v = Get(o, key);
    if (!IsNumber(v)) return fallback;
    const double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 1e30) Fail(std::string("Invalid number: ") + key);
    return static_cast<float>(d);
}

// The range test is written so that NaN fails it too, and it keeps the cast defined. Fractions are
// cut toward zero: 2.9 becomes 2 and -2.9 becomes -2.
int32_t Int(Json* o, const char* key, int32_t fallback) {
    Json* v = Get(o, key);
    if (!IsNumber(v)) return fallback;
    const double d = json_object_get_double(v);
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) Fail(std::string("Invalid integer: ") + key);
    return static_cast<int32_t>(d);
}

// Only a real JSON boolean counts; a number such as 1 or the text "true" gives the fallback.
bool Bool(Json* o, const char* key, bool fallback) {
    Json* v = Get(o, key);
    return v && json_object_is_type(v, json_type_boolean) ? json_object_get_boolean(v) != 0 : fallback;
}

bool HasString(Json* o, const char* key) {
    Json* v = Get(o, key);
    return v && json_object_is_type(v, json_type_string);
}

// Copies by the stored length rather than up to the first zero byte, and the copy outlives the
// JSON tree.
std::string Str(Json* o, const char* key, const std::string& fallback) {
    Json* v = Get(o, key);
    if (!v || !json_object_is_type(v, json_type_string)) return fallback;
    return std::string(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)));
}

// Anything that is not an array counts as empty, so optional lists need no check of their own. The
// limit here is 65536 * 64 = 4194304, wide enough for number lists; lists of bones, slots or keys
// are held to kMaxItems by their readers.
size_t Length(Json* array) {
    if (!array || !json_object_is_type(array, json_type_array)) return 0;
    const size_t n = json_object_array_length(array);
    if (n > kMaxItems * 64) Fail("Too many items in a list");
    return n;
}

Json* At(Json* array, size_t i) { return json_object_array_get_idx(array, i); }

// Stricter than Num: a list element has no fallback, because a skipped or replaced number would
// shift or distort the vertex data around it.
float ArrayNum(Json* array, size_t i) {
    Json* v = At(array, i);
    if (!IsNumber(v)) Fail("A number list holds something else");
    const double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 1e30) Fail("Invalid number in a list");
    return static_cast<float>(d);
}

// A missing list gives an empty vector, so callers that need numbers must check the size
// themselves.
std::vector<float> Floats(Json* array) {
    std::vector<float> out(Length(array));
    for (size_t i = 0; i < out.size(); ++i) out[i] = ArrayNum(array, i);
    return out;
}

// Gives -1 for a character that is not a hex digit, which ParseColor turns into a failure.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "RRGGBBAA" or "RRGGBB" (alpha 1).
Color ParseColor(const std::string& text, bool withAlpha) {
    // Characters past the needed digits are ignored, so an eight-digit text read without alpha
    // uses its first six. Too few digits fail. "80" becomes 128 / 255, about 0.502.
    Color c;
    float* ch[4] = {&c.r, &c.g, &c.b, &c.a};
    const size_t n = withAlpha ? 4 : 3;
    if (text.size() < n * 2) Fail("Invalid colour: " + text);
    for (size_t i = 0; i < n; ++i) {
        const int hi = HexDigit(text[i * 2]), lo = HexDigit(text[i * 2 + 1]);
        if (hi < 0 || lo < 0) Fail("Invalid colour: " + text);
        *ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return c;
}

// The fallback is for a missing colour only: a text that is there but malformed still ends the
// read, and it needs all eight digits.
Color ColorOr(Json* o, const char* key, Color fallback) {
    return HasString(o, key) ? ParseColor(Str(o, key, ""), true) : fallback;
}

// Objects iterate in document order (json-c keeps insertion order).
template <typename F>
void ForEach(Json* object, F f) {
    if (!object || !json_object_is_type(object, json_type_object)) return;
    size_t n = 0;
    json_object_object_foreach(object, key, value) {
        // Counts while it walks, so an oversized object stops at 262144 entries. The callback may
        // throw through this loop, which holds nothing that needs freeing by hand.
        if (++n > kMaxItems * 4) Fail("Too many entries in an object");
        f(std::string(key), value);
    }
}

// Which format the description follows. The defaults stand when it names no version, so such a
// file is read by the rules before 4.
struct Family {
    int major = 3, minor = 8;
    bool V4() const { return major >= 4; }
};

// An unknown mode ends the read, since a bone posed by the wrong rule would misplace everything
// under it.
Inherit ParseInherit(const std::string& s) {
    if (s == "onlyTranslation") return Inherit::OnlyTranslation;
    if (s == "noRotationOrReflection") return Inherit::NoRotationOrReflection;
    if (s == "noScale") return Inherit::NoScale;
    if (s == "noScaleOrReflection") return Inherit::NoScaleOrReflection;
    if (s == "normal" || s.empty()) return Inherit::Normal;
    Fail("Unknown bone inherit mode: " + s);
}

// Unlike ParseInherit, an unknown name is accepted and drawn as Normal.
BlendMode ParseBlend(const std::string& s) {
    if (s == "additive") return BlendMode::Additive;
    if (s == "multiply") return BlendMode::Multiply;
    if (s == "screen") return BlendMode::Screen;
    return BlendMode::Normal;
}

// ---- curves ----

// A key's curve as written: none, stepped, or numbers (normalised 0..1 up to 3.x, in time and
// value units in 4.x) to be turned into time/value control points once the next key is known.
struct RawCurve {
    // Linear is the starting state, so a key without a usable curve needs no further handling.
    uint8_t kind = CURVE_LINEAR;
    std::vector<float> numbers;
};

RawCurve ReadCurve(Json* key, const Family& family) {
    RawCurve c;
    Json* v = Get(key, "curve");
    if (!v) return c;
    if (json_object_is_type(v, json_type_string)) {
        // Any other text leaves the key linear.
        if (std::strcmp(json_object_get_string(v), "stepped") == 0) c.kind = CURVE_STEPPED;
        return c;
    }
    if (json_object_is_type(v, json_type_array)) {
        c.numbers = Floats(v);
        // One channel needs four numbers, two control points of x and y. A shorter list cannot
        // make a curve and falls back to linear.
        c.kind = c.numbers.size() >= 4 ? CURVE_BEZIER : CURVE_LINEAR;
        return c;
    }
    // The older spread-out form: the first number sits in "curve" and the others in c2 to c4, each
    // with its own default. A key with only "curve": 0.25 gives 0.25, 0, 1, 1.
    if (IsNumber(v) && !family.V4()) {
        c.numbers = {static_cast<float>(json_object_get_double(v)), Num(key, "c2", 0), Num(key, "c3", 1), Num(key, "c4", 1)};
        c.kind = CURVE_BEZIER;
    }
    return c;
}

// Control points of every key in time/value units. `progress`: the values are key indexes and
// the curve's y numbers are 0..1 progress (deform keys).
void FinishCurves(CurveTimeline* t, const std::vector<RawCurve>& raw, const Family& family, bool progress) {
    // Runs once all keys are added, because it indexes the timeline's times, values, curves and
    // control points for every raw entry and needs the following key's time and value.
    const size_t n = static_cast<size_t>(t->channels);
    for (size_t k = 0; k < raw.size(); ++k) {
        t->curves[k] = raw[k].kind;
        if (raw[k].kind != CURVE_BEZIER) continue;
        // The last key has nothing to curve toward, so it is made linear; this also keeps k + 1
        // below inside the arrays.
        if (k + 1 >= raw.size()) {
            t->curves[k] = CURVE_LINEAR;
            continue;
        }
        const float t0 = t->times[k], t1 = t->times[k + 1];
        for (size_t ch = 0; ch < n; ++ch) {
            const float v0 = t->values[k * n + ch], v1 = t->values[(k + 1) * n + ch];
            const std::vector<float>& c = raw[k].numbers;
            float* out = &t->bezier[(k * n + ch) * 4];
            const bool absolute = family.V4();
            // From 4 on each channel has its own four numbers, one after the other; before that
            // all channels share the first four.
            const size_t at = absolute ? ch * 4 : 0;
            // The kind is stored per key, not per channel, so one channel without numbers makes
            // the whole key linear. A 4.x key with two channels needs eight numbers.
            if (at + 3 >= c.size()) {
                t->curves[k] = CURVE_LINEAR;
                break;
            }
            for (int p = 0; p < 2; ++p) {
                const float cx = c[at + static_cast<size_t>(p) * 2], cy = c[at + static_cast<size_t>(p) * 2 + 1];
                // Older numbers are fractions of the way to the next key. Between times 1 and 3
                // and values 10 and 20, the numbers 0.25, 0, 0.75, 1 become the points (1.5, 10)
                // and (2.5, 20).
                out[p * 2] = absolute ? cx : t0 + cx * (t1 - t0);
                // Deform keys keep the fraction in every version, since their values are key
                // indexes: a y of 0.5 between keys 2 and 3 becomes 2.5.
                out[p * 2 + 1] = absolute && !progress ? cy : v0 + cy * (v1 - v0);
            }
        }
    }
}

// Equal times are allowed, going back is not. Callers start with last = 0, so a negative first
// time fails, and so does a key without a time after a later one.
float KeyTime(Json* key, float last) {
    const float t = Num(key, "time", 0);
    if (t < last) Fail("Keys out of time order");
    return t;
}

// Builds the data for one description and is then thrown away. The Read methods add straight to
// m_data and report damage by throwing, so a failed run leaves it half filled for the caller to
// discard. Names are turned into indexes on the way, which is why the order of the sections in
// Read matters.
class JsonReaderImpl {
public:
    JsonReaderImpl(const AtlasAttachmentLoader& loader, SkeletonData* data) : m_loader(loader), m_data(data) {}
    void Read(Json* root);

private:
    void ReadBones(Json* bones);
    void ReadSlots(Json* slots);
    void ReadSkins(Json* skins);
    void ReadConstraints(Json* root);
    void ReadSkinConstraints(Json* map, Skin* skin);
    std::vector<int32_t> ConstraintBones(Json* map, const std::string& name);
    void ReadConstraintTimelines(Json* map, Animation* anim, float* duration);
    void ReadSkin(const std::string& name, Json* attachments, Json* bones);
    std::unique_ptr<Attachment> ReadAttachment(Json* map, int32_t slot, const std::string& key, Skin* skin);
    void ReadVertices(Json* map, VertexAttachment* a, size_t vertexCount);
    void ReadEvents(Json* events);
    void ReadAnimation(const std::string& name, Json* map);
    void ReadBoneTimelines(Json* bones, Animation* anim, float* duration);
    void ReadSlotTimelines(Json* slots, Animation* anim, float* duration);
    void ReadDeform(Json* skins, bool nested, Animation* anim, float* duration);
    void ReadDrawOrder(Json* keys, Animation* anim, float* duration);
    void ReadEventKeys(Json* keys, Animation* anim, float* duration);
    void ReadCurveKeys(Json* keys, CurveTimeline* t, const std::vector<std::pair<const char*, float>>& fields,
                       float* duration, bool angle);
    void ReadColorKeys(Json* keys, ColorTimeline* t, const char* lightKey, bool lightAlpha, const char* darkKey,
                       bool alphaOnly, float* duration);

    // Finds only bones that are already read. The index it returns can be used on the bones list
    // without another check.
    int32_t BoneIndex(const std::string& name) const {
        const int32_t i = m_data->FindBone(name);
        if (i < 0) Fail("Bone not found: " + name);
        return i;
    }
    int32_t SlotIndex(const std::string& name) const {
        const int32_t i = m_data->FindSlot(name);
        if (i < 0) Fail("Slot not found: " + name);
        return i;
    }

    // A mesh that borrows another's geometry, noted while skins are read and joined at the end of
    // ReadSkins, since the parent may stand in a later skin. `mesh` is not owned here; the skin
    // holds the attachment.
    struct LinkedMesh {
        MeshAttachment* mesh;
        std::string skin, parent;
        int32_t slot;
    };

    const AtlasAttachmentLoader& m_loader;
    SkeletonData* m_data;
    // Set by Read before any section is read; the key names, mixes and curves all depend on it.
    Family m_family;
    std::vector<LinkedMesh> m_linked;
};

void JsonReaderImpl::Read(Json* root) {
    // Without this check Get would treat a wrong root as an object with no keys, and the only
    // complaint would be about missing bones.
    if (!root || !json_object_is_type(root, json_type_object)) Fail("The skeleton description is not a JSON object");
    Json* skeleton = Get(root, "skeleton");
    if (skeleton) {
        m_data->hash = Str(skeleton, "hash", "");
        m_data->version = Str(skeleton, "spine", "");
        m_data->x = Num(skeleton, "x", 0);
        m_data->y = Num(skeleton, "y", 0);
        m_data->width = Num(skeleton, "width", 0);
        m_data->height = Num(skeleton, "height", 0);
        m_data->fps = Num(skeleton, "fps", 30);
        m_data->imagesPath = Str(skeleton, "images", "");
        m_data->audioPath = Str(skeleton, "audio", "");
    }
    if (!m_data->version.empty()) {
        // Takes the leading digits of each part: "4.1.23" gives major 4 and minor 1, and "4" alone
        // gives minor 0.
        m_family.major = std::atoi(m_data->version.c_str());
        const size_t dot = m_data->version.find('.');
        m_family.minor = dot == std::string::npos ? 0 : std::atoi(m_data->version.c_str() + dot + 1);
    }
    // The order follows the references: slots name bones, constraints name bones and slots, skins
    // name all of these, and animations name all of these and skins and events. Moving a section
    // earlier would make its lookups fail.
    ReadBones(Get(root, "bones"));
    ReadSlots(Get(root, "slots"));
    ReadConstraints(root);
    ReadSkins(Get(root, "skins"));
    ReadEvents(Get(root, "events"));
    ForEach(Get(root, "animations"), [&](const std::string& name, Json* map) { ReadAnimation(name, map); });
}

void JsonReaderImpl::ReadBones(Json* bones) {
    const size_t n = Length(bones);
    if (n > kMaxItems) Fail("Too many bones");
    for (size_t i = 0; i < n; ++i) {
        Json* b = At(bones, i);
        BoneData d;
        // The index is the place in the list, and the other sections refer to bones by it.
        d.index = static_cast<int32_t>(i);
        if (!HasString(b, "name")) Fail("A bone has no name");
        d.name = Str(b, "name", "");
        if (HasString(b, "parent")) {
            // Searches only the bones already added, so a parent always comes before its children
            // and no bone can be its own ancestor. Code that walks the list in order meets each
            // parent first.
            d.parent = m_data->FindBone(Str(b, "parent", ""));
            if (d.parent < 0) Fail("Parent bone not found: " + Str(b, "parent", ""));
        } else if (i > 0) {
            // Only the first bone may stand without a parent, so the skeleton has exactly one
            // root.
            Fail("Bone without a parent after the root: " + d.name);
        }
        d.length = Num(b, "length", 0);
        d.x = Num(b, "x", 0);
        d.y = Num(b, "y", 0);
        d.rotation = Num(b, "rotation", 0);
        d.scaleX = Num(b, "scaleX", 1);
        d.scaleY = Num(b, "scaleY", 1);
        d.shearX = Num(b, "shearX", 0);
        d.shearY = Num(b, "shearY", 0);
        // "inherit" wins over "transform", two names for the same setting; without either the bone
        // is Normal.
        d.inherit = ParseInherit(Str(b, "inherit", Str(b, "transform", "normal")));
        // Older descriptions use two flags instead of a mode. One of them is enough to replace the
        // mode read above, and the other then counts as true.
        if (Get(b, "inheritRotation") || Get(b, "inheritScale")) {
            const bool rot = Bool(b, "inheritRotation", true), scale = Bool(b, "inheritScale", true);
            // Rotation without scale gives NoScale, scale without rotation gives
            // NoRotationOrReflection, and neither leaves OnlyTranslation.
            d.inherit = rot && scale ? Inherit::Normal
                        : rot        ? Inherit::NoScale
                        : scale      ? Inherit::NoRotationOrReflection
                                     : Inherit::OnlyTranslation;
        }
        d.skinRequired = Bool(b, "skin", false);
        m_data->bones.push_back(std::move(d));
    }
    // A missing bone list ends up here too, since it reads as an empty one.
    if (m_data->bones.empty()) Fail("The skeleton has no bones");
}

// The bones a constraint moves, as indexes in the order written. That order matters: IK takes the
// first as the parent, and a path places its bones one after another.
std::vector<int32_t> JsonReaderImpl::ConstraintBones(Json* map, const std::string& name) {
    Json* names = Get(map, "bones");
    const size_t n = Length(names);
    // A missing or misspelt list has length 0 and fails here, so ApplyIk and the others can count
    // on at least one bone.
    if (n == 0 || n > kMaxItems) Fail("A constraint without bones or with too many: " + name);
    std::vector<int32_t> bones;
    for (size_t i = 0; i < n; ++i) {
        Json* b = At(names, i);
        if (!b || !json_object_is_type(b, json_type_string)) Fail("A constraint bone is not a name: " + name);
        bones.push_back(BoneIndex(json_object_get_string(b)));
    }
    return bones;
}

void JsonReaderImpl::ReadConstraints(Json* root) {
    const bool v4 = m_family.V4();
    // What every kind of constraint starts with.
    auto ReadHead = [this](Json* map, auto& d) {
        d.name = Str(map, "name", "");
        d.order = Int(map, "order", 0);
        d.skinRequired = Bool(map, "skin", false);
        d.bones = ConstraintBones(map, d.name);
    };
    Json* ik = Get(root, "ik");
    if (Length(ik) > kMaxItems) Fail("Too many IK constraints");
    for (size_t i = 0; i < Length(ik); ++i) {
        Json* map = At(ik, i);
        IkConstraintData d;
        ReadHead(map, d);
        if (d.bones.size() > 2) Fail("An IK constraint takes one or two bones: " + d.name);
        // ApplyIk solves a triangle whose second side hangs directly from the first bone, so a
        // grandchild or an unrelated bone cannot be used. The indexes were checked by
        // ConstraintBones, so the lookup stays in range.
        if (d.bones.size() == 2 && m_data->bones[static_cast<size_t>(d.bones[1])].parent != d.bones[0])
            Fail("The second IK bone is not a child of the first: " + d.name);
        d.target = BoneIndex(Str(map, "target", ""));
        d.mix = Num(map, "mix", 1);
        d.softness = Num(map, "softness", 0);
        // Stored as a sign because ApplyIk multiplies the bend angle by it.
        d.bendDirection = Bool(map, "bendPositive", true) ? 1 : -1;
        d.compress = Bool(map, "compress", false);
        d.stretch = Bool(map, "stretch", false);
        d.uniform = Bool(map, "uniform", false);
        m_data->ikConstraints.push_back(std::move(d));
    }
    Json* transform = Get(root, "transform");
    if (Length(transform) > kMaxItems) Fail("Too many transform constraints");
    for (size_t i = 0; i < Length(transform); ++i) {
        Json* map = At(transform, i);
        TransformConstraintData d;
        ReadHead(map, d);
        d.target = BoneIndex(Str(map, "target", ""));
        d.offsetRotation = Num(map, "rotation", 0);
        d.offsetX = Num(map, "x", 0);
        d.offsetY = Num(map, "y", 0);
        // Scale offsets start at 0, not 1, because ApplyTransform adds them to the target's scale.
        d.offsetScaleX = Num(map, "scaleX", 0);
        d.offsetScaleY = Num(map, "scaleY", 0);
        d.offsetShearY = Num(map, "shearY", 0);
        d.local = Bool(map, "local", false);
        d.relative = Bool(map, "relative", false);
        // From 4 on the axes have separate mixes; before that one number serves both.
        if (v4) {
            d.mixRotate = Num(map, "mixRotate", 1);
            d.mixX = Num(map, "mixX", 1);
            // A missing y mix follows x, not 1: with mixX 0.5 and no mixY both axes move half way.
            d.mixY = Num(map, "mixY", d.mixX);
            d.mixScaleX = Num(map, "mixScaleX", 1);
            d.mixScaleY = Num(map, "mixScaleY", d.mixScaleX);
            d.mixShearY = Num(map, "mixShearY", 1);
        } else {
            d.mixRotate = Num(map, "rotateMix", 1);
            d.mixX = d.mixY = Num(map, "translateMix", 1);
            d.mixScaleX = d.mixScaleY = Num(map, "scaleMix", 1);
            d.mixShearY = Num(map, "shearMix", 1);
        }
        m_data->transformConstraints.push_back(std::move(d));
    }
    Json* path = Get(root, "path");
    if (Length(path) > kMaxItems) Fail("Too many path constraints");
    for (size_t i = 0; i < Length(path); ++i) {
        Json* map = At(path, i);
        PathConstraintData d;
        ReadHead(map, d);
        // A path constraint aims at a slot, not a bone: the path is whatever path attachment that
        // slot shows when the constraint is applied.
        d.target = SlotIndex(Str(map, "target", ""));
        // The modes written here are optional, but a mode that is present and unknown ends the
        // read instead of falling back to the default.
        const std::string position = Str(map, "positionMode", "percent");
        if (position == "fixed") d.positionMode = PositionMode::Fixed;
        else if (position != "percent") Fail("Unknown path position mode: " + position);
        const std::string spacing = Str(map, "spacingMode", "length");
        if (spacing == "fixed") d.spacingMode = SpacingMode::Fixed;
        else if (spacing == "percent") d.spacingMode = SpacingMode::Percent;
        else if (spacing == "proportional") d.spacingMode = SpacingMode::Proportional;
        else if (spacing != "length") Fail("Unknown path spacing mode: " + spacing);
        const std::string rotate = Str(map, "rotateMode", "tangent");
        if (rotate == "chain") d.rotateMode = RotateMode::Chain;
        else if (rotate == "chainScale") d.rotateMode = RotateMode::ChainScale;
        else if (rotate != "tangent") Fail("Unknown path rotate mode: " + rotate);
        d.offsetRotation = Num(map, "rotation", 0);
        d.position = Num(map, "position", 0);
        d.spacing = Num(map, "spacing", 0);
        if (v4) {
            d.mixRotate = Num(map, "mixRotate", 1);
            d.mixX = Num(map, "mixX", 1);
            d.mixY = Num(map, "mixY", d.mixX);
        } else {
            // The older names, with one translate mix for both axes.
            d.mixRotate = Num(map, "rotateMix", 1);
            d.mixX = d.mixY = Num(map, "translateMix", 1);
        }
        m_data->pathConstraints.push_back(std::move(d));
    }
}

void JsonReaderImpl::ReadConstraintTimelines(Json* map, Animation* anim, float* duration) {
    const bool v4 = m_family.V4();
    // NaN marks a field that takes the value of the field before it; ReadCurveKeys looks for it.
    // Num turns away NaN in the file, so the mark cannot be mistaken for data.
    const float same = std::nanf("");
    // Gives the constraint's place in its list, which the timeline stores. The first match wins if
    // two share a name.
    const auto constraintIndex = [](const auto& list, const std::string& name, const char* kind) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name) return static_cast<int32_t>(i);
        Fail(std::string(kind) + " constraint not found: " + name);
    };
    ForEach(Get(map, "ik"), [&](const std::string& name, Json* keys) {
        auto t = std::make_unique<IkConstraintTimeline>(constraintIndex(m_data->ikConstraints, name, "IK"));
        // The fields fill the timeline's channels in this order, so the list must keep the order
        // in which the timeline reads them.
        ReadCurveKeys(keys, t.get(), {{"mix", 1}, {"softness", 0}}, duration, false);
        // These flags cannot be blended, so they are kept beside the curve values with one entry
        // per key. ReadCurveKeys has already refused an empty or oversized list.
        for (size_t i = 0; i < Length(keys); ++i) {
            Json* key = At(keys, i);
            t->bendDirections.push_back(Bool(key, "bendPositive", true) ? 1 : -1);
            t->compress.push_back(Bool(key, "compress", false));
            t->stretch.push_back(Bool(key, "stretch", false));
        }
        anim->timelines.push_back(std::move(t));
    });
    ForEach(Get(map, "transform"), [&](const std::string& name, Json* keys) {
        auto t = std::make_unique<TransformConstraintTimeline>(
            constraintIndex(m_data->transformConstraints, name, "Transform"));
        // Both branches fill the same six channels. The older one names translateMix and scaleMix
        // twice, so that one number reaches both x and y.
        if (v4)
            ReadCurveKeys(keys, t.get(),
                          {{"mixRotate", 1}, {"mixX", 1}, {"mixY", same}, {"mixScaleX", 1}, {"mixScaleY", same}, {"mixShearY", 1}},
                          duration, false);
        else
            ReadCurveKeys(keys, t.get(),
                          {{"rotateMix", 1}, {"translateMix", 1}, {"translateMix", 1}, {"scaleMix", 1}, {"scaleMix", 1},
                           {"shearMix", 1}},
                          duration, false);
        anim->timelines.push_back(std::move(t));
    });
    ForEach(Get(map, "path"), [&](const std::string& name, Json* kinds) {
        const int32_t index = constraintIndex(m_data->pathConstraints, name, "Path");
        // Paths have one level more than the others: constraint name, then kind of timeline, then
        // keys.
        ForEach(kinds, [&](const std::string& kind, Json* keys) {
            std::unique_ptr<PathConstraintTimeline> t;
            if (kind == "position" || kind == "spacing") {
                t = std::make_unique<PathConstraintTimeline>(index, kind == "position" ? PathProperty::Position
                                                                                        : PathProperty::Spacing);
                // Before 4 the number is stored under the timeline's own name, "position" or
                // "spacing"; later it is "value".
                ReadCurveKeys(keys, t.get(), {{v4 ? "value" : kind.c_str(), 0}}, duration, false);
            } else if (kind == "mix") {
                t = std::make_unique<PathConstraintTimeline>(index, PathProperty::Mix);
                if (v4) ReadCurveKeys(keys, t.get(), {{"mixRotate", 1}, {"mixX", 1}, {"mixY", same}}, duration, false);
                else ReadCurveKeys(keys, t.get(), {{"rotateMix", 1}, {"translateMix", 1}, {"translateMix", 1}}, duration, false);
            } else {
                Fail("Unknown path constraint timeline: " + kind);
            }
            anim->timelines.push_back(std::move(t));
        });
    });
}

void JsonReaderImpl::ReadSlots(Json* slots) {
    const size_t n = Length(slots);
    if (n > kMaxItems) Fail("Too many slots");
    for (size_t i = 0; i < n; ++i) {
        Json* s = At(slots, i);
        SlotData d;
        // Slots keep their place in the list as their index; constraints, skins and timelines use
        // it.
        d.index = static_cast<int32_t>(i);
        if (!HasString(s, "name")) Fail("A slot has no name");
        d.name = Str(s, "name", "");
        const std::string bone = Str(s, "bone", "");
        d.bone = m_data->FindBone(bone);
        if (d.bone < 0) Fail("Slot bone not found: " + bone);
        d.color = ColorOr(s, "color", Color{});
        if (HasString(s, "dark")) {
            // Two-colour tinting is on only when a dark colour is written. It has no alpha of its
            // own, so that is set to 1.
            d.dark = ParseColor(Str(s, "dark", ""), false);
            d.dark.a = 1;
            d.hasDark = true;
        }
        // Kept apart from the name, so that a slot with no attachment differs from one whose
        // attachment has an odd name.
        d.hasAttachment = HasString(s, "attachment");
        d.attachmentName = Str(s, "attachment", "");
        d.blend = ParseBlend(Str(s, "blend", "normal"));
        m_data->slots.push_back(std::move(d));
    }
}

void JsonReaderImpl::ReadSkins(Json* skins) {
    // Two layouts: an object from skin name to attachments, or a list of objects that can also
    // carry bones and constraints.
    if (skins && json_object_is_type(skins, json_type_object)) {
        ForEach(skins, [&](const std::string& name, Json* map) { ReadSkin(name, map, nullptr); });
    } else {
        const size_t n = Length(skins);
        if (n > kMaxItems) Fail("Too many skins");
        for (size_t i = 0; i < n; ++i) {
            Json* s = At(skins, i);
            if (!HasString(s, "name")) Fail("A skin has no name");
            ReadSkin(Str(s, "name", ""), Get(s, "attachments"), Get(s, "bones"));
            // ReadSkin has just added its skin at the end of the list, so back() is the one this
            // entry describes.
            ReadSkinConstraints(s, m_data->skins.back().get());
        }
    }
    // Runs after all skins are loaded, so a linked mesh may name a parent in a skin that comes
    // later.
    for (const LinkedMesh& l : m_linked) {
        // No skin name means the default skin, which must then exist. The parent is looked up in
        // the same slot as the linked mesh.
        Skin* skin = l.skin.empty() ? m_data->defaultSkin : m_data->FindSkin(l.skin);
        if (!skin) Fail("Skin not found: " + l.skin);
        Attachment* parent = skin->GetAttachment(l.slot, l.parent);
        if (!parent || parent->Type() != AttachmentType::Mesh) Fail("Parent mesh not found: " + l.parent);
        const auto* mesh = static_cast<const MeshAttachment*>(parent);
        if (mesh->parentMesh) Fail("A linked mesh's parent is itself linked: " + l.parent);
        l.mesh->SetParentMesh(mesh);
        // ReadAttachment leaves linked meshes without UVs, since they have none of their own until
        // the parent is set; they are worked out here instead.
        l.mesh->UpdateUVs();
    }
    m_linked.clear();
}

// Turns the names in a skin's lists into places in the constraint lists, which is why the
// constraints are read before the skins.
void JsonReaderImpl::ReadSkinConstraints(Json* map, Skin* skin) {
    const auto read = [&](const char* key, const auto& list, std::vector<int32_t>* out) {
        Json* names = Get(map, key);
        for (size_t i = 0, n = Length(names); i < n; ++i) {
            Json* v = At(names, i);
            if (!v || !json_object_is_type(v, json_type_string)) Fail("A skin's constraint list holds something else");
            const std::string name = json_object_get_string(v);
            size_t k = 0;
            while (k < list.size() && list[k].name != name) ++k;
            // The search ran off the end, so no constraint has that name.
            if (k == list.size()) Fail("Skin constraint not found: " + name);
            out->push_back(static_cast<int32_t>(k));
        }
    };
    read("ik", m_data->ikConstraints, &skin->ikConstraints);
    read("transform", m_data->transformConstraints, &skin->transformConstraints);
    read("path", m_data->pathConstraints, &skin->pathConstraints);
}

void JsonReaderImpl::ReadSkin(const std::string& name, Json* attachments, Json* bones) {
    if (m_data->skins.size() >= kMaxItems) Fail("Too many skins");
    // Added to the list before it is filled. The skin is held by pointer, so `skin` stays valid
    // when the list grows.
    m_data->skins.push_back(std::make_unique<Skin>(name));
    Skin* skin = m_data->skins.back().get();
    // Remembered because linked meshes without a skin name look here for their parent.
    if (name == "default") m_data->defaultSkin = skin;
    for (size_t i = 0, n = Length(bones); i < n; ++i) {
        Json* b = At(bones, i);
        if (!b || !json_object_is_type(b, json_type_string)) Fail("A skin's bone list holds something else");
        skin->bones.push_back(BoneIndex(json_object_get_string(b)));
    }
    // Slot name, then attachment key, then the attachment. The key is what the skin is searched
    // by; the attachment's own name may differ.
    ForEach(attachments, [&](const std::string& slotName, Json* slotMap) {
        const int32_t slot = SlotIndex(slotName);
        ForEach(slotMap, [&](const std::string& key, Json* map) {
            skin->SetAttachment(slot, key, ReadAttachment(map, slot, key, skin));
        });
    });
}

std::unique_ptr<Attachment> JsonReaderImpl::ReadAttachment(Json* map, int32_t slot, const std::string& key, Skin* skin) {
    if (!map || !json_object_is_type(map, json_type_object)) Fail("Invalid attachment: " + key);
    // The name falls back to the key, and the path further down to the name. An entry "head" with
    // neither looks for the region "head" in the atlas.
    const std::string name = Str(map, "name", key);
    const std::string typeName = Str(map, "type", "region");
    AttachmentType type;
    if (typeName == "region") type = AttachmentType::Region;
    else if (typeName == "mesh" || typeName == "skinnedmesh" || typeName == "weightedmesh") type = AttachmentType::Mesh;
    else if (typeName == "linkedmesh") type = AttachmentType::LinkedMesh;
    else if (typeName == "boundingbox") type = AttachmentType::BoundingBox;
    else if (typeName == "path") type = AttachmentType::Path;
    else if (typeName == "point") type = AttachmentType::Point;
    else if (typeName == "clipping") type = AttachmentType::Clipping;
    else Fail("Unknown attachment type: " + typeName);
    const std::string path = Str(map, "path", name);
    std::string error;
    // The loader makes the right kind of object and finds its region; the rest of this method
    // fills in the numbers. The casts below rely on the loader matching object and type.
    std::unique_ptr<Attachment> made = m_loader.Create(type, name, path, &error);
    if (!made) Fail(error);
    switch (type) {
    case AttachmentType::Region: {
        auto* r = static_cast<RegionAttachment*>(made.get());
        r->x = Num(map, "x", 0);
        r->y = Num(map, "y", 0);
        r->rotation = Num(map, "rotation", 0);
        r->scaleX = Num(map, "scaleX", 1);
        r->scaleY = Num(map, "scaleY", 1);
        r->width = Num(map, "width", 32);
        r->height = Num(map, "height", 32);
        r->color = ColorOr(map, "color", Color{});
        // Must come after the fields above, as the corner offsets are computed from them.
        r->UpdateOffset();
        break;
    }
    case AttachmentType::Mesh:
    case AttachmentType::LinkedMesh: {
        auto* m = static_cast<MeshAttachment*>(made.get());
        m->color = ColorOr(map, "color", Color{});
        m->width = Num(map, "width", 0);
        m->height = Num(map, "height", 0);
        if (type == AttachmentType::LinkedMesh) {
            // "timelines" wins over the older "deform"; with neither, the mesh follows its
            // parent's deform keys.
            m->inheritDeform = Bool(map, "timelines", Bool(map, "deform", true));
            m_linked.push_back({m, Str(map, "skin", ""), Str(map, "parent", ""), slot});
            // A linked mesh has no vertices or triangles in its own entry, so the rest is skipped.
            break;
        }
        // The UVs decide how many vertices the mesh has: eight numbers make four vertices. The
        // vertex list and the triangle indexes are checked against that count.
        m->regionUVs = Floats(Get(map, "uvs"));
        const size_t count = m->regionUVs.size() / 2;
        if (m->regionUVs.size() % 2 != 0 || count == 0 || count > kMaxVertices) Fail("Invalid mesh uvs: " + name);
        ReadVertices(map, m, count);
        Json* tris = Get(map, "triangles");
        const size_t nt = Length(tris);
        if (nt % 3 != 0) Fail("Invalid mesh triangles: " + name);
        m->triangles.resize(nt);
        for (size_t i = 0; i < nt; ++i) {
            const float v = ArrayNum(tris, i);
            // Refuses negative, fractional and too large indexes, and NaN. The count is at most
            // 65535, so a value that passes fits in uint16_t unchanged.
            if (!(v >= 0 && v < static_cast<float>(count)) || v != std::floor(v)) Fail("Mesh triangle index out of range: " + name);
            m->triangles[i] = static_cast<uint16_t>(v);
        }
        m->hullLength = Int(map, "hull", 0) * 2;
        for (float e : Floats(Get(map, "edges"))) m->edges.push_back(static_cast<int32_t>(e));
        // Comes after regionUVs is filled, since the final UVs are derived from it.
        m->UpdateUVs();
        break;
    }
    case AttachmentType::BoundingBox:
    case AttachmentType::Clipping:
    case AttachmentType::Path: {
        // The three kinds share the vertex reading through their common base; each then adds its
        // own fields.
        auto* v = static_cast<VertexAttachment*>(made.get());
        const int32_t count = Int(map, "vertexCount", 0);
        if (count < 0 || static_cast<size_t>(count) > kMaxVertices) Fail("Invalid vertex count: " + name);
        ReadVertices(map, v, static_cast<size_t>(count));
        if (type == AttachmentType::BoundingBox) {
            static_cast<BoundingBoxAttachment*>(v)->color = ColorOr(map, "color", Color{0.38f, 0.94f, 0, 1});
        } else if (type == AttachmentType::Clipping) {
            auto* c = static_cast<ClippingAttachment*>(v);
            // Without "end" the slot keeps the attachment's initial value.
            // SkeletonClipping::ClipEnd compares it with each slot's index.
            if (HasString(map, "end")) c->endSlot = SlotIndex(Str(map, "end", ""));
            c->color = ColorOr(map, "color", c->color);
        } else {
            auto* p = static_cast<PathAttachment*>(v);
            p->closed = Bool(map, "closed", false);
            p->constantSpeed = Bool(map, "constantSpeed", true);
            // ApplyPath uses these lengths only when constant speed is off and there is at least
            // one for each curve, so a short list is no error here.
            p->lengths = Floats(Get(map, "lengths"));
        }
        break;
    }
    case AttachmentType::Point: {
        auto* p = static_cast<PointAttachment*>(made.get());
        p->x = Num(map, "x", 0);
        p->y = Num(map, "y", 0);
        p->rotation = Num(map, "rotation", 0);
        break;
    }
    }
    (void)skin;
    return made;
}

void JsonReaderImpl::ReadVertices(Json* map, VertexAttachment* a, size_t vertexCount) {
    std::vector<float> v = Floats(Get(map, "vertices"));
    // Counts floats, two for each vertex, and is the same for plain and weighted vertices.
    // ComputeWorldVertices callers size their buffers by it.
    a->worldVerticesLength = static_cast<int32_t>(vertexCount * 2);
    // The length tells the layouts apart: four vertices with eight numbers are plain x, y pairs.
    // `bones` stays empty then, and ReadDeform tells the two kinds apart by that.
    if (v.size() == vertexCount * 2) {
        a->vertices = std::move(v);
        return;
    }
    // Weighted: per vertex a bone count, then that many (bone, x, y, weight).
    size_t i = 0;
    for (size_t vertex = 0; vertex < vertexCount; ++vertex) {
        if (i >= v.size()) Fail("Weighted vertices end early: " + a->Name());
        // The numbers 2, 0, 5, 6, 0.5, 1, 7, 8, 0.5 describe one vertex held by bones 0 and 1.
        // They leave bones as 2, 0, 1 and vertices as 5, 6, 0.5, 7, 8, 0.5.
        const float nf = v[i++];
        // A vertex can have no more influences than there are bones, which also keeps n * 4 small
        // enough for the bounds check below.
        if (!(nf >= 0 && nf <= static_cast<float>(m_data->bones.size())) || nf != std::floor(nf))
            Fail("Invalid weighted vertex: " + a->Name());
        const size_t n = static_cast<size_t>(nf);
        // Checked for the whole vertex at once, so the inner loop can read its groups of four
        // freely.
        if (i + n * 4 > v.size()) Fail("Weighted vertices end early: " + a->Name());
        a->bones.push_back(static_cast<int32_t>(n));
        for (size_t k = 0; k < n; ++k, i += 4) {
            const float bone = v[i];
            if (!(bone >= 0 && bone < static_cast<float>(m_data->bones.size())) || bone != std::floor(bone))
                Fail("Weighted vertex bone out of range: " + a->Name());
            a->bones.push_back(static_cast<int32_t>(bone));
            a->vertices.insert(a->vertices.end(), {v[i + 1], v[i + 2], v[i + 3]});
        }
    }
    // Left-over numbers mean the count and the list disagree, and the vertices already read may be
    // wrong as well.
    if (i != v.size()) Fail("Weighted vertices do not match the vertex count: " + a->Name());
}

void JsonReaderImpl::ReadEvents(Json* events) {
    ForEach(events, [&](const std::string& name, Json* map) {
        // Each event is its own allocation, so the pointers that event keys keep to it stay valid
        // as the list grows.
        auto e = std::make_unique<EventData>();
        e->name = name;
        e->intValue = Int(map, "int", 0);
        e->floatValue = Num(map, "float", 0);
        e->stringValue = Str(map, "string", "");
        e->audioPath = Str(map, "audio", "");
        e->volume = Num(map, "volume", 1);
        e->balance = Num(map, "balance", 0);
        m_data->events.push_back(std::move(e));
    });
}

void JsonReaderImpl::ReadCurveKeys(Json* keys, CurveTimeline* t, const std::vector<std::pair<const char*, float>>& fields,
                                   float* duration, bool angle) {
    const size_t n = Length(keys);
    // Also ensures that times.back() below has a key to read.
    if (n == 0 || n > kMaxItems) Fail("A timeline without keys or with too many");
    std::vector<RawCurve> raw;
    // Reused for every key. Each field is written anew on every pass, from the key or from its
    // default, so nothing carries over from the key before.
    float last = 0, values[8] = {};
    if (fields.size() > 8) Fail("Too many channels");
    for (size_t i = 0; i < n; ++i) {
        Json* key = At(keys, i);
        last = KeyTime(key, last);
        // A NaN default stands for "as the channel before" (a y mix missing takes the x mix).
        for (size_t f = 0; f < fields.size(); ++f)
            values[f] = Num(key, fields[f].first, std::isnan(fields[f].second) && f > 0 ? values[f - 1] : fields[f].second);
        // An older rotate key says "angle"; a newer one says "value".
        if (angle && !Get(key, "value")) values[0] = Num(key, "angle", 0);
        // Up to 3.x the way between two angles is the short one.
        if (angle && !m_family.V4() && i > 0) {
            // A rotate timeline has one channel, so value i - 1 is the previous key's. That value
            // is already unwrapped, so the angles run on without a jump.
            const float previous = t->values[(i - 1)];
            float delta = values[0] - previous;
            // Brings the difference into -180 to 180. From 170 to -170 the raw difference is -340,
            // which becomes 20, and the key is stored as 190.
            delta -= std::floor(delta / 360.0f + 0.5f) * 360.0f;
            values[0] = previous + delta;
        }
        t->AddKey(last, values);
        // Kept aside because a curve needs the next key's time and value, which are not read yet.
        raw.push_back(ReadCurve(key, m_family));
    }
    FinishCurves(t, raw, m_family, false);
    *duration = std::max(*duration, t->times.back());
}

void JsonReaderImpl::ReadBoneTimelines(Json* bones, Animation* anim, float* duration) {
    ForEach(bones, [&](const std::string& boneName, Json* map) {
        const int32_t bone = BoneIndex(boneName);
        ForEach(map, [&](const std::string& kind, Json* keys) {
            using P = BoneProperty;
            // The properties the timeline drives and the fields that feed them, in matching order.
            // Scale fields default to 1 and the others to 0, so a field left out changes nothing.
            std::vector<P> props;
            std::vector<std::pair<const char*, float>> fields;
            bool angle = false;
            if (kind == "rotate") props = {P::Rotate}, fields = {{"value", 0}}, angle = true;
            else if (kind == "translate") props = {P::X, P::Y}, fields = {{"x", 0}, {"y", 0}};
            else if (kind == "translatex") props = {P::X}, fields = {{"value", 0}};
            else if (kind == "translatey") props = {P::Y}, fields = {{"value", 0}};
            else if (kind == "scale") props = {P::ScaleX, P::ScaleY}, fields = {{"x", 1}, {"y", 1}};
            else if (kind == "scalex") props = {P::ScaleX}, fields = {{"value", 1}};
            else if (kind == "scaley") props = {P::ScaleY}, fields = {{"value", 1}};
            else if (kind == "shear") props = {P::ShearX, P::ShearY}, fields = {{"x", 0}, {"y", 0}};
            else if (kind == "shearx") props = {P::ShearX}, fields = {{"value", 0}};
            else if (kind == "sheary") props = {P::ShearY}, fields = {{"value", 0}};
            else if (kind == "inherit") {
                // Modes switch from key to key and have no curve, so this kind builds its own
                // timeline and skips the shared path below.
                const size_t n = Length(keys);
                if (n == 0 || n > kMaxItems) Fail("A timeline without keys or with too many");
                auto t = std::make_unique<InheritTimeline>(bone);
                float last = 0;
                for (size_t i = 0; i < n; ++i) {
                    Json* key = At(keys, i);
                    last = KeyTime(key, last);
                    t->times.push_back(last);
                    t->modes.push_back(ParseInherit(Str(key, "inherit", "normal")));
                }
                *duration = std::max(*duration, t->times.back());
                anim->timelines.push_back(std::move(t));
                return;
            }
            else Fail("Unknown bone timeline: " + kind);
            // The kinds with numbers end here: the lists chosen above are all that sets them
            // apart.
            auto t = std::make_unique<BoneTimeline>(bone, props);
            ReadCurveKeys(keys, t.get(), fields, duration, angle);
            anim->timelines.push_back(std::move(t));
        });
    });
}

void JsonReaderImpl::ReadColorKeys(Json* keys, ColorTimeline* t, const char* lightKey, bool lightAlpha,
                                   const char* darkKey, bool alphaOnly, float* duration) {
    const size_t n = Length(keys);
    if (n == 0 || n > kMaxItems) Fail("A timeline without keys or with too many");
    std::vector<RawCurve> raw;
    float last = 0;
    for (size_t i = 0; i < n; ++i) {
        Json* key = At(keys, i);
        last = KeyTime(key, last);
        std::vector<float> v;
        if (alphaOnly) {
            // `lightKey` may be null in this case, as it is not read.
            v.push_back(Num(key, "value", 1));
        } else {
            // A key without a colour is opaque white. With lightAlpha off only the first six
            // digits are used, and no alpha channel is added.
            const Color light = ParseColor(Str(key, lightKey, "FFFFFFFF"), lightAlpha);
            v = {light.r, light.g, light.b};
            if (lightAlpha) v.push_back(light.a);
            if (darkKey) {
                // The dark colour follows the light one, so the channel lists in ReadSlotTimelines
                // must put the dark channels last.
                const Color dark = ParseColor(Str(key, darkKey, "000000"), false);
                v.insert(v.end(), {dark.r, dark.g, dark.b});
            }
        }
        t->AddKey(last, v.data());
        raw.push_back(ReadCurve(key, m_family));
    }
    FinishCurves(t, raw, m_family, false);
    *duration = std::max(*duration, t->times.back());
}

void JsonReaderImpl::ReadSlotTimelines(Json* slots, Animation* anim, float* duration) {
    ForEach(slots, [&](const std::string& slotName, Json* map) {
        const int32_t slot = SlotIndex(slotName);
        ForEach(map, [&](const std::string& kind, Json* keys) {
            using C = ColorChannel;
            if (kind == "attachment") {
                auto t = std::make_unique<AttachmentTimeline>(slot);
                const size_t n = Length(keys);
                if (n == 0 || n > kMaxItems) Fail("A timeline without keys or with too many");
                float last = 0;
                for (size_t i = 0; i < n; ++i) {
                    Json* key = At(keys, i);
                    last = KeyTime(key, last);
                    t->times.push_back(last);
                    // Records whether the key names an attachment at all. A missing or null name
                    // is stored as 0, with an empty text beside it to keep the lists the same
                    // length.
                    t->hasName.push_back(HasString(key, "name") ? 1 : 0);
                    t->names.push_back(Str(key, "name", ""));
                }
                *duration = std::max(*duration, t->times.back());
                anim->timelines.push_back(std::move(t));
                return;
            }
            std::unique_ptr<ColorTimeline> t;
            if (kind == "color" || kind == "rgba") {
                // The channel list must match, in number and order, what ReadColorKeys pushes for
                // these flags: here r, g, b and alpha.
                t = std::make_unique<ColorTimeline>(slot, std::vector<C>{C::R, C::G, C::B, C::A});
                ReadColorKeys(keys, t.get(), "color", true, nullptr, false, duration);
            } else if (kind == "rgb") {
                t = std::make_unique<ColorTimeline>(slot, std::vector<C>{C::R, C::G, C::B});
                ReadColorKeys(keys, t.get(), "color", false, nullptr, false, duration);
            } else if (kind == "alpha") {
                t = std::make_unique<ColorTimeline>(slot, std::vector<C>{C::A});
                ReadColorKeys(keys, t.get(), nullptr, false, nullptr, true, duration);
            } else if (kind == "twoColor" || kind == "rgba2") {
                // Seven channels: the light colour with alpha, then the dark one without.
                t = std::make_unique<ColorTimeline>(slot, std::vector<C>{C::R, C::G, C::B, C::A, C::DarkR, C::DarkG, C::DarkB});
                ReadColorKeys(keys, t.get(), "light", true, "dark", false, duration);
            } else if (kind == "rgb2") {
                t = std::make_unique<ColorTimeline>(slot, std::vector<C>{C::R, C::G, C::B, C::DarkR, C::DarkG, C::DarkB});
                ReadColorKeys(keys, t.get(), "light", false, "dark", false, duration);
            } else {
                Fail("Unknown slot timeline: " + kind);
            }
            anim->timelines.push_back(std::move(t));
        });
    });
}

void JsonReaderImpl::ReadDeform(Json* skins, bool nested, Animation* anim, float* duration) {
    ForEach(skins, [&](const std::string& skinName, Json* slotsMap) {
        Skin* skin = m_data->FindSkin(skinName);
        if (!skin) Fail("Deform skin not found: " + skinName);
        ForEach(slotsMap, [&](const std::string& slotName, Json* attMap) {
            const int32_t slot = SlotIndex(slotName);
            ForEach(attMap, [&](const std::string& attName, Json* entry) {
                // In the nested layout an attachment's entry may hold other things, so its keys
                // sit under "deform"; an entry without them is passed over.
                Json* keys = nested ? Get(entry, "deform") : entry;
                if (!keys) return;
                const Attachment* a = skin->GetAttachment(slot, attName);
                // Only attachments with vertices can be deformed, and this check makes the cast
                // below valid.
                if (!a || (a->Type() != AttachmentType::Mesh && a->Type() != AttachmentType::BoundingBox &&
                           a->Type() != AttachmentType::Clipping && a->Type() != AttachmentType::Path))
                    Fail("Deform attachment not found: " + attName);
                const auto* va = static_cast<const VertexAttachment*>(a);
                const bool weighted = !va->bones.empty();
                // The number of floats a key moves. A weighted mesh stores x, y, weight for each
                // influence and only x and y move, so 12 stored floats give 8; a plain one moves
                // all its floats.
                const size_t length = weighted ? va->vertices.size() / 3 * 2 : va->vertices.size();
                auto t = std::make_unique<DeformTimeline>(slot, va);
                const size_t n = Length(keys);
                if (n == 0 || n > kMaxItems) Fail("A timeline without keys or with too many");
                std::vector<RawCurve> raw;
                float last = 0;
                for (size_t i = 0; i < n; ++i) {
                    Json* key = At(keys, i);
                    last = KeyTime(key, last);
                    std::vector<float> frame(length);
                    // Plain vertices are stored as full positions, so a base of 10 and a change of
                    // 2 give 12. Weighted ones keep only the change, starting from 0.
                    for (size_t k = 0; k < length; ++k) frame[k] = weighted ? 0.0f : va->vertices[k];
                    const std::vector<float> delta = Floats(Get(key, "vertices"));
                    const int32_t offset = Int(key, "offset", 0);
                    // A key may list just the stretch that changes, starting at `offset`; floats
                    // outside it keep the starting value. The stretch must fit inside the frame.
                    if (offset < 0 || static_cast<size_t>(offset) + delta.size() > length)
                        Fail("Deform vertices out of range: " + attName);
                    for (size_t k = 0; k < delta.size(); ++k) frame[static_cast<size_t>(offset) + k] += delta[k];
                    t->frames.push_back(std::move(frame));
                    // The timeline's single value is the key's index, so blending it tells how far
                    // to go from one frame to the next.
                    const float index = static_cast<float>(i);
                    t->AddKey(last, &index);
                    raw.push_back(ReadCurve(key, m_family));
                }
                FinishCurves(t.get(), raw, m_family, true);
                *duration = std::max(*duration, t->times.back());
                anim->timelines.push_back(std::move(t));
            });
        });
    });
}

void JsonReaderImpl::ReadDrawOrder(Json* keys, Animation* anim, float* duration) {
    const size_t n = Length(keys);
    if (n == 0) return;
    if (n > kMaxItems) Fail("Too many draw-order keys");
    auto t = std::make_unique<DrawOrderTimeline>();
    const size_t slots = m_data->slots.size();
    float last = 0;
    for (size_t i = 0; i < n; ++i) {
        Json* key = At(keys, i);
        last = KeyTime(key, last);
        t->times.push_back(last);
        Json* offsets = Get(key, "offsets");
        if (!offsets) {
            // An empty order is stored, so that orders and times keep one entry per key.
            t->orders.emplace_back();
            continue;
        }
        // order[position] will hold a slot index, with -1 for a place not yet taken. `unchanged`
        // collects the slots that have no offset, in setup order.
        std::vector<int32_t> order(slots, -1), unchanged;
        size_t original = 0;
        for (size_t k = 0, m = Length(offsets); k < m; ++k) {
            Json* o = At(offsets, k);
            const size_t slot = static_cast<size_t>(SlotIndex(Str(o, "slot", "")));
            // Offsets must come in rising slot order, because `original` only moves forward; a
            // repeated slot fails here as well.
            if (slot < original) Fail("Draw-order offsets out of slot order");
            while (original != slot) unchanged.push_back(static_cast<int32_t>(original++));
            // Computed in 64 bits, so a huge offset cannot overflow before the range check. Two
            // slots sent to the same place also fail.
            const int64_t to = static_cast<int64_t>(original) + Int(o, "offset", 0);
            if (to < 0 || to >= static_cast<int64_t>(slots) || order[static_cast<size_t>(to)] != -1)
                Fail("Draw-order offset out of range");
            order[static_cast<size_t>(to)] = static_cast<int32_t>(original++);
        }
        while (original < slots) unchanged.push_back(static_cast<int32_t>(original++));
        // Fills the free places from the back with the last unmoved slots, so those keep their
        // order among themselves. With four slots and slot 0 moved by 2, the result is 1, 2, 0, 3.
        for (size_t k = slots; k-- > 0;)
            if (order[k] == -1) {
                if (unchanged.empty()) Fail("Draw-order offsets do not fit");
                order[k] = unchanged.back();
                unchanged.pop_back();
            }
        t->orders.push_back(std::move(order));
    }
    *duration = std::max(*duration, t->times.back());
    anim->timelines.push_back(std::move(t));
}

void JsonReaderImpl::ReadEventKeys(Json* keys, Animation* anim, float* duration) {
    const size_t n = Length(keys);
    if (n == 0) return;
    if (n > kMaxItems) Fail("Too many event keys");
    auto t = std::make_unique<EventTimeline>();
    float last = 0;
    for (size_t i = 0; i < n; ++i) {
        Json* key = At(keys, i);
        last = KeyTime(key, last);
        const std::string name = Str(key, "name", "");
        // The key keeps this pointer, so the timeline depends on the event list in the same
        // skeleton data.
        const EventData* d = m_data->FindEvent(name);
        if (!d) Fail("Event not found: " + name);
        Event e;
        e.data = d;
        e.time = last;
        // What a key leaves out comes from the event's own definition, so one event can fire with
        // different values at different keys.
        e.intValue = Int(key, "int", d->intValue);
        e.floatValue = Num(key, "float", d->floatValue);
        e.hasString = HasString(key, "string");
        e.stringValue = Str(key, "string", d->stringValue);
        e.volume = Num(key, "volume", d->volume);
        e.balance = Num(key, "balance", d->balance);
        t->times.push_back(last);
        t->keyed.push_back(std::move(e));
    }
    *duration = std::max(*duration, t->times.back());
    anim->timelines.push_back(std::move(t));
}

void JsonReaderImpl::ReadAnimation(const std::string& name, Json* map) {
    if (m_data->animations.size() >= kMaxItems) Fail("Too many animations");
    // Only a holder for the timelines: the duration goes to the constructor, but it is known only
    // after every key is read, so the finished animation is made at the end.
    auto anim = std::make_unique<Animation>(name, 0.0f);
    float duration = 0;
    ReadBoneTimelines(Get(map, "bones"), anim.get(), &duration);
    ReadSlotTimelines(Get(map, "slots"), anim.get(), &duration);
    ReadConstraintTimelines(map, anim.get(), &duration);
    // Deform keys may stand under three names. Sections that are absent are null and add nothing.
    ReadDeform(Get(map, "deform"), false, anim.get(), &duration);
    ReadDeform(Get(map, "ffd"), false, anim.get(), &duration);
    ReadDeform(Get(map, "attachments"), true, anim.get(), &duration);
    // Accepts both spellings and prefers the first.
    ReadDrawOrder(Get(map, "drawOrder") ? Get(map, "drawOrder") : Get(map, "draworder"), anim.get(), &duration);
    ReadEventKeys(Get(map, "events"), anim.get(), &duration);
    auto done = std::make_unique<Animation>(name, duration);
    // The timelines are moved, so pointers to them stay good while `anim` is dropped.
    done->timelines = std::move(anim->timelines);
    m_data->animations.push_back(std::move(done));
}

}  // namespace

std::unique_ptr<Attachment> AtlasAttachmentLoader::Create(AttachmentType type, const std::string& name,
                                                          const std::string& path, std::string* error) const {
    // Shared by the kinds that draw a picture. Without an atlas every lookup fails, with the same
    // message as for a missing region.
    const auto region = [&]() -> const AtlasRegion* {
        const AtlasRegion* r = m_atlas ? m_atlas->FindRegion(path) : nullptr;
        if (!r && error) *error = "Region not found in atlas: " + path + " (attachment: " + name + ")";
        return r;
    };
    switch (type) {
    case AttachmentType::Region: {
        const AtlasRegion* r = region();
        if (!r) return nullptr;
        auto a = std::make_unique<RegionAttachment>(name);
        a->path = path;
        // The region is only pointed to, and it belongs to the atlas.
        a->region = r;
        return a;
    }
    case AttachmentType::Mesh:
    case AttachmentType::LinkedMesh: {
        // A linked mesh borrows geometry but has its own picture, so it needs a region too.
        const AtlasRegion* r = region();
        if (!r) return nullptr;
        auto a = std::make_unique<MeshAttachment>(name);
        a->path = path;
        a->region = r;
        return a;
    }
    // These kinds are never drawn from the atlas, so no region is looked up and `path` goes
    // unused.
    case AttachmentType::BoundingBox: return std::make_unique<BoundingBoxAttachment>(name);
    case AttachmentType::Clipping: return std::make_unique<ClippingAttachment>(name);
    case AttachmentType::Path: return std::make_unique<PathAttachment>(name);
    case AttachmentType::Point: return std::make_unique<PointAttachment>(name);
    }
    return nullptr;
}

std::unique_ptr<SkeletonData> SkeletonJson::Read(const char* json, size_t length) {
    // Cleared first, so that an error left from an earlier read is not taken for this one's.
    m_error.clear();
    if (!json || length == 0) {
        m_error = "The skeleton description is empty";
        return nullptr;
    }
    // The parser takes the length as an int, so a larger one would not survive the cast.
    if (length > 0x7fffffff) {
        m_error = "The skeleton description is too large";
        return nullptr;
    }
    // Nesting deeper than 64 levels is refused by the parser, which bounds the depth of the tree.
    json_tokener* tok = json_tokener_new_ex(64);
    if (!tok) {
        m_error = "Out of memory";
        return nullptr;
    }
    Json* root = json_tokener_parse_ex(tok, json, static_cast<int>(length));
    // Has to be fetched before the tokener is freed.
    const json_tokener_error err = json_tokener_get_error(tok);
    json_tokener_free(tok);
    if (!root || err != json_tokener_success) {
        if (root) json_object_put(root);
        // "Continue" means the parser was still waiting for input when the text ran out, so it
        // gets a plainer message than the library's.
        m_error = std::string("Invalid JSON: ") +
                  (err == json_tokener_continue ? "the text ends early" : json_tokener_error_desc(err));
        return nullptr;
    }
    auto data = std::make_unique<SkeletonData>();
    // Damage and lack of memory both end with a message and no data, so a caller never sees a
    // half-filled skeleton.
    try {
        JsonReaderImpl(m_loader, data.get()).Read(root);
    } catch (const JsonFail& f) {
        m_error = f.what;
        data.reset();
    } catch (const std::bad_alloc&) {
        m_error = "Out of memory";
        data.reset();
    }
    // Releases the tree after success and failure alike. The data may outlive it because texts and
    // numbers were copied out.
    json_object_put(root);
    return data;
}

}  // namespace skel
