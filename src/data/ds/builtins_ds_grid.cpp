// builtins_ds_grid.cpp - the ds_grid built-ins, with the checked and the fast cell accessors that
// release mode swaps by name.
#include "data/ds/ds_builtins_util.h"
#include "data/ds/ds_grid.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/console.h"

namespace {

// Resolves argument i to a grid, or null when there is none, so each caller tests the pointer
// before using it. The default of 0 suits the built-ins whose first argument is the grid; the
// grid-to-grid operations also pass 1 for their source.
CDS_Grid* GridArg(const RValue* args, int i = 0) { return DsArg_Container(g_DsGrids, args, i); }

// The cell (x, y) of args 1 and 2 after the checked accessors' test; null (after the console line)
// outside the grid, where the reading forms answer undefined: a script tells a cell off the grid
// from one holding 0.
RValue* CheckedCell(CDS_Grid* grid, const RValue* args) {
    int32_t x = JXGI32(args, 1), y = JXGI32(args, 2);
    // Inside has to pass before Cell is called. The returned pointer leads straight into the
    // grid's storage, so callers read or write through it at once and do not keep it.
    if (grid->Inside(x, y)) return grid->Cell(x, y);
    // arg-order: the grid's id again, for the message: the caller read it first
    MainConsole->Output(DS_MSG_GRID_WRITE, JXGI32(args, 0), x, y, grid->GetWidth(), grid->GetHeight());
    return nullptr;
}

void F_DsGridCreate(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    int32_t width = JXGI32(args, 0), height = JXGI32(args, 1);
    // A grid past the limit is not made at all: -1 after the report, never an empty grid.
    if (width > 0 && height > 0 && int64_t(width) * height > DS_MAX_ITEMS) {
        Ds_ReportTooBig("ds_grid", int64_t(width) * height);
        Value_SetReal(result, -1);
        return;
    }
    Value_SetReal(result, DsGrid_Create(width, height));
}

void F_DsGridDestroy(RValue*, CInstance*, CInstance*, int, RValue* args) {
    // GridArg serves only as the test that the id names a grid. Take then gives up the table's
    // pointer for the same id, and the delete here ends the object's life.
    if (GridArg(args)) delete g_DsGrids.Take(JXGI32(args, 0));
}

void F_DsGridCopy(RValue*, CInstance*, CInstance*, int, RValue* args) {
    DsArg_CopyInto(g_DsGrids, args);
}

void F_DsGridResize(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        // The arguments are read into locals one by one because C++ does not fix the order in
        // which call arguments are evaluated, and a reader may convert a value or raise an error.
        // Reading them inside the call could change which bad argument is met first. The handlers
        // below follow the same pattern.
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        grid->Resize(arg1, arg2);
    }
}

void F_DsGridWidth(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* grid = GridArg(args);
    // Without a grid the answer is 0, whereas most reading built-ins here leave result as it was
    // passed in.
    Value_SetReal(result, grid ? grid->GetWidth() : 0);
}

void F_DsGridHeight(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* grid = GridArg(args);
    Value_SetReal(result, grid ? grid->GetHeight() : 0);
}

void F_DsGridClear(RValue*, CInstance*, CInstance*, int, RValue* args) {
    // The fill value is handed over as an RValue, not read as a number, so its kind is left for
    // Clear to deal with.
    if (CDS_Grid* grid = GridArg(args)) grid->Clear(&args[1]);
}

void F_DsGridSet(RValue*, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* grid = GridArg(args);
    // The conditional keeps CheckedCell from being called with a null grid, which it would
    // dereference. A null from either step skips the store.
    if (RValue* cell = grid ? CheckedCell(grid, args) : nullptr) DsSlot_Store(cell, &args[3]);
}

// Release mode: no message for a bad grid or cell, but nothing outside the grid is touched.
void F_DsGridSetFast(RValue*, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* grid = g_DsGrids.Get(JXGI32(args, 0));
    int32_t x = JXGI32(args, 1), y = JXGI32(args, 2);
    // The order of the tests matters: Inside needs a grid that is not null, and Cell needs
    // coordinates that Inside has accepted.
    if (grid && grid->Inside(x, y)) DsSlot_Store(grid->Cell(x, y), &args[3]);
}

// Stores first and reads the cell back afterwards, so the result is the new value: with 4 in the
// cell and 5 passed, both end as 5. A missing grid returns with result untouched, while a cell off
// the grid releases it.
void F_DsGridSetPre(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    if (RValue* cell = CheckedCell(grid, args)) {
        DsSlot_Store(cell, &args[3]);
        DsSlot_Store(result, cell);
    } else {
        Value_Free(result);
    }
}

void F_DsGridSetPost(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    if (RValue* cell = CheckedCell(grid, args)) {
        // The old value must be copied out before the next line overwrites the cell: with 4 in the
        // cell and 5 passed, the result is 4 and the cell ends as 5. Swapping the two stores would
        // turn this into the set_pre form.
        DsSlot_Store(result, cell);
        DsSlot_Store(cell, &args[3]);
    } else {
        Value_Free(result);
    }
}

// There are two separate failure paths: without a grid the function returns with result untouched,
// and with a cell off the grid it releases result so that the script sees undefined.
void F_DsGridGet(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* grid = GridArg(args);
    if (!grid) return;
    if (RValue* cell = CheckedCell(grid, args)) DsSlot_Store(result, cell);
    else Value_Free(result);
}

// Release mode reads a cell outside the grid as the checked form does: undefined.
void F_DsGridGetFast(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* grid = g_DsGrids.Get(JXGI32(args, 0));
    int32_t x = JXGI32(args, 1), y = JXGI32(args, 2);
    // A missing grid and a cell off the grid share the else branch here, so both release result,
    // and neither prints the message that CheckedCell gives.
    if (grid && grid->Inside(x, y)) DsSlot_Store(result, grid->Cell(x, y));
    else Value_Free(result);
}

// The operation is a template argument, so each registered name gets its own plain function with
// the operation fixed, and the body is written once. Only add and multiply are registered in this
// form; plain setting goes through F_DsGridSet and its variants.
template <int32_t Op>
void F_DsGridOpCell(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        // OpCell takes the grid's id besides the cell position, so argument 0 is read again after
        // GridArg has resolved it.
        const int32_t arg0 = JXGI32(args, 0);
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        grid->OpCell(arg0, Op, arg1, arg2, &args[3]);
    }
}

// Arguments 1 to 4 are the whole-number region bounds and go to OpRegion in the script's order,
// with no sorting or clipping here. The operand follows at index 5, which is why these names
// register six arguments.
template <int32_t Op>
void F_DsGridOpRegion(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        grid->OpRegion(Op, arg1, arg2, arg3, arg4, &args[5]);
    }
}

// The disk's three numbers are read as reals, so 2.5 stays 2.5, where the region form would cut it
// to 2. With one number fewer than a region, the operand sits at index 4.
template <int32_t Op>
void F_DsGridOpDisk(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        const double arg1 = JXGR(args, 1);
        const double arg2 = JXGR(args, 2);
        const double arg3 = JXGR(args, 3);
        grid->OpDisk(Op, arg1, arg2, arg3, &args[4]);
    }
}

template <int32_t Op>
void F_DsGridOpGridRegion(RValue*, CInstance*, CInstance*, int, RValue* args) {
    CDS_Grid* grid = GridArg(args);
    // The source is looked up only once the destination is known to exist, so a bad first id ends
    // the call before argument 1 is read. Testing source alone below then covers both grids.
    CDS_Grid* source = grid ? GridArg(args, 1) : nullptr;
    if (source) {
        const int32_t arg2 = JXGI32(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        const int32_t arg5 = JXGI32(args, 5);
        const int32_t arg6 = JXGI32(args, 6);
        const int32_t arg7 = JXGI32(args, 7);
        // The method runs on the grid of argument 0, which is the one changed; the grid of
        // argument 1 is passed in as the source. The six whole numbers keep the script's order.
        grid->OpGridRegion(Op, source, arg2, arg3, arg4, arg5, arg6, arg7);
    }
}

using RegionStat = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskStat = void (CDS_Grid::*)(RValue*, double, double, double) const;

// The statistic is a pointer to a const member function fixed at compile time, so sum, max, min
// and mean share this body and differ only in the template argument. The chosen method writes
// result itself; without a grid, result stays as it was passed in.
template <RegionStat Stat>
void F_DsGridRegionStat(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        (grid->*Stat)(result, arg1, arg2, arg3, arg4);
    }
}

// The disk counterpart of F_DsGridRegionStat: three reals in place of four whole numbers, and so
// the other pointer type, DiskStat. A new statistic needs exactly that signature to fit the
// template.
template <DiskStat Stat>
void F_DsGridDiskStat(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        const double arg1 = JXGR(args, 1);
        const double arg2 = JXGR(args, 2);
        const double arg3 = JXGR(args, 3);
        (grid->*Stat)(result, arg1, arg2, arg3);
    }
}

void F_DsGridValueExists(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        // The value searched for is passed as an RValue without conversion, so the comparison rule
        // belongs wholly to the grid. The yes or no becomes the real 1 or 0.
        Value_SetReal(result, grid->ValueExists(arg1, arg2, arg3, arg4, &args[5]) ? 1 : 0);
    }
}
void F_DsGridValueX(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        // Region searches share one argument layout, bounds at 1 to 4 and the sought value at 5.
        // ValueX and ValueY are separate searches, so a script that wants both coordinates scans
        // twice, and a change to the grid between the calls can make them disagree.
        Value_SetReal(result, grid->ValueX(arg1, arg2, arg3, arg4, &args[5]));
    }
}
void F_DsGridValueY(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        Value_SetReal(result, grid->ValueY(arg1, arg2, arg3, arg4, &args[5]));
    }
}
void F_DsGridValueDiskExists(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        const double arg1 = JXGR(args, 1);
        const double arg2 = JXGR(args, 2);
        const double arg3 = JXGR(args, 3);
        // In the disk searches the sought value moves to index 4, because a disk takes three
        // numbers and a region four.
        Value_SetReal(result, grid->ValueDiskExists(arg1, arg2, arg3, &args[4]) ? 1 : 0);
    }
}
void F_DsGridValueDiskX(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        const double arg1 = JXGR(args, 1);
        const double arg2 = JXGR(args, 2);
        const double arg3 = JXGR(args, 3);
        Value_SetReal(result, grid->ValueDiskX(arg1, arg2, arg3, &args[4]));
    }
}
void F_DsGridValueDiskY(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        const double arg1 = JXGR(args, 1);
        const double arg2 = JXGR(args, 2);
        const double arg3 = JXGR(args, 3);
        Value_SetReal(result, grid->ValueDiskY(arg1, arg2, arg3, &args[4]));
    }
}

void F_DsGridShuffle(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) grid->Shuffle();
}

void F_DsGridWrite(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) DsResult_WriteText(result, grid);
}

void F_DsGridRead(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        const char* text = JXGS(args, 1);
        // The flag is worked out from argc as well as args, so it can depend on how many arguments
        // the script passed. The text has already been read by then, which keeps the reading order
        // fixed.
        grid->ReadFromString(text, DsArg_LegacyFlag(argc, args));
    }
}

void F_DsGridSort(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Grid* grid = GridArg(args)) {
        const int32_t arg1 = JXGI32(args, 1);
        const bool arg2 = JXGB(args, 2);
        // Sort takes a direction as a sign, not a flag: true becomes 1 and false becomes -1.
        grid->Sort(arg1, arg2 ? 1 : -1);
    }
}

}  // namespace

// The number after each routine is its argument count and has to agree with the highest index the
// handler reads: the grid-region operations read up to args[7] and register 8, the disk operations
// read args[4] and register 5. A handler that starts reading a further argument needs its count
// changed here as well.
void Builtins_RegisterDsGrid() {
    Code_Function_Add("ds_grid_create", DsRoutine<F_DsGridCreate>, 2, 1);
    Code_Function_Add("ds_grid_destroy", DsRoutine<F_DsGridDestroy>, 1, 1);
    Code_Function_Add("ds_grid_copy", DsRoutine<F_DsGridCopy>, 2, 1);
    Code_Function_Add("ds_grid_resize", DsRoutine<F_DsGridResize>, 3, 1);
    Code_Function_Add("ds_grid_width", DsRoutine<F_DsGridWidth>, 1, 1);
    Code_Function_Add("ds_grid_height", DsRoutine<F_DsGridHeight>, 1, 1);
    Code_Function_Add("ds_grid_clear", DsRoutine<F_DsGridClear>, 2, 1);
    // The accessor is chosen from DsCheckedMode as it stands at registration. A later change of
    // mode reaches this entry only through InitDsFastFunctions, which must keep the same name and
    // the same pair of routines.
    Code_Function_Add("ds_grid_set", DsCheckedMode ? DsRoutine<F_DsGridSet> : DsRoutine<F_DsGridSetFast>, 4, 1);
    Code_Function_Add("ds_grid_set_pre", DsRoutine<F_DsGridSetPre>, 4, 1);
    Code_Function_Add("ds_grid_set_post", DsRoutine<F_DsGridSetPost>, 4, 1);
    Code_Function_Add("ds_grid_add", DsRoutine<F_DsGridOpCell<eDsGridOp_Add>>, 4, 1);
    Code_Function_Add("ds_grid_multiply", DsRoutine<F_DsGridOpCell<eDsGridOp_Multiply>>, 4, 1);
    Code_Function_Add("ds_grid_set_region", DsRoutine<F_DsGridOpRegion<eDsGridOp_Set>>, 6, 1);
    Code_Function_Add("ds_grid_add_region", DsRoutine<F_DsGridOpRegion<eDsGridOp_Add>>, 6, 1);
    Code_Function_Add("ds_grid_multiply_region", DsRoutine<F_DsGridOpRegion<eDsGridOp_Multiply>>, 6, 1);
    Code_Function_Add("ds_grid_set_disk", DsRoutine<F_DsGridOpDisk<eDsGridOp_Set>>, 5, 1);
    Code_Function_Add("ds_grid_add_disk", DsRoutine<F_DsGridOpDisk<eDsGridOp_Add>>, 5, 1);
    Code_Function_Add("ds_grid_multiply_disk", DsRoutine<F_DsGridOpDisk<eDsGridOp_Multiply>>, 5, 1);
    Code_Function_Add("ds_grid_set_grid_region", DsRoutine<F_DsGridOpGridRegion<eDsGridOp_Set>>, 8, 1);
    Code_Function_Add("ds_grid_add_grid_region", DsRoutine<F_DsGridOpGridRegion<eDsGridOp_Add>>, 8, 1);
    Code_Function_Add("ds_grid_multiply_grid_region", DsRoutine<F_DsGridOpGridRegion<eDsGridOp_Multiply>>, 8, 1);
    // Chosen in the same way as ds_grid_set, so that reads and writes start out in the same mode.
    Code_Function_Add("ds_grid_get", DsCheckedMode ? DsRoutine<F_DsGridGet> : DsRoutine<F_DsGridGetFast>, 3, 1);
    Code_Function_Add("ds_grid_get_sum", DsRoutine<F_DsGridRegionStat<&CDS_Grid::GetSum>>, 5, 1);
    Code_Function_Add("ds_grid_get_max", DsRoutine<F_DsGridRegionStat<&CDS_Grid::GetMax>>, 5, 1);
    Code_Function_Add("ds_grid_get_min", DsRoutine<F_DsGridRegionStat<&CDS_Grid::GetMin>>, 5, 1);
    Code_Function_Add("ds_grid_get_mean", DsRoutine<F_DsGridRegionStat<&CDS_Grid::GetMean>>, 5, 1);
    Code_Function_Add("ds_grid_get_disk_sum", DsRoutine<F_DsGridDiskStat<&CDS_Grid::GetDiskSum>>, 4, 1);
    Code_Function_Add("ds_grid_get_disk_max", DsRoutine<F_DsGridDiskStat<&CDS_Grid::GetDiskMax>>, 4, 1);
    Code_Function_Add("ds_grid_get_disk_min", DsRoutine<F_DsGridDiskStat<&CDS_Grid::GetDiskMin>>, 4, 1);
    Code_Function_Add("ds_grid_get_disk_mean", DsRoutine<F_DsGridDiskStat<&CDS_Grid::GetDiskMean>>, 4, 1);
    Code_Function_Add("ds_grid_value_exists", DsRoutine<F_DsGridValueExists>, 6, 1);
    Code_Function_Add("ds_grid_value_x", DsRoutine<F_DsGridValueX>, 6, 1);
    Code_Function_Add("ds_grid_value_y", DsRoutine<F_DsGridValueY>, 6, 1);
    Code_Function_Add("ds_grid_value_disk_exists", DsRoutine<F_DsGridValueDiskExists>, 5, 1);
    Code_Function_Add("ds_grid_value_disk_x", DsRoutine<F_DsGridValueDiskX>, 5, 1);
    Code_Function_Add("ds_grid_value_disk_y", DsRoutine<F_DsGridValueDiskY>, 5, 1);
    Code_Function_Add("ds_grid_shuffle", DsRoutine<F_DsGridShuffle>, 1, 1);
    Code_Function_Add("ds_grid_write", DsRoutine<F_DsGridWrite>, 1, 1);
    Code_Function_Add("ds_grid_read", DsRoutine<F_DsGridRead>, 2, 1);
    Code_Function_Add("ds_grid_sort", DsRoutine<F_DsGridSort>, 3, 1);
}

// Swaps the routine behind names that are already registered, so the strings must match those in
// Builtins_RegisterDsGrid. It does not change DsCheckedMode; DS_SetCheckedMode sets the flag and
// then calls this, which keeps the two in step. The set_pre and set_post forms have no fast
// variant and keep their checks in both modes.
void InitDsFastFunctions(bool checked) {
    Code_Function_Replace("ds_grid_set", checked ? DsRoutine<F_DsGridSet> : DsRoutine<F_DsGridSetFast>);
    Code_Function_Replace("ds_grid_get", checked ? DsRoutine<F_DsGridGet> : DsRoutine<F_DsGridGetFast>);
}
