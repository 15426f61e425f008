// scenario.h - runs the game headless from its generated data file with a recorded input file, on
// the compiled runner or on runner-bytecode, and reads the player's and the world's variables after
// a given number of the player's steps. The loader's room takes step 1;
// the player's steps are 2 onwards. The reading happens at the start of a step, before its events,
// through the variable built-ins, so it reads what the script code reads on every runner. One run
// may be read at several steps (Probe::readAt): cases that play the same input and differ only in
// when they look share one game run.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/bytecode_runner.h"
#include "app/frame_loop.h"
#include "app/shell.h"
#include "app/step.h"
#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "game/manifest.h"
#include "game/zsl.h"
#include "gamedata/game_bytecode.h"
#include "gamedata/game_datafile.h"
#include "input/io_record.h"
#include "input/io_state.h"
#include "room/room_switch.h"
#include "runtime/code/code_link.h"
#include "runtime/code/script.h"
#include "runtime/code/variables.h"
#include "runtime/instance/instance.h"
#include "runtime/value/value_convert.h"
#include "runtime/vm/vm.h"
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
    std::map<int, std::map<std::string, double>> readings;  // the variables read at each step of readAt
    double Var(const std::string& name) const {
        auto it = vars.find(name);
        return it == vars.end() ? -99999 : it->second;
    }
    // The reading taken after `steps` player steps (one of the probe's readAt, or its last step).
    Reading At(int steps) const {
        Reading r;
        r.exitCode = exitCode;
        r.output = output;
        r.rooms = rooms;
        auto it = readings.find(steps);
        if (it != readings.end()) r.vars = it->second;
        return r;
    }
};

inline const std::vector<std::string>& ReadNames() {
    static const std::vector<std::string> names = {
        "x", "y", "state", "move_spd", "move_dir", "xspd", "yspd", "dive_timer", "dive_cooldown",
        "combo_multiplier", "freeze", "sprite_index", "x_flip", "sprint_spd", "acceleration_spd", "y_flip", "image_angle",
        "points"};
    return names;
}

// A mushroom put into the playing room after `at` player steps, at `place`, ripe to `stage`.
struct MushroomAt {
    MushroomAt(int at_, std::pair<float, float> place_, double stage_ = 0) : at(at_), place(place_), stage(stage_) {}
    int at;
    std::pair<float, float> place;
    double stage;
};

// What the child does at the start of each step.
struct Probe {
    Probe(int steps_ = 0, std::vector<std::pair<int, double>> freezeAt_ = {}, std::vector<MushroomAt> mushroomsAt_ = {})
        : steps(steps_), freezeAt(std::move(freezeAt_)), mushroomsAt(std::move(mushroomsAt_)) {}
    int steps = 0;                                 // player steps to run before reading
    std::vector<int> readAt;                       // earlier player steps also read (Reading::At)
    std::vector<std::pair<int, double>> freezeAt;  // (player steps done, value): set `freeze` then
    std::vector<MushroomAt> mushroomsAt;
    bool keepDirector = false;  // else the mushroom director is removed, so that only placed mushrooms grow
    std::function<void(int)> onStep;  // run with the player steps done, after the above
    int step = 0;                     // steps begun so far
};
inline Probe g_probe;

inline CInstance* Player() { return Instance_Nearest(0, 0, game::kObjPlayer); }

// Reads an instance variable of `inst` through the variable built-ins.
inline double ReadInstanceVar(CInstance* inst, const char* name) {
    static game::Builtin get{"variable_instance_get"};
    game::Val id(double(inst->id)), n(name), r;
    game::Call(nullptr, nullptr, &r.v, get, {&id.v, &n.v});
    return r.Real();
}

// Reads an instance variable of the first instance of `object` the same way.
inline double ReadVar(int32_t object, const char* name) {
    CInstance* inst = Instance_Nearest(0, 0, object);
    return inst ? ReadInstanceVar(inst, name) : -99999;
}

// Element `index` of an array instance variable of `inst`, read the same way.
inline double ReadElement(CInstance* inst, const char* name, int32_t index) {
    static game::Builtin get{"variable_instance_get"};
    game::Val id(double(inst->id)), n(name), array;
    game::Call(nullptr, nullptr, &array.v, get, {&id.v, &n.v});
    RValue* element = array.v.Kind() == KIND_ARRAY ? Value_ArrayElement(&array.v, index) : nullptr;
    return element ? Value_ToReal(element) : -99999;
}

// Writes an instance variable through the variable built-ins, as the game's code would see it.
inline void WriteVar(CInstance* inst, const char* name, double value) {
    static game::Builtin set{"variable_instance_set"};
    game::Val id(double(inst->id)), n(name), v(value), r;
    game::Call(nullptr, nullptr, &r.v, set, {&id.v, &n.v, &v.v});
}

// Calls a script of the game by name: its compiled routine on the compiled runner, its bytecode on
// runner-bytecode.
inline double CallScript(const char* name, std::vector<double> args, CInstance* self = nullptr) {
    std::vector<RValue> values(args.size());
    std::vector<RValue*> pointers;
    for (size_t i = 0; i < args.size(); ++i) {
        Value_InitUndefined(&values[i]);
        Value_SetReal(&values[i], args[i]);
        pointers.push_back(&values[i]);
    }
    const int32_t index = Script_Find(name);
    game::Val r;
    if (Script_Get(index) && Script_Get(index)->compiledEntry) {
        VM_CallScriptIndex(self, self, &r.v, int32_t(args.size()), index, pointers.data());
    } else {
        ScriptArgumentBlock block{int32_t(values.size()), values.data()};
        Script_Execute(index, self, self, int32_t(values.size()), &r.v, &block);
    }
    return r.v.Kind() == KIND_UNDEFINED ? 0 : r.Real();
}

inline int LiveParticles() {
    int count = 0;
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i)
        if (ParticleSystem_Exists(i)) count += ParticleSystem_CountParticles(i);
    return count;
}

inline void PrintGlobals() {
    for (const char* name : {"max_particles", "part_force_spawn"}) {
        game::Val v;
        game::GetGlobal(name, &v.v);
        std::printf("VAR global.%s %.9g\n", name, v.Real());
    }
}

inline void PrintWorld() {
    std::printf("VAR mushrooms %d\n", Instance_Number(game::kObjMushroom));
    std::printf("VAR batches %d\n", Instance_Number(game::kObjPartBatch));
    std::printf("VAR particles %d\n", LiveParticles());
    std::printf("VAR systems %d\n", ParticleSystem_CountLive());
    std::printf("VAR types %d\n", ParticleType_CountLive());
    for (const char* name : {"point", "score_timer", "float_timer", "posx", "posy"})
        std::printf("VAR displayer.%s %.9g\n", name, ReadVar(game::kObjPointDisplayer, name));
    for (const char* name : {"part_number", "part_highest_timer", "part_life_multi", "part_remove_percentage"})
        std::printf("VAR psys.%s %.9g\n", name, ReadVar(game::kObjParticleSystem, name));
}

inline void PrintPlayer() {
    PrintGlobals();
    PrintWorld();
    CInstance* p = Player();
    if (!p) {
        std::printf("NO PLAYER\n");
        return;
    }
    for (const std::string& name : ReadNames()) std::printf("VAR %s %.9g\n", name.c_str(), ReadVar(game::kObjPlayer, name.c_str()));
}

inline void OnStage(const char* stage) {
    if (std::string(stage) != "begin step") return;
    ++g_probe.step;
    std::printf("ROOM %d\n", g_World.currentRoom);
    // The playing room's creation code would end a headless run: the scenario ends it itself. Steps
    // follow each other without waiting for the frame time.
    Room_SetHeadlessEnds(false);
    Frame_SetWaitEnabled(false);
    // Steps 2 .. step - 1 were the player's.
    const int playerStepsDone = g_probe.step - 2;
    if (!g_probe.keepDirector)
        while (CInstance* director = Instance_Nearest(0, 0, game::kObjMushroomDirector)) Instance_Destroy(director);
    for (const auto& [at, value] : g_probe.freezeAt)
        if (at == playerStepsDone && Player()) WriteVar(Player(), "freeze", value);
    for (const MushroomAt& m : g_probe.mushroomsAt)
        if (m.at == playerStepsDone)
            WriteVar(Instance_Create(game::kObjMushroom, m.place.first, m.place.second), "state", m.stage);
    if (g_probe.onStep) g_probe.onStep(playerStepsDone);
    const bool last = playerStepsDone == g_probe.steps;
    if (last || std::find(g_probe.readAt.begin(), g_probe.readAt.end(), playerStepsDone) != g_probe.readAt.end()) {
        std::printf("AT %d\n", playerStepsDone);
        PrintPlayer();
    }
    if (last) {
        std::fflush(stdout);
        _exit(0);
    }
}

inline Reading Parse(const ChildResult& r) {
    Reading out;
    out.exitCode = r.exitCode;
    out.output = r.output;
    std::stringstream in(r.output);
    std::map<std::string, double>* reading = nullptr;
    for (std::string line; std::getline(in, line);) {
        std::stringstream words(line);
        std::string tag, name;
        words >> tag;
        if (tag == "AT") {
            int steps = -1;
            words >> steps;
            reading = &out.readings[steps];
        } else if (tag == "VAR") {
            double v = 0;
            words >> name >> v;
            out.vars[name] = v;
            if (reading) (*reading)[name] = v;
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

enum class Runner { kCompiled, kBytecode };
inline const char* RunnerName(Runner r) { return r == Runner::kCompiled ? "runner" : "runner-bytecode"; }

// The game's data file for a runner, made once per test program: every run plays the same file.
inline const std::vector<uint8_t>& GameFile(Runner runner) {
    static std::vector<uint8_t> files[2];
    static std::string errors[2];
    const int which = runner == Runner::kCompiled ? 0 : 1;
    if (files[which].empty())
        files[which] = runner == Runner::kCompiled ? gamedata::CompiledFile() : gamedata::BytecodeFile(&errors[which]);
    EXPECT_FALSE(files[which].empty()) << errors[which];
    return files[which];
}

// Plays `script` on a runner and reads the world and the player after `probe.steps` player steps.
inline Reading RunGame(Runner runner, const KeyScript& script, Probe probe) {
    Files files;
    const std::vector<uint8_t>& bytes = GameFile(runner);
    const std::string game = files.Save(bytes, "data.win");
    const std::string input = files.Save(Recording(script), "input.rec");
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    return Parse(RunInChild([&] {
        g_probe = probe;
        Step_SetTrace(OnStage);
        if (runner == Runner::kCompiled) {
            Runner_Main({"runner", "-game", game, "-headless", "-playback", input});
            return;
        }
        CodeLink_SetFill(nullptr);  // no compiled routines: every entry runs as bytecode
        std::vector<std::string> args = {"runner-bytecode", "-game", game, "-headless", "-playback", input};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        BytecodeRunner_Main(int(argv.size()), argv.data());
    }));
}

// The compiled runner plays `script` and reads the player after `steps` of its steps.
inline Reading RunCompiled(const KeyScript& script, int steps, std::vector<std::pair<int, double>> freezeAt = {},
                           std::vector<MushroomAt> mushroomsAt = {}) {
    return RunGame(Runner::kCompiled, script, Probe{steps, freezeAt, mushroomsAt});
}

// runner-bytecode (the whole runner on the interpreter) plays the assembled file the same way.
inline Reading RunBytecode(const KeyScript& script, int steps, std::vector<std::pair<int, double>> freezeAt = {},
                           std::vector<MushroomAt> mushroomsAt = {}) {
    return RunGame(Runner::kBytecode, script, Probe{steps, freezeAt, mushroomsAt});
}

}  // namespace scenario
