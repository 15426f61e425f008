// resource_multi.cpp - the array walk shared by the sprite and background flush/prefetch built-ins.
#include "draw/resource_multi.h"

#include "gfx/batch/vertex_builder.h"
#include "runtime/support/console.h"
#include "runtime/value/value.h"

// Checks the argument as a whole before anything else happens, then takes the entries one at a
// time: a wrong type or unknown id is logged and skipped, while a false answer from visit returns
// at once with the -1 set at the start.
void ResourceMulti_Walk(RValue* result, const RValue& list, const char* prefix, const char* kind, bool flush,
                        bool (*exists)(int32_t index), const std::function<bool(int32_t index)>& visit) {
    Value_SetReal(result, -1);
    if (list.Kind() != KIND_ARRAY) {
        MainConsole->Output("%s: parameter should be array of sprite indices\n", prefix);
        return;
    }
    ArrayRecord* rec = list.arr;
    if (!rec || Array_RowCount(rec) != 1) {
        MainConsole->Output("%s: array parameter invalid\n", prefix);
        return;
    }
    // The flush waits until the array has passed its checks, so a rejected argument leaves the
    // batch as it was.
    if (flush) VertexBuilder_Flush();
    const int32_t length = rec->rows[0].length;
    for (int32_t i = 0; i < length; ++i) {
        const RValue& v = rec->rows[0].values[i];
        if (v.Kind() != KIND_NUMBER) {
            MainConsole->Output("%s: array entry %d has wrong type\n", prefix, i);
            continue;
        }
        // The cast drops the fraction, so an entry of 3.7 stands for index 3.
        const int32_t index = int32_t(v.val);
        if (!exists(index)) {
            MainConsole->Output("%s: %s id %d not found\n", prefix, kind, index);
            continue;
        }
        if (!visit(index)) return;
    }
    Value_SetReal(result, 0);
}
