// game_datafile.cpp - the game's data file from the manifest and the sprites drawn in code.
#include "gamedata/game_datafile.h"

#include <optional>

#include "datafile/code_chunks.h"
#include "datafile/font_chunk.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "game/manifest_table.h"
#include "gamedata/sprite_art.h"
#include "world/objects/object_definition.h"
#include "world/world_passes.h"

namespace gamedata {

namespace {

// The sprites (one texture page each, frames side by side, masks from the alpha) and font 0 (its
// own page).
void WriteSprites(datafile::Writer& w) {
    const std::vector<gameart::SpriteArt> art = gameart::DrawGameSprites();
    std::vector<datafile::TexturePageItem> items;
    std::vector<datafile::TexturePage> pages;
    std::vector<size_t> firstItem;
    for (size_t i = 0; i < art.size(); ++i) {
        const gameart::SpriteArt& a = art[i];
        const datafile::PackedFrames packed = datafile::PackFrames(a.frames, a.width, a.height, int16_t(i));
        firstItem.push_back(items.size());
        items.insert(items.end(), packed.items.begin(), packed.items.end());
        pages.emplace_back(0, 0, datafile::MakePngImage(packed.pageWidth, packed.pageHeight, packed.texels));
    }
    // Font 0 on the page after the sprites'.
    const std::vector<gameart::GlyphArt> face = gameart::DrawGameFont();
    std::vector<std::vector<uint32_t>> bitmaps;
    std::vector<datafile::GlyphInfo> glyphs;
    for (const gameart::GlyphArt& g : face) {
        bitmaps.push_back(g.texels);
        datafile::GlyphInfo info;
        info.ch = g.ch;
        info.shift = gameart::kGlyphWidth;
        glyphs.push_back(info);
    }
    const datafile::PackedGlyphs packed = datafile::PackGlyphs(bitmaps, gameart::kGlyphWidth, gameart::kGlyphHeight,
                                                               &glyphs, int16_t(pages.size()));
    pages.emplace_back(0, 0, datafile::MakePngImage(packed.pageWidth, packed.pageHeight, packed.texels));
    items.push_back(packed.item);
    const std::vector<datafile::Label> labels = datafile::WriteTpag(w, items);
    std::vector<datafile::SpriteInfo> sprites;
    for (size_t i = 0; i < art.size(); ++i) {
        const gameart::SpriteArt& a = art[i];
        datafile::SpriteInfo s;
        s.name = a.name;
        s.width = a.width;
        s.height = a.height;
        s.xorigin = a.xorigin;
        s.yorigin = a.yorigin;
        s.collisionKind = 1;
        s.bboxLeft = a.width, s.bboxTop = a.height, s.bboxRight = -1, s.bboxBottom = -1;
        for (size_t f = 0; f < a.frames.size(); ++f) {
            s.frames.push_back(labels[firstItem[i] + f]);
            s.masks.push_back(datafile::MaskFromAlpha(a.frames[f]));
            // The box holds every solid texel of every frame.
            for (int32_t y = 0; y < a.height; ++y)
                for (int32_t x = 0; x < a.width; ++x)
                    if (a.frames[f][size_t(y) * size_t(a.width) + size_t(x)] >> 24) {
                        s.bboxLeft = std::min(s.bboxLeft, x), s.bboxRight = std::max(s.bboxRight, x);
                        s.bboxTop = std::min(s.bboxTop, y), s.bboxBottom = std::max(s.bboxBottom, y);
                    }
        }
        sprites.push_back(s);
    }
    datafile::WriteSprt(w, sprites, true);
    datafile::FontInfo font;
    font.name = "fnt_gui";
    font.fontName = "Mushroom Block";
    font.size = 12;
    font.page = labels.back();
    font.glyphs = glyphs;
    datafile::WriteFont(w, {font}, datafile::Gen8Info{}.formatVersion);
    datafile::WriteTxtr(w, pages, true);
}

// Objects 0-8 with the event tables the manifest lists for them.
void WriteObjects(datafile::Writer& w) {
    std::vector<std::optional<datafile::ObjectRecord>> objects;
    for (int32_t o = 0; o < game::kObjectCount; ++o) {
        datafile::ObjectRecord r;
        r.name = game::kObjectNames[o];
        if (o == game::kObjPlayer) r.spriteField = game::kSprPlayerIdle;
        if (o == game::kObjMushroom) r.spriteField = game::kSprMushroom;
        for (int32_t c = 0; c < game::kCodeCount; ++c)
            if (game::kCodeTable[c].object == o)
                r.events.push_back({game::kCodeTable[c].eventType, game::kCodeTable[c].eventSub, c});
        // The particle systems outlive rooms, and a room's end destroys its instances without their
        // Destroy event: the particle system instance flushes its systems, batches and waiting types
        // at the room's end (and so at a restart) as well as when it is destroyed.
        if (o == game::kObjParticleSystem)
            r.events.push_back({EVENT_OTHER, OTHER_ROOM_END, game::kEvent_obj_particle_system_Destroy_0});
        objects.push_back(r);
    }
    datafile::WriteObjects(w, objects, 17);
}

datafile::RoomInstanceRecordInfo Place(int32_t object, int32_t id, int32_t x = 0, int32_t y = 0) {
    datafile::RoomInstanceRecordInfo i;
    i.object = object;
    i.id = id;
    i.x = x;
    i.y = y;
    return i;
}

// The loader's room hands over at its first step to the playing room, which holds the kit's
// controller for the network log client's networking events.
void WriteRooms(datafile::Writer& w) {
    datafile::RoomRecord load;
    load.name = "rm_load";
    load.width = game::kRoomWidth;
    load.height = game::kRoomHeight;
    load.speed = uint32_t(game::kGameSpeed);
    load.backgroundColour = 0x000000;
    load.instances = {Place(game::kObjLoad, 100001)};
    datafile::RoomRecord play = load;
    play.name = "rm_game";
    play.backgroundColour = 0x4C8C3A;
    play.creationCode = game::kRoomCode_rm_game;
    play.instances = {Place(game::kObjParticleSystem, 100002), Place(game::kObjGui, 100003),
                      Place(game::kObjMushroomDirector, 100004), Place(game::kObjPointDisplayer, 100005),
                      Place(game::kObjPlayer, 100006, game::kRoomWidth / 2, game::kRoomHeight / 2),
                      Place(game::kObjZslive, 100007)};
    datafile::WriteRooms(w, {load, play});
}

}  // namespace

void Header(datafile::Gen8Info& h) {
    h.projectName = "mushroom";
    h.displayName = "Mushroom Power";
    h.majorVersion = 2;
    h.windowWidth = game::kRoomWidth;
    h.windowHeight = game::kRoomHeight;
    h.roomOrder = {game::kRoomLoad, game::kRoomGame};
    h.gameSpeed = game::kGameSpeed;
    h.lastInstanceId = 100007;
}

void WriteWorld(datafile::Writer& w) {
    datafile::WriteOptn(w, datafile::OptnInfo{});
    WriteSprites(w);
    WriteObjects(w);
    WriteRooms(w);
}

std::vector<uint8_t> CompiledFile() {
    datafile::Writer w;
    datafile::Gen8Info h;
    Header(h);
    datafile::WriteGen8(w, h);
    WriteWorld(w);
    datafile::CodeChunkWriter code(w, true);
    std::vector<std::optional<datafile::ScriptRecord>> scripts;
    for (int32_t c = 0; c < game::kCodeCount; ++c)
        if (game::kCodeTable[c].scriptName) scripts.push_back(datafile::ScriptRecord{game::kCodeTable[c].scriptName, uint32_t(c)});
    code.Scripts(scripts);
    return w.Finish();
}

}  // namespace gamedata
