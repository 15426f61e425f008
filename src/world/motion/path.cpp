// path.cpp - CPath's curve construction and sampling, the path table and the PATH chunk reader.
#include "world/motion/path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "gfx/batch/primitives.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/data_image.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"

namespace {

// Precision is the depth of Subdivide, and one more level can double the points: depth d yields at
// most 2^d - 1 per control point, so 15 at the default 4 and 255 at this limit.
constexpr int32_t kMaxPrecision = 8;
constexpr float kPi = 3.1415927f;

// The speed is averaged along with the position, so it changes smoothly over a curve; the distance
// stays 0 until MeasureLength fills it in.
CPath::Computed Mid(const CPath::Computed& a, const CPath::Computed& b) {
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f, 0};
}

// Left squared to spare a root: the limit of 16 in Subdivide stands for 4 pixels.
float SquaredDistance(const CPath::Computed& a, const CPath::Computed& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

CPath::Computed FromPoint(const PathPoint& p) { return {p.x, p.y, p.speed, 0}; }

}  // namespace

// ----- CPath -----

void CPath::Recompute() {
    // The computed points are derived data, rebuilt from scratch whenever the points or settings
    // change. The measuring comes last because it writes the distances into the finished list.
    // References into the old list do not survive this.
    m_computed.clear();
    if (m_kind == 1) BuildSmooth();
    else BuildStraight();
    MeasureLength();
}

void CPath::BuildStraight() {
    for (const PathPoint& p : m_points) m_computed.push_back(FromPoint(p));
    // The start is repeated as the end, so that the closing leg is measured and sampled like the
    // others: four points of a square give five computed points.
    if (m_closed && !m_points.empty()) m_computed.push_back(FromPoint(m_points.front()));
}

void CPath::BuildSmooth() {
    const int32_t n = int32_t(m_points.size());
    if (n == 0) return;
    // A lone point has no neighbours to bend between; GetPosition then answers it for any
    // position.
    if (n == 1) {
        m_computed.push_back(FromPoint(m_points[0]));
        return;
    }
    // The modulo lets a closed curve run past the end: with n = 4, index 4 is point 0 again and
    // index 5 is point 1.
    auto at = [&](int32_t i) { return FromPoint(m_points[size_t(i % n)]); };
    if (!m_closed) m_computed.push_back(at(0));
    // Closed, each point is a corner to round, point 0 coming last at i = n. Open, the two end
    // points are kept as they are and just the inner ones are rounded, so two points give a plain
    // line.
    const int32_t last = m_closed ? n : n - 2;
    for (int32_t i = 1; i <= last; ++i) {
        // A corner is rounded from the middle of the leg before it to the middle of the leg after
        // it. Neighbouring pieces meet in those middles, and the control point itself pulls the
        // curve without lying on it in general.
        const Computed prev = at(i - 1), here = at(i), next = at(i + 1);
        Subdivide(Mid(prev, here), here, Mid(here, next), m_precision);
    }
    // A closed curve of precision 0 has no subdivided points to close on: it stays empty.
    if (m_closed) {
        if (!m_computed.empty()) m_computed.push_back(m_computed.front());
    } else {
        m_computed.push_back(at(n - 1));
    }
}

// Emits points of the quadratic curve from s to e with control c, in order and without s and e
// themselves. The middle m splits the curve in two: (0,0), (10,0), (10,10) give m = (7.5, 2.5).
// The half before m is handled by recursion, the half after it by the loop.
void CPath::Subdivide(Computed s, Computed c, Computed e, int32_t depth) {
    while (depth > 0) {
        const Computed m{(s.x + 2 * c.x + e.x) * 0.25f, (s.y + 2 * c.y + e.y) * 0.25f,
                         (s.speed + 2 * c.speed + e.speed) * 0.25f, 0};
        // A half is split further while its outer end is more than 4 pixels from c. It must be
        // done before m is pushed, or the points would come out of order.
        if (SquaredDistance(c, s) > 16) Subdivide(s, Mid(s, c), m, depth - 1);
        m_computed.push_back(m);
        // Written as a negation so that a NaN distance ends the loop too.
        if (!(SquaredDistance(c, e) > 16)) return;
        // The second half takes the place of the curve just split, with one level less to go, as a
        // second recursive call would.
        s = m;
        c = Mid(c, e);
        --depth;
    }
}

// Each point's distance is the running sum of the legs up to it, so distances do not fall along
// the list; GetPosition's search depends on that. Speeds are percentages: a leg of 50 pixels adds
// 50 to the time at a mean speed of 100, and 25 at 200.
void CPath::MeasureLength() {
    m_length = 0;
    m_time = 0;
    if (m_computed.empty()) return;
    m_computed[0].distance = 0;
    for (size_t i = 1; i < m_computed.size(); ++i) {
        const float dx = m_computed[i].x - m_computed[i - 1].x;
        const float dy = m_computed[i].y - m_computed[i - 1].y;
        const float leg = std::sqrt(dx * dx + dy * dy);
        m_length += leg;
        m_computed[i].distance = m_length;
        // A leg whose ends have no speed (or a negative one) between them is never crossed: the
        // path has no finite time, held as infinity (0 / 0 would make it NaN on a leg of length 0).
        const float mean = (m_computed[i - 1].speed + m_computed[i].speed) * 0.5f / 100.0f;
        if (leg > 0) m_time += mean > 0 ? leg / mean : std::numeric_limits<float>::infinity();
    }
}

PathPoint CPath::Position(float t) const {
    PathPoint out;
    GetPosition(t, &out.x, &out.y, &out.speed);
    return out;
}

void CPath::Draw(float x, float y, bool absolute) const {
    float dx = x, dy = y;
    if (!absolute) {
        // The offset replaces the path's own start: a path starting at (10, 10) and drawn at (100,
        // 50) is moved by (90, 40).
        const PathPoint start = Position(0);
        dx -= start.x, dy -= start.y;
    }
    // A vertex every four pixels of length; the strip runs from the start to the end (the
    // closing point of a closed path included).
    const int32_t k = static_cast<int32_t>(std::nearbyint(static_cast<double>(m_length * 0.25f)));
    // A length of 100 gives k = 25 and 26 vertices. An empty path, or one of 2 pixels or less (0.5
    // rounds to 0), draws nothing.
    if (k <= 0) return;
    std::vector<float> xy;
    xy.reserve(2 * size_t(k + 1));
    const float step = 1.0f / static_cast<float>(k);
    float t = 0;
    for (int32_t i = 0; i <= k; ++i, t += step) {
        // Adding up the step gathers rounding errors, so the last vertex asks for exactly 1 to
        // land on the end.
        const PathPoint p = Position(i == k ? 1.0f : t);
        xy.push_back(p.x + dx);
        xy.push_back(p.y + dy);
    }
    GR_Draw_LineStrip(xy.data(), k + 1);
}

// The position is a fraction of the length, not of the point count, so equal steps of t cover
// equal distances however densely the points lie.
void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
    const size_t count = m_computed.size();
    const Computed* p = nullptr;
    if (count == 0) {
        *x = 0, *y = 0, *speed = 100;
        return;
    }
    t = std::clamp(t, 0.0f, 1.0f);
    // The negated test also sends a NaN length to the first point, and past here the list has at
    // least two points.
    if (count == 1 || !(m_length > 0) || t <= 0) p = &m_computed.front();
    else if (t >= 1) p = &m_computed.back();
    if (p) {
        *x = p->x, *y = p->y, *speed = p->speed;
        return;
    }
    const float d = m_length * t;
    // With distances 0, 10 and 30, t = 0.5 gives d = 15: the search stops at leg 1 and f is 5 / 20
    // = 0.25. The limit count - 2 keeps leg + 1 inside the list even if rounding puts d at the
    // end.
    size_t leg = 0;
    while (d >= m_computed[leg + 1].distance && leg < count - 2) ++leg;
    const Computed& a = m_computed[leg];
    const Computed& b = m_computed[leg + 1];
    // A leg of no length would divide by zero below.
    if (b.distance == a.distance) {
        *x = a.x, *y = a.y, *speed = a.speed;
        return;
    }
    const float f = (d - a.distance) / (b.distance - a.distance);
    *x = a.x + (b.x - a.x) * f;
    *y = a.y + (b.y - a.y) * f;
    *speed = a.speed + (b.speed - a.speed) * f;
}

// The computed points are rebuilt rather than copied, as they follow from the four members taken
// over here.
void CPath::Assign(const CPath& source) {
    if (&source == this) return;
    m_kind = source.m_kind;
    m_closed = source.m_closed;
    m_precision = source.m_precision;
    m_points = source.m_points;
    Recompute();
}

void CPath::Set(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points) {
    // A kind other than 1 counts as straight.
    m_kind = kind == 1 ? 1 : 0;
    m_closed = closed;
    m_precision = std::clamp(precision, 0, kMaxPrecision);
    m_points = std::move(points);
    Recompute();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
    m_points.push_back({x, y, speed});
    Recompute();
    return int32_t(m_points.size()) - 1;
}

void CPath::InsertPoint(int32_t n, float x, float y, float speed) {
    // n equal to the count is allowed and appends.
    if (n < 0 || n > PointCount()) return;
    m_points.insert(m_points.begin() + n, PathPoint{x, y, speed});
    Recompute();
}

void CPath::ChangePoint(int32_t n, float x, float y, float speed) {
    if (n < 0 || n >= PointCount()) return;
    m_points[size_t(n)] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int32_t n) {
    if (n < 0 || n >= PointCount()) return;
    m_points.erase(m_points.begin() + n);
    Recompute();
}

void CPath::Clear() {
    m_points.clear();
    Recompute();
}

void CPath::Append(const CPath* other) {
    if (!other || other->m_points.empty()) return;
    // A vector may not insert a range of its own elements, since growing can move them away; hence
    // the copy.
    const std::vector<PathPoint> copy = other->m_points;  // the other may be this path
    m_points.insert(m_points.end(), copy.begin(), copy.end());
    Recompute();
}

void CPath::Reverse() {
    if (m_points.size() < 2) return;
    std::reverse(m_points.begin(), m_points.end());
    Recompute();
}

void CPath::Shift(float dx, float dy) {
    for (PathPoint& p : m_points) p.x += dx, p.y += dy;
    Recompute();
}

void CPath::Centre(float* cx, float* cy) const {
    // The bounds start inside out so that the first point replaces them; without points they
    // cancel to (0, 0).
    float minX = 100000000.0f, minY = 100000000.0f, maxX = -100000000.0f, maxY = -100000000.0f;
    for (const PathPoint& p : m_points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    *cx = (minX + maxX) * 0.5f;
    *cy = (minY + maxY) * 0.5f;
}

// The centre stays put: x from 0 to 10 scaled by 2 becomes -5 to 15.
void CPath::Scale(float sx, float sy) {
    float cx, cy;
    Centre(&cx, &cy);
    for (PathPoint& p : m_points) {
        p.x = (p.x - cx) * sx + cx;
        p.y = (p.y - cy) * sy + cy;
    }
    Recompute();
}

// The angle is in degrees and turns counter-clockwise on a screen whose y grows downwards: at 90,
// a point to the right of the centre moves above it.
void CPath::Rotate(float angle) {
    float cx, cy;
    Centre(&cx, &cy);
    const float a = angle * kPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    for (PathPoint& p : m_points) {
        // Both offsets are taken before the point is written, because the second formula still
        // needs the old x.
        const float x = p.x - cx, y = p.y - cy;
        p.x = x * c + y * s + cx;
        p.y = y * c - x * s + cy;
    }
    Recompute();
}

// A factor of -1 reflects about the centre: in a box from 0 to 10, x = 2 becomes 8.
void CPath::Mirror() { Scale(-1, 1); }
void CPath::Flip() { Scale(1, -1); }

void CPath::SetKind(int32_t kind) {
    m_kind = kind == 1 ? 1 : 0;
    Recompute();
}

void CPath::SetClosed(bool closed) {
    m_closed = closed;
    Recompute();
}

void CPath::SetPrecision(int32_t precision) {
    m_precision = std::clamp(precision, 0, kMaxPrecision);
    Recompute();
}

PathPoint CPath::GetPoint(int32_t n) const {
    // The speed of 1 here differs from the 100 that a default PathPoint and an empty path's
    // GetPosition give.
    if (n < 0 || n >= PointCount()) return PathPoint{0, 0, 1};
    return m_points[size_t(n)];
}

// ----- the table -----

namespace {

// A null path marks an empty slot. Slots are not erased one by one, so an index keeps its meaning
// until the table is freed or reloaded.
struct TableEntry {
    std::unique_ptr<CPath> path;
    std::string name;
};
std::vector<TableEntry> g_paths;

// Lets instances look paths up through the interface; the table keeps ownership of what it hands
// out.
class PathLibrary : public IPathLibrary {
public:
    const IPath* Get(int32_t index) override { return Path_Get(index); }
};
PathLibrary g_library;

std::string NewPathName(size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "__newpath%zu", index);
    return name;
}

}  // namespace

void Path_Init() {
    Path_FreeAll();
    // The services are read, changed and written back so that the other entries stay as they were.
    InstanceServices services = Instance_Services();
    services.paths = &g_library;
    Instance_SetServices(services);
}

void Path_FreeAll() {
    g_paths.clear();
    g_paths.shrink_to_fit();
}

// The chunk holds a count and that many record offsets, 0 for an empty slot. A record is five
// words (name offset, kind, closed, precision, point count) followed by 12 bytes a point. The old
// table is freed first, so a failed load leaves it empty.
bool Path_Load(const DataImage& image, const DataChunk& chunk) {
    Path_FreeAll();
    auto inChunk = [&](size_t offset, size_t length) {
        // Comparing with the space left, instead of adding offset and length, keeps a huge length
        // from wrapping round.
        return offset >= chunk.offset && offset <= chunk.End() && length <= chunk.End() - offset;
    };
    auto u32 = [&](size_t offset, uint32_t* out) {
        if (!inChunk(offset, 4) || !image.ReadU32(offset, out)) {
            Load_Damaged(chunk, "path record outside the chunk");
            return false;
        }
        return true;
    };
    uint32_t count;
    if (!u32(chunk.offset, &count)) return false;
    // Checked before the table is allocated: a chunk of 20 bytes has room for (20 - 4) / 4 = 4
    // offsets.
    if (count > (chunk.End() - chunk.offset - 4) / 4) {
        Load_Damaged(chunk, "path count larger than the chunk");
        return false;
    }
    std::vector<TableEntry> table(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record, nameOffset, kind, closed, precision, points;
        if (!u32(chunk.offset + 4 + 4 * size_t(i), &record)) return false;
        if (record == 0) continue;
        if (!u32(record, &nameOffset) || !u32(size_t(record) + 4, &kind) || !u32(size_t(record) + 8, &closed) ||
            !u32(size_t(record) + 12, &precision) || !u32(size_t(record) + 16, &points))
            return false;
        // One check covers the whole block of points, before memory is taken for them, so the loop
        // below need not test its reads.
        if (!inChunk(size_t(record) + 20, 12 * size_t(points))) {
            Load_Damaged(chunk, "path points outside the chunk");
            return false;
        }
        const char* name = nullptr;
        if (nameOffset && !image.StringAt(nameOffset, &name)) {
            Load_Damaged(chunk, "path name outside the file");
            return false;
        }
        std::vector<PathPoint> control(points);
        for (uint32_t p = 0; p < points; ++p) {
            uint32_t bits[3];
            for (int k = 0; k < 3; ++k) image.ReadU32(size_t(record) + 20 + 12 * size_t(p) + 4 * size_t(k), &bits[k]);
            // Copying the bytes turns the stored bits into a float without breaking the aliasing
            // rules.
            std::memcpy(&control[p].x, &bits[0], 4);
            std::memcpy(&control[p].y, &bits[1], 4);
            std::memcpy(&control[p].speed, &bits[2], 4);
        }
        auto path = std::make_unique<CPath>();
        // The precision is clamped like a script's: a larger depth would make the curve's point
        // count explode.
        path->Set(int32_t(kind), closed != 0, int32_t(precision), std::move(control));
        table[i] = TableEntry{std::move(path), name ? name : ""};
    }
    // Installed once the last record has been read, so a half-read table is not seen.
    g_paths = std::move(table);
    return true;
}

int32_t Path_Add() {
    // New paths go at the end even when earlier slots are empty: with five slots and slot 2
    // deleted, the next index is 5.
    const size_t index = g_paths.size();
    g_paths.push_back(TableEntry{std::make_unique<CPath>(), NewPathName(index)});
    return int32_t(index);
}

int32_t Path_Duplicate(int32_t index) {
    const CPath* source = Path_Get(index);
    if (!source) return -1;
    // Adding may move the table's entries, but source stays valid because each path is a separate
    // heap object.
    const int32_t copy = Path_Add();
    g_paths[size_t(copy)].path->Assign(*source);
    return copy;
}

bool Path_Assign(int32_t target, int32_t source) {
    const CPath* from = Path_Get(source);
    if (!from || target < 0 || target >= Path_SlotCount()) return false;
    // The source was checked first, so naming an empty slot as both answers false without this
    // error.
    if (target == source) {
        Error_Report("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    TableEntry& entry = g_paths[size_t(target)];
    // An empty target slot is filled and given a new name; a path already there keeps its own.
    if (!entry.path) {
        entry.path = std::make_unique<CPath>();
        entry.name = NewPathName(size_t(target));
    }
    entry.path->Assign(*from);
    return true;
}

bool Path_Delete(int32_t index) {
    if (!Path_Exists(index)) return false;
    // The slot is emptied rather than erased, so the indices after it still hold; pointers to the
    // path end here.
    g_paths[size_t(index)] = TableEntry{};
    return true;
}

CPath* Path_Get(int32_t index) {
    if (index < 0 || index >= Path_SlotCount()) return nullptr;
    return g_paths[size_t(index)].path.get();
}

bool Path_Exists(int32_t index) { return Path_Get(index) != nullptr; }

// The first slot with exactly this name wins when names repeat.
int32_t Path_Find(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < g_paths.size(); ++i)
        if (g_paths[i].path && g_paths[i].name == name) return int32_t(i);
    return -1;
}

// The text belongs to the table, so it should be used before the table changes.
const char* Path_GetName(int32_t index) { return Path_Exists(index) ? g_paths[size_t(index)].name.c_str() : "<undefined>"; }

int32_t Path_SlotCount() { return int32_t(g_paths.size()); }

int32_t Path_Count() {
    int32_t count = 0;
    for (const TableEntry& e : g_paths)
        if (e.path) ++count;
    return count;
}
