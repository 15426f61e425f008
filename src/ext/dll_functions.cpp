// dll_functions.cpp - the function table of native libraries and the typed calls into them.
//
// Every call shape the limits allow is a function pointer type of its own: up to four arguments,
// each a double or a text pointer, or five to sixteen doubles; a double or a text result. The
// shapes are instantiated from one template into a table indexed by argument count and text mask,
// so no call goes through a pointer of the wrong type.
#include "ext/dll_functions.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/file/file_names.h"
#include "data/file/platform_files.h"
#include "platform/dynamic_library.h"
#include "runtime/support/console.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"

namespace {

using Text = const char*;

struct DLLFunction {
    std::string path;          // the resolved library path
    void* module = nullptr;    // null once the library was freed
    std::string name;
    void* entry = nullptr;
    bool stdCall = false;      // found only under the decorated name
    int32_t argc = 0;
    bool argIsText[DLL_MAX_ARGUMENTS] = {};
    bool returnsText = false;
};

std::vector<std::unique_ptr<DLLFunction>> g_functions;
bool g_callsDisabled = false;
Seam<DLLCallbackRoutines> g_routines{"DLL_SetCallbackRoutines"};

// ----- call shapes -----

template <bool IsText>
using ArgType = std::conditional_t<IsText, Text, double>;

template <bool IsText>
ArgType<IsText> Pick(const double* reals, const Text* texts, size_t i) {
    if constexpr (IsText) return texts[i];
    else return reals[i];
}

template <typename R, unsigned Mask, size_t... I>
R Invoke(void* entry, [[maybe_unused]] const double* reals, [[maybe_unused]] const Text* texts, std::index_sequence<I...>) {
    using Fn = R (*)(ArgType<((Mask >> I) & 1u) != 0>...);
    return reinterpret_cast<Fn>(entry)(Pick<((Mask >> I) & 1u) != 0>(reals, texts, I)...);
}

using ShapeFn = void (*)(void* entry, const double* reals, const Text* texts, RValue* result);

template <size_t N, unsigned Mask, bool TextResult>
void CallShape(void* entry, const double* reals, const Text* texts, RValue* result) {
    if constexpr (TextResult) {
        const Text text = Invoke<Text, Mask>(entry, reals, texts, std::make_index_sequence<N>{});
        // A null answer reads as the empty text: the result keeps its text kind.
        Value_AssignString(result, text ? text : "");
    } else {
        const double value = Invoke<double, Mask>(entry, reals, texts, std::make_index_sequence<N>{});
        Value_Free(result);
        Value_SetReal(result, value);
    }
}

template <size_t N, bool TextResult, unsigned... Masks>
constexpr std::array<ShapeFn, sizeof...(Masks)> ShapesFor(std::integer_sequence<unsigned, Masks...>) {
    return {&CallShape<N, Masks, TextResult>...};
}

// Only counts up to four take texts: larger counts have the one all-double shape.
constexpr unsigned MaskCount(size_t n) { return n <= size_t(DLL_MAX_MIXED_ARGUMENTS) ? 1u << n : 1u; }

template <size_t N, bool TextResult>
constexpr auto kShapes = ShapesFor<N, TextResult>(std::make_integer_sequence<unsigned, MaskCount(N)>{});

struct ShapeRow {
    const ShapeFn* shapes;
    unsigned count;
};

template <bool TextResult, size_t... N>
constexpr std::array<ShapeRow, sizeof...(N)> ShapeRows(std::index_sequence<N...>) {
    return {ShapeRow{kShapes<N, TextResult>.data(), unsigned(kShapes<N, TextResult>.size())}...};
}

constexpr auto kRealResultRows = ShapeRows<false>(std::make_index_sequence<DLL_MAX_ARGUMENTS + 1>{});
constexpr auto kTextResultRows = ShapeRows<true>(std::make_index_sequence<DLL_MAX_ARGUMENTS + 1>{});

ShapeFn FindShape(int32_t argc, unsigned textMask, bool textResult) {
    if (argc < 0 || argc > DLL_MAX_ARGUMENTS) return nullptr;
    const ShapeRow& row = (textResult ? kTextResultRows : kRealResultRows)[size_t(argc)];
    return textMask < row.count ? row.shapes[textMask] : nullptr;
}

// ----- definition -----

bool EndsWithDll(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".dll";
}

// The library's path: the save area first, then the game's folder; a name found in neither (or
// one that leaves them) gives the empty text. A ".dll" name also looks for the same name in ".so".
std::string ResolveLibrary(const char* fileName) {
    std::vector<std::string> names{fileName};
    if (EndsWithDll(names[0])) names.push_back(names[0].substr(0, names[0].size() - 4) + ".so");
    for (const std::string& name : names) {
        std::string path;
        if (LoadSave_SaveFileExists(name.c_str()) && LoadSave_ResolveSaveName(&path, name.c_str()) == 0 && !path.empty())
            return path;
        if (LoadSave_BundleFileExists(name.c_str()) && LoadSave_ResolveReadName(&path, name.c_str()) == 0 && !path.empty())
            return path;
    }
    return std::string();
}

// The folder part of a library path, up to and including its last separator; empty for a bare name.
std::string LibraryFolder(const std::string& path) {
    size_t cut = path.rfind('/');
    if (cut == std::string::npos) cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

void* ModuleFor(const std::string& path, bool* opened) {
    *opened = false;
    for (auto it = g_functions.rbegin(); it != g_functions.rend(); ++it)
        if ((*it)->path == path) {
            if ((*it)->module) return (*it)->module;
            break;
        }
    if (path.empty()) {
        // ERROR_FILE_NOT_FOUND and ENOENT share the number.
        DebugConsole->Output("LoadLibraryA failed with error code %d\n", 2);
        return nullptr;
    }
    std::string reason;
    void* module = nullptr;
    // The library's folder is the current one while it loads: its constructors may open names
    // relative to it.
    const auto open = [&] { module = DynamicLibrary_Open(path.c_str(), &reason); };
    const std::string folder = LibraryFolder(path);
    if (folder.empty()) open();
    else Files_RunInFolder(folder, open);
    if (!module) {
        DebugConsole->Output("LoadLibraryA failed with error code %d\n", 193);
        DebugConsole->Output("%s\n", reason.c_str());
        return nullptr;
    }
    *opened = true;
    return module;
}

bool ModuleInUse(void* module) {
    for (const auto& f : g_functions)
        if (f->module == module) return true;
    return false;
}

// Libraries declare the hand-over as an ordinary function of four text arguments with a number
// result (the answer is ignored): the routines travel as those four pointers.
void HandOverCallbacks(void* entry) {
    using RegisterFn = double (*)(char*, char*, char*, char*);
    reinterpret_cast<RegisterFn>(entry)(reinterpret_cast<char*>(g_routines.postEvent),
                                        reinterpret_cast<char*>(g_routines.createMap),
                                        reinterpret_cast<char*>(g_routines.addReal),
                                        reinterpret_cast<char*>(g_routines.addString));
}

}  // namespace

int32_t DLL_Define(const char* fileName, const char* functionName, int32_t stdCallFlag, int32_t argc,
                   const bool* argIsText, bool returnsText) {
    (void)stdCallFlag;
    const char* name = functionName ? functionName : "";
    if (argc > DLL_MAX_ARGUMENTS) {
        MainConsole->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", name, argc);
        return -1;
    }
    // A negative count is kept: no call can match it, so every call of the function is dropped.
    const int32_t listed = argc > 0 ? argc : 0;
    bool anyText = false;
    for (int32_t i = 0; i < listed; ++i) anyText = anyText || (argIsText && argIsText[i]);
    if (argc > DLL_MAX_MIXED_ARGUMENTS && anyText) {
        MainConsole->Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n", name);
        return -1;
    }
    const std::string path = ResolveLibrary(fileName ? fileName : "");
    bool opened = false;
    void* module = ModuleFor(path, &opened);
    if (!module) return -1;

    auto record = std::make_unique<DLLFunction>();
    record->path = path;
    record->module = module;
    record->name = name;
    record->entry = DynamicLibrary_Symbol(module, name);
    if (!record->entry) {
        // The standard-call decoration: the bytes of the arguments (8 a double, 4 a text).
        int32_t bytes = 0;
        for (int32_t i = 0; i < listed; ++i) bytes += argIsText && argIsText[i] ? 4 : 8;
        const std::string decorated = "_" + record->name + "@" + std::to_string(bytes);
        record->entry = DynamicLibrary_Symbol(module, decorated.c_str());
        record->stdCall = true;
    }
    if (!record->entry) {
        MainConsole->Output("ERROR :: DLL_Define :: function %s not found in %s\n", name, path.c_str());
        if (opened && !ModuleInUse(module)) DynamicLibrary_Close(module);
        return -1;
    }
    record->argc = argc;
    for (int32_t i = 0; i < listed; ++i) record->argIsText[i] = argIsText && argIsText[i];
    record->returnsText = returnsText;
    void* const entry = record->entry;
    g_functions.push_back(std::move(record));
    const int32_t index = int32_t(g_functions.size()) - 1;
    if (std::strstr(name, "RegisterCallbacks")) HandOverCallbacks(entry);
    return index;
}

void DLL_Call(int32_t index, int32_t argc, const RValue* args, RValue* result) {
    Value_Free(result);
    Value_SetReal(result, 0);
    if (index < 0 || size_t(index) >= g_functions.size()) return;
    const DLLFunction& f = *g_functions[size_t(index)];
    if (argc != f.argc || !f.module || g_callsDisabled) return;
    double reals[DLL_MAX_ARGUMENTS + 1] = {};
    Text texts[DLL_MAX_ARGUMENTS + 1] = {};
    unsigned textMask = 0;
    for (int32_t i = 0; i < argc; ++i) {
        const RValue& v = args[i];
        switch (v.Kind()) {
        case KIND_NUMBER: case KIND_INT32: case KIND_INT64: case KIND_BOOL: reals[i] = Value_ToReal(&v); break;
        default: break;
        }
        if (v.kind == KIND_PTR) texts[i] = static_cast<Text>(v.ptr);
        else if (v.Kind() == KIND_STRING) texts[i] = Value_StringTextOrNull(&v);
        if (f.argIsText[i]) textMask |= 1u << unsigned(i);
    }
    if (ShapeFn shape = FindShape(argc, textMask, f.returnsText)) shape(f.entry, reals, texts, result);
}

void DLL_Free(const char* path) {
    if (!path) return;
    // A script names the library as it defined it; the table keeps the resolved path.
    const std::string resolved = ResolveLibrary(path);
    bool unloaded = false;
    for (const auto& f : g_functions) {
        if ((f->path != path && f->path != resolved) || f->path.empty() || !f->module) continue;
        if (!unloaded) DynamicLibrary_Close(f->module);
        unloaded = true;
        f->module = nullptr;
    }
}

const char* DLL_Path(int32_t index) {
    return index >= 0 && size_t(index) < g_functions.size() ? g_functions[size_t(index)]->path.c_str() : nullptr;
}

void DLL_SetCallsDisabled(bool disabled) { g_callsDisabled = disabled; }

void DLL_SetCallbackRoutines(const DLLCallbackRoutines& routines) { g_routines = routines; }

void DLL_Shutdown() {
    g_functions.clear();
    g_functions.shrink_to_fit();
    g_callsDisabled = false;
}
