// builtins_ini.cpp - the ini_* built-ins: one ini open at a time, read, written and deleted through
// IniFile, and written back when closed.
#include "data/file/builtins_ini.h"

#include <cstdlib>
#include <memory>

#include "data/file/ini_file.h"
#include "runtime/code/function_registry.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/c_locale.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value_text.h"

namespace {

// Keeps the current ini in one global pointer, and null means none is open. Script calls arrive
// through the F_ handlers, which unpack their arguments and work on that object; opening by name
// and the real-number calls go through the plain Ini_ functions, so both routes share the same
// state. Reads, writes and deletes need an earlier open: without one they report an error, then
// reads give the default, tests give 0 and changes do nothing. Opening a second ini first writes
// and drops the one before.
std::unique_ptr<IniFile> g_ini;

// Guards the uses of g_ini: a caller must stop on false, since the pointer is null then.
bool NeedIni(const char* message) {
    if (g_ini) return true;
    Error_Report(message, false);
    return false;
}
bool CanRead() { return NeedIni("Trying to read from undefined INI file"); }
bool CanWrite() { return NeedIni("Trying to write to undefined INI file"); }
bool CanChange() { return NeedIni("Trying to change undefined INI file"); }

void SetIniText(RValue* result, const char* text) { Value_AssignString(result, text); }

void F_IniOpen(RValue*, CInstance*, CInstance*, int, RValue* args) { Ini_Open(JXGS(args, 0)); }

void F_IniOpenFromString(RValue*, CInstance*, CInstance*, int, RValue* args) {
    // WriteText has to run before the reset, because dropping the object by itself is not relied
    // on to save pending changes.
    if (g_ini) g_ini->WriteText();
    g_ini.reset();
    // An argument that is not a string opens an empty ini instead of being converted.
    const char* text = args[0].Kind() == KIND_STRING ? JXGS(args, 0) : "";
    g_ini = std::make_unique<IniFile>();
    g_ini->OpenFromString(text);
}

void F_IniClose(RValue* result, CInstance*, CInstance*, int, RValue*) {
    if (!g_ini) {
        SetIniText(result, "");
        return;
    }
    // The text is held in a local string, so it outlives the object that the next line destroys.
    // Closing with nothing open gives an empty string and reports no error.
    const std::string text = g_ini->WriteText();
    g_ini.reset();
    SetIniText(result, text.c_str());
}

void F_IniReadString(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CanRead()) {
        const char* arg0 = JXGS(args, 0);
        const char* arg1 = JXGS(args, 1);
        const IniFile::Entry* e = g_ini->FindEntry(arg0, arg1);
        if (e) {
            SetIniText(result, e->value.c_str());
            return;
        }
    }
    // The default as text: whole numbers without decimals, others with two.
    int32_t position = 0, capacity = 0;
    // Stays null if nothing is appended, hence the checks before use and before freeing.
    char* block = nullptr;
    Value_AppendText(&position, &block, &capacity, &args[2]);
    SetIniText(result, block ? block : "");
    if (block) MM_FREE(block);
}

// Unlike the string form, the arguments are read before the check for an open ini, which
// Ini_ReadReal makes.
void F_IniReadReal(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    const char* arg0 = JXGS(args, 0);
    const char* arg1 = JXGS(args, 1);
    const double arg2 = JXGR(args, 2);
    Value_SetReal(result, Ini_ReadReal(arg0, arg1, arg2));
}

void F_IniWriteString(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CanWrite()) {
        const char* arg0 = JXGS(args, 0);
        const char* arg1 = JXGS(args, 1);
        const char* arg2 = JXGS(args, 2);
        g_ini->SetValue(arg0, arg1, arg2);
    }
}

void F_IniWriteReal(RValue*, CInstance*, CInstance*, int, RValue* args) {
    const char* arg0 = JXGS(args, 0);
    const char* arg1 = JXGS(args, 1);
    const double arg2 = JXGR(args, 2);
    Ini_WriteReal(arg0, arg1, arg2);
}

void F_IniKeyExists(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    bool found = false;
    if (CanRead()) {
        const char* section = JXGS(args, 0);
        found = g_ini->FindEntry(section, JXGS(args, 1)) != nullptr;
    }
    Value_SetReal(result, found ? 1 : 0);
}

void F_IniSectionExists(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // The && keeps g_ini from being dereferenced when no ini is open.
    const bool found = CanRead() && g_ini->FindSection(JXGS(args, 0)) != nullptr;
    Value_SetReal(result, found ? 1 : 0);
}

void F_IniKeyDelete(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CanChange()) {
        const char* arg0 = JXGS(args, 0);
        const char* arg1 = JXGS(args, 1);
        g_ini->DeleteKey(arg0, arg1);
    }
}

void F_IniSectionDelete(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CanChange()) g_ini->DeleteSection(JXGS(args, 0));
}

}  // namespace

void Ini_Init() { g_ini.reset(); }
void Ini_Shutdown() { g_ini.reset(); }

// A null or empty name returns before anything is closed, so the current ini stays open.
void Ini_Open(const char* fileName) {
    if (!fileName || !*fileName) return;
    if (g_ini) g_ini->WriteText();  // closed as by ini_close: written when changed
    // Destroys the old object before the new one is built; assignment alone would build the new
    // one first.
    g_ini.reset();
    g_ini = std::make_unique<IniFile>(fileName);
}

double Ini_ReadReal(const char* section, const char* key, double defaultValue) {
    if (!CanRead()) return defaultValue;
    const IniFile::Entry* e = g_ini->FindEntry(section, key);
    // A found entry wins over the default whatever its text holds.
    return e ? CLocale_StrToD(e->value.c_str(), nullptr) : defaultValue;
}

void Ini_WriteReal(const char* section, const char* key, double value) {
    if (!CanWrite()) return;
    // Room for the longest %f result: the largest double has 309 digits before the point, plus
    // sign, point, six decimals and terminator, 318 in all. Six decimals are kept, so 2.5 is
    // stored as 2.500000 and 0.1234567 as 0.123457.
    char text[512];
    CLocale_Format(text, sizeof text, "%f", value);
    g_ini->SetValue(section, key, text);
}

// The handlers index args without checking a count, so the number after each handler must cover
// the highest index read: ini_read_string uses args[2] and registers 3.
void Builtins_RegisterIni() {
    Code_Function_Add("ini_open", F_IniOpen, 1, 1);
    Code_Function_Add("ini_open_from_string", F_IniOpenFromString, 1, 1);
    Code_Function_Add("ini_close", F_IniClose, 0, 1);
    Code_Function_Add("ini_read_string", F_IniReadString, 3, 1);
    Code_Function_Add("ini_read_real", F_IniReadReal, 3, 1);
    Code_Function_Add("ini_write_string", F_IniWriteString, 3, 1);
    Code_Function_Add("ini_write_real", F_IniWriteReal, 3, 1);
    Code_Function_Add("ini_key_exists", F_IniKeyExists, 2, 1);
    Code_Function_Add("ini_section_exists", F_IniSectionExists, 1, 1);
    Code_Function_Add("ini_key_delete", F_IniKeyDelete, 2, 1);
    Code_Function_Add("ini_section_delete", F_IniSectionDelete, 1, 1);
}
