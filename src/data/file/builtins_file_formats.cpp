// builtins_file_formats.cpp - json_encode and json_decode between ds maps and JSON text, load_csv
// into a new ds_grid, and zip_unzip into the save area.
#include <cctype>
#include "runtime/support/seam_registry.h"
#include <cstring>
#include <string>

#include "data/builtins/builtin_table.h"
#include "data/ds/ds_grid.h"
#include "data/ds/ds_map_json.h"
#include "data/ds/ds_tables.h"
#include "data/file/builtins_file.h"
#include "data/file/file_names.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/c_locale.h"
#include "runtime/support/csv.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

namespace {

// Four script built-ins that move data between text or archives and the runtime's structures, each
// storing its answer in `result`. The parsing and unpacking happen elsewhere: the handlers here
// choose the source, bring the text into a form the JSON reader takes, and pass the outcome on.
// For CSV the control comes back: the reader calls the functions in kCsvHost to fetch the file and
// fill the grid. FileFormats_Register installs that host along with the table, so it has to run
// before load_csv is used.
Seam<UnzipFn> g_unzip{"File_SetUnzip"};

#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

void SetFormatsReal(RValue* result, double value) {
    Value_Free(result);
    result->val = value;
    result->kind = KIND_NUMBER;
}

std::string Wrapped(const std::string& inner, bool asString) {
    return asString ? "{ \"default\" : \"" + inner + "\" }" : "{ \"default\" : " + inner + " }";
}

// What json_decode parses: an object as it stands, a bare array or any other text wrapped under
// the key "default".
std::string DecodeForm(std::string text) {
    // Without this a leading UTF-8 byte order mark would hide the opening brace, and an object
    // would be wrapped as a string.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
        text.erase(0, 3);
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    // Only the outermost characters decide. `[1,2]` becomes `{ "default" : [1,2] }`, while an
    // empty or blank text leaves both characters 0 and takes the string form.
    const char open = first < last ? text[first] : 0, close = first < last ? text[last - 1] : 0;
    if (open == '{' && close == '}') return text;
    if (open == '[' && close == ']') return Wrapped(text, false);
    return Wrapped(text, true);
}

BUILTIN(F_JsonEncode) {
    std::string text;
    Json_MapToText(JXGI32(args, 0), &text);
    Value_AssignString(result, text.c_str());
}

BUILTIN(F_JsonDecode) {
    std::string text;
    if (args[0].Kind() == KIND_STRING) {
        text = JXGS(args, 0);
    } else {
        char number[64];
        // The number 3 becomes the string "3.00" under "default". Being wrapped already, it passes
        // through DecodeForm unchanged.
        CLocale_Format(number, sizeof number, "%.2f", JXGR(args, 0));
        text = Wrapped(number, true);
    }
    const std::string form = DecodeForm(text);
    int32_t map = Json_DecodeIntoMap(form.c_str(), -1);
    // A text that does not parse is kept whole as a string under "default".
    if (map < 0) map = Json_DecodeIntoMap(Wrapped(form, true).c_str(), -1);
    SetFormatsReal(result, map);
}

BUILTIN(F_LoadCsv) {
    if (args[0].Kind() != KIND_STRING) {
        Error_Report("load_csv - parameter should be a filename", false);
        SetFormatsReal(result, -1);
        return;
    }
    SetFormatsReal(result, CSV_Load(JXGS(args, 0)));
}

BUILTIN(F_ZipUnzip) {
    // Set first, so that the early return below leaves -1 as the answer.
    SetFormatsReal(result, -1);
    const char* archive = JXGS(args, 0);
    std::string from, to;
    // A save-area file wins over a bundled one of the same name. A name found in neither still
    // gets its save-area path.
    if (LoadSave_SaveFileExists(archive))
        LoadSave_ResolveSaveName(&from, archive);
    else if (LoadSave_BundleFileExists(archive))
        LoadSave_ResolveReadName(&from, archive);
    else
        LoadSave_ResolveSaveName(&from, archive);
    LoadSave_ResolveSaveName(&to, JXGS(args, 1));
    if (from.empty() || to.empty() || !g_unzip) return;
    SetFormatsReal(result, g_unzip(from.c_str(), to.c_str()));
}

// The CSV reader's view of the save area, the game folder and the grids.
bool CsvReadFile(const char* name, std::string* text) {
    int64_t size = 0;
    // The loader's buffer belongs to this function, so it is copied into `text` and then released
    // with MM_FREE.
    uint8_t* bytes = LoadSave_LoadSaveFile(name, &size);
    if (!bytes) bytes = LoadSave_LoadBundleFile(name, &size);
    if (!bytes) return false;
    text->assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    MM_FREE(bytes);
    return true;
}

// Each cell goes in as a string, even one that looks like a number; the local value is freed once
// the grid has been given it.
bool CsvSetCell(int32_t grid, int32_t x, int32_t y, const char* text) {
    RValue value;
    Value_InitUndefined(&value);
    Value_AssignString(&value, text);
    DsGrid_SetForCode(grid, x, y, &value);
    Value_Free(&value);
    return true;
}

void CsvDestroy(int32_t grid) { delete g_DsGrids.Take(grid); }

// The entries are matched by position, so their order must follow the fields of CsvHost.
const CsvHost kCsvHost = {CsvReadFile, DsGrid_Create, CsvSetCell, CsvDestroy};

constexpr BuiltinEntry kFormats[] = {
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
    {"load_csv", F_LoadCsv, 1},
    {"zip_unzip", F_ZipUnzip, 2},
};

}  // namespace

void File_SetUnzip(UnzipFn unzip) { g_unzip = unzip; }

void FileFormats_Register() {
    CSV_SetHost(&kCsvHost);
    Builtins_AddTable<kFormats>();
}

#undef BUILTIN
