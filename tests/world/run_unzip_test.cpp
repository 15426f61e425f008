// Zip extraction: entries land under the folder in the save area, empty entries are skipped,
// entries naming a place outside the folder are refused, and a missing archive answers -1.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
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

// Entries are copied in pieces against a limit on everything one extraction writes: the entry
// that passes it is dropped whole, later ones are not written, and the answer is -1.
TEST_F(RunUnzipTest, AnArchiveUnpackingPastTheLimitStopsThere) {
    const std::string piece(300000, 'p');
    const std::string archive = MakeArchive({{"one.bin", piece}, {"two.bin", piece}, {"three.bin", "x"}});
    Run_SetUnzipLimit(500000);
    const int32_t answer = Run_Unzip(archive.c_str(), "out");
    Run_SetUnzipLimit(RUN_UNZIP_DEFAULT_LIMIT);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(Get(save + "out/one.bin"), piece);
    EXPECT_EQ(Get(save + "out/two.bin"), "<missing>");
    EXPECT_EQ(Get(save + "out/three.bin"), "<missing>");
    EXPECT_NE(Console().find("UNZIP: Stopped at two.bin: the archive unpacks to more than 500000 bytes\n"), std::string::npos);
    // Nothing of the dropped entry is left beside the kept one.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(save + "out")) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(Run_Unzip(archive.c_str(), "again"), 3);
    EXPECT_EQ(Get(save + "again/two.bin"), piece);
}

TEST_F(RunUnzipTest, AMissingArchiveAnswersMinusOne) {
    EXPECT_EQ(Run_Unzip((root + "/none.zip").c_str(), "out"), -1);
    EXPECT_NE(Console().find("Unable to open " + root + "/none.zip for decompression\n"), std::string::npos);
}

}  // namespace
