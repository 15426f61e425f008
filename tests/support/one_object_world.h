// one_object_world.h - the world most whole-run tests play in: one object with the events given,
// placed once (instance 100001) in the game's only room.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "asm/assembler.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/game_options.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"

constexpr int32_t kOneObjectInstanceId = 100001;

// A room of the name, with the writer's defaults for the rest.
inline datafile::RoomRecord NamedRoom(const std::string& name) {
    datafile::RoomRecord room;
    room.name = name;
    return room;
}

// Writes the objects chunk (`objects`) and the rooms chunk (`room`, an instance of the first
// object added to it, then the `later` rooms as they are).
inline void WritePlacedObjectWorld(datafile::Writer& w, const std::vector<datafile::ObjectRecord>& objects,
                                   datafile::RoomRecord room, std::vector<datafile::RoomRecord> later = {}) {
    datafile::WriteObjects(w, std::vector<std::optional<datafile::ObjectRecord>>(objects.begin(), objects.end()), 17);
    datafile::RoomInstanceRecordInfo placed;
    placed.object = 0;
    placed.id = kOneObjectInstanceId;
    room.instances.push_back(placed);
    std::vector<std::optional<datafile::RoomRecord>> rooms{room};
    rooms.insert(rooms.end(), later.begin(), later.end());
    datafile::WriteRooms(w, rooms);
}

// Writes the objects chunk (the one object) and the rooms chunk (`room`, the instance added to it).
inline void WriteOneObjectWorld(datafile::Writer& w, const std::string& objectName,
                                const std::vector<datafile::ObjectEventRecord>& events, datafile::RoomRecord room) {
    datafile::ObjectRecord object;
    object.name = objectName;
    object.events = events;
    WritePlacedObjectWorld(w, {object}, std::move(room));
}

// The options chunk of a game on the newer audio system (or, with `newAudio` false, on the legacy
// sounds), written after the header.
inline void WriteAudioOption(datafile::Writer& w, bool newAudio = true) {
    datafile::OptnInfo options;
    if (newAudio) options.bits |= 1u << OPTION_NEW_AUDIO;
    datafile::WriteOptn(w, options);
}

// The parts of a game that plays its first room of the world `chunks` writes, its instance ids
// ending at the one object's; a `gameSpeed` of 0 keeps the writer's.
inline bytecode::GameParts OneRoomGameParts(std::function<void(datafile::Writer&)> chunks, float gameSpeed = 0) {
    bytecode::GameParts parts;
    parts.header = [gameSpeed](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        if (gameSpeed) h.gameSpeed = gameSpeed;
        h.lastInstanceId = kOneObjectInstanceId;
    };
    parts.chunks = std::move(chunks);
    return parts;
}

// The parts of a game of one object, its events (create code 0, step code 1, say) in a room of its
// own, stepping 60 times a second in a window of the size and, when one is given, title.
inline bytecode::GameParts WindowedOneObjectGameParts(const std::string& objectName, const std::string& roomName,
                                                      std::vector<datafile::ObjectEventRecord> events, int32_t width,
                                                      int32_t height, const std::string& title = "") {
    bytecode::GameParts parts = OneRoomGameParts(
        [objectName, roomName, events](datafile::Writer& w) { WriteOneObjectWorld(w, objectName, events, NamedRoom(roomName)); },
        60);
    auto header = parts.header;
    parts.header = [header, width, height, title](datafile::Gen8Info& h) {
        header(h);
        h.windowWidth = width;
        h.windowHeight = height;
        if (!title.empty()) h.displayName = title;
    };
    return parts;
}

// The parts of a game of one empty room of the name, whose creation code is code entry 0.
inline bytecode::GameParts RoomCodeGameParts(const std::string& roomName) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) { h.roomOrder = {0}; };
    parts.chunks = [roomName](datafile::Writer& w) {
        datafile::RoomRecord room = NamedRoom(roomName);
        room.creationCode = 0;
        datafile::WriteRooms(w, {room});
    };
    return parts;
}

// The parts of a game of one room of the name, whose creation code is code entry 0, holding two
// instances (100001 and 100002) of an object without events; a `roomSpeed` of 0 keeps the
// writer's.
inline bytecode::GameParts TwoInstancesRoomCodeGameParts(const std::string& roomName, uint32_t roomSpeed = 0) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.lastInstanceId = kOneObjectInstanceId + 1;
    };
    parts.chunks = [roomName, roomSpeed](datafile::Writer& w) {
        datafile::ObjectRecord object;
        object.name = "obj_plain";
        datafile::WriteObjects(w, {object}, 17);
        datafile::RoomRecord room = NamedRoom(roomName);
        if (roomSpeed) room.speed = roomSpeed;
        room.creationCode = 0;
        datafile::RoomInstanceRecordInfo first, second;
        first.object = second.object = 0;
        first.id = kOneObjectInstanceId;
        second.id = kOneObjectInstanceId + 1;
        room.instances = {first, second};
        datafile::WriteRooms(w, {room});
    };
    return parts;
}

// The parts of a drawing game: its first room `size` pixels square in the colour, the window as
// large, the one object placed in it.
inline bytecode::GameParts SquareRoomGameParts(const std::string& roomName, uint32_t size, uint32_t colour,
                                               const std::string& objectName,
                                               const std::vector<datafile::ObjectEventRecord>& events) {
    bytecode::GameParts parts;
    parts.header = [size](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.windowWidth = h.windowHeight = size;
    };
    parts.chunks = [=](datafile::Writer& w) {
        datafile::RoomRecord room = NamedRoom(roomName);
        room.width = room.height = size;
        room.backgroundColour = colour;
        WriteOneObjectWorld(w, objectName, events, room);
    };
    return parts;
}

// Sprites of one opaque red size x size frame each (a full manual box, the frame on one texture
// page), sprite i being the base record as `edits[i]` leaves it (name, box ...).
inline void WriteBoxSprites(datafile::Writer& w, int32_t size, const std::vector<std::function<void(datafile::SpriteInfo&)>>& edits) {
    const datafile::PackedFrames frames =
        datafile::PackFrames({std::vector<uint32_t>(size_t(size) * size_t(size), 0xFF0000FFu)}, size, size, 0);
    const std::vector<datafile::Label> labels = datafile::WriteTpag(w, frames.items);
    std::vector<datafile::SpriteInfo> sprites;
    for (const auto& edit : edits) {
        datafile::SpriteInfo s;
        s.width = s.height = size;
        s.bboxRight = s.bboxBottom = size - 1;
        s.bboxMode = 2;
        s.frames = {labels[0]};
        edit(s);
        sprites.push_back(s);
    }
    datafile::WriteSprt(w, sprites, true);
    datafile::WriteTxtr(w, {datafile::TexturePage(0, 0, datafile::MakePngImage(frames.pageWidth, frames.pageHeight, frames.texels))},
                        true);
}
