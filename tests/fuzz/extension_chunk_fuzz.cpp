// extension_chunk_fuzz.cpp - the EXTN reader over any bytes: packages, files, functions and their
// texts, then the game's preparation of what was read (constants registered, every function
// defined in the native-library layer), every loaded name looked up and every id called; the
// table is freed after each input. The library files named are looked for in an empty game
// folder and save area of a temporary folder, so none is ever opened.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datafile/extension_chunk.h"
#include "datafile/writer.h"
#include "data/file/file_names.h"
#include "ext/extension.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/data_image.h"
#include "runtime/value/value.h"

using namespace datafile;

namespace {

// The empty folders, made once per process.
struct ExtensionArea {
    ExtensionArea() {
        const std::string root = Fuzz_TempFolder("extension");
        const std::string game = root + "/game/", save = root + "/save/";
        std::filesystem::create_directories(game);
        std::filesystem::create_directories(save);
        LoadSave_Init();
        LoadSave_SetGameFolder(game.c_str());
        LoadSave_SetWorkingFolder(game.c_str());
        LoadSave_SetSaveArea(save.c_str());
    }
};

// Ids are kept as declared, so a huge id costs nothing: every declared id is prepared and called.
void PrepareAndCall() {
    if (!Extension_Prepare()) return;
    for (int32_t i = 0; i < Extension_PackageCount(); ++i)
        if (const CExtensionPackage* p = Extension_Package(i))
            for (const CExtensionFile& file : p->files)
                for (const CExtensionFunction& fn : file.functions) {
                    RValue result;
                    Value_InitUndefined(&result);
                    Extension_Call(fn.id, 0, nullptr, &result);
                    Value_Free(&result);
                }
}

std::string Extensions(const std::vector<std::optional<ExtensionPackageRecord>>& packages) {
    Writer w;
    WriteExtensions(w, packages);
    const std::vector<uint8_t> bytes = w.Finish();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    ExtensionFunctionRecord f{"ext_add", 0, 12, 2, "ext_add", {2, 2}, 0};
    ExtensionFunctionRecord g{"ext_text", 1, 0, 1, "ext_text", {1, 2, 1}, 0};
    ExtensionFileRecord file{"ext.dll", "ext_final", "ext_init", 1, {f, g}};
    ExtensionPackageRecord p{"Maker", "second", "third", {file, std::nullopt}};
    // A package the preparation leaves out by its maker, and functions of more than 16 numbers
    // or more than 4 arguments with texts, which the native-library layer refuses.
    ExtensionPackageRecord left{"JaxoGames", "", "", {file}};
    ExtensionFunctionRecord many{"ext_many", 2, 12, 2, "ext_many", std::vector<int32_t>(17, 2), 0};
    ExtensionFunctionRecord mixed{"ext_mixed", 3, 12, 1, "ext_mixed", {1, 2, 2, 2, 2}, 0};
    ExtensionFileRecord wide{"lib/wide.so", "", "", 1, {many, mixed, f}};
    ExtensionPackageRecord q{"Maker", "", "", {wide}};
    // Ids a call number cannot hold, a negative id and an undeclared argument count: each must
    // load, prepare and be called without sizing anything by the id.
    ExtensionFunctionRecord huge{"px_add", 2000000000, 12, 2, "px_add", {2, 2}, 0};
    ExtensionFunctionRecord top{"px_top", 0x7FFFFFFF, 12, 2, "px_top", {2}, 0};
    ExtensionFunctionRecord negative{"px_neg", -5, 12, 2, "px_neg", {}, 0};
    ExtensionFunctionRecord undeclared{"px_any", 4, 12, 2, "px_any", {}, -1};
    ExtensionFileRecord odd{"odd.dll", "", "", 1, {huge, top, negative, undeclared}};
    ExtensionPackageRecord r{"Maker", "", "", {odd}};
    out = {Extensions({p}), Extensions({std::nullopt, p, p}), Extensions({}), Extensions({left, q}), Extensions({r})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ExtensionArea area;
    Fuzz_Guarded([&] {
        DataImage image(std::vector<uint8_t>(data, data + size));
        std::vector<DataChunk> chunks;
        std::string error;
        if (!image.ParseFrame(&chunks, &error)) return;
        for (const DataChunk& c : chunks) {
            if (c.tag != DataTag("EXTN") || !Extension_Load(image, c)) continue;
            for (int32_t i = 0; i < Extension_PackageCount(); ++i)
                if (const CExtensionPackage* p = Extension_Package(i))
                    for (const CExtensionFile& file : p->files)
                        for (const CExtensionFunction& fn : file.functions) (void)Extension_Find(fn.name.c_str());
            PrepareAndCall();
        }
    });
    Extension_Shutdown();
    return 0;
}
