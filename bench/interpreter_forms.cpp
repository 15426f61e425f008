// interpreter_forms.cpp - the interpreter form by form beside Lua 5.4, and whole programs in a
// plain compiler's forms beside their Lua twins (bench/interpreter_forms.h holds the programs).
//
// The forms table walks the opcode table: every opcode gets its rows (form x operand kind x typed or
// generic operands) or a "no program" line, so that an opcode added to the table shows up here. A
// row's cost is marginal: a counting loop with the form in its body minus the same loop without
// it, per executed form, beside the same difference for the nearest Lua statement. Both sides run
// in this process (Lua from its static library, as the lua5.4 program is built), in process CPU
// time, in rounds that run each of ours just before its Lua twin so that a changing load meets
// both alike; the table prints medians over the rounds and the spread of the per-round ratios.
// Every program's answer must equal its twin's: a difference ends the run with exit code 1.
//
// Usage: bench_interpreter_forms [--rounds N] [--forms] [--programs] [--check] [--only TEXT]
//   --forms / --programs run only that part; --check runs every program once at a small size and
//   compares the answers (no timing); --only keeps the rows and programs whose form, operand kind
//   or name holds TEXT. Pin it to one core (taskset) for stable figures.
#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "interpreter_forms_runner.h"

namespace {

// --only: a row or program is run when one of its names holds this text (all when empty).
std::string g_only;
bool Chosen(std::initializer_list<const char*> names) {
    if (g_only.empty()) return true;
    for (const char* name : names)
        if (std::string(name).find(g_only) != std::string::npos) return true;
    return false;
}
bool ChosenRow(const forms::FormRow& row) { return Chosen({row.form, row.kind}); }

// ----- Lua's side: one state per chunk, the chunk's answer a function run per measure -----

class LuaTwin {
public:
    LuaTwin() : m_state(luaL_newstate()) { luaL_openlibs(m_state); }
    ~LuaTwin() { lua_close(m_state); }
    LuaTwin(const LuaTwin&) = delete;
    LuaTwin& operator=(const LuaTwin&) = delete;

    bool Load(const std::string& chunk, std::string* error) {
        if (luaL_loadstring(m_state, chunk.c_str()) != LUA_OK || lua_pcall(m_state, 0, 1, 0) != LUA_OK || !lua_isfunction(m_state, -1)) {
            *error = lua_isstring(m_state, -1) ? lua_tostring(m_state, -1) : "the chunk answers no function";
            return false;
        }
        m_function = luaL_ref(m_state, LUA_REGISTRYINDEX);
        return true;
    }

    double Run(std::string* answer) {
        lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_function);
        lua_pushnumber(m_state, 1.5);
        lua_pushinteger(m_state, 2);
        lua_pushinteger(m_state, 3);
        const double start = forms::CpuMs();
        const int status = lua_pcall(m_state, 3, 1, 0);
        const double ms = forms::CpuMs() - start;
        if (status != LUA_OK) *answer = std::string("<lua error: ") + lua_tostring(m_state, -1) + ">";
        else if (lua_type(m_state, -1) == LUA_TNUMBER) *answer = forms::NumberText(lua_tonumber(m_state, -1));
        else *answer = lua_tostring(m_state, -1) ? lua_tostring(m_state, -1) : "<no answer>";
        lua_pop(m_state, 1);
        return ms;
    }

private:
    lua_State* m_state;
    int m_function = LUA_NOREF;
};

// ----- statistics -----

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The medians of both sides, their ratio and the range of the per-round ratios.
struct Figures {
    std::vector<double> ours, lua;
    double OursMedian() const { return Median(ours); }
    double LuaMedian() const { return Median(lua); }
    double Ratio() const { return LuaMedian() > 0 ? OursMedian() / LuaMedian() : 0; }
    std::string Spread() const {
        double low = 1e300, high = -1e300;
        for (size_t k = 0; k < ours.size() && k < lua.size(); ++k) {
            if (lua[k] <= 0) return "-";
            low = std::min(low, ours[k] / lua[k]);
            high = std::max(high, ours[k] / lua[k]);
        }
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.2f-%.2f", low, high);
        return buffer;
    }
};

// Answers that differ end the run: a benchmark of a wrong program measures nothing.
bool SameAnswers(const std::string& what, const std::string& ours, const std::string& lua) {
    if (ours == lua) return true;
    std::fprintf(stderr, "ANSWERS DIFFER: %s: ours %s, Lua %s\n", what.c_str(), ours.c_str(), lua.c_str());
    return false;
}

// ----- the forms table -----

struct Opcode {
    uint32_t byte;
    const char* mnemonic;
};
#define FORMS_OPCODE(byte, mnemonic, routine) {byte, mnemonic},
constexpr Opcode kOpcodes[] = {VM_OPCODE_LIST(FORMS_OPCODE)};
#undef FORMS_OPCODE

struct FormTwins {
    LuaTwin with, base;
};

// Loads the Lua twins of every form row; false when one does not compile.
bool LoadFormTwins(std::vector<FormTwins>& twins, int32_t iterations) {
    twins = std::vector<FormTwins>(forms::FormRows().size());
    for (size_t row = 0; row < twins.size(); ++row) {
        std::string error;
        if (!twins[row].with.Load(forms::FormLua(row, true, iterations), &error) ||
            !twins[row].base.Load(forms::FormLua(row, false, iterations), &error)) {
            std::fprintf(stderr, "Lua twin of form row %zu: %s\n", row, error.c_str());
            return false;
        }
    }
    return true;
}

// One round of one row: the marginal ns per form of each side; false when answers differ.
bool MeasureFormRow(forms::FormsRunner& ours, FormTwins& twin, size_t row, int32_t iterations, double* oursNs, double* luaNs) {
    std::string withAnswer, baseAnswer, luaWith, luaBase;
    const double oursWith = ours.Run(forms::FormEntry(row, true), &withAnswer);
    const double oursBase = ours.Run(forms::FormEntry(row, false), &baseAnswer);
    const double luaWithMs = twin.with.Run(&luaWith);
    const double luaBaseMs = twin.base.Run(&luaBase);
    const std::string what = std::string("form ") + forms::FormRows()[row].form + " " + forms::FormRows()[row].kind;
    if (!SameAnswers(what, withAnswer, luaWith) || !SameAnswers(what + " (loop alone)", baseAnswer, luaBase)) return false;
    const double perMs = 1e6 / (double(iterations) * forms::kCopies);
    *oursNs = (oursWith - oursBase) * perMs;
    *luaNs = (luaWithMs - luaBaseMs) * perMs;
    return true;
}

void PrintFormRow(const char* form, const char* kind, const char* typing, const Figures& f) {
    std::printf("%-10s %-32s %-8s %9.2f %9.2f %9.2f %12s\n", form, kind, typing, f.OursMedian(), f.LuaMedian(), f.Ratio(),
                f.Spread().c_str());
}

bool RunFormsTable(forms::FormsRunner& ours, int32_t rounds, int32_t iterations, bool timed) {
    std::vector<FormTwins> twins;
    if (!LoadFormTwins(twins, iterations)) return false;
    const auto& rows = forms::FormRows();
    std::vector<Figures> figures(rows.size());
    for (int32_t round = 0; round < rounds; ++round)
        for (size_t row = 0; row < rows.size(); ++row) {
            if (!ChosenRow(rows[row])) continue;
            double oursNs = 0, luaNs = 0;
            if (!MeasureFormRow(ours, twins[row], row, iterations, &oursNs, &luaNs)) return false;
            figures[row].ours.push_back(oursNs);
            figures[row].lua.push_back(luaNs);
        }
    if (!timed) return true;
    std::printf("Forms: marginal CPU ns per executed form (a loop of %d passes with %d copies minus the loop alone),\n"
                "medians of %d interleaved rounds; spread = the range of the per-round ratios\n",
                iterations, forms::kCopies, rounds);
    std::printf("%-10s %-32s %-8s %9s %9s %9s %12s\n", "form", "operand kind", "operands", "ours_ns", "lua_ns", "ours/lua", "spread");
    double worst = 0;
    std::string worstRow;
    for (const Opcode& op : kOpcodes) {
        bool any = false;
        for (size_t row = 0; row < rows.size(); ++row) {
            if (rows[row].opcode != op.byte) continue;
            any = true;
            if (!ChosenRow(rows[row])) continue;
            PrintFormRow(rows[row].form, rows[row].kind, rows[row].typing, figures[row]);
            if (figures[row].Ratio() > worst) {
                worst = figures[row].Ratio();
                worstRow = std::string(rows[row].form) + " " + rows[row].kind + " " + rows[row].typing;
            }
        }
        if (!any && g_only.empty()) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", op.byte);
            std::printf("%-10s %-32s %s\n", op.mnemonic, byte, "no program");
        }
    }
    if (!worstRow.empty()) std::printf("worst form row: %s (%.2fx Lua 5.4)\n", worstRow.c_str(), worst);
    std::printf("\n");
    return true;
}

// ----- whole programs -----

bool RunWholePrograms(forms::FormsRunner& ours, int32_t rounds, bool checkSizes, bool timed) {
    const auto& programs = forms::WholePrograms();
    std::vector<LuaTwin> twins(programs.size());
    for (size_t k = 0; k < programs.size(); ++k) {
        std::string error;
        const int32_t size = checkSizes ? programs[k].checkSize : programs[k].size;
        if (!twins[k].Load(forms::ReplaceAll(programs[k].lua, "{N}", std::to_string(size)), &error)) {
            std::fprintf(stderr, "Lua twin of %s: %s\n", programs[k].name, error.c_str());
            return false;
        }
    }
    std::vector<Figures> figures(programs.size());
    std::vector<std::string> answers(programs.size());
    for (int32_t round = 0; round < rounds; ++round)
        for (size_t k = 0; k < programs.size(); ++k) {
            if (!Chosen({programs[k].name})) continue;
            std::string oursAnswer, luaAnswer;
            figures[k].ours.push_back(ours.Run(programs[k].entry, &oursAnswer));
            figures[k].lua.push_back(twins[k].Run(&luaAnswer));
            if (!SameAnswers(programs[k].name, oursAnswer, luaAnswer)) return false;
            answers[k] = oursAnswer;
        }
    if (!timed) return true;
    std::printf("Whole programs: CPU ms per run, medians of %d interleaved rounds; both answers equal\n", rounds);
    std::printf("%-32s %10s %10s %9s %12s  %s\n", "program", "ours_ms", "lua_ms", "ours/lua", "spread", "answer");
    double worst = 0;
    std::string worstRow;
    for (size_t k = 0; k < programs.size(); ++k) {
        if (!Chosen({programs[k].name})) continue;
        std::printf("%-32s %10.1f %10.1f %9.2f %12s  %s\n", programs[k].name, figures[k].OursMedian(), figures[k].LuaMedian(),
                    figures[k].Ratio(), figures[k].Spread().c_str(), answers[k].c_str());
        if (figures[k].Ratio() > worst) {
            worst = figures[k].Ratio();
            worstRow = programs[k].name;
        }
    }
    if (!worstRow.empty()) std::printf("worst program: %s (%.2fx Lua 5.4)\n", worstRow.c_str(), worst);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t rounds = 5;
    bool formsPart = true, programsPart = true, check = false;
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        if (option == "--rounds" && k + 1 < argc) rounds = std::max(1, std::atoi(argv[++k]));
        else if (option == "--forms") programsPart = false;
        else if (option == "--programs") formsPart = false;
        else if (option == "--check") check = true;
        else if (option == "--only" && k + 1 < argc) g_only = argv[++k];
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--forms] [--programs] [--check] [--only TEXT]\n", argv[0]);
            return 2;
        }
    }
    const int32_t iterations = check ? forms::kCheckIterations : forms::kFormIterations;
    forms::FormsRunner ours;
    std::string error;
    if (!ours.Start(forms::AllPrograms(iterations, check), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        ours.Stop();
        return 1;
    }
    bool ok = true;
    // One untimed round first: the code is prepared and the caches warm before anything is measured.
    if (formsPart) ok = RunFormsTable(ours, 1, iterations, false) && (check || RunFormsTable(ours, rounds, iterations, true));
    if (ok && programsPart) ok = check ? RunWholePrograms(ours, 1, true, false) : RunWholePrograms(ours, rounds, false, true);
    if (ok && check) std::printf("every program answers as its Lua twin\n");
    ours.Stop();
    return ok ? 0 : 1;
}
