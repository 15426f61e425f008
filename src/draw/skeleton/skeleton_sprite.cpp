// skeleton_sprite.cpp - loading skeleton data (data-file records and files), the atlas page
// hooks with the pending page images, and the name lists of a skeleton sprite.
#include "draw/skeleton/skeleton_sprite.h"

#include <cstring>
#include <vector>

#include "data/ds/ds_tables.h"
#include "data/file/file_names.h"
#include "datafile/game_data.h"
#include "datafile/skeleton_text.h"
#include "draw/image/png_codec.h"
#include "draw/skeleton/kit/animation.h"
#include "draw/skeleton/kit/skeleton.h"
#include "gfx/texture/texture_table.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/value/value.h"
#include "data/ds/ds_list.h"

namespace {

// Page images handed from the data-file loaders to the page hook, in page order.
struct PendingTexture {
    uint32_t width = 0, height = 0;
    // Borrowed, not owned: points into the loaded record, which has to stay readable until
    // Atlas::Read has run the page hook.
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};
// Shared by the loaders and the page hook, which is handed only a page and a path. One load has to
// finish before the next begins, since a second one would overwrite the queue.
std::vector<PendingTexture> g_pending;
bool g_pendingActive = false;
size_t g_pendingAt = 0;
// A depth rather than a flag, so that one sprite destroyed inside the destruction of another does
// not end the outer one's disposing state.
int32_t g_disposing = 0;

// Reads a file from the save area, else from the game's folder (a zero byte follows the data).
bool SkeletonReadFile(const std::string& name, std::string* out) {
    int64_t size = 0;
    // A save-area file that exists but fails to load also falls through to the bundle copy.
    uint8_t* block = LoadSave_SaveFileExists(name.c_str()) ? LoadSave_LoadSaveFile(name.c_str(), &size) : nullptr;
    if (!block) block = LoadSave_LoadBundleFile(name.c_str(), &size);
    if (!block) return false;
    out->assign(reinterpret_cast<const char*>(block), static_cast<size_t>(size));
    MM_FREE(block);
    return true;
}

// Called by the atlas reader for its pages. With the pending queue active the image comes from the
// record, otherwise `path` is read as a PNG file. Each early return leaves the page without a new
// texture and reports nothing.
void SkeletonCreatePageTexture(skel::AtlasPage* page, const std::string& path, void*) {
    if (g_pendingActive) {
        if (g_pending.empty()) return;
        const PendingTexture& t = g_pending[g_pendingAt];
        // Pages past the list share its last image.
        if (g_pendingAt + 1 < g_pending.size()) ++g_pendingAt;
        page->width = static_cast<int32_t>(t.width);
        page->height = static_cast<int32_t>(t.height);
        page->texture = -1;
        // A page with no image bytes keeps its stated size but has no texture.
        if (t.size == 0) return;
        // The texture owns an encoded block it is given unless the block lies in the data file:
        // bytes from elsewhere are handed over as a memory-manager copy.
        if (GameData_Contains(t.bytes)) {
            page->texture = GR_Texture_CreateFromData(page->width, page->height, t.bytes, t.size);
            return;
        }
        // A 64 by 64 page with 16384 bytes (64 * 64 * 4) counts as raw texels, so its block is
        // freed below; any other length counts as encoded and stays with the texture unless
        // creation failed.
        auto* block = static_cast<uint8_t*>(MM_ALLOC(t.size, false));
        if (!block) return;
        std::memcpy(block, t.bytes, t.size);
        page->texture = GR_Texture_CreateFromData(page->width, page->height, block, t.size);
        // Raw texels are copied by the texture; only an encoded block stays with it.
        if (page->texture < 0 || t.size == size_t(page->width) * size_t(page->height) * 4) MM_FREE(block);
        return;
    }
    std::string bytes;
    if (!SkeletonReadFile(path, &bytes)) return;
    int32_t w = 0, h = 0;
    uint8_t* pixels = PNG_DecodeBlock(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, &w, &h);
    if (!pixels) return;
    page->width = w;
    page->height = h;
    // These are raw texels, which the texture copies, so the decoded block can be freed straight
    // after.
    page->texture = GR_Texture_CreateFromData(w, h, pixels, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    MM_FREE(pixels);
}

// Frees the texture only while a CSkeletonSprite destructor is dropping its atlas; at other times
// the page merely forgets its id.
void SkeletonDisposePageTexture(skel::AtlasPage* page, void*) {
    // Atlases of custom attachments borrow their sprite's texture.
    if (g_disposing > 0 && page->texture >= 0) GR_Texture_Free(page->texture);
    page->texture = -1;
}

skel::AtlasHooks SkeletonPageHooks() {
    skel::AtlasHooks hooks;
    hooks.createPage = SkeletonCreatePageTexture;
    hooks.disposePage = SkeletonDisposePageTexture;
    return hooks;
}

// Works on a copy, so the record's own bytes stay scrambled and can be read again.
std::string Unscrambled(const uint8_t* bytes, size_t size) {
    std::string text(reinterpret_cast<const char*>(bytes), size);
    SkeletonText_Unscramble(reinterpret_cast<uint8_t*>(text.data()), text.size());
    return text;
}

// Assembles a little-endian word byte by byte, so `p` needs no alignment: the bytes 10 02 00 00
// (hex) give 0x210, which is 528. The caller checks that four bytes are there.
uint32_t ReadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AddString(int32_t list, const std::string& text) {
    // The index is looked up for each string; without such a list the name is silently dropped.
    CDS_List* l = DsList_Get(list);
    if (!l) return;
    RValue v;
    Value_InitUndefined(&v);
    Value_SetString(&v, text.c_str());
    l->Add(&v);
    Value_Free(&v);
}

}  // namespace

CSkeletonSprite::CSkeletonSprite() = default;

CSkeletonSprite::~CSkeletonSprite() {
    // The reader was built on a pointer to the atlas, so the atlas goes last, and only its removal
    // is wrapped in the disposing count that lets the page hook free textures.
    m_data.reset();
    m_reader.reset();
    m_clipper.reset();
    ++g_disposing;
    m_atlas.reset();
    --g_disposing;
}

bool CSkeletonSprite::Disposing() { return g_disposing > 0; }

// The caller must forget its pointer afterwards, because the sprite may already be gone. With two
// poses alive it is only marked, and the second DropPose deletes it.
void CSkeletonSprite::Release(CSkeletonSprite* sprite) {
    if (!sprite) return;
    if (sprite->m_poses > 0) sprite->m_released = true;
    else delete sprite;
}

void CSkeletonSprite::DropPose() const {
    // Must balance one AddPose. The object may delete itself here, so nothing may touch it after
    // the call.
    if (--m_poses == 0 && m_released) delete this;
}

skel::SkeletonClipping* CSkeletonSprite::Clipper() const {
    // Made on first use and then kept; the sprite owns it, so callers must not delete it.
    if (!m_clipper) m_clipper = std::make_unique<skel::SkeletonClipping>();
    return m_clipper.get();
}

// Common end of both record loaders. Reading the atlas runs the page hook, which uses up the
// pending images; the JSON reader then needs the finished atlas. If only the JSON fails, the atlas
// stays but IsLoaded is still false.
bool CSkeletonSprite::Finish(std::string json, std::string atlas, const std::string& dir) {
    skel::Skeleton_SetYDown(true);
    std::string error;
    m_atlas = skel::Atlas::Read(atlas.data(), atlas.size(), dir, SkeletonPageHooks(), &error);
    // The queue points into the record, so it is emptied on success and failure alike, before any
    // return.
    g_pendingActive = false;
    g_pending.clear();
    if (!m_atlas) {
        m_error = error;
        return false;
    }
    m_reader = std::make_unique<skel::SkeletonJson>(m_atlas.get());
    m_data = m_reader->Read(json.data(), json.size());
    if (!m_data) m_error = m_reader->Error();
    return m_data != nullptr;
}

bool CSkeletonSprite::LoadFromData(const uint8_t* body, size_t size, uint32_t jsonLength, uint32_t atlasLength,
                                   uint32_t textureCount) {
    // Checked first so that `size - at` below cannot wrap: `at` starts at or under `size` and each
    // step keeps it there.
    if (size_t(jsonLength) + atlasLength > size) {
        m_error = "The skeleton record's texts run past the record";
        return false;
    }
    std::string json = Unscrambled(body, jsonLength), atlas = Unscrambled(body + jsonLength, atlasLength);
    size_t at = size_t(jsonLength) + atlasLength;
    g_pending.clear();
    for (uint32_t i = 0; i < textureCount; ++i) {
        // Each image has a 12-byte header. With size 1000 and texts of 600 and 300 bytes, the
        // header lies at 900, its bytes start at 912, and a length above 88 is refused.
        if (size - at < 12) {
            m_error = "The skeleton record's page images run past the record";
            g_pending.clear();
            return false;
        }
        PendingTexture t;
        t.width = ReadWord(body + at);
        t.height = ReadWord(body + at + 4);
        t.size = ReadWord(body + at + 8);
        at += 12;
        if (t.size > size - at || t.width > 65535 || t.height > 65535) {
            m_error = "The skeleton record's page images run past the record";
            g_pending.clear();
            return false;
        }
        t.bytes = body + at;
        at += t.size;
        g_pending.push_back(t);
    }
    // Switched on only once the whole list has been checked, so a bad record never reaches the
    // page hook.
    g_pendingActive = true;
    g_pendingAt = 0;
    return Finish(std::move(json), std::move(atlas), "");
}

bool CSkeletonSprite::LoadFromDataOld(const uint8_t* body, size_t size, uint32_t jsonLength, uint32_t atlasLength,
                                      uint32_t textureLength, uint32_t textureWidth, uint32_t textureHeight) {
    if (size_t(jsonLength) + atlasLength + textureLength > size || textureWidth > 65535 || textureHeight > 65535) {
        m_error = "The skeleton record's data runs past the record";
        return false;
    }
    g_pending.clear();
    // A single image is queued, so an atlas that names several pages gives them all this one.
    g_pending.push_back({textureWidth, textureHeight, body + jsonLength + atlasLength, textureLength});
    g_pendingActive = true;
    g_pendingAt = 0;
    return Finish(Unscrambled(body, jsonLength), Unscrambled(body + jsonLength, atlasLength), "");
}

// Splits the path into folder and base name. For "spine\hero.v2.json" the slash is at 5 and the
// last dot at 13, giving "spine/" and "hero.v2". A dot counts only after the last slash, so
// "v1.2/hero" keeps the base "hero".
bool CSkeletonSprite::LoadFromFile(const char* path) {
    std::string name = path ? path : "";
    for (char& c : name)
        if (c == '\\') c = '/';
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = name.substr(dir.size(), dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                                         ? dot - dir.size()
                                                         : std::string::npos);
    std::string atlas, json;
    // Both texts must be found before anything is parsed; a missing one returns false without
    // setting m_error.
    if (!SkeletonReadFile(dir + base + ".atlas", &atlas) || !SkeletonReadFile(dir + base + ".json", &json)) return false;
    skel::Skeleton_SetYDown(true);
    std::string error;
    // Sends the page hook down its file branch, which reads the page images as PNG files.
    g_pendingActive = false;
    m_atlas = skel::Atlas::Read(atlas.data(), atlas.size(), dir, SkeletonPageHooks(), &error);
    if (!m_atlas) {
        m_error = error;
        MainConsole->Output("Error: %s\n", m_error.c_str());
        return false;
    }
    // Console information only; an atlas without regions or pages is not an error here.
    if (!m_atlas->Regions().empty()) {
        const skel::AtlasRegion& r = *m_atlas->Regions()[0];
        MainConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
    }
    if (!m_atlas->Pages().empty()) {
        const skel::AtlasPage& p = *m_atlas->Pages()[0];
        MainConsole->Output("First page name: %s, size: %d, %d\n", p.name.c_str(), p.width, p.height);
    }
    m_reader = std::make_unique<skel::SkeletonJson>(m_atlas.get());
    m_data = m_reader->Read(json.data(), json.size());
    // The failing branch also stores the reader's message in m_error while printing it.
    if (m_data)
        MainConsole->Output("Default skin name: %s\n", m_data->defaultSkin ? m_data->defaultSkin->Name().c_str() : "");
    else
        MainConsole->Output("Error: %s\n", (m_error = m_reader->Error()).c_str());
    return m_data != nullptr;
}

int32_t CSkeletonSprite::GetPageTexture(int32_t page) const {
    if (!m_atlas || m_atlas->Pages().empty()) return -1;
    // An index out of range falls back to the first page: with two pages, 5 and -1 both give page
    // 0.
    if (page < 0 || static_cast<size_t>(page) >= m_atlas->Pages().size()) page = 0;
    return m_atlas->Pages()[static_cast<size_t>(page)]->texture;
}

int32_t CSkeletonSprite::GetPageCount() const {
    return m_atlas ? static_cast<int32_t>(m_atlas->Pages().size()) : 0;
}

void CSkeletonSprite::ListAnimations(int32_t list) const {
    if (m_data)
        for (const auto& a : m_data->animations) AddString(list, a->Name());
}

void CSkeletonSprite::ListBones(int32_t list) const {
    if (m_data)
        for (const auto& b : m_data->bones) AddString(list, b.name);
}

void CSkeletonSprite::ListSkins(int32_t list) const {
    if (m_data)
        for (const auto& s : m_data->skins) AddString(list, s->Name());
}

void CSkeletonSprite::ListSlots(int32_t list) const {
    if (m_data)
        for (const auto& s : m_data->slots) AddString(list, s.name);
}

void CSkeletonSprite::ListSlotData(int32_t list) const {
    // The list is checked before any map is made, so a bad index does not leave maps behind that
    // no list refers to.
    if (!m_data || !DsList_Get(list)) return;
    for (const skel::SlotData& s : m_data->slots) {
        const DsMapPair pairs[3] = {{"name", 0, s.name.c_str()},
                                    {"bone", 0, m_data->bones[static_cast<size_t>(s.bone)].name.c_str()},
                                    {"attachment", 0, s.hasAttachment ? s.attachmentName.c_str() : "(none)"}};
        // One new map per slot. The list receives its index as a plain number, and nothing here
        // destroys the map.
        const int32_t map = DsMap_CreateFromPairs(3, pairs);
        if (CDS_List* l = DsList_Get(list)) {
            RValue v;
            Value_InitUndefined(&v);
            Value_SetReal(&v, map);
            l->Add(&v);
        }
    }
}
