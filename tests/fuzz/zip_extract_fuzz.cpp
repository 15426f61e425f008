// zip_extract_fuzz.cpp - zip extraction over any bytes: the input is the archive, extracted into a
// folder of a save area in a temporary folder (the game folder beside it), which is emptied after
// every input. Seeds are archives made with the archive library: plain, stored and deflated
// entries, folders, an empty entry and names that try to leave the folder.
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "data/file/file_names.h"
#include "fuzz/fuzz_harness.h"
#include "world/run_command.h"

namespace {

namespace fs = std::filesystem;

// The folders, made once per process.
struct ZipArea {
    std::string root, game, save, archive;
    ZipArea() {
        char pattern[] = "/tmp/fuzz_zip_XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp/fuzz_zip";
        game = root + "/game/";
        save = root + "/save/";
        archive = root + "/input.zip";
        fs::create_directories(game);
        fs::create_directories(save);
        LoadSave_Init();
        LoadSave_SetGameFolder(game.c_str());
        LoadSave_SetWorkingFolder(game.c_str());
        LoadSave_SetSaveArea(save.c_str());
    }
};

ZipArea& Area() {
    static ZipArea area;
    return area;
}

std::string Archive(const std::vector<std::pair<std::string, std::string>>& entries, bool stored) {
    std::vector<char> bytes;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(sink);
    zip_t* zip = zip_open_from_source(sink, ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* src = zip_source_buffer(zip, data.data(), data.size(), 0);
        const zip_int64_t at = zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (at >= 0 && stored) zip_set_file_compression(zip, zip_uint64_t(at), ZIP_CM_STORE, 0);
    }
    zip_close(zip);
    std::string out;
    if (zip_source_open(sink) == 0) {
        char buffer[4096];
        for (zip_int64_t n; (n = zip_source_read(sink, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
        zip_source_close(sink);
    }
    zip_source_free(sink);
    zip_error_fini(&error);
    return out;
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    const std::string text(3000, 'q');
    out = {
        Archive({{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.bin", text}, {"empty.txt", ""}}, false),
        Archive({{"a.txt", "alpha"}, {"sub/b.bin", text}}, true),
        Archive({{"../up.txt", "x"}, {"/abs.txt", "y"}, {"sub/../../twice.txt", "z"}, {"ok.txt", "ok"}}, false),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZipArea& area = Area();
    std::ofstream(area.archive, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    Fuzz_Guarded([&] { Run_Unzip(area.archive.c_str(), "out"); });
    std::error_code ec;
    fs::remove_all(area.save + "out", ec);
    // Nothing may land outside the save area's folder.
    for (const auto& e : fs::directory_iterator(area.root, ec))
        if (e.path().filename() != "game" && e.path().filename() != "save" && e.path() != area.archive) __builtin_trap();
    return 0;
}
