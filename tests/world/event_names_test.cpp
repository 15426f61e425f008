// Display names of events and keys, as error reports print them.
#include <gtest/gtest.h>

#include <string>

#include "support/world_fixture.h"
#include "world/objects/event_names.h"

namespace {

// Checks the exact text that Event_GetDisplayName and Event_GetKeyName return, row by row from
// tables of numbers and expected strings, and then that two display names share one buffer. The
// world fixture is needed because collision names are looked up among the loaded objects.
class EventNamesTest : public WorldFixture {};

TEST_F(EventNamesTest, DisplayNamesByTypeAndSubNumber) {
    // The only object gets index 0, so the type 4 row with sub 0 finds its name and the one with
    // sub 9 finds none.
    LoadObjects({ObjectNamed("obj_wall")});
    // Some sub-numbers are offset in the text: 25 reads as User Defined 15 (25 - 10) and 47 as
    // Outside View 7 (47 - 40).
    const struct {
        int32_t type, sub;
        const char* text;
    } cases[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 11, "Alarm Event for alarm 11"},
        {3, 1, " Step Event1"},
        {4, 0, " Step Eventobj_wall"},
        {4, 9, " Step Event<undefined>"},
        {5, 37, "Keyboard Event for <Left> Key"},
        {5, 200, "Keyboard Event for <unknown> Key"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, 20, "Mouse Event for <unknown>"},
        {7, 0, "Other Event: Outside Room"},
        {7, 25, "Other Event: User Defined 15"},
        {7, 29, "Other Event: <unknown>"},
        {7, 47, "Other Event: Outside View 7"},
        {7, 50, "Other Event: Boundary View 0"},
        {7, 62, "Async Event: HTTP"},
        {7, 64, "Async Event: <unknown>"},
        {8, 64, "Draw Event"},
        {9, 65, "Key Press Event for A-key Key"},
        {10, 112, "Key Release Event for F1 Key"},
        {11, 0, "<Unknown Event>"},
        {12, 0, "<Unknown Event>"},
        {13, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(Event_GetDisplayName(c.type, c.sub)), c.text) << c.type << "," << c.sub;
}

TEST_F(EventNamesTest, KeyNamesAndTheSharedBuffer) {
    // 91 and 124 lie just past Z (90) and F12 (123).
    const struct {
        int32_t key;
        const char* text;
    } cases[] = {{0, "<no key>"}, {1, "<any key>"}, {48, "0-key"}, {90, "Z-key"}, {96, "Keypad-0"},
                 {105, "Keypad-9"}, {106, "Keypad *"}, {111, "Keypad /"}, {123, "F12"}, {124, "<unknown>"},
                 {91, "<unknown>"}};
    for (const auto& c : cases) EXPECT_EQ(std::string(Event_GetKeyName(c.key)), c.text) << c.key;
    // Kept as a raw pointer on purpose; a std::string would hold on to the old text.
    const char* first = Event_GetDisplayName(2, 1);
    Event_GetDisplayName(2, 3);
    EXPECT_STREQ(first, "Alarm Event for alarm 3");  // a second call replaces the first text
}

}  // namespace
