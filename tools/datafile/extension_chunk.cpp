// extension_chunk.cpp - EXTN: the package table, then each package, its files and functions.
#include "datafile/extension_chunk.h"

namespace datafile {

namespace {

// An absent text is offset 0.
void Text(Writer& w, const std::string& text) {
    if (text.empty()) w.U32(0);
    else w.String(text);
}

void WriteFunction(Writer& w, const ExtensionFunctionRecord& f) {
    Text(w, f.name);
    w.I32(f.id);
    w.I32(f.convention);
    w.I32(f.returnKind);
    Text(w, f.externalName);
    // The sum is made in 64 bits so that a negative delta works before narrowing: no kinds with a
    // delta of -1 gives 0xFFFFFFFF. The delta touches the count alone; the kinds that follow are
    // exactly those in the vector.
    w.U32(uint32_t(int64_t(f.argKinds.size()) + f.argCountDelta));
    for (int32_t kind : f.argKinds) w.I32(kind);
}

void WriteFile(Writer& w, const ExtensionFileRecord& file) {
    Text(w, file.fileName);
    Text(w, file.finalName);
    Text(w, file.initName);
    w.U32(file.kind);
    w.U32(uint32_t(file.functions.size()));
    std::vector<Label> functions;
    for (size_t k = 0; k < file.functions.size(); ++k) {
        functions.push_back(w.NewLabel());
        // These offsets point forward: each label is reserved here and bound in the next loop,
        // where its function record starts.
        w.Offset({functions.back()});
    }
    for (size_t k = 0; k < file.functions.size(); ++k) {
        w.Bind(functions[k]);
        WriteFunction(w, file.functions[k]);
    }
}

void WritePackage(Writer& w, const ExtensionPackageRecord& p) {
    Text(w, p.maker);
    Text(w, p.second);
    Text(w, p.third);
    w.U32(uint32_t(p.files.size()));
    std::vector<Label> files;
    for (const auto& file : p.files) {
        // An empty slot still pushes a default label, which keeps `files` index for index with
        // `p.files` for the loop below.
        files.push_back(file ? w.NewLabel() : Label{});
        w.Offset({files.back()});
    }
    for (size_t j = 0; j < p.files.size(); ++j) {
        if (!p.files[j]) continue;
        w.Bind(files[j]);
        WriteFile(w, *p.files[j]);
    }
}

}  // namespace

void WriteExtensions(Writer& w, const std::vector<std::optional<ExtensionPackageRecord>>& packages,
                     int32_t packageCountDelta) {
    w.BeginChunk("EXTN");
    // With two packages and a delta of 1 the count says 3 while the table holds two slots, so a
    // reader's third slot falls on the bytes after the table.
    w.U32(uint32_t(int64_t(packages.size()) + packageCountDelta));
    std::vector<Label> records;
    for (const auto& p : packages) {
        records.push_back(p ? w.NewLabel() : Label{});
        w.Offset({records.back()});
    }
    for (size_t i = 0; i < packages.size(); ++i) {
        if (!packages[i]) continue;
        w.Bind(records[i]);
        WritePackage(w, *packages[i]);
    }
    w.EndChunk();
}

}  // namespace datafile
