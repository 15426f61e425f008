// skeleton_files_fuzz.cpp - a skeleton sprite added from files as sprite_add adds it: the input's
// first four bytes give the lengths of the atlas text and the JSON description, the rest is the
// page image. They are written into the game folder of a temporary folder as "s.atlas", "s.json"
// and the page's name (the atlas's first line, when it is a plain file name), and "s.json" is
// added to the sprite table, which reads the three through the file layer and decodes the page.
// What loads is posed once and its frame count read. Seeds are the hand-made skeleton's files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/file/file_names.h"
#include "datafile/skeleton_fixture.h"
#include "datafile/texture_chunks.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "fuzz/fuzz_harness.h"

namespace {

namespace fs = std::filesystem;

// The game folder, made once per process and emptied after every input.
struct SkeletonFileArea {
    std::string game;
    SkeletonFileArea() {
        const std::string root = Fuzz_TempFolder("skeleton_files");
        game = root + "/game/";
        const std::string save = root + "/save/";
        fs::create_directories(game);
        fs::create_directories(save);
        LoadSave_Init();
        LoadSave_SetGameFolder(game.c_str());
        LoadSave_SetWorkingFolder(game.c_str());
        LoadSave_SetSaveArea(save.c_str());
    }
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(game + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    void Empty() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(game, ec)) fs::remove_all(entry.path(), ec);
    }
};

const SkeletonFileArea& Area() {
    static SkeletonFileArea area;
    return area;
}

std::string Length16(size_t n) { return {char(n & 0xFF), char((n >> 8) & 0xFF)}; }

std::string SkeletonFilesInput(const std::string& atlas, const std::string& json, const std::vector<uint8_t>& page) {
    return Length16(atlas.size()) + Length16(json.size()) + atlas + json + std::string(page.begin(), page.end());
}

// The page's file name: the atlas's first line that holds anything, when it names a file of the
// game folder itself.
std::string PageName(const std::string& atlas) {
    size_t start = atlas.find_first_not_of("\r\n");
    if (start == std::string::npos) return {};
    const size_t end = atlas.find_first_of("\r\n", start);
    std::string name = atlas.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    const bool plain = !name.empty() && name.size() < 128 && name.find_first_of("/\\:") == std::string::npos &&
                       name != "." && name != ".." && name != "s.json" && name != "s.atlas" &&
                       name.find('\0') == std::string::npos;
    return plain ? name : std::string();
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    using namespace datafile;
    const std::vector<uint8_t> page =
        MakePngImage(SKELETON_FIXTURE_PAGE_W, SKELETON_FIXTURE_PAGE_H, SkeletonFixturePage());
    out = {SkeletonFilesInput(SkeletonFixtureAtlas(false), SkeletonFixtureJson(), page),
           SkeletonFilesInput(SkeletonFixtureAtlas(true), SkeletonFixtureJson(), page),
           SkeletonFilesInput(SkeletonFixtureAtlas(false), SkeletonConstraintRigJson(), page),
           SkeletonFilesInput(SkeletonFixtureAtlas(false), SkeletonFixtureJson(), {})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const size_t atlasLength = std::min<size_t>(size_t(data[0]) | size_t(data[1]) << 8, size - 4);
    const size_t jsonLength = std::min<size_t>(size_t(data[2]) | size_t(data[3]) << 8, size - 4 - atlasLength);
    const char* text = reinterpret_cast<const char*>(data) + 4;
    const std::string atlas(text, atlasLength), json(text + atlasLength, jsonLength);
    const std::string page(text + atlasLength + jsonLength, size - 4 - atlasLength - jsonLength);
    const SkeletonFileArea& area = Area();
    area.Put("s.atlas", atlas);
    area.Put("s.json", json);
    if (const std::string name = PageName(atlas); !name.empty()) area.Put(name, page);
    Fuzz_Guarded([&] {
        const int32_t index = Sprite_Add("s.json", 1, true, false, false, false, 0, 0);
        const CSprite* sprite = index >= 0 ? Sprite_Get(index) : nullptr;
        if (!sprite) return;
        if (ISkeletonPose* pose = sprite->NewPose()) {
            (void)sprite->PoseFrameCount(pose, 0);
            delete pose;
        }
    });
    Sprite_Free();
    area.Empty();
    return 0;
}
