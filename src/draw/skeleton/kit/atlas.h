// atlas.h - the texture atlas of a skeleton: pages (one image each) and the named regions packed on
// them, read from the atlas text of the animation tool (both the older "xy/size/orig/offset" and
// the newer "bounds/offsets" property forms). Pages get their textures through hooks the owner sets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace skel {

struct AtlasPage {
    std::string name;
    int32_t width = 0, height = 0;
    std::string format = "RGBA8888";
    std::string minFilter = "Nearest", magFilter = "Nearest";
    bool repeatX = false, repeatY = false;
    bool pma = false;
    int32_t texture = -1;  // the owner's texture id (set by the page hook)
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int32_t x = 0, y = 0;                   // top-left on the page, pixels, y down
    int32_t width = 0, height = 0;          // packed size (unrotated)
    int32_t offsetX = 0, offsetY = 0;       // whitespace stripped left and bottom
    int32_t originalWidth = 0, originalHeight = 0;
    int32_t degrees = 0;                    // 0 or 90 (other turns are kept but drawn as 0)
    int32_t index = -1;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    std::map<std::string, std::vector<int32_t>> values;  // keys the reader does not use
};

// Called once per page as it is read (to load its image) and once per page when the atlas goes.
struct AtlasHooks {
    void (*createPage)(AtlasPage* page, const std::string& path, void* user) = nullptr;
    void (*disposePage)(AtlasPage* page, void* user) = nullptr;
    void* user = nullptr;
};

class Atlas {
public:
    Atlas() = default;
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    // Reads atlas text; `dir` is prefixed to page file names. Null with `error` set on damage.
    static std::unique_ptr<Atlas> Read(const char* text, size_t length, const std::string& dir, const AtlasHooks& hooks,
                                       std::string* error);
    // A page and a region added by hand (attachments made from outside images).
    AtlasPage* AddPage(const std::string& name, int32_t width, int32_t height, int32_t texture);
    AtlasRegion* AddRegion(const std::string& name, AtlasPage* page);

    const AtlasRegion* FindRegion(const std::string& name) const;
    const std::vector<std::unique_ptr<AtlasPage>>& Pages() const { return m_pages; }
    const std::vector<std::unique_ptr<AtlasRegion>>& Regions() const { return m_regions; }
    void SetHooks(const AtlasHooks& hooks) { m_hooks = hooks; }

private:
    std::vector<std::unique_ptr<AtlasPage>> m_pages;
    std::vector<std::unique_ptr<AtlasRegion>> m_regions;
    AtlasHooks m_hooks;
};

// Texture coordinates of a region from its place and size on its page.
void AtlasRegion_UpdateUVs(AtlasRegion* region);

}  // namespace skel
