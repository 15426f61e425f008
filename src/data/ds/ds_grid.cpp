// ds_grid.cpp - CDS_Grid: size changes, the set/add/multiply cell operation over cells, regions,
// disks and grid-to-grid regions, statistics, value search, shuffle and row sort.
#include "data/ds/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "data/ds/ds_value.h"
#include "runtime/gc/gc.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/random.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value_convert.h"

namespace {


// Keeps a grid's cells in one flat block and runs region and disk work as a walk over a Span
// clamped to the grid. Rectangles get their span from ClampRegion; disks get a bounding box from
// DiskSpan and then test each cell with InDisk. Writing operations pass each chosen cell to
// ApplyOp, while statistics and searches share VisitSpan. The block pointer and both dimensions
// must change together, because CellCount, derived from the dimensions, decides how many slots are
// released, copied or shown to the collector.
struct Span {
    int32_t x0, x1, y0, y1;  // inclusive; empty when x0 > x1 or y0 > y1
    // A grid may be 0 cells high and very wide: an empty span is never walked column by column.
    bool Empty() const { return x0 > x1 || y0 > y1; }
};

// The corners may come in either order. A region wholly outside comes out empty: columns 7 to 9 of
// a grid 5 wide give x0 = 7 and x1 = 4.
Span ClampRegion(int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return {std::max(0, std::min(x1, x2)), std::min(w - 1, std::max(x1, x2)),
            std::max(0, std::min(y1, y2)), std::min(h - 1, std::max(y1, y2))};
}

// A double bound held inside the int range before it becomes a cell coordinate.
int32_t ClampCoord(double d, int32_t low, int32_t high) {
    if (!(d >= low)) return low;  // NaN too
    if (d > high) return high;
    // Both bounds have been tested by now, so the cast stays in range; casting a double that does
    // not fit an int32_t is undefined.
    return static_cast<int32_t>(d);
}

// Starts may reach w or h and ends may fall to -1, one step past the grid, so that a disk off to
// one side gives an empty span. With w = 10, cx = 20 and r = 3, x0 is 10 and x1 is 9. A NaN centre
// gives 0 and -1, also empty.
Span DiskSpan(int32_t w, int32_t h, double cx, double cy, double r) {
    return {ClampCoord(std::floor(cx - r), 0, w), ClampCoord(std::ceil(cx + r), -1, w - 1),
            ClampCoord(std::floor(cy - r), 0, h), ClampCoord(std::ceil(cy + r), -1, h - 1)};
}

// Cells count as integer points and the rim is included: centre (2, 2) with radius 1 takes that
// cell and its four direct neighbours.
bool InDisk(int32_t x, int32_t y, double cx, double cy, double r) {
    double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

double RealOf(const RValue* v) { return v->Kind() == KIND_NUMBER ? v->val : Value_ToReal(v); }

}  // namespace

// The member initialisers have already set a null block and size 0, so this first SetSize has no
// slots to release.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() { SetSize(0, 0); }

void CDS_Grid::SetSize(int32_t width, int32_t height) {
    // Must run before the dimensions change, since CellCount still has to describe the old block.
    DsSlots_Release(m_cells, CellCount());
    if (width <= 0 || height <= 0) {
        MM_FREE(m_cells);
        m_cells = nullptr;
        // One dimension can stay positive without any cells: SetSize(5, 0) reports width 5 and
        // height 0.
        m_width = std::max(width, 0);
        m_height = std::max(height, 0);
        return;
    }
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the size limit
    // below.
    int64_t cells = int64_t(width) * height;
    MM_FREE(m_cells);
    if (cells > DS_MAX_ITEMS) Ds_ReportTooBig("ds_grid", cells);
    m_cells = cells <= DS_MAX_ITEMS ? static_cast<RValue*>(MM_ALLOC(sizeof(RValue) * size_t(cells), true)) : nullptr;
    // When there is no block both dimensions drop to 0, so that CellCount never promises cells
    // behind a null pointer.
    m_width = m_cells ? width : 0;
    m_height = m_cells ? height : 0;  // zero bytes are the number 0 in every cell
}

// The new block is built beside the old one, so a size over the limit or a failed allocation
// leaves the grid as it was, where SetSize would have lost the cells.
void CDS_Grid::Resize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    int64_t cells = int64_t(width) * height;
    RValue* block = nullptr;
    if (cells > 0) {
        if (cells > DS_MAX_ITEMS) {
            Ds_ReportTooBig("ds_grid", cells);
            return;
        }
        block = static_cast<RValue*>(MM_ALLOC(sizeof(RValue) * size_t(cells), true));
        if (!block) return;
    }
    // A cell's offset depends on the width, so the overlap is stored cell by cell: going from 3 to
    // 5 columns, cell (1, 2) moves from offset 7 to 11. With no block there is nothing to keep and
    // the loop is skipped.
    for (int32_t y = 0; y < std::min(height, m_height) && block; ++y)
        for (int32_t x = 0; x < std::min(width, m_width); ++x) DsSlot_Store(&block[x + int64_t(y) * width], Cell(x, y));
    // The old slots are released only now because the stores above read from them.
    DsSlots_Release(m_cells, CellCount());
    MM_FREE(m_cells);
    m_cells = block;
    m_width = width;
    m_height = height;
}

// The coordinates must already have passed Inside.
void CDS_Grid::SetCell(int32_t x, int32_t y, const RValue* value) { DsSlot_Store(Cell(x, y), value); }

void CDS_Grid::Clear(const RValue* value) {
    for (int64_t i = 0; i < CellCount(); ++i) DsSlot_Store(&m_cells[i], value);
}

void CDS_Grid::Assign(const CDS_Grid* source) {
    // Assigning a grid to itself has to stop here, since SetSize would release the very cells
    // about to be copied.
    if (!source || source == this) return;
    SetSize(source->m_width, source->m_height);
    // The counts differ when SetSize could not get its block and left a 0 x 0 grid; copying then
    // would write through null.
    if (CellCount() == source->CellCount()) DsSlots_Copy(m_cells, source->m_cells, CellCount());
}

// Whether either side is text decides the outcome. Adding joins two texts, but with one text the
// value simply replaces the cell: 5 added to "ab" leaves 5. Multiplying leaves the cell alone if
// either side is text, and an unknown code changes nothing.
void CDS_Grid::ApplyOp(int32_t op, RValue* cell, const RValue* value) {
    bool cellText = cell->kind == KIND_STRING, valueText = value->kind == KIND_STRING;
    switch (op) {
    case eDsGridOp_Set:
        DsSlot_Store(cell, value);
        break;
    case eDsGridOp_Add:
        if (cellText && valueText) {
            // Joined in full: a bound on the joined length would cut texts silently.
            std::string joined = Value_StringTextOrNull(cell) ? Value_StringTextOrNull(cell) : "";
            if (const char* more = Value_StringTextOrNull(value)) joined += more;
            // The joined text is complete in its own string by now, so freeing the cell is fine
            // even when value points at the same slot, as it can when a region is applied to its
            // own grid.
            Value_Free(cell);
            Value_SetString(cell, joined.c_str());
        } else if (cellText || valueText) {
            DsSlot_Store(cell, value);
        } else {
            double sum = RealOf(cell) + RealOf(value);
            Value_SetReal(cell, sum);
        }
        break;
    case eDsGridOp_Multiply:
        if (!cellText && !valueText) {
            double product = RealOf(cell) * RealOf(value);
            Value_SetReal(cell, product);
        }
        break;
    default:
        break;
    }
}

void CDS_Grid::OpCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value) {
    if (!Inside(x, y)) {
        MainConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                            m_width, m_height);
        return;
    }
    ApplyOp(op, Cell(x, y), value);
}

void CDS_Grid::OpRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
    Span s = ClampRegion(m_width, m_height, x1, y1, x2, y2);
    if (s.Empty()) return;
    for (int32_t x = s.x0; x <= s.x1; ++x)
        for (int32_t y = s.y0; y <= s.y1; ++y) ApplyOp(op, Cell(x, y), value);
}

// The span only narrows the walk to the disk's bounding box; InDisk decides on each cell.
void CDS_Grid::OpDisk(int32_t op, double cx, double cy, double r, const RValue* value) {
    Span s = DiskSpan(m_width, m_height, cx, cy, r);
    if (s.Empty()) return;
    for (int32_t x = s.x0; x <= s.x1; ++x)
        for (int32_t y = s.y0; y <= s.y1; ++y)
            if (InDisk(x, y, cx, cy, r)) ApplyOp(op, Cell(x, y), value);
}

void CDS_Grid::OpGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t xpos, int32_t ypos) {
    Span s = ClampRegion(source->m_width, source->m_height, x1, y1, x2, y2);
    // A negative destination start drops that many leading source columns (rows).
    if (xpos < 0) {
        // The shift is measured in 64 bits and capped at INT32_MAX, so -xpos is evaluated only
        // where it fits, even for INT32_MIN. Source columns 2 to 6 with xpos = -3 start at 5
        // instead, and columns 5 and 6 land at 0 and 1.
        s.x0 += -int64_t(xpos) > INT32_MAX - s.x0 ? INT32_MAX - s.x0 : -xpos;
        xpos = 0;
    }
    if (ypos < 0) {
        s.y0 += -int64_t(ypos) > INT32_MAX - s.y0 ? INT32_MAX - s.y0 : -ypos;
        ypos = 0;
    }
    // Tested after the shifts, which may have passed the region's end, so cols and rows are at
    // least 1 below.
    if (s.x0 > s.x1 || s.y0 > s.y1) return;
    int32_t cols = s.x1 - s.x0 + 1, rows = s.y1 - s.y0 + 1;
    // Visiting away from the overlap keeps a copy within one grid from reading cells it wrote.
    bool xDown = s.x0 < xpos, yDown = s.y0 < ypos;
    for (int32_t i = 0; i < cols; ++i) {
        // Copying columns 0 to 3 to xpos 1 in one grid goes 3, 2, 1, 0, so column 1 is read before
        // column 0 is written over it.
        int32_t ox = xDown ? cols - 1 - i : i;
        int64_t dx = int64_t(xpos) + ox;
        // This skips rather than ends the loop: when walking downwards the columns past the edge
        // come first and those that fit follow.
        if (dx >= m_width) continue;
        for (int32_t j = 0; j < rows; ++j) {
            int32_t oy = yDown ? rows - 1 - j : j;
            int64_t dy = int64_t(ypos) + oy;
            if (dy >= m_height) continue;
            ApplyOp(op, Cell(int32_t(dx), int32_t(dy)), source->Cell(s.x0 + ox, s.y0 + oy));
        }
    }
}

namespace {

// Extremes of the visited cells; `sign` +1 for the maximum, -1 for the minimum.
struct Extreme {
    // Points into the grid's own block, so the cells must not change between the walk and Finish.
    const RValue* best = nullptr;
    bool mixed = false;
    int sign;

    void Visit(const RValue* p) {
        if (!best) {
            best = p;
            return;
        }
        // True when exactly one of the two is text. Since best comes from the cells already seen,
        // the first cell of the other sort is always noticed.
        if ((p->kind == KIND_STRING && best->kind != KIND_STRING) ||
            (best->kind == KIND_STRING && p->kind != best->kind))
            mixed = true;
        // The strict test keeps the earliest of equal cells.
        if (Ds_Compare(best, p) * sign < 0) best = p;
    }
    void Finish(RValue* result, const char* warning) const {
        if (mixed && DsCheckedMode) MainConsole->Output("%s", warning);
        if (best) DsSlot_Store(result, best);
    }
};

constexpr const char* WARN_MAX = "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n";
constexpr const char* WARN_MIN = "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n";
constexpr const char* WARN_DISK_MIN =
    "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n";

}  // namespace

// Visits the cells of a rectangle (clamped) or a disk, x outer and y inner; fn answers true to stop.
template <typename Fn>
static bool VisitSpan(const CDS_Grid* g, Span s, const double* disk, Fn fn) {
    if (s.Empty()) return false;
    for (int32_t x = s.x0; x <= s.x1; ++x)
        for (int32_t y = s.y0; y <= s.y1; ++y) {
            // A null disk means a rectangle; otherwise the three numbers are centre x, centre y
            // and radius.
            if (disk && !InDisk(x, y, disk[0], disk[1], disk[2])) continue;
            if (fn(x, y, g->Cell(x, y))) return true;
        }
    return false;
}

// Each macro expands to two arguments, the span and the disk pointer, and relies on the calling
// method naming its parameters x1 to y2, or cx, cy and r with a local array called disk.
#define DS_GRID_RECT ClampRegion(m_width, m_height, x1, y1, x2, y2), nullptr
#define DS_GRID_DISK DiskSpan(m_width, m_height, cx, cy, r), disk

void CDS_Grid::GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    Extreme e{.sign = 1};
    VisitSpan(this, DS_GRID_RECT, [&](int32_t, int32_t, const RValue* p) { e.Visit(p); return false; });
    e.Finish(result, WARN_MAX);
}

void CDS_Grid::GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    Extreme e{.sign = -1};
    VisitSpan(this, DS_GRID_RECT, [&](int32_t, int32_t, const RValue* p) { e.Visit(p); return false; });
    e.Finish(result, WARN_MIN);
}

void CDS_Grid::GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // A cell's valueOf may destroy or resize this grid: the walk only copies such cells, and they
    // are converted once it is over, the grid no longer touched.
    double sum = 0;
    GCRootedCopies scripted;
    VisitSpan(this, DS_GRID_RECT, [&](int32_t, int32_t, const RValue* p) {
        // Object cells are set aside as copies and join the sum last, after the walk.
        if (p->Kind() == KIND_OBJECT) scripted.Add(p);
        else sum += JXGR(p, 0);
        return false;
    });
    for (const RValue& v : scripted.values) sum += JXGR(&v, 0);
    Value_SetReal(result, sum);
}

namespace {
// Sum and count of the cells holding plain reals.
struct RealTally {
    double sum = 0;
    int64_t count = 0;
    void Visit(const RValue* p) {
        // Other kinds are skipped, not converted, and do not count towards the mean: 2, a text and
        // 4 average 3.
        if (p->kind != KIND_NUMBER) return;
        sum += p->val;
        ++count;
    }
    // An area without plain numbers has mean 0 instead of the NaN of 0 / 0.
    double Mean() const { return count ? sum / double(count) : 0.0; }
};
}  // namespace

void CDS_Grid::GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    RealTally t;
    VisitSpan(this, DS_GRID_RECT, [&](int32_t, int32_t, const RValue* p) { t.Visit(p); return false; });
    Value_SetReal(result, t.Mean());
}

void CDS_Grid::GetDiskMax(RValue* result, double cx, double cy, double r) const {
    double disk[3] = {cx, cy, r};
    Extreme e{.sign = 1};
    VisitSpan(this, DS_GRID_DISK, [&](int32_t, int32_t, const RValue* p) { e.Visit(p); return false; });
    e.Finish(result, WARN_MAX);
}

void CDS_Grid::GetDiskMin(RValue* result, double cx, double cy, double r) const {
    double disk[3] = {cx, cy, r};
    Extreme e{.sign = -1};
    VisitSpan(this, DS_GRID_DISK, [&](int32_t, int32_t, const RValue* p) { e.Visit(p); return false; });
    e.Finish(result, WARN_DISK_MIN);
}

// Unlike GetSum this takes plain numbers only, so no cell is converted and nothing needs to be
// deferred.
void CDS_Grid::GetDiskSum(RValue* result, double cx, double cy, double r) const {
    double disk[3] = {cx, cy, r};
    RealTally t;
    VisitSpan(this, DS_GRID_DISK, [&](int32_t, int32_t, const RValue* p) { t.Visit(p); return false; });
    Value_SetReal(result, t.sum);
}

void CDS_Grid::GetDiskMean(RValue* result, double cx, double cy, double r) const {
    double disk[3] = {cx, cy, r};
    RealTally t;
    VisitSpan(this, DS_GRID_DISK, [&](int32_t, int32_t, const RValue* p) { t.Visit(p); return false; });
    Value_SetReal(result, t.Mean());
}

namespace {
struct Found {
    // Visited coordinates are never negative, so x = -1 doubles as the "not found" mark.
    int32_t x = -1, y = -1;
};
}  // namespace

// Equality is whatever Ds_Compare answers 0 for, and the walk stops at the first such cell.
static Found FindIn(const CDS_Grid* g, Span s, const double* disk, const RValue* value) {
    Found f;
    VisitSpan(g, s, disk, [&](int32_t x, int32_t y, const RValue* p) {
        if (Ds_Compare(p, value) != 0) return false;
        f = {x, y};
        return true;
    });
    return f;
}

bool CDS_Grid::ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    return FindIn(this, DS_GRID_RECT, value).x >= 0;
}
// ValueX and ValueY each search afresh in the same order, so they name the same cell as long as
// the grid is unchanged between the two calls.
int32_t CDS_Grid::ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    return FindIn(this, DS_GRID_RECT, value).x;
}
int32_t CDS_Grid::ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    return FindIn(this, DS_GRID_RECT, value).y;
}
bool CDS_Grid::ValueDiskExists(double cx, double cy, double r, const RValue* value) const {
    double disk[3] = {cx, cy, r};
    return FindIn(this, DS_GRID_DISK, value).x >= 0;
}
int32_t CDS_Grid::ValueDiskX(double cx, double cy, double r, const RValue* value) const {
    double disk[3] = {cx, cy, r};
    return FindIn(this, DS_GRID_DISK, value).x;
}
int32_t CDS_Grid::ValueDiskY(double cx, double cy, double r, const RValue* value) const {
    double disk[3] = {cx, cy, r};
    return FindIn(this, DS_GRID_DISK, value).y;
}

#undef DS_GRID_RECT
#undef DS_GRID_DISK

void CDS_Grid::Shuffle() {
    // Eight random pairs are drawn per cell. A grid without cells takes no step, so Random_Int is
    // not asked for a range of 0.
    for (int64_t step = 0; step < CellCount() * 8; ++step) {
        int32_t x1 = int32_t(Random_Int(m_width)), x2 = int32_t(Random_Int(m_width));
        int32_t y1 = int32_t(Random_Int(m_height)), y2 = int32_t(Random_Int(m_height));
        if (x1 != x2 || y1 != y2) std::swap(*Cell(x1, y1), *Cell(x2, y2));
    }
}

void CDS_Grid::Sort(int32_t column, int direction) {
    if (column < 0 || column >= m_width || m_height < 2) return;
    // A merge sort of the row numbers: the comparison need not be a consistent order (texts that
    // do not convert compare greater both ways), and a merge never leaves its ranges whatever it says.
    std::vector<int32_t> order(static_cast<size_t>(m_height)), scratch(static_cast<size_t>(m_height));
    for (int32_t i = 0; i < m_height; ++i) order[size_t(i)] = i;
    // Multiplying by direction reverses the order for -1. The test is strict and the merge asks it
    // of the right-hand row first, so equal rows keep their order both ways, whereas a descending
    // CDS_List sort reverses equal items.
    auto before = [&](int32_t a, int32_t b) { return Ds_Compare(Cell(column, a), Cell(column, b)) * direction < 0; };
    for (int32_t width = 1; width < m_height; width *= 2) {
        for (int32_t lo = 0; lo < m_height; lo += 2 * width) {
            // Both ends are held to the height, so a leftover run is just copied: with 5 rows the
            // first pass merges rows 0-1 and 2-3 and carries row 4 over.
            int32_t mid = std::min(lo + width, m_height), hi = std::min(lo + 2 * width, m_height);
            int32_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) scratch[size_t(k++)] = before(order[size_t(j)], order[size_t(i)]) ? order[size_t(j++)] : order[size_t(i++)];
            while (i < mid) scratch[size_t(k++)] = order[size_t(i++)];
            while (j < hi) scratch[size_t(k++)] = order[size_t(j++)];
        }
        // After the swap order holds the newest pass, ready for the next one or for the rebuild.
        order.swap(scratch);
    }
    // Rows are rebuilt from a bitwise copy of the block: references move with the bytes.
    std::vector<RValue> old(m_cells, m_cells + CellCount());
    // order[row] is the old row that moves to row, so an order of 2, 0, 1 puts old row 2 on top.
    // Reading from the copy matters, as rows written early may still be needed later.
    for (int32_t row = 0; row < m_height; ++row)
        for (int32_t x = 0; x < m_width; ++x) *Cell(x, row) = old[size_t(x + int64_t(order[size_t(row)]) * m_width)];
}

// Only the block pointers and sizes change hands; no slot is copied or released.
void CDS_Grid::Swap(CDS_Grid* other) {
    std::swap(m_cells, other->m_cells);
    std::swap(m_width, other->m_width);
    std::swap(m_height, other->m_height);
}

void CDS_Grid::CollectObjects(CGCGeneration* generation) const { DsSlots_Collect(m_cells, CellCount(), generation); }

void CDS_Grid::MarkObjects(uint32_t* bits, int32_t limit) const { DsSlots_Mark(m_cells, CellCount(), bits, limit); }
