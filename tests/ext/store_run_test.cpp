// Whole headless runs of runner-bytecode on games that use the store-platform built-ins: without
// an app id (every built-in answers "not initialised", no start-up lines), with an app id but no
// service library (the failure lines), and with the project's own service library beside the game:
// stats, achievements, leaderboards with attached data, cloud files and workshop items arriving
// as asynchronous events, a second run that sees what the first stored, refused input, a
// service folder with damaged files, and the one request id each request takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
    s.precision(17);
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

// ----- with the project's service library -----

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A text file in the game's save area, written by the script.
std::string WriteSaveText(const std::string& name, const std::string& text) {
    return Set("fh", Call("file_text_open_write", {S(name)})) + Drop(Call("file_text_write_string", {G("fh"), S(text)})) +
           Drop(Call("file_text_close", {G("fh")}));
}

std::string Done() { return Set("done", G("done") + N(1) + "    add.v.v\n"); }

// The first run: every kind of change, each answer arriving as its event.
const std::string kFirstCreate =
    Print("init", Call("steam_initialised")) + Print("app", Call("steam_get_app_id")) +
    Print("persona", Call("steam_get_persona_name")) + Print("logged on", Call("steam_is_user_logged_on")) +
    Print("language", Call("steam_current_game_language", {N(0)})) + Print("quota", Call("steam_get_quota_total")) +
    // Five bytes of attached data: two words, the last padded with zero bytes.
    Set("buf", Call("buffer_create", {N(16), N(1), N(1)})) +
    Drop(Call("buffer_write", {G("buf"), N(1), N(65)})) + Drop(Call("buffer_write", {G("buf"), N(1), N(65)})) +
    Drop(Call("buffer_write", {G("buf"), N(1), N(65)})) + Drop(Call("buffer_write", {G("buf"), N(1), N(65)})) +
    Drop(Call("buffer_write", {G("buf"), N(1), N(65)})) +
    Print("create board", Call("steam_create_leaderboard", {S("Best Times"), N(2), N(1)})) +
    Print("post", Call("steam_upload_score_buffer", {S("Best Times"), N(1234), G("buf")})) +
    Print("write", Call("steam_file_write", {S("save/slot1.txt"), S("hello cloud"), N(11)})) +
    Print("exists", Call("steam_file_exists", {S("save/slot1.txt")})) +
    Print("size", Call("steam_file_size", {S("save/slot1.txt")})) +
    Print("read", Call("steam_file_read", {S("save/slot1.txt")})) +
    Print("write scratch", Call("steam_file_write", {S("scratch.txt"), S("tmp"), N(3)})) +
    Print("delete scratch", Call("steam_file_delete", {S("scratch.txt")})) +
    Print("scratch exists", Call("steam_file_exists", {S("scratch.txt")})) + WriteSaveText("mod/readme.txt", "mod text") +
    WriteSaveText("preview.png", "not really a picture") +
    Set("create_id", Call("steam_ugc_create_item", {N(kAppId), N(0)})) + Print("create id", G("create_id"));

const std::string kFirstStep = AtStep(
    2, Print("ready", Call("steam_stats_ready")) + Print("set kills", Call("steam_set_stat_int", {S("kills"), N(7)})) +
           Print("set accuracy", Call("steam_set_stat_float", {S("accuracy"), N(0.5)})) +
           Print("set rate", Call("steam_set_stat_avg_rate", {S("rate"), N(10), N(2)})) +
           Print("set achievement", Call("steam_set_achievement", {S("ACH_WIN")})) +
           Print("kills", Call("steam_get_stat_int", {S("kills")})) +
           Print("accuracy", Call("steam_get_stat_float", {S("accuracy")})) +
           Print("rate", Call("steam_get_stat_avg_rate", {S("rate")})) +
           Print("achieved", Call("steam_get_achievement", {S("ACH_WIN")}))) +
    IfEq(G("done"), N(3), kEnd);

const std::string kFirstAsync =
    PrintEvent("leaderboard_upload", {"lb_name", "success", "updated", "post_id", "score"}) +
    IfEq(Field("event_type"), S("leaderboard_upload"), Print("download id", Call("steam_download_scores", {S("Best Times"), N(1), N(10)}))) +
    PrintEvent("leaderboard_download", {"id", "status", "lb_name", "num_entries", "entries"}) +
    IfEq(Field("event_type"), S("leaderboard_download"), Done()) +
    PrintEvent("ugc_create_item", {"id", "result", "legal_agreement_required", "published_file_id"}) +
    IfEq(Field("event_type"), S("ugc_create_item"),
         Set("item", Field("published_file_id")) + Set("upd", Call("steam_ugc_start_item_update", {N(kAppId), G("item")})) +
             Print("title", Call("steam_ugc_set_item_title", {G("upd"), S("My Mod")})) +
             Print("description", Call("steam_ugc_set_item_description", {G("upd"), S("A small mod")})) +
             Print("visibility", Call("steam_ugc_set_item_visibility", {G("upd"), N(0)})) +
             Print("tags", Call("steam_ugc_set_item_tags", {G("upd"), Call("array_create", {N(2), S("maps")})})) +
             Print("number tags", Call("steam_ugc_set_item_tags", {G("upd"), Call("array_create", {N(2), N(3)})})) +
             Print("content", Call("steam_ugc_set_item_content", {G("upd"), S("mod")})) +
             Print("missing content", Call("steam_ugc_set_item_content", {G("upd"), S("no_such_folder")})) +
             Print("preview", Call("steam_ugc_set_item_preview", {G("upd"), S("preview.png")})) +
             Print("progress", Call("steam_ugc_get_item_update_progress", {G("upd"), N(-1)})) +
             Print("submit id", Call("steam_ugc_submit_item_update", {G("upd"), S("first")}))) +
    PrintEvent("ugc_update_item", {"id", "result", "legal_agreement_required"}) +
    IfEq(Field("event_type"), S("ugc_update_item"),
         Drop(Call("steam_ugc_request_item_details", {G("item"), N(0)})) + Drop(Call("steam_ugc_subscribe_item", {G("item")}))) +
    PrintEvent("ugc_item_details", {"result", "title", "description", "tags", "visibility", "cached_data", "file_type"}) +
    IfEq(Field("event_type"), S("ugc_item_details"), Done()) + PrintEvent("ugc_subscribe_item", {"result"}) +
    PrintEvent("ugc_item_subscribed", {}) + PrintEvent("ugc_item_installed", {}) +
    IfEq(Field("event_type"), S("ugc_item_installed"),
         Set("m", Call("ds_map_create")) + Print("install info", Call("steam_ugc_get_item_install_info", {G("item"), G("m")})) +
             // The installed folder is readable by the file built-ins.
             Set("fh", Call("file_text_open_read",
                            {Call("ds_map_find_value", {G("m"), S("folder")}) + S("/readme.txt") + "    add.v.v\n"})) +
             Print("installed text", Call("file_text_read_string", {G("fh")})) + Drop(Call("file_text_close", {G("fh")})) +
             Print("subscribed", Call("steam_ugc_num_subscribed_items")) + Done());

// The second run: what the first stored, and input the service refuses.
const std::string kSecondStep =
    AtStep(2,
           Print("ready", Call("steam_stats_ready")) + Print("kills", Call("steam_get_stat_int", {S("kills")})) +
               Print("accuracy", Call("steam_get_stat_float", {S("accuracy")})) +
               Print("achieved", Call("steam_get_achievement", {S("ACH_WIN")})) +
               Print("read", Call("steam_file_read", {S("save/slot1.txt")})) +
               Print("free", Call("steam_get_quota_free")) +
               Print("delete", Call("steam_file_delete", {S("save/slot1.txt")})) +
               Print("exists after delete", Call("steam_file_exists", {S("save/slot1.txt")})) +
               Drop(Call("steam_download_scores", {S("Best Times"), N(1), N(10)})) +
               Set("q", Call("steam_ugc_create_query_user", {N(0), N(0), N(0), N(1)})) +
               Drop(Call("steam_ugc_send_query", {G("q")})) +
               // Refused: names leaving the cloud folder, a file past the quota, stats of the wrong kind.
               Print("bad:up", Call("steam_file_write", {S("../escape.txt"), S("x"), N(1)})) +
               Print("bad:absolute", Call("steam_file_write", {S("/tmp/escape.txt"), S("x"), N(1)})) +
               Print("bad:inner up", Call("steam_file_write", {S("a/../../escape.txt"), S("x"), N(1)})) +
               Print("bad:back-slash up", Call("steam_file_write", {S("..\\\\escape.txt"), S("x"), N(1)})) +
               Print("bad:service file", Call("steam_file_exists", {S("../stats.txt")})) +
               Print("bad:over quota",
                     Call("steam_file_write", {S("big.bin"), Call("string_repeat", {S("x"), N(1048577)}), N(1048577)})) +
               Print("bad:big exists", Call("steam_file_exists", {S("big.bin")})) +
               Print("bad:long length", Call("steam_file_write", {S("short.txt"), S("abc"), N(100)})) +
               Print("bad:short size", Call("steam_file_size", {S("short.txt")})) +
               Print("bad:float kills", Call("steam_set_stat_float", {S("kills"), N(1.5)})) +
               Print("bad:spaced name", Call("steam_set_stat_int", {S("bad name"), N(1)})) +
               Print("bad:empty name", Call("steam_set_stat_int", {S(""), N(1)})) +
               Print("bad:kills after", Call("steam_get_stat_int", {S("kills")})) +
               Print("bad:empty board", Call("steam_create_leaderboard", {S(""), N(2), N(1)})) +
               Set("bad_dl", Call("steam_download_scores", {S(""), N(1), N(10)})) +
               Print("bad:unknown board post", Call("steam_upload_score", {S("Nope Board"), N(5)})) +
               Print("bad:download id", Call("steam_ugc_download", {N(12345), S("../../outside.txt")}))) +
    IfEq(G("done"), N(3), kEnd);

const std::string kSecondAsync =
    PrintEvent("leaderboard_download", {"status", "lb_name", "num_entries", "entries"}) +
    IfEq(Field("event_type"), S("leaderboard_download"), Done()) +
    PrintEvent("ugc_query", {"result", "num_results", "total_matching", "cached_data"}) +
    IfEq(Field("event_type"), S("ugc_query"),
         Print("query title", Call("ds_map_find_value", {Call("ds_list_find_value", {Field("results_list"), N(0)}), S("title")})) +
             Done()) +
    PrintEvent("ugc_download", {"result", "dest_filename"}) + PrintEvent("leaderboard_upload", {"lb_name"});

TEST_F(StoreRun, OurServiceAnswersEveryKindOfChangeAndASecondRunSeesIt) {
    // A persona name the leaderboard text must escape.
    WriteFile(ServiceFolder() / "persona.txt", "Ann \"Ace\" \\o/\n");
    const BytecodeRun first = Run(kFirstCreate, kFirstAsync, kFirstStep);
    const std::string& a = first.output;
    EXPECT_EQ(first.exitCode, 0) << a;
    EXPECT_FALSE(Has(a, "step guard")) << a;
    for (const char* line :
         {"Steam_Init\n", "Steam - SteamAPI_InitSafe\n", "Steam - SteamClient()->SetWarningMessageHook()\n",
          "Steam - Steam_UserStats_Init()\n", "Steam - Steam_RemoteStorage_Init()\n", "Steam - Steam_Screenshots_Init()\n",
          "Steam - Steam_Friends_Init()\n", "Steam - Steam_UGC_Init()\n", "Logged in steam user id 1\n", "Found 0 subscribed items\n",
          "g_bSteamInitialised being set to true", "LoadSteamLib and _steamInit both ok\n",
          "Received stats and achievements from Steam\n", "init=1\n", "app=4242\n", "persona=Ann \"Ace\" \\o/\n", "logged on=1\n",
          "language=english\n", "quota=1048576\n", "create board=1\n", "post=1\n", "found leaderboard: Best Times\n",
          "Sending queued LB post: Best Times, 1234 \n", "uploaded score 1234 to lb Best Times - score was updated\n",
          "leaderboard_upload lb_name=Best Times success=1 updated=1 post_id=1 score=1234\n", "write=1\n", "exists=1\n", "size=11\n",
          "read=hello cloud\n", "write scratch=1\n", "delete scratch=1\n", "scratch exists=0\n", "ready=1\n", "set kills=1\n",
          "set accuracy=1\n", "set rate=1\n", "set achievement=1\n", "kills=7\n", "accuracy=0.50\n", "rate=5\n", "achieved=1\n",
          "StoreStats called\n", "StoreStats - success\n", "achievement store SUCCESS\n", "got scores for lb:Best Times 1 entries\n",
          "ugc_create_item id=", " result=1 legal_agreement_required=0 published_file_id=1000001\n", "title=1\n", "description=1\n",
          "visibility=1\n", "tags=1\n", "number tags=0\n", "content=1\n", "missing content=0\n",
          "ERROR:failed to find content directory no_such_folder\n", "preview=1\n", "progress=1\n",
          " result=1 legal_agreement_required=0\n",
          "ugc_item_details result=1 title=My Mod description=A small mod tags=maps,maps visibility=0 cached_data=0 file_type=0\n",
          "ugc_subscribe_item result=1\n", "Steam UGC - an item was subscribed (1000001)\n", "ugc_item_subscribed\n",
          "SteamUGC - an item was installed (f4241)\n", "Adding Workshop Item to whitelist: ", "ugc_item_installed\n",
          "install info=1\n", "installed text=mod text\n", "subscribed=1\n", "Steam_Shutdown1\n", "Steam_Shutdown9\n"})
        EXPECT_TRUE(Has(a, line)) << line << "\n" << a;
    EXPECT_TRUE(Has(a, "leaderboard_download id=")) << a;
    EXPECT_TRUE(Has(a, " status=0 lb_name=Best Times num_entries=1 entries={\n\"entries\": [\n"
                       "{ \"name\":\"Ann \\\"Ace\\\" \\\\o/\" , \"score\":1234 , \"rank\":1, \"data\":\"QUFBQUEAAAA=\" }\n]}\n"))
        << a;

    const BytecodeRun second = Run("", kSecondAsync, kSecondStep);
    const std::string& b = second.output;
    EXPECT_EQ(second.exitCode, 0) << b;
    EXPECT_FALSE(Has(b, "step guard")) << b;
    for (const char* line :
         {"Found 1 subscribed items\n", "Adding Workshop Item to whitelist: ", "ready=1\n", "kills=7\n", "accuracy=0.50\n",
          "achieved=1\n", "read=hello cloud\n", "free=1048565\n", "delete=1\n", "exists after delete=0\n",
          "leaderboard_download status=0 lb_name=Best Times num_entries=1 entries=",
          "ugc_query result=1 num_results=1 total_matching=1 cached_data=0\n", "query title=My Mod\n",
          "Failed to find leaderboard \"\"\n", "leaderboard_download status=-1 lb_name=0 num_entries=0 entries=0\n",
          "Failed to find leaderboard \"Nope Board\"\n", "ugc_download result=15 dest_filename=../../outside.txt\n"})
        EXPECT_TRUE(Has(b, line)) << line << "\n" << b;
    EXPECT_EQ(Lines(b, "bad:"), (std::vector<std::string>{"bad:up=0", "bad:absolute=0", "bad:inner up=0", "bad:back-slash up=0",
                                                         "bad:service file=0", "bad:over quota=0", "bad:big exists=0",
                                                         "bad:long length=1", "bad:short size=3", "bad:float kills=0",
                                                         "bad:spaced name=0", "bad:empty name=0", "bad:kills after=7",
                                                         "bad:empty board=1", "bad:unknown board post=1",
                                                         "bad:download id=" + Lines(b, "bad:download id=").at(0).substr(16)}))
        << b;
    EXPECT_FALSE(Has(b, "leaderboard_upload")) << b;
    EXPECT_FALSE(fs::exists(fs::path(dataHome) / "escape.txt"));
    EXPECT_FALSE(fs::exists(ServiceFolder() / "escape.txt"));
    EXPECT_FALSE(fs::exists(fs::path(dataHome) / "outside.txt"));
}

// The numbers of the lines "<label>=<number>", in their order.
std::vector<int> Numbers(const std::string& text, const std::string& label) {
    std::vector<int> numbers;
    for (const std::string& line : Lines(text, label + "=")) numbers.push_back(std::stoi(line.substr(label.size() + 1)));
    return numbers;
}

TEST_F(StoreRun, EachRequestTakesOneIdAndItsEventCarriesIt) {
    // The answers delivered at once (a persona name, a refused download) and one that comes back
    // from the service (item details); once their three events are in, one more request.
    const std::string refusedDownload = Call("steam_ugc_download", {N(5), S("../../outside.txt")});
    const std::string step =
        AtStep(2, Print("call", Call("steam_get_user_persona_name", {Call("steam_get_user_steam_id")})) +
                      Print("call", refusedDownload) +
                      Print("call", Call("steam_ugc_request_item_details", {N(1000001), N(0)}))) +
        IfEq(G("done"), N(3), Print("call", refusedDownload) + Set("done", N(10))) + IfEq(G("done"), N(11), kEnd);
    std::string async;
    for (const char* type : {"user_persona_name", "ugc_download", "ugc_item_details"})
        async += IfEq(Field("event_type"), S(type), Print("event", Field("id")) + Done());
    const BytecodeRun r = Run("", async, step);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(Has(r.output, "step guard")) << r.output;

    const std::vector<int> calls = Numbers(r.output, "call");
    ASSERT_EQ(calls.size(), 4u) << r.output;
    const std::vector<int> consecutive = {calls[0], calls[0] + 1, calls[0] + 2, calls[0] + 3};
    EXPECT_EQ(calls, consecutive) << r.output;
    std::vector<int> events = Numbers(r.output, "event");
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, consecutive) << r.output;
}

TEST_F(StoreRun, DamagedServiceFilesGiveErrorResultsAndStayAsTheyWere) {
    std::string hex;
    for (unsigned char c : std::string("Best Times")) {
        const char* digits = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    const std::vector<std::pair<fs::path, std::string>> damaged = {
        {ServiceFolder() / "stats.txt", "int kills seven\n"},
        {ServiceFolder() / "leaderboards" / ("board_" + hex + ".txt"), "board 9 x\nentry\n"},
        {ServiceFolder() / "workshop" / "1000001" / "item.txt", "title=half a record\\"},
        {ServiceFolder() / "workshop" / "subscribed.txt", "1000002\nnot an id\n"},
    };
    for (const auto& [path, bytes] : damaged) WriteFile(path, bytes);
    // A sound item: subscribing to it fails rather than write over the damaged list.
    WriteFile(ServiceFolder() / "workshop" / "1000002" / "item.txt",
              "app=4242\ntype=0\nowner=1\ncreated=0\nupdated=0\nvisibility=0\ntitle=sound\ndescription=\ntags=\nfile=\npreview=\n");
    const std::string step =
        AtStep(2, Print("ready", Call("steam_stats_ready")) + Print("set", Call("steam_set_stat_int", {S("kills"), N(1)})) +
                      Print("kills", Call("steam_get_stat_int", {S("kills")})) +
                      Drop(Call("steam_download_scores", {S("Best Times"), N(1), N(10)})) +
                      Drop(Call("steam_ugc_request_item_details", {N(1000001), N(0)})) +
                      Print("subscribed", Call("steam_ugc_num_subscribed_items")) +
                      Drop(Call("steam_ugc_subscribe_item", {N(1000002)}))) +
        IfEq(G("done"), N(3), kEnd);
    const std::string async = PrintEvent("leaderboard_download", {"status", "num_entries"}) +
                              PrintEvent("ugc_item_details", {"result"}) + PrintEvent("ugc_subscribe_item", {"result"}) +
                              IfEq(Field("event_type"), S("leaderboard_download"), Done()) +
                              IfEq(Field("event_type"), S("ugc_item_details"), Done()) +
                              IfEq(Field("event_type"), S("ugc_subscribe_item"), Done());
    const BytecodeRun r = Run("", async, step);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(Has(r.output, "step guard")) << r.output;
    for (const std::string& line :
         {std::string("RequestStats - failed: 2\n"), "the statistics file " + damaged[0].first.string() + " is damaged; it is left as it is\n",
          "the leaderboard file " + damaged[1].first.string() + " is damaged; it is left as it is\n",
          "the workshop item record " + damaged[2].first.string() + " is damaged; it is left as it is\n",
          "the subscriptions file " + damaged[3].first.string() + " is damaged; it is left as it is\n",
          std::string("Found 0 subscribed items\n"), std::string("subscribed=0\n"), std::string("ugc_subscribe_item result=2\n"),
          std::string("ready=0\n"),
          std::string("set=0\n"), std::string("kills=0\n"), std::string("Failed to find leaderboard \"Best Times\"\n"),
          std::string("leaderboard_download status=-1 num_entries=0\n"), std::string("ugc_item_details result=2\n")})
        EXPECT_TRUE(Has(r.output, line)) << line << "\n" << r.output;
    EXPECT_FALSE(Has(r.output, "StoreStats called")) << r.output;
    for (const auto& [path, bytes] : damaged) EXPECT_EQ(ReadFile(path), bytes) << path;
}

}  // namespace store_run_test
