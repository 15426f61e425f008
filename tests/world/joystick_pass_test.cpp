// The joystick pass over a scripted joystick: directions and buttons become mouse-type events,
// presence is probed once, and the pass stays idle without joystick events or with
// -nodirectinput.
#include <gtest/gtest.h>

#include "support/world_fixture.h"
#include "world/joystick_pass.h"

namespace {

// Joysticks whose presence and readings the test sets.
struct ScriptedJoysticks : IJoystickSource {
    bool present[2] = {false, false};
    JoystickReading reading[2];
    int probes = 0;
    bool Probe(int32_t j) override {
        ++probes;
        return present[j];
    }
    bool Read(int32_t j, JoystickReading* out) override {
        *out = reading[j];
        return present[j];
    }
};

class JoystickPassTest : public WorldFixture {
protected:
    ScriptedJoysticks sticks;

    void SetUp() override {
        WorldFixture::SetUp();
        Joystick_Init(false);
        Joystick_SetSource(&sticks);
    }
    void TearDown() override {
        Joystick_Shutdown();
        WorldFixture::TearDown();
    }
    // Every joystick sub-number of both joysticks is its own code (sub-number - 16).
    void LoadJoystickObject() {
        std::vector<datafile::ObjectEventRecord> events;
        for (int32_t sub = 16; sub <= 43; ++sub)
            if (sub != 20 && sub != 29 && sub != 30 && sub != 35) events.push_back({EVENT_MOUSE, sub, 0});
        LoadObjects({ObjectNamed("obj_pad", -1, events)});
    }
    std::vector<int32_t> Subs() {
        calls.clear();
        Run_JoystickEvents();
        std::vector<int32_t> out;
        for (const EventCall& c : calls) out.push_back(c.sub);
        return out;
    }
};

TEST_F(JoystickPassTest, DirectionsAndButtonsRaiseTheirMouseEvents) {
    LoadJoystickObject();
    NewInstance(0);
    sticks.present[0] = sticks.present[1] = true;
    struct Case {
        uint32_t x, y, buttons;
        std::vector<int32_t> joystick1;
    };
    const Case cases[] = {
        {44001, 32767, 0x2, {17, 22}},    // right, button 2
        {19999, 19999, 0, {16, 18}},      // left and up
        {20000, 44000, 0, {}},            // the thresholds themselves are the centre zone
        {32767, 44001, 0x81, {19, 21, 28}},  // down, buttons 1 and 8
    };
    for (const Case& c : cases) {
        sticks.reading[0] = {c.x, c.y, c.buttons};
        sticks.reading[1] = {};
        EXPECT_EQ(Subs(), c.joystick1) << c.x << "," << c.y;
    }
    sticks.reading[0] = {};
    sticks.reading[1] = {10000, 32767, 0x1};
    EXPECT_EQ(Subs(), (std::vector<int32_t>{31, 36}));
    EXPECT_EQ(sticks.probes, 2);  // probed once, at the first pass
}

TEST_F(JoystickPassTest, AbsentJoysticksAndFailedReadsRaiseNothing) {
    LoadJoystickObject();
    NewInstance(0);
    sticks.reading[0] = {0, 0, 0xff};
    EXPECT_TRUE(Subs().empty());
    EXPECT_EQ(Joystick_Presence(), 0u);
    // A device change probes again and finds joystick 1.
    sticks.present[0] = true;
    Run_JoystickProbe();
    EXPECT_EQ(Joystick_Presence(), 1u);
    EXPECT_EQ(Subs().size(), 10u);
}

TEST_F(JoystickPassTest, WithoutJoystickEventsThePassIsIdle) {
    LoadObjects({ObjectNamed("obj_plain", -1, {{EVENT_MOUSE, 0, 0}})});
    NewInstance(0);
    sticks.present[0] = true;
    sticks.reading[0] = {0, 0, 1};
    EXPECT_TRUE(Subs().empty());
    EXPECT_EQ(sticks.probes, 0);
    Run_JoystickProbe();  // the device-change probe does nothing either
    EXPECT_EQ(sticks.probes, 0);
    EXPECT_EQ(Joystick_Presence(), 0x10000u);
}

TEST_F(JoystickPassTest, NoDirectInputTurnsThePassOff) {
    Joystick_Init(true);
    LoadJoystickObject();
    NewInstance(0);
    sticks.present[0] = true;
    sticks.reading[0] = {0, 0, 1};
    EXPECT_TRUE(Subs().empty());
    EXPECT_EQ(sticks.probes, 0);
}

}  // namespace
