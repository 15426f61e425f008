// extension.cpp - extension packages: the EXTN reader, preparing (defining every function in the
// native-library layer), the initialisation and finalisation passes, the look-up by name and the
// call by id.
#include "ext/extension.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "datafile/game_data.h"
#include "ext/dll_functions.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/constants.h"
#include "runtime/code/data_image.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/instance/instance.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/random.h"
#include "runtime/value/value.h"

namespace {

// The maker text of packages the runner leaves out when the game is prepared.
constexpr const char* kExcludedMaker = "JaxoGames";
constexpr int32_t kKindNone = -1;
constexpr int32_t kKindLibrary = 0;

// The largest id that still fits a signed 32-bit word once the extension base is added.
constexpr int32_t kHighestCallableId = INT32_MAX - FUNCTION_ID_EXTENSION_BASE;

// What an id was defined as: the native-library function (or -1) and its kind.
struct DefinedId {
    // Stays -1 when DLL_Define failed. The id is still known then, and a call of it answers real 0
    // because DLL_Call drops the index.
    int32_t libraryIndex = -1;
    int32_t kind = kKindNone;
};

// A slot may be null: its record offset was 0, or Extension_Prepare dropped the package. Loops
// over the list have to check for that. Each package is held by pointer, so the `package` link in
// its functions stays valid when the list itself is moved.
std::vector<std::unique_ptr<CExtensionPackage>> g_packages;
// An upper bound that Extension_Call checks first. It is 0 when nothing is defined, so id 0 passes
// the bound and g_defined decides.
int32_t g_highestId = 0;
// Keyed by the ids the packages declare: ids need not be dense, and a table sized by the highest
// one would cost gigabytes for a file of a few kilobytes.
std::unordered_map<int32_t, DefinedId> g_defined;

// ----- the EXTN reader -----

// Reads words and texts of one chunk; the first failure gives the damage message once.
class ExtnReader {
public:
    // Keeps references, so the image and the chunk have to outlive the reader.
    ExtnReader(const DataImage& image, const DataChunk& chunk) : m_image(image), m_chunk(chunk) {}

    bool U32(size_t at, uint32_t* out) {
        // The two range tests come before the subtraction, which would wrap round for a position
        // past the end of the chunk.
        if (at < m_chunk.offset || at > m_chunk.End() || m_chunk.End() - at < 4 || !m_image.ReadU32(at, out))
            return Damaged("extension record outside the chunk");
        return true;
    }
    bool I32(size_t at, int32_t* out) {
        uint32_t word;
        if (!U32(at, &word)) return false;
        *out = int32_t(word);
        return true;
    }
    // A text field: offset 0 is no text (the empty text here).
    bool Text(size_t at, std::string* out) {
        uint32_t offset;
        if (!U32(at, &offset)) return false;
        const char* text = nullptr;
        if (offset && !m_image.StringAt(offset, &text)) return Damaged("extension text outside the file");
        *out = text ? text : "";
        return true;
    }
    // A count of 4-byte entries starting at `at`: all of them must lie inside the chunk.
    bool Count(size_t countAt, uint32_t* out) {
        if (!U32(countAt, out)) return false;
        const size_t first = countAt + 4;
        // Dividing the bytes left, rather than multiplying the count, can't overflow: with 20
        // bytes after the count, 5 entries pass and 6 fail. Callers size their vectors by this
        // count, so the check also limits what a damaged file can make them allocate.
        if (size_t(*out) > (m_chunk.End() - std::min(first, m_chunk.End())) / 4)
            return Damaged("extension count larger than the chunk");
        return true;
    }
    // Returns false in every case, so a failing check can report and leave in one statement.
    bool Damaged(const char* what) {
        Load_Damaged(m_chunk, what);
        return false;
    }

private:
    const DataImage& m_image;
    const DataChunk& m_chunk;
};

// The argument count is signed: a negative one (the tools' "not declared") lists no kinds, and the
// library layer then drops every call of the function.
bool ReadArgKinds(ExtnReader& r, size_t at, CExtensionFunction* f) {
    if (!r.I32(at, &f->argCount)) return false;
    if (f->argCount <= 0) return true;
    uint32_t argCount;
    // Reads the same word again, now as an unsigned count, to check that the list of kinds lies
    // inside the chunk.
    if (!r.Count(at, &argCount)) return false;
    for (uint32_t m = 0; m < argCount; ++m) {
        int32_t kind;
        if (!r.I32(at + 4 + 4 * size_t(m), &kind)) return false;
        // SetArgKind ignores positions past its table, while argCount keeps the declared number;
        // DLL_Define is what rejects a count that is too high.
        f->SetArgKind(int32_t(m), kind);
    }
    return true;
}

// The fields sit 4 bytes apart, with the argument list last as its length varies. The chain stops
// at the first field that fails, so the damage is reported once.
bool ReadFunction(ExtnReader& r, size_t at, CExtensionFunction* f) {
    return r.Text(at, &f->name) && r.I32(at + 4, &f->id) && r.I32(at + 8, &f->conventionKind) &&
           r.I32(at + 12, &f->returnKind) && r.Text(at + 16, &f->externalName) && ReadArgKinds(r, at + 20, f);
}

// Script code calls a function as its id plus the extension base, in a signed 32-bit word: an id
// outside this range cannot be called (nor found by name), and says so once, when the chunk is read.
bool CallableId(int32_t id) { return id >= 0 && id <= kHighestCallableId; }

// The functions reported here stay in the package, but the look-ups by name and by id pass over
// them.
void ReportUncallableIds(const CExtensionPackage& package) {
    for (const CExtensionFile& file : package.files)
        for (const CExtensionFunction& f : file.functions)
            if (!CallableId(f.id))
                MainConsole->Output("Extension function %s has id %d, outside 0 to %d: it cannot be called\n",
                                    f.name.empty() ? f.externalName.c_str() : f.name.c_str(), f.id, kHighestCallableId);
}

bool ReadFile(ExtnReader& r, size_t at, CExtensionFile* file) {
    uint32_t count;
    if (!r.Text(at, &file->fileName) || !r.Text(at + 4, &file->finalName) || !r.Text(at + 8, &file->initName) ||
        !r.U32(at + 12, &file->kind) || !r.Count(at + 16, &count))
        return false;
    file->functions.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t record;
        // A record offset of 0 isn't skipped here, as it is for files and packages: it goes
        // through the range check like any other.
        if (!r.U32(at + 20 + 4 * size_t(k), &record) || !ReadFunction(r, record, &file->functions[k])) return false;
    }
    return true;
}

bool ReadPackage(ExtnReader& r, size_t at, CExtensionPackage* package) {
    uint32_t count;
    if (!r.Text(at, &package->maker) || !r.Text(at + 4, &package->second) || !r.Text(at + 8, &package->third) ||
        !r.Count(at + 12, &count))
        return false;
    package->files.resize(count);
    for (uint32_t j = 0; j < count; ++j) {
        uint32_t record;
        if (!r.U32(at + 16 + 4 * size_t(j), &record)) return false;
        // An offset of 0 leaves the file's entry empty, so the files after it keep their
        // positions. The passes skip it, as it has no initialisation or finalisation name.
        if (record && !ReadFile(r, record, &package->files[j])) return false;
    }
    return true;
}

// ----- the passes -----

void RegisterConstants(const CExtensionPackage& package) {
    for (const CExtensionFile& file : package.files)
        for (const CExtensionConstant& c : file.constants) {
            // A bad name is reported and skipped; the constants after it are still added.
            if (!Code_Constant_IsValidName(c.name.c_str())) {
                char message[1024];
                std::snprintf(message, sizeof message, "Constant name %s  is not valid.", c.name.c_str());
                Error_Report(message, false);
                continue;
            }
            RValue value;
            Value_InitUndefined(&value);
            Value_SetString(&value, c.value.c_str());
            Code_Constant_Add(c.name.c_str(), &value);
            Value_Free(&value);
        }
}

// Defines one function in the library layer and records under its id what came of it.
// Extension_Prepare calls this for packages, files and functions in their stored order.
void DefineFunction(CExtensionPackage* package, CExtensionFunction& f, const CExtensionFile& file) {
    f.package = package;
    bool argIsText[DLL_MAX_ARGUMENTS + 1] = {};
    // ArgKind answers real for positions past its table, so the whole array can be filled whatever
    // the declared count. DLL_Define refuses a count above DLL_MAX_ARGUMENTS before it reads the
    // array.
    for (int32_t m = 0; m < DLL_MAX_ARGUMENTS; ++m) argIsText[m] = f.ArgKind(m) == EXTENSION_ARG_TEXT;
    // Runs before the id check, so a function whose id can't be called still gets its library
    // opened and, if its external name contains "RegisterCallbacks", is still handed the callback
    // routines.
    const int32_t index = DLL_Define(file.fileName.c_str(), f.externalName.c_str(),
                                     f.conventionKind != EXTENSION_C_CONVENTION ? 1 : 0, f.argCount, argIsText,
                                     f.returnKind == EXTENSION_ARG_TEXT);
    if (!CallableId(f.id)) return;
    // A repeated id overwrites the earlier entry, so the last definition is the one called. A
    // failed definition is stored too, with index -1.
    g_defined[f.id] = DefinedId{index, kKindLibrary};
}

// The first match in file order wins. A function with an uncallable id is passed over, so a later
// one of the same name can still be found.
const CExtensionFunction* FindInPackage(const CExtensionPackage& package, const std::string& name) {
    for (const CExtensionFile& file : package.files)
        for (const CExtensionFunction& f : file.functions)
            if (f.name == name && CallableId(f.id)) return &f;
    return nullptr;
}

// One name of the initialisation or finalisation pass: a script of that name, else the package's
// own function. False after a fatal report.
bool RunPassFunction(const CExtensionPackage& package, const std::string& name, bool finalising) {
    // Serves as both instances the script runs with. There is no early return below, so the
    // instance and the result are released on each path.
    auto* temporary = new CInstance(0, 0, 0, 0, false);
    RValue result;
    Value_InitUndefined(&result);
    Value_SetReal(&result, 0);
    bool ok = true;
    const int32_t script = Script_Find(name.c_str());
    if (script >= 0) {
        if (!Script_Execute(script, temporary, temporary, 0, &result, nullptr)) {
            const char* text = g_ErrorState.lastError ? g_ErrorState.lastError->text : nullptr;
            // The text goes in through "%s", so a percent sign in a script's message isn't taken
            // as a format.
            Error_Runtime("%s", text && *text ? text : "Failed to run extension script");
            ok = false;
        }
    } else if (const CExtensionFunction* f = FindInPackage(package, name)) {
        // The answer isn't looked at: a pass stops for a failed script or a name that isn't found,
        // not for what a library function returns.
        Extension_Call(f->id, 0, nullptr, &result);
    } else {
        char message[1024];
        std::snprintf(message, sizeof message,
                      finalising ? "Could not locate finalization function %s" : "Could not locate initialization function %s",
                      name.c_str());
        Error_Runtime("%s", message);
        ok = false;
    }
    Value_Free(&result);
    delete temporary;
    return ok;
}

// Walks packages and files in stored order for both passes, so finalisation isn't reversed. The
// first failure ends the pass and the remaining files are not run. Library functions are reached
// through g_defined, so Extension_Prepare has to come first.
bool RunPass(bool finalising) {
    for (const auto& package : g_packages) {
        if (!package) continue;
        for (const CExtensionFile& file : package->files) {
            const std::string& name = finalising ? file.finalName : file.initName;
            if (name.empty()) continue;
            if (!RunPassFunction(*package, name, finalising)) return false;
        }
    }
    return true;
}

int FindForRegistry(const char* name) { return Extension_Find(name); }

// `index` is the id as the package declares it, without the extension base, because Extension_Call
// looks it up as it stands.
bool CallForRegistry(int32_t index, int32_t argc, RValue* args, RValue* result) {
    return Extension_Call(index, argc, args, result);
}

bool ExtnChunkReader(DataImage& image, const DataChunk& chunk) { return Extension_Load(image, chunk); }

}  // namespace

// Positions outside the table are ignored here and read back as real by ArgKind, so a long
// argument list in the data can't write past the array.
void CExtensionFunction::SetArgKind(int32_t index, int32_t kind) {
    if (index >= 0 && index < EXTENSION_MAX_ARG_KINDS) m_argKinds[index] = kind;
}

int32_t CExtensionFunction::ArgKind(int32_t index) const {
    return index >= 0 && index < EXTENSION_MAX_ARG_KINDS ? m_argKinds[index] : EXTENSION_ARG_REAL;
}

// The made-up maker lasts until ReadPackage puts the stored text over it, even when that text is
// empty.
CExtensionPackage::CExtensionPackage() : maker("temp" + std::to_string(Random_Int(999))) {}

bool Extension_Load(const DataImage& image, const DataChunk& chunk) {
    // Cleared before reading, so a failed load leaves no packages rather than the previous ones.
    // The new list is built aside and moved in once every record has been read. Ids defined
    // earlier stay in g_defined until Extension_Prepare rebuilds it.
    g_packages.clear();
    ExtnReader r(image, chunk);
    uint32_t count;
    if (!r.Count(chunk.offset, &count)) return false;
    std::vector<std::unique_ptr<CExtensionPackage>> packages(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record;
        if (!r.U32(chunk.offset + 4 + 4 * size_t(i), &record)) return false;
        if (!record) continue;
        packages[i] = std::make_unique<CExtensionPackage>();
        if (!ReadPackage(r, record, packages[i].get())) return false;
        ReportUncallableIds(*packages[i]);
    }
    g_packages = std::move(packages);
    return true;
}

// Works in separate passes: constants first, then the highest id, then the definitions. It returns
// true even when functions fail to define; their calls then answer real 0.
bool Extension_Prepare() {
    for (auto& package : g_packages) {
        if (!package) continue;
        // The slot is emptied, not erased, so package numbers and Extension_PackageCount stay the
        // same.
        if (package->maker == kExcludedMaker) {
            package.reset();
            continue;
        }
        RegisterConstants(*package);
    }
    g_highestId = 0;
    for (const auto& package : g_packages)
        if (package)
            for (const CExtensionFile& file : package->files)
                for (const CExtensionFunction& f : file.functions)
                    if (CallableId(f.id)) g_highestId = std::max(g_highestId, f.id);
    // This forgets the ids alone: the library layer keeps its earlier functions until
    // DLL_Shutdown, so preparing again gives the functions new indices there.
    g_defined.clear();
    for (auto& package : g_packages)
        if (package)
            for (CExtensionFile& file : package->files)
                for (CExtensionFunction& f : file.functions) DefineFunction(package.get(), f, file);
    return true;
}

bool Extension_Initialise() { return RunPass(false); }
bool Extension_Finalise() { return RunPass(true); }

// Searches the packages in order and gives the bare id of the first callable match, or -1 for a
// null or unknown name.
int32_t Extension_Find(const char* name) {
    if (!name) return -1;
    for (const auto& package : g_packages)
        if (package)
            if (const CExtensionFunction* f = FindInPackage(*package, name)) return f->id;
    return -1;
}

// Looks through the loaded packages, not g_defined, so it can answer true after a load while
// Extension_Call still refuses the id until Extension_Prepare has run.
bool Extension_Declares(int32_t id) {
    for (const auto& package : g_packages)
        if (package)
            for (const CExtensionFile& file : package->files)
                for (const CExtensionFunction& f : file.functions)
                    if (f.id == id && CallableId(id)) return true;
    return false;
}

// False means that the id isn't defined, and `result` is left as it was. True means that the call
// was passed on, even if DLL_Call then dropped it and answered real 0, as it does for a wrong
// argument count or a freed library.
bool Extension_Call(int32_t id, int32_t argc, RValue* args, RValue* result) {
    if (id < 0 || id > g_highestId) return false;
    const auto defined = g_defined.find(id);
    if (defined == g_defined.end() || defined->second.kind != kKindLibrary) return false;
    DLL_Call(defined->second.libraryIndex, argc, args, result);
    return true;
}

int32_t Extension_PackageCount() { return int32_t(g_packages.size()); }

// Null for an index out of range and also for an empty slot, so a caller counting up to
// Extension_PackageCount has to check each answer.
const CExtensionPackage* Extension_Package(int32_t index) {
    return index >= 0 && size_t(index) < g_packages.size() ? g_packages[size_t(index)].get() : nullptr;
}

// Extension_Shutdown comes first because it also clears the three registry hooks; called after
// them, it would undo the installation.
void Extension_InstallModule() {
    Extension_Shutdown();
    Code_Function_SetExtensionFinder(FindForRegistry);
    Code_Function_SetExtensionCaller(CallForRegistry);
    Code_Function_SetExtensionIndexCheck(Extension_Declares);
    GameData_SetChunkReader(1, DataTag("EXTN"), ExtnChunkReader);
}

// Clears the hooks as well, so the registry no longer reaches the emptied tables. DLL_Shutdown
// forgets the definitions without closing the libraries. Finalisation functions have to run before
// this, while the packages and ids still exist.
void Extension_Shutdown() {
    g_packages.clear();
    g_highestId = 0;
    g_defined.clear();
    Code_Function_SetExtensionFinder(nullptr);
    Code_Function_SetExtensionCaller(nullptr);
    Code_Function_SetExtensionIndexCheck(nullptr);
    DLL_Shutdown();
}
