// atlas.cpp - reading the atlas text: pages separated by blank lines, each a file name, its
// "key: value" lines, then regions (a name line followed by its own "key: value" lines).
#include "draw/skeleton/kit/atlas.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace skel {

namespace {

// Sizes and places beyond this are damage, not art (keeps sums in 32 bits).
constexpr int64_t kAtlasLimit = 1 << 24;

// Read treats a blank line as the end of the open region and page.
struct AtlasLine {
    std::string text;
    bool blank = true;
};

// Carriage returns are stripped too, so text with CRLF line ends reads the same as text with LF. A
// string of nothing but these characters comes back empty.
std::string AtlasTrim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

std::vector<AtlasLine> AtlasSplitLines(const char* text, size_t length) {
    std::vector<AtlasLine> lines;
    size_t start = 0;
    // The loop runs one step past the last character so that a final line without a newline is
    // still stored. Empty text gives one blank line, which Read passes over.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '\n') continue;
        AtlasLine line;
        line.text = AtlasTrim(std::string(text + start, i - start));
        line.blank = line.text.empty();
        lines.push_back(std::move(line));
        start = i + 1;
    }
    return lines;
}

// "key: a, b, c" -> key and the comma-separated values, trimmed.
bool AtlasSplitProperty(const std::string& line, std::string* key, std::vector<std::string>* values) {
    // Only the first colon splits, so later ones stay in the values. A line with no colon is what
    // Read takes for a page or region name.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    *key = AtlasTrim(line.substr(0, colon));
    values->clear();
    std::string rest = line.substr(colon + 1);
    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
        // The step at rest.size() stores the last value, so "xy:" yields one empty value and
        // "1,,2" yields three.
        if (i < rest.size() && rest[i] != ',') continue;
        values->push_back(AtlasTrim(rest.substr(start, i - start)));
        start = i + 1;
    }
    return true;
}

bool AtlasInt(const std::string& text, int32_t* out) {
    // Without this check an empty string would pass as 0, because strtoll stops at once on the
    // terminator.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Text after the digits, as in "12px", leaves end short of the terminator and is refused. The
    // range check makes the cast below lossless, and *out is written only on success.
    if (errno != 0 || *end != '\0' || v < -kAtlasLimit || v > kAtlasLimit) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Values beyond count are ignored. On failure the numbers before the bad one are already in out,
// so callers parse into a local array and copy from it after their checks.
bool AtlasInts(const std::vector<std::string>& values, size_t count, int32_t* out) {
    if (values.size() < count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!AtlasInt(values[i], &out[i])) return false;
    return true;
}

// Returns false so a caller can report and leave in one statement; error may be null.
bool AtlasFail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

// Unknown keys are accepted silently, and only a bad size stops the read. Read applies these lines
// before it calls createPage, so the hook sees the finished fields.
bool AtlasPageProperty(AtlasPage* page, const std::string& key, const std::vector<std::string>& values, std::string* error) {
    if (key == "size") {
        int32_t wh[2];
        if (!AtlasInts(values, 2, wh) || wh[0] < 0 || wh[1] < 0) return AtlasFail(error, "Invalid atlas page size: " + page->name);
        page->width = wh[0];
        page->height = wh[1];
    } else if (key == "format") {
        page->format = values.empty() ? "" : values[0];
    } else if (key == "filter") {
        // A single value sets only minFilter and leaves magFilter as it was.
        if (values.size() >= 1) page->minFilter = values[0];
        if (values.size() >= 2) page->magFilter = values[1];
    } else if (key == "repeat") {
        // The letters are searched for, so "xy" repeats both ways, "x" one way and "none" neither.
        const std::string v = values.empty() ? "" : values[0];
        page->repeatX = v.find('x') != std::string::npos;
        page->repeatY = v.find('y') != std::string::npos;
    } else if (key == "pma") {
        page->pma = !values.empty() && values[0] == "true";
    }
    return true;
}

// A line that fails leaves the region's fields unchanged. hasOriginal is raised by the keys that
// give the unstripped size, which keeps endRegion in Read from overwriting it.
bool AtlasRegionProperty(AtlasRegion* r, const std::string& key, const std::vector<std::string>& values,
                         bool* hasOriginal, std::string* error) {
    int32_t v[4];
    const auto bad = [&] { return AtlasFail(error, "Invalid atlas region property '" + key + "': " + r->name); };
    if (key == "xy") {
        if (!AtlasInts(values, 2, v)) return bad();
        r->x = v[0], r->y = v[1];
    } else if (key == "size") {
        if (!AtlasInts(values, 2, v) || v[0] < 0 || v[1] < 0) return bad();
        r->width = v[0], r->height = v[1];
    } else if (key == "bounds") {
        // Sizes must not be negative, but positions may be.
        if (!AtlasInts(values, 4, v) || v[2] < 0 || v[3] < 0) return bad();
        r->x = v[0], r->y = v[1], r->width = v[2], r->height = v[3];
    } else if (key == "offset") {
        if (!AtlasInts(values, 2, v)) return bad();
        r->offsetX = v[0], r->offsetY = v[1];
    } else if (key == "orig") {
        if (!AtlasInts(values, 2, v) || v[0] < 0 || v[1] < 0) return bad();
        r->originalWidth = v[0], r->originalHeight = v[1];
        *hasOriginal = true;
    } else if (key == "offsets") {
        if (!AtlasInts(values, 4, v) || v[2] < 0 || v[3] < 0) return bad();
        r->offsetX = v[0], r->offsetY = v[1], r->originalWidth = v[2], r->originalHeight = v[3];
        *hasOriginal = true;
    } else if (key == "rotate") {
        const std::string t = values.empty() ? "" : values[0];
        if (t == "true") r->degrees = 90;
        else if (t == "false") r->degrees = 0;
        else if (!AtlasInt(t, &r->degrees)) return bad();
    } else if (key == "index") {
        if (!AtlasInt(values.empty() ? "" : values[0], &r->index)) return bad();
    } else {
        // Other keys keep only their whole numbers: "1, a, 3" stores 1 and 3. A repeated key
        // appends to its list, and a key without numbers still gets an empty one.
        std::vector<int32_t>& kept = r->values[key];
        for (const std::string& s : values) {
            int32_t n = 0;
            if (AtlasInt(s, &n)) kept.push_back(n);
        }
    }
    return true;
}

}  // namespace

// Divides the region's pixel edges by the page size; an unknown page size gives 0 instead of a
// division by zero. A turned region covers height across and width down. For example, 32x16 turned
// at (64, 32) on a 256x128 page gives u 0.25, v 0.25, u2 80/256 = 0.3125 and v2 64/128 = 0.5.
void AtlasRegion_UpdateUVs(AtlasRegion* r) {
    const float w = r->page && r->page->width > 0 ? static_cast<float>(r->page->width) : 0.0f;
    const float h = r->page && r->page->height > 0 ? static_cast<float>(r->page->height) : 0.0f;
    const bool turned = r->degrees == 90;
    const int32_t pw = turned ? r->height : r->width, ph = turned ? r->width : r->height;
    r->u = w > 0 ? static_cast<float>(r->x) / w : 0;
    r->v = h > 0 ? static_cast<float>(r->y) / h : 0;
    r->u2 = w > 0 ? static_cast<float>(r->x + pw) / w : 0;
    r->v2 = h > 0 ? static_cast<float>(r->y + ph) / h : 0;
}

// The pages are still alive here, since members are destroyed after this body. Pages added by hand
// reach the hook too, although createPage is not called for them.
Atlas::~Atlas() {
    if (m_hooks.disposePage)
        for (auto& page : m_pages) m_hooks.disposePage(page.get(), m_hooks.user);
}

// The atlas owns the page. The pointer survives later additions because the vector holds pointers,
// not the pages themselves.
AtlasPage* Atlas::AddPage(const std::string& name, int32_t width, int32_t height, int32_t texture) {
    auto page = std::make_unique<AtlasPage>();
    page->name = name;
    page->width = width;
    page->height = height;
    page->texture = texture;
    m_pages.push_back(std::move(page));
    return m_pages.back().get();
}

// The texture coordinates stay 0 until AtlasRegion_UpdateUVs runs, so a caller that adds a region
// by hand must call it after setting place and size.
AtlasRegion* Atlas::AddRegion(const std::string& name, AtlasPage* page) {
    auto region = std::make_unique<AtlasRegion>();
    region->name = name;
    region->page = page;
    m_regions.push_back(std::move(region));
    return m_regions.back().get();
}

// A linear search in which the first region added wins when names repeat.
const AtlasRegion* Atlas::FindRegion(const std::string& name) const {
    for (const auto& r : m_regions)
        if (r->name == name) return r.get();
    return nullptr;
}

// Makes one pass whose state is held by page and region: with no page a name opens one, with a
// page but no region properties go to the page, and otherwise they go to the region.
std::unique_ptr<Atlas> Atlas::Read(const char* text, size_t length, const std::string& dir, const AtlasHooks& hooks,
                                   std::string* error) {
    auto atlas = std::make_unique<Atlas>();
    // Set before parsing so that an early return, which destroys the atlas, still disposes of the
    // pages made so far.
    atlas->m_hooks = hooks;
    const std::vector<AtlasLine> lines = AtlasSplitLines(text ? text : "", text ? length : 0);
    AtlasPage* page = nullptr;
    bool pageOpen = false;  // the page's own properties are still being read
    AtlasRegion* region = nullptr;
    bool hasOriginal = false;
    // The original size defaults to the packed size only once the region ends, because the
    // properties may come in either order. Calling it with no open region does nothing.
    const auto endRegion = [&]() {
        if (region && !hasOriginal) {
            region->originalWidth = region->width;
            region->originalHeight = region->height;
        }
        region = nullptr;
        hasOriginal = false;
    };
    // pageOpen limits the hook to one call per page, however many regions follow. The path is a
    // plain join, so dir must bring its own separator.
    const auto openPage = [&]() {
        if (pageOpen && page && hooks.createPage) hooks.createPage(page, dir + page->name, hooks.user);
        pageOpen = false;
    };
    std::string key;
    std::vector<std::string> values;
    for (const AtlasLine& line : lines) {
        if (line.blank) {
            endRegion();
            openPage();
            page = nullptr;
            continue;
        }
        const bool property = AtlasSplitProperty(line.text, &key, &values);
        if (!page) {
            if (property) {
                AtlasFail(error, "Invalid atlas: a property before any page name");
                return nullptr;
            }
            page = atlas->AddPage(line.text, 0, 0, -1);
            pageOpen = true;
            continue;
        }
        if (property) {
            const bool ok = region ? AtlasRegionProperty(region, key, values, &hasOriginal, error)
                                   : AtlasPageProperty(page, key, values, error);
            if (!ok) return nullptr;
            continue;
        }
        // The first region name also ends the page's properties, so the page's image is requested
        // here.
        endRegion();
        openPage();
        region = atlas->AddRegion(line.text, page);
    }
    // The text may end without a blank line, so the last region and page are closed here.
    endRegion();
    openPage();
    // Left until the end so that a page size filled in by createPage is taken into account.
    for (auto& r : atlas->m_regions) AtlasRegion_UpdateUVs(r.get());
    return atlas;
}

}  // namespace skel
