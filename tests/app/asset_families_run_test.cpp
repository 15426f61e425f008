// Whole headless runs of runner-bytecode on an assembled game holding a sprite, a sound, a
// background, a font and a shader: each is found by name through asset_get_index and
// asset_get_type and is a member of the "resource" object, as objects and rooms are.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "datafile/background_chunk.h"
#include "datafile/font_chunk.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/shader_chunk.h"
#include "datafile/sound_chunks.h"
#include "datafile/sprite_chunk.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;

// Every family's asset at index 1 (index 0 is a first asset of another name), an object and a room.
void AssetFamiliesWriteWorld(datafile::Writer& w) {
    datafile::SpriteInfo spriteFirst, sprite;
    spriteFirst.name = "spr_first";
    sprite.name = "spr_probe";
    datafile::WriteSprt(w, {spriteFirst, sprite}, false);
    datafile::SoundRecord soundFirst, sound;
    soundFirst.name = "snd_first";
    sound.name = "snd_probe";
    datafile::WriteSounds(w, {soundFirst, sound});
    datafile::BackgroundInfo backgroundFirst, background;
    backgroundFirst.name = "bg_first";
    background.name = "bg_probe";
    datafile::WriteBgnd(w, {backgroundFirst, background});
    datafile::FontInfo fontFirst, font;
    fontFirst.name = "fnt_first";
    font.name = "fnt_probe";
    datafile::WriteFont(w, {fontFirst, font}, 16);
    datafile::ShaderInfo shaderFirst, shader;
    shaderFirst.name = "sh_first";
    shader.name = "sh_probe";
    datafile::WriteShdr(w, {shaderFirst, shader});
    datafile::ObjectRecord probe;
    probe.name = "obj_probe";
    probe.events = {{EVENT_CREATE, 0, 1}};
    datafile::WriteObjects(w, {probe}, 17);
    datafile::RoomRecord room;
    room.name = "rm_probe";
    datafile::RoomInstanceRecordInfo instance;
    instance.object = 0;
    instance.id = 100001;
    room.instances = {instance};
    datafile::WriteRooms(w, {room});
}

std::string AssetFamiliesPrint(const std::string& push) { return push + "    call.i show_debug_message 1\n    popz.v\n"; }
std::string AssetFamiliesCall(const char* fn, const std::string& name) {
    return "    push.s \"" + name + "\"\n    conv.s.v\n    call.i " + fn + " 1\n";
}

class AssetFamiliesRun : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = ::testing::TempDir() + "asset_families_run_" + std::to_string(getpid()) + "/";
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::pair<int, std::string> Run(const std::string& program) {
        bytecode::GameParts parts;
        parts.header = [](datafile::Gen8Info& h) {
            h.roomOrder = {0};
            h.lastInstanceId = 100001;
        };
        parts.chunks = AssetFamiliesWriteWorld;
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(bytecode::Assemble(program, &bytes, &error, parts)) << error;
        const std::string game = dir + "game.win";
        std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const std::string out = dir + "out.txt";
        const std::string exe = (fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode").string();
        const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_DATA_HOME=" + dir + " ";
        const int status = std::system((env + exe + " -game " + game + " -headless > " + out + " 2>&1").c_str());
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
    }
};

TEST_F(AssetFamiliesRun, EveryFamilyIsFoundByNameAndInTheResourceObject) {
    struct Case {
        const char* name;
        const char* type;  // asset_get_type's code
    };
    const Case cases[] = {
        {"spr_probe", "1"}, {"snd_probe", "2"}, {"bg_probe", "4"}, {"fnt_probe", "7"}, {"sh_probe", "10"},
    };
    std::string program = ".code init\n.glob\n.code probe_create\n";
    for (const Case& c : cases) {
        program += AssetFamiliesPrint(AssetFamiliesCall("asset_get_index", c.name));
        program += AssetFamiliesPrint(AssetFamiliesCall("asset_get_type", c.name));
        program += AssetFamiliesPrint("    push.v global.resource\n    push.v stacktop." + std::string(c.name) + "\n");
    }
    program += "    push.d 3\n    conv.d.v\n    call.i game_end 1\n    popz.v\n";
    const auto [code, text] = Run(program);
    ASSERT_EQ(code, 3) << text;
    // The printed lines, three per asset, in order.
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.find_first_not_of("0123456789-.") == std::string::npos) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3 * std::size(cases)) << text;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(lines[3 * i], "1");
        EXPECT_EQ(lines[3 * i + 1], cases[i].type);
        EXPECT_EQ(lines[3 * i + 2], "1");
    }
}

}  // namespace
