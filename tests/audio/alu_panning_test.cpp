// Per-source parameters (distance models, cone, gain limits, doppler, panning) and the speaker
// layouts of the device formats.
#include <cmath>

#include "audio_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

using AluParams = AudioFixture;

// Each case changes a source that has no buffer, and perhaps the listener, through the public
// calls. It then asks ALu_SourceParams for the gains directly, so no sample is mixed and a wrong
// value points at the parameter maths alone.
TEST_F(AluParams, GainsAndPitchOnStereo) {
    struct Case {
        const char* what;
        void (*setUp)(int32_t source);
        // No case sets AL_PITCH, so pitchFactor shows the doppler shift by itself.
        float left, right, pitchFactor;
    };
    // An even split between two speakers gives each 1/sqrt(2), which keeps the total power at one:
    // h*h + h*h = 1.
    const float h = 0.70710677f;
    const Case cases[] = {
        {"at the listener", [](int32_t) {}, h, h, 1.0f},
        {"to the right at distance 2", [](int32_t s) { alSource3f(s, AL_POSITION, 2, 0, 0); }, 0.0f, 0.5f, 1.0f},
        {"to the left at distance 2", [](int32_t s) { alSource3f(s, AL_POSITION, -2, 0, 0); }, 0.5f, 0.0f, 1.0f},
        {"behind at distance 2", [](int32_t s) { alSource3f(s, AL_POSITION, 0, 0, 2); }, 0.5f * h, 0.5f * h, 1.0f},
        {"ahead and to the right at distance 2, listener turned to face +x",
         [](int32_t s) {
             // Once the listener faces +x this source is straight ahead, so the half gain left at
             // distance 2 is shared evenly, about 0.354 a side.
             alSource3f(s, AL_POSITION, 2, 0, 0);
             // The first three values are the forward vector and the last three the up vector.
             const float orientation[6] = {1, 0, 0, 0, 1, 0};
             alListenerfv(AL_ORIENTATION, orientation);
         },
         0.5f * h, 0.5f * h, 1.0f},
        {"relative to the listener", [](int32_t s) {
             // The position then counts as an offset from the listener, so the distance is 2 and
             // not 98.
             alListener3f(AL_POSITION, 100, 0, 0);
             alSourcei(s, AL_SOURCE_RELATIVE, 1);
             alSource3f(s, AL_POSITION, 2, 0, 0);
         }, 0.0f, 0.5f, 1.0f},
        {"linear distance at 5 of 1..10", [](int32_t s) {
             // With the reference distance and rolloff at 1, the gain is 1 - (5 - 1) / (10 - 1),
             // about 0.556.
             alSourcei(s, AL_DISTANCE_MODEL, AL_LINEAR_DISTANCE_CLAMPED);
             alSourcef(s, AL_MAX_DISTANCE, 10.0f);
             alSource3f(s, AL_POSITION, 5, 0, 0);
         }, 0.0f, 1.0f - 4.0f / 9.0f, 1.0f},
        {"exponent distance at 2, rolloff 2", [](int32_t s) {
             // The gain is (distance / reference) to the power of minus the rolloff: 2^-2 = 0.25.
             alSourcei(s, AL_DISTANCE_MODEL, AL_EXPONENT_DISTANCE);
             alSourcef(s, AL_ROLLOFF_FACTOR, 2.0f);
             alSource3f(s, AL_POSITION, 2, 0, 0);
         }, 0.0f, 0.25f, 1.0f},
        {"no distance model", [](int32_t s) {
             alSourcei(s, AL_DISTANCE_MODEL, AL_NONE);
             alSource3f(s, AL_POSITION, 8, 0, 0);
         }, 0.0f, 1.0f, 1.0f},
        {"facing away: the cone's outer gain", [](int32_t s) {
             // The source looks away from the listener, 180 degrees off its axis and beyond the 90
             // degrees on each side that the outer angle covers. At distance 1 nothing is lost to
             // distance, so only the outer gain shows.
             alSource3f(s, AL_POSITION, 0, 0, -1);
             alSource3f(s, AL_DIRECTION, 0, 0, -1);
             alSourcef(s, AL_CONE_INNER_ANGLE, 90.0f);
             alSourcef(s, AL_CONE_OUTER_ANGLE, 180.0f);
             alSourcef(s, AL_CONE_OUTER_GAIN, 0.25f);
         }, 0.25f * h, 0.25f * h, 1.0f},
        {"gain limited by the max gain, listener gain after it", [](int32_t s) {
             // The order matters: 4 is limited to 0.5 and then halved to 0.25. Applying the
             // listener gain first would give 4 * 0.5 = 2, limited to 0.5.
             alSourcef(s, AL_GAIN, 4.0f);
             alSourcef(s, AL_MAX_GAIN, 0.5f);
             alListenerf(AL_GAIN, 0.5f);
         }, 0.25f * h, 0.25f * h, 1.0f},
        {"direct: the gain on every slot, no doppler", [](int32_t s) {
             // Distance still halves the gain, but both slots get it whole instead of a panned
             // share.
             alSourcei(s, AL_SOURCE_DIRECT, 1);
             alSource3f(s, AL_POSITION, 2, 0, 0);
             alSource3f(s, AL_VELOCITY, 100, 0, 0);
         }, 0.5f, 0.5f, 1.0f},
        {"approaching ahead at a tenth of the speed of sound", [](int32_t s) {
             // The factor is 343.3 / 308.97, about 1.111.
             alSource3f(s, AL_POSITION, 0, 0, -1);
             alSource3f(s, AL_VELOCITY, 0, 0, 34.33f);
         }, h, h, 343.3f / (343.3f - 34.33f)},
        {"receding faster than sound is held just below it", [](int32_t s) {
             // The speed is limited to 342.3, which gives about 0.501; the full 1000 would give
             // about 0.256.
             alSource3f(s, AL_POSITION, 0, 0, -1);
             alSource3f(s, AL_VELOCITY, 0, 0, -1000.0f);
         }, h, h, 343.3f / (343.3f + 342.3f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some cases move, turn or quieten the listener, and the ones after them expect it back at
        // the origin with its defaults, so each case starts on a new device.
        UseDevice(AL_FORMAT_STEREO_FLOAT32, 44100);
        const int32_t name = MakeSource(0);
        c.setUp(name);
        // A property refused in setUp would leave its default in place and make the gains below
        // misleading.
        ASSERT_EQ(alGetError(), AL_NO_ERROR);
        const ALSource* s = context_->sourceByName.at(name);
        ALuParams params;
        ALu_SourceParams(s, context_, device_.get(), s->gain, &params);
        EXPECT_NEAR(params.gains[0], c.left, 1e-5f);
        EXPECT_NEAR(params.gains[1], c.right, 1e-5f);
        for (int i = 2; i < 9; ++i) EXPECT_EQ(params.gains[i], 0.0f);
        EXPECT_NEAR(params.pitchFactor, c.pitchFactor, 1e-5f);
    }
}

// The devices are built directly, without the fixture, because only their tables are examined.
TEST(AluPanning, LayoutsOfTheDeviceFormats) {
    struct Case {
        int32_t format;
        int32_t slots;
        // Listed in slot order, the order of the channels within an output frame; it differs by
        // layout, as quad starts at the back left.
        std::vector<int32_t> kinds;
    };
    const Case cases[] = {
        {AL_FORMAT_MONO16, 1, {AL_CHANNEL_FRONT_CENTRE}},
        {AL_FORMAT_STEREO_FLOAT32, 2, {AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_RIGHT}},
        {AL_FORMAT_QUAD16, 4, {AL_CHANNEL_BACK_LEFT, AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_RIGHT, AL_CHANNEL_BACK_RIGHT}},
        {AL_FORMAT_51CHN16, 6,
         {AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_RIGHT, AL_CHANNEL_FRONT_CENTRE, AL_CHANNEL_LFE, AL_CHANNEL_BACK_LEFT,
          AL_CHANNEL_BACK_RIGHT}},
        {AL_FORMAT_61CHN32, 7,
         {AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_RIGHT, AL_CHANNEL_FRONT_CENTRE, AL_CHANNEL_LFE, AL_CHANNEL_SIDE_LEFT,
          AL_CHANNEL_SIDE_RIGHT, AL_CHANNEL_BACK_CENTRE}},
        {AL_FORMAT_71CHN8, 8,
         {AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_RIGHT, AL_CHANNEL_FRONT_CENTRE, AL_CHANNEL_LFE, AL_CHANNEL_SIDE_LEFT,
          AL_CHANNEL_SIDE_RIGHT, AL_CHANNEL_BACK_LEFT, AL_CHANNEL_BACK_RIGHT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ALCdevice_manual device(c.format, 48000);
        ASSERT_EQ(device.slotCount, c.slots);
        for (int32_t i = 0; i < c.slots; ++i) EXPECT_EQ(device.slotKinds[i], c.kinds[static_cast<size_t>(i)]) << i;
        // Every position's speaker gains keep the power of one speaker (cos^2 + sin^2).
        for (int32_t p = 0; p < 512; p += 7) {
            // The table has 512 positions around the listener, each with a gain per channel kind.
            // A step of 7 visits positions between the speakers as well as at them.
            float power = 0.0f;
            for (float g : device.panning[p]) power += g * g;
            EXPECT_NEAR(power, 1.0f, 1e-5f) << p;
        }
    }
    // Stereo: ahead splits evenly; 128 is the right speaker, 384 the left.
    ALCdevice_manual stereo(AL_FORMAT_STEREO16, 48000);
    // Position 0 lies halfway between speakers at -90 and 90 degrees, so each gets cos(45
    // degrees).
    EXPECT_NEAR(stereo.panning[0][AL_CHANNEL_FRONT_LEFT], 0.70710677f, 1e-6f);
    EXPECT_NEAR(stereo.panning[128][AL_CHANNEL_FRONT_RIGHT], 1.0f, 1e-6f);
    EXPECT_NEAR(stereo.panning[384][AL_CHANNEL_FRONT_LEFT], 1.0f, 1e-6f);
    // 5.1: straight ahead is the centre speaker alone.
    ALCdevice_manual five(AL_FORMAT_51CHN32, 48000);
    EXPECT_NEAR(five.panning[0][AL_CHANNEL_FRONT_CENTRE], 1.0f, 1e-6f);
    // A full turn is 512 steps, so 128 is a quarter turn to the right. Positions from 256 on come
    // out negative, and directly behind is -pi, not pi.
    EXPECT_NEAR(ALu_LutAngle(128), kPi / 2.0f, 1e-6f);
    EXPECT_NEAR(ALu_LutAngle(384), -kPi / 2.0f, 1e-6f);
    EXPECT_NEAR(ALu_LutAngle(256), -kPi, 1e-6f);
}

TEST(AluPanning, SpeakerAngleOption) {
    struct Case {
        const char* text;
        float left, right;  // degrees after the option, before sorting
        const char* message;
    };
    // Empty entries and spaces are skipped, long and short names both work, and an entry without a
    // value is ignored silently. An unknown name or an angle out of range is reported and leaves
    // the angles alone, while later entries still count: "xx=10,fr=30" still moves the right
    // speaker.
    const Case cases[] = {
        {"", -90, 90, ""},
        {"fl=-45, fr = 45", -45, 45, ""},
        {",,front-right=120,,", -90, 120, ""},
        {"fl", -90, 90, ""},
        {"xx=10,fr=30", -90, 30, "Unknown speaker for layout: \"xx\"\n"},
        {"fl=-200", -90, 90, "Invalid angle for speaker \"fl\": -200\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConsoleCapture console;
        // The layout works in radians, while the option text is in degrees.
        float angles[2] = {-kPi / 2, kPi / 2};
        int32_t kinds[2] = {AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_RIGHT};
        ALu_SpeakerLayout("layout", c.text, angles, kinds, 2);
        EXPECT_NEAR(angles[0], c.left * kPi / 180.0f, 1e-6f);
        EXPECT_NEAR(angles[1], c.right * kPi / 180.0f, 1e-6f);
        EXPECT_EQ(console.main.Take(), c.message);
    }
    // The speakers come out sorted by angle.
    float angles[3] = {1.0f, -1.0f, 0.0f};
    // The kinds must move together with their angles: 1, -1, 0 becomes -1, 0, 1, so right, left,
    // centre becomes left, centre, right.
    int32_t kinds[3] = {AL_CHANNEL_FRONT_RIGHT, AL_CHANNEL_FRONT_LEFT, AL_CHANNEL_FRONT_CENTRE};
    ALu_SpeakerLayout("layout", "", angles, kinds, 3);
    EXPECT_EQ(kinds[0], AL_CHANNEL_FRONT_LEFT);
    EXPECT_EQ(kinds[1], AL_CHANNEL_FRONT_CENTRE);
    EXPECT_EQ(kinds[2], AL_CHANNEL_FRONT_RIGHT);
}

}  // namespace
