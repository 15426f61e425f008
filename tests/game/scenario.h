// scenario.h - runs the game headless from its generated data file with a recorded input file and
// reads the player's variables after a given number of its steps. The loader's room takes step 1;
// the player's steps are 2 onwards. The reading happens at the start of a step, before its events,
// through the variable built-ins, so it reads what the script code reads on every runner.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/bytecode_runner.h"
#include "app/shell.h"
#include "app/step.h"
#include "game/manifest.h"
#include "game/zsl.h"
#include "gamedata/game_bytecode.h"
#include "gamedata/game_datafile.h"
#include "input/io_record.h"
#include "input/io_state.h"
#include "room/room_switch.h"
#include "runtime/code/code_link.h"
#include "runtime/code/variables.h"
#include "runtime/instance/instance.h"
#include "support/child_process.h"
#include "world/collision/instance_iteration.h"
#include "world/run_command.h"
#include "world/world_state.h"

namespace scenario {

namespace fs = std::filesystem;

constexpr int32_t kW = 87, kS = 83, kA = 65, kD = 68, kShift = 16, kCtrl = 17, kSpace = 32, kR = 82;

// The keys held at each of the player's steps; pressed and released flags follow from the change
// between consecutive steps.
using KeyScript = std::vector<std::set<int32_t>>;

// `count` steps holding `keys`.
inline KeyScript Hold(std::set<int32_t> keys, int count) { return KeyScript(size_t(count), keys); }
inline KeyScript operator+(KeyScript a, const KeyScript& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The recording: one empty record for the loader's step, then one per player step.
inline std::vector<uint8_t> Recording(const KeyScript& script) {
    std::vector<uint8_t> bytes;
    std::set<int32_t> previous;
    KeyScript all = KeyScript(1) + script;
    for (const std::set<int32_t>& keys : all) {
        IOInputState state;
        for (int32_t k : keys) {
            state.keyDown[k] = 1;
            if (!previous.count(k)) state.keyPressed[k] = 1;
        }
        for (int32_t k : previous)
            if (!keys.count(k)) state.keyReleased[k] = 1;
        uint8_t record[IO_RECORD_SIZE];
        IO_EncodeRecord(state, record);
        bytes.insert(bytes.end(), record, record + IO_RECORD_SIZE);
        previous = keys;
    }
    return bytes;
}

struct Reading {
    int exitCode = -1;
    std::string output;
    std::map<std::string, double> vars;  // the player's variables after the steps
    std::vector<int> rooms;              // the room at the start of each step
    double Var(const std::string& name) const {
        auto it = vars.find(name);
        return it == vars.end() ? -99999 : it->second;
    }
};

inline const std::vector<std::string>& ReadNames() {
    static const std::vector<std::string> names = {
        "x", "y", "state", "move_spd", "move_dir", "xspd", "yspd", "dive_timer", "dive_cooldown",
        "combo_multiplier", "freeze", "sprite_index", "x_flip", "sprint_spd", "acceleration_spd", "y_flip", "image_angle"};
    return names;
}

// What the child does at the start of each step.
struct Probe {
    int steps = 0;                           // player steps to run before reading
    std::vector<std::pair<int, double>> freezeAt;  // (player steps done, value): set `freeze` then
    int step = 0;                            // steps begun so far
    std::vector<std::pair<int, std::pair<float, float>>> mushroomsAt;  // (player steps done, place)
};
inline Probe g_probe;

inline CInstance* Player() { return Instance_Nearest(0, 0, game::kObjPlayer); }

inline void PrintGlobals() {
    for (const char* name : {"max_particles", "part_force_spawn"}) {
        game::Val v;
        game::GetGlobal(name, &v.v);
        std::printf("VAR global.%s %.9g\n", name, v.Real());
    }
}

inline void PrintPlayer() {
    PrintGlobals();
    CInstance* p = Player();
    if (!p) {
        std::printf("NO PLAYER\n");
        return;
    }
    static game::Builtin get{"variable_instance_get"};
    for (const std::string& name : ReadNames()) {
        game::Val id(double(p->id)), n(name.c_str()), r;
        game::Call(nullptr, nullptr, &r.v, get, {&id.v, &n.v});
        std::printf("VAR %s %.9g\n", name.c_str(), r.Real());
    }
}

inline void OnStage(const char* stage) {
    if (std::string(stage) != "begin step") return;
    ++g_probe.step;
    std::printf("ROOM %d\n", g_World.currentRoom);
    // The playing room's creation code would end a headless run: the scenario ends it itself.
    Room_SetHeadlessEnds(false);
    // Steps 2 .. step - 1 were the player's.
    const int playerStepsDone = g_probe.step - 2;
    for (const auto& [at, value] : g_probe.freezeAt)
        if (at == playerStepsDone && Player()) {
            static game::Var freeze{"freeze"};
            game::Set(Player(), freeze, value);
        }
    for (const auto& [at, place] : g_probe.mushroomsAt)
        if (at == playerStepsDone) {
            // A bare mushroom (its own events come with the mushroom director): not yet hit.
            static game::Var destroy{"destroy"}, interact{"interact_timer"};
            CInstance* m = Instance_Create(game::kObjMushroom, place.first, place.second);
            game::Set(m, destroy, 0);
            game::Set(m, interact, 0);
        }
    if (playerStepsDone == g_probe.steps) {
        std::printf("VAR mushrooms %d\n", Instance_Number(game::kObjMushroom));
        PrintPlayer();
        std::fflush(stdout);
        _exit(0);
    }
}

inline Reading Parse(const ChildResult& r) {
    Reading out;
    out.exitCode = r.exitCode;
    out.output = r.output;
    std::stringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        std::stringstream words(line);
        std::string tag, name;
        words >> tag;
        if (tag == "VAR") {
            double v = 0;
            words >> name >> v;
            out.vars[name] = v;
        } else if (tag == "ROOM") {
            int room = -1;
            words >> room;
            out.rooms.push_back(room);
        }
    }
    return out;
}

class Files {
public:
    Files() {
        dir = fs::path(::testing::TempDir()) / ("game_scenario_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Save(const std::vector<uint8_t>& bytes, const char* name) const {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    fs::path dir;
};

// The compiled runner plays `script` and reads the player after `steps` of its steps.
inline Reading RunCompiled(const KeyScript& script, int steps, std::vector<std::pair<int, double>> freezeAt = {},
                           std::vector<std::pair<int, std::pair<float, float>>> mushroomsAt = {}) {
    Files files;
    const std::string game = files.Save(gamedata::CompiledFile(), "data.win");
    const std::string input = files.Save(Recording(script), "input.rec");
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    return Parse(RunInChild([&] {
        g_probe = Probe{steps, freezeAt, 0, mushroomsAt};
        Step_SetTrace(OnStage);
        Runner_Main({"runner", "-game", game, "-headless", "-playback", input});
    }));
}

// runner-bytecode (the whole runner on the interpreter) plays the assembled file the same way.
inline Reading RunBytecode(const KeyScript& script, int steps) {
    Files files;
    std::string error;
    const std::vector<uint8_t> bytes = gamedata::BytecodeFile(&error);
    EXPECT_FALSE(bytes.empty()) << error;
    const std::string game = files.Save(bytes, "data.win");
    const std::string input = files.Save(Recording(script), "input.rec");
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    return Parse(RunInChild([&] {
        g_probe = Probe{steps, {}, 0, {}};
        CodeLink_SetFill(nullptr);  // no compiled routines: every entry runs as bytecode
        Step_SetTrace(OnStage);
        std::vector<std::string> args = {"runner-bytecode", "-game", game, "-headless", "-playback", input};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        BytecodeRunner_Main(int(argv.size()), argv.data());
    }));
}

}  // namespace scenario
