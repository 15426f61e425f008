// game_file_check.h - why a game file cannot be played, told before anything opens it: a FIFO
// would block the open for ever, and "cannot read" alone leaves the player guessing.
#pragma once

#include <string>

enum class GameFileState {
    kPlayable,
    kEmpty,         // a regular file that opens, of no bytes
    kMissing,       // nothing of that name
    kDanglingLink,  // a symbolic link to nothing
    kFolder,
    kNotRegular,    // a FIFO, a device or a socket
    kUnreadable,    // there, but it does not open for reading (permissions...)
};

// The state of `path`; for every state but kPlayable, `reason` (when given) says it in a few
// words ("not found", "a folder, not a file", "Permission denied"...).
GameFileState GameFile_Check(const std::string& path, std::string* reason);
