// Legacy sound built-ins: with a sound table installed and without one (no audio layer: no sounds,
// adds fail), and stepping aside while the game uses the newer audio system.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "audio/legacy/builtins_sound.h"
#include "datafile/game_options.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"
#include "support/runtime_error_fixture.h"

namespace {

// A small legacy table standing in for the audio layer's.
struct FakeSound {
    std::string name;
    int32_t kind;
    bool preload;
};
// A function-local static, so the service lambdas below reach it without captures and the fixture
// empties the same table they read.
std::map<int32_t, FakeSound>& Table() {
    static std::map<int32_t, FakeSound> table;
    return table;
}

SoundResourceServices FakeServices() {
    SoundResourceServices s;
    s.exists = [](int32_t i) { return Table().count(i) > 0; };
    // Looks before indexing, because operator[] of a map would insert a blank sound for a missing
    // index, which would then exist and shift the number that the next add gives.
    s.name = [](int32_t i) { return Table().count(i) ? Table()[i].name.c_str() : "<undefined>"; };
    s.record = [](int32_t i, int32_t* kind, bool* preload) {
        if (!Table().count(i)) return false;
        *kind = Table()[i].kind;
        *preload = Table()[i].preload;
        return true;
    };
    s.add = [](const char* file, int32_t kind, bool preload) {
        // Taken before the insertion, so the first add to an empty table gives 0, the index that
        // the later cases ask for.
        const int32_t index = int32_t(Table().size());
        Table()[index] = {file, kind, preload};
        return index;
    };
    s.remove = [](int32_t i) { return Table().erase(i) > 0; };
    // The newer side knows only id 42, which the legacy table never holds in these tests, so an
    // answer shows which side was asked.
    s.audioExists = [](int32_t id) { return id == 42; };
    s.audioName = [](int32_t id) { return id == 42 ? "snd_new" : "<undefined>"; };
    return s;
}

class SoundBuiltins : public RuntimeErrorFixture {
protected:
    // Registers the built-ins by name for Call to find, but leaves the services to each test,
    // since one test runs both with and without them.
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        Table().clear();
        g_GameOptions = GameOptions{};
        Sound_RegisterResourceBuiltins();
    }
    // Clears the registry, the services and the options before the base teardown, so that no later
    // test meets this one's table or audio mode.
    void TearDown() override {
        Code_Function_Free();
        Sound_SetResourceServices({});
        g_GameOptions = GameOptions{};
        RuntimeErrorFixture::TearDown();
    }
    static RValue Call(const char* name, std::vector<RValue> args) {
        return Builtin_CallTaking(name, std::move(args));
    }
    // Takes over a result and turns it into text, so that one string comparison covers numbers,
    // undefined and strings. Numbers lose their fraction, and a value with no text gives "?".
    static std::string Show(RValue r) {
        std::string out = r.Kind() == KIND_NUMBER     ? std::to_string(int(r.val))
                          : r.Kind() == KIND_UNDEFINED ? "undefined"
                          : Value_StringTextOrNull(&r) ? Value_StringTextOrNull(&r)
                                                       : "?";
        Value_Free(&r);
        return out;
    }
};

TEST_F(SoundBuiltins, AnswersWithAndWithoutATableAndUnderTheNewerAudio) {
    struct Case {
        const char* name;
        std::vector<double> numbers;
        const char* file;  // a file name placed first when set
        const char* legacy, *none, *newAudio;
    };
    // The rows run in order on one table: sound_add makes index 0, the queries read it,
    // sound_discard leaves it in place, audio_delete removes it (1) and sound_delete then finds
    // nothing (0).
    const Case cases[] = {
        {"sound_add", {1, 1}, "boom.wav", "0", "-1", "undefined"},
        {"sound_exists", {0}, nullptr, "1", "0", "0"},
        {"sound_exists", {42}, nullptr, "0", "0", "1"},
        {"sound_get_name", {0}, nullptr, "boom.wav", "<undefined>", "<undefined>"},
        {"sound_name", {42}, nullptr, "<undefined>", "<undefined>", "snd_new"},
        {"sound_get_kind", {0}, nullptr, "1", "-1", "-1"},
        {"sound_get_preload", {0}, nullptr, "1", "0", "0"},
        {"sound_replace", {5}, nullptr, "0", "0", "undefined"},
        {"sound_discard", {0}, nullptr, "undefined", "undefined", "undefined"},
        {"audio_delete", {0}, nullptr, "1", "0", "undefined"},
        {"sound_delete", {0}, nullptr, "0", "0", "undefined"},
    };
    struct Mode {
        bool table, newAudio;
        const char* Case::*want;
    };
    for (const Mode& m : {Mode{true, false, &Case::legacy}, Mode{false, false, &Case::none}, Mode{true, true, &Case::newAudio}}) {
        Table().clear();
        Sound_SetResourceServices(m.table ? FakeServices() : SoundResourceServices{});
        g_GameOptions.bits = m.newAudio ? (uint64_t(1) << OPTION_NEW_AUDIO) : 0;
        for (const Case& c : cases) {
            std::vector<RValue> args;
            if (c.file) args.push_back(Str(c.file));
            for (double d : c.numbers) args.push_back(Real(d));
            // Here the file name is the second argument, which the file-first layout above cannot
            // give, so the whole list is replaced.
            if (std::string(c.name) == "sound_replace") args = {Real(5), Str("x.wav"), Real(0), Real(0)};
            ClearErrors();
            EXPECT_EQ(Show(Call(c.name, args)), c.*m.want) << c.name << " table " << m.table << " new " << m.newAudio;
        }
    }
}

TEST_F(SoundBuiltins, DeletingAMissingSoundReportsOnlyForTheLegacyTable) {
    Sound_SetResourceServices(FakeServices());
    Call("sound_delete", {Real(3)});
    EXPECT_EQ(LastMessage(), "Trying to delete non-existing sound.");
    EXPECT_FALSE(g_ErrorState.fatalShown);
    // Drops the first call's report, so that the empty error expected below speaks for the second
    // call alone.
    ClearErrors();
    g_GameOptions.bits = uint64_t(1) << OPTION_NEW_AUDIO;
    Call("audio_delete", {Real(3)});
    EXPECT_EQ(LastError(), "");
}

}  // namespace
