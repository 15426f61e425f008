// code_chunks.h - writers of the code chunks (GEN8 head, CODE, FUNC, VARI, SCPT, GLOB, ZPEN) on top of
// the data-file writer, with the FUNC and VARI occurrence chains threaded through the bytecode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/writer.h"

namespace datafile {

// The header words the code loader reads; the rest of the 132-byte head is zero.
struct HeaderInfo {
    uint8_t formatVersion = 15;  // above 14: the newer code format
    uint32_t majorVersion = 2;   // payload offset 44
    uint32_t optionFlags = 2;    // payload offset 68; bit 15 the generational collector
    std::string projectName = "Test";
};
void WriteHeader(Writer& w, const HeaderInfo& info);

struct CodeEntry {
    CodeEntry(std::string n, std::vector<uint8_t> code = {}, uint16_t localCount = 0, uint16_t arguments = 0,
              int parentEntry = -1, uint32_t offset = 0)
        : name(std::move(n)), bytecode(std::move(code)), locals(localCount), argWord(arguments),
          parent(parentEntry), entryOffset(offset) {}
    std::string name;
    std::vector<uint8_t> bytecode;  // ignored when parent >= 0
    uint16_t locals = 0;
    uint16_t argWord = 0;           // low 13 bits arguments, top 3 code flags
    int parent = -1;                // newer format: share the bytecode of this entry
    uint32_t entryOffset = 0;       // newer format: start inside the shared bytecode
};

// One instruction that takes part in a chain: entry index and the instruction's byte offset in
// that entry's bytecode. The operand word after the instruction carries the chain's distance.
struct Occurrence {
    int entry = 0;
    int32_t offset = 0;
};

struct FuncRecord {
    FuncRecord(std::string n, std::vector<Occurrence> occ = {}, std::optional<uint32_t> count = {},
               std::optional<uint32_t> first = {})
        : name(std::move(n)), occurrences(std::move(occ)), countOverride(count), firstOverride(first) {}
    std::string name;
    std::vector<Occurrence> occurrences;     // chain order; may run backwards
    std::optional<uint32_t> countOverride;   // damaged files: a count that disagrees with the chain
    std::optional<uint32_t> firstOverride;   // damaged files: a raw first-occurrence offset
};

struct VariRecord {
    VariRecord(std::string n, int32_t s, int32_t i, std::vector<Occurrence> occ = {},
               std::optional<uint32_t> count = {}, std::optional<uint32_t> first = {})
        : name(std::move(n)), scope(s), id(i), occurrences(std::move(occ)), countOverride(count), firstOverride(first) {}
    std::string name;
    int32_t scope = -1;  // newer format only
    int32_t id = 0;      // newer format only
    std::vector<Occurrence> occurrences;
    std::optional<uint32_t> countOverride;
    std::optional<uint32_t> firstOverride;
};

struct ScriptLocals {
    std::string script;
    std::vector<std::string> names;
};

struct ScriptRecord {
    std::string name;
    uint32_t codeIndex = 0;
};

// Writes chunks in any order the caller chooses; FUNC and VARI refer to the CODE entries
// written by Code(), so Code() must come first in the caller's program (not in the file).
class CodeChunkWriter {
public:
    CodeChunkWriter(Writer& w, bool newFormat) : m_w(w), m_newFormat(newFormat) {}

    // Writes CODE now. Chains may point into any entry.
    void Code(const std::vector<CodeEntry>& entries);
    // Reserves the bytecode labels without writing CODE (FUNC/VARI before CODE in the file);
    // Code() binds them later.
    void DeclareCode(size_t entryCount);
    void Func(const std::vector<FuncRecord>& records, const std::vector<ScriptLocals>& locals = {});
    void Vari(uint32_t globals, uint32_t instances, uint32_t maxLocals, const std::vector<VariRecord>& records);
    // Old format VARI: 12-byte records of name, count, first occurrence.
    void VariOld(const std::vector<VariRecord>& records);
    // Empty optional slots are written as offset 0.
    void Scripts(const std::vector<std::optional<ScriptRecord>>& scripts);
    void CodeList(const char* tag, const std::vector<int32_t>& codeIndexes);

    // The file offset of an instruction (for expectations in tests).
    Ref At(const Occurrence& o) const;

private:
    void Chain(const std::vector<Occurrence>& occ, uint32_t mask);
    void ChainHead(const std::vector<Occurrence>& occ, std::optional<uint32_t> count, std::optional<uint32_t> first);

    Writer& m_w;
    bool m_newFormat;
    std::vector<Label> m_code;  // bytecode start of every entry (the parent's for shared bytecode)
};

// Instruction words: opcode byte, two type nibbles, 16-bit immediate.
constexpr uint32_t Instr(uint8_t opcode, uint8_t type1, uint8_t type2 = 0, uint16_t imm = 0) {
    return (uint32_t(opcode) << 24) | (uint32_t(type2 & 15) << 20) | (uint32_t(type1 & 15) << 16) | imm;
}

}  // namespace datafile
