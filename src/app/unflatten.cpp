// unflatten.cpp - the one-time move of files whose names carry their folders as '@' (a@b@c)
// into those folders (a/b/c), in the folder the process started in, done before the first
// look-up that could see it (the file layer sets it off).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>
#include <vector>

#include "app/shell.h"

namespace {

// The parts of a flattened name; empty when a part could leave the folder or is no name.
std::vector<std::string> Parts(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = name.find('@', start);
        std::string part = name.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) return {};
        parts.push_back(part);
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Plain files only: folders, links, hidden and read-only files stay where they are.
bool Movable(const std::filesystem::path& path, const std::string& name) {
    struct stat st;
    if (name.empty() || name[0] == '.') return false;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return (st.st_mode & S_IWUSR) != 0;
}

}  // namespace

bool Runner_MoveFlattenedFile(const std::filesystem::path& folder, const std::string& name) {
    if (name.find('@') == std::string::npos || !Movable(folder / name, name)) return false;
    const std::vector<std::string> parts = Parts(name);
    if (parts.size() < 2) return false;
    std::filesystem::path target = folder;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        target /= parts[i];
        // Every step must be a real folder (never a link that could lead out of the game's folder).
        struct stat st;
        if (lstat(target.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
        } else if (mkdir(target.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
    }
    target /= parts.back();
    // Never over an existing file: a rename that refuses to replace, or where the file system
    // cannot do that, a hard link (which fails when the target exists) and the old name removed.
    const std::filesystem::path source = folder / name;
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(source.c_str(), target.c_str()) != 0) return false;
    unlink(source.c_str());
    return true;
}

void Runner_UnflattenFiles(const std::filesystem::path& folder) {
    // Runs at every start over a folder that may hold many files and none to move: the entries'
    // names are read as they are, with no path made for each.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::strchr(entry->d_name, '@')) names.emplace_back(entry->d_name);
        closedir(dir);
    }
    for (const std::string& name : names) Runner_MoveFlattenedFile(folder, name);
}
