// action_draw_handler.cpp - the legacy draw actions through the draw built-ins: sprites,
// backgrounds, text, the score, lives and health displays, primitives, the two gradients, the
// draw colour and font, effects, the screen snapshot and the room redraw of action_sleep. Every
// draw action is handled here and every built-in it calls is registered at start-up; the "is not
// available" report only guards a name this table does not know, which no action of the
// registry is.
#include "app/action_draw_handler.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/action_calls.h"
#include "app/screen_save.h"
#include "datafile/frame_seams.h"
#include "datafile/game_header.h"
#include "datafile/run_state.h"
#include "draw/background/background.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/batch/primitives.h"
#include "room/room_render.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"
#include "world/action_builtins.h"

namespace {

// Short, as the forwarding lines name many numbers.
constexpr auto& Num = ActionValue_Number;
constexpr double kDrawWhite = 0xFFFFFF;

// The call's argument i as a number.
double A(const ActionCall& call, int i) { return JXGR(call.args, i); }
bool DrawNamed(const ActionCall& c, const char* name) { return std::strcmp(c.name, name) == 0; }

bool DrawPrimitives(const ActionCall& c) {
    if (DrawNamed(c, "action_draw_line"))
        return ActionCall_Do("draw_line", c, {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3))});
    if (DrawNamed(c, "action_draw_arrow"))
        return ActionCall_Do("draw_arrow", c, {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(A(c, 4))});
    if (DrawNamed(c, "action_draw_rectangle"))
        return ActionCall_Do("draw_rectangle", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(A(c, 4) > 0 ? 1 : 0)});
    if (DrawNamed(c, "action_draw_ellipse"))
        return ActionCall_Do("draw_ellipse", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(JXGB(c.args, 4) ? 1 : 0)});
    if (DrawNamed(c, "action_draw_gradient_hor") || DrawNamed(c, "action_draw_gradient_vert")) {
        // Corners run top-left, top-right, bottom-right, bottom-left.
        const double x1 = A(c, 0), y1 = A(c, 1), x2 = A(c, 2), y2 = A(c, 3), c1 = A(c, 4), c2 = A(c, 5);
        const bool hor = DrawNamed(c, "action_draw_gradient_hor");
        return ActionCall_Do("draw_rectangle_colour", c,
                           {Num(x1), Num(y1), Num(x2), Num(y2), Num(c1), Num(hor ? c2 : c1), Num(c2), Num(hor ? c1 : c2), Num(0)});
    }
    if (DrawNamed(c, "action_draw_ellipse_gradient"))
        return ActionCall_Do("draw_ellipse_colour", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(A(c, 4)), Num(A(c, 5)), Num(0)});
    return false;
}

// The draw built-ins read a background index as a sprite's in the version-2 mode.
bool DrawableBackground(int32_t index) {
    return g_GameHeader.version2 ? Sprite_Exists(index) : Background_Exists(index);
}

// The score and lives displays: the caption, then the whole-number value.
bool DrawCaption(const ActionCall& c, double value) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", Number_SaturateInt32(value));
    return ActionCall_Do("draw_text", c, {Num(A(c, 0)), Num(A(c, 1)), ActionValue_String(ActionValue_Text(&c.args[2]) + number)});
}

bool DrawLifeImages(const ActionCall& c) {
    const double x = A(c, 0), y = A(c, 1);
    const int32_t sprite = JXGI32(c.args, 2);
    const CSprite* s = Sprite_Get(sprite);
    if (!s) return true;  // a missing sprite draws nothing
    const int32_t lives = Number_SaturateInt32(g_Run.lives);
    const double width = s->Width();
    for (int32_t i = 0; i < lives; ++i)
        if (!ActionCall_Do("draw_sprite", c, {Num(sprite), Num(0), Num(x + i * width), Num(y)})) return false;
    return true;
}

bool DrawHealthBar(const ActionCall& c) {
    const float x1 = float(A(c, 0)), y1 = float(A(c, 1)), x2 = float(A(c, 2)), y2 = float(A(c, 3));
    const int32_t back = JXGI32(c.args, 4), bar = JXGI32(c.args, 5);
    const ActionHealthColours colours = Action_HealthBarColours(back, bar);
    GR_Draw_Healthbar(x1, y1, x2, y2, float(g_Run.health), colours.back,
                      colours.bar[0], colours.bar[1], colours.bar[2], 0, colours.showBack, true);
    return true;
}

bool DrawImages(const ActionCall& c) {
    if (DrawNamed(c, "action_draw_sprite")) {
        const int32_t sprite = JXGI32(c.args, 0);
        const double x = A(c, 1), y = A(c, 2), frame = A(c, 3);
        if (!Sprite_Exists(sprite)) {
            Error_Report("Trying to draw a non-existing sprite.", false);
            return true;
        }
        // A negative frame is the instance's own image; always unscaled, white and opaque.
        return ActionCall_Do("draw_sprite_ext", c,
                           {Num(sprite), Num(frame), Num(x), Num(y), Num(1), Num(1), Num(0), Num(kDrawWhite), Num(1)});
    }
    if (DrawNamed(c, "action_draw_background")) {
        const int32_t background = JXGI32(c.args, 0);
        const double x = A(c, 1), y = A(c, 2), tiled = A(c, 3);
        if (!DrawableBackground(background)) {
            Error_Report("Trying to draw a non-existing background.", false);
            return true;
        }
        return ActionCall_Do(tiled > 0 ? "draw_background_tiled" : "draw_background", c, {Num(background), Num(x), Num(y)});
    }
    if (DrawNamed(c, "action_draw_life_images")) return DrawLifeImages(c);
    if (DrawNamed(c, "action_draw_health")) return DrawHealthBar(c);
    return false;
}

bool DrawTexts(const ActionCall& c) {
    // The text is argument 0: read first.
    if (DrawNamed(c, "action_draw_text")) {
        const std::string text = ActionValue_LinesText(&c.args[0]);
        const double x = A(c, 1), y = A(c, 2);
        return ActionCall_Do("draw_text", c, {Num(x), Num(y), ActionValue_String(text)});
    }
    if (DrawNamed(c, "action_draw_text_transformed")) {
        const std::string text = ActionValue_LinesText(&c.args[0]);
        const double x = A(c, 1), y = A(c, 2), xscale = A(c, 3), yscale = A(c, 4), angle = A(c, 5);
        return ActionCall_Do("draw_text_transformed", c,
                           {Num(x), Num(y), ActionValue_String(text), Num(xscale), Num(yscale), Num(angle)});
    }
    if (DrawNamed(c, "action_draw_variable")) {
        const std::string text = ActionValue_Text(&c.args[0]);
        const double x = A(c, 1), y = A(c, 2);
        return ActionCall_Do("draw_text", c, {Num(x), Num(y), ActionValue_String(text)});
    }
    if (DrawNamed(c, "action_draw_score")) return DrawCaption(c, g_Run.score);
    if (DrawNamed(c, "action_draw_life")) return DrawCaption(c, g_Run.lives);
    if (DrawNamed(c, "action_font"))
        return ActionCall_Do("draw_set_font", c, {ActionValue_Copy(&c.args[0])}) &&
               ActionCall_Do("draw_set_halign", c, {ActionValue_Copy(&c.args[1])});
    return false;
}

// The room drawn and shown at once, then a new frame begun, as the frame loop does. Asked for
// while the room is being drawn (from a draw event) it would draw the room inside itself without
// end: the frame under way is shown at its end anyway.
bool DrawRoomNow() {
    if (g_RoomRender.drawing) return true;
    IFrameDisplay* display = Frame_Seams().display;
    if (!display) return true;
    display->RenderRoom();
    display->FrameEnd(true);
    display->FrameBegin();
    return true;
}

bool Forward(const ActionCall& c) {
    if (DrawPrimitives(c) || DrawImages(c) || DrawTexts(c)) return true;
    if (DrawNamed(c, "action_color")) return ActionCall_Do("draw_set_colour", c, {Num(A(c, 0))});
    if (DrawNamed(c, "action_effect")) {
        const double kind = A(c, 0), x = A(c, 1), y = A(c, 2), size = A(c, 3), colour = A(c, 4);
        return ActionCall_Do(JXGB(c.args, 5) ? "effect_create_above" : "effect_create_below", c,
                           {Num(kind), Num(x), Num(y), Num(size), Num(colour)});
    }
    // The snapshot is the whole back buffer under the name given, unlike screen_save's drawn area.
    if (DrawNamed(c, "action_snapshot")) {
        Run_ScreenSave(JXGS(c.args, 0));
        return true;
    }
    if (DrawNamed(c, "action_sleep")) return DrawRoomNow();
    return false;
}

void Draw(const ActionCall& call) {
    if (Forward(call)) return;
    char message[256];
    std::snprintf(message, sizeof message, "%s: drawing is not available.", call.name);
    Error_Report(message, false);
}

}  // namespace

void ActionDrawHandler_Install() { Action_SetHandler(ACTION_DRAWING, Draw); }
