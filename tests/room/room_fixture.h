// room_fixture.h - rooms loaded from a ROOM chunk written by the data-file writer, over objects
// whose events record their calls (the world fixture), with the room hooks installed as start-up
// installs them.
#pragma once

#include <optional>
#include <vector>

#include "datafile/game_header.h"
#include "room/room.h"
#include "room/room_table.h"
#include "datafile/room_chunk.h"
#include "support/world_fixture.h"
#include "world/run_command.h"

class RoomFixture : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        GameHeader_Reset();
        World_Init();
        Room_InstallHooks();
        Room_SetHeadlessEnds(false);
    }
    void TearDown() override {
        Room_FreeAll();
        World_Shutdown();
        Room_SetBackgroundSizeLookup(nullptr);
        GameHeader_Reset();
        WorldFixture::TearDown();
    }

    // Writes ROOM with the rooms and loads it; the play order is `order` (all slots in index
    // order when empty).
    void LoadRooms(const std::vector<std::optional<datafile::RoomRecord>>& rooms, std::vector<int32_t> order = {},
                   uint32_t lastInstanceId = 100000) {
        if (order.empty())
            for (size_t i = 0; i < rooms.size(); ++i)
                if (rooms[i]) order.push_back(int32_t(i));
        g_GameHeader.roomOrder = order;
        g_GameHeader.lastInstanceId = lastInstanceId;
        g_GameHeader.formatVersion = 15;
        datafile::Writer w;
        datafile::WriteRooms(w, rooms);
        roomImage = DataImage(w.Finish());
        std::vector<DataChunk> chunks;
        std::string error;
        ASSERT_TRUE(roomImage.ParseFrame(&chunks, &error)) << error;
        for (const DataChunk& c : chunks)
            if (c.tag == DataTag("ROOM")) {
                ASSERT_TRUE(Room_Load(roomImage, c));
            }
    }

    static datafile::RoomRecord RoomNamed(std::string name, std::vector<datafile::RoomInstanceRecordInfo> instances = {},
                                          int32_t creationCode = -1, bool persistent = false) {
        datafile::RoomRecord r;
        r.name = std::move(name);
        r.instances = std::move(instances);
        r.creationCode = creationCode;
        r.persistent = persistent;
        return r;
    }
    static datafile::RoomInstanceRecordInfo Placed(int32_t object, int32_t id, int32_t x = 0, int32_t y = 0,
                                                   int32_t creationCode = -1, int32_t preCreationCode = -1) {
        datafile::RoomInstanceRecordInfo i;
        i.object = object;
        i.id = id;
        i.x = x;
        i.y = y;
        i.creationCode = creationCode;
        i.preCreationCode = preCreationCode;
        return i;
    }

    // The calls as (code, self) pairs.
    static std::vector<std::pair<int, int32_t>> CodeSelf() {
        std::vector<std::pair<int, int32_t>> out;
        for (const EventCall& c : calls) out.emplace_back(c.code, c.self);
        return out;
    }

    DataImage roomImage;
};
