// assembler.h - the bytecode assembler: program text in the listing's own mnemonics and type
// letters, with labels, variable references and a string table, written as a data file through
// the data-file writer (CODE, SCPT, FUNC, VARI, GLOB, ZPEN and the pooled STRG).
//
// Program text, one statement a line (";" starts a comment):
//   .generational                     header option bit 15
//   .code NAME [args=N] [flags=N] [locals=N]
//   .script NAME                      a script-table entry for the current code entry
//   .glob                             the current code entry runs at game start
//   .zpen                             the current code entry runs at game end (once per line)
//   LABEL:
//   MNEMONIC[.T1[.T2]] [operands] [imm=N]
// Operands: numbers for typed pushes ("push.d 2.5", "push.i 7", "push.b true"), quoted texts for
// "push.s", labels for branches and with-statements ("popenv exit" leaves early, "pushenv L obj"
// takes an object value), "call.i NAME ARGC" ("#ID" for a raw function id), "call.v ARGC", comparison names lt le eq ne ge gt
// for "set", and variable references SCOPE.NAME with "[]" when an index lies on the stack:
// scopes self other all noone global builtin local localself stacktop indexed globalchain
// localchain unset, "stack" (instance on the stack), "stacklocal" (instance on the stack, the name
// a local of the entry: a local's element with the local scope pushed), "(N)" (object index or instance id),
// "arg.N" / "arg.N:LEVEL"; a name "@name" is a built-in variable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/writer.h"

namespace bytecode {

// What a whole game adds to its assembled code: its header settings (room order, game speed...)
// and chunks of its own (objects, rooms) written into the same file, whose event and creation
// code indexes are the assembled entries in the order of their ".code" lines.
struct GameParts {
    std::function<void(datafile::Gen8Info&)> header;
    // Chunks written right after the header, where a game's options and extensions stand (their
    // names must be known before the code's function list is bound).
    std::function<void(datafile::Writer&)> afterHeader;
    std::function<void(datafile::Writer&)> chunks;
};

// Assembles a whole program into a data file; false with a message naming the line on error.
bool Assemble(const std::string& source, std::vector<uint8_t>* file, std::string* error);
bool Assemble(const std::string& source, std::vector<uint8_t>* file, std::string* error, const GameParts& parts);

// Reads the listing of one code entry back into its bytecode (the bytes column is authoritative;
// each line's mnemonic must be the one its opcode byte names).
bool FromListing(const std::string& listing, std::vector<uint8_t>* bytecode, std::string* error);

}  // namespace bytecode
