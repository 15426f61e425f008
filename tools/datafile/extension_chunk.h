// extension_chunk.h - EXTN: extension packages, each with its files, each file with its native
// functions (script name, id, convention, result kind, external name, argument kinds).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/writer.h"

namespace datafile {

struct ExtensionFunctionRecord {
    std::string name;            // script-visible; empty: none
    int32_t id = 0;
    int32_t convention = 12;     // 12: the C convention
    int32_t returnKind = 2;      // 1 text, 2 real
    std::string externalName;
    std::vector<int32_t> argKinds;  // 1 text, 2 real
    int32_t argCountDelta = 0;      // added to the written count (a damaged file; -1 with no kinds: undeclared)
};

struct ExtensionFileRecord {
    std::string fileName;
    std::string finalName;
    std::string initName;
    uint32_t kind = 1;
    std::vector<ExtensionFunctionRecord> functions;
};

struct ExtensionPackageRecord {
    std::string maker;
    std::string second;
    std::string third;
    std::vector<std::optional<ExtensionFileRecord>> files;  // nullopt: an empty slot (offset 0)
};

// `packageCountDelta` is added to the package count (a positive value makes a damaged file).
void WriteExtensions(Writer& w, const std::vector<std::optional<ExtensionPackageRecord>>& packages,
                     int32_t packageCountDelta = 0);

}  // namespace datafile
