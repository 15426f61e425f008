// The remote debugger driven over loopback TCP as a debugger would drive it: a client thread
// builds the request packets byte by byte and checks every reply field by field, while the main
// thread runs interpreted code (assembled by the project's assembler) with a loopback server in
// the debugger's server seam. Bad input on the connection ends in a reply or a closed connection,
// and the game goes on. The last cases put the whole runner on an assembled game in a forked
// child, its server in the same seam, and drive it from here.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/bytecode_runner.h"
#include "app/debugger_wiring.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/ds_grid.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_tables.h"
#include "input/builtins_interaction.h"
#include "datafile/game_header.h"
#include "datafile/extension_chunk.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gfx/texture/pixels.h"
#include "gfx/texture/surface.h"
#include "gfx/texture/texture_table.h"
#include "net/debugger/debug_commands.h"
#include "net/debugger/debug_state.h"
#include "net/debugger/debug_wire.h"
#include "net/debugger/debug_writers.h"
#include "net/server/server.h"
#include "net/socket/socket.h"
#include "net/socket/wire.h"
#include "net/net_fixture.h"
#include "net/reset_flood.h"
#include "ext/extension.h"
#include "runtime/code/code.h"
#include "runtime/code/code_format.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/instance/instance.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_fixture.h"
#include "runtime/vm/vm_opcodes.h"
#include "runtime/support/thread.h"
#include "support/bytecode_game_run.h"
#include "support/child_process.h"
#include "support/test_device.h"
#include "world/objects/object_definition.h"
#include "world/world_passes.h"

namespace {

// ----- requests, built from the protocol's tables -----

class Packet {
public:
    Packet& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) m_payload.push_back(char(v >> (8 * i)));
        return *this;
    }
    Packet& S32(int32_t v) { return U32(uint32_t(v)); }
    Packet& U64(uint64_t v) { return U32(uint32_t(v)).U32(uint32_t(v >> 32)); }
    Packet& F64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return U64(bits);
    }
    Packet& Text(const std::string& s) {
        U32(uint32_t(s.size() + 1));
        m_payload += s;
        m_payload.push_back('\0');
        return *this;
    }
    Packet& Raw(const std::string& bytes) {
        m_payload += bytes;
        return *this;
    }
    // A code block: the bytes, the variable fix-ups {name, scope, positions}, no functions, no texts.
    struct Fixup {
        std::string name;
        uint32_t scope;
        std::vector<uint32_t> positions;
    };
    Packet& Code(const std::vector<uint8_t>& bytes, const std::vector<Fixup>& fixups = {}) {
        U32(uint32_t(bytes.size()));
        m_payload.append(bytes.begin(), bytes.end());
        U32(uint32_t(fixups.size()));
        for (const Fixup& f : fixups) {
            Text(f.name);
            U32(uint32_t(f.positions.size()));
            for (uint32_t p : f.positions) U32(f.scope).U32(p);
        }
        return U32(0).U32(0).U32(0);
    }
    const std::string& Payload() const { return m_payload; }
    // The whole request: magic, 44, the size, the command, the payload.
    std::string Request(int32_t command) const {
        Packet h;
        h.U32(kDebugMagic).U32(44).U32(uint32_t(16 + m_payload.size())).S32(command);
        return h.m_payload + m_payload;
    }

private:
    std::string m_payload;
};

// ----- the client -----

class DebugClient {
public:
    bool Connect(int port) {
        m_peer = RawPeer::Connect(port);
        if (!m_peer.Valid()) return false;
        if (m_peer.ReceiveExactly(kGreetingSize) != std::string(kGreeting, kGreetingSize)) return false;
        uint8_t login[kLoginBlockSize];
        Wire_WriteLoginBlock(login);
        m_peer.Send(std::string(reinterpret_cast<char*>(login), sizeof login));
        const std::string reply = m_peer.ReceiveExactly(kLoginReplySize);
        return Wire_IsLoginReply(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    }
    void Send(const std::string& bytes) { m_peer.Send(bytes); }
    // One reply: checks its magic and size; the bytes after the size word (the command, then the
    // payload). Empty when none came.
    std::string Reply() {
        const std::string head = m_peer.ReceiveExactly(8);
        if (head.size() != 8) return "";
        const auto* h = reinterpret_cast<const uint8_t*>(head.data());
        EXPECT_EQ(Wire_ReadU32(h), kDebugMagic);
        const uint32_t size = Wire_ReadU32(h + 4);
        if (size < 8 || size > (64u << 20)) return "";
        return m_peer.ReceiveExactly(size - 8);
    }
    std::string Ask(const Packet& p, int32_t command) {
        Send(p.Request(command));
        return Reply();
    }
    bool Closed() { return m_peer.ClosedByPeer(); }
    void Close() { m_peer.Close(); }
    RawPeer& Peer() { return m_peer; }

private:
    RawPeer m_peer;
};

// Reads a reply's fields in order (the same bounds-checked reader the runner uses).
class Fields {
public:
    explicit Fields(const std::string& bytes) : m_bytes(bytes), m_r(reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size()) {}
    uint32_t U32() {
        uint32_t v = 0;
        EXPECT_TRUE(m_r.U32(&v));
        return v;
    }
    int32_t S32() { return int32_t(U32()); }
    uint16_t U16() {
        const std::vector<uint8_t> b = Bytes(2);
        return b.size() == 2 ? uint16_t(b[0] | (b[1] << 8)) : 0;
    }
    uint64_t U64() {
        uint64_t v = 0;
        EXPECT_TRUE(m_r.U64(&v));
        return v;
    }
    double F64() {
        double v = 0;
        EXPECT_TRUE(m_r.F64(&v));
        return v;
    }
    std::string Text() {
        std::string s;
        EXPECT_TRUE(m_r.Text(&s));
        return s;
    }
    // A value record holding a number (kind 0): its payload.
    double Number() {
        EXPECT_EQ(U32(), uint32_t(KIND_NUMBER));
        return F64();
    }
    std::string String() {
        EXPECT_EQ(U32(), uint32_t(KIND_STRING));
        return Text();
    }
    // A local-variable dump (count, then id and value): id -> number.
    std::vector<std::pair<int32_t, double>> Numbers() {
        std::vector<std::pair<int32_t, double>> out;
        const uint32_t n = U32();
        for (uint32_t i = 0; i < n && !m_r.Failed(); ++i) {
            const int32_t id = S32();
            out.push_back({id, Number()});
        }
        return out;
    }
    std::vector<uint8_t> Bytes(uint32_t count) {
        const uint8_t* at = nullptr;
        EXPECT_TRUE(m_r.Bytes(count, &at));
        return at ? std::vector<uint8_t>(at, at + count) : std::vector<uint8_t>{};
    }
    bool AtEnd() const { return m_r.Remaining() == 0; }

private:
    std::string m_bytes;
    DebugRequest m_r;
};

// Reads a game-structure reply (command 2) up to its object section: the command word, the
// version section and every code unit, then the "OBJ_" tag.
void SkipToObjects(Fields& f) {
    EXPECT_EQ(f.U32(), 2u);
    for (int i = 0; i < 4; ++i) f.U32();  // VER_, 9, the system, CODE
    const uint32_t units = f.U32();
    for (uint32_t i = 0; i < units; ++i) {
        f.U32();
        f.Text();
        const uint32_t length = f.U32();
        for (uint32_t k = 0; k < (length + 3) / 4; ++k) f.U32();
    }
    EXPECT_EQ(f.U32(), 0x4F424A5Fu);  // OBJ_
}

// The program: an event whose four lines set locals, call a script and sum them, the script, a
// watch expression and a long run of instructions for the table's limits.
const char* kProgram = R"(
.code helper
.script helper
    push.d 42
    conv.d.v
    ret.v
.code ev
    push.d 5
    conv.d.v
    pop.v.v local.a
    push.d 7
    conv.d.v
    pop.v.v local.b
    call.i helper 0
    pop.v.v local.c
    push.v local.a
    push.v local.b
    add.v.v
    push.v local.c
    add.v.v
    ret.v
.code watch_ab
    push.v local.a
    push.v local.b
    add.v.v
    ret.v
.code cond_error
    push.v local.never
    ret.v
.code cond_local
    push.v local.a
    ret.v
.code cond_local_times_zero
    push.v local.a
    push.d 0
    mul.d.v
    ret.v
)";

// Byte offsets of ev's four lines, and the source text they come from.
constexpr int32_t kLine2 = 24, kLine3 = 48, kLine4 = 64, kCallReturn = 56;
const char* kEventSource = "a = 5\nb = 7\nc = helper()\nreturn a + b + c\n";
const char* kHelperSource = "return 42\n";

VMBuffer* DebugPairs(std::vector<VMDebugPair> pairs) {
    auto* info = new VMBuffer;
    auto* bytes = new uint8_t[pairs.size() * sizeof(VMDebugPair)];
    std::memcpy(bytes, pairs.data(), pairs.size() * sizeof(VMDebugPair));
    info->code = bytes;
    info->ownsCode = true;
    info->length = int32_t(pairs.size() * sizeof(VMDebugPair));
    return info;
}

class Debugger : public VMFixture {
protected:
    void SetUp() override {
        VMFixture::SetUp();
        Ds_Init();
        Debug_Install();
        m_server = std::make_unique<jxServer>(false);
        // A free port: the first of a range the server can take.
        for (int port = 41000 + int(getpid() % 4000); port < 65000; port += 7)
            if (m_server->Open(SOCKET_TCP, port, 4, true) == 0) {
                m_port = port;
                break;
            }
        ASSERT_GT(m_port, 0);
        Debug_SetServer(m_server.get());
    }
    void TearDown() override {
        Debug_Shutdown();
        // A case may have installed the runner's own services (DebuggerWiring_Install).
        Debug_SetServices(DebugServices{});
        m_server.reset();
        m_codes.clear();
        Ds_Shutdown();
        VMFixture::TearDown();
    }

    // A listed code record of an assembled entry (the debugger finds code through the code list).
    CCode* Code(const std::string& name) {
        m_codes.push_back(std::make_unique<CCode>(EntryIndex(name), 0));
        return m_codes.back().get();
    }
    void LoadWithLines() {
        Load(kProgram);
        m_event = Code("ev");
        m_event->source = kEventSource;
        m_event->debugInfo = DebugPairs({{0, 0}, {kLine2, 6}, {kLine3, 12}, {kLine4, 25}});
        CCode* helper = Script_Get(0)->GetCode();
        helper->source = kHelperSource;
        helper->debugInfo = DebugPairs({{0, 0}});
    }
    uint64_t Address(const CCode* code, int32_t offset) const {
        return uint64_t(reinterpret_cast<uintptr_t>(code->bytecode->code)) + uint64_t(offset);
    }
    RValue RunEvent() {
        RValue result;
        Value_InitUndefined(&result);
        VM_ExecuteCode(m_event, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
        return result;
    }
    // Serves the debugger from the main thread until `done` holds (or the wait runs out).
    static bool ServeUntil(const std::function<bool()>& done, int timeoutMs = RawPeer::kWaitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Debug_Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Connects a client, the main thread serving the server meanwhile.
    void ConnectClient(DebugClient* client) {
        std::atomic<bool> ok{false};
        std::thread t([&] { ok = client->Connect(m_port); });
        ServeUntil([&] { return Debug_IsConnected(); });
        t.join();
        ASSERT_TRUE(ok.load());
        ASSERT_TRUE(Debug_IsConnected());
    }

    // Sets a breakpoint on the event's line 2 with the condition (a code block) from a new
    // client, runs the event, and tells whether the game held there.
    bool StopsAtLine2(const Packet& condition);

    std::unique_ptr<jxServer> m_server;
    int m_port = 0;
    CCode* m_event = nullptr;
    std::vector<std::unique_ptr<CCode>> m_codes;
};

// The full state of sub-command 11 while the game is held at a break (flags: locals, call stack).
struct HeldState {
    bool paused = false;
    uint64_t code = 0;
    uint32_t position = 0;
    std::vector<std::pair<int32_t, double>> locals;
    uint32_t frames = 0;
    uint64_t callerCode = 0;
    uint32_t callerPosition = 0;
    std::vector<std::pair<int32_t, double>> callerLocals;
    std::string console;
};

HeldState AskState(DebugClient& client) {
    HeldState s;
    Fields f(client.Ask(Packet().S32(0x50), 11));
    EXPECT_EQ(f.U32(), 11u);
    s.paused = f.U32() == 1;
    if (!s.paused) return s;
    f.U32();                 // memory figure
    EXPECT_EQ(f.U64(), 0u);
    s.code = f.U64();
    s.position = f.U32();
    EXPECT_EQ(f.U32(), 0u);  // self: none
    EXPECT_EQ(f.U32(), 0u);  // other: none
    s.locals = f.Numbers();
    EXPECT_EQ(f.U32(), 0u);  // no instance record (not asked)
    EXPECT_EQ(f.U32(), 0u);  // the current call's arguments
    s.frames = f.U32();
    for (uint32_t i = 0; i < s.frames; ++i) {
        s.callerCode = f.U64();
        s.callerPosition = f.U32();
        EXPECT_EQ(f.U32(), 0u);
        EXPECT_EQ(f.U32(), 0u);
        EXPECT_EQ(f.U32(), 0u);  // the caller's arguments
        const uint32_t n = f.U32();
        for (uint32_t k = 0; k < n; ++k) {
            const int32_t slot = f.S32();
            s.callerLocals.push_back({slot, f.Number()});
        }
    }
    EXPECT_EQ(f.U32(), 0u);        // globals (not asked)
    s.console = f.Text();          // the console output since the last reply
    for (int i = 0; i < 6; ++i) f.U32();  // ds table sizes
    EXPECT_EQ(f.U32(), 0u);        // room instances (not asked)
    EXPECT_EQ(f.U32(), 0u);        // GPU state (not asked)
    EXPECT_EQ(f.U32(), 0u);        // id table
    EXPECT_EQ(f.Text(), "");       // no error
    EXPECT_TRUE(f.AtEnd());
    return s;
}

// Asks for the state until the game is held (the main thread reaches the break meanwhile).
HeldState WaitHeld(DebugClient& client, uint32_t position) {
    HeldState s;
    for (int i = 0; i < 5000; ++i) {
        s = AskState(client);
        if (s.paused && s.position == position) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "never held at " << position;
    return s;
}

bool Debugger::StopsAtLine2(const Packet& condition) {
    DebugClient client;
    ConnectClient(&client);
    const std::string block = condition.Payload();
    client.Send(Packet().U32(1).U64(Address(m_event, kLine2)).U32(1).U32(uint32_t(block.size())).Raw(block).Request(9));
    EXPECT_TRUE(ServeUntil([&] { return VM_BreakpointCount() == 1; }));
    std::atomic<bool> held{false}, done{false};
    std::thread watcher([&] {
        // A stop is seen (and resumed) within a few questions; without one the game never holds.
        for (int i = 0; i < 20 && !held; ++i) {
            if (AskState(client).paused) {
                held = true;
                client.Send(Packet().Request(4));
            }
        }
        done = true;
    });
    RValue result = RunEvent();
    EXPECT_EQ(result.val, 54);
    Value_Free(&result);
    ServeUntil([&] { return done.load(); });
    watcher.join();
    client.Close();
    ServeUntil([] { return !Debug_IsConnected(); });
    return held.load();
}

// A local's value by its slot (the held call's locals come as 200000 + slot).
double Local(const std::vector<std::pair<int32_t, double>>& locals, int32_t slot) {
    for (auto [id, value] : locals)
        if (id == slot || id == 200000 + slot) return value;
    return -1;
}

TEST_F(Debugger, BreakReadStepWatchEditAndResume) {
    LoadWithLines();
    CCode* watch = Code("watch_ab");
    const std::vector<uint8_t> watchBytes(watch->bytecode->code, watch->bytecode->code + watch->bytecode->length);
    auto* list = new CDS_List;
    const int32_t listIndex = g_DsLists.Store(list);
    RValue zero;
    Value_InitUndefined(&zero);
    Value_SetReal(&zero, 0);
    list->Add(&zero);
    list->Add(&zero);

    DebugClient client;
    ConnectClient(&client);
    const uint64_t eventStart = Address(m_event, 0);
    const uint64_t helperStart = Address(Script_Get(0)->GetCode(), 0);
    const uint32_t originalWord = Wire_ReadU32(m_event->bytecode->code + kLine2);

    std::thread debugger([&] {
        // A breakpoint on line 2.
        client.Send(Packet().U32(1).U64(eventStart + kLine2).U32(1).U32(0).Request(9));  // no condition
        HeldState s = WaitHeld(client, kLine2);
        EXPECT_EQ(s.code, eventStart);
        EXPECT_EQ(s.locals.size(), 1u);  // b is not set before its line has run
        const int32_t slotA = s.locals.empty() ? -1 : s.locals[0].first - 200000;
        EXPECT_EQ(Local(s.locals, slotA), 5);
        EXPECT_EQ(s.frames, 0u);

        // Step over: held again at line 3, b set by line 2's instructions, which ran once.
        client.Send(Packet().U32(1).Request(6));
        s = WaitHeld(client, kLine3);
        EXPECT_EQ(s.locals.size(), 2u);
        int32_t slotB = -1;
        for (auto [id, value] : s.locals)
            if (id != 200000 + slotA) slotB = id - 200000;
        EXPECT_EQ(Local(s.locals, slotA), 5);
        EXPECT_EQ(Local(s.locals, slotB), 7);

        // Watches: a + b over the held call's locals; a block that pops what it never pushed is
        // refused by the verifier and answered, never run.
        Fields w(client.Ask(Packet()
                                .U32(2)
                                .U32(7).Text("a + b").Code(watchBytes, {{"a", 2, {0}}, {"b", 2, {8}}})
                                .U32(8).Text("bad").Code({0x00, 0x00, 0x05, 0x9E}),
                            10));
        EXPECT_EQ(w.U32(), 10u);
        EXPECT_EQ(w.U32(), 2u);
        EXPECT_EQ(w.U32(), 7u);
        EXPECT_EQ(w.Number(), 12);
        EXPECT_EQ(w.U32(), 8u);
        EXPECT_EQ(w.String(), "Unable to evaluate");
        EXPECT_TRUE(w.AtEnd());

        // Step into: held at the script's first instruction, ev's call in the call stack.
        client.Send(Packet().U32(0).Request(6));
        s = WaitHeld(client, 0);
        EXPECT_EQ(s.code, helperStart);
        EXPECT_EQ(s.frames, 1u);
        EXPECT_EQ(s.callerCode, eventStart);
        EXPECT_EQ(s.callerPosition, uint32_t(kCallReturn));
        EXPECT_EQ(Local(s.callerLocals, slotA), 5);
        EXPECT_EQ(Local(s.callerLocals, slotB), 7);

        // Element 1 of the list becomes 99, then the list's page shows it.
        client.Send(Packet().U32(0).U32(uint32_t(listIndex)).U32(1).U32(0).U32(0).F64(99).Request(17));
        EXPECT_EQ(Fields(client.Reply()).U32(), 17u);
        Fields d(client.Ask(Packet().U32(1).U32(0).U32(uint32_t(listIndex)).U32(0), 13));
        EXPECT_EQ(d.U32(), 13u);
        EXPECT_EQ(d.U32(), 1u);
        EXPECT_EQ(d.U32(), 0u);
        EXPECT_EQ(d.U32(), uint32_t(listIndex));
        EXPECT_EQ(d.U32(), 0u);
        EXPECT_EQ(d.U32(), 2u);  // total
        EXPECT_EQ(d.U32(), 2u);  // on the page
        EXPECT_EQ(d.Number(), 0);
        EXPECT_EQ(d.Number(), 99);
        EXPECT_TRUE(d.AtEnd());

        client.Send(Packet().Request(4));  // resume
    });
    ASSERT_TRUE(ServeUntil([] { return VM_BreakpointCount() == 1; }));
    RValue result = RunEvent();
    debugger.join();
    EXPECT_EQ(result.val, 5 + 7 + 42);
    Value_Free(&result);
    EXPECT_EQ(list->GetItem(1)->val, 99);
    // The breakpoint stays armed after it fired, and goes with the debugger.
    EXPECT_EQ(Wire_ReadU32(m_event->bytecode->code + kLine2), VM_BREAK_WORD);
    client.Close();
    ASSERT_TRUE(ServeUntil([] { return !Debug_IsConnected(); }));
    EXPECT_EQ(Wire_ReadU32(m_event->bytecode->code + kLine2), originalWord);
    EXPECT_EQ(VM_BreakpointCount(), 0);
    EXPECT_FALSE(VM_DebuggerAttached());
}

TEST_F(Debugger, ConditionsDecideWhetherTheBreakpointStops) {
    // Version-2 requests carry a condition code block with each breakpoint. The condition is
    // compiled code returning a number: above 0.5 stops, 0.5 does not, an error stops.
    LoadWithLines();
    ASSERT_TRUE(g_GameHeader.version2);  // the assembler's header
    auto constant = [](double d) {
        std::vector<uint8_t> code(16);
        Wire_WriteU32(code.data(), 0xC0000000u);  // push.d
        std::memcpy(code.data() + 4, &d, 8);
        Wire_WriteU32(code.data() + 12, 0x9C000000u);  // ret.d
        return code;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> condition;
        bool stops;
    };
    CCode* failing = Code("cond_error");
    const Case cases[] = {
        {"half", constant(0.5), false},
        {"above half", constant(0.51), true},
        {"an error", std::vector<uint8_t>(failing->bytecode->code, failing->bytecode->code + failing->bytecode->length), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Packet condition;
        condition.Code(c.condition);
        EXPECT_EQ(StopsAtLine2(condition), c.stops);
    }
}

TEST_F(Debugger, AConditionSetWhileTheGameRunsReadsTheLocalsOfTheCodeItStops) {
    // The breakpoint is set while no code runs, so no local name resolves yet: it resolves when
    // the breakpoint is reached, in the code it stops (a is 5 there). A name unknown there too is
    // an error, which stops as well.
    LoadWithLines();
    auto bytes = [this](const char* name) {
        const CCode* code = Code(name);
        return std::vector<uint8_t>(code->bytecode->code, code->bytecode->code + code->bytecode->length);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> condition;
        const char* local;
        bool stops;
    };
    const Case cases[] = {
        {"a", bytes("cond_local"), "a", true},
        {"a times zero", bytes("cond_local_times_zero"), "a", false},
        {"a name no code has", bytes("cond_local"), "nowhere", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Code_Variable_Lookup(c.local, 2), -1);  // nothing runs: no locals to find
        Packet condition;
        condition.Code(c.condition, {{c.local, 2, {0}}});
        EXPECT_EQ(StopsAtLine2(condition), c.stops);
    }
}

TEST_F(Debugger, BadInputEndsInAReplyOrAClosedConnection) {
    LoadWithLines();
    struct Case {
        const char* name;
        std::string bytes;
        bool closes;
        int replies = 0;  // replies the request itself has
    };
    Packet shortHeader;
    shortHeader.U32(kDebugMagic).U32(44).U32(12);
    Packet wrongMagic;
    wrongMagic.U32(0xBE11C0DFu).U32(44).U32(16).U32(15);
    Packet sizeTooSmall;
    sizeTooSmall.U32(kDebugMagic).U32(44).U32(8).U32(15);
    const Case cases[] = {
        {"wrong magic", wrongMagic.Payload(), true},
        {"a size below the header", shortHeader.Payload(), true},
        {"a size smaller than the header it sits in", sizeTooSmall.Payload(), true},
        {"a count the payload does not hold", Packet().U32(5).U32(1).Request(7), true},
        {"a batch that ends early", Packet().S32(2).S32(15).Request(19), true},
        {"a breakpoint list that ends early", Packet().U32(3).U64(1).Request(9), true},
        {"a watch whose code block is cut", Packet().U32(1).U32(1).Text("x").U32(64).Request(10), true},
        {"an unknown command", Packet().Request(99), false},
        {"an unknown sub-command in a batch", Packet().S32(1).S32(42).Request(19), false, 1},
        {"a breakpoint at no instruction", Packet().U32(2).U64(12345).U32(1).U32(0).U64(Address(m_event, 2)).U32(1).U32(0).Request(9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugClient client;
        ConnectClient(&client);
        std::atomic<bool> closed{false}, answered{false};
        std::thread peer([&] {
            client.Send(c.bytes);
            if (c.closes) {
                closed = client.Closed();
            } else {
                for (int i = 0; i < c.replies; ++i) EXPECT_EQ(Fields(client.Reply()).U32(), 19u);
                // Still served: the picked instance (none).
                Fields f(client.Ask(Packet(), 15));
                answered = f.U32() == 15 && f.S32() == -1;
            }
        });
        ServeUntil([&] { return c.closes ? !Debug_IsConnected() : answered.load(); });
        peer.join();
        EXPECT_EQ(closed.load(), c.closes);
        EXPECT_EQ(answered.load(), !c.closes);
        EXPECT_EQ(VM_BreakpointCount(), 0);
        client.Close();
        ServeUntil([] { return !Debug_IsConnected(); });
    }
    // A peer that goes mid-packet: the rest is never waited for.
    {
        DebugClient client;
        ConnectClient(&client);
        client.Send(Packet().U32(1).U32(0).S32(0).Request(1).substr(0, 20));
        ServeUntil([] { return false; }, 20);
        client.Close();
        EXPECT_TRUE(ServeUntil([] { return !Debug_IsConnected(); }));
    }
    // The game goes on.
    RValue result = RunEvent();
    EXPECT_EQ(result.val, 54);
    Value_Free(&result);
}

TEST_F(Debugger, TheTableTakes255BreakpointsAndIgnoresMore) {
    std::string program = ".code many\n";
    for (int i = 0; i < 300; ++i) program += "    push.i 1\n    popz.i\n";
    Load(program);
    CCode* many = Code("many");
    std::vector<uint64_t> addresses;
    for (int32_t at = 0; at < many->bytecode->length && addresses.size() < 300;
         at += VM_InstructionSize(Wire_ReadU32(many->bytecode->code + at)))
        addresses.push_back(Address(many, at));
    ASSERT_GE(addresses.size(), 257u);
    DebugClient client;
    ConnectClient(&client);
    Packet p;
    p.U32(257);
    for (int i = 0; i < 257; ++i) p.U64(addresses[size_t(i)]).U32(1).U32(0);
    // The same address twice keeps one entry.
    Packet again;
    again.U32(1).U64(addresses[0]).U32(1).U32(0);
    std::atomic<bool> done{false};
    std::thread peer([&] {
        client.Send(p.Request(9));
        client.Send(again.Request(9));
        Fields f(client.Ask(Packet(), 15));
        EXPECT_EQ(f.U32(), 15u);
        done = true;
    });
    ServeUntil([&] { return done.load(); });
    peer.join();
    EXPECT_EQ(VM_BreakpointCount(), 255);
    EXPECT_NE(VM_FindBreakpoint(reinterpret_cast<uint8_t*>(addresses[254])), nullptr);
    EXPECT_EQ(VM_FindBreakpoint(reinterpret_cast<uint8_t*>(addresses[255])), nullptr);
    EXPECT_TRUE(Debug_IsConnected());
    client.Close();
    ServeUntil([] { return !Debug_IsConnected(); });
    EXPECT_EQ(VM_BreakpointCount(), 0);
}

TEST_F(Debugger, WithoutAServerEveryServiceReturnsAtOnce) {
    Debug_SetServer(nullptr);
    Debug_Update();
    EXPECT_EQ(Debug_WaitWhilePaused(), 0);
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_FALSE(VM_DebuggerAttached());
}

TEST_F(Debugger, PageCountsAndTheMessageQueue) {
    struct Case {
        int32_t total, start, items, startAfter;
    };
    for (const Case& c : {Case{120, 100, 20, 100}, Case{120, 10, 50, 10}, Case{120, -1, 0, 0}, Case{40, -1, 40, 0}}) {
        DebugReply reply;
        int32_t start = c.start;
        EXPECT_EQ(Debug_WritePageCount(reply, c.total, &start), c.items);
        EXPECT_EQ(start, c.startAfter);
        EXPECT_EQ(Wire_ReadU32(reply.Data() + 4), uint32_t(c.items));
    }
    for (size_t i = 0; i < kDebugMaxMessages + 1; ++i) Debug_QueueMessage(1, "message %d", int(i));
    EXPECT_EQ(Debug_State().messages.size(), kDebugMaxMessages);
    EXPECT_TRUE(Debug_State().messagesOverflowed);
    EXPECT_EQ(Debug_State().messages.back().text, "message 4095");
}

// Requests handled without a connection: a batch answers each sub-command after its number; a
// buffer page past the data shows the last page that holds any; a grid's cells come all at once
// only up to 400.
TEST_F(Debugger, BatchesBufferPagesAndGridDumps) {
    Buffer_Init();
    const int32_t buffer = Buffer_Create(2000, eBuffer_Fixed, 1);
    Buffer_Get(buffer)->m_data[1024] = 0x5A;
    const int32_t small = g_DsGrids.Store(new CDS_Grid(20, 20));
    const int32_t large = g_DsGrids.Store(new CDS_Grid(21, 20));
    auto handle = [](const std::string& request) {
        DebugReply reply;
        bool hasReply = false;
        EXPECT_EQ(Debug_HandleRequest(reinterpret_cast<const uint8_t*>(request.data()), request.size(), &reply, &hasReply),
                  DEBUG_REQUEST_DONE);
        EXPECT_TRUE(hasReply);
        reply.Finish();
        EXPECT_EQ(Wire_ReadU32(reply.Data() + 4), reply.Size());
        return std::string(reinterpret_cast<const char*>(reply.Data()) + 8, reply.Size() - 8);
    };

    Fields batch(handle(Packet().S32(2).S32(15).S32(1).U32(77).S32(0).Request(19)));
    EXPECT_EQ(batch.U32(), 19u);
    EXPECT_EQ(batch.U32(), 2u);
    EXPECT_EQ(batch.U32(), 15u);
    EXPECT_EQ(batch.S32(), -1);  // no instance picked
    EXPECT_EQ(batch.U32(), 1u);
    EXPECT_EQ(batch.U32(), 0u);   // not paused
    EXPECT_EQ(batch.U32(), 77u);  // the value asked with

    Fields page(handle(Packet().S32(1).S32(buffer).U32(5).Request(16)));
    EXPECT_EQ(page.U32(), 16u);
    EXPECT_EQ(page.U32(), 1u);
    EXPECT_EQ(page.S32(), buffer);
    EXPECT_EQ(page.U32(), 2000u);
    page.U32();
    page.U32();
    page.U32();
    EXPECT_EQ(page.U32(), 1024u);
    EXPECT_EQ(page.U32(), 976u);
    uint32_t first = page.U32();
    EXPECT_EQ(first & 0xFF, 0x5Au);

    for (auto [grid, columns] : {std::pair{small, 20u}, std::pair{large, 0u}}) {
        Fields dump(handle(Packet().U32(1).U32(5).U32(uint32_t(grid)).U32(0xFFFFFFFFu).Request(13)));
        EXPECT_EQ(dump.U32(), 13u);
        EXPECT_EQ(dump.U32(), 1u);
        EXPECT_EQ(dump.U32(), 5u);
        EXPECT_EQ(dump.U32(), uint32_t(grid));
        EXPECT_EQ(dump.U32(), 0u);  // a negative start goes as 0
        dump.U32();
        EXPECT_EQ(dump.U32(), 20u);
        EXPECT_EQ(dump.U32(), columns);
        for (uint32_t i = 0; i < columns * 20; ++i) EXPECT_EQ(dump.Number(), 0);
        EXPECT_TRUE(dump.AtEnd());
    }
    Buffer_FreeAll();
}

// Sub-command 7: per id the id, then 1 and the instance record (80 fields in the version-2 mode,
// then its variables) or 0 for no such instance.
TEST_F(Debugger, InstanceRecords) {
    auto* inst = new CInstance(3, 4, 100007, 2, false);
    CInstance_Register(inst);
    Debug_State().version2 = true;
    DebugReply reply;
    bool hasReply = false;
    const std::string request = Packet().U32(2).U32(100007).U32(100008).Request(7);
    ASSERT_EQ(Debug_HandleRequest(reinterpret_cast<const uint8_t*>(request.data()), request.size(), &reply, &hasReply),
              DEBUG_REQUEST_DONE);
    reply.Finish();
    Fields f(std::string(reinterpret_cast<const char*>(reply.Data()) + 8, reply.Size() - 8));
    EXPECT_EQ(f.U32(), 7u);
    EXPECT_EQ(f.U32(), 2u);
    EXPECT_EQ(f.U32(), 100007u);
    EXPECT_EQ(f.U32(), 1u);
    EXPECT_EQ(f.U32(), 100007u);
    EXPECT_EQ(f.U32(), 2u);
    float x, y;
    const uint32_t xb = f.U32(), yb = f.U32();
    std::memcpy(&x, &xb, 4);
    std::memcpy(&y, &yb, 4);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    for (int field = 5; field <= 34; ++field) f.U32();
    EXPECT_EQ(f.S32(), -1);  // path_index without a path
    for (int field = 36; field <= 80; ++field) f.U32();
    EXPECT_EQ(f.U32(), 0u);  // no variables
    EXPECT_EQ(f.U32(), 100008u);
    EXPECT_EQ(f.U32(), 0u);  // no such instance
    EXPECT_TRUE(f.AtEnd());
}

// Command 2: the code units with their bytecode as the game wrote it (an armed breakpoint's word
// is not sent), the objects, and the scripts with their bytecode's start and end.
TEST_F(Debugger, GameStructure) {
    LoadWithLines();
    uint8_t* armed = const_cast<uint8_t*>(m_event->bytecode->code) + kLine2;
    const uint32_t original = Wire_ReadU32(armed);
    ASSERT_TRUE(VM_SetBreakpoint(armed, 0, nullptr));
    VM_InsertBreakpointInstructions();
    ASSERT_EQ(Wire_ReadU32(armed), VM_BREAK_WORD);

    DebugReply reply;
    bool hasReply = false;
    const std::string request = Packet().Request(2);
    ASSERT_EQ(Debug_HandleRequest(reinterpret_cast<const uint8_t*>(request.data()), request.size(), &reply, &hasReply),
              DEBUG_REQUEST_DONE);
    ASSERT_TRUE(hasReply);
    Fields f(std::string(reinterpret_cast<const char*>(reply.Data()), reply.Size()));
    EXPECT_EQ(f.U32(), kDebugMagic);
    EXPECT_EQ(f.U32(), reply.Size());
    EXPECT_EQ(f.U32(), 2u);
    EXPECT_EQ(f.U32(), 0x5645525Fu);  // VER_
    EXPECT_EQ(f.U32(), 9u);
    EXPECT_EQ(f.U32(), 0u);
    EXPECT_EQ(f.U32(), 0x434F4445u);  // CODE
    const uint32_t units = f.U32();
    EXPECT_EQ(units, uint32_t(Code_ListCount()));
    bool sawEvent = false;
    for (uint32_t i = 0; i < units; ++i) {
        const int32_t index = f.S32();
        const std::string name = f.Text();
        const uint32_t length = f.U32();
        std::string bytes;
        for (uint32_t k = 0; k < (length + 3) / 4; ++k) {
            const uint32_t word = f.U32();
            bytes.append(reinterpret_cast<const char*>(&word), 4);
        }
        if (name != "ev" || index != m_event->index) continue;
        sawEvent = true;
        ASSERT_EQ(length, uint32_t(m_event->bytecode->length));
        EXPECT_EQ(Wire_ReadU32(reinterpret_cast<const uint8_t*>(bytes.data()) + kLine2), original);
        EXPECT_EQ(std::memcmp(bytes.data(), m_event->bytecode->code, kLine2), 0);
    }
    EXPECT_TRUE(sawEvent);
    EXPECT_EQ(f.U32(), 0x4F424A5Fu);  // OBJ_
    const uint32_t objects = f.U32();
    for (uint32_t i = 0; i < objects; ++i) {
        for (int k = 0; k < 6; ++k) f.U32();
        f.Text();
        for (int type = 0; type < 15; ++type) {
            const uint32_t events = f.U32();
            for (uint32_t e = 0; e < events; ++e) {
                f.U32();
                f.U32();
                f.U64();
                f.Text();
            }
        }
    }
    EXPECT_EQ(f.U32(), 0x53435254u);  // SCRT
    EXPECT_EQ(f.U32(), 1u);
    const CCode* helper = Script_Get(0)->GetCode();
    EXPECT_EQ(f.S32(), helper->index);
    EXPECT_EQ(f.U64(), uint64_t(reinterpret_cast<uintptr_t>(helper->bytecode->code)));
    EXPECT_EQ(f.U64(), uint64_t(reinterpret_cast<uintptr_t>(helper->bytecode->code + helper->bytecode->length)));
    EXPECT_EQ(f.Text(), "helper");
    EXPECT_EQ(f.U32(), 0x46554E43u);  // FUNC
    VM_ClearBreakpoints(nullptr);
    EXPECT_EQ(Wire_ReadU32(armed), original);
}

// While a modal dialog blocks the main thread the "Debugger Thread" serves the connection; the
// dialog is logged for the debugger and the status reply carries the log once.
TEST_F(Debugger, AModalDialogLeavesTheDebuggerServedAndLogged) {
    Load(kProgram);  // a version-2 game: the replies carry the event log
    DebugClient client;
    ConnectClient(&client);
    const InteractionDebuggerHooks& dialogs = Interaction_DebuggerHooks();
    ASSERT_TRUE(dialogs.connected && dialogs.connected());
    dialogs.logEvent("Show modal dialog");
    dialogs.startThread();
    // The main thread serves nothing now: the answer comes from the thread.
    const std::string status = client.Ask(Packet().U32(5).S32(0), 1);
    dialogs.stopThread();
    Fields f(status);
    EXPECT_EQ(f.U32(), 1u);
    EXPECT_EQ(f.U32(), 0u);  // not paused
    EXPECT_EQ(f.U32(), 5u);
    const uint32_t samples = f.U32();
    for (uint32_t i = 0; i < samples; ++i) f.U32();
    f.S32();
    f.U32();  // heap
    EXPECT_EQ(f.U64(), 0u);
    uint32_t head = f.U32();  // u16 message count, then the first message's u16 category
    EXPECT_EQ(head & 0xFFFF, 1u);
    EXPECT_EQ(head >> 16, 1u);
    EXPECT_EQ(f.Text(), "Show modal dialog");
    f.Text();  // console capture
    EXPECT_TRUE(Debug_State().messages.empty());
    client.Close();
    ServeUntil([] { return !Debug_IsConnected(); });
}

// Games whose header option bit 15 is set send self and other as object values: the debugger
// opens them with sub-command 8 like any object it was shown, and sees their variables by name.
// A pointer it was never shown, and a null one, answer 0.
TEST_F(Debugger, SelfAndOtherSentAsObjectsOpenWithTheirVariables) {
    Load(R"(
.generational
.code probe
    push.d 12
    conv.d.v
    pop.v.v self.hp
    push.d 1
    conv.d.v
    ret.v
)");
    ASSERT_TRUE(g_CodeFormat.generational);
    CCode* probe = Code("probe");
    constexpr int32_t kAfterHp = 24;
    auto* inst = new CInstance(0, 0, 100007, 0, false);
    CInstance_Register(inst);
    DebugClient client;
    ConnectClient(&client);
    std::thread debugger([&] {
        client.Send(Packet().U32(1).U64(Address(probe, kAfterHp)).U32(1).U32(0).Request(9));
        uint64_t self = 0, other = 0;
        for (int i = 0; i < 5000 && !self; ++i) {
            Fields f(client.Ask(Packet().S32(0), 11));
            EXPECT_EQ(f.U32(), 11u);
            if (f.U32() != 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            f.U32();  // memory figure
            f.U64();
            f.U64();  // code
            EXPECT_EQ(f.U32(), uint32_t(kAfterHp));
            EXPECT_EQ(f.U32(), uint32_t(KIND_OBJECT));
            self = f.U64();
            EXPECT_EQ(f.U32(), uint32_t(KIND_OBJECT));
            other = f.U64();
        }
        EXPECT_EQ(self, uint64_t(reinterpret_cast<uintptr_t>(inst)));
        EXPECT_EQ(other, self);
        struct Row {
            const char* name;
            uint64_t pointer;
            bool opened;
        };
        const Row rows[] = {
            {"self", self, true},
            {"a pointer never sent", uint64_t(reinterpret_cast<uintptr_t>(&client)), false},
            {"null", 0, false},
        };
        Packet ask;
        ask.U32(3);
        for (const Row& row : rows) ask.U64(row.pointer);
        Fields f(client.Ask(ask, 8));
        EXPECT_EQ(f.U32(), 8u);
        EXPECT_EQ(f.U32(), 3u);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(f.U64(), row.pointer);
            EXPECT_EQ(f.U32(), row.opened ? 1u : 0u);
            if (!row.opened) continue;
            EXPECT_EQ(f.U32(), 1u);  // one member
            EXPECT_EQ(f.Text(), "hp");
            EXPECT_EQ(f.Number(), 12);
        }
        EXPECT_TRUE(f.AtEnd());
        client.Send(Packet().Request(4));
    });
    ASSERT_TRUE(ServeUntil([] { return VM_BreakpointCount() == 1; }));
    RValue result;
    Value_InitUndefined(&result);
    VM_ExecuteCode(probe, inst, inst, &result, nullptr, 0, nullptr, 0, nullptr);
    debugger.join();
    EXPECT_EQ(result.val, 1);
    client.Close();
    ServeUntil([] { return !Debug_IsConnected(); });
}

// Paused between steps no code runs: watches run on a spare instance the debugger makes on first
// use and keeps, so instance-scope expressions answer (a built-in variable of a new instance, and
// a variable one watch sets and the next reads).
TEST_F(Debugger, WatchesOutsideAnyCodeRunOnASpareInstance) {
    Load(R"(
.code watch_x
    push.v self.x
    ret.v
.code watch_set
    push.d 7
    conv.d.v
    pop.v.v self.w
    push.d 1
    conv.d.v
    ret.v
.code watch_get
    push.v self.w
    ret.v
)");
    struct Row {
        const char* name;
        const char* code;
        Packet::Fixup variable;  // an instance variable (scope 1)
        double value;
    };
    const Row rows[] = {
        {"a built-in variable", "watch_x", {"x", 1, {0}}, 0},
        {"a variable set", "watch_set", {"w", 1, {16}}, 1},
        {"the same variable read by the next watch", "watch_get", {"w", 1, {0}}, 7},
    };
    Packet watches;
    watches.U32(3);
    for (uint32_t i = 0; i < 3; ++i) {
        const CCode* code = Code(rows[i].code);
        watches.U32(i).Text(rows[i].name).Code(std::vector<uint8_t>(code->bytecode->code, code->bytecode->code + code->bytecode->length),
                                               {rows[i].variable});
    }
    DebugClient client;
    ConnectClient(&client);
    std::string reply;
    std::atomic<bool> done{false};
    std::thread debugger([&] {
        client.Send(Packet().Request(3));
        reply = client.Ask(watches, 10);
        done = true;
    });
    ServeUntil([&] { return done.load(); });
    debugger.join();
    EXPECT_TRUE(Debug_IsPaused());
    Fields f(reply);
    EXPECT_EQ(f.U32(), 10u);
    EXPECT_EQ(f.U32(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(f.U32(), i);
        const uint32_t kind = f.U32();
        ASSERT_NE(kind, uint32_t(KIND_STRING)) << f.Text();  // "Unable to evaluate"
        EXPECT_EQ(kind, uint32_t(KIND_NUMBER));
        EXPECT_EQ(f.F64(), rows[i].value);
    }
    EXPECT_TRUE(f.AtEnd());
    client.Close();
    ServeUntil([] { return !Debug_IsConnected(); });
}

// The names section of the game structure: outside the version-2 mode the built-in variables'
// names come after the functions'; the extension packages come with their functions' ids (their
// number + 200000) and names in both modes. The creation-code section follows at once.
TEST_F(Debugger, TheNamesSectionListsBuiltInVariablesAndExtensions) {
    Extension_InstallModule();
    bytecode::GameParts parts;
    parts.afterHeader = [](datafile::Writer& w) {
        const auto function = [](const char* name, int32_t id) {
            datafile::ExtensionFunctionRecord f;
            f.name = name;
            f.id = id;
            return f;
        };
        datafile::ExtensionFileRecord first, second;
        first.fileName = "first.so";
        first.functions = {function("ext_one", 3), function("ext_two", 4)};
        second.fileName = "second.so";
        second.functions = {function("ext_three", 9)};
        datafile::ExtensionPackageRecord package;
        package.maker = "acme_tools";
        package.files = {first, second};
        datafile::WriteExtensions(w, {package});
    };
    Load(kProgram, parts);
    DebuggerWiring_Install();
    ASSERT_GT(Variable_BuiltIn_Count(), 0);
    DebugClient client;
    ConnectClient(&client);
    for (const bool version2 : {false, true}) {
        SCOPED_TRACE(version2 ? "version 2" : "before version 2");
        Debug_State().version2 = version2;
        std::string bytes;
        std::atomic<bool> done{false};
        std::thread asker([&] {
            client.Send(Packet().Request(2));
            bytes = client.Reply();
            done = true;
        });
        ServeUntil([&] { return done.load(); });
        asker.join();
        Fields f(bytes);
        SkipToObjects(f);
        EXPECT_EQ(f.U32(), 0u);           // no objects
        EXPECT_EQ(f.U32(), 0x53435254u);  // SCRT
        for (uint32_t i = 0, n = f.U32(); i < n; ++i) {
            if (f.S32() >= 0) {
                f.U64();
                f.U64();
            }
            f.Text();
        }
        EXPECT_EQ(f.U32(), 0x46554E43u);  // FUNC
        for (uint32_t i = 0, n = f.U32(); i < n; ++i) f.Text();
        if (!version2) {
            EXPECT_EQ(f.U32(), uint32_t(Variable_BuiltIn_Count()));
            for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) EXPECT_EQ(f.Text(), Variable_BuiltIn_GetName(i));
        }
        for (uint32_t i = 0, n = f.U32(); i < n; ++i) {  // globals
            f.S32();
            f.Text();
        }
        EXPECT_EQ(f.U32(), 1u);  // scripts
        EXPECT_EQ(f.S32(), 100000);
        EXPECT_EQ(f.Text(), "helper");
        EXPECT_EQ(f.U32(), 1u);  // extension packages
        EXPECT_EQ(f.Text(), "acme_tools");
        EXPECT_EQ(f.U32(), 3u);
        for (auto [id, name] : {std::pair{200003, "ext_one"}, std::pair{200004, "ext_two"}, std::pair{200009, "ext_three"}}) {
            EXPECT_EQ(f.S32(), id);
            EXPECT_EQ(f.Text(), name);
        }
        EXPECT_EQ(f.U32(), 0x43434F44u);  // CCOD
    }
    client.Close();
    ServeUntil([] { return !Debug_IsConnected(); });
    Extension_Shutdown();
}

// The same server with a graphics device (the offscreen driver): surfaces and textures to read.
class DebuggerWithDevice : public Debugger {
protected:
    void SetUp() override {
        Debugger::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(StartTestDevice("debugger surfaces", 64, 48, &m_window));
        GR_Surface_SetLinks(GfxSurfaceLinks{});
        GR_Surface_InitModule();
        Thread_SetMainThreadMarker(true);  // the device's thread, as start-up marks it
    }
    void TearDown() override {
        Thread_SetMainThreadMarker(false);
        StopTestDevice(m_window);
        Debugger::TearDown();
    }
    // Sends a request from a client thread and serves it; the reply.
    std::string AskServed(DebugClient& client, const Packet& p, int32_t command) {
        std::string reply;
        std::atomic<bool> done{false};
        std::thread asker([&] {
            reply = client.Ask(p, command);
            done = true;
        });
        ServeUntil([&] { return done.load(); });
        asker.join();
        return reply;
    }

    PlatformWindowHandle m_window{};
};

TEST_F(DebuggerWithDevice, SurfacesAndTexturesAreAnsweredWithTheirPixels) {
    // Sub-command 18: a surface and its texture read back from the device; an id with nothing
    // behind it answers -1.
    const int32_t surface = GR_Surface_Create(3, 2, -1);
    ASSERT_GE(surface, 0);
    const int32_t texture = GR_Surface_GetTexture(surface);
    const std::vector<uint32_t> texels = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80112233u, 0x00000000u, 0xFFFFFFFFu};
    ASSERT_TRUE(GR_D3D_WritePixels(texels.data(), GR_Texture_GetTexture(texture), 0, 0, 3, 2));
    std::vector<uint8_t> bytes(texels.size() * 4);
    std::memcpy(bytes.data(), texels.data(), bytes.size());  // R, G, B, A each

    DebugClient client;
    ConnectClient(&client);
    Fields f(AskServed(client, Packet().S32(4).U32(uint32_t(surface)).U32(0).U32(77).U32(0).U32(uint32_t(texture)).U32(1).U32(9999).U32(1), 18));
    EXPECT_EQ(f.U32(), 18u);
    EXPECT_EQ(f.S32(), 4);
    struct Expected {
        int32_t id, surfaceId;
    };
    for (const Expected e : {Expected{surface, surface}, Expected{77, -2}, Expected{texture, -1}, Expected{9999, -2}}) {
        SCOPED_TRACE(e.id);
        if (e.surfaceId == -2) {  // nothing there
            EXPECT_EQ(f.S32(), -1);
            continue;
        }
        EXPECT_EQ(f.S32(), e.id);
        EXPECT_EQ(f.S32(), e.surfaceId);
        EXPECT_EQ(f.U32(), 3u);
        EXPECT_EQ(f.U32(), 2u);
        EXPECT_EQ(f.U32(), 24u);
        EXPECT_EQ(f.Bytes(24), bytes);
    }
    EXPECT_TRUE(f.AtEnd());
    client.Close();
    ServeUntil([] { return !Debug_IsConnected(); });
}

// ----- a debugger against the whole runner -----

// The runner (runner-bytecode's start-up, rooms and frames) plays an assembled two-room game in a
// forked child with a loopback server in the debugger's server seam, as start-up would have put
// one; the test is the debugger. The game takes orders from element 0 of ds_list 0, which the
// debugger writes with sub-command 17, in its begin step (which runs before a pending room code
// cuts a step short): 1 show_debug_message, 2 game_save_buffer then
// game_load_buffer, 3 room_goto the second room, 4 game_restart, 5 game_end. Every create event
// says "create".
const char* const kOrdersGame = R"(
.code probe_create
    push.d 2
    conv.d.v
    push.d 0
    conv.d.v
    call.i ds_exists 2
    push.d 0.5
    set.d.v gt
    bt made
    call.i ds_list_create 0
    popz.v
    push.d 0
    conv.d.v
    push.d 0
    conv.d.v
    call.i ds_list_add 2
    popz.v
made:
    push.s "create"
    conv.s.v
    call.i show_debug_message 1
    popz.v
.code probe_step
    push.d 0
    conv.d.v
    push.d 0
    conv.d.v
    call.i ds_list_find_value 2
    pop.v.v self.order
    push.v self.order
    push.d 0
    set.d.v eq
    bt idle
    push.d 0
    conv.d.v
    push.d 0
    conv.d.v
    push.d 0
    conv.d.v
    call.i ds_list_set 3
    popz.v
    push.v self.order
    push.d 1
    set.d.v eq
    bf not_message
    push.s "hello"
    conv.s.v
    call.i show_debug_message 1
    popz.v
not_message:
    push.v self.order
    push.d 2
    set.d.v eq
    bf not_save
    push.d 1
    conv.d.v
    push.d 1
    conv.d.v
    push.d 1024
    conv.d.v
    call.i buffer_create 3
    pop.v.v self.saved
    push.v self.saved
    call.i game_save_buffer 1
    popz.v
    push.d 0
    conv.d.v
    push.d 0
    conv.d.v
    push.v self.saved
    call.i buffer_seek 3
    popz.v
    push.v self.saved
    call.i game_load_buffer 1
    popz.v
not_save:
    push.v self.order
    push.d 3
    set.d.v eq
    bf not_room
    push.d 1
    conv.d.v
    call.i room_goto 1
    popz.v
not_room:
    push.v self.order
    push.d 6
    set.d.v eq
    bf not_surfaces
    push.d 4
    conv.d.v
    push.d 8
    conv.d.v
    call.i surface_create 2
    pop.v.v self.surface
    push.d 8
    conv.d.v
    push.d 16
    conv.d.v
    push.v self.surface
    call.i surface_resize 3
    popz.v
    push.v self.surface
    call.i surface_free 1
    popz.v
    call.i draw_texture_flush 0
    popz.v
not_surfaces:
    push.v self.order
    push.d 4
    set.d.v eq
    bf not_restart
    call.i game_restart 0
    popz.v
not_restart:
    push.v self.order
    push.d 5
    set.d.v eq
    bf idle
    call.i game_end 0
    popz.v
idle:
)";

constexpr double kOrderMessage = 1, kOrderSaveLoad = 2, kOrderRoom = 3, kOrderRestart = 4, kOrderEnd = 5, kOrderSurfaces = 6;

// Both rooms hold one instance of the probe; a frame every 2 ms.
bytecode::GameParts OrdersGameParts(uint8_t debugByte) {
    bytecode::GameParts parts;
    parts.header = [debugByte](datafile::Gen8Info& h) {
        h.roomOrder = {0, 1};
        h.gameSpeed = 500;
        h.lastInstanceId = 100002;
        h.debugByte = debugByte;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord probe;
        probe.name = "obj_probe";
        probe.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, STEP_BEGIN, 1}};
        datafile::WriteObjects(w, {probe}, 17);
        std::vector<std::optional<datafile::RoomRecord>> rooms;
        int32_t id = 100001;
        for (const char* name : {"rm_first", "rm_second"}) {
            datafile::RoomRecord room;
            room.name = name;
            datafile::RoomInstanceRecordInfo placed;
            placed.id = id++;
            room.instances.push_back(placed);
            rooms.push_back(room);
        }
        datafile::WriteRooms(w, rooms);
    };
    return parts;
}

using Message = std::pair<uint16_t, std::string>;

// Sub-command 1's reply, up to the console capture: whether the game is paused, the message list
// (version-2 games), and the console text. `answered` false when the connection is gone.
struct StatusReply {
    bool answered = false;
    bool paused = false;
    std::vector<Message> messages;
    std::string console;
};

StatusReply AskStatus(DebugClient& client) {
    StatusReply s;
    const std::string bytes = client.Ask(Packet().U32(0).S32(0), 1);
    if (bytes.empty()) return s;
    Fields f(bytes);
    s.answered = f.U32() == 1;
    s.paused = f.U32() == 1;
    f.U32();  // the value asked with
    const uint32_t samples = f.U32();
    for (uint32_t i = 0; i < samples; ++i) f.U32();
    f.S32();
    f.U32();  // heap
    f.U64();
    const uint16_t count = f.U16();
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t category = f.U16();
        s.messages.push_back({category, f.Text()});
    }
    s.console = f.Text();
    return s;
}

class DebuggerGameRun : public ::testing::Test {
protected:
    static constexpr unsigned kChildSeconds = 120;

    // Runs the game in a child with the debugger's server on a free port, while `debugger` (given
    // a connected client) drives it from a thread here; the child's exit code and output.
    // `beforeDebugger`, when given, has the server's port first, before the debugger connects.
    // The child's process id is in m_game meanwhile.
    ChildResult Run(uint8_t debugByte, const std::function<void(DebugClient&)>& debugger,
                    const std::function<void(int port)>& beforeDebugger = {}) {
        const std::string game = m_dir / "orders.win";
        if (!AssembleGameFile(kOrdersGame, OrdersGameParts(debugByte), game)) return {};
        int port = 0;
        RawPeer::Listen(&port).Close();
        return RunInChild(
            [&] {
                // A game nobody ends (its debugger gone early) ends here instead of holding the suite.
                alarm(kChildSeconds);
                jxServer server(false);
                if (server.Open(SOCKET_TCP, port, 4, true) != 0) _exit(98);
                Debug_SetServer(&server);
                std::vector<std::string> args = {"runner-bytecode", "-game", game, "-headless"};
                std::vector<char*> argv;
                for (std::string& a : args) argv.push_back(a.data());
                const int code = BytecodeRunner_Main(int(argv.size()), argv.data());
                std::fflush(stdout);
                _exit(code);
            },
            [&](pid_t game) {
                m_game = game;
                if (beforeDebugger) beforeDebugger(port);
                DebugClient client;
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                bool connected = false;
                while (!connected && std::chrono::steady_clock::now() < end) {
                    connected = client.Connect(port);
                    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ASSERT_TRUE(connected);
                debugger(client);
                client.Close();
            });
    }

    // Writes the game's order (sub-command 17 on element 0 of ds_list 0) and reads the reply.
    static void Order(DebugClient& client, double order) {
        EXPECT_EQ(Fields(client.Ask(Packet().U32(0).U32(0).U32(0).U32(0).U32(0).F64(order), 17)).U32(), 17u);
    }

    // The address of the probe's begin step code, from the game structure (command 2).
    static uint64_t ProbeStepAddress(DebugClient& client) {
        client.Send(Packet().Request(2));
        Fields f(client.Reply());
        SkipToObjects(f);
        uint64_t found = 0;
        const uint32_t objects = f.U32();
        for (uint32_t i = 0; i < objects; ++i) {
            for (int k = 0; k < 6; ++k) f.U32();
            const std::string object = f.Text();
            for (int type = 0; type < 15; ++type) {
                const uint32_t events = f.U32();
                for (uint32_t e = 0; e < events; ++e) {
                    const uint32_t sub = f.U32();
                    f.U32();
                    const uint64_t address = f.U64();
                    f.Text();
                    if (object == "obj_probe" && type == EVENT_STEP && sub == uint32_t(STEP_BEGIN)) found = address;
                }
            }
        }
        EXPECT_NE(found, 0u);
        return found;
    }

    // Asks for the status until `wanted` holds of what the message lists brought together (or the
    // connection goes, or the wait runs out); what they brought.
    static StatusReply Collect(DebugClient& client, const std::function<bool(const StatusReply&)>& wanted) {
        StatusReply all;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            StatusReply s = AskStatus(client);
            if (!s.answered) break;
            all.answered = true;
            all.paused = s.paused;
            all.messages.insert(all.messages.end(), s.messages.begin(), s.messages.end());
            all.console += s.console;
            if (wanted(all)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return all;
    }

    ScratchFolder m_dir{"debugger_game_run"};
    pid_t m_game = -1;
};

TEST_F(DebuggerGameRun, TheMessageListCarriesUserOutputAndGameEventsAndTheDebuggersRestartOutlivesAGameEnd) {
    // Per order, the messages it brings (1 user output, 2 game events, 4 surfaces and textures;
    // surface 0 is the application surface). The list holds what the game said since the server
    // opened, so the first create comes with the first status.
    struct Row {
        const char* name;
        double order;  // 0: none
        // The game held at a breakpoint on its begin step, the order written, then the debugger's
        // restart (command 14): the held step goes on and asks for the end.
        bool restartWhileHeld;
        std::vector<Message> messages;
    };
    const Row rows[] = {
        {"the first room's create event", 0, false, {{1, "create"}}},
        {"show_debug_message", kOrderMessage, false, {{1, "hello"}}},
        {"a save and a load", kOrderSaveLoad, false, {{2, "Save game"}, {2, "Load game"}}},
        {"a surface made, resized and freed, then the textures flushed", kOrderSurfaces, false,
         {{4, "Create 8x4 surface (id 1)"}, {4, "Resize surface to 16x8 (id 1)"}, {4, "Free surface (id 1)"}, {4, "Flushed all textures"}}},
        {"room_goto", kOrderRoom, false, {{2, "Room switch from rm_first to rm_second"}, {1, "create"}}},
        {"game_restart", kOrderRestart, false, {{2, "Game restarted"}, {1, "create"}}},
        {"game_end in the step the debugger's restart was asked in", kOrderEnd, true, {{1, "create"}}},
    };
    const ChildResult r = Run(0, [&](DebugClient& client) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            if (row.restartWhileHeld) {
                const uint64_t step = ProbeStepAddress(client);
                client.Send(Packet().U32(1).U64(step).U32(1).U32(0).Request(9));
                EXPECT_TRUE(Collect(client, [](const StatusReply& s) { return s.paused; }).paused);
                Order(client, row.order);
                client.Send(Packet().U32(1).U64(step).U32(0).U32(0).Request(9));
                client.Send(Packet().Request(14));
            } else if (row.order != 0) {
                Order(client, row.order);
            }
            const StatusReply s = Collect(client, [&](const StatusReply& got) { return got.messages.size() >= row.messages.size(); });
            EXPECT_TRUE(s.answered);
            EXPECT_EQ(s.messages, row.messages);
        }
        Order(client, kOrderEnd);
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The first room's start, the second room's, game_restart's and the debugger's restart's.
    EXPECT_EQ(LinesStartingWith(r.output, "create").size(), 4u) << r.output;
}

// A game whose header silences debugger messages says "hello" on the console (which the debugger
// still reads) and nothing in the message list.
TEST_F(DebuggerGameRun, TheHeadersSwitchSilencesTheMessageList) {
    const ChildResult r = Run(1, [&](DebugClient& client) {
        // Each order waits for the one before it to show on the console.
        Order(client, kOrderMessage);
        StatusReply s = Collect(client, [](const StatusReply& got) { return got.console.find("hello") != std::string::npos; });
        EXPECT_NE(s.console.find("hello"), std::string::npos) << s.console;
        EXPECT_TRUE(s.messages.empty());
        Order(client, kOrderRoom);
        s = Collect(client, [](const StatusReply& got) { return got.console.find("create") != std::string::npos; });
        EXPECT_NE(s.console.find("create"), std::string::npos) << s.console;
        EXPECT_TRUE(s.messages.empty());
        Order(client, kOrderEnd);
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Clients that fail the login, each in its own way, are cut off one by one while the game runs
// on; none of them takes the game or the server with it, and the debugger that comes after them
// connects and is served.
TEST_F(DebuggerGameRun, BadLoginsCloseOnlyTheirOwnConnection) {
    std::string login(kLoginBlockSize, '\0');
    Wire_WriteLoginBlock(reinterpret_cast<uint8_t*>(login.data()));
    std::string wrongProof = login, wrongSize = login;
    wrongProof[0] ^= 1;
    wrongSize[8] = 20;
    struct BadLogin {
        const char* name;
        std::string bytes;
    };
    // The first sends two requests in one go: the second is read after the first failed.
    const BadLogin bad[] = {
        {"requests with no login before them", Packet().Request(15) + Packet().Request(15)},
        {"a login block with a wrong proof word", wrongProof},
        {"a login block announcing another size", wrongSize},
        {"a login block cut short", login.substr(0, 10)},
    };
    constexpr int kRounds = 3;
    const ChildResult r = Run(
        0,
        [&](DebugClient& client) {
            Order(client, kOrderMessage);
            const StatusReply s = Collect(client, [](const StatusReply& got) { return got.console.find("hello") != std::string::npos; });
            EXPECT_NE(s.console.find("hello"), std::string::npos) << s.console;
            Order(client, kOrderEnd);
        },
        [&](int port) {
            for (int round = 0; round < kRounds; ++round)
                for (const BadLogin& b : bad) {
                    SCOPED_TRACE(b.name);
                    RawPeer peer;
                    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (!(peer = RawPeer::Connect(port)).Valid() && std::chrono::steady_clock::now() < end)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    ASSERT_EQ(peer.ReceiveExactly(kGreetingSize), std::string(kGreeting, kGreetingSize));
                    peer.Send(b.bytes);
                    EXPECT_TRUE(peer.ClosedByPeer());
                }
        });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(LinesStartingWith(r.output, "ERROR: login failed").size(), size_t(kRounds) * std::size(bad)) << r.output;
}

// Peers that reset at once are gone before the debugger's server greets them: each must be closed
// and deleted as a failed login is, so that the game holds no more descriptors after them than
// before, and the debugger that comes after them is served.
TEST_F(DebuggerGameRun, PeersResetBeforeTheirGreetingLeaveNothingOpen) {
    constexpr int kPeers = 100;
    RawPeer greeted;  // open until the end: it shows the game's frames (and its server's polls) run
    int before = -1;
    const ChildResult r = Run(
        0,
        [&](DebugClient& client) {
            Order(client, kOrderMessage);
            const StatusReply s = Collect(client, [](const StatusReply& got) { return got.console.find("hello") != std::string::npos; });
            EXPECT_NE(s.console.find("hello"), std::string::npos) << s.console;
            // Only the debugger's connection is added to what the game held before the peers came.
            int now = 0;
            EXPECT_TRUE(WaitUntilHolds([&] { return (now = OpenDescriptors(m_game)) == before + 1; }, 30000))
                << "before the peers " << before << ", now " << now;
            Order(client, kOrderEnd);
        },
        [&](int port) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!(greeted = RawPeer::Connect(port)).Valid() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(greeted.ReceiveExactly(kGreetingSize), std::string(kGreeting, kGreetingSize));
            // Once the count has settled: a look between two frames may catch one held for a moment.
            before = SettledDescriptors(m_game);
            ASSERT_GT(before, 0) << "the game's descriptors never settled";
            EXPECT_EQ(ResetFlood(port, kPeers), kPeers);
        });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("send error"), std::string::npos) << "no greeting failed: the peers missed their mark";
}

}  // namespace
