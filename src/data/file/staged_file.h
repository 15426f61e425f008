// staged_file.h - a file a game writes through a stream while its name keeps what it held: the
// stream writes a temporary beside the name, which its publishing renames over the name in one
// step. An append to a file that is there writes the file itself instead, which only ever grows.
// A crash or a kill part-way leaves the name as it was (and at most the temporary beside it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "data/file/confined_files.h"

struct StagedFile {
    std::FILE* stream = nullptr;  // read and write: publishing may copy its bytes elsewhere
    std::string path;             // the resolved path whose name takes the content
    FileDescriptor folder;        // the folder the stream's file was made in, held open
    std::string name;             // the stream's file there: a temporary, or the name itself
    bool inPlace = false;         // an append to the file at the name
};

// Opens `out` for the resolved path: an append in place when asked and the file is there (the
// stream at its end), else a new, empty temporary beside the name. The missing folders inside the
// save area are made. False, errno set, when the stream's file cannot be made (a refusal is said).
bool StagedFile_Open(const std::string& path, bool appendInPlace, StagedFile* out);

// The whole content a writer's owner holds in memory, beside what went through its stream.
struct StagedContent {
    const void* bytes = nullptr;
    int64_t size = 0;
};

// Puts the stream's flushed content under the path's name: the temporary renamed over it (an
// append in place is there already), when it still lies in the folder the path leads to now.
// Otherwise (the name or its folder went, was renamed or replaced) the content is written there
// again as a whole-file write, folders made again: `whole` when given, else the stream's bytes.
// When `streamIncomplete` (a write through the stream failed), `whole` is written instead, and
// without it the name keeps what it held. The temporary is never left behind. The stream stays
// open. False (errno set) when the content could not be put under the name.
bool StagedFile_Publish(StagedFile* file, const StagedContent* whole, bool streamIncomplete);
