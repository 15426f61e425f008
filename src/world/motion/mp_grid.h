// mp_grid.h - motion grids: a rectangle of the room cut into equal cells, each free or blocked,
// with a breadth-first search that finds the route over the fewest free cells and writes it into a
// path; and the table that holds the grids by id.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CPath;

constexpr int32_t MP_GRID_FREE = 0;
constexpr int32_t MP_GRID_BLOCKED = -1;

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid() = default;

    int32_t Left() const { return m_left; }
    int32_t Top() const { return m_top; }
    int32_t HCells() const { return m_hcells; }
    int32_t VCells() const { return m_vcells; }
    int32_t CellWidth() const { return m_cellWidth; }
    int32_t CellHeight() const { return m_cellHeight; }

    bool Inside(int32_t h, int32_t v) const { return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells; }
    // 0 free, -1 blocked; -1 outside the grid.
    int32_t GetCell(int32_t h, int32_t v) const;
    // Outside the grid: nothing.
    void SetCell(int32_t h, int32_t v, int32_t value);
    void ClearAll();
    // Every cell the rectangle (room coordinates, corners in any order) touches.
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // Blocks the cells the instance covers (by its box, or by its precise shape when asked or when
    // its sprite's collision shape is not the box).
    void AddInstance(CInstance* inst, bool precise);
    // The route over free cells from the start point to the goal point: the start, the centres of
    // the cells between, the goal. False (the path untouched) when a point lies outside the grid or
    // in a blocked cell, or no route exists.
    bool FindPath(CPath* path, float xstart, float ystart, float xgoal, float ygoal, bool allowDiagonal);

private:
    struct CellRange {
        int32_t h1, v1, h2, v2;
    };
    CellRange Range(int64_t x1, int64_t y1, int64_t x2, int64_t y2) const;
    bool CellOf(float x, float y, int32_t* h, int32_t* v) const;
    int32_t Index(int32_t h, int32_t v) const { return h * m_vcells + v; }
    bool Flood(int32_t start, int32_t goal, bool allowDiagonal);
    void Trace(CPath* path, int32_t start, int32_t goal, float xstart, float ystart, float xgoal, float ygoal,
               bool allowDiagonal);

    int32_t m_left, m_top, m_hcells, m_vcells, m_cellWidth, m_cellHeight;
    std::vector<int32_t> m_cells;  // column-major: cell (h, v) at h * vcells + v
};

// The table: a destroyed grid's slot is reused by the next create.
int32_t MpGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
void MpGrid_Destroy(int32_t id);
CGrid* MpGrid_Get(int32_t id);
int32_t MpGrid_Count();
void MpGrid_FreeAll();

// The built-ins (mp_grid_*), registered with the game family.
void Builtins_RegisterMotionGrids();
