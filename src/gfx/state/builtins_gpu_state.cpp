// builtins_gpu_state.cpp - the whole GPU state as a ds map of named entries (gpu_get_state) and
// that map applied back (gpu_set_state).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "data/builtins/builtin_table.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "gfx/state/builtins_gpu.h"
#include "gfx/state/builtins_gpu_args.h"
#include "gfx/state/state_manager.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

namespace {

struct StateKey {
    const char* key;
    int32_t id;
    bool isFloat;
};

constexpr StateKey kRenderKeys[] = {
    {"blendenable", RS_BLENDENABLE, false},
    {"ztestenable", RS_ZTESTENABLE, false},
    {"zfunc", RS_ZFUNC, false},
    {"zwriteenable", RS_ZWRITEENABLE, false},
    {"fogenable", RS_FOGENABLE, false},
    {"fogcolor", RS_FOGCOLOR, false},
    {"fogstart", RS_FOGSTART, true},
    {"fogend", RS_FOGEND, true},
    {"cullmode", RS_CULLMODE, false},
    {"srcblend", RS_SRCBLEND, false},
    {"destblend", RS_DESTBLEND, false},
    {"srcblendalpha", RS_SRCBLENDALPHA, false},
    {"destblendalpha", RS_DESTBLENDALPHA, false},
    {"sepalphaenable", RS_SEPARATEALPHABLEND, false},
    {"colorwriteenable", RS_COLORWRITEENABLE, false},
    {"alphatestenable", RS_ALPHATESTENABLE, false},
    {"alphatestref", RS_ALPHAREF, false},
    {"alphatestfunc", RS_ALPHAFUNC, false},
};

// Each prefix names eight keys, one per sampler ("magfilter0" .. "magfilter7"). "mipmip" is the
// minimum mip level's key and is spelled so.
constexpr StateKey kSamplerKeys[] = {
    {"magfilter", SS_MAGFILTER, false},
    {"minfilter", SS_MINFILTER, false},
    {"mipfilter", SS_MIPFILTER, false},
    {"addressu", SS_ADDRESSU, false},
    {"addressv", SS_ADDRESSV, false},
    {"mipmip", SS_MINMIP, true},
    {"maxmip", SS_MAXMIP, true},
    {"mipbias", SS_MIPBIAS, true},
    {"maxaniso", SS_MAXANISO, false},
    {"mipenable", SS_MIPENABLE, false},
};

double StateAsReal(uint32_t word, bool isFloat) {
    return isFloat ? static_cast<double>(GpuState_BitsFloat(word)) : static_cast<double>(word);
}

// The entry's value read as the key's kind wants it, as a state word.
uint32_t StateFromValue(const RValue* value, bool isFloat) {
    return isFloat ? GpuState_FloatBits(JXGF(value, 0)) : static_cast<uint32_t>(JXGI32(value, 0));
}

void FillSnapshot(CDS_Map* map) {
    for (const StateKey& k : kRenderKeys) {
        map->AddByName(k.key, StateAsReal(CStateManager::GetRenderState(k.id), k.isFloat), nullptr);
    }
    char key[32];
    for (const StateKey& k : kSamplerKeys) {
        for (int32_t stage = 0; stage < GPU_STAGES; ++stage) {
            std::snprintf(key, sizeof(key), "%s%d", k.key, stage);
            map->AddByName(key, StateAsReal(CStateManager::GetSamplerState(stage, k.id), k.isFloat), nullptr);
        }
    }
}

// One entry of a map applied: a render key matched in full, else the first sampler prefix the key
// starts with and the sampler number after it. Anything else is skipped.
void ApplyEntry(const CDS_Map::Entry* entry) {
    if (entry->key.Kind() != KIND_STRING) return;
    const char* key = Value_StringTextOrNull(&entry->key);
    if (!key) return;
    for (const StateKey& k : kRenderKeys) {
        if (std::strcmp(key, k.key) == 0) {
            CStateManager::SetRenderState(k.id, StateFromValue(&entry->value, k.isFloat));
            return;
        }
    }
    for (const StateKey& k : kSamplerKeys) {
        size_t length = std::strlen(k.key);
        if (std::strncmp(key, k.key, length) != 0) continue;
        // As strtol reads it: blanks and one sign allowed, no digits is sampler 0.
        long stage = std::strtol(key + length, nullptr, 10);
        if (stage < 0 || stage >= GPU_STAGES) return;
        CStateManager::SetSamplerState(static_cast<int32_t>(stage), k.id, StateFromValue(&entry->value, k.isFloat));
        return;
    }
}

GPU_BUILTIN(F_GetState) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    (void)args;
    Value_SetReal(result, -1);
    std::lock_guard<CMutex> lock(DsMutex_Get());
    int32_t index = DsMap_CreateFromPairs(0, static_cast<const DsMapPair*>(nullptr));
    CDS_Map* map = DsMap_Get(index);
    if (!map) return;
    FillSnapshot(map);
    Value_SetReal(result, index);
}

GPU_BUILTIN(F_SetState) {
    GPU_UNUSED_CALL_ARGS();
    Value_SetReal(result, -1);
    if (argc != 1) {
        Error_Report("gpu_set_state() - wrong number of arguments - should take ds_map", false);
        return;
    }
    std::lock_guard<CMutex> lock(DsMutex_Get());
    CDS_Map* map = DsMap_Get(JXGI32(args, 0));
    if (!map) {
        Error_Report("gpu_set_state() - ds_map index is invalid", false);
        return;
    }
    for (CDS_Map::Entry* entry = map->FindFirst(); entry; entry = map->FindNext(&entry->key)) ApplyEntry(entry);
}

}  // namespace

void Gpu_RegisterStateMapBuiltins() {
    static constexpr BuiltinEntry kStateMaps[] = {
        {"gpu_get_state", F_GetState, 0},
        {"gpu_set_state", F_SetState, 1},
    };
    Builtins_AddTable<kStateMaps>();
}
