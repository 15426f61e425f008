// code_chunks.cpp - the code chunk readers: checked decoding, the old-opcode remap and the patching
// of the FUNC and VARI occurrence chains.
#include "runtime/code/code_chunks.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/code/code.h"
#include "runtime/code/code_format.h"
#include "runtime/support/error.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/load_log.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_names.h"
#include "runtime/value/value.h"

// Turns the code, string, function and variable chunks of the data file into checked tables, and
// writes function and variable ids into the bytecode in place. A CODE reader has to run first: it
// records the byte ranges that hold bytecode, and the chain walk behind FUNC_Load and VARI_Load
// stays inside them, so without ranges a non-zero occurrence count fails. Results gather in
// g_CodeChunks, whose names and texts point into the image, which must therefore outlive them.
// Failures go through Load_Fail and come back as false where the run goes on. CodeChunks_Reset
// drops tables, ranges and string records together.
CodeChunkState g_CodeChunks;

// Indexed by the low five bits of an old instruction's top byte. Old operations 17 to 22 all
// become 21, so the remap has to keep which one it was in another byte. Applying the map twice
// does damage: 1 becomes 5, and a second pass would turn that 5 into 9.
const uint8_t kOldOpcodeMap[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                   20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

namespace {

// Byte ranges of bytecode in the file; chains may only touch words inside one of them.
std::vector<std::pair<size_t, size_t>> g_bytecodeRanges;

// The records of the STRG texts made so far (null where none was asked for), by index. Never
// destroyed: records still listed at exit stay reachable.
std::vector<StringRecord*>& StringRecords() {
    static auto* records = new std::vector<StringRecord*>;
    return *records;
}

// The texts' records go with the texts: values that took one keep it through their own reference.
void ReleaseStringRecords() {
    for (StringRecord* rec : StringRecords()) StringRecord::Release(rec);
    StringRecords().clear();
}

// Set in an instruction word that an operand follows; bits 16 to 19 of the word then hold the type
// code that VM_OperandSize turns into a length.
constexpr uint32_t kOperandBit = 1u << 30;
// Name offset 4, length 4, locals 2, argument word 2, relative start 4, entry offset 4. The old
// record has only the first two fields, hence its 8-byte head.
constexpr size_t kNewCodeRecord = 20;

// The ranges are sorted by start: the candidate is the last range starting at or before offset.
bool InBytecode(size_t offset, size_t length) {
    // Pairs sort by start and then by end, so among ranges with the same start the candidate is
    // the longest one.
    auto it = std::upper_bound(g_bytecodeRanges.begin(), g_bytecodeRanges.end(), offset,
                               [](size_t o, const std::pair<size_t, size_t>& r) { return o < r.first; });
    if (it == g_bytecodeRanges.begin()) return false;
    --it;
    // The first test keeps the unsigned subtraction from wrapping. For a range of 100 to 120,
    // offset 112 with length 8 fits exactly, while offset 113 leaves 7 bytes and is refused.
    return offset <= it->second && length <= it->second - offset;
}

// Serves as a ceiling for occurrence counts. Ranges that overlap are counted once each, so the sum
// can exceed the distinct bytes, which only loosens the ceiling.
size_t BytecodeBytes() {
    size_t total = 0;
    for (const auto& r : g_bytecodeRanges) total += r.second - r.first;
    return total;
}

// The result is false in every case, so a reader can report and leave in one return statement. The
// index is the record's position in its list, counted from 0.
bool DamagedAt(const DataChunk& chunk, const char* what, long index) {
    char text[256];
    std::snprintf(text, sizeof text, "%s %ld", what, index);
    Load_Damaged(chunk, text);
    return false;
}

// Steps over the instructions of [offset, offset + length): every operand must end inside.
bool StepInstructions(const DataImage& image, size_t offset, size_t length) {
    // pos never passes length, so each length - pos below is a true count of the bytes left. A
    // word with the operand bit and type code 0 advances 4 + 8 = 12 bytes. An empty range succeeds
    // without a read.
    size_t pos = 0;
    while (pos < length) {
        uint32_t word;
        if (length - pos < 4 || !image.ReadU32(offset + pos, &word)) return false;
        pos += 4;
        if (word & kOperandBit) {
            const size_t operand = static_cast<size_t>(VM_OperandSize((word >> 16) & 15));
            if (length - pos < operand) return false;
            pos += operand;
        }
    }
    return true;
}

// Decodes and checks every CODE record against the chunk.
bool DecodeCode(const DataImage& image, const DataChunk& chunk, std::vector<CodeEntryInfo>* out) {
    out->clear();
    ChunkCursor c(image, chunk);
    uint32_t count;
    // Each entry is a 4-byte file offset, so this bound lets the loop read its offsets without
    // checking them again, and a huge count is refused before any work is done.
    if (!c.U32(&count) || count > c.Remaining() / 4) {
        Load_Damaged(chunk, "the entry list runs past the end of the chunk");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t rec = 0;
        c.U32(&rec);
        CodeEntryInfo e;
        uint32_t length = 0;
        // The head is checked as a whole before its fields are read, so the reads from rec on need
        // no checks of their own.
        const size_t head = g_CodeFormat.newFormat ? kNewCodeRecord : 8;
        if (rec < chunk.offset || rec > chunk.End() || chunk.End() - rec < head) return DamagedAt(chunk, "record outside the chunk: entry", i);
        uint32_t nameOffset = 0;
        image.ReadU32(rec, &nameOffset);
        if (!image.StringAt(nameOffset, &e.name)) return DamagedAt(chunk, "bad name of entry", i);
        image.ReadU32(rec + 4, &length);
        // The length is kept as int32_t and cast back to size_t by later code; a larger value
        // would turn negative here and enormous there.
        if (length > 0x7fffffffu) return DamagedAt(chunk, "bad bytecode length of entry", i);
        e.length = static_cast<int32_t>(length);
        if (g_CodeFormat.newFormat) {
            int32_t relative = 0;
            image.ReadU16(rec + 8, &e.locals);
            image.ReadU16(rec + 10, &e.argumentWord);
            image.ReadI32(rec + 12, &relative);
            image.ReadU32(rec + 16, &e.entryOffset);
            // The distance counts from its own field, 12 bytes into the record, and may be
            // negative: a record at 1000 holding -212 has its bytecode at 800. The sum is 64 bits
            // wide so that a start before the chunk shows as a small or negative number instead of
            // wrapping.
            const int64_t start = static_cast<int64_t>(rec) + 12 + relative;
            if (start < static_cast<int64_t>(chunk.offset) || start > static_cast<int64_t>(chunk.End()) ||
                length > chunk.End() - static_cast<size_t>(start))
                return DamagedAt(chunk, "bytecode outside the chunk: entry", i);
            e.bytecodeOffset = static_cast<size_t>(start);
            // An entry offset equal to the length is still accepted.
            if (e.entryOffset > length) return DamagedAt(chunk, "entry offset past the bytecode: entry", i);
        } else {
            // In the old format the bytecode follows the 8-byte head directly, and entryOffset
            // keeps its default of 0, so each old entry counts as the owner of its bytes.
            e.bytecodeOffset = rec + 8;
            if (length > chunk.End() - e.bytecodeOffset) return DamagedAt(chunk, "bytecode outside the chunk: entry", i);
        }
        out->push_back(e);
    }
    return true;
}

void IndexBytecode(const std::vector<CodeEntryInfo>& entries) {
    // Entries with a non-zero entryOffset share the bytes of another entry and add no range.
    // InBytecode does a binary search, so the sort has to follow the last insertion.
    g_bytecodeRanges.clear();
    for (const CodeEntryInfo& e : entries)
        if (e.entryOffset == 0) g_bytecodeRanges.emplace_back(e.bytecodeOffset, e.bytecodeOffset + static_cast<size_t>(e.length));
    std::sort(g_bytecodeRanges.begin(), g_bytecodeRanges.end());
}

// Reads the low `bits` bits as a two's complement number and ignores those above. With 28 bits,
// 0x0ffffff8 is flipped to 0x07fffff8, and taking away 0x08000000 leaves -8.
int32_t SignExtend(uint32_t value, int bits) {
    const uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return static_cast<int32_t>((value ^ sign) - sign);
}

// Walks one chain `count` times from `first`: each step reads the operand word after the
// instruction, writes the patched word and moves on by the distance it held.
template <typename Patch>
bool WalkChain(DataImage& image, const DataChunk& chunk, const char* name, uint32_t count, uint32_t first, Patch patch) {
    // A name without occurrences has no chain, so `first` is not looked at and may hold anything.
    if (count == 0) return true;
    // Each occurrence takes 8 bytes, an instruction word and its operand, so 80 bytes of bytecode
    // hold at most 10. The limit also bounds the work on a chain that loops back on itself.
    if (count > BytecodeBytes() / 8) {
        char text[320];
        std::snprintf(text, sizeof text, "occurrence count %u of %s exceeds the bytecode", count, name);
        Load_Damaged(chunk, text);
        return false;
    }
    // Signed and 64 bits wide, so a distance that leads back past the start of the file gives a
    // negative offset, which the loop refuses.
    int64_t o = first;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word;
        if (o < 0 || !InBytecode(static_cast<size_t>(o), 8) || !image.ReadU32(static_cast<size_t>(o) + 4, &word)) {
            char text[320];
            std::snprintf(text, sizeof text, "occurrence chain of %s leaves the bytecode", name);
            Load_Damaged(chunk, text);
            return false;
        }
        int32_t distance;
        // The patch receives the old word and must set the distance from it, because the write
        // destroys the link. A chain can therefore be walked only once per image, and a failure
        // midway leaves the earlier occurrences patched.
        image.WriteU32(static_cast<size_t>(o) + 4, patch(word, &distance));
        // From 400 with a distance of 16, the word at 404 is patched and the walk goes on at 416.
        // The distance of the last occurrence is added but never followed, so it need not lead
        // anywhere valid.
        o += distance;
    }
    return true;
}

void LoadLog(const char* format, int value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    Load_Log(text);
}

}  // namespace

void CodeChunks_Reset() {
    ReleaseStringRecords();
    g_CodeChunks = CodeChunkState{};
    g_bytecodeRanges.clear();
    // Local names are looked up by code name: a table of the code loaded before would name the
    // locals of a new code of the same name.
    Code_Variable_ForgetLocals();
}

StringRecord* CodeChunks_StringRecord(uint32_t index) {
    const auto& strings = g_CodeChunks.strings;
    // The index is checked against the texts, not the records, since the record table stays empty
    // until the first request.
    if (index >= strings.size() || !strings[index]) return nullptr;
    auto& records = StringRecords();
    if (records.size() != strings.size()) records.resize(strings.size(), nullptr);
    StringRecord*& rec = records[index];
    if (!rec) rec = StringRecord::New(strings[index]);
    return rec;
}

// StepInstructions and Code_RemapOldOpcodes both advance by this size; a wrong entry would make
// them take operand bytes for instructions. The mask keeps the index within the table for any
// argument.
int32_t VM_OperandSize(int32_t type) {
    static const int32_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return kSizes[type & 15];
}

// Text beyond 1023 characters is cut off. Callers still need a failure path after the call,
// because a run launched by another game can carry on from here.
void Load_Fail(const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Error_Show(text, true);
    Error_EndRun(1);
}

namespace {
std::string g_dataFileName;
std::string g_passedOverTwin;
}  // namespace

void Load_SetDataFileName(const std::string& name) { g_dataFileName = name; }
const std::string& Load_DataFileName() { return g_dataFileName; }
void Load_SetPassedOverTwin(const std::string& why) { g_passedOverTwin = why; }
const std::string& Load_PassedOverTwin() { return g_passedOverTwin; }

void Load_Damaged(const DataChunk& chunk, const char* what) {
    Load_Fail("Error on load\nData file is damaged: %s: %s\n", DataTag_Text(chunk.tag).c_str(), what);
}

bool Code_Load(const DataImage& image, const DataChunk& chunk) {
    Load_Log("Code_Load()\n");
    // Set before decoding, so it says that a CODE chunk was met, not that it was sound.
    g_CodeChunks.sawCode = true;
    g_CodeChunks.image = &image;
    std::vector<CodeEntryInfo> entries;
    if (!DecodeCode(image, chunk, &entries)) return false;
    IndexBytecode(entries);
    // With compiled scripts the link supplies the code entries; the list is kept for the interpreter.
    if (!Code_IsCompiledBuild()) g_CodeChunks.entries = entries;
    return true;
}

// Leaves the shared state alone: neither g_CodeChunks nor the bytecode ranges change. The names
// point into the image and so survive the local entry list. On failure the caller's list keeps its
// old content.
bool Code_EntryNames(const DataImage& image, const DataChunk& chunk, std::vector<const char*>* names) {
    std::vector<CodeEntryInfo> entries;
    if (!DecodeCode(image, chunk, &entries)) return false;
    names->clear();
    for (const CodeEntryInfo& e : entries) names->push_back(e.name);
    return true;
}

bool Code_LoadBytecode(DataImage& image, const DataChunk& chunk) {
    std::vector<CodeEntryInfo> entries;
    if (!DecodeCode(image, chunk, &entries)) return false;
    IndexBytecode(entries);
    g_CodeChunks.image = &image;
    // Only owners of bytecode are walked, which covers shared bytes once. The new format is merely
    // checked, while the old one is checked and rewritten entry by entry, so a failure leaves the
    // entries before it already remapped.
    for (size_t i = 0; i < entries.size(); ++i) {
        const CodeEntryInfo& e = entries[i];
        if (e.entryOffset != 0) continue;
        const bool ok = g_CodeFormat.newFormat ? StepInstructions(image, e.bytecodeOffset, static_cast<size_t>(e.length))
                                               : Code_RemapOldOpcodes(image, e.bytecodeOffset, static_cast<size_t>(e.length));
        if (!ok) return DamagedAt(chunk, "an instruction runs past the bytecode of entry", static_cast<long>(i));
    }
    if (!Code_IsCompiledBuild()) g_CodeChunks.entries = entries;
    return true;
}

bool Code_RemapOldOpcodes(DataImage& image, size_t offset, size_t length) {
    // Checking the whole range first means a bad range is refused with no word changed, and lets
    // the loop below read and step without checks.
    if (!StepInstructions(image, offset, length)) return false;
    size_t pos = 0;
    while (pos < length) {
        uint32_t word = 0;
        image.ReadU32(offset + pos, &word);
        const uint32_t oldTop = word >> 24;
        const uint32_t op = kOldOpcodeMap[oldTop & 31];
        // Replaces only the five operation bits, 24 to 28; the operand bit and the type code stay
        // as they were.
        uint32_t patched = (word & ~(31u << 24)) | (op << 24);
        // Keeps which of the six merged operations it was in bits 8 to 15, as old number minus 16.
        // For example 0x11000000, old operation 17, becomes 0x15000100.
        if (op == 21) patched = (patched & ~0xff00u) | (((oldTop - 16) & 0xff) << 8);
        image.WriteU32(offset + pos, patched);
        pos += 4;
        // The step uses the word as it was read, the same bits StepInstructions went by, so both
        // passes visit the same instructions.
        if (word & kOperandBit) pos += static_cast<size_t>(VM_OperandSize((word >> 16) & 15));
    }
    return true;
}

bool STRG_Load(const DataImage& image, const DataChunk& chunk) {
    Load_Log("ID_STRG\n");
    ChunkCursor c(image, chunk);
    uint32_t count;
    if (!c.U32(&count) || count > c.Remaining() / 4) {
        Load_Damaged(chunk, "the string list runs past the end of the chunk");
        return false;
    }
    std::vector<const char*> strings;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t rec = 0;
        c.U32(&rec);
        const char* text;
        // The record is the u32 length; the characters follow it.
        if (rec > UINT32_MAX - 4 || !image.StringAt(rec + 4, &text)) return DamagedAt(chunk, "bad string", i);
        strings.push_back(text);
    }
    // Records are found by index, so one left from the old table would be served for a different
    // new text. This waits until the whole list has decoded; a damaged chunk leaves the previous
    // texts and records in place.
    ReleaseStringRecords();
    g_CodeChunks.strings = std::move(strings);
    return true;
}

namespace {

bool LoadLocals(ChunkCursor& c, const DataChunk& chunk) {
    uint32_t scripts;
    if (!c.U32(&scripts)) return true;  // no locals part
    for (uint32_t i = 0; i < scripts; ++i) {
        uint32_t n;
        const char* script;
        // A local takes 8 bytes, 4 skipped and 4 for the name, so the count is bounded before a
        // vector of that size is allocated.
        if (!c.U32(&n) || !c.String(&script) || n > c.Remaining() / 8) return DamagedAt(chunk, "bad locals of script", i);
        std::vector<const char*> names(n);
        for (uint32_t j = 0; j < n; ++j)
            if (!c.Skip(4) || !c.String(&names[j])) return DamagedAt(chunk, "bad local name of script", i);
        Code_Variable_AddLocals(script, static_cast<int32_t>(n), names.data());
    }
    return true;
}

}  // namespace

bool FUNC_Load(DataImage& image, const DataChunk& chunk) {
    ChunkCursor c(image, chunk);
    uint32_t count;
    if (g_CodeFormat.newFormat) {
        if (!c.U32(&count) || count > c.Remaining() / 12) {
            Load_Damaged(chunk, "the function list runs past the end of the chunk");
            return false;
        }
    } else {
        if (chunk.length % 12 != 0) {
            Load_Damaged(chunk, "the length is not a whole number of records");
            return false;
        }
        // The old chunk has no count field and consists of 12-byte records alone: a length of 36
        // means 3 functions.
        count = chunk.length / 12;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* name;
        uint32_t occurrences, first;
        if (!c.String(&name) || !c.U32(&occurrences) || !c.U32(&first)) return DamagedAt(chunk, "bad function record", i);
        if (!name) return DamagedAt(chunk, "function record without a name", i);
        int id = -1;
        if (!Code_Function_Find(name, &id)) {
            Load_Fail("Error on load\nUnable to find function %s\n", name);
            id = -1;  // a run started by another game goes on with the negative result
        }
        // The id replaces the whole operand word, and the whole word is the distance, unlike
        // variable operands, which keep their top four bits.
        const uint32_t value = static_cast<uint32_t>(id);
        auto patch = [value](uint32_t word, int32_t* distance) {
            *distance = static_cast<int32_t>(word);
            return value;
        };
        if (!WalkChain(image, chunk, name, occurrences, first, patch)) return false;
    }
    // The cursor now stands just past the function records, where the locals part begins in the
    // new format.
    if (g_CodeFormat.newFormat) return LoadLocals(c, chunk);
    return true;
}

namespace {

bool ResolveVariable(const char* name, int32_t id) {
    if (id >= 0) return true;
    Error_Runtime("Error on load\nUnable to find variable %s\n", name);
    // Error_Runtime has ended the run (or the game); in capture mode it returns here.
    if (!g_ErrorSettings.launchedByGame) Process_Exit(1);
    return false;
}

uint32_t PatchVariable(uint32_t word, int32_t id, int distanceBits, int32_t* distance) {
    *distance = SignExtend(word, distanceBits);
    // The top four bits belong to the instruction's operand and survive; the id fills the lower
    // 28. With id 100005, the word 0xa0000010 gives a distance of 16 and becomes 0xa00186a5.
    return (word & 0xf0000000u) | (static_cast<uint32_t>(id) & 0x0fffffffu);
}

}  // namespace

// The largest slot whose variable id (100000 + slot) fits the 28 bits of an operand.
constexpr int32_t kMaxVariableSlot = 0x0fffffff - VARIABLE_SLOT_BASE;

bool VARI_Load(DataImage& image, const DataChunk& chunk) {
    Load_Log("VARI_Load()\n");
    // In the new format 32 bytes is the 12-byte head plus one 20-byte record, so the three head
    // reads below cannot run short.
    if (chunk.length < 32) return true;
    ChunkCursor c(image, chunk);
    if (!g_CodeFormat.newFormat) {
        if (chunk.length % 12 != 0) {
            Load_Damaged(chunk, "the length is not a whole number of records");
            return false;
        }
        for (uint32_t i = 0; i < chunk.length / 12; ++i) {
            const char* name;
            uint32_t occurrences, first;
            if (!c.String(&name) || !c.U32(&occurrences) || !c.U32(&first) || !name)
                return DamagedAt(chunk, "bad variable record", i);
            const int32_t id = Code_Variable_FindOrAdd(name);
            if (id < 0) {
                Load_Fail("Error on load\nUnable to find variable %s\n", name);
                return false;
            }
            auto patch = [id](uint32_t word, int32_t* distance) { return PatchVariable(word, id, 29, distance); };
            if (!WalkChain(image, chunk, name, occurrences, first, patch)) return false;
        }
        return true;
    }
    uint32_t globals, instances, maxLocals;
    c.U32(&globals);
    c.U32(&instances);
    c.U32(&maxLocals);
    // A head that gives no instance count is treated as having two, so instance slots 0 and 1 pass
    // the range check below.
    if (instances == 0) instances = 2;
    // A count is a request for memory: one far beyond the records the chunk holds is damage. A
    // game has a record per variable; the slack admits counts that run a little ahead of them.
    constexpr uint32_t kCountSlack = 1024;
    // A chunk of 2012 bytes has room for 100 records after its head, so each count may be at most
    // 1124.
    const uint32_t records = (chunk.length - 12) / 20;
    const uint32_t countLimit = records + kCountSlack;
    if (globals > countLimit || instances > countLimit || maxLocals > countLimit) {
        Load_Damaged(chunk, "variable counts out of range");
        return false;
    }
    g_CodeChunks.variGlobals = static_cast<int32_t>(globals);
    g_CodeChunks.variInstances = static_cast<int32_t>(instances);
    g_CodeChunks.variMaxLocals = maxLocals;
    LoadLog("got %d global variables\n", static_cast<int32_t>(globals));
    LoadLog("got %d instance variables\n", static_cast<int32_t>(instances));
    LoadLog("got %d local variables\n", static_cast<int32_t>(maxLocals));
    Code_Variable_Init(static_cast<int32_t>(globals), static_cast<int32_t>(instances), static_cast<int32_t>(maxLocals));
    // Defined before any record is read, so the name has this slot even if no record mentions it;
    // bind gives a looked-up record of that name the same slot.
    if (g_CodeFormat.generational) Code_Variable_Define("arguments", VARIABLE_SCOPE_INSTANCE, 10000000);
    // With one numbering of member names (bit 15) the globals take their names' slots after every
    // instance name is placed, and the looked-up names are bound after both.
    struct Record {
        const char* name;
        int32_t scope, slot;
        uint32_t occurrences, first;
    };
    std::vector<Record> globalsLater, lookupsLater;
    // Gets the id for one record, then patches its chain. A lookup slot is tested first, whatever
    // the scope; a global in generational format is placed by name and its recorded slot is not
    // used. The rest keep their recorded scope and slot.
    const auto bind = [&](const Record& r) {
        int32_t id;
        const bool arguments = g_CodeFormat.generational && std::strcmp(r.name, "arguments") == 0;
        if (r.slot == VARIABLE_SCOPE_LOOKUP)
            id = arguments ? Code_Variable_Define(r.name, VARIABLE_SCOPE_INSTANCE, 10000000)
                           : Code_Variable_Define(r.name, VARIABLE_SCOPE_LOOKUP, VARIABLE_SCOPE_LOOKUP);
        else if (g_CodeFormat.generational && r.scope == VARIABLE_SCOPE_GLOBAL)
            id = Code_Variable_DefineGlobalMember(r.name);
        else
            id = Code_Variable_Define(r.name, r.scope, r.slot);
        if (!ResolveVariable(r.name, id)) return false;
        auto patch = [id](uint32_t word, int32_t* distance) { return PatchVariable(word, id, 28, distance); };
        return WalkChain(image, chunk, r.name, r.occurrences, r.first, patch);
    };
    for (uint32_t i = 0; c.Remaining() >= 20; ++i) {
        uint32_t nameOffset = 0;
        image.ReadU32(c.Position(), &nameOffset);
        // A zero name offset ends the list early, so zero padding after the last record is not
        // read as variables. The offset is read without moving the cursor, which lets the String
        // call below take it again.
        if (nameOffset == 0) break;
        const char* name;
        int32_t scope = 0, slot = 0;
        uint32_t occurrences, first;
        c.String(&name);
        c.I32(&scope);
        c.I32(&slot);
        c.U32(&occurrences);
        c.U32(&first);
        if (!name) return DamagedAt(chunk, "bad name of variable record", i);
        if (scope == VARIABLE_SCOPE_GLOBAL && (slot < 0 || static_cast<uint32_t>(slot) >= globals))
            return DamagedAt(chunk, "global slot out of range: record", i);
        if (scope == VARIABLE_SCOPE_INSTANCE && slot != VARIABLE_SCOPE_LOOKUP &&
            (slot < 0 || static_cast<uint32_t>(slot) >= instances))
            return DamagedAt(chunk, "instance slot out of range: record", i);
        // Every id is 100000 + slot and is patched into 28 bits of the bytecode.
        if (slot != VARIABLE_SCOPE_LOOKUP && (slot < 0 || slot > kMaxVariableSlot))
            return DamagedAt(chunk, "slot out of range: record", i);
        // Range checks are done for every record before it is bound or put aside, so the two later
        // passes need none.
        const Record r{name, scope, slot, occurrences, first};
        if (g_CodeFormat.generational && slot == VARIABLE_SCOPE_LOOKUP)
            lookupsLater.push_back(r);
        else if (g_CodeFormat.generational && scope == VARIABLE_SCOPE_GLOBAL)
            globalsLater.push_back(r);
        else if (!bind(r))
            return false;
    }
    for (const std::vector<Record>* later : {&globalsLater, &lookupsLater})
        for (const Record& r : *later)
            if (!bind(r)) return false;
    // The globals' slots are their names' now: the global count covers every one of them.
    if (g_CodeFormat.generational) g_CodeChunks.variGlobals = std::max<int32_t>(g_CodeChunks.variGlobals, Code_Variable_GlobalCount());
    return true;
}

bool CodeList_Load(const DataImage& image, const DataChunk& chunk, std::vector<int32_t>* out) {
    ChunkCursor c(image, chunk);
    uint32_t count;
    if (!c.U32(&count) || count > c.Remaining() / 4) {
        Load_Damaged(chunk, "the code list runs past the end of the chunk");
        return false;
    }
    // Sized only after the count has passed, so a damaged list leaves the caller's vector
    // untouched. The earlier content is replaced, and a count of 0 empties it.
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i) c.I32(&(*out)[i]);
    return true;
}
