// confined_files.h - opening and changing a resolved path through folder descriptors. A path that
// lies in one of the runner's areas (the save area, the game folder, the launching game's folder)
// is walked down from that area's own folder, opened at the moment of the use, and no step may
// lead out of the area: a folder swapped for a link to outside between a check and the use never
// takes the use there. Links that stay inside are followed. Elsewhere (the sandbox switched off, a
// whitelisted file outside every area) a path is used as named.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A descriptor that is closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// The folder that holds a path's last step, opened, and that step's name.
struct FolderEntry {
    FileDescriptor folder;
    std::string name;
};

// Opens the path with open(2)'s flags and mode; -1 with errno when it does not open. A way that
// leads out of the path's area gives EXDEV, and the console's refusal line names the path.
int Confined_Open(const std::string& path, int flags, mode_t mode = 0666);
// Opens the folder that holds the path's last step (as a place to work in, O_PATH), the missing
// folders on the way made when `makeFolders` (the save area too, when it is missing); false, errno
// set, when it cannot be opened or leads out (said as above). An area itself has no entry to work
// on: false (EINVAL).
bool Confined_OpenFolderOf(const std::string& path, bool makeFolders, FolderEntry* out);
// As Confined_OpenFolderOf, for a write to the path: when its last step is a link, the folder and
// name of the file it leads to (through every link on the way, none leading out of the area:
// EXDEV, said), so that the write replaces the link's target and the link stays.
bool Confined_OpenWriteTarget(const std::string& path, bool makeFolders, FolderEntry* out);
// Makes the folder and the missing ones above it, inside its area; true when it is a folder then.
bool Confined_MakeFolders(const std::string& path);
// False when, by what lies on the disk now, the path leads out of `area` (a folder with a trailing
// '/' that the path lies in by its text), or a loop of links stands on its way; a step that is not
// there yet is no way out. Says nothing.
bool Confined_StaysInside(const std::string& path, const std::string& area);

// Puts the file `from` in the open folder under the name `to` there in one step, as renameat(2)
// does: at every moment the name holds its old file or the new one. Where the name holds a file
// already, the two are exchanged and the old one removed: a rename over a file makes some file
// systems write the new file's bytes to the disk first, which costs milliseconds a game that saves
// each frame cannot give. False, errno set, when it was not put there.
bool Confined_ReplaceAt(int folder, const std::string& from, const std::string& to);

// The names in the open folder ("." and ".." left out), read through a descriptor of its own;
// false when it cannot be read.
bool Confined_ListFolder(int folder, std::vector<std::string>* names);

// The refusal line of a use that would have gone to `path`.
void Confined_SayRefused(const std::string& path);
