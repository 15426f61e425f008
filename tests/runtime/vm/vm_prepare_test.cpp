// vm_prepare_test.cpp - preparation of bytecode for the loop, code debug information, the listing
// and its round trip through the assembler.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>

#include "runtime/code/function_registry.h"
#include "runtime/support/console.h"
#include "runtime/vm/vm_fixture.h"
#include "runtime/vm/vm_internal.h"

namespace {

std::vector<uint8_t> Words(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return out;
}

// A buffer over bytes the test keeps alive.
struct Buffer {
    std::vector<uint8_t> bytes;
    VMBuffer vm;
    explicit Buffer(std::vector<uint8_t> b) : bytes(std::move(b)) {
        vm.code = bytes.data();
        vm.length = static_cast<int32_t>(bytes.size());
    }
    VMRoutine Routine(int i) const { return reinterpret_cast<VMRoutine>(vm.routines[i]); }
};

TEST(VMPrepare, RoutineArrayAndOffsetMap) {
    // push.i 1; push.d with its 8-byte operand; popz.i: 20 bytes.
    Buffer b(Words({0x840F0001u, 0xC0000000u, 0, 0x3FF00000u, 0x9E020000u}));
    b.vm.Prepare();
    ASSERT_EQ(b.vm.instructionCount, 3);
    EXPECT_EQ(b.Routine(0), DoPushImmediate);
    EXPECT_EQ(b.Routine(1), DoPushConstant8);
    EXPECT_EQ(b.Routine(2), DoPopNull);
    EXPECT_EQ(b.vm.routines[3], nullptr);
    EXPECT_EQ(std::vector<int32_t>(b.vm.offsetMap, b.vm.offsetMap + 6), (std::vector<int32_t>{0, 1, 0, 0, 2, 0}));
    void** first = b.vm.routines;
    b.vm.Prepare();
    EXPECT_EQ(b.vm.routines, first) << "a second preparation built again";
}

TEST(VMPrepare, PreparedRoutinesForCommonShapes) {
    struct Row {
        std::vector<uint32_t> words;
        VMRoutine routine;
    };
    const std::vector<Row> rows = {
        {{0xD9020000u, 3}, DoCallBuiltinFast},
        {{0xD9020000u, 100000}, DoCallScriptFast},
        {{0xD9020000u, 499999}, DoCall},
        {{0xD9020000u, 500000}, DoCall},
        {{0x4555FFF9u, 0xA0000000u}, DoPopLocalFast},
        {{0x4555FFFFu, 0xA0000000u}, DoPopVariableDirect},      // self, whole
        {{0x4555FFFEu, 0xA0000000u}, DoPopVariableDirect},      // other, whole
        {{0x4555FFFBu, 0xA0000000u}, DoPop},                    // global
        {{0x4555FFFFu, 0x20000000u}, DoPop},                    // an element
        {{0x4555FFFFu, 0xB0000000u}, DoPop},                    // the configurable flag dropped
        {{0xC005FFFFu, 0xA0000000u}, DoPushVariableDirect},
        {{0xC005FFFBu, 0xA0000000u}, DoPushVariableDirect},     // global
        {{0xC005FFF3u, 0xA0000000u}, DoPush},                   // arguments
        {{0xC005FFFFu, 0x00000000u}, DoPush},                   // instance and index from the stack
        {{0xC0000000u, 0, 0}, DoPushConstant8},
        {{0xC0020000u, 7}, DoPushConstant4},
        {{0xC0060000u, 7}, DoPush},                             // a string
        {{0x07520000u}, DoConvIntToVar},
        {{0x07500000u}, DoConvRealToVar},
        {{0x07520100u}, DoConv},
        {{0xC0000000u, 0}, DoTruncated},  // the 8-byte operand runs past the end
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words[0]);
        Buffer b(Words(row.words));
        b.vm.Prepare();
        EXPECT_EQ(b.Routine(0), row.routine);
    }
}

// Each branch gets its target's instruction index and position; one whose target leaves the code
// or lands inside an instruction gets neither and no shape of the loop: its routine reports it.
TEST(VMPrepare, BranchTargetsArePreparedOrLeftToTheRoutine) {
    // 0: b +3 (to 12); 4: bt +100; 8: bf -3 (to -4); 12: push.d with its operand (12 bytes);
    // 24: b -2 (to 16, inside the push); 28: bt -7 (to 0); 32: popz.i.
    Buffer b(Words({0xB6000003u, 0xB7000064u, 0xB87FFFFDu, 0xC0000000u, 0, 0x3FF00000u, 0xB67FFFFEu, 0xB77FFFF9u,
                    0x9E020000u}));
    b.vm.Prepare();
    ASSERT_EQ(b.vm.instructionCount, 7);
    struct Row {
        int index;
        VMRoutine routine;
        int32_t targetIndex, targetPosition;
    };
    const std::vector<Row> rows = {
        {0, DoBranch, 3, 12}, {1, DoBranchTrue, -1, -1}, {2, DoBranchFalse, -1, -1},
        {4, DoBranch, -1, -1}, {5, DoBranchTrue, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(b.Routine(row.index), row.routine);
        EXPECT_EQ(b.vm.branchIndexes[2 * row.index], row.targetIndex);
        EXPECT_EQ(b.vm.branchIndexes[2 * row.index + 1], row.targetPosition);
        if (row.targetIndex < 0)
            EXPECT_EQ(b.vm.fastOps[row.index], VM_FAST_NONE);
        else
            EXPECT_NE(b.vm.fastOps[row.index], VM_FAST_NONE);
    }
}

// A code entry is a slice of the data file (or a debugger's block): the bytes after it belong to
// the next entry. An entry ending in a word with the operand bit on a type without operand bytes
// (a ret or exit of type e, pushes and a pop of such types) is prepared from its own bytes alone:
// here the page after it cannot be read.
TEST(VMPrepare, AnEntryIsPreparedFromItsOwnBytesAlone) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* pages = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    const struct {
        const char* name;
        uint32_t last;
    } rows[] = {
        {"ret", 0xDC0F0000u}, {"exit", 0xDD0F0000u}, {"push.l of type e", 0xC10F0000u}, {"push.b of type e", 0xC30F0000u},
        {"pop of type ~", 0x45080000u}, {"push of type u", 0xC0090000u},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> bytes = Words({0x840F0001u, row.last});  // push.i 1 first
        uint8_t* entry = pages + page - bytes.size();
        std::memcpy(entry, bytes.data(), bytes.size());
        VMBuffer vm;
        vm.code = entry;
        vm.length = static_cast<int32_t>(bytes.size());
        vm.locals = 1;
        vm.Prepare();
        EXPECT_EQ(vm.instructionCount, 2);
    }
    munmap(pages, 2 * page);
}

TEST(VMDebugInfo, FindsThePairOfAPosition) {
    const std::vector<uint8_t> pairs = Words({0, 0, 8, 12, 20, 30});
    VMBuffer info;
    info.code = pairs.data();
    info.length = static_cast<int32_t>(pairs.size());
    const int32_t expected[] = {0, 0, 0, 1, 1, 1, 2, 2};
    const int32_t positions[] = {0, 4, 7, 8, 12, 19, 20, 400};
    for (int i = 0; i < 8; ++i) {
        const VMDebugPair* p = VM_FindDebugEntry(&info, positions[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p - reinterpret_cast<const VMDebugPair*>(pairs.data()), expected[i]) << positions[i];
    }
    const std::vector<uint8_t> late = Words({8, 0});
    info.code = late.data();
    info.length = 8;
    EXPECT_EQ(VM_FindDebugEntry(&info, 4), nullptr);
    EXPECT_EQ(VM_FindDebugEntry(nullptr, 4), nullptr);
}

TEST(VMDebugInfo, LinesAndLineTexts) {
    const char* source = "a\nbb\nccc";
    VMDebugPair at{0, 6};
    EXPECT_EQ(VM_LineOfDebugEntry(&at, source, nullptr), 3);
    EXPECT_STREQ(VM_SourceLineText(&at, source), "ccc");
    VMDebugPair first{0, 0};
    EXPECT_EQ(VM_LineOfDebugEntry(&first, source, nullptr), 1);
    EXPECT_STREQ(VM_SourceLineText(&first, source), "a");
    VMDebugPair past{0, 99};
    EXPECT_EQ(VM_LineOfDebugEntry(&past, source, nullptr), 3);
    EXPECT_EQ(VM_LineOfDebugEntry(nullptr, source, nullptr), -1);
    EXPECT_STREQ(VM_SourceLineText(nullptr, source), "<unknown source line>");
    // A "#line" directive one character into a line renames and renumbers.
    char* name = nullptr;
    VMDebugPair directive{0, 5};
    // The directive's own newline is not counted: the line before it is number - 1.
    EXPECT_EQ(VM_LineOfDebugEntry(&directive, "x\n #line scr_move 10\ny", &name), 9);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "scr_move");
    delete[] name;
}

// ----- the listing -----

class VMListing : public VMFixture {
protected:
    // The code record lives until the test ends: a record left over would stay on the code list
    // that later tests count.
    std::unique_ptr<CCode> code_;
    std::string Listing(const std::string& entry, const VMBuffer** buffer = nullptr) {
        code_ = std::make_unique<CCode>(EntryIndex(entry), 0);
        const CCode* code = code_.get();
        if (buffer) *buffer = code->bytecode;
        TErrStreamConsole console;
        VM_Disassemble(entry.c_str(), code->bytecode, &console);
        return console.Text();
    }
    // The built-in's registry index as the listing prints the operand (four bytes, low first):
    // it depends on what registered before the test's own built-ins.
    static std::string CallOperand(const char* name) {
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id));
        char text[16];
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x", id & 0xFF, (id >> 8) & 0xFF, (id >> 16) & 0xFF, (id >> 24) & 0xFF);
        return text;
    }
    static std::string Masked(const std::string& listing) { return std::regex_replace(listing, std::regex(R"(^\[[0-9a-f]+\])", std::regex::multiline), "[addr]"); }
};

TEST_F(VMListing, PrintsEveryInstructionShape) {
    // The instructions after the exit are listed, never run.
    Load(R"(
.code main
    exit.i
    push.i 7
    push.d 2.5
    push.s "hi"
    push.b true
    push.l 9
    push.e -2
    pop.v.v local.t
    push.v self.hp
    push.v stack.hp[]
    add.v.d
    set.i.i eq
    call.i out 1
    bf end
    conv.i.v
    dup.v imm=0
end:
    ret.v
)");
    const std::string expected =
        "[addr] 00000000 : 0000029d                 exit.i    \n"
        "[addr] 00000004 : 000002c007000000         push.i    7\n"
        "[addr] 0000000c : 000000c00000000000000440 push.d    2.500000\n"
        "[addr] 00000018 : 000006c002000000         push.s    \"hi\"\n"
        "[addr] 00000020 : 000004c001000000         push.b    true\n"
        "[addr] 00000028 : 000003c00900000000000000 push.l    9\n"
        "[addr] 00000034 : feff0fc0                 push.e    -2\n"
        "[addr] 00000038 : f9ff5545a08601a0         pop.v.v   $t$\n"
        "[addr] 00000040 : ffff05c0a08601a0         push.v    $hp$\n"
        "[addr] 00000048 : 000005c0a0860100         push.v    $unknown$\n"
        "[addr] 00000050 : 0000050c                 add.v.d   \n"
        "[addr] 00000054 : 00032215                 set.i.i   \n"
        "[addr] 00000058 : 010002d9" + CallOperand("out") + "         call.i    out\n"
        "[addr] 00000060 : 030000b8                 bf        0x0000006c\n"
        "[addr] 00000064 : 00005207                 conv.i.v  \n"
        "[addr] 00000068 : 00000586                 dup.v     \n"
        "[addr] 0000006c : 0000059c                 ret.v     \n";
    const VMBuffer* buffer = nullptr;
    const std::string listing = Listing("main", &buffer);
    EXPECT_EQ(Masked(listing), expected);

    // Listing -> assembler -> listing: the same bytes, the same text.
    std::vector<uint8_t> again;
    std::string error;
    ASSERT_TRUE(bytecode::FromListing(listing, &again, &error)) << error;
    EXPECT_EQ(again, std::vector<uint8_t>(buffer->code, buffer->code + buffer->length));
    VMBuffer copy;
    copy.code = again.data();
    copy.length = static_cast<int32_t>(again.size());
    TErrStreamConsole console;
    VM_Disassemble("main", &copy, &console);
    EXPECT_EQ(Masked(console.Text()), expected);
}

TEST_F(VMListing, UnknownOpcodesAndMismatchedListings) {
    const std::vector<uint8_t> bytes = {0x00, 0x00, 0x00, 0x1F};
    VMBuffer b;
    b.code = bytes.data();
    b.length = 4;
    TErrStreamConsole console;
    VM_Disassemble("x", &b, &console);
    EXPECT_EQ(Masked(console.Text()), "[addr] 00000000 : 0000001f                 unknown.d.d\n");
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(bytecode::FromListing("[0] 00000000 : 0000059c                 popz.v\n", &out, &error));
    EXPECT_NE(error.find("does not match opcode ret"), std::string::npos) << error;
}

}  // namespace
