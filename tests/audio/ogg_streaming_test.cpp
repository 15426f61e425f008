// ogg_streaming_test.cpp - sounds decoded while they play: a looping stream mixed across its
// seam against the decoder's own output twice over, seeks on paused voices, stops that release
// the voice, files that cannot be found, the in-memory reader's seeks, and sync groups (the
// 33rd sound, a restart while playing, two sounds mixed sample-aligned).
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "audio/ogg/ogg_audio.h"
#include "audio/ogg/ogg_internal.h"
#include "audio/ogg/ogg_reader.h"
#include "audio_manager_fixture.h"
#include "datafile/sound_chunks.h"
#include "ogg_encode.h"

namespace {

// Polls `done` until it holds or thirty seconds pass (a loaded machine can starve the decoding
// worker for a long while); the result of the last poll.
bool OggWaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The whole stream as the streaming decoder gives it.
std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& ogg) {
    OggStream stream;
    EXPECT_EQ(stream.OpenMemory(ogg.data(), static_cast<int32_t>(ogg.size())), 0);
    std::vector<int16_t> out;
    int16_t block[2048];
    for (;;) {
        const long got = stream.Read(block, sizeof block);
        if (got <= 0) break;
        out.insert(out.end(), block, block + got / 2);
    }
    return out;
}

// Noise-like samples: any misplaced frame shows.
std::vector<int16_t> Signal(int32_t frames, int32_t channels, uint32_t seed) {
    std::vector<int16_t> out(static_cast<size_t>(frames * channels));
    uint32_t x = seed;
    for (size_t i = 0; i < out.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        const float tone = std::sin(static_cast<float>(i) * 0.05f) * 8000.0f;
        out[i] = static_cast<int16_t>(tone + static_cast<float>(static_cast<int32_t>(x >> 20) - 2048));
    }
    return out;
}

}  // namespace

class OggStreaming : public AudioManagerFixture {
protected:
    void SetUp() override {
        OggAudio_InstallHooks();
        AudioManagerFixture::SetUp();
    }

    void TearDown() override {
        AudioManagerFixture::TearDown();
        sounds_.clear();
    }

    // A sound asset kept compressed in memory; answers its index. Add every sound before playing.
    int32_t AddStreamed(std::vector<uint8_t> ogg, const char* name = "stream") {
        sounds_.push_back({std::move(ogg), name});
        SoundAssets_Reset(sounds_.size());
        for (size_t i = 0; i < sounds_.size(); ++i) {
            CAudioSound sound;
            sound.fileName = sounds_[i].name + ".ogg";
            sound.compressedInMemory = true;
            sound.compressedData = sounds_[i].ogg.data();
            sound.compressedLength = static_cast<int32_t>(sounds_[i].ogg.size());
            sound.length = -1.0f;
            SoundAssets_Set(i, sound, sounds_[i].name.c_str());
        }
        return static_cast<int32_t>(sounds_.size()) - 1;
    }

    // The left channel of `frames` frames mixed in steps no longer than one decoded piece, letting the worker refill
    // the source between steps so that it never runs dry.
    std::vector<float> RenderStreamed(int32_t source, int32_t frames, int32_t step = 2048) {
        std::vector<float> out;
        while (static_cast<int32_t>(out.size()) < frames) {
            EXPECT_TRUE(OggWaitFor([&] {
                return SourceInt(source, AL_BUFFERS_PROCESSED) == 0 && SourceInt(source, AL_BUFFERS_QUEUED) == 2;
            }));
            const std::vector<float> part = Render(step);
            for (size_t i = 0; i < part.size(); i += static_cast<size_t>(DeviceChannels())) out.push_back(part[i]);
        }
        out.resize(static_cast<size_t>(frames));
        return out;
    }

    struct Sound {
        std::vector<uint8_t> ogg;
        std::string name;
    };
    std::vector<Sound> sounds_;
};

// The mixed output is `expected` scaled by one gain, sample for sample.
void ExpectScaled(const std::vector<float>& mixed, const std::vector<int16_t>& expected) {
    ASSERT_GE(expected.size(), mixed.size());
    double num = 0, den = 0;
    for (size_t i = 0; i < mixed.size(); ++i) {
        num += static_cast<double>(mixed[i]) * expected[i];
        den += static_cast<double>(expected[i]) * expected[i];
    }
    const double gain = num / den;
    ASSERT_GT(gain, 0.0);
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < mixed.size(); ++i)
        if (std::fabs(mixed[i] - gain * expected[i]) > 1e-5) {
            if (wrong++ == 0) first = i;
        }
    EXPECT_EQ(wrong, 0u) << "first differing frame " << first;
}

TEST_F(OggStreaming, LoopingStreamWrapsWithoutAGap) {
    // 11025 frames: the seam falls inside the second decoded piece (8192 frames each).
    const std::vector<uint8_t> ogg = OggEncode(Signal(11025, 1, 7), 1, kRate);
    const std::vector<int16_t> decoded = DecodeAll(ogg);
    ASSERT_EQ(decoded.size(), 11025u);
    const int32_t sound = AddStreamed(ogg);
    const int32_t voiceId = Audio_PlaySimpleSound(sound, 1.0f, 1);
    ASSERT_GT(voiceId, AUDIO_VOICE_BASE);
    CAudioVoice* voice = Voice(voiceId);
    const int32_t source = Audio_VoiceSource(voice);
    ASSERT_TRUE(OggWaitFor([&] { return SourceInt(source, AL_SOURCE_STATE) == AL_PLAYING; }));
    // Played on past the channel's ring of eight pieces, so that pieces decoded ahead, a second
    // round of decoding ahead while the source holds two, and the ring's reuse all show.
    std::vector<int16_t> repeated;
    for (int32_t i = 0; i < 8; ++i) repeated.insert(repeated.end(), decoded.begin(), decoded.end());
    ExpectScaled(RenderStreamed(source, 11025 * 7 + 3000), repeated);
    EXPECT_TRUE(voice->active);
}

TEST_F(OggStreaming, SeekOnAPausedVoiceStaysPausedAtTheNewPosition) {
    const std::vector<uint8_t> ogg = OggEncode(Signal(kRate, 1, 3), 1, kRate);
    const std::vector<int16_t> decoded = DecodeAll(ogg);
    const int32_t sound = AddStreamed(ogg);
    const int32_t voiceId = Audio_PlaySimpleSound(sound, 1.0f, 0);
    CAudioVoice* voice = Voice(voiceId);
    const int32_t source = Audio_VoiceSource(voice);
    ASSERT_TRUE(OggWaitFor([&] { return SourceInt(source, AL_SOURCE_STATE) == AL_PLAYING; }));
    Audio_PauseSound(voiceId);
    ASSERT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PAUSED);
    Audio_SetTrackPos(voiceId, 0.5f);
    ASSERT_TRUE(OggWaitFor([&] {
        // The seek rebuilt the queue from 0.5 s: the source's first piece starts at frame 22050.
        // The streaming thread queues the pieces on a stopped source and pauses it after, so the
        // seek has ended only once the source is paused again.
        std::lock_guard<CMutex> guard(context_->lock);
        const ALSource* s = context_->sourceByName.at(source);
        if (s->state != AL_PAUSED) return false;
        if (s->buffersQueued != 2 || s->queueHead->size < 128) return false;
        const int16_t* data = reinterpret_cast<const int16_t*>(s->queueHead->data);
        return std::equal(data, data + 64, decoded.begin() + 22050);
    }));
    // Nothing plays while paused.
    for (float sample : Render(1024)) ASSERT_EQ(sample, 0.0f);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PAUSED);
    Audio_ResumeSound(voiceId);
    ExpectScaled(RenderStreamed(source, 4096), std::vector<int16_t>(decoded.begin() + 22050, decoded.end()));
    // The position counts from the seek; the length is read from the stream.
    EXPECT_NEAR(Audio_GetTrackPos(voiceId), 0.5 + 4096.0 / kRate, 1e-4);
    EXPECT_NEAR(Audio_GetSoundLength(sound), 1.0f, 1e-6);
}

TEST_F(OggStreaming, StoppedAndEndedVoicesAreReleasedByTheTick) {
    const int32_t sound = AddStreamed(OggEncode(Signal(4000, 2, 5), 2, kRate));
    // Stopped at once while playing.
    const int32_t looping = Audio_PlaySimpleSound(sound, 1.0f, 1);
    CAudioVoice* voice = Voice(looping);
    ASSERT_TRUE(OggWaitFor([&] { return SourceInt(Audio_VoiceSource(voice), AL_SOURCE_STATE) == AL_PLAYING; }));
    Audio_StopVoice(voice, true);
    EXPECT_TRUE(voice->active);  // until the channel reports idle
    EXPECT_TRUE(OggWaitFor([&] {
        Tick();
        return !voice->active;
    }));
    // A sound played once ends by itself (4000 stereo frames fit one piece).
    const int32_t once = Audio_PlaySimpleSound(sound, 1.0f, 0);
    voice = Voice(once);
    const int32_t source = Audio_VoiceSource(voice);
    ASSERT_TRUE(OggWaitFor([&] { return SourceInt(source, AL_SOURCE_STATE) == AL_PLAYING; }));
    EXPECT_TRUE(OggWaitFor([&] {
        Render(1024);
        Tick();
        return !voice->active;
    }));
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 0);
}

TEST_F(OggStreaming, StreamsThatCannotBeOpenedGetNoVoiceOrEndTheirChannel) {
    ConsoleCapture console;
    // A file that is not there: refused at once.
    CAudioSound missing;
    missing.fileName = "no/such/music.ogg";
    missing.streamedFromFile = true;
    EXPECT_EQ(Ogg_Audio().PlaySound(0, &missing, false, 0.0f, 1, -1), -1);
    EXPECT_NE(console.main.Take().find("could not find audio file for sound no/such/music.ogg"), std::string::npos);
    // Bytes that are no Ogg stream: the play is taken, the worker logs and leaves the channel idle.
    const int32_t sound = AddStreamed(std::vector<uint8_t>(300, 0x5A), "junk");
    const int32_t voiceId = Audio_PlaySimpleSound(sound, 1.0f, 0);
    ASSERT_GT(voiceId, AUDIO_VOICE_BASE);
    EXPECT_TRUE(OggWaitFor([&] {
        Tick();
        return console.main.text.find("ov_open_callbacks error") != std::string::npos;
    }));
    EXPECT_NE(console.main.Take().find("(0): "), std::string::npos);
    // Sources past the last whole row of four have no channel.
    CAudioSound kept;
    kept.compressedInMemory = true;
    EXPECT_EQ(Ogg_Audio().PlaySound(Ogg_Audio().ChannelTotal(), &kept, false, 0.0f, 1, -1), -1);
}

TEST_F(OggStreaming, StreamsPlayFromTheirFiles) {
    ConsoleCapture console;
    const std::vector<uint8_t> ogg = OggEncode(Signal(6000, 2, 9), 2, kRate);
    const std::vector<int16_t> decoded = DecodeAll(ogg);
    const std::string dir = ::testing::TempDir();
    struct Case {
        std::string path;
        std::vector<uint8_t> bytes;
        bool plays;
    };
    const Case cases[] = {{dir + "ogg_stream_good.ogg", ogg, true}, {dir + "ogg_stream_bad.ogg", {1, 2, 3, 4}, false}};
    int32_t sourceIndex = 0;
    for (const Case& c : cases) {
        FILE* file = std::fopen(c.path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
        std::fclose(file);
        CAudioSound sound;
        sound.fileName = c.path;
        sound.streamedFromFile = true;
        sound.resolvedPath = c.path;
        const int32_t source = g_Audio.sources[static_cast<size_t>(sourceIndex)];
        ASSERT_EQ(Ogg_Audio().PlaySound(sourceIndex, &sound, false, 0.0f, 1, -1), sourceIndex);
        if (c.plays) {
            ASSERT_TRUE(OggWaitFor([&] { return SourceInt(source, AL_SOURCE_STATE) == AL_PLAYING; }));
            std::lock_guard<CMutex> guard(context_->lock);
            const ALSource* s = context_->sourceByName.at(source);
            // The first piece holds the stream's first 16 KB.
            ASSERT_EQ(s->queueHead->size, OGG_CHUNK_BYTES);
            EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + OGG_CHUNK_BYTES / 2,
                                   reinterpret_cast<const int16_t*>(s->queueHead->data)));
        } else {
            EXPECT_TRUE(OggWaitFor([&] {
                Tick();
                return console.main.text.find("ov_open error") != std::string::npos;
            }));
        }
        Ogg_Audio().Stop(sourceIndex);
        ASSERT_TRUE(OggWaitFor([&] { return !Ogg_Audio().ChannelActive(sourceIndex); }));
        std::remove(c.path.c_str());
        ++sourceIndex;
    }
}

TEST(OggMemoryReader, SeeksClampAndRefuse) {
    const uint8_t bytes[10] = {};
    struct Case {
        int32_t start;
        int64_t offset;
        int whence;
        int result;
        int32_t position;
    };
    const Case cases[] = {
        {3, 4, SEEK_SET, 0, 4},  {3, 4, SEEK_CUR, 0, 7},    {3, -2, SEEK_END, 0, 8},  {3, 10, SEEK_SET, 0, 10},
        {3, 11, SEEK_SET, -1, 10}, {3, 9, SEEK_CUR, -1, 10}, {3, -4, SEEK_CUR, -1, 3}, {3, -11, SEEK_END, -1, 3},
        {3, 0, 7, -1, 3},        {3, INT64_MIN, SEEK_CUR, -1, 3},
    };
    for (const Case& c : cases) {
        OggMemorySource source{bytes, 10, c.start};
        EXPECT_EQ(OggMemory_Seek(&source, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
        EXPECT_EQ(source.position, c.position) << c.offset << " " << c.whence;
    }
    uint8_t out[8];
    OggMemorySource source{bytes, 10, 6};
    EXPECT_EQ(OggMemory_Read(out, 1, 8, &source), 4u);
    EXPECT_EQ(OggMemory_Tell(&source), 10);
    EXPECT_EQ(OggMemory_Read(out, 1, 8, &source), 0u);
}

class OggSyncGroups : public OggStreaming {};

TEST_F(OggSyncGroups, TakeThirtyTwoSoundsAndRefuseTheNext) {
    ConsoleCapture console;
    const int32_t sound = AddStreamed(OggEncode(Signal(2000, 1, 1), 1, kRate));
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(group, 0);
    for (int32_t i = 0; i < OGG_SYNC_MAX_SOUNDS; ++i)
        ASSERT_EQ(Audio_PlayInSyncGroup(group, Audio_SoundAsset(sound)), i);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, Audio_SoundAsset(sound)), -1);
    EXPECT_NE(console.main.Take().find("Too many sounds added to sync group, not adding this one.\n"), std::string::npos);
    OggSyncGroupInfo info;
    ASSERT_TRUE(Ogg_Audio().SyncGroupInfo(group, &info));
    EXPECT_EQ(info.soundsAdded, OGG_SYNC_MAX_SOUNDS);
    // Ids out of range or empty are ignored.
    EXPECT_EQ(Audio_PlayInSyncGroup(5, Audio_SoundAsset(sound)), -1);
    EXPECT_EQ(Audio_SyncGroupGetTrackPos(5), -1.0f);
    Audio_DestroySyncGroup(group);
    EXPECT_FALSE(Ogg_Audio().SyncGroupValid(group));
    // The slot is taken again.
    EXPECT_EQ(Audio_CreateSyncGroup(false), 0);
}

TEST_F(OggSyncGroups, MixTheirSoundsSampleAlignedAndRefuseARestartWhilePlaying) {
    ConsoleCapture console;
    // Two sounds of different lengths: each repeats over its own length in a looping group.
    const std::vector<uint8_t> a = OggEncode(Signal(9000, 1, 11), 1, kRate, 0.2f);
    const std::vector<uint8_t> b = OggEncode(Signal(5000, 1, 12), 1, kRate, 0.2f);
    const std::vector<int16_t> da = DecodeAll(a), db = DecodeAll(b);
    const int32_t sa = AddStreamed(a, "a");
    const int32_t sb = AddStreamed(b, "b");
    const int32_t group = Audio_CreateSyncGroup(true);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, Audio_SoundAsset(sa)), 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, Audio_SoundAsset(sb)), 1);
    Audio_StartSyncGroup(group);
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
    OggSyncGroupInfo info;
    ASSERT_TRUE(OggWaitFor([&] { return Ogg_Audio().SyncGroupInfo(group, &info) && info.sourceState == AL_PLAYING; }));
    const int32_t source = info.source;
    std::vector<int16_t> expected(20000);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<int16_t>(std::clamp(da[i % da.size()] + db[i % db.size()], -32767, 32767));
    ExpectScaled(RenderStreamed(source, 20000), expected);
    // A start while playing changes nothing and says so.
    const int64_t position = Ogg_Audio().SyncGroupInfo(group, &info) ? info.syncPosition : -1;
    Audio_StartSyncGroup(group);
    EXPECT_TRUE(OggWaitFor([&] {
        Tick();
        return console.main.text.find("OggSyncThread already playing, ignoring new play request\n") != std::string::npos;
    }));
    ASSERT_TRUE(Ogg_Audio().SyncGroupInfo(group, &info));
    EXPECT_GE(info.syncPosition, position);
    EXPECT_GT(Audio_SyncGroupGetTrackPos(group), 20000.0f / kRate - 0.01f);
    OggSyncSoundInfo sound;
    ASSERT_TRUE(Ogg_Audio().SyncGroupSound(group, 1, &sound));
    EXPECT_EQ(sound.totalFrames, 5000);
    EXPECT_EQ(sound.rate, kRate);
    EXPECT_GT(sound.decoderPosition, 0);
    EXPECT_LE(sound.decoderPosition, static_cast<int64_t>(b.size()));
    Audio_PauseSyncGroup(group);
    EXPECT_TRUE(OggWaitFor([&] { return Ogg_Audio().SyncGroupInfo(group, &info) && info.sourceState == AL_PAUSED; }));
    Audio_StopSyncGroup(group);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
    EXPECT_TRUE(OggWaitFor([&] { return Ogg_Audio().SyncGroupInfo(group, &info) && info.buffersQueued == 0; }));
}

// A start refused because the group plays takes nothing else with it: a stop made right after it
// (both reach the group's thread in one pass) still stops the group.
TEST_F(OggSyncGroups, AStopBesideARefusedStartStillStops) {
    ConsoleCapture console;
    const int32_t sound = AddStreamed(OggEncode(Signal(9000, 1, 31), 1, kRate));
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, Audio_SoundAsset(sound)), 0);
    Audio_StartSyncGroup(group);
    OggSyncGroupInfo info;
    ASSERT_TRUE(OggWaitFor([&] { return Ogg_Audio().SyncGroupInfo(group, &info) && info.sourceState == AL_PLAYING; }));
    Audio_StartSyncGroup(group);
    Audio_StopSyncGroup(group);
    EXPECT_TRUE(OggWaitFor([&] {
        return Ogg_Audio().SyncGroupInfo(group, &info) && info.sourceState == AL_STOPPED && info.buffersQueued == 0;
    }));
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group));
}

// As in a game: the device mixes on a thread of its own while the steps start, pause, seek,
// resume and stop streams and a sync group, and tick the manager between. Every stream is heard,
// and once everything is stopped the tick releases every voice and the group's source runs dry.
TEST_F(OggSyncGroups, StreamsAndAGroupChangedByTheStepsWhileTheDeviceMixesOnItsThread) {
    ConsoleCapture console;
    const int32_t song = AddStreamed(OggEncode(Signal(kRate / 2, 2, 21), 2, kRate), "song");
    const int32_t loop = AddStreamed(OggEncode(Signal(7000, 1, 22), 1, kRate), "loop");
    const int32_t layer = AddStreamed(OggEncode(Signal(5000, 1, 23), 1, kRate), "layer");
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, Audio_SoundAsset(loop)), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, Audio_SoundAsset(layer)), 1);

    std::atomic<bool> stop{false};
    std::atomic<bool> heard{false};
    std::thread mixer([&] {
        std::vector<float> block(static_cast<size_t>(512 * DeviceChannels()));
        while (!stop.load()) {
            device_->Render(block.data(), 512);
            for (float sample : block) heard = heard || sample != 0.0f;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // At least 300 ms and at least 60 steps, however slowly a loaded machine runs them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    std::vector<int32_t> voices;
    for (int32_t step = 0; step < 60 || std::chrono::steady_clock::now() < end; ++step) {
        switch (step % 8) {
            case 0: voices.push_back(Audio_PlaySimpleSound(song, 1.0f, step % 16 == 0)); break;
            case 1: Audio_StartSyncGroup(group); break;
            case 2: if (!voices.empty()) Audio_PauseSound(voices.back()); break;
            case 3: if (!voices.empty()) Audio_SetTrackPos(voices.back(), 0.25f); break;
            case 4: if (!voices.empty()) Audio_ResumeSound(voices.back()); break;
            case 5: Audio_PauseSyncGroup(group); break;
            case 6: Audio_ResumeSyncGroup(group); break;
            case 7:
                if (voices.size() > 3) {
                    Audio_StopSound(voices.front());
                    voices.erase(voices.begin());
                }
                if (step % 32 == 31) Audio_StopSyncGroup(group);
                break;
        }
        Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Audio_StopAll(true);
    Audio_StopSyncGroup(group);
    EXPECT_TRUE(OggWaitFor([&] {
        Tick();
        for (const CAudioVoice* voice : g_Audio.voices)
            if (voice && voice->active) return false;
        return true;
    }));
    OggSyncGroupInfo info;
    EXPECT_TRUE(OggWaitFor([&] { return Ogg_Audio().SyncGroupInfo(group, &info) && info.buffersQueued == 0; }));
    stop = true;
    mixer.join();
    EXPECT_TRUE(heard.load());
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}
