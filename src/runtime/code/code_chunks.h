// code_chunks.h - readers of the code chunks of the data file (CODE, STRG, FUNC, VARI, SCPT, GLOB,
// ZPEN): every record is checked against its chunk and the file, decoded into owned structures, and
// the bytecode's call and variable references are patched in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/code/data_image.h"

struct StringRecord;

// One CODE entry, decoded and checked.
struct CodeEntryInfo {
    const char* name = nullptr;   // inside the image
    size_t bytecodeOffset = 0;    // file offset of the first instruction
    int32_t length = 0;           // bytes
    uint16_t locals = 0;
    uint16_t argumentWord = 0;
    uint32_t entryOffset = 0;     // non-zero: shares another entry's bytecode
};

// What the loader keeps of the code chunks.
struct CodeChunkState {
    const DataImage* image = nullptr;         // the image the entries point into
    bool sawCode = false;
    std::vector<CodeEntryInfo> entries;       // CODE (kept when the build is not compiled)
    std::vector<const char*> strings;         // STRG
    std::vector<int32_t> globalInitCodes;     // GLOB
    std::vector<int32_t> gameEndCodes;        // ZPEN
    int32_t variGlobals = 0;                  // VARI head: global variable count
    int32_t variInstances = 0;                // VARI head: instance variable count
    uint32_t variMaxLocals = 0;               // VARI head: slot count of the interpreter's locals
};
extern CodeChunkState g_CodeChunks;
void CodeChunks_Reset();

// The record of STRG text `index`, made at its first use and shared by every value taken from it;
// the table keeps one reference until the texts go (a reset or a new STRG chunk). Null for an
// index outside the table or a missing text. The caller gets no reference of its own.
StringRecord* CodeChunks_StringRecord(uint32_t index);

// The old-to-new opcode table of the code remap (index: old operation number).
extern const uint8_t kOldOpcodeMap[32];
// Operand bytes after an instruction word, by its first type code.
int32_t VM_OperandSize(int32_t type);

// Each reader reports a damaged chunk or an unknown name through the load-failure path and then
// answers false (the path normally ends the process).
bool Code_Load(const DataImage& image, const DataChunk& chunk);
bool Code_LoadBytecode(DataImage& image, const DataChunk& chunk);
// The names of a CODE chunk's entries in order (texts inside the image).
bool Code_EntryNames(const DataImage& image, const DataChunk& chunk, std::vector<const char*>* names);
bool Code_RemapOldOpcodes(DataImage& image, size_t offset, size_t length);
bool STRG_Load(const DataImage& image, const DataChunk& chunk);
bool FUNC_Load(DataImage& image, const DataChunk& chunk);
bool VARI_Load(DataImage& image, const DataChunk& chunk);
bool Script_Load(const DataImage& image, const DataChunk& chunk);
bool CodeList_Load(const DataImage& image, const DataChunk& chunk, std::vector<int32_t>* out);

// The load-failure path: shows the text as a fatal error, then ends the process with exit code 1,
// or the game when another game launched this run.
[[gnu::format(printf, 1, 2)]] void Load_Fail(const char* format, ...);
// The data file being loaded, as its load messages name it (set when the file is read).
void Load_SetDataFileName(const std::string& name);
const std::string& Load_DataFileName();
// Why the bytecode twin beside the runner was passed over for the data file being loaded ("" when
// it was not): a refusal of that file for holding no bytecode names it.
void Load_SetPassedOverTwin(const std::string& why);
const std::string& Load_PassedOverTwin();
// A chunk that is damaged: "Error on load\nData file is damaged: <chunk>: <what>\n".
void Load_Damaged(const DataChunk& chunk, const char* what);
