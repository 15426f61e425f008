// The audio debug panels drawn for real: a GL device on Mesa's software rasterizer (offscreen),
// the audio manager over a manual device, the overlay drawn at the end of a frame and the back
// buffer read back. The heading lines appear where the panel puts them, a line per live source
// follows in its state's colour, and nothing is drawn while the flag is clear.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "draw/debug_overlay.h"
#include "audio/al.h"
#include "audio/al_types.h"
#include "audio/alc_device.h"
#include "audio/alu.h"
#include "audio/assets/sound_asset_table.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/builtins/audio_builtins_internal.h"
#include "audio/emitter/audio_emitter.h"
#include "audio/manager/audio_manager.h"
#include "audio/ogg/ogg_audio.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/texture.h"
#include "platform/gl_context.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/timing.h"
#include "ogg_encode.h"
#include "support/runtime_error_fixture.h"
#include "support/test_device.h"

namespace {

constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 240;
constexpr uint32_t kBackground = 0xFF000000u;

class AudioDebugPanels : public RuntimeErrorFixture {
protected:
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        ASSERT_TRUE(StartTestDevice("audio panels", kWidth, kHeight, &window_));
        GR_DrawState_InitModule();
        DebugOverlay_InstallLinks();
        Audio_RegisterBuiltins();

        OggAudio_InstallHooks();
        device_ = std::make_unique<ALCdevice_manual>(AL_FORMAT_STEREO_FLOAT32, 44100);
        context_ = AL_CreateContext(device_.get());
        AL_SetCurrentContext(context_);
        Audio_Configure(true, false);
        Audio_Init();
        std::vector<int16_t> samples(44100, 1000);
        const int32_t buffer = AL_CreateBufferPCM(samples.data(), int32_t(samples.size() * 2), 1, 16, 44100);
        // Asset 0 plays from its buffer, asset 1 is kept compressed (for sync groups).
        SoundAssets_Reset(2);
        CAudioSound sound;
        sound.fileName = "beep.wav";
        sound.engineBuffer = buffer;
        SoundAssets_Set(0, sound, "snd_beep");
        std::vector<int16_t> tone(22050);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i / 50) % 2 ? 6000 : -6000);
        ogg_ = OggEncode(tone, 1, 22050);
        CAudioSound music;
        music.fileName = "music.ogg";
        music.compressedInMemory = true;
        music.compressedData = ogg_.data();
        music.compressedLength = int32_t(ogg_.size());
        SoundAssets_Set(1, music, "snd_music");
    }

    void TearDown() override {
        DebugOverlay_SetFlags(0);
        AudioDebug_SetSyncGroup(-1);
        DebugOverlay_SetPanel(OVERLAY_FLAG_AUDIO, nullptr);
        DebugOverlay_SetPanel(OVERLAY_FLAG_AUDIO2, nullptr);
        Code_Function_Free();
        Audio_Shutdown();
        Audio_Configure(false, false);
        g_Audio = AudioManagerState();
        for (CAudioEmitter*& emitter : Audio_Emitters()) delete emitter;
        Audio_Emitters().clear();
        AL_SetCurrentContext(nullptr);
        AL_DestroyContext(context_);
        device_.reset();
        alGetError();
        StopTestDevice(window_);
        RuntimeErrorFixture::TearDown();
    }

    // One frame on a black back buffer with the overlay flags given; the pixels read back
    // (0xAABBGGRR, rows top first).
    std::vector<uint32_t> Frame(int32_t flags) {
        DebugOverlay_SetFlags(flags);
        GR_D3D_StartFrame();
        GR_D3D_Clear(kBackground, 1.0f, 0, 7);
        GR_D3D_EndScene();  // the overlay draws here
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        EXPECT_TRUE(GR_D3D_ReadTexturePixels(GR_D3D_GetBackBufferTexture(), 0, 0, kWidth, kHeight, pixels.data()));
        GR_D3D_EndFrame(false);
        return pixels;
    }

    // Pixels of the band [y0, y1) x [x0, x1) that are lit in the colour's channels: red, green and
    // blue each above half where the colour has them, below a quarter where it has none.
    static int32_t LitIn(const std::vector<uint32_t>& p, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         uint32_t colour) {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const uint32_t px = p[size_t(y) * kWidth + size_t(x)];
                bool match = true;
                for (int32_t shift : {0, 8, 16}) {
                    const uint32_t want = (colour >> shift) & 0xFF, have = (px >> shift) & 0xFF;
                    match = match && (want ? have > 128 : have < 64);
                }
                n += match ? 1 : 0;
            }
        return n;
    }

    std::vector<uint8_t> ogg_;
    PlatformWindowHandle window_ = nullptr;
    std::unique_ptr<ALCdevice_manual> device_;
    ALContext* context_ = nullptr;
};

TEST_F(AudioDebugPanels, TheSourcesPanelShowsItsHeadingAndALineForEachLiveSource) {
    const int32_t playing = Audio_PlaySimpleSound(0, 1, 1);
    const int32_t paused = Audio_PlaySimpleSound(0, 1, 1);
    ASSERT_GT(playing, AUDIO_VOICE_BASE);
    ASSERT_GT(paused, playing);
    Audio_PauseSound(paused);

    const int32_t line = DebugOverlay_LineHeight();
    ASSERT_GT(line, 8);
    const std::vector<uint32_t> p = Frame(OVERLAY_FLAG_AUDIO);
    constexpr uint32_t kWhite = 0xFFFFFFFFu, kYellow = 0xFF00FFFFu;
    // "Audio Debug!" at (10, 100), "Active Sources" a line below: white ink in each band, none
    // left of the panel or above it.
    EXPECT_GT(LitIn(p, 10, 10 + DebugOverlay_TextWidth("Audio Debug!"), 100, 100 + line, kWhite), 40);
    EXPECT_GT(LitIn(p, 10, 10 + DebugOverlay_TextWidth("Active Sources"), 100 + line, 100 + 2 * line, kWhite), 40);
    EXPECT_EQ(LitIn(p, 0, 8, 90, 100 + 4 * line, kWhite), 0);
    EXPECT_EQ(LitIn(p, 0, kWidth, 0, 90, kWhite), 0);
    // The playing source's line in white, the paused one's in yellow, then nothing more.
    EXPECT_GT(LitIn(p, 10, kWidth, 100 + 2 * line, 100 + 3 * line, kWhite), 20);
    EXPECT_EQ(LitIn(p, 10, kWidth, 100 + 2 * line, 100 + 3 * line, kYellow), 0);
    EXPECT_GT(LitIn(p, 10, kWidth, 100 + 3 * line, 100 + 4 * line, kYellow), 20);
    EXPECT_EQ(LitIn(p, 0, kWidth, 100 + 4 * line + 2, kHeight, kWhite), 0);
    EXPECT_EQ(LitIn(p, 0, kWidth, 100 + 4 * line + 2, kHeight, kYellow), 0);

    // With the flag clear the overlay leaves the frame alone.
    const std::vector<uint32_t> none = Frame(0);
    for (uint32_t px : none) ASSERT_EQ(px, kBackground);
}

TEST_F(AudioDebugPanels, TheSyncGroupPanelShowsTheChosenGroupAndItsSounds) {
    const int32_t line = DebugOverlay_LineHeight();
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    // No group chosen: the count line alone.
    std::vector<uint32_t> p = Frame(OVERLAY_FLAG_AUDIO2);
    EXPECT_GT(LitIn(p, 10, 10 + DebugOverlay_TextWidth("Audio Sync Count 0"), 100, 100 + line, kWhite), 40);
    EXPECT_EQ(LitIn(p, 0, kWidth, 100 + line + 2, kHeight, kWhite), 0);
    EXPECT_EQ(LitIn(p, 0, kWidth, 0, 98, kWhite), 0);

    // A group of two sounds: its heading (longer than the count line alone), the queue's line,
    // "%d buffers queued", then one line per sound.
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_GE(group, 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, Audio_SoundAsset(1)), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, Audio_SoundAsset(1)), 1);
    AudioDebug_SetSyncGroup(group);
    p = Frame(OVERLAY_FLAG_AUDIO2);
    const int32_t countOnly = DebugOverlay_TextWidth("Audio Sync Count 1");
    EXPECT_GT(LitIn(p, 10 + countOnly, kWidth, 100, 100 + line, kWhite), 40);
    EXPECT_GT(LitIn(p, 10, 10 + DebugOverlay_TextWidth("0 buffers queued"), 100 + 2 * line, 100 + 3 * line, kWhite), 40);
    EXPECT_GT(LitIn(p, 10, kWidth, 100 + 3 * line, 100 + 4 * line, kWhite), 100);
    EXPECT_GT(LitIn(p, 10, kWidth, 100 + 4 * line, 100 + 5 * line, kWhite), 100);
    EXPECT_EQ(LitIn(p, 0, kWidth, 100 + 5 * line + 2, kHeight, kWhite), 0);
    AudioDebug_SetSyncGroup(-1);
    Audio_DestroySyncGroup(group);
}

}  // namespace
