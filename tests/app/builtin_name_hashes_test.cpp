// The built-in names come with their hashes (made when the program is compiled, or once when a
// name is registered), and the engine namespace files its members by them without hashing again:
// after the runner's own start-up every carried hash must be the one the name tables compute.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "app/startup.h"
#include "datafile/code_chunks.h"
#include "datafile/header_chunks.h"
#include "datafile/run_state.h"
#include "datafile/writer.h"
#include "runtime/code/constants.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/object/hash_map.h"

namespace {

struct NameHashCounts {
    std::vector<std::string> wrong;  // "kind name" of every name whose carried hash differs
    int functions = 0, constants = 0, variables = 0;
};
NameHashCounts g_nameHashCounts;

void CheckCarried(const char* kind, const char* name, int32_t carried) {
    if (carried != HashMap_StoredHash(Text_MurmurHash3(name))) g_nameHashCounts.wrong.push_back(std::string(kind) + " " + name);
}

void ReadNameHashes() {
    NameHashCounts& c = g_nameHashCounts;
    for (int32_t i = 0; i < Code_Function_Count(); ++i) {
        RFunction* record = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        Code_Function_Get(i, &record, &routine, &argc);
        CheckCarried("function", record->Name(), Code_Function_NameHashes()[i]);
        ++c.functions;
    }
    // Constants the game defines come without one (0); the built-in list's all carry theirs.
    for (int32_t i = 0; i < Code_Constant_Count(); ++i)
        if (const int32_t hash = Code_Constant_NameHashAt(i)) {
            CheckCarried("constant", Code_Constant_NameAt(i), hash);
            ++c.constants;
        }
    for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) {
        CheckCarried("variable", Variable_BuiltIn_GetName(i), Variable_BuiltIn_NameHash(i));
        ++c.variables;
    }
}

TEST(BuiltinNameHashes, EveryRegisteredNameCarriesTheHashOfItsText) {
    const std::string dir = ::testing::TempDir() + "name_hashes_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    std::optional<std::string> display;
    if (const char* v = std::getenv("DISPLAY")) display = v;
    unsetenv("DISPLAY");
    datafile::Writer w;
    datafile::CodeChunkWriter code(w, true);
    datafile::WriteGen8(w, {});
    code.Code({});
    const std::vector<uint8_t> bytes = w.Finish();
    const std::string game = dir + "game.win";
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    g_nameHashCounts = {};
    Runner_SetFrame([] {
        ReadNameHashes();
        g_Run.running = false;
    });
    Runner_SetBytecodeOnly(true);
    Runner_Main({"runner", "-game", game, "-headless"});
    Runner_SetBytecodeOnly(false);
    Runner_SetFrame(nullptr);
    if (display) setenv("DISPLAY", display->c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    EXPECT_EQ(g_nameHashCounts.wrong, std::vector<std::string>{});
    // Thousands of functions, the built-in constants and the engine variables were all read.
    EXPECT_GT(g_nameHashCounts.functions, 1000);
    EXPECT_GT(g_nameHashCounts.constants, 100);
    EXPECT_GT(g_nameHashCounts.variables, 50);
}

}  // namespace
