// trace in a running game without a log listener: the arguments' texts each followed by one blank,
// and every line before a break (CR or CR LF) shown on the console on its own.
#include <gtest/gtest.h>

#include "game/game_code.h"
#include "scenario.h"

namespace {

void TraceAtFirstStep(const char* stage) {
    if (std::string(stage) != "begin step") return;
    std::printf("BEGIN\n");
    game::Val a(1.0), b("two"), c(2.5), broken("first\r\nsecond\rthird"), r;
    RValue* three[] = {&a.v, &b.v, &c.v};
    zsl_Script_trace(nullptr, nullptr, &r.v, 3, three);
    std::printf("RESULT %g\n", r.Real());
    RValue* one[] = {&broken.v};
    zsl_Script_trace(nullptr, nullptr, &r.v, 1, one);
    std::printf("END\n");
    std::fflush(stdout);
    _exit(0);
}

TEST(GameTrace, JoinsTheTextsWithBlanksAndShowsEachLineBeforeABreak) {
    scenario::Files files;
    const std::string game = files.Save(gamedata::CompiledFile(), "data.win");
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    const ChildResult r = RunInChild([&] {
        Step_SetTrace(TraceAtFirstStep);
        Runner_Main({"runner", "-game", game, "-headless"});
    });
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const size_t begin = r.output.find("BEGIN\n");
    ASSERT_NE(begin, std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(begin), "BEGIN\n1 two 2.50 \nRESULT 0\nfirst\nsecond\nthird \nEND\n");
}

}  // namespace
