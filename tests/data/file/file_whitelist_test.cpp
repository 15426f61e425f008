// The file whitelists: a folder entry holds every path below it (and nothing that only shares
// its first letters); a file entry allows that one path and is no folder for the folder test.
#include <gtest/gtest.h>

#include "data/file/file_names.h"

namespace {

TEST(FileWhitelist, FolderEntriesHoldPathsBelowThemAndFileEntriesOnlyThemselves) {
    LoadSave_Init();
    FileWhitelist_Add(FILE_WHITELIST_READ, "/srv/items/");
    FileWhitelist_Add(FILE_WHITELIST_READ, "/srv/notes.txt");
    struct Case {
        const char* path;
        bool inFolder, allowed;
    };
    const Case cases[] = {
        {"/srv/items/a.png", true, true},  {"/srv/items/deep/b.png", true, true}, {"/srv/itemsx/a.png", false, false},
        {"/srv/notes.txt", false, true},   {"/srv/notes.txt.bak", false, false},  {"/srv/other.txt", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileWhitelist_InFolder(FILE_WHITELIST_READ, c.path), c.inFolder) << c.path;
        EXPECT_EQ(FileWhitelist_Allows(FILE_WHITELIST_READ, c.path), c.allowed) << c.path;
        EXPECT_FALSE(FileWhitelist_Allows(FILE_WHITELIST_WRITE, c.path)) << c.path;
    }
    EXPECT_FALSE(FileWhitelist_InFolder(FILE_WHITELIST_READ, nullptr));
    LoadSave_Shutdown();
}

}  // namespace
