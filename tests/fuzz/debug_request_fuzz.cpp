// debug_request_fuzz.cpp - any bytes as what a debugger connection receives: split into packets
// by the connection's packet reader (fed in chunks of varying size), and every debugger packet
// decoded and acted on by the command handling, against a small loaded game (code with locals, a
// script, ds containers of every kind, a buffer). The watches and conditions it sends run on the
// interpreter with a branch budget. Nothing may crash, leak or read outside the request.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/bytecode_runner.h"
#include "asm/assembler.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/ds_grid.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_priority.h"
#include "data/ds/ds_queue.h"
#include "data/ds/ds_stack.h"
#include "data/ds/ds_tables.h"
#include "datafile/game_data.h"
#include "fuzz/fuzz_harness.h"
#include "net/debugger/debug_commands.h"
#include "net/debugger/debug_state.h"
#include "net/socket/net_stream.h"
#include "net/socket/wire.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/script.h"
#include "runtime/support/error.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"

namespace {

constexpr int kPumpBudget = 16;
constexpr size_t kMaxInput = 1 << 16;
int g_pumps = 0;

const char* kProgram = R"(
.code helper
.script helper
    push.d 42
    conv.d.v
    ret.v
.code main
    push.d 5
    conv.d.v
    pop.v.v local.a
    call.i helper 0
    pop.v.v local.b
    push.v local.a
    ret.v
.code watch
    push.v local.a
    push.v local.b
    add.v.v
    ret.v
)";

std::vector<uint8_t>& GameFile() {
    static std::vector<uint8_t> file;
    if (file.empty()) {
        std::string error;
        if (!bytecode::Assemble(kProgram, &file, &error)) std::fprintf(stderr, "debug fuzz: %s\n", error.c_str());
    }
    return file;
}

// A run ends (through the process exit, which the harness turns into a throw) once its branches
// have used the budget.
void StopWhenSpent() {
    if (++g_pumps >= kPumpBudget) Process_Exit(0);
}

void FillContainers() {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetReal(&v, 1);
    auto* list = new CDS_List;
    for (int i = 0; i < 60; ++i) list->Add(&v);
    g_DsLists.Store(list);
    auto* map = new CDS_Map;
    map->Add(&v, &v);
    g_DsMaps.Store(map);
    auto* stack = new CDS_Stack;
    stack->Push(&v);
    g_DsStacks.Store(stack);
    auto* queue = new CDS_Queue;
    queue->Enqueue(&v);
    queue->Enqueue(&v);
    g_DsQueues.Store(queue);
    auto* priority = new CDS_Priority;
    priority->Add(&v, &v);
    g_DsPriorities.Store(priority);
    g_DsGrids.Store(new CDS_Grid(21, 20));
    Buffer_Create(2000, eBuffer_Fixed, 1);
}

void Start() {
    BytecodeRunnerOptions options;
    options.headless = true;
    BytecodeRunner_Start(options);
    Ds_Init();
    Buffer_Init();
    Debug_Install();
    g_pumps = 0;
    VM_SetMessagePump(StopWhenSpent);
}

void Stop() {
    Debug_Shutdown();
    Buffer_FreeAll();
    Ds_Shutdown();
    BytecodeRunner_Stop();
}

// Each debugger packet the reader delivers is handled; its reply is made and dropped.
struct CommandSink : NetStreamSink {
    void OnPacket(const uint8_t* data, size_t length) override {
        if (!Wire_IsDebuggerHeader(data, length)) return;
        DebugReply reply;
        bool hasReply = false;
        Debug_HandleRequest(data, length, &reply, &hasReply);
        if (hasReply) reply.Finish();
    }
    void OnPing(const uint8_t*, size_t) override {}
    void OnClose(const uint8_t*, size_t) override {}
};

// ----- seeds: requests built from the protocol's tables -----

struct Request {
    std::string payload;
    Request& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) payload.push_back(char(v >> (8 * i)));
        return *this;
    }
    Request& U64(uint64_t v) { return U32(uint32_t(v)).U32(uint32_t(v >> 32)); }
    Request& Text(const std::string& s) {
        U32(uint32_t(s.size() + 1));
        payload += s;
        payload.push_back('\0');
        return *this;
    }
    Request& Code(const std::string& bytes) {
        U32(uint32_t(bytes.size()));
        payload += bytes;
        U32(2).Text("a").U32(1).U32(2).U32(0).Text("b").U32(1).U32(2).U32(8);
        return U32(0).U32(1).Text("text").U32(0);
    }
    std::string Packet(uint32_t command) const {
        Request h;
        h.U32(kDebugMagic).U32(44).U32(uint32_t(16 + payload.size())).U32(command);
        return h.payload + payload;
    }
};

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    std::string watch;
    Start();
    Fuzz_Guarded([&] {
        GameData_SetImage(GameFile());
        if (LoadGameHeader() && LoadGameData() && g_CodeChunks.image && g_CodeChunks.entries.size() > 2) {
            const CodeEntryInfo& e = g_CodeChunks.entries[2];
            watch.assign(reinterpret_cast<const char*>(g_CodeChunks.image->Data() + e.bytecodeOffset), e.length);
        }
    });
    Stop();
    // First byte: the size of the chunks the bytes arrive in.
    out.push_back("\x10" + Request().U32(7).U32(0).Packet(1) + Request().Packet(2) + Request().Packet(15));
    out.push_back("\x40" + Request().U32(1).U32(5).Text("a + b").Code(watch).Packet(10) +
                  Request().U32(0x7F).Packet(11) + Request().Packet(3) + Request().U32(0x7F).Packet(11) +
                  Request().Packet(4));
    Request ds;
    ds.U32(6);
    for (uint32_t kind = 0; kind < 6; ++kind) ds.U32(kind).U32(0).U32(kind == 5 ? 0xFFFFFFFFu : 10);
    Request edits;
    for (uint32_t kind = 0; kind < 6; ++kind) out.push_back("\x20" + Request().U32(kind).U32(0).U32(0).U32(0).U32(kind & 1).U64(0x4045000000000000ull).Packet(17));
    edits.U32(1).U32(0).U32(1).U32(0).U32(1).Text("text");
    out.push_back("\x08" + ds.Packet(13) + edits.Packet(17) + Request().U32(1).U32(0).U32(5).Packet(16));
    out.push_back("\x30" + Request().U32(2).U32(15).U32(1).U32(3).U32(0).Packet(19) + Request().U32(1).U64(0).U32(-1).Packet(12) +
                  Request().U32(1).U64(0).Packet(8) + Request().U32(1).U32(100000).Packet(7) +
                  Request().U32(1).U32(0).U32(0).Packet(18) + Request().Packet(21) + Request().Packet(99));
    out.push_back("\x18" + Request().U32(1).U64(0x1000).U32(1).U32(uint32_t(Request().Code(watch).payload.size())).Code(watch).Packet(9) +
                  Request().U32(1).Packet(6) + Request().Packet(14) + Request().Packet(20));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    Start();
    Fuzz_Guarded([&] {
        GameData_SetImage(GameFile());
        if (!LoadGameHeader() || !LoadGameData() || !Script_Prepare()) return;
        FillContainers();
        NetStream stream;
        CommandSink sink;
        const size_t chunk = data[0] ? data[0] : 1;
        for (size_t at = 1; at < size; at += chunk)
            if (!stream.Feed(data + at, std::min(chunk, size - at), sink)) break;
    });
    Stop();
    return 0;
}
