// mp_grid.cpp - CGrid's cells, rectangles, instance marking and route search, and the grid table.
#include "world/motion/mp_grid.h"

#include <algorithm>
#include <memory>

#include "runtime/instance/instance.h"
#include "world/motion/path.h"

namespace {

// The search queue, shared by every grid: each cell is pushed at most once per search, so the
// cells pushed are exactly those to reset afterwards. Each item keeps its column and row beside
// its index, which spares a division per cell.
struct QueuedCell {
    int32_t index, h, v;
};
std::vector<QueuedCell> g_queue;

// Owns the grids; the index of a slot is the grid id, and a destroyed grid leaves a null slot so
// that the other ids stay valid.
std::vector<std::unique_ptr<CGrid>> g_grids;

int32_t ClampTo(int64_t v, int32_t lo, int32_t hi) { return int32_t(std::clamp<int64_t>(v, lo, hi)); }

}  // namespace

// The counts must already be checked: a negative one would turn into a huge size here. F_Create
// does that before calling MpGrid_Create.
CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
    : m_left(left), m_top(top), m_hcells(hcells), m_vcells(vcells), m_cellWidth(cellWidth), m_cellHeight(cellHeight),
      m_cells(size_t(hcells) * size_t(vcells), MP_GRID_FREE) {}

// Everything outside the grid counts as blocked, so Trace can look past the edges without its own
// bounds tests.
int32_t CGrid::GetCell(int32_t h, int32_t v) const { return Inside(h, v) ? m_cells[size_t(Index(h, v))] : MP_GRID_BLOCKED; }

void CGrid::SetCell(int32_t h, int32_t v, int32_t value) {
    if (Inside(h, v)) m_cells[size_t(Index(h, v))] = value;
}

void CGrid::ClearAll() { std::fill(m_cells.begin(), m_cells.end(), MP_GRID_FREE); }

// Integer division truncating toward zero, as the cell ranges are defined: a point less than one
// cell left of or above the grid still falls into column or row 0.
CGrid::CellRange CGrid::Range(int64_t x1, int64_t y1, int64_t x2, int64_t y2) const {
    CellRange r;
    // The low end is raised to 0 and the high end lowered to the last cell, but not the other way
    // round. With left 0 and ten cells 32 wide, x from 400 to 500 gives columns 12 to 9, an empty
    // range that the loops skip, instead of marking the last column.
    r.h1 = ClampTo((std::min(x1, x2) - m_left) / m_cellWidth, 0, INT32_MAX);
    r.h2 = ClampTo((std::max(x1, x2) - m_left) / m_cellWidth, INT32_MIN, m_hcells - 1);
    r.v1 = ClampTo((std::min(y1, y2) - m_top) / m_cellHeight, 0, INT32_MAX);
    r.v2 = ClampTo((std::max(y1, y2) - m_top) / m_cellHeight, INT32_MIN, m_vcells - 1);
    return r;
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    // The range is already clipped, so cells are written directly without SetCell's bounds test.
    const CellRange r = Range(x1, y1, x2, y2);
    for (int32_t h = r.h1; h <= r.h2; ++h)
        for (int32_t v = r.v1; v <= r.v2; ++v) m_cells[size_t(Index(h, v))] = value;
}

void CGrid::AddInstance(CInstance* inst, bool precise) {
    // The box decides which cells are looked at, so a stale one is recomputed first.
    if (inst->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(true);
    const CellRange r = Range(inst->bbox_left, inst->bbox_top, inst->bbox_right, inst->bbox_bottom);
    bool byBox = !precise;
    // Without the precise flag the box alone blocks every cell it touches, except when the
    // instance has no mask of its own and its sprite has a collision shape other than a rectangle.
    // Then each cell is tested, as in precise mode.
    if (byBox && inst->MaskIndex() < 0) {
        const ISpriteLibrary* sprites = Instance_Services().sprites;
        const IMaskSprite* sprite = sprites ? const_cast<ISpriteLibrary*>(sprites)->Get(inst->sprite_index) : nullptr;
        byBox = !sprite || sprite->CollisionKind() == SPRITE_COLLISION_RECTANGLE;
    }
    for (int32_t h = r.h1; h <= r.h2; ++h) {
        for (int32_t v = r.v1; v <= r.v2; ++v) {
            int32_t& cell = m_cells[size_t(Index(h, v))];
            if (byBox) {
                cell = MP_GRID_BLOCKED;
                continue;
            }
            // The test can only block a cell, so one that is blocked already is skipped.
            if (cell == MP_GRID_BLOCKED) continue;
            // The tested area includes its last pixel, hence the -1: a cell 32 wide starting at 0
            // is tested from 0 to 31.
            const float l = float(m_left + int64_t(h) * m_cellWidth), t = float(m_top + int64_t(v) * m_cellHeight);
            if (inst->CollisionRectangle(l, t, l + float(m_cellWidth) - 1, t + float(m_cellHeight) - 1, true))
                cell = MP_GRID_BLOCKED;
        }
    }
}

bool CGrid::CellOf(float x, float y, int32_t* h, int32_t* v) const {
    // Unlike Range, this refuses points left of or above the grid instead of pulling them into
    // cell 0. The condition is negated so that NaN fails too, and it must come before the casts to
    // int.
    const double rx = double(x) - m_left, ry = double(y) - m_top;
    if (!(rx >= 0 && rx < double(m_hcells) * m_cellWidth && ry >= 0 && ry < double(m_vcells) * m_cellHeight))
        return false;
    *h = int32_t(rx / m_cellWidth);
    *v = int32_t(ry / m_cellHeight);
    return true;
}

bool CGrid::FindPath(CPath* path, float xstart, float ystart, float xgoal, float ygoal, bool allowDiagonal) {
    int32_t hs, vs, hg, vg;
    if (!CellOf(xstart, ystart, &hs, &vs) || !CellOf(xgoal, ygoal, &hg, &vg)) return false;
    const int32_t start = Index(hs, vs), goal = Index(hg, vg);
    if (m_cells[size_t(start)] != MP_GRID_FREE || m_cells[size_t(goal)] != MP_GRID_FREE) return false;
    // The flood writes step numbers into the cells themselves. Trace reads those numbers, so the
    // reset below has to come after it. Only queued cells are reset, which leaves blocked cells as
    // they were. When no route exists the path is not touched.
    const bool found = Flood(start, goal, allowDiagonal);
    if (found) Trace(path, start, goal, xstart, ystart, xgoal, ygoal, allowDiagonal);
    for (const QueuedCell& cell : g_queue) m_cells[size_t(cell.index)] = MP_GRID_FREE;
    g_queue.clear();
    return found;
}

bool CGrid::Flood(int32_t start, int32_t goal, bool allowDiagonal) {
    // Breadth-first search: the start gets 1 and each cell gets one more than the cell it was
    // reached from, a diagonal step counting the same as a straight one. Cells are numbered column
    // by column, so with 10 rows index 23 is column 2, row 3; its left neighbour is 13 and the one
    // below is 24.
    g_queue.clear();
    if (g_queue.capacity() < 4096) g_queue.reserve(4096);
    int32_t* cells = m_cells.data();
    const int32_t V = m_vcells;
    cells[start] = 1;
    g_queue.push_back({start, start / V, start % V});
    for (size_t head = 0; head < g_queue.size(); ++head) {
        // Plain copies rather than a structured binding: lambdas below capture them.
        const int32_t at = g_queue[head].index, h = g_queue[head].h, v = g_queue[head].v;
        // Checked when a cell is taken out, so a start equal to the goal succeeds at once.
        if (at == goal) return true;
        const int32_t n = cells[at] + 1;
        // Every neighbour is tested before any is written.
        const bool left = h > 0 && cells[at - V] == 0;
        const bool right = h + 1 < m_hcells && cells[at + V] == 0;
        // Without the row test, row 0 would step into the last row of the previous column, as the
        // two are adjacent in memory.
        const bool up = v > 0 && cells[at - 1] == 0;
        const bool down = v + 1 < V && cells[at + 1] == 0;
        bool downLeft = false, upLeft = false, downRight = false, upRight = false;
        if (allowDiagonal) {
            // A diagonal opens only when both straight neighbours beside it are open and not yet
            // numbered.
            downLeft = down && left && cells[at - V + 1] == 0;
            upLeft = up && left && cells[at - V - 1] == 0;
            downRight = down && right && cells[at + V + 1] == 0;
            upRight = up && right && cells[at + V - 1] == 0;
        }
        auto reach = [&](bool open, int32_t dh, int32_t dv) {
            if (!open) return;
            const int32_t cell = at + dh * V + dv;
            // Numbered on being queued, not on being taken out, so that no cell enters the queue
            // twice. The push can move the queue's storage, so references into it must not be held
            // across it.
            cells[cell] = n;
            g_queue.push_back({cell, h + dh, v + dv});
        };
        reach(left, -1, 0);
        reach(right, 1, 0);
        reach(up, 0, -1);
        reach(down, 0, 1);
        reach(downLeft, -1, 1);
        reach(upLeft, -1, -1);
        reach(downRight, 1, 1);
        reach(upRight, 1, -1);
    }
    return false;
}

void CGrid::Trace(CPath* path, int32_t start, int32_t goal, float xstart, float ystart, float xgoal, float ygoal,
                  bool allowDiagonal) {
    // Built backwards from the goal. Both ends are the exact points given, not the centres of
    // their cells.
    std::vector<PathPoint> points{{xgoal, ygoal, 100}};
    int32_t h = goal / m_vcells, v = goal % m_vcells;
    while (Index(h, v) != start) {
        // Every step goes to a neighbour numbered one lower, so the walk gets nearer to the start
        // each time. Straight steps are preferred to diagonal ones.
        const int32_t want = m_cells[size_t(Index(h, v))] - 1;
        auto holds = [&](int32_t dh, int32_t dv) { return GetCell(h + dh, v + dv) == want; };
        // A diagonal step needs both cells beside it free: the route never cuts a blocked corner,
        // even where the flood reached the diagonal cell another way.
        auto diagonal = [&](int32_t dh, int32_t dv) {
            return allowDiagonal && holds(dh, dv) && GetCell(h + dh, v) != MP_GRID_BLOCKED &&
                   GetCell(h, v + dv) != MP_GRID_BLOCKED;
        };
        int32_t dh = 0, dv = 0;
        if (holds(-1, 0)) dh = -1;
        else if (holds(1, 0)) dh = 1;
        else if (holds(0, -1)) dv = -1;
        else if (holds(0, 1)) dv = 1;
        else if (diagonal(-1, 1)) dh = -1, dv = 1;
        else if (diagonal(1, 1)) dh = 1, dv = 1;
        else if (diagonal(-1, -1)) dh = -1, dv = -1;
        else if (diagonal(1, -1)) dh = 1, dv = -1;
        else break;  // cannot happen: every reached cell but the start has a predecessor
        h += dh, v += dv;
        // Leaves before the start cell's centre is added. With cells 32 wide from 0, a route from
        // column 0 to column 2 has one centre, x 48, between the two ends.
        if (Index(h, v) == start) break;
        points.push_back({float(m_left + int64_t(h) * m_cellWidth + m_cellWidth / 2),
                          float(m_top + int64_t(v) * m_cellHeight + m_cellHeight / 2), 100});
    }
    points.push_back({xstart, ystart, 100});
    std::reverse(points.begin(), points.end());
    path->Set(0, false, path->Precision(), std::move(points));
}

// ----- the table -----

int32_t MpGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight) {
    auto grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellWidth, cellHeight);
    // The lowest empty slot is reused: with ids 0, 1 and 2 and 1 destroyed, the next grid becomes
    // 1.
    for (size_t i = 0; i < g_grids.size(); ++i) {
        if (!g_grids[i]) {
            g_grids[i] = std::move(grid);
            return int32_t(i);
        }
    }
    g_grids.push_back(std::move(grid));
    return int32_t(g_grids.size()) - 1;
}

void MpGrid_Destroy(int32_t id) {
    if (MpGrid_Get(id)) g_grids[size_t(id)].reset();
}

CGrid* MpGrid_Get(int32_t id) {
    if (id < 0 || size_t(id) >= g_grids.size()) return nullptr;
    // The table keeps ownership; the pointer is valid until the grid is destroyed or the table
    // cleared.
    return g_grids[size_t(id)].get();
}

int32_t MpGrid_Count() {
    int32_t count = 0;
    for (const auto& g : g_grids)
        if (g) ++count;
    return count;
}

void MpGrid_FreeAll() {
    // Removes the slots as well as the grids, so ids start from 0 again.
    g_grids.clear();
    g_queue = {};
}
