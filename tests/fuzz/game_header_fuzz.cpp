// game_header_fuzz.cpp - the game-wide chunks over any bytes: header of any format version,
// options in both forms, languages, texture pages and their items, texture groups and embedded
// images, through both loader passes.
#include <string>
#include <vector>

#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "datafile/header_chunks.h"
#include "datafile/texture_chunks.h"
#include "datafile/writer.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/code_format.h"
#include "runtime/code/header_flags.h"
#include "runtime/code/variables.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/object/object_services.h"

using namespace datafile;

namespace {

// Builds one seed by passing a single Writer through the chunk writers in turn. newOptions picks
// the form of the options chunk; version2 sets the major version and also goes to the texture
// writer, so both describe the same generation.
std::string Game(uint8_t formatVersion, bool newOptions, bool version2) {
    Writer w;
    Gen8Info h;
    h.formatVersion = formatVersion;
    h.tag = formatVersion <= 7 ? "GEN7" : "GEN8";
    h.majorVersion = version2 ? 2 : 1;
    // Format 8 is also where the tag turns from GEN7 to GEN8, so of the four seeds only format 6
    // has no room order.
    if (formatVersion >= 8) h.roomOrder = {1, 0};
    WriteGen8(w, h);
    OptnInfo o;
    o.newForm = newOptions;
    o.oldWords = {{0, 1}, {32, 0x808080}};
    o.constants = {{"@@SleepMargin", "3"}, {"@@DrawColour", "0xff"}, {"VersionMajor", "2"}, {"K", "v"}};
    WriteOptn(w, o);
    LangInfo l;
    l.keys = {"a", "b"};
    l.languages = {{"English", "GB", {"A", "B"}}};
    WriteLang(w, l);
    // WriteEmbi points at items[1], so the items must be written first to have their labels.
    const std::vector<Label> items = WriteTpag(w, {{{}, 0}, {{}, 1}});
    WriteTxtr(w, {{1, 0, {0x89, 'P', 'N', 'G'}}, {0, 5, {0x89, 'P', 'N', 'G'}}}, version2);
    WriteEmbi(w, {{"pt_shape_disk", items[1]}, {"none", Label{}}});
    WriteTgin(w, {{"Default", {1, 0}, {2}, {3}, {}, {4}}});
    const std::vector<uint8_t> bytes = w.Finish();
    return std::string(bytes.begin(), bytes.end());
}

// libFuzzer calls the target repeatedly in one process, so globals set by one input must be undone
// before the next. The object model is shut down before the collector.
void End() {
    GameData_Free();
    Variable_ReleaseGlobalObject();
    ObjectModel_Shutdown();
    Object_SetInstanceVariableCount(0);
    GC_Shutdown();
    Object_SetServices(nullptr);
    Variable_SetObjectAccess(nullptr);
    CodeFormat_Reset();
    Header_SetVersionFlag(false);
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    out = {Game(15, true, true), Game(13, true, false), Game(9, false, true), Game(6, false, false)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Guarded([&] {
        GC_Init();
        ObjectModel_Init();
        Variable_InstallObjectModel();
        GameData_SetImage(std::vector<uint8_t>(data, data + size));
        // The second pass runs only if the header pass returned true.
        if (LoadGameHeader()) LoadGameChunks();
    });
    // Kept outside the guarded body, so cleanup does not hinge on how far loading got.
    End();
    return 0;
}
