// Whole headless runs of runner-bytecode on games that use the store-platform built-ins: without
// an app id (every built-in answers "not initialised", no start-up lines), with an app id but no
// service library (the failure lines), and with the project's own service library beside the game:
// stats, achievements, leaderboards with attached data, cloud files and workshop items arriving
// as asynchronous events, a second run that sees what the first stored, refused input, and a
// service folder with damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace store_run_test {

namespace fs = std::filesystem;

constexpr uint32_t kAppId = 4242;
constexpr int32_t kStoreEvent = 69;

// ----- assembly pieces -----

std::string S(const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; }
std::string N(double v) {
    std::ostringstream s;
    s << "    push.d " << v << "\n    conv.d.v\n";
    return s.str();
}
std::string G(const std::string& name) { return "    push.v global." + name + "\n"; }
std::string Call(const std::string& name, const std::vector<std::string>& args = {}) {
    std::string body;
    for (size_t i = args.size(); i-- > 0;) body += args[i];
    return body + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Show(const std::string& expr) { return expr + "    call.i show_debug_message 1\n    popz.v\n"; }
std::string Str(const std::string& expr) { return expr + "    call.i string 1\n"; }
// Prints "<label>=<value>".
std::string Print(const std::string& label, const std::string& expr) { return Show(S(label + "=") + Str(expr) + "    add.v.v\n"); }
std::string Drop(const std::string& expr) { return expr + "    popz.v\n"; }
std::string Set(const std::string& global, const std::string& expr) { return expr + "    pop.v.v global." + global + "\n"; }
std::string Field(const std::string& key) { return Call("ds_map_find_value", {"    push.v self.@async_load\n", S(key)}); }

int g_label = 0;
// Runs `body` when the two values are equal.
std::string IfEq(const std::string& a, const std::string& b, const std::string& body) {
    const std::string label = "skip" + std::to_string(++g_label);
    return a + b + "    set.v.v eq\n    bf " + label + "\n" + body + label + ":\n";
}
std::string AtStep(int step, const std::string& body) { return IfEq(G("steps"), N(step), body); }
const std::string kEnd = Drop(Call("game_end", {N(0)}));

// One line per event of `type`: "<type> key=value ...".
std::string PrintEvent(const std::string& type, const std::vector<std::string>& keys) {
    std::string line = S(type);
    for (const std::string& k : keys) line += S(" " + k + "=") + "    add.v.v\n" + Str(Field(k)) + "    add.v.v\n";
    return IfEq(Field("event_type"), S(type), Show(line));
}

const std::string kInit = ".code init\n.glob\n" + Set("steps", N(0)) + Set("done", N(0));
// Counts the steps; ends the game after 40, so that a lost event fails instead of hanging.
const std::string kStepCount = Set("steps", G("steps") + N(1) + "    add.v.v\n") +
                               IfEq(G("steps"), N(40), Show(S("step guard")) + kEnd);

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

class StoreRun : public ::testing::Test {
protected:
    uint32_t appId = kAppId;
    std::string dataHome;

    void SetUp() override {
        dataHome = ::testing::TempDir() + "store_run_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dataHome);
        fs::create_directories(dataHome);
    }
    void TearDown() override { fs::remove_all(dataHome); }

    fs::path ServiceFolder() const { return fs::path(dataHome) / "store_service" / std::to_string(kAppId); }

    // runner-bytecode on a game of one object with a create, an asynchronous ("Steam") and a step
    // event; `library` puts a file beside the game under the service library's name.
    BytecodeRun Run(const std::string& create, const std::string& async, const std::string& step,
                    const std::string& library = STORE_SERVICE_LIBRARY) {
        bytecode::GameParts parts;
        parts.header = [this](datafile::Gen8Info& h) {
            h.roomOrder = {0};
            h.gameSpeed = 1000;
            h.lastInstanceId = 100001;
            h.steamAppId = appId;
        };
        parts.chunks = [](datafile::Writer& w) {
            datafile::ObjectRecord o;
            o.name = "obj_store";
            o.events = {{EVENT_CREATE, 0, 1}, {EVENT_OTHER, kStoreEvent, 2}, {EVENT_STEP, 0, 3}};
            datafile::WriteObjects(w, {o}, 17);
            datafile::RoomRecord room;
            room.name = "rm_only";
            datafile::RoomInstanceRecordInfo inst;
            inst.object = 0;
            inst.id = 100001;
            room.instances = {inst};
            datafile::WriteRooms(w, {room});
        };
        BytecodeRunOptions options;
        options.dataHome = dataHome;
        if (!library.empty()) options.besideGame = {{library, "steam_api.so"}};
        const std::string program =
            kInit + ".code create\n" + create + ".code async\n" + async + ".code step\n" + kStepCount + step;
        return RunBytecodeGame(program, parts, options);
    }
};

// ----- without the service -----

struct Builtin {
    const char* name;
    const char* args;  // 's' text, 'n' number, one per argument
    const char* off;   // the "not initialised" answer as string() shows it
};
const Builtin kBuiltins[] = {
    {"steam_activate_overlay", "n", "-1"}, {"steam_is_overlay_enabled", "", "-1"}, {"steam_is_overlay_activated", "", "-1"},
    {"steam_get_persona_name", "", ""}, {"steam_initialised", "", "0"}, {"steam_is_screenshot_requested", "", "-1"},
    {"steam_send_screenshot", "snn", "-1"}, {"steam_is_user_logged_on", "", "-1"}, {"steam_get_user_steam_id", "", "-1"},
    {"steam_current_game_language", "n", ""}, {"steam_available_languages", "n", ""},
    {"steam_activate_overlay_browser", "s", "0"}, {"steam_activate_overlay_user", "sn", "0"},
    {"steam_activate_overlay_store", "n", "0"}, {"steam_get_user_persona_name", "n", "0"}, {"steam_get_app_id", "", "-1"},
    {"steam_get_user_account_id", "", "-1"}, {"steam_is_cloud_enabled_for_app", "", "-1"},
    {"steam_is_cloud_enabled_for_account", "", "-1"}, {"steam_file_persisted", "s", "-1"}, {"steam_get_quota_total", "", "-1"},
    {"steam_get_quota_free", "", "-1"}, {"steam_file_write", "ssn", "-1"}, {"steam_file_write_file", "ss", "-1"},
    {"steam_file_read", "s", ""}, {"steam_file_delete", "s", "-1"}, {"steam_file_exists", "s", "-1"},
    {"steam_file_size", "s", "-1"}, {"steam_file_share", "s", "-1"}, {"steam_publish_workshop_file", "ssss", "-1"},
    {"steam_set_achievement", "s", "-1"}, {"steam_get_achievement", "s", "-1"}, {"steam_clear_achievement", "s", "-1"},
    {"steam_set_stat_int", "sn", "-1"}, {"steam_set_stat_float", "sn", "-1"}, {"steam_set_stat_avg_rate", "snn", "-1"},
    {"steam_get_stat_int", "s", "-1"}, {"steam_get_stat_float", "s", "-1"}, {"steam_get_stat_avg_rate", "s", "-1"},
    {"steam_stats_ready", "", "-1"}, {"steam_create_leaderboard", "snn", "-1"}, {"steam_upload_score", "sn", "-1"},
    {"steam_download_scores_around_user", "snn", "-1"}, {"steam_download_scores", "snn", "-1"},
    {"steam_download_friends_scores", "s", "-1"}, {"steam_upload_score_buffer", "snn", "-1"},
    {"steam_upload_score_ext", "snn", "-1"}, {"steam_upload_score_buffer_ext", "snnn", "-1"},
    {"steam_ugc_download", "ns", "-1"}, {"steam_ugc_create_item", "nn", "-1"}, {"steam_ugc_set_item_title", "ns", "-1"},
    {"steam_ugc_set_item_description", "ns", "-1"}, {"steam_ugc_set_item_visibility", "nn", "-1"},
    {"steam_ugc_set_item_tags", "nn", "-1"}, {"steam_ugc_set_item_content", "ns", "-1"},
    {"steam_ugc_set_item_preview", "ns", "-1"}, {"steam_ugc_submit_item_update", "ns", "-1"},
    {"steam_ugc_get_item_update_progress", "nn", "-1"}, {"steam_ugc_subscribe_item", "n", "-1"},
    {"steam_ugc_unsubscribe_item", "n", "-1"}, {"steam_ugc_num_subscribed_items", "", "-1"},
    {"steam_ugc_get_subscribed_items", "n", "-1"}, {"steam_ugc_get_item_install_info", "nn", "-1"},
    {"steam_ugc_get_item_update_info", "nn", "-1"}, {"steam_ugc_request_item_details", "nn", "-1"},
    {"steam_ugc_create_query_user", "nnnn", "-1"}, {"steam_ugc_create_query_user_ex", "nnnnnnn", "-1"},
    {"steam_ugc_create_query_all", "nnn", "-1"}, {"steam_ugc_create_query_all_ex", "nnnnn", "-1"},
    {"steam_ugc_query_set_cloud_filename_filter", "ns", "-1"}, {"steam_ugc_query_set_match_any_tag", "nn", "-1"},
    {"steam_ugc_query_set_search_text", "ns", "-1"}, {"steam_ugc_query_set_ranked_by_trend_days", "nn", "-1"},
    {"steam_ugc_query_add_required_tag", "ns", "-1"}, {"steam_ugc_query_add_excluded_tag", "ns", "-1"},
    {"steam_ugc_query_set_return_long_description", "nn", "-1"}, {"steam_ugc_query_set_return_total_only", "nn", "-1"},
    {"steam_ugc_query_set_allow_cached_response", "nn", "-1"}, {"steam_ugc_send_query", "n", "-1"},
};

// Calls every built-in (printing "off:<name>=<answer>"); the three that set no result when the
// service is off leave the result they were given, and the calls that follow show no harm.
std::string CallEveryBuiltin() {
    std::string code;
    for (const Builtin& b : kBuiltins) {
        std::vector<std::string> args;
        for (const char* k = b.args; *k; ++k) args.push_back(*k == 's' ? S("x") : N(1));
        code += Print(std::string("off:") + b.name, Call(b.name, args));
    }
    for (const char* name : {"steam_reset_all_stats", "steam_reset_all_stats_achievements"}) code += Drop(Call(name));
    code += Drop(Call("steam_ugc_start_item_update", {N(1), N(1)}));
    return code;
}

std::vector<std::string> OffAnswers() {
    std::vector<std::string> lines;
    for (const Builtin& b : kBuiltins) lines.push_back(std::string("off:") + b.name + "=" + b.off);
    return lines;
}

TEST_F(StoreRun, WithoutAnAppIdNothingStartsAndEveryBuiltinAnswersNotInitialised) {
    appId = 0;
    const BytecodeRun r = Run(CallEveryBuiltin() + kEnd, "", "");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Lines(r.output, "off:"), OffAnswers()) << r.output;
    for (const char* line : {"steamfile:", "Steam_Init", "Steam -", "LoadSteamLib", "Steam_Shutdown1"})
        EXPECT_FALSE(Has(r.output, line)) << line << "\n" << r.output;
    EXPECT_TRUE(Has(r.output, "Not shutting down steam as it is not initialised")) << r.output;
    EXPECT_FALSE(fs::exists(ServiceFolder()));
}

TEST_F(StoreRun, StartUpFailuresLeaveTheGameRunningWithoutTheService) {
    struct Case {
        const char* what;
        std::string library;
        std::vector<std::string> lines;
    };
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    const std::vector<Case> cases = {
        {"no library", "",
         {"Steam_Init", "ERROR: Failed to load steam_api.dll error 126",
          "Failed LoadSteamLib() call: Error loading steam_api.dll", "SteamInit failed: Error loading steam_api.dll"}},
        {"a library without the exports", (here / "ext_fixture.so").string(),
         {"ERROR: Failed to find function SteamAPI_Init error 127",
          "Failed LoadSteamLib() call: Failed to find steam api functions",
          "SteamInit failed: Failed to find steam api functions"}},
    };
    for (const Case& c : cases) {
        const BytecodeRun r = Run(Print("init", Call("steam_initialised")) + Print("exists", Call("steam_file_exists", {S("a")})) +
                                      Print("name", Call("steam_get_persona_name")) + kEnd,
                                  "", "", c.library);
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.output;
        EXPECT_TRUE(Has(r.output, "steamfile:" + (here / "steam_appid.txt").string())) << c.what << "\n" << r.output;
        for (const std::string& line : c.lines) EXPECT_TRUE(Has(r.output, line + "\n")) << c.what << ": " << line << "\n" << r.output;
        EXPECT_EQ(Lines(r.output, "init="), std::vector<std::string>{"init=0"}) << c.what;
        EXPECT_EQ(Lines(r.output, "exists="), std::vector<std::string>{"exists=-1"}) << c.what;
        EXPECT_EQ(Lines(r.output, "name="), std::vector<std::string>{"name="}) << c.what;
        EXPECT_FALSE(Has(r.output, "LoadSteamLib and _steamInit both ok")) << c.what;
    }
    std::ifstream id(here / "steam_appid.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(id), {}), std::to_string(kAppId));
}

}  // namespace store_run_test
