// Asynchronous buffer save and load: requests made alone or in groups, their file work in the
// pump, the event 72 and its map, use counts of the buffers being loaded, and the errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/buffer_fixture.h"

namespace fs = std::filesystem;

namespace {

// The map is held by value, so an event keeps the keys and numbers it was raised with.
struct Event {
    int32_t subNumber;
    std::map<std::string, double> map;
};

// The hooks stand in for the program's maps and events. makeMap stores a map in s_maps and hands
// out its index, raiseEvent turns that index back into a copy in s_events, and the tests then read
// s_events after a pump.
class BufferAsyncTest : public BufferFixture {
protected:
    void SetUp() override {
        BufferFixture::SetUp();
        // The lists are static so that the hooks, lambdas without captures, can reach them. They
        // outlive a test, so each test has to start by emptying them.
        s_maps.clear();
        s_events.clear();
        s_allowed.clear();
        AsyncSaveLoadHooks hooks;
        hooks.makeMap = [](const char* const* keys, const double* values, int32_t count) {
            std::map<std::string, double> m;
            for (int32_t i = 0; i < count; ++i) m[keys[i]] = values[i];
            s_maps.push_back(m);
            // The index serves as the map's id: the first map gets 0. The at() in raiseEvent
            // throws on an id that was not handed out here.
            return static_cast<int32_t>(s_maps.size() - 1);
        };
        hooks.raiseEvent = [](int32_t sub, int32_t map) { s_events.push_back({sub, s_maps.at(map)}); };
        hooks.allowWriteFolder = [](const char* folder) { s_allowed.push_back(folder); };
        AsyncSaveLoad_SetHooks(hooks);
    }
    // Calls a script routine as the runner would, with arguments built from descs, and returns the
    // number in its result. It is static so that lambdas without captures can use it too.
    static double Call(void (*routine)(RValue*, CInstance*, CInstance*, int, RValue*),
                       std::initializer_list<ValueDesc> descs) {
        std::vector<RValue> args;
        for (const ValueDesc& d : descs) args.push_back(Make(d));
        RValue result = Undefined();
        // A destructor frees the arguments, so they are also released when the routine leaves by
        // an exception.
        struct Release {
            std::vector<RValue>& a;
            ~Release() { for (RValue& v : a) Value_Free(&v); }
        } release{args};
        routine(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result.val;
    }
    // The bytes are copied straight into m_data, which does not grow the buffer, so they must fit
    // in size. For the same reason m_used is set by hand.
    int32_t NewBuffer(int32_t size, int32_t type, const std::string& bytes = "") {
        int32_t index = Buffer_Create(size, type, 1);
        IBuffer* b = Buffer_Get(index);
        std::copy(bytes.begin(), bytes.end(), b->m_data);
        b->m_used = static_cast<int32_t>(bytes.size());
        return index;
    }
    static inline std::vector<std::map<std::string, double>> s_maps;
    static inline std::vector<Event> s_events;
    static inline std::vector<std::string> s_allowed;
};

TEST_F(BufferAsyncTest, ASaveOutsideAGroupArrivesAsEvent72InTheDefaultFolder) {
    int32_t b = NewBuffer(8, eBuffer_Fixed, "abcdefgh");
    double id = Call(F_BUFFER_Save_Async, {N(b), S("one.bin"), N(2), N(3)});
    EXPECT_GE(id, 0);
    EXPECT_EQ(AsyncSaveLoad_PendingRequests(), 1);
    EXPECT_FALSE(fs::exists(m_root / "save" / "default" / "one.bin"));  // nothing happens before the pump
    // Index 2 is the first byte of the saved range (offset 2, length 3), so a read delayed until
    // the pump would write "Xde" instead of "cde".
    Buffer_Get(b)->m_data[2] = 'X';  // the bytes were taken at the call
    AsyncSaveLoad_Pump();
    EXPECT_EQ(AsyncSaveLoad_PendingRequests(), 0);
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].subNumber, 72);
    EXPECT_EQ(s_events[0].map, (std::map<std::string, double>{{"id", id}, {"status", 1}, {"error", 0}}));
    EXPECT_EQ(ReadFile(m_root / "save" / "default" / "one.bin"), "cde");
    // A range reaching outside the buffer is cut to it.
    double second = Call(F_BUFFER_Save_Async, {N(b), S("two.bin"), N(6), N(100)});
    // Ids go up by one with each request. Of the 100 bytes asked for at offset 6, the 8-byte
    // buffer has only two, "gh".
    EXPECT_EQ(second, id + 1);
    AsyncSaveLoad_Pump();
    EXPECT_EQ(ReadFile(m_root / "save" / "default" / "two.bin"), "gh");
}

TEST_F(BufferAsyncTest, AGroupOfThreeSavesEndsWithOneEventWritingNewestFirst) {
    int32_t b = NewBuffer(4, eBuffer_Fixed, "wxyz");
    // The group's name becomes the folder under the save area, in place of "default".
    Call(F_BUFFER_Async_Group_Begin, {S("slot1")});
    EXPECT_EQ(Call(F_BUFFER_Async_Group_Option, {S("subtitle"), S("Saving")}), 1);
    EXPECT_EQ(Call(F_BUFFER_Async_Group_Option, {S("accountindex"), N(3)}), 0);
    EXPECT_EQ(Call(F_BUFFER_Async_Group_Option, {S("temprloc"), S("/tmp/elsewhere/")}), 0);
    // Setting temprloc passes its folder on to the allowWriteFolder hook.
    EXPECT_EQ(s_allowed, (std::vector<std::string>{"/tmp/elsewhere/"}));
    // Inside a group a save returns -1, since the one id for the whole group comes from the
    // group's end.
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        EXPECT_EQ(Call(F_BUFFER_Save_Async, {N(b), S(name), N(0), N(4)}), -1);
    // Three saves of one name: the file keeps the bytes written last, which is the oldest save.
    for (const char* bytes : {"1111", "2222", "3333"})
        EXPECT_EQ(Call(F_BUFFER_Save_Async, {N(NewBuffer(4, eBuffer_Fixed, bytes)), S("same.bin"), N(0), N(4)}), -1);
    // Requests of an open group are not counted as pending; ending the group queues them.
    EXPECT_EQ(AsyncSaveLoad_PendingRequests(), 0);
    EXPECT_EQ(AsyncSaveLoad_IntOption("accountindex"), 3);
    double id = Call(F_BUFFER_Async_Group_End, {});
    EXPECT_GE(id, 0);
    // Options last as long as their group: after the end, accountindex reads -1 again.
    EXPECT_EQ(AsyncSaveLoad_IntOption("accountindex"), -1);
    AsyncSaveLoad_Pump();
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].map.at("status"), 1);
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) EXPECT_EQ(ReadFile(m_root / "save" / "slot1" / name), "wxyz");
    // The writes run 3333, 2222, 1111, each replacing the file before it.
    EXPECT_EQ(ReadFile(m_root / "save" / "slot1" / "same.bin"), "1111");
}

TEST_F(BufferAsyncTest, GroupErrorsHaveTheirTexts) {
    int32_t b = NewBuffer(4, eBuffer_Fixed, "wxyz");
    // The steps below build on each other, as each error leaves a group open or closed for the
    // next one. Here no group has been opened yet.
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Async_Group_End, {}); }), "no matching buffer_group_begin");
    for (const char* bad : {"a b", "a/b", "a\\b", "a\tb", "a\nb"})
        EXPECT_EQ(ErrorOf([&] { Call(F_BUFFER_Async_Group_Begin, {S(bad)}); }),
                  "Group name should not contain whitespace or slash characters.")
            << bad;
    Call(F_BUFFER_Async_Group_Begin, {S("g")});
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Async_Group_Begin, {S("h")}); }), "only one buffer group at a time");
    // The refused second begin left "g" open and empty, so this end complains about the content
    // and not about a missing begin.
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Async_Group_End, {}); }), "no content in group to save");
    Call(F_BUFFER_Async_Group_Begin, {S("g")});  // the failed end closed the group
    Call(F_BUFFER_Save_Async, {N(b), S("a.bin"), N(0), N(4)});
    EXPECT_EQ(ErrorOf([&] { Call(F_BUFFER_Load_Async, {N(b), S("a.bin"), N(0), N(-1)}); }),
              "mixing async save and loads in the same group");
    // A load refused for mixing must not keep a hold on the buffer.
    EXPECT_EQ(Buffer_Get(b)->m_useCount, 0);
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Save_Async, {N(77), S("a.bin"), N(0), N(4)}); }), "Illegal Buffer Index 77");
    // The two refused calls left the group usable: it still has its one good save, so this end
    // succeeds.
    Call(F_BUFFER_Async_Group_End, {});
    std::string console;
    // The hook's lambda captures nothing, so it reaches the local string through a static pointer.
    // The hook is removed before that string goes away.
    static std::string* sink;
    sink = &console;
    Console_SetDebuggerHook([](const char* text) { *sink += text; });
    // An unknown option raises no error. It returns 0, as accountindex does, so only the console
    // line tells them apart.
    EXPECT_EQ(Call(F_BUFFER_Async_Group_Option, {S("colour"), N(1)}), 0);
    Console_SetDebuggerHook(nullptr);
    EXPECT_EQ(console, "unknown option colour passed to F_BUFFER_Async_Group_Option\n");
}

TEST_F(BufferAsyncTest, LoadsHoldTheirBufferUntilTheEvent) {
    WriteFile(m_root / "save" / "default" / "in.bin", "hello");
    int32_t b = NewBuffer(2, eBuffer_Grow);
    // A length of -1 loads the whole file. Five bytes at offset 1 need 1 + 5 = 6 bytes, more than
    // the 2 the buffer has.
    double id = Call(F_BUFFER_Load_Async, {N(b), S("in.bin"), N(1), N(-1)});
    EXPECT_EQ(Buffer_Get(b)->m_useCount, 1);
    // buffer_delete refuses a buffer that a load still writes into.
    int deleteId = -1;
    ASSERT_TRUE(Code_Function_Find("buffer_delete", &deleteId));
    TRoutine bufferDelete = nullptr;
    Code_Function_Get(deleteId, nullptr, &bufferDelete, nullptr);
    EXPECT_EQ(ErrorOf([&] { Call(bufferDelete, {N(b)}); }), "Cannot delete buffer, it's in use by 1 others");
    EXPECT_NE(Buffer_Get(b), nullptr);
    AsyncSaveLoad_Pump();
    EXPECT_EQ(Buffer_Get(b)->m_useCount, 0);
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].map, (std::map<std::string, double>{{"id", id}, {"status", 1}, {"error", 0}}));
    IBuffer* buffer = Buffer_Get(b);
    EXPECT_EQ(buffer->m_size, 6);  // the grow buffer grew to hold the file at offset 1
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->m_data) + 1, 5), "hello");

    // A file found by its plain name when the group's folder has none; a missing one gives status 0.
    WriteFile(m_root / "game" / "plain.bin", "pl");
    double plain = Call(F_BUFFER_Load_Async, {N(b), S("plain.bin"), N(0), N(2)});
    // Both loads hold the same buffer, and the failed one has to give its use count back as well.
    double missing = Call(F_BUFFER_Load_Async, {N(b), S("missing.bin"), N(0), N(-1)});
    AsyncSaveLoad_Pump();
    ASSERT_EQ(s_events.size(), 3u);
    // The pump walks its list from the newest request.
    EXPECT_EQ(s_events[1].map, (std::map<std::string, double>{{"id", missing}, {"status", 0}, {"error", 0}}));
    // The older request comes second here; index 0 is still the event of the first load.
    EXPECT_EQ(s_events[2].map, (std::map<std::string, double>{{"id", plain}, {"status", 1}, {"error", 0}}));
    EXPECT_EQ(Buffer_Get(b)->m_useCount, 0);
    // This load wrote at offset 0, over the start of what the first one left.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->m_data), 2), "pl");
}

TEST_F(BufferAsyncTest, AGroupLoadsFromTheGameFolderOrTheSaveAreaNeverBoth) {
    WriteFile(m_root / "game" / "lvl" / "a.bin", "A");
    WriteFile(m_root / "game" / "lvl" / "b.bin", "B");
    WriteFile(m_root / "save" / "mix" / "c.bin", "C");
    WriteFile(m_root / "game" / "mix" / "d.bin", "D");
    int32_t a = NewBuffer(1, eBuffer_Fixed);
    int32_t b = NewBuffer(1, eBuffer_Fixed);
    Call(F_BUFFER_Async_Group_Begin, {S("lvl")});
    // Both files of "lvl" exist only in the game folder, so the group has a single source and is
    // accepted.
    Call(F_BUFFER_Load_Async, {N(a), S("a.bin"), N(0), N(-1)});
    Call(F_BUFFER_Load_Async, {N(b), S("b.bin"), N(0), N(-1)});
    EXPECT_GE(Call(F_BUFFER_Async_Group_End, {}), 0);
    AsyncSaveLoad_Pump();
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].map.at("status"), 1);
    EXPECT_EQ(Buffer_Get(a)->m_data[0], 'A');
    EXPECT_EQ(Buffer_Get(b)->m_data[0], 'B');

    // Now c.bin is in the save area and d.bin in the game folder. The load calls pass, and the mix
    // is refused when the group ends.
    Call(F_BUFFER_Async_Group_Begin, {S("mix")});
    Call(F_BUFFER_Load_Async, {N(a), S("c.bin"), N(0), N(-1)});
    Call(F_BUFFER_Load_Async, {N(b), S("d.bin"), N(0), N(-1)});
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Async_Group_End, {}); }),
              "Do not mix buffer loads from bundle and savedata in one group.");
    // The group is refused as a whole: not even the load from the save area is queued.
    EXPECT_EQ(AsyncSaveLoad_PendingRequests(), 0);
    EXPECT_EQ(Buffer_Get(a)->m_useCount, 0);  // the refused loads gave their use counts back
    EXPECT_EQ(Buffer_Get(b)->m_useCount, 0);
}

}  // namespace
