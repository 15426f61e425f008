// data_file_fuzz.cpp - the data-file loader over any bytes: the frame, the header pass and the
// main chunk walk, with the runtime's tables reset after every input.
#include <string>
#include <vector>

#include "datafile/game_data.h"
#include "datafile/code_chunks.h"
#include "datafile/timeline_chunk.h"
#include "datafile/writer.h"
#include "fuzz/fuzz_harness.h"
#include "support/code_tables_reset.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/code_format.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/header_flags.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/object/object_services.h"
#include "world/timeline.h"

using namespace datafile;

namespace {

void Builtin(RValue*, CInstance*, CInstance*, int, RValue*) {}
bool Getter(CInstance*, int32_t, RValue*) { return true; }
bool Setter(CInstance*, int32_t, RValue*) { return true; }

void Begin() {
    GC_Init();
    ObjectModel_Init();
    Variable_InstallObjectModel();
    CodeFormat_Reset();
    Code_SetCompiledBuild(false);
    Code_SetExecution(true);
    Code_Function_Add("fn_a", Builtin, 0, 0);
    Code_Function_Add("fn_b", Builtin, 2, 0);
    Variable_BuiltIn_Init();
    Variable_BuiltIn_Add("x", Getter, Setter);
    TimeLine_Init();
    GameData_SetChunkReader(1, DataTag("TMLN"), [](DataImage& image, const DataChunk& chunk) {
        return TimeLine_Load(image, chunk);
    });
}


struct Program {
    std::vector<uint8_t> bytes;
    int32_t WithOperand(uint32_t word, uint32_t operand) {
        const int32_t at = static_cast<int32_t>(bytes.size());
        PutU32(bytes, word | (1u << 30));
        PutU32(bytes, operand);
        return at;
    }
};

// A small game with chains of a function and variables; `newFormat` picks the code format,
// `flags` the header's option flags (bit 15 the generational collector).
std::string Game(bool newFormat, uint32_t flags) {
    Writer w;
    CodeChunkWriter code{w, newFormat};
    WriteHeader(w, HeaderInfo{uint8_t(newFormat ? 15 : 13), 2, flags, "Fuzz"});
    Program body, event;
    std::vector<Occurrence> fn, global0, inst1;
    fn.push_back({0, body.WithOperand(Instr(0xD9, 2), 0)});
    global0.push_back({0, body.WithOperand(Instr(0xC0, 5), 0xA0000000u)});
    inst1.push_back({1, event.WithOperand(Instr(0xC0, 5), 0xB0000000u)});  // the whole variable: the code pushes no index
    fn.push_back({1, event.WithOperand(Instr(0xD9, 2), 0)});
    code.Code({{"zsl_Script_scr_move", body.bytes, 2, 1}, {"zsl_Object_obj_player_Step_0", event.bytes}});
    code.Func({{"fn_a", fn}}, {{"scr_move", {"i", "j"}}});
    if (newFormat)
        code.Vari(1, 2, 2, {{"g0", -5, 0, global0}, {"inst_a", -1, 1, inst1}, {"x", -6, -6, {}}});
    else
        code.VariOld({{"g0", -5, 0, global0}, {"inst_a", -1, 1, inst1}});
    code.Scripts({ScriptRecord{"scr_move", 0}, std::nullopt});
    code.CodeList("GLOB", {1});
    code.CodeList("ZPEN", {0});
    WriteTimeLines(w, {TimeLineRecord{"tl_fuzz", {{0, 1}, {4, -1}}}, std::nullopt});
    const std::vector<uint8_t> bytes = w.Finish();
    return std::string(bytes.begin(), bytes.end());
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Files that once loaded as if sound: a FORM with no chunk, a game without its header, an empty
// start-up list and a chunk whose length covers the chunk after it.
std::vector<std::string> DamagedFrames() {
    std::vector<std::string> out;
    std::vector<uint8_t> emptyForm;
    PutU32(emptyForm, DataTag("FORM"));
    PutU32(emptyForm, 0);
    out.push_back(Text(emptyForm));
    {
        Writer w;
        CodeChunkWriter code{w, true};
        code.CodeList("GLOB", {0});
        out.push_back(Text(w.Finish()));
    }
    {
        Writer w;
        WriteHeader(w, HeaderInfo{15, 2, 2, "Fuzz"});
        w.RawChunk("GLOB", {});
        out.push_back(Text(w.Finish()));
    }
    {
        Writer w;
        WriteHeader(w, HeaderInfo{15, 2, 2, "Fuzz"});
        w.StringChunk();
        std::vector<uint8_t> zero;
        PutU32(zero, 0);
        w.RawChunk("PATH", zero, 12);
        w.RawChunk("SOND", zero);
        out.push_back(Text(w.Finish()));
    }
    return out;
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    out = {Game(true, 2), Game(true, 2 | (1u << 15)), Game(false, 2)};
    for (std::string& seed : DamagedFrames()) out.push_back(std::move(seed));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Guarded([&] {
        Begin();
        GameData_SetImage(std::vector<uint8_t>(data, data + size));
        if (LoadGameHeader()) LoadGameChunks();
    });
    // The end runs outside the guard: a load that ended the run leaves its tables to be freed.
    TimeLine_Shutdown();
    CodeTables_Release();
    return 0;
}
