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
        const double c1 = A(c, 4), c2 = A(c, 5);
        const bool hor = DrawNamed(c, "action_draw_gradient_hor");
        return ActionCall_Do("draw_rectangle_colour", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(c1), Num(hor ? c2 : c1),
                            Num(c2), Num(hor ? c1 : c2), Num(0)});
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
    const int32_t sprite = JXGI32(c.args, 2);
    const CSprite* s = Sprite_Get(sprite);
    if (!s) return true;  // a missing sprite draws nothing
    const int32_t lives = Number_SaturateInt32(g_Run.lives);
    const double x = A(c, 0), y = A(c, 1), width = s->Width();
    for (int32_t i = 0; i < lives; ++i)
        if (!ActionCall_Do("draw_sprite", c, {Num(sprite), Num(0), Num(x + i * width), Num(y)})) return false;
    return true;
}

bool DrawHealthBar(const ActionCall& c) {
    const int32_t arg4 = JXGI32(c.args, 4);
    const int32_t arg5 = JXGI32(c.args, 5);
    const ActionHealthColours colours = Action_HealthBarColours(arg4, arg5);
    GR_Draw_Healthbar(float(A(c, 0)), float(A(c, 1)), float(A(c, 2)), float(A(c, 3)), float(g_Run.health), colours.back,
                      colours.bar[0], colours.bar[1], colours.bar[2], 0, colours.showBack, true);
    return true;
}

bool DrawImages(const ActionCall& c) {
    if (DrawNamed(c, "action_draw_sprite")) {
        if (!Sprite_Exists(JXGI32(c.args, 0))) {
            Error_Report("Trying to draw a non-existing sprite.", false);
            return true;
        }
        // A negative frame is the instance's own image; always unscaled, white and opaque.
        return ActionCall_Do("draw_sprite_ext", c, {ActionValue_Copy(&c.args[0]), Num(A(c, 3)), Num(A(c, 1)), Num(A(c, 2)),
                                                    Num(1), Num(1), Num(0), Num(kDrawWhite), Num(1)});
    }
    if (DrawNamed(c, "action_draw_background")) {
        if (!DrawableBackground(JXGI32(c.args, 0))) {
            Error_Report("Trying to draw a non-existing background.", false);
            return true;
        }
        return ActionCall_Do(A(c, 3) > 0 ? "draw_background_tiled" : "draw_background", c,
                           {ActionValue_Copy(&c.args[0]), Num(A(c, 1)), Num(A(c, 2))});
    }
    if (DrawNamed(c, "action_draw_life_images")) return DrawLifeImages(c);
    if (DrawNamed(c, "action_draw_health")) return DrawHealthBar(c);
    return false;
}

bool DrawTexts(const ActionCall& c) {
    if (DrawNamed(c, "action_draw_text")) return ActionCall_Do("draw_text", c, {Num(A(c, 1)), Num(A(c, 2)), ActionValue_Lines(&c.args[0])});
    if (DrawNamed(c, "action_draw_text_transformed"))
        return ActionCall_Do("draw_text_transformed", c,
                           {Num(A(c, 1)), Num(A(c, 2)), ActionValue_Lines(&c.args[0]), Num(A(c, 3)), Num(A(c, 4)), Num(A(c, 5))});
    if (DrawNamed(c, "action_draw_variable"))
        return ActionCall_Do("draw_text", c, {Num(A(c, 1)), Num(A(c, 2)), ActionValue_String(ActionValue_Text(&c.args[0]))});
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
    if (DrawNamed(c, "action_effect"))
        return ActionCall_Do(JXGB(c.args, 5) ? "effect_create_above" : "effect_create_below", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(A(c, 4))});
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
