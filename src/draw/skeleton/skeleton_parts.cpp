// skeleton_parts.cpp - what scripts change on an instance's skeleton: the skin, the attachment of
// each slot (custom region attachments made from sprite frames among them), slot colours, bone
// setup data and pose, and the slot list.
#include <algorithm>
#include <cmath>

#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "draw/skeleton/kit/json_reader.h"
#include "draw/skeleton/skeleton_instance.h"
#include "draw/sprite/sprite.h"
#include "gfx/texture/texture_table.h"
#include "runtime/support/console.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"

namespace {

// Lets scripts read and change parts of a posed skeleton by name. Each method looks up its slot or
// bone and gives a neutral result when the skeleton or the name is missing. Sprite frames become
// region attachments kept in m_custom, which SetAttachment searches after the skins. Bone values
// travel through ds maps under a lock; those written to the pose are local, and the world values
// follow when Update next computes the transforms. Colours are packed with red in the lowest byte,
// then green, then blue.
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A number from a ds map by string key; false when absent.
bool MapNumber(CDS_Map* map, const char* key, float* out) {
    // The temporary key is freed as soon as the lookup is done. The value found is read after
    // that, so callers hold DsLock across the call to keep the map from changing in between. When
    // the key is absent, out keeps its old value.
    RValue k;
    Value_InitUndefined(&k);
    Value_SetString(&k, key);
    const RValue* found = map->FindValue(&k);
    Value_Free(&k);
    if (!found) return false;
    *out = static_cast<float>(Value_ToReal(found));
    return true;
}

// Holds the ds mutex for a scope, so the early returns in the bone methods release it too.
class DsLock {
public:
    DsLock() { DsMutex_Lock(); }
    ~DsLock() { DsMutex_Unlock(); }
};

}  // namespace

// ---- skins ----

void CSkeletonInstance::SetSkin(const char* name) {
    if (!m_skeleton) return;
    const skel::SkeletonData& d = m_skeleton->Data();
    // A null name selects the default skin; if the data has none, the current skin stays.
    if (name) m_skeleton->SetSkin(std::string(name));
    else if (d.defaultSkin) m_skeleton->SetSkin(d.defaultSkin->Name());
    // Makes the slots show the new skin, at the price of attachments chosen earlier. Anything set
    // with SetAttachment has to be set again after this.
    m_skeleton->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkinName() const {
    const skel::Skin* s = m_skeleton ? m_skeleton->GetSkin() : nullptr;
    return s ? s->Name() : std::string();
}

// ---- attachments ----

std::string CSkeletonInstance::GetAttachmentName(const char* slot) const {
    const skel::Slot* s = m_skeleton && slot ? m_skeleton->FindSlot(slot) : nullptr;
    const skel::Attachment* a = s ? s->GetAttachment() : nullptr;
    // An empty string stands alike for an unknown slot and for a slot showing nothing.
    return a ? a->Name() : std::string();
}

bool CSkeletonInstance::SetAttachment(const char* slot, const char* attachment, bool customOnly) {
    skel::Slot* s = m_skeleton && slot ? m_skeleton->FindSlot(slot) : nullptr;
    if (!s) return false;
    // A null name is a request to empty the slot, not an error.
    if (!attachment) {
        s->SetAttachment(nullptr);
        return true;
    }
    const int32_t index = s->Data().index;
    skel::Attachment* found = nullptr;
    if (!customOnly) {
        // The current skin is asked first, then all skins in data order, then the custom
        // attachments; the first match wins. An attachment made from a sprite is therefore hidden
        // by a skin's attachment of the same name in that slot, unless customOnly skips the skins.
        if (const skel::Skin* skin = m_skeleton->GetSkin()) found = skin->GetAttachment(index, attachment);
        for (const auto& skin : m_skeleton->Data().skins) {
            if (found) break;
            found = skin->GetAttachment(index, attachment);
        }
    }
    for (const Custom& c : m_custom) {
        if (found) break;
        // Custom attachments are matched by name alone, so one of them can be shown in several
        // slots. Of two with the same name, the one created first is found.
        if (c.attachment->Name() == attachment) found = c.attachment.get();
    }
    if (found) s->SetAttachment(found);
    // True means that the slot exists. An unknown attachment name also gives true and leaves the
    // slot's attachment unchanged.
    return true;
}

const char* CSkeletonInstance::HasAttachment(const char* slot, const char* attachment) const {
    if (!m_skeleton || !slot || !attachment) return nullptr;
    const int32_t index = m_skeleton->FindSlotIndex(slot);
    if (index < 0) return nullptr;
    // Looks through all skins, not just the current one, as SetAttachment does. The result is the
    // caller's own pointer, so it is valid only as long as the string passed in.
    for (const auto& skin : m_skeleton->Data().skins)
        if (skin->GetAttachment(index, attachment)) return attachment;
    for (const Custom& c : m_custom)
        if (c.attachment->Name() == attachment) return attachment;
    return nullptr;
}

void CSkeletonInstance::CreateAttachment(const char* name, const CSprite* sprite, int32_t frame, float xoffset,
                                         float yoffset, float xscale, float yscale, float rotation, uint32_t colour,
                                         float alpha) {
    if (!m_skeleton || !sprite || !name) return;
    const int32_t count = sprite->FrameCount();
    // Wraps the frame into range, negative ones included: with 4 frames, -1 gives (-1 + 4) % 4 = 3
    // and 5 gives 1. The count is tested first, which avoids a division by zero.
    const CTPageEntry* entry = count > 0 && sprite->HasEntries() ? sprite->Entry(((frame % count) + count) % count) : nullptr;
    const GRTextureEntry* texture = entry ? GR_Texture_GetEntry(entry->texture) : nullptr;
    if (!entry) {
        DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", sprite->Name() ? sprite->Name() : "");
        return;
    }
    // Cropping only brings a warning; the attachment is still made, with the size of the stored
    // part.
    if (entry->sourceWidth != entry->frameWidth || entry->sourceHeight != entry->frameHeight)
        MainConsole->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                            sprite->Name() ? sprite->Name() : "");
    // An unknown texture size becomes 1, so the divisions below stay defined.
    const float texW = texture && texture->width > 0 ? float(texture->width) : 1.0f;
    const float texH = texture && texture->height > 0 ? float(texture->height) : 1.0f;
    Custom c;
    c.sprite = sprite;
    c.frame = frame;
    // Each custom attachment has an atlas of its own with one page and one region. The attachment
    // points into it, so the two are kept together in Custom.
    c.atlas = std::make_unique<skel::Atlas>();
    skel::AtlasPage* page = c.atlas->AddPage(sprite->Name() ? sprite->Name() : "", int32_t(texW), int32_t(texH), entry->texture);
    skel::AtlasRegion* region = c.atlas->AddRegion(name, page);
    region->width = region->originalWidth = entry->sourceWidth;
    region->height = region->originalHeight = entry->sourceHeight;
    // Texture coordinates are fractions of the page: a part at x 64, 32 wide, on a 256 wide
    // texture runs from 0.25 to 0.375.
    region->u = float(entry->sourceX) / texW;
    region->v = float(entry->sourceY) / texH;
    region->u2 = float(entry->sourceX + entry->sourceWidth) / texW;
    region->v2 = float(entry->sourceY + entry->sourceHeight) / texH;
    skel::AtlasAttachmentLoader loader(c.atlas.get());
    std::string error;
    // The region was added under the same name that is passed here as the path, so the loader can
    // find it.
    std::unique_ptr<skel::Attachment> made = loader.Create(skel::AttachmentType::Region, name, name, &error);
    if (!made) return;
    // The cast relies on the Region type asked for above.
    c.attachment.reset(static_cast<skel::RegionAttachment*>(made.release()));
    skel::RegionAttachment& a = *c.attachment;
    a.width = float(entry->sourceWidth);
    a.height = float(entry->sourceHeight);
    a.x = xoffset - float(entry->targetX);
    a.y = yoffset - float(entry->targetY);
    a.scaleX = xscale;
    a.scaleY = yscale;
    a.rotation = rotation;
    // Red comes from the lowest byte, so 0x0000FF gives red 1 with green and blue 0.
    a.color = {Clamp01(float(colour & 0xFF) / 255.0f), Clamp01(float((colour >> 8) & 0xFF) / 255.0f),
               Clamp01(float((colour >> 16) & 0xFF) / 255.0f), Clamp01(alpha)};
    // Must come after the size, position, scale and rotation, since the corner offsets are worked
    // out from them.
    a.UpdateOffset();
    // Slots hold plain pointers to these attachments. They stay valid when the vector grows,
    // because each attachment is a separate heap object and only its owner moves.
    m_custom.push_back(std::move(c));
}

// ---- slots ----

float CSkeletonInstance::GetSlotAlpha(const char* slot) const {
    const skel::Slot* s = m_skeleton && slot ? m_skeleton->FindSlot(slot) : nullptr;
    // An unknown slot reads as fully opaque.
    return s ? s->color.a : 1.0f;
}

int64_t CSkeletonInstance::GetSlotColour(const char* slot) const {
    const skel::Slot* s = m_skeleton && slot ? m_skeleton->FindSlot(slot) : nullptr;
    if (!s) return -1;
    const auto byte = [](float c) { return static_cast<uint32_t>(std::trunc(Clamp01(c) * 255.0f)); };
    // The top byte is a fixed 0xFF and not the slot's alpha. Red 1, green 0.5, blue 0 gives
    // 0xFF007FFF, as 127.5 is cut to 127. The value is widened from unsigned, so it is positive
    // and cannot be mistaken for the -1 of an unknown slot.
    return int64_t(0xFF000000u | byte(s->color.b) << 16 | byte(s->color.g) << 8 | byte(s->color.r));
}

void CSkeletonInstance::SetSlotColourRGB(const char* slot, uint32_t colour) {
    skel::Slot* s = m_skeleton && slot ? m_skeleton->FindSlot(slot) : nullptr;
    if (!s) return;
    // Alpha is left alone, and bits above the low 24 are ignored; SetSlotAlpha changes the alpha.
    s->color.r = Clamp01(float(colour & 0xFF) / 255.0f);
    s->color.g = Clamp01(float((colour >> 8) & 0xFF) / 255.0f);
    s->color.b = Clamp01(float((colour >> 16) & 0xFF) / 255.0f);
}

void CSkeletonInstance::SetSlotAlpha(const char* slot, float alpha) {
    if (skel::Slot* s = m_skeleton && slot ? m_skeleton->FindSlot(slot) : nullptr) s->color.a = Clamp01(alpha);
}

// ---- bones ----

bool CSkeletonInstance::GetBoneData(const char* bone, int32_t map) const {
    // The const_cast only serves to call FindBone from a const method; the bone is just read.
    const skel::Bone* b = m_skeleton && bone ? const_cast<skel::Skeleton&>(*m_skeleton).FindBone(bone) : nullptr;
    const DsLock lock;
    // Both are checked before the map is cleared, so a failed call leaves the script's map as it
    // was.
    if (!b || !DsMap_Get(map)) return false;
    const skel::BoneData& d = b->Data();
    DsMap_Clear(map);
    DsMap_AddDouble(map, "length", d.length);
    DsMap_AddDouble(map, "x", d.x);
    DsMap_AddDouble(map, "y", d.y);
    DsMap_AddDouble(map, "angle", d.rotation);
    DsMap_AddDouble(map, "xscale", d.scaleX);
    DsMap_AddDouble(map, "yscale", d.scaleY);
    // A root bone has a negative parent index and gets an empty name here, while GetBoneState
    // leaves the key out.
    DsMap_AddText(map, "parent", d.parent >= 0 ? m_skeleton->Data().bones[size_t(d.parent)].name.c_str() : "");
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* bone, int32_t map) const {
    const skel::Bone* b = m_skeleton && bone ? const_cast<skel::Skeleton&>(*m_skeleton).FindBone(bone) : nullptr;
    const DsLock lock;
    if (!b || !DsMap_Get(map)) return false;
    DsMap_Clear(map);
    DsMap_AddDouble(map, "x", b->x);
    DsMap_AddDouble(map, "y", b->y);
    DsMap_AddDouble(map, "angle", b->rotation);
    DsMap_AddDouble(map, "xscale", b->scaleX);
    DsMap_AddDouble(map, "yscale", b->scaleY);
    // World values date from the last computation of the transforms, so they do not yet reflect a
    // SetBoneState made since.
    DsMap_AddDouble(map, "worldX", b->worldX);
    DsMap_AddDouble(map, "worldY", b->worldY);
    DsMap_AddDouble(map, "worldAngleX", b->WorldRotationX());
    DsMap_AddDouble(map, "worldAngleY", b->WorldRotationY());
    DsMap_AddDouble(map, "worldScaleX", b->WorldScaleX());
    DsMap_AddDouble(map, "worldScaleY", b->WorldScaleY());
    DsMap_AddDouble(map, "appliedAngle", b->rotation);
    if (b->parent >= 0) DsMap_AddText(map, "parent", m_skeleton->Data().bones[size_t(b->parent)].name.c_str());
    return true;
}

bool CSkeletonInstance::SetBoneData(const char* bone, int32_t map) {
    skel::Bone* b = m_skeleton && bone ? m_skeleton->FindBone(bone) : nullptr;
    const DsLock lock;
    CDS_Map* m = DsMap_Get(map);
    if (!b || !m) return false;
    // The setup data belongs to the sprite: every instance of it sees the change.
    auto& d = const_cast<skel::BoneData&>(b->Data());
    // Keys missing from the map keep their present values, so a script may pass only what it wants
    // to change. A "parent" entry is not read, so the hierarchy stays fixed.
    MapNumber(m, "length", &d.length);
    MapNumber(m, "x", &d.x);
    MapNumber(m, "y", &d.y);
    MapNumber(m, "angle", &d.rotation);
    MapNumber(m, "xscale", &d.scaleX);
    MapNumber(m, "yscale", &d.scaleY);
    return true;
}

bool CSkeletonInstance::SetBoneState(const char* bone, int32_t map) {
    skel::Bone* b = m_skeleton && bone ? m_skeleton->FindBone(bone) : nullptr;
    const DsLock lock;
    CDS_Map* m = DsMap_Get(map);
    if (!b || !m) return false;
    // Changes the local pose only. The next Update that poses again applies the animation and
    // rewrites the root's scale and rotation, so a script that wants its values shown sets them in
    // "Animation Update", which runs after those steps.
    MapNumber(m, "x", &b->x);
    MapNumber(m, "y", &b->y);
    MapNumber(m, "angle", &b->rotation);
    MapNumber(m, "xscale", &b->scaleX);
    MapNumber(m, "yscale", &b->scaleY);
    return true;
}

void CSkeletonInstance::ListSlots(int32_t list) const {
    // The list is not cleared: the slots are appended to whatever it already holds.
    if (!m_skeleton || !DsList_Get(list)) return;
    for (const skel::Slot& s : m_skeleton->Slots()) {
        const skel::Attachment* a = s.GetAttachment();
        const DsMapPair pairs[3] = {{"name", 0, s.Data().name.c_str()},
                                    {"bone", 0, s.GetBone().Data().name.c_str()},
                                    {"attachment", 0, a ? a->Name().c_str() : "(none)"}};
        // One new map per slot, whose index goes into the list as a real. Nothing here destroys
        // these maps, so that is left to whoever uses the list.
        const int32_t map = DsMap_CreateFromPairs(3, pairs);
        if (CDS_List* l = DsList_Get(list)) {
            RValue v;
            Value_InitUndefined(&v);
            Value_SetReal(&v, map);
            l->Add(&v);
        }
    }
}
