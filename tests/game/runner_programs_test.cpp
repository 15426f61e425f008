// The two runner programs as a user starts them: -help and --help print the options and end with
// exit code 0 before anything loads; runner-bytecode given the compiled runner's data file (no
// bytecode in it) says so plainly, once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "scenario.h"

namespace {

using namespace scenario;

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    // A program that wrongly starts the game instead is stopped.
    std::string command = "timeout 120 '" + (fs::read_symlink("/proc/self/exe").parent_path() / program).string() + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>&1 </dev/null";
    ProgramRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(RunnerPrograms, HelpListsTheOptionsAndEndsWithExitCodeZero) {
    for (const char* program : {"runner", "runner-bytecode"})
        for (const char* option : {"-help", "--help"}) {
            SCOPED_TRACE(std::string(program) + " " + option);
            const ProgramRun run = RunProgram(program, {option});
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.output.rfind(std::string("usage: ") + program, 0), 0u) << run.output;
            for (const char* line : {"  -game file ", "  -debugoutput file ", "  -output file ", "  -playback file ",
                                     "  -headless ", "  -debug ", "Close the\nwindow to quit"})
                EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
        }
}

TEST(RunnerPrograms, RunnerBytecodeSaysOnceThatTheCompiledRunnersFileHoldsNoBytecode) {
    Files files;
    const std::string game = files.Save(gamedata::CompiledFile(), "data.win");
    const ProgramRun run = RunProgram("runner-bytecode", {"-game", game, "-headless"});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_EQ(Occurrences(run.output, "The data file holds no bytecode"), 1u) << run.output;
    EXPECT_EQ(run.output.find("damaged"), std::string::npos) << run.output;
}

}  // namespace
