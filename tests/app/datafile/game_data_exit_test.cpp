// game_data_exit_test.cpp - a load that fails after the header started the collector's thread ends
// the process: the exit must finish (the thread stopped and joined), never hang in the exit
// handlers. Each run is a child process watched with a deadline.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/early_init.h"
#include "datafile/game_data.h"
#include "datafile/code_chunks.h"
#include "datafile/writer.h"
#include "runtime/code/code.h"
#include "runtime/code/code_format.h"
#include "runtime/code/load_log.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/support/error.h"

namespace {

using namespace datafile;

// A game with the generational header whose FUNC chunk names a function nobody registered: the
// chunk walk fails after the collector's thread was started.
std::vector<uint8_t> FailingGame() {
    Writer w;
    CodeChunkWriter code(w, true);
    WriteHeader(w, HeaderInfo{15, 2, 2u | (1u << 15), "Exit"});
    std::vector<uint8_t> body;
    PutU32(body, Instr(0xD9, 2) | (1u << 30));
    PutU32(body, 0);
    code.Code({{"zsl_Script_a", body}});
    code.Func({{"no_such_function", {{0, 0}}}});
    return w.Finish();
}

// The child: the real start-up and loader, and the process exit as the runner has it.
[[noreturn]] void LoadAndExit(const std::vector<uint8_t>& bytes) {
    Runner_EarlyInit();
    g_ErrorSettings.headless = true;
    Load_SetLog([](const char*) {});
    GC_Init();
    ObjectModel_Init();
    Variable_InstallObjectModel();
    CodeFormat_Reset();
    Code_SetCompiledBuild(false);
    GameData_SetImage(bytes);
    if (LoadGameHeader()) LoadGameChunks();
    _exit(42);  // the load was expected to end the process itself
}

TEST(GameDataExit, AFailedLoadWithTheCollectorThreadRunningExits) {
    const std::vector<uint8_t> bytes = FailingGame();
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) LoadAndExit(bytes);
        int status = 0;
        pid_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the process hung in its exit";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
}

}  // namespace
