// extension_chunk_fuzz.cpp - the EXTN reader over any bytes: packages, files, functions and their
// texts, with every loaded name looked up and the table freed after each input.
#include <optional>
#include <string>
#include <vector>

#include "datafile/extension_chunk.h"
#include "datafile/writer.h"
#include "ext/extension.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/data_image.h"

using namespace datafile;

namespace {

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
    out = {Extensions({p}), Extensions({std::nullopt, p, p}), Extensions({})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
        }
    });
    Extension_Shutdown();
    return 0;
}
