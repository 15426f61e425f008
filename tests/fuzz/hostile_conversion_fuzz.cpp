// hostile_conversion_fuzz.cpp - built-ins of the resource families (containers, buffers, paths,
// motion grids, particles, files, ini, cameras, fixtures, vertex buffers, layers, emitters,
// sockets, arrays of values) handed an argument object whose valueOf or toString destroys, shrinks or clears the
// resource the call was given, or throws, or does nothing. The input is a list of calls of three
// bytes each: the family, the call, and the argument made hostile (or none: the object then
// reaches the call inside the resource, as an array's entry) with what its conversion does.
// The target assembles a game running those calls one after the other, each on a fresh resource,
// and plays its first room on the bytecode runner in this process, headless and silent. Seeds
// try every family with every action; a family that ends the run on a missing resource (buffers)
// ends the input there, as in a game.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/frame_loop.h"
#include "asm/assembler.h"
#include "datafile/header_chunks.h"
#include "datafile/room_chunk.h"
#include "datafile/run_state.h"
#include "fuzz/fuzz_harness.h"
#include "gamedata/asm_text.h"
#include "support/hostile_conversions.h"

namespace {

using namespace gamedata::zasm;
using namespace hostile_conversions;

constexpr size_t kCallBytes = 3;
constexpr size_t kMostCalls = 24;
constexpr int kActions = 5;

struct HostileCall {
    const Family* family;
    const char* line;
    size_t arg;
    Action action;
};

std::vector<HostileCall> Decode(const uint8_t* data, size_t size) {
    const std::vector<Family>& families = Families();
    std::vector<HostileCall> calls;
    for (size_t i = 0; i + kCallBytes <= size && calls.size() < kMostCalls; i += kCallBytes) {
        const Family& family = families[data[i] % families.size()];
        const char* line = family.calls[data[i + 1] % family.calls.size()];
        // One past the last argument: the hostile object reaches the call only inside the
        // resource (an array entry), or not at all.
        const size_t args = Parse(line).args.size();
        calls.push_back({&family, line, (data[i + 2] & 15u) % (args + 1), Action((data[i + 2] >> 4) % kActions)});
    }
    return calls;
}

std::string Assembled(const std::vector<HostileCall>& calls) {
    Code room;
    std::string scripts;
    for (size_t n = 0; n < calls.size(); ++n) {
        const HostileCall& c = calls[n];
        const std::string conversion = "conv_" + std::to_string(n), calling = "call_" + std::to_string(n);
        scripts += ConversionScript(conversion, *c.family, c.action, c.line, c.arg) + CallingScript(calling, c.line, c.arg);
        room += HostileObject(int(2 * n), TextArgument(c.line, c.arg)) + Statements(c.family->setup) + Do(Call(calling));
    }
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) { h.roomOrder = {0}; };
    parts.chunks = [](datafile::Writer& w) {
        datafile::RoomRecord room;
        room.name = "rm_hostile";
        room.creationCode = 0;
        datafile::WriteRooms(w, {room});
    };
    std::vector<uint8_t> bytes;
    std::string error;
    if (!bytecode::Assemble(".code room_code\n" + room + scripts, &bytes, &error, parts)) return {};
    return std::string(bytes.begin(), bytes.end());
}

// The room's creation code has run by the end of the first frame.
void OneFrame() {
    Run_Frame();
    g_Run.running = false;
}

// The files the calls write go to a folder of this process, emptied before each input.
void EmptySaveArea() {
    static const std::string folder = [] {
        std::string made = Fuzz_TempFolder("hostile_conversion");
        setenv("XDG_DATA_HOME", made.c_str(), 1);
        return made;
    }();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    // Per family: each call, with each argument in turn and the actions in turn.
    const std::vector<Family>& families = Families();
    for (size_t f = 0; f < families.size(); ++f) {
        std::string s;
        int action = 0;
        for (size_t c = 0; c < families[f].calls.size(); ++c) {
            const size_t args = Parse(families[f].calls[c]).args.size();
            for (size_t a = 0; a <= args && s.size() < kMostCalls * kCallBytes; ++a, action = (action + 1) % kActions) {
                s.push_back(char(f));
                s.push_back(char(c));
                s.push_back(char(a | size_t(action) << 4));
            }
        }
        out.push_back(s);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string game = Assembled(Decode(data, size));
    if (game.empty()) return 0;
    EmptySaveArea();
    Fuzz_PlayGame("hostile_conversion", game, OneFrame);
    return 0;
}
