// game_file_check.cpp - looking at a game file with stat and a plain open before reading it.
#include "datafile/game_file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Classifies a path with stat before anything reads from it, and pairs each unplayable state with
// a short reason. The stat comes first so that only a regular file reaches the open; the open then
// proves read access, and the size is judged last. The optional reason is cleared at the start and
// filled by whichever branch fails.
GameFileState Say(GameFileState state, std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return state;
}

// readlink does not end its text with a zero, so the string is built from the returned length. A
// failure gives "?".
std::string LinkTarget(const std::string& path) {
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string("?");
}

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

}  // namespace

GameFileState GameFile_Check(const std::string& path, std::string* reason) {
    if (reason) reason->clear();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // Kept before lstat runs, since that call may overwrite errno.
        const int error = errno;
        struct stat link;
        // stat follows links and lstat does not, so the link itself can still be found here.
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return Say(GameFileState::kDanglingLink, reason, "a link to " + LinkTarget(path) + ", which is not there");
        if (error == ENOENT || error == ENOTDIR) return Say(GameFileState::kMissing, reason, "not found");
        return Say(GameFileState::kUnreadable, reason, std::strerror(error));
    }
    if (S_ISDIR(st.st_mode)) return Say(GameFileState::kFolder, reason, "a folder, not a file");
    if (!S_ISREG(st.st_mode))
        return Say(GameFileState::kNotRegular, reason, std::string(KindOf(st.st_mode)) + ", not a regular file");
    // A regular file: the open cannot block.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Say(GameFileState::kUnreadable, reason, std::strerror(errno));
    ::close(fd);
    if (st.st_size == 0) return Say(GameFileState::kEmpty, reason, "empty");
    return GameFileState::kPlayable;
}
