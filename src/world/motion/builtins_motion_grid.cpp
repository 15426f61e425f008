// builtins_motion_grid.cpp - the mp_grid_* built-ins over the grid table.
#include <cstdint>

#include "data/builtins/builtin_table.h"
#include "data/ds/ds_grid.h"
#include "data/ds/ds_tables.h"
#include "gfx/batch/primitives.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/motion/builtins_motion.h"
#include "world/motion/motion_collision.h"
#include "world/motion/mp_grid.h"
#include "world/motion/path.h"

namespace {

// Gives scripts access to motion grids, which they name by integer id. Apart from creation, a
// handler turns the id into a grid from the table behind MpGrid_Get, then edits cells, marks
// instances, searches for a route, draws, or copies the cells out. The handlers keep no state of
// their own between calls: that lives in the grids, the paths and the installed collision
// routines. Registration ties the script names to the handlers.
#define BUILTIN(name)                                                                                 \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// The most cells one grid may hold (the limit of the ds containers).
constexpr int64_t kMaxCells = 67108864;

// Null for an id outside the table or of a destroyed grid, so callers test the result before use.
CGrid* Grid(RValue* args) { return MpGrid_Get(JXGI32(args, 0)); }

BUILTIN(F_Create) {
    const int32_t left = JXGI32(args, 0), top = JXGI32(args, 1);
    const int32_t hcells = JXGI32(args, 2), vcells = JXGI32(args, 3);
    const int32_t cellWidth = JXGI32(args, 4), cellHeight = JXGI32(args, 5);
    // Cells of no size would divide by zero when a point is placed, and a negative count or one
    // past the limit cannot be held: the grid is refused with an error instead.
    if (hcells < 0 || vcells < 0 || cellWidth < 1 || cellHeight < 1 || int64_t(hcells) * vcells > kMaxCells) {
        // The count test above multiplies in 64 bits: 65536 by 65536 cells would wrap to 0 in 32
        // bits and pass. 8192 by 8192 is exactly the limit and is accepted. The -1 returned here
        // can never name a grid, because MpGrid_Get rejects negative ids.
        Error_Report("mp_grid_create: cell counts must be 0 or more, cell sizes 1 or more, and the grid at most "
                     "67108864 cells",
                     false);
        Value_SetReal(result, -1);
        return;
    }
    Value_SetReal(result, MpGrid_Create(left, top, hcells, vcells, cellWidth, cellHeight));
}

BUILTIN(F_Destroy) { MpGrid_Destroy(JXGI32(args, 0)); }

BUILTIN(F_ClearAll) {
    if (CGrid* g = Grid(args)) g->ClearAll();
}
BUILTIN(F_ClearCell) {
    if (CGrid* g = Grid(args)) {
        // Read into locals because C++ leaves the evaluation order of call arguments open; this
        // way they are read left to right. These two are a column and a row, not room coordinates.
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        g->SetCell(arg1, arg2, MP_GRID_FREE);
    }
}
BUILTIN(F_AddCell) {
    if (CGrid* g = Grid(args)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        g->SetCell(arg1, arg2, MP_GRID_BLOCKED);
    }
}
BUILTIN(F_GetCell) {
    CGrid* g = Grid(args);
    if (!g) {
        // A missing grid reads as blocked, the same answer CGrid::GetCell gives for a cell outside
        // the grid.
        Value_SetReal(result, MP_GRID_BLOCKED);
        return;
    }
    const int32_t x = JXGI32(args, 1);
    Value_SetReal(result, g->GetCell(x, JXGI32(args, 2)));
}
BUILTIN(F_ClearRectangle) {
    if (CGrid* g = Grid(args)) {
        // Two opposite corners in room coordinates, in either order; CGrid::Range sorts them and
        // clips them to the grid.
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        g->SetRectangle(arg1, arg2, arg3, arg4, MP_GRID_FREE);
    }
}
BUILTIN(F_AddRectangle) {
    if (CGrid* g = Grid(args)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        g->SetRectangle(arg1, arg2, arg3, arg4, MP_GRID_BLOCKED);
    }
}

// Carries the grid and the flag through the iterator's void pointer, as a captureless lambda is
// needed for a plain function pointer.
struct AddInstancesContext {
    CGrid* grid;
    bool precise;
};

BUILTIN(F_AddInstances) {
    const int32_t grid = JXGI32(args, 0), target = JXGI32(args, 1);
    const bool precise = JXGB(args, 2);
    CGrid* g = MpGrid_Get(grid);
    const auto forEach = Motion_Collision().forEachInstance;
    // The iterator is null until the collision routines are installed; nothing is marked then.
    if (!g || !forEach) return;
    // Lives on this stack frame, so the iterator must finish its visits before it returns and must
    // not keep the pointer.
    AddInstancesContext context{g, precise};
    forEach(target, self, other,
            [](CInstance* inst, void* c) {
                auto* ctx = static_cast<AddInstancesContext*>(c);
                // The walk also hands over instances that are not live, so they are filtered here.
                if (inst->IsLive()) ctx->grid->AddInstance(inst, ctx->precise);
            },
            &context);
}

BUILTIN(F_Path) {
    CGrid* g = Grid(args);
    // The path is checked before the grid: a missing path is reported even when the grid is
    // missing too, while a missing grid alone ends the call silently.
    CPath* path = Path_Get(JXGI32(args, 1));
    if (!path) {
        Error_Report("Trying to assign to a non-existing path.", false);
        return;
    }
    if (!g) return;
    // The points are read as integers, like every grid argument.
    const int32_t arg2 = JXGI32(args, 2);
    const int32_t arg3 = JXGI32(args, 3);
    const int32_t arg4 = JXGI32(args, 4);
    const int32_t arg5 = JXGI32(args, 5);
    const bool arg6 = JXGB(args, 6);
    const bool found = g->FindPath(path, float(arg2), float(arg3), float(arg4), float(arg5), arg6);
    Value_SetReal(result, found ? 1 : 0);
}

BUILTIN(F_Draw) {
    const CGrid* g = Grid(args);
    if (!g) return;
    for (int32_t h = 0; h < g->HCells(); ++h) {
        for (int32_t v = 0; v < g->VCells(); ++v) {
            const uint32_t colour = g->GetCell(h, v) == MP_GRID_BLOCKED ? 255u : 32768u;
            // Widened to 64 bits so that the offset cannot overflow before it becomes a float.
            // With left 16 and cells 32 wide, column 2 starts at 80.
            const float x = float(int64_t(g->Left()) + int64_t(h) * g->CellWidth());
            const float y = float(int64_t(g->Top()) + int64_t(v) * g->CellHeight());
            GR_Draw_RectangleColour(x, y, x + float(g->CellWidth()), y + float(g->CellHeight()), colour, colour, colour,
                                    colour, false);
        }
    }
}

BUILTIN(F_ToDsGrid) {
    const CGrid* g = Grid(args);
    const int32_t index = JXGI32(args, 1);
    int32_t count = 0;
    CDS_Grid** table = DS_GetGridTable(&count);
    // The index is checked against the table size first, and the slot itself may still be null.
    CDS_Grid* ds = index >= 0 && index < count ? table[index] : nullptr;
    if (!g || !ds) {
        Error_Report("Invalid source or destination grid", false);
        return;
    }
    // Columns must equal width and rows height, as the copy below goes cell by cell without
    // clipping.
    if (ds->GetWidth() != g->HCells() || ds->GetHeight() != g->VCells()) {
        Error_Report("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        return;
    }
    RValue value;
    Value_InitUndefined(&value);
    for (int32_t v = 0; v < g->VCells(); ++v) {
        for (int32_t h = 0; h < g->HCells(); ++h) {
            // Copies the raw cell value. FindPath erases its step numbers before returning, so
            // none of them show up here.
            Value_SetReal(&value, g->GetCell(h, v));
            ds->SetCell(h, v, &value);
        }
    }
}

// The number is the argument count; it covers the highest index the handler reads, which matters
// because no handler looks at argc.
constexpr BuiltinEntry kGrids[] = {
    {"mp_grid_create", F_Create, 6},
    {"mp_grid_destroy", F_Destroy, 1},
    {"mp_grid_clear_all", F_ClearAll, 1},
    {"mp_grid_clear_cell", F_ClearCell, 3},
    {"mp_grid_clear_rectangle", F_ClearRectangle, 5},
    {"mp_grid_add_cell", F_AddCell, 3},
    {"mp_grid_get_cell", F_GetCell, 3},
    {"mp_grid_add_rectangle", F_AddRectangle, 5},
    {"mp_grid_add_instances", F_AddInstances, 3},
    {"mp_grid_path", F_Path, 7},
    {"mp_grid_draw", F_Draw, 1},
    {"mp_grid_to_ds_grid", F_ToDsGrid, 2},
};

}  // namespace

// The self and other instances are requested for the sake of F_AddInstances, which passes both to
// the target iterator.
void Builtins_RegisterMotionGrids() { Builtins_AddTable<kGrids, BuiltinSelf::kInstanceAndOther>(); }

#undef BUILTIN
