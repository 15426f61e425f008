// builtin_variables_global.cpp - the global built-in variables (script arguments, constants, the
// room and its backgrounds and views, score, lives and health, captions, game identity, folders,
// clocks, event context, errors) and the platform variables, and the registration of the whole
// table at start-up.
#include "app/builtin_variables_global.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <string>

#include <sys/utsname.h>

#include "datafile/game_header.h"
#include "app/frame_loop.h"
#include "datafile/run_state.h"
#include "world/world_state.h"
#include "app/shell.h"
#include "app/step.h"
#include "data/file/file_names.h"
#include "data/file/platform_files.h"
#include "draw/text/font.h"
#include "gfx/device/view.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"
#include "world/objects/builtin_variables.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/run_command.h"
#include "world/world_passes.h"

namespace {

// Event numbers under EVENT_OTHER: SV_Lives raises 6 when the lives run out, and SV_Health raises
// 9 when the health does.
constexpr int32_t kOtherNoMoreLives = 6;
constexpr int32_t kOtherNoMoreHealth = 9;

// These references are other names for fields of g_BuiltInLinks, so a hook or value written there
// shows up at the next read here. A hook may be null, so each use below tests it first.
BuiltInInputHooks& g_input = g_BuiltInLinks.input;
std::string g_workingDirectory;
// A flag of its own, because an empty g_workingDirectory is also a valid result: a game file named
// without a folder gives one.
bool g_workingDirectoryKnown = false;
int32_t& g_viewCurrent = g_BuiltInLinks.viewCurrent;
double& g_fpsReal = g_BuiltInLinks.fpsReal;
int32_t& g_eventAction = g_BuiltInLinks.eventAction;

// Stores a number and answers true, so a getter can finish in one return. Getters that find no
// room pass 0 through it and still succeed.
bool Real(RValue* out, double v) {
    Value_SetReal(out, v);
    return true;
}

// Frees what `out` held before storing the string, and turns a null text into an empty one, so
// callers may pass a room caption that was never set.
bool BuiltinVariablesGlobalText(RValue* out, const char* text) {
    Value_Free(out);
    Value_SetString(out, text ? text : "");
    return true;
}

// A text as a string value ending in a folder separator.
bool Variable_BuiltIn_WithSlash(RValue* out, const std::string& text) {
    // Either kind of slash counts as an ending; otherwise a backslash is added. So "saves/" stays
    // as it is, "saves" becomes "saves\", and an empty text becomes a lone backslash.
    if (text.empty() || (text.back() != '/' && text.back() != '\\')) return BuiltinVariablesGlobalText(out, (text + "\\").c_str());
    return BuiltinVariablesGlobalText(out, text.c_str());
}

// ----- script arguments -----

bool GV_ArgumentRelative(CInstance*, int32_t, RValue* out) { return Real(out, g_ArgumentRelative ? 1 : 0); }

// Valid indexes run from 0 to count - 1. In a script called with two arguments, argument[2]
// reports the error and leaves `out` freed, which is how GV_Undefined makes undefined. It still
// answers true, because the error has already been reported here.
bool GV_Argument(CInstance*, int32_t i, RValue* out) {
    if (i < 0 || i >= g_ScriptArguments.count) {
        Error_Runtime("illegal access of argument, argument is not provided to script");
        Value_Free(out);
        return true;
    }
    return Variable_ReadArgument(i, out);
}
// The range here is the 16 fixed slots, not the number of arguments passed, so a script can write
// a slot its caller left out. An index outside 0 to 15 goes to slot 0: argument[16] writes
// argument[0].
bool SV_Argument(CInstance*, int32_t i, RValue* v) { return Variable_WriteArgument((i >= 0 && i < 16) ? i : 0, v); }

bool GV_ArgumentCount(CInstance*, int32_t, RValue* out) { return Real(out, g_ScriptArguments.count); }

// ----- constants -----

bool GV_DebugMode(CInstance*, int32_t, RValue* out) { return Real(out, (g_GameHeader.debugByte & 1) ? 0 : 1); }
bool GV_PointerInvalid(CInstance*, int32_t, RValue* out) {
    // The address with all bits set, which keeps pointer_invalid distinct from the null pointer of
    // pointer_null.
    Value_SetPointer(out, reinterpret_cast<void*>(intptr_t(-1)));
    return true;
}
bool GV_PointerNull(CInstance*, int32_t, RValue* out) {
    Value_SetPointer(out, nullptr);
    return true;
}
// Freeing the value is all it takes: a freed value is an undefined one.
bool GV_Undefined(CInstance*, int32_t, RValue* out) {
    Value_Free(out);
    return true;
}
bool GV_NaN(CInstance*, int32_t, RValue* out) {
    // The bit pattern of a quiet NaN with the sign bit set: 0xfff holds the sign and the full
    // exponent, and the 8 sets the top fraction bit. memcpy moves these exact bits into the double
    // without breaking the aliasing rules.
    const uint64_t bits = 0xfff8000000000000ull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return Real(out, d);
}
// HUGE_VAL is positive infinity for IEEE doubles.
bool GV_Infinity(CInstance*, int32_t, RValue* out) { return Real(out, HUGE_VAL); }

// ----- rooms -----

bool GV_Room(CInstance*, int32_t, RValue* out) { return Real(out, g_World.currentRoom); }
// Assigning room asks Room_Goto for the change instead of storing the index in
// g_World.currentRoom, which is what GV_Room reads. Updating that field is left to the room code.
bool SV_Room(CInstance*, int32_t, RValue* v) {
    Room_Goto(BuiltInVariables_Integer(v));
    return true;
}
bool GV_RoomFirst(CInstance*, int32_t, RValue* out) { return Real(out, Room_First()); }
bool GV_RoomLast(CInstance*, int32_t, RValue* out) { return Real(out, Room_Last()); }

bool GV_TransitionKind(CInstance*, int32_t, RValue* out) { return Real(out, Room_TransitionKind()); }
// The value is dropped after the message. Nothing is stored here, so transition_kind goes on
// reading whatever Room_TransitionKind answers.
bool SV_TransitionKind(CInstance*, int32_t, RValue*) {
    DebugConsole->Output("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    return true;
}
bool GV_TransitionSteps(CInstance*, int32_t, RValue* out) { return Real(out, 0); }
// Accepts the assignment and ignores it, so transition_steps still reads 0 afterwards.
bool SV_TransitionSteps(CInstance*, int32_t, RValue*) { return true; }

bool GV_RoomWidth(CInstance*, int32_t, RValue* out) { return Real(out, Room_Current() ? Room_Current()->width : 0); }
bool SV_RoomWidth(CInstance*, int32_t, RValue* v) {
    // The width is kept twice, in the room and in g_World, and the chained assignment gives both
    // the same integer. With no current room neither changes and the write is silently dropped.
    // SV_RoomHeight works the same way.
    if (CRoom* r = Room_Current()) g_World.roomWidth = r->width = BuiltInVariables_Integer(v);
    return true;
}
bool GV_RoomHeight(CInstance*, int32_t, RValue* out) { return Real(out, Room_Current() ? Room_Current()->height : 0); }
bool SV_RoomHeight(CInstance*, int32_t, RValue* v) {
    if (CRoom* r = Room_Current()) g_World.roomHeight = r->height = BuiltInVariables_Integer(v);
    return true;
}
bool GV_RoomCaption(CInstance*, int32_t, RValue* out) { return BuiltinVariablesGlobalText(out, Room_Current() ? Room_Current()->caption : ""); }
bool SV_RoomCaption(CInstance*, int32_t, RValue* v) {
    CRoom* r = Room_Current();
    if (!r) return true;
    // The room owns its caption as a C heap string, so free here must stay paired with strdup
    // below; a string made with new would not fit.
    std::free(r->caption);
    r->caption = nullptr;
    // A value of another kind leaves the caption null, which GV_RoomCaption reads back as an empty
    // text.
    if (v->Kind() == KIND_STRING) {
        const char* text = Value_StringTextOrNull(v);
        r->caption = strdup(text ? text : "");
    }
    return true;
}
// The speed lives in one of two places: games with the version2 flag keep it in the frame timer,
// others in the current room. Without a room the older path falls back to g_World.roomSpeed.
// SV_RoomSpeed must pick its target by the same flag.
bool GV_RoomSpeed(CInstance*, int32_t, RValue* out) {
    if (g_GameHeader.version2) return Real(out, g_FrameTimer.GetFPS());
    return Real(out, Room_Current() ? Room_Current()->speed : g_World.roomSpeed);
}
bool SV_RoomSpeed(CInstance*, int32_t, RValue* v) {
    // The limit is tested on the value converted to an integer. A refused value is reported,
    // changes nothing and still answers true.
    if (BuiltInVariables_Integer(v) < 1) {
        Error_Show("Trying to set the room speed to a value <= 0.", false);
        return true;
    }
    // Read again as a number, so that the frame timer gets any fraction. The older path passes it
    // through Number_TruncInt32, because it stores an integer.
    const double d = BuiltInVariables_Number(v);
    if (g_GameHeader.version2) {
        g_FrameTimer.SetFPS(d);
    } else if (CRoom* r = Room_Current()) {
        // Room and world copies change together, as with the room size. With no room the write is
        // dropped, even though GV_RoomSpeed can still answer from g_World.
        g_World.roomSpeed = r->speed = Number_TruncInt32(d);
    }
    return true;
}
bool GV_RoomPersistent(CInstance*, int32_t, RValue* out) { return Real(out, Room_Current() && Room_Current()->persistent ? 1 : 0); }
bool SV_RoomPersistent(CInstance*, int32_t, RValue* v) {
    if (CRoom* r = Room_Current()) {
        r->persistent = BuiltInVariables_Boolean(v);
        // The world keeps its own flag for the current room, so it has to follow the room's flag
        // here.
        g_World.currentRoomPersistent = r->persistent != 0;
    }
    return true;
}

// ----- score, lives, health, captions -----

bool GV_Score(CInstance*, int32_t, RValue* out) { return Real(out, g_Run.score); }
// The score is converted to an integer on this path, while the score action's setter in
// action_game_state.cpp stores the number it is given.
bool SV_Score(CInstance*, int32_t, RValue* v) {
    g_Run.score = BuiltInVariables_Integer(v);
    return true;
}
bool GV_Lives(CInstance*, int32_t, RValue* out) { return Real(out, g_Run.lives); }
bool SV_Lives(CInstance*, int32_t, RValue* v) {
    // The old value is kept so that the event marks a crossing and not a state.
    const double before = g_Run.lives;
    g_Run.lives = BuiltInVariables_Integer(v);
    // Going from 1 to 0 raises the event; 3 to 2 does not, and neither does 0 to -1, because the
    // lives were already gone. The new value is stored first, so the event's code reads it.
    if (before > 0 && g_Run.lives < 1) PerformEventAll(EVENT_OTHER, kOtherNoMoreLives);
    return true;
}
bool GV_Health(CInstance*, int32_t, RValue* out) { return Real(out, g_Run.health); }
bool SV_Health(CInstance*, int32_t, RValue* v) {
    const double before = g_Run.health;
    g_Run.health = BuiltInVariables_Number(v);
    // Health keeps its fraction, so the limit is 0 here and not 1: dropping from 10 to 0.5 raises
    // nothing, and from 0.5 to 0 raises the event. As with lives, a second write at or below 0
    // stays quiet.
    if (before > 0 && g_Run.health <= 0) PerformEventAll(EVENT_OTHER, kOtherNoMoreHealth);
    return true;
}

// Makes the getter and setter of one on/off field of g_Run. `extra` is a statement run after the
// store; (void)0 stands in where there is nothing more to do.
#define BOOL_GLOBAL(Name, field, extra)                                                    \
    bool GV_##Name(CInstance*, int32_t, RValue* out) { return Real(out, g_Run.field ? 1 : 0); } \
    bool SV_##Name(CInstance*, int32_t, RValue* v) {                                     \
        g_Run.field = BuiltInVariables_Boolean(v);                                       \
        extra;                                                                           \
        return true;                                                                     \
    }
// Writing show_score also sets secondScoreFlag, and sets it to true whichever value was written,
// so show_score = false raises it too.
BOOL_GLOBAL(ShowScore, showScore, g_Run.secondScoreFlag = true)
BOOL_GLOBAL(ShowLives, showLives, (void)0)
BOOL_GLOBAL(ShowHealth, showHealth, (void)0)
#undef BOOL_GLOBAL

bool ReadRecord(const StringRecord* rec, RValue* out) {
    // `out` is emptied first, then gets the record's text, or an empty string when the field holds
    // no record.
    Value_Free(out);
    if (rec) Value_SetStringRecordCopy(out, rec);
    else Value_SetString(out, "");
    return true;
}

// A string value is held by reference; any other value by a new record of its display text.
void HoldRecord(StringRecord** field, const RValue* v) {
    StringRecord* rec;
    if (v->Kind() == KIND_STRING && v->str) {
        rec = v->str;
        // The new reference is taken before the field's old one is released below. If a caption is
        // assigned to itself, both are the same record, and releasing first could destroy it while
        // it is still needed.
        rec->IncRef();
    } else {
        // The new record already carries the one reference the field will own, so no IncRef is
        // needed on this branch.
        rec = StringRecord::New(JXGS(v, 0));
    }
    StringRecord::Release(*field);
    *field = rec;
}

// The captions and error_last share ReadRecord and HoldRecord, so they read back as strings
// whatever was assigned: after caption_score = 5 the variable holds the text "5".
bool GV_CaptionScore(CInstance*, int32_t, RValue* out) { return ReadRecord(g_Run.captionScore, out); }
bool SV_CaptionScore(CInstance*, int32_t, RValue* v) { HoldRecord(&g_Run.captionScore, v); return true; }
bool GV_CaptionLives(CInstance*, int32_t, RValue* out) { return ReadRecord(g_Run.captionLives, out); }
bool SV_CaptionLives(CInstance*, int32_t, RValue* v) { HoldRecord(&g_Run.captionLives, v); return true; }
bool GV_CaptionHealth(CInstance*, int32_t, RValue* out) { return ReadRecord(g_Run.captionHealth, out); }
bool SV_CaptionHealth(CInstance*, int32_t, RValue* v) { HoldRecord(&g_Run.captionHealth, v); return true; }
bool GV_ErrorLast(CInstance*, int32_t, RValue* out) { return ReadRecord(g_ErrorState.lastError, out); }
bool SV_ErrorLast(CInstance*, int32_t, RValue* v) { HoldRecord(&g_ErrorState.lastError, v); return true; }
bool GV_ErrorOccurred(CInstance*, int32_t, RValue* out) { return Real(out, g_ErrorState.occurred ? 1 : 0); }
bool SV_ErrorOccurred(CInstance*, int32_t, RValue* v) {
    // Compares with 0.5 directly: 0.5 and 1 set the flag, while 0.4 and negative numbers clear it.
    g_ErrorState.occurred = BuiltInVariables_Number(v) >= 0.5;
    return true;
}

bool GV_CursorSprite(CInstance*, int32_t, RValue* out) { return Real(out, g_Run.cursorSprite); }
// This is the same field that action_set_cursor writes in action_platform_handler.cpp, so the
// action and the variable see each other's changes. Unlike the action, this setter leaves the
// system cursor alone.
bool SV_CursorSprite(CInstance*, int32_t, RValue* v) { g_Run.cursorSprite = BuiltInVariables_Integer(v); return true; }

// ----- game identity and folders -----

bool GV_GameId(CInstance*, int32_t, RValue* out) { return Real(out, g_GameHeader.gameId); }
bool GV_GameGuid(CInstance*, int32_t, RValue* out) {
    Value_Free(out);
    // The null goes straight to Value_SetString; BuiltinVariablesGlobalText would have turned it
    // into an empty text first.
    Value_SetString(out, nullptr);
    return true;
}
bool GV_GameDisplayName(CInstance*, int32_t, RValue* out) { return BuiltinVariablesGlobalText(out, g_GameHeader.displayName.c_str()); }
bool GV_GameProjectName(CInstance*, int32_t, RValue* out) { return BuiltinVariablesGlobalText(out, g_GameHeader.projectName.c_str()); }
bool GV_GameSaveId(CInstance*, int32_t, RValue* out) { return Variable_BuiltIn_WithSlash(out, GetSavePrePend()); }
bool GV_WorkingDirectory(CInstance*, int32_t, RValue* out) {
    // Fills the cache on the first read. Later calls return at once, so reading the variable often
    // costs little.
    Variable_BuiltIn_SetWorkingDirectory();
    return Variable_BuiltIn_WithSlash(out, g_workingDirectory);
}
bool GV_TempDirectory(CInstance*, int32_t, RValue* out) { return Variable_BuiltIn_WithSlash(out, Support_GetTempDirectory()); }
bool GV_ProgramDirectory(CInstance*, int32_t, RValue* out) {
    const std::string& exe = GetExecutablePath();
    const size_t cut = exe.find_last_of("/\\");
    // Keeps the part up to and including the last slash, so no second one is added:
    // "/opt/demo/run" gives "/opt/demo/". A path without a slash gives the empty text, which comes
    // back as a lone backslash.
    return Variable_BuiltIn_WithSlash(out, cut == std::string::npos ? std::string() : exe.substr(0, cut + 1));
}

// ----- instances -----

bool GV_InstanceCount(CInstance*, int32_t, RValue* out) { return Real(out, g_World.activeList ? g_World.activeList->count : 0); }
// Position i in the active list, counted from 0. Reading an entry walks the chain from its head,
// so a loop over the whole list takes time that grows with the square of its length.
bool GV_InstanceId(CInstance*, int32_t i, RValue* out) {
    const CRoomInstanceList* list = g_World.activeList;
    if (!list || i < 0 || i >= list->count) return Real(out, -4);
    const CInstance* inst = list->first;
    // The walk also stops at the end of the chain, so a chain shorter than `count` answers -4,
    // like an index out of range, instead of following a null link.
    for (int32_t k = 0; k < i && inst; ++k) inst = inst->roomNext;
    return Real(out, inst ? inst->id : -4);
}

// ----- legacy backgrounds -----

CRoomBackground* Background(int32_t i) {
    // Null means there is no current room, and callers must test for it. The script's index goes
    // through BuiltInVariables_LegacyIndex before it is used on the array, so the accessors below
    // hand on the raw index unchecked.
    CRoom* r = Room_Current();
    return r ? r->backgrounds[BuiltInVariables_LegacyIndex(i)] : nullptr;
}

bool GV_BackgroundColour(CInstance*, int32_t, RValue* out) { return Real(out, Room_Current() ? Room_Current()->backgroundColour : 0); }
bool SV_BackgroundColour(CInstance*, int32_t, RValue* v) {
    // The cast keeps the bits of the integer, so a negative number turns into a large unsigned
    // colour value.
    if (CRoom* r = Room_Current()) r->backgroundColour = static_cast<uint32_t>(BuiltInVariables_Integer(v));
    return true;
}
bool GV_BackgroundShowColour(CInstance*, int32_t, RValue* out) {
    return Real(out, Room_Current() && Room_Current()->drawBackgroundColour ? 1 : 0);
}
bool SV_BackgroundShowColour(CInstance*, int32_t, RValue* v) {
    if (CRoom* r = Room_Current()) r->drawBackgroundColour = BuiltInVariables_Boolean(v);
    return true;
}

// The three BG_ macros each make a getter and setter for one field of a background layer. They
// differ in how the setter converts: to a boolean here, to an integer in BG_INT, to a float in
// BG_REAL. Without a room, reads give 0 and writes are dropped.
#define BG_BYTE(Name, field)                                                                           \
    bool GV_##Name(CInstance*, int32_t i, RValue* out) { CRoomBackground* b = Background(i); return Real(out, b ? b->field : 0); } \
    bool SV_##Name(CInstance*, int32_t i, RValue* v) {                                               \
        if (CRoomBackground* b = Background(i)) b->field = BuiltInVariables_Boolean(v);              \
        return true;                                                                                 \
    }
// `type` is the field's own integer type, needed because the index is signed and the blend colour
// is unsigned.
#define BG_INT(Name, field, type)                                                                      \
    bool GV_##Name(CInstance*, int32_t i, RValue* out) { CRoomBackground* b = Background(i); return Real(out, b ? b->field : 0); } \
    bool SV_##Name(CInstance*, int32_t i, RValue* v) {                                               \
        if (CRoomBackground* b = Background(i)) b->field = static_cast<type>(BuiltInVariables_Integer(v)); \
        return true;                                                                                 \
    }
// The field is a float, so a script can read back a slightly different number: 0.1 comes back as
// about 0.10000000149. Scripts that compare such a value for equality will notice.
#define BG_REAL(Name, field)                                                                           \
    bool GV_##Name(CInstance*, int32_t i, RValue* out) { CRoomBackground* b = Background(i); return Real(out, b ? b->field : 0); } \
    bool SV_##Name(CInstance*, int32_t i, RValue* v) {                                               \
        if (CRoomBackground* b = Background(i)) b->field = float(BuiltInVariables_Number(v));        \
        return true;                                                                                 \
    }
// Each line defines GV_ and SV_ functions under the first name, which the rows of kGlobalList then
// use. A new field needs both a line here and a row there.
BG_BYTE(BackgroundVisible, visible)
BG_BYTE(BackgroundForeground, foreground)
BG_BYTE(BackgroundHTiled, tileHorizontally)
BG_BYTE(BackgroundVTiled, tileVertically)
BG_INT(BackgroundIndex, index, int32_t)
BG_INT(BackgroundBlend, blend, uint32_t)
BG_REAL(BackgroundX, x)
BG_REAL(BackgroundY, y)
BG_REAL(BackgroundXScale, xscale)
BG_REAL(BackgroundYScale, yscale)
BG_REAL(BackgroundHSpeed, hspeed)
BG_REAL(BackgroundVSpeed, vspeed)
BG_REAL(BackgroundAlpha, alpha)
#undef BG_BYTE
#undef BG_INT
#undef BG_REAL

template <bool width>
bool GV_BackgroundSize(CInstance*, int32_t i, RValue* out) {
    const CRoomBackground* b = Background(i);
    int32_t w = 0, h = 0;
    // The size belongs to the background resource the layer points at, so it follows
    // background_index. The layer's scales play no part in it. No room or no size found reads as
    // 0.
    if (!b || !Room_BackgroundSize(b->index, &w, &h)) return Real(out, 0);
    // `width` is a template argument, so one body yields the two plain functions the table needs.
    return Real(out, width ? w : h);
}

// ----- views -----

CView* View(int32_t i) {
    CRoom* r = Room_Current();
    // Follows the same rules as Background: null without a room, and the index adjusted before the
    // array is touched.
    return r ? r->views[BuiltInVariables_LegacyIndex(i)] : nullptr;
}

bool GV_ViewEnabled(CInstance*, int32_t, RValue* out) { return Real(out, Room_Current() && Room_Current()->enableViews ? 1 : 0); }
bool SV_ViewEnabled(CInstance*, int32_t, RValue* v) {
    // This switches the use of views for the current room as a whole; view_visible switches a
    // single one.
    if (CRoom* r = Room_Current()) r->enableViews = BuiltInVariables_Boolean(v);
    return true;
}
bool GV_ViewCurrent(CInstance*, int32_t, RValue* out) { return Real(out, g_viewCurrent); }

// `bounds`: a change moves what the view shows, so the cached view bounds go stale.
#define VIEW_BOOL(Name, field)                                                                         \
    bool GV_##Name(CInstance*, int32_t i, RValue* out) { CView* w = View(i); return Real(out, w ? w->field : 0); } \
    bool SV_##Name(CInstance*, int32_t i, RValue* v) {                                               \
        if (CView* w = View(i)) w->field = BuiltInVariables_Boolean(v);                              \
        return true;                                                                                 \
    }
// `bounds` is a literal true or false at each use. When true, the bounds are invalidated even if
// there was no room to write to, which costs at most a recalculation.
#define VIEW_INT(Name, field, bounds)                                                                  \
    bool GV_##Name(CInstance*, int32_t i, RValue* out) { CView* w = View(i); return Real(out, w ? w->field : 0); } \
    bool SV_##Name(CInstance*, int32_t i, RValue* v) {                                               \
        if (CView* w = View(i)) w->field = BuiltInVariables_Integer(v);                              \
        if (bounds) GR_InvalidateViewBounds();                                                       \
        return true;                                                                                 \
    }
// Position, size and angle all alter the visible area, so this form has no `bounds` choice and
// invalidates on each write.
#define VIEW_REAL(Name, field)                                                                         \
    bool GV_##Name(CInstance*, int32_t i, RValue* out) { CView* w = View(i); return Real(out, w ? w->field : 0); } \
    bool SV_##Name(CInstance*, int32_t i, RValue* v) {                                               \
        if (CView* w = View(i)) w->field = float(BuiltInVariables_Number(v));                        \
        GR_InvalidateViewBounds();                                                                   \
        return true;                                                                                 \
    }
// Ports pass true because they take part in the view's bounds. Borders, speeds, the followed
// object, the surface and the camera pass false. A new integer field that affects the visible area
// must pass true, or the old bounds stay in use.
VIEW_BOOL(ViewVisible, enabled)
VIEW_REAL(ViewXView, viewX)
VIEW_REAL(ViewYView, viewY)
VIEW_REAL(ViewWView, viewWidth)
VIEW_REAL(ViewHView, viewHeight)
VIEW_REAL(ViewAngle, angle)
VIEW_INT(ViewXPort, portX, true)
VIEW_INT(ViewYPort, portY, true)
VIEW_INT(ViewWPort, portWidth, true)
VIEW_INT(ViewHPort, portHeight, true)
VIEW_INT(ViewHBorder, hborder, false)
VIEW_INT(ViewVBorder, vborder, false)
VIEW_INT(ViewHSpeed, hspeed, false)
VIEW_INT(ViewVSpeed, vspeed, false)
VIEW_INT(ViewObject, followObject, false)
VIEW_INT(ViewSurfaceId, surfaceId, false)
VIEW_INT(ViewCamera, cameraId, false)
#undef VIEW_BOOL
#undef VIEW_INT
#undef VIEW_REAL

// ----- input -----

bool GV_MouseX(CInstance*, int32_t, RValue* out) { return Real(out, g_input.mouseX ? g_input.mouseX() : 0); }
bool GV_MouseY(CInstance*, int32_t, RValue* out) { return Real(out, g_input.mouseY ? g_input.mouseY() : 0); }

// The field is a template argument because a table row holds a bare function pointer, with no room
// for extra data. Each input field thus gets its own getter and setter. With no hook installed,
// reads give 0 and writes are ignored.
template <BuiltInInputField F>
bool GV_InputField(CInstance*, int32_t, RValue* out) { return Real(out, g_input.getField ? g_input.getField(F) : 0); }
template <BuiltInInputField F>
bool SV_InputField(CInstance*, int32_t, RValue* v) {
    if (g_input.setField) g_input.setField(F, BuiltInVariables_Integer(v));
    return true;
}

bool GV_KeyboardLastChar(CInstance*, int32_t, RValue* out) {
    // Zero-filled, so that without a hook the text is empty. The hook writes into this buffer and
    // must fit its text and the closing zero into 8 bytes.
    char text[8] = {};
    if (g_input.lastChar) g_input.lastChar(text);
    return BuiltinVariablesGlobalText(out, text);
}
bool SV_KeyboardLastChar(CInstance*, int32_t, RValue* v) {
    const char* text = v->Kind() == KIND_STRING ? Value_StringTextOrNull(v) : nullptr;
    // Just the first byte is passed on: "abc" stores the code of "a", and an empty string stores
    // 0. The cast keeps bytes above 127 positive where char is signed. A value that isn't a string
    // changes nothing, unlike in SV_KeyboardString.
    if (text && g_input.setLastChar) g_input.setLastChar(static_cast<uint8_t>(text[0]));
    return true;
}
bool GV_KeyboardString(CInstance*, int32_t, RValue* out) { return BuiltinVariablesGlobalText(out, g_input.keyboardString ? g_input.keyboardString() : ""); }
bool SV_KeyboardString(CInstance*, int32_t, RValue* v) {
    // A value of another kind gives no text, which empties the string.
    const char* text = v->Kind() == KIND_STRING ? Value_StringTextOrNull(v) : nullptr;
    // The null is passed on to the hook, which therefore has to accept it.
    if (g_input.setKeyboardString) g_input.setKeyboardString(text);
    return true;
}

// ----- clocks and frames -----

bool GV_Fps(CInstance*, int32_t, RValue* out) { return Real(out, Frame_Fps()); }
bool GV_FpsReal(CInstance*, int32_t, RValue* out) { return Real(out, g_fpsReal); }
bool GV_CurrentTime(CInstance*, int32_t, RValue* out) { return Real(out, double(Timing_Time() / 1000)); }

// `Field` is a position in `values`: 0 year, 1 month, 2 day of the month, 3 weekday, 4 hour, 5
// minute, 6 second. The current_ rows of kGlobalList rely on this order.
template <int Field>
bool GV_Calendar(CInstance*, int32_t, RValue* out) {
    // The clock is read anew for each variable, so two of them read in a row can fall on either
    // side of a change: the minute before it, the second after it.
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 reads as 2024 and
    // 1. The weekday stays as tm has it, with Sunday as 0.
    const int values[] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
    return Real(out, values[Field]);
}

bool GV_EventType(CInstance*, int32_t, RValue* out) { return Real(out, Event_CurrentType()); }
bool GV_EventNumber(CInstance*, int32_t, RValue* out) { return Real(out, Event_CurrentNumber()); }
bool GV_EventObject(CInstance*, int32_t, RValue* out) { return Real(out, Event_CurrentObject()); }
bool GV_EventAction(CInstance*, int32_t, RValue* out) { return Real(out, g_eventAction); }
bool GV_SecureMode(CInstance*, int32_t, RValue* out) { return Real(out, 0); }
bool GV_ApplicationSurface(CInstance*, int32_t, RValue* out) { return Real(out, g_Run.appSurface); }
bool GV_FontTexturePageSize(CInstance*, int32_t, RValue* out) {
    // Stored as a 64-bit integer, where most getters here store a real.
    Value_SetInt64(out, Font_GetDynamicTextureSize());
    return true;
}
bool SV_FontTexturePageSize(CInstance*, int32_t, RValue* v) {
    Font_SetDynamicTextureSize(Number_TruncInt32(BuiltInVariables_Number(v)));
    return true;
}

// ----- platform -----

bool GV_OsType(CInstance*, int32_t, RValue* out) { return Real(out, Platform_GetOSType()); }
bool GV_OsDevice(CInstance*, int32_t, RValue* out) { return Real(out, -1); }
// The running system's version as major x 65536 + minor (here the kernel's release).
bool GV_OsVersion(CInstance*, int32_t, RValue* out) {
    utsname u{};
    int major = 0, minor = 0;
    // Reads the first two numbers of the release and ignores the rest: "5.15.0" gives 5 x 65536 +
    // 15 = 327695. If uname fails or the text doesn't start with a number, both parts stay 0.
    if (uname(&u) == 0) std::sscanf(u.release, "%d.%d", &major, &minor);
    return Real(out, major * 65536.0 + minor);
}
// Not a browser: browser_not_a_browser (-1), and the browser's size reads as the window's.
bool GV_OsBrowser(CInstance*, int32_t, RValue* out) { return Real(out, -1); }
// The window size comes through the input hooks and reads as 0 until they are installed.
bool GV_BrowserWidth(CInstance*, int32_t, RValue* out) { return Real(out, g_input.windowWidth ? g_input.windowWidth() : 0); }
bool GV_BrowserHeight(CInstance*, int32_t, RValue* out) { return Real(out, g_input.windowHeight ? g_input.windowHeight() : 0); }

// A row is name, getter, setter and a flag. The flag is true on rows whose routines use the index,
// such as view_xview[2]; on the others the index is ignored. A null setter marks a variable
// scripts can't assign.
#define RW(name, Name) {name, GV_##Name, SV_##Name, false}
#define RO(name, Name) {name, GV_##Name, nullptr, false}
#define RWA(name, Name) {name, GV_##Name, SV_##Name, true}
// Builds name and routines from one number: ARG(3) joins "argument" and "3" into "argument3" and
// uses the templates for slot 3. `k` must therefore be a plain literal, not an expression.
#define ARG(k) {"argument" #k, Variable_GetArgumentK<k>, Variable_SetArgumentK<k>, false}
#define INPUT(name, F) {name, GV_InputField<F>, SV_InputField<F>, false}
// constexpr with static storage, because BuiltInVariables_RegisterAll passes the array as a
// template argument. The color and colour spellings are separate rows on the same routines, so a
// change to one must be made to its twin.
constexpr BuiltInVariableDef kGlobalList[] = {
    RO("argument_relative", ArgumentRelative), RWA("argument", Argument),
    ARG(0), ARG(1), ARG(2), ARG(3), ARG(4), ARG(5), ARG(6), ARG(7),
    ARG(8), ARG(9), ARG(10), ARG(11), ARG(12), ARG(13), ARG(14), ARG(15),
    RO("argument_count", ArgumentCount), RO("debug_mode", DebugMode), RO("pointer_invalid", PointerInvalid),
    RO("pointer_null", PointerNull), RO("undefined", Undefined), RO("NaN", NaN), RO("infinity", Infinity),
    RW("room", Room), RO("room_first", RoomFirst), RO("room_last", RoomLast),
    RW("transition_kind", TransitionKind), RW("transition_steps", TransitionSteps),
    RW("score", Score), RW("lives", Lives), RW("health", Health),
    RO("game_id", GameId), RO("game_guid", GameGuid), RO("game_display_name", GameDisplayName),
    RO("game_project_name", GameProjectName), RO("game_save_id", GameSaveId),
    RO("working_directory", WorkingDirectory), RO("temp_directory", TempDirectory), RO("program_directory", ProgramDirectory),
    RO("instance_count", InstanceCount), {"instance_id", GV_InstanceId, nullptr, true},
    RW("room_width", RoomWidth), RW("room_height", RoomHeight), RW("room_caption", RoomCaption),
    RW("room_speed", RoomSpeed), RW("room_persistent", RoomPersistent),
    RW("background_color", BackgroundColour), RW("background_showcolor", BackgroundShowColour),
    RW("background_colour", BackgroundColour), RW("background_showcolour", BackgroundShowColour),
    RWA("background_visible", BackgroundVisible), RWA("background_foreground", BackgroundForeground),
    RWA("background_index", BackgroundIndex), RWA("background_x", BackgroundX), RWA("background_y", BackgroundY),
    {"background_width", GV_BackgroundSize<true>, nullptr, true}, {"background_height", GV_BackgroundSize<false>, nullptr, true},
    RWA("background_htiled", BackgroundHTiled), RWA("background_vtiled", BackgroundVTiled),
    RWA("background_xscale", BackgroundXScale), RWA("background_yscale", BackgroundYScale),
    RWA("background_hspeed", BackgroundHSpeed), RWA("background_vspeed", BackgroundVSpeed),
    RWA("background_blend", BackgroundBlend), RWA("background_alpha", BackgroundAlpha),
    RW("view_enabled", ViewEnabled), RO("view_current", ViewCurrent),
    RWA("view_visible", ViewVisible), RWA("view_xview", ViewXView), RWA("view_yview", ViewYView),
    RWA("view_wview", ViewWView), RWA("view_hview", ViewHView), RWA("view_xport", ViewXPort),
    RWA("view_yport", ViewYPort), RWA("view_wport", ViewWPort), RWA("view_hport", ViewHPort),
    RWA("view_angle", ViewAngle), RWA("view_hborder", ViewHBorder), RWA("view_vborder", ViewVBorder),
    RWA("view_hspeed", ViewHSpeed), RWA("view_vspeed", ViewVSpeed), RWA("view_object", ViewObject),
    RWA("view_surface_id", ViewSurfaceId), RWA("view_camera", ViewCamera),
    RO("mouse_x", MouseX), RO("mouse_y", MouseY),
    INPUT("mouse_button", BUILTIN_INPUT_MOUSE_BUTTON), INPUT("mouse_lastbutton", BUILTIN_INPUT_MOUSE_LASTBUTTON),
    INPUT("keyboard_key", BUILTIN_INPUT_KEYBOARD_KEY), INPUT("keyboard_lastkey", BUILTIN_INPUT_KEYBOARD_LASTKEY),
    RW("keyboard_lastchar", KeyboardLastChar), RW("keyboard_string", KeyboardString),
    RW("cursor_sprite", CursorSprite), RW("show_score", ShowScore), RW("show_lives", ShowLives),
    RW("show_health", ShowHealth), RW("caption_score", CaptionScore), RW("caption_lives", CaptionLives),
    RW("caption_health", CaptionHealth), RO("fps", Fps), RO("fps_real", FpsReal), RO("current_time", CurrentTime),
    {"current_year", GV_Calendar<0>, nullptr, false}, {"current_month", GV_Calendar<1>, nullptr, false},
    {"current_day", GV_Calendar<2>, nullptr, false}, {"current_weekday", GV_Calendar<3>, nullptr, false},
    {"current_hour", GV_Calendar<4>, nullptr, false}, {"current_minute", GV_Calendar<5>, nullptr, false},
    {"current_second", GV_Calendar<6>, nullptr, false},
    RO("event_type", EventType), RO("event_number", EventNumber), RO("event_object", EventObject),
    RO("event_action", EventAction), RO("secure_mode", SecureMode),
    RW("error_occurred", ErrorOccurred), RW("error_last", ErrorLast),
    RO("application_surface", ApplicationSurface), RW("font_texture_page_size", FontTexturePageSize),
};
// Kept as a list of its own with read-only rows, and added after kGlobalList.
constexpr BuiltInVariableDef kPlatformList[] = {
    RO("os_type", OsType), RO("os_device", OsDevice), RO("os_version", OsVersion),
    RO("os_browser", OsBrowser), RO("browser_width", BrowserWidth), RO("browser_height", BrowserHeight),
};
#undef RW
#undef RO
#undef RWA
#undef ARG
#undef INPUT

}  // namespace

void BuiltInVariables_RegisterAll() {
    // The lists are handed over as a function without captures, so BuiltInVariables_Register
    // decides when they are added.
    BuiltInVariables_Register([] {
        BuiltInVariables_AddList<kGlobalList>();
        BuiltInVariables_AddList<kPlatformList>();
    });
}

// Works out the folder once and keeps it. g_Shell.gameFile must be set before the first call,
// because a later change to it goes unnoticed until BuiltInVariables_ForgetWorkingDirectory is
// called.
void Variable_BuiltIn_SetWorkingDirectory() {
    if (g_workingDirectoryKnown) return;
    g_workingDirectoryKnown = true;
    const std::string& game = g_Shell.gameFile;
    const size_t cut = game.find_last_of("/\\");
    // Keeps the last slash: "games/demo/file" gives "games/demo/". A name without a folder gives
    // an empty text.
    g_workingDirectory = cut == std::string::npos ? std::string() : game.substr(0, cut + 1);
    // A line of 73 signs framing the folder in the start-up log. Thanks to the early return above,
    // this is logged once for each time the folder is worked out.
    const std::string rule(73, '#');
    StartupLog->Output("%s\n", rule.c_str());
    StartupLog->Output("####!!!!$$$$$$ pwd - %s\n", g_workingDirectory.c_str());
    StartupLog->Output("%s\n", rule.c_str());
}

void BuiltInVariables_ForgetWorkingDirectory() {
    // Clearing the flag is what forces the next read to derive the folder again from
    // g_Shell.gameFile, and to log it again. Call this after the game file changes.
    g_workingDirectoryKnown = false;
    g_workingDirectory.clear();
}

