// Whole headless runs of runner-bytecode on an assembled game holding a sprite, a sound, a
// background, a font and a shader: each is found by name through asset_get_index and
// asset_get_type and is a member of the "resource" object, as objects and rooms are, whether the
// game's sounds are legacy sounds or audio assets.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "datafile/background_chunk.h"
#include "datafile/font_chunk.h"
#include "datafile/game_options.h"
#include "datafile/header_chunks.h"
#include "datafile/shader_chunk.h"
#include "datafile/sound_chunks.h"
#include "datafile/sprite_chunk.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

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
    WriteOneObjectWorld(w, "obj_probe", {{EVENT_CREATE, 0, 1}}, NamedRoom("rm_probe"));
}

std::string AssetFamiliesPrint(const std::string& push) { return push + "    call.i show_debug_message 1\n    popz.v\n"; }
std::string AssetFamiliesCall(const char* fn, const std::string& name) {
    return "    push.s \"" + name + "\"\n    conv.s.v\n    call.i " + fn + " 1\n";
}

TEST(AssetFamiliesRun, EveryFamilyIsFoundByNameAndInTheResourceObject) {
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
    // The sounds are legacy sounds, or the audio assets of a game on the newer audio system.
    for (const bool newAudio : {false, true}) {
        SCOPED_TRACE(newAudio ? "newer audio system" : "legacy sounds");
        bytecode::GameParts parts = OneRoomGameParts(AssetFamiliesWriteWorld);
        parts.afterHeader = [newAudio](datafile::Writer& w) { WriteAudioOption(w, newAudio); };
        const BytecodeRun run = RunBytecodeGame(program, parts, SealedHeadlessRun());
        ASSERT_EQ(run.exitCode, 3) << run.output;
        // The printed lines, three per asset, in order.
        std::vector<std::string> lines;
        std::stringstream in(run.output);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line.find_first_not_of("0123456789-.") == std::string::npos) lines.push_back(line);
        ASSERT_EQ(lines.size(), 3 * std::size(cases)) << run.output;
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(lines[3 * i], "1");
            EXPECT_EQ(lines[3 * i + 1], cases[i].type);
            EXPECT_EQ(lines[3 * i + 2], "1");
        }
    }
}

}  // namespace
