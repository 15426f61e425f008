// Zip extraction: entries land under the folder in the save area, empty entries are skipped,
// entries naming a place outside the folder are refused, and a missing archive answers -1.
#include <gtest/gtest.h>
#include <zip.h>

#include <utility>
#include <vector>

#include "data/file/file_area_fixture.h"
#include "world/run_command.h"

namespace {

class RunUnzipTest : public FileAreaFixture {
protected:
    // Writes an archive with these (name, contents) entries; a name ending in '/' is a folder.
    std::string MakeArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
        const std::string path = root + "/test.zip";
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(zip, nullptr);
        for (const auto& [name, bytes] : entries) {
            if (!name.empty() && name.back() == '/') {
                zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8);
                continue;
            }
            zip_source_t* src = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
            EXPECT_GE(zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0) << name;
        }
        EXPECT_EQ(zip_close(zip), 0);
        return path;
    }
};

TEST_F(RunUnzipTest, EntriesAreWrittenUnderTheFolder) {
    const std::string big(200000, 'z');  // more than one read
    const std::string archive =
        MakeArchive({{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.bin", big}, {"empty.txt", ""}});
    EXPECT_EQ(Run_Unzip(archive.c_str(), "out"), 4);
    EXPECT_EQ(Get(save + "out/a.txt"), "alpha");
    EXPECT_EQ(Get(save + "out/sub/b.bin"), big);
    EXPECT_EQ(Get(save + "out/empty.txt"), "<missing>");
}

TEST_F(RunUnzipTest, EntriesOutsideTheFolderAreRefused) {
    const std::string archive = MakeArchive({{"../escape.txt", "x"},
                                             {"/abs.txt", "x"},
                                             {"sub/../../up.txt", "x"},
                                             {"..\\back.txt", "x"},
                                             {"C:\\drive.txt", "x"},
                                             {"ok..name.txt", "kept"},
                                             {"..hidden", "kept too"}});
    EXPECT_EQ(Run_Unzip(archive.c_str(), "out"), 7);
    EXPECT_EQ(Get(save + "out/ok..name.txt"), "kept");
    EXPECT_EQ(Get(save + "out/..hidden"), "kept too");
    for (const char* escaped : {"escape.txt", "up.txt", "back.txt", "out/abs.txt", "out/C:/drive.txt"}) {
        EXPECT_EQ(Get(save + escaped), "<missing>") << escaped;
        EXPECT_EQ(Get(root + "/" + escaped), "<missing>") << escaped;
    }
    EXPECT_NE(Console().find("UNZIP: Refused entry outside the target folder: ../escape.txt\n"), std::string::npos);
}

TEST_F(RunUnzipTest, AMissingArchiveAnswersMinusOne) {
    EXPECT_EQ(Run_Unzip((root + "/none.zip").c_str(), "out"), -1);
    EXPECT_NE(Console().find("Unable to open " + root + "/none.zip for decompression\n"), std::string::npos);
}

}  // namespace
