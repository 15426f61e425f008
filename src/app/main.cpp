// main.cpp - process entry of the runner.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/bytecode_runner.h"
#include "app/early_init.h"
#include "runtime/support/error.h"

namespace {
constexpr int kMajor = 1, kMinor = 0, kBuild = 999, kRevision = 32908;

// The data file: the one named by -game, else data.win beside the executable.
std::filesystem::path FindGameFile(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-game") == 0) return argv[i + 1];
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path(".") : exe.parent_path()) / "data.win";
}
}  // namespace

int main(int argc, char** argv) {
#ifdef RUNNER_BYTECODE
    // runner-bytecode: every code entry runs on the interpreter.
    return BytecodeRunner_Main(argc, argv);
#endif
    Runner_EarlyInit();
    std::printf("*     Jaxo Games Runner v%d.%d(%d)[r%d]    *\n", kMajor, kMinor, kBuild, kRevision);
    const auto game = FindGameFile(argc, argv);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(game, ec))
        std::printf("No data file found at %s; nothing to run.\n", game.string().c_str());
    else
        std::printf("Data file %s found; running games is not available in this build yet.\n", game.string().c_str());
    Runner_EarlyShutdown();
    return g_ErrorState.exitCode;
}
