// ds_grid.h - CDS_Grid, the ds grid: a flat block of width x height value slots, cell (x, y) at
// x + y * width, with cell, region, disk and grid-to-grid operations, statistics, search and sort.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

class CGCGeneration;

// Operation codes of the cell operations.
enum DsGridOp : int32_t {
    eDsGridOp_Set = 1,
    eDsGridOp_Add = 2,
    eDsGridOp_Multiply = 3,
};

class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Every cell released; a size of 0 (or negative) in either direction leaves no cells, else
    // every cell is the number 0. A block too large to allocate leaves a 0 x 0 grid.
    void SetSize(int32_t width, int32_t height);
    void Resize(int32_t width, int32_t height);
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    // No bounds check: callers check with Inside.
    RValue* Cell(int32_t x, int32_t y) { return &m_cells[x + int64_t(y) * m_width]; }
    const RValue* Cell(int32_t x, int32_t y) const { return &m_cells[x + int64_t(y) * m_width]; }
    void SetCell(int32_t x, int32_t y, const RValue* value);
    void Clear(const RValue* value);
    void Assign(const CDS_Grid* source);

    static void ApplyOp(int32_t op, RValue* cell, const RValue* value);
    // Outside the grid: the "index out of bounds writing" line naming `gridIndex`, nothing changes.
    void OpCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
    void OpRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void OpDisk(int32_t op, double cx, double cy, double r, const RValue* value);
    void OpGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t xpos, int32_t ypos);

    // Statistics: the result is left as it was when no cell takes part (max and min).
    void GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskMax(RValue* result, double cx, double cy, double r) const;
    void GetDiskMin(RValue* result, double cx, double cy, double r) const;
    void GetDiskSum(RValue* result, double cx, double cy, double r) const;
    void GetDiskMean(RValue* result, double cx, double cy, double r) const;

    // Value search: the first equal cell, x outer and y inner; X and Y answer -1 for none.
    bool ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    int32_t ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    int32_t ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    bool ValueDiskExists(double cx, double cy, double r, const RValue* value) const;
    int32_t ValueDiskX(double cx, double cy, double r, const RValue* value) const;
    int32_t ValueDiskY(double cx, double cy, double r, const RValue* value) const;

    void Shuffle();
    // Rows reordered by the cells of `column`; direction +1 ascending, -1 descending. A column
    // outside 0..width-1 does nothing.
    void Sort(int32_t column, int direction);

    bool ReadFromString(const char* text, bool legacy);
    void WriteToString(char** out) const;
    void CollectObjects(CGCGeneration* generation) const;
    void MarkObjects(uint32_t* bits, int32_t limit) const;

    // Exchanges the cells of two grids (text reading builds aside).
    void Swap(CDS_Grid* other);

private:
    int64_t CellCount() const { return int64_t(m_width) * m_height; }

    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
