// action_builtins.cpp - the legacy action built-ins. What the world owns (motion fields, the
// instance's image, alarms, time lines, objects, rooms, the score rules) is done here; the rest
// is handed to its subsystem's handler with the relative switch already applied.
#include "world/action_builtins.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_random.h"
#include "runtime/code/script.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"
#include "runtime/value/value_ops.h"
#include "world/collision/instance_iteration.h"
#include "world/motion/builtins_motion.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/run_command.h"
#include "world/timeline.h"
#include "world/world_state.h"

namespace {

// One slot for each subsystem, empty until Action_SetHandler fills it. HandOn tests the slot at
// every call, so a handler can be installed or replaced at any time.
ActionHandler g_handlers[ACTION_SUBSYSTEM_COUNT] = {};
// Every subsystem the actions hand on to installs its handler.
const SeamCheck kActionHandlersSeam("Action_SetHandler", SeamNeed::kAlways, [] {
    // A single empty slot is enough to fail the check.
    for (ActionHandler h : g_handlers)
        if (!h) return false;
    return true;
});
// The score, lives, health and caption functions of the game. HaveState tests the first three
// pairs together, and SetCaption tests its own function.
Seam<ActionGameState> g_state{"Action_SetGameState"};
// Shared through Action_Particles and put back to its defaults by Builtins_RegisterActions.
ActionParticleState g_particles;

// Indexed by ActionSubsystem, so the order here must follow that enum. The texts serve as the
// subject of the ReportUnavailable message.
const char* const kSubsystemNames[ACTION_SUBSYSTEM_COUNT] = {
    "collision motion", "paths", "drawing", "resource replacement", "particles", "sound", "game files", "the platform",
};

// Gives each action the signature the built-in table expects. The parameters are marked
// maybe_unused because many bodies read just one or two of them.
#define ACTION(name)                                                                                 \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// For example "action_sound: sound is not available." A message longer than the buffer is cut, not
// overrun.
void ReportUnavailable(const char* name, const char* what) {
    char message[256];
    std::snprintf(message, sizeof message, "%s: %s is not available.", name, what);
    Error_Report(message, false);
}

// The call's arguments as values the handler reads, the listed ones (x, y pairs) moved by self's
// position when the relative switch is on, in argument order.
class HandedArgs {
public:
    // The handler gets its own copies, so shifting a coordinate leaves the caller's arguments as
    // they were. With the switch off, or with no instance to be relative to, the copies go on
    // unmoved.
    HandedArgs(CInstance* self, int argc, const RValue* args, std::initializer_list<int> xs, std::initializer_list<int> ys)
        : m_values(size_t(argc > 0 ? argc : 0)) {
        // Every slot is filled before a Move can throw, because Release frees the whole vector.
        for (int i = 0; i < argc; ++i) Value_CopyConstruct(&m_values[size_t(i)], &args[i]);
        if (!g_ArgumentRelative || !self) return;
        try {
            for (int i = 0; i < argc; ++i) {
                // The positions count from 0: lists {0, 2} and {1, 3} move both corners of a
                // rectangle, and an index in neither list stays as passed.
                if (std::find(xs.begin(), xs.end(), i) != xs.end()) Move(i, self->x);
                if (std::find(ys.begin(), ys.end(), i) != ys.end()) Move(i, self->y);
            }
        } catch (...) {  // a conversion that threw leaves the routine: the copies go with it
            // C++ does not run the destructor of an object whose constructor threw, so the copies
            // must be freed here.
            Release();
            throw;
        }
    }
    ~HandedArgs() { Release(); }
    HandedArgs(const HandedArgs&) = delete;
    HandedArgs& operator=(const HandedArgs&) = delete;
    // Valid as long as this object lives; it may be null when the call has no arguments.
    const RValue* data() const { return m_values.data(); }

private:
    void Release() {
        for (RValue& v : m_values) Value_Free(&v);
    }
    // Replaces argument i with a real: 20 with self at x 100 becomes 120. The number is read
    // before the slot is freed, since the old value may own the text it is converted from, and a
    // conversion that throws leaves the slot intact for Release.
    void Move(int i, double by) {
        if (i >= int(m_values.size())) return;
        const double v = JXGR(m_values.data(), i) + by;
        Value_Free(&m_values[size_t(i)]);
        Value_SetReal(&m_values[size_t(i)], v);
    }
    std::vector<RValue> m_values;
};

// The common way out to another subsystem. When the handler is missing, the result is left
// untouched, which is why the actions that answer a question set it to 0 before they call this.
void HandOn(ActionSubsystem subsystem, const char* name, RValue* result, CInstance* self, CInstance* other, int argc,
            RValue* args, std::initializer_list<int> xs = {}, std::initializer_list<int> ys = {}) {
    ActionHandler handler = g_handlers[subsystem];
    if (!handler) {
        ReportUnavailable(name, kSubsystemNames[subsystem]);
        return;
    }
    // The copies are freed when this function returns, so a handler must not keep the argument
    // pointer.
    HandedArgs handed(self, argc, args, xs, ys);
    handler(ActionCall{name, result, self, other, argc, handed.data()});
}

// An action handed on whole: its coordinates, if any, are the (x, y) pairs listed.
#define HANDED(fn, subsystem, name, ...) \
    ACTION(fn) { HandOn(subsystem, name, result, self, other, argc, args __VA_OPT__(, ) __VA_ARGS__); }

// The relative switch for a single number: 5 on a current value of 3 gives 8 with the switch on
// and 5 with it off. HandedArgs does the same for actions that are handed on, so an action must
// use one way or the other, not both.
double Rel(double value, double current) { return g_ArgumentRelative ? value + current : value; }
void SetBool(RValue* result, bool b) { Value_SetReal(result, b ? 1.0 : 0.0); }

// ----- motion and position -----

ACTION(SetRelative) { g_ArgumentRelative = JXGB(args, 0); }

// The direction pad, its characters from the bottom-left upwards, row by row.
constexpr float kPadDirections[9] = {225, 270, 315, 180, -1, 0, 135, 90, 45};

// The pad is nine characters, '1' marking an allowed direction; the index of a character is the
// index into kPadDirections. Index 0 is 225 degrees and index 4, the centre, means stop.
ACTION(Move) {
    const char* pad = JXGS(args, 0);
    if (!pad || std::strlen(pad) != 9) {
        Error_Report("Wrong argument to action_move().", false);
        return;
    }
    // Without a '1' the draw below would never end.
    if (!std::strchr(pad, '1')) return;
    // Converted before the draw, so an argument that throws uses up no random number and changes
    // nothing.
    const float speed = float(Rel(JXGR(args, 1), self->Speed()));
    int64_t i;
    // Draws positions until one is marked, which gives the marked ones equal chances: "000010001"
    // yields the centre or 45 degrees, half the time each.
    do i = Math_IRandom(8);
    while (pad[i] != '1');
    // Only the centre entry is negative. It stops the instance and ignores the speed argument,
    // even a relative one.
    if (kPadDirections[i] < 0) {
        self->SetDirection(0);
        self->SetSpeed(0);
        return;
    }
    self->SetDirection(kPadDirections[i]);
    self->SetSpeed(speed);
}

// With the switch on, the pair goes to AddMotion as one motion; direction and speed are not each
// raised through Rel, as SetGravity does with its two values.
ACTION(SetMotion) {
    const double dir = JXGR(args, 0), speed = JXGR(args, 1);
    if (!g_ArgumentRelative) {
        self->SetDirection(float(dir));
        self->SetSpeed(float(speed));
        return;
    }
    self->AddMotion(float(dir), float(speed));
}

// Reading and writing one component goes through the accessors, so a relative call adds to the
// component as it is now: -2 on a horizontal speed of 5 leaves 3.
ACTION(SetHSpeed) { self->SetHSpeed(float(Rel(JXGR(args, 0), self->HSpeed()))); }
ACTION(SetVSpeed) { self->SetVSpeed(float(Rel(JXGR(args, 0), self->VSpeed()))); }
// The actions that set several things read every argument first: a later argument whose
// conversion throws leaves the instance as it was.
ACTION(SetGravity) {
    const double direction = JXGR(args, 0), gravity = JXGR(args, 1);
    self->SetGravityDirection(float(Rel(direction, self->GravityDirection())));
    self->SetGravity(float(Rel(gravity, self->Gravity())));
}
ACTION(SetFriction) { self->SetFriction(float(Rel(JXGR(args, 0), self->Friction()))); }

ACTION(MovePoint) {
    // The arguments are read into locals one by one because C++ does not fix the order in which
    // the arguments of a call are evaluated, and a conversion may throw or run script. The other
    // actions with several arguments do the same.
    const double arg0 = JXGR(args, 0);
    const double arg1 = JXGR(args, 1);
    const double arg2 = JXGR(args, 2);
    // The switch applies to the target point; the speed is taken as given.
    Instance_MoveTowardsPoint(self, float(Rel(arg0, self->x)), float(Rel(arg1, self->y)), float(arg2));
}
ACTION(MoveTo) {
    const double arg0 = JXGR(args, 0);
    const double arg1 = JXGR(args, 1);
    self->SetPosition(float(Rel(arg0, self->x)), float(Rel(arg1, self->y)));
}
// Takes no arguments and ignores the relative switch: the start position is absolute.
ACTION(MoveStart) { self->SetPosition(self->xstart, self->ystart); }
// One candidate fewer than move_random.
ACTION(MoveRandom) {
    const int32_t arg0 = JXGI32(args, 0);
    const int32_t arg1 = JXGI32(args, 1);
    Motion_MoveRandom(self, arg0, arg1, 99);
}
ACTION(Snap) {
    const double arg0 = JXGR(args, 0);
    const double arg1 = JXGR(args, 1);
    // The two numbers are grid sizes, not a position, so the relative switch does not touch them.
    Instance_MoveSnap(self, float(arg0), float(arg1));
}
// Unlike move_wrap, only an instance moving out wraps, by the room's size plus its sprite's.
ACTION(Wrap) {
    const int32_t d = JXGI32(args, 0);  // 0 horizontal, 1 vertical, 2 both
    // A value other than 0, 1 or 2 turns on neither direction.
    Instance_MoveWrap(self, d == 0 || d == 2, d == 1 || d == 2);
}
ACTION(ReverseX) { self->SetHSpeed(-self->HSpeed()); }
ACTION(ReverseY) { self->SetVSpeed(-self->VSpeed()); }
// With no index lists the arguments are passed on unchanged even when the relative switch is on,
// so a handler that wants a relative meaning has to look at the switch itself.
HANDED(MoveContact, ACTION_MOTION, "action_move_contact")
HANDED(Bounce, ACTION_MOTION, "action_bounce")
HANDED(Path, ACTION_PATHS, "action_path")
HANDED(PathEnd, ACTION_PATHS, "action_path_end")
ACTION(PathPosition) {
    // The path state may not exist yet; the position then counts as 0, and this read does not ask
    // for one to be made.
    const double current = self->PathStateIfAny() ? self->PathStateIfAny()->path_position : 0;
    self->SetPathPosition(float(Rel(JXGR(args, 0), current)));  // the setter clamps to 0..1
}
ACTION(PathSpeed) {
    // Converted before the path state is asked for, so a bad argument fails before the instance is
    // touched.
    const double speed = JXGR(args, 0);
    const double current = self->PathState()->path_speed;
    self->SetPathSpeed(float(Rel(speed, current)));
}
// The goal point in arguments 0 and 1 is moved; the two arguments after it are passed as they are.
HANDED(LinearStep, ACTION_MOTION, "action_linear_step", {0}, {1})
HANDED(PotentialStep, ACTION_MOTION, "action_potential_step", {0}, {1})

// ----- instances and objects -----

ACTION(CreateObject) {
    // The object index and both coordinates are converted before the instance is made, so a bad
    // argument creates nothing.
    const int32_t object = JXGI32(args, 0);
    const double x = JXGR(args, 1), y = JXGR(args, 2);
    Instance_Create(object, float(Rel(x, self->x)), float(Rel(y, self->y)));
}
ACTION(CreateObjectMotion) {
    const int32_t object = JXGI32(args, 0);
    const double x = JXGR(args, 1), y = JXGR(args, 2), speed = JXGR(args, 3), direction = JXGR(args, 4);
    // Position is relative, while speed and direction belong to the new instance and are used as
    // given.
    Instance_CreateMoving(object, float(Rel(x, self->x)), float(Rel(y, self->y)), float(speed), float(direction));
}
// The position is read before the pick: a conversion that runs script starts the routine again,
// and the random pick is then made once.
ACTION(CreateObjectRandom) {
    int32_t objects[4];
    // All four indexes are read, including those of objects that do not exist; they are sorted out
    // below.
    for (int i = 0; i < 4; ++i) objects[i] = JXGI32(args, i);
    const double x = JXGR(args, 4), y = JXGR(args, 5);
    bool any = false;
    for (int32_t object : objects) any = any || Object_Exists(object);
    // At least one index must exist, or the draw below would go on for ever.
    if (!any) return;
    int32_t pick;
    // Draws again on a missing object. An index listed twice has twice the chance: of 3, 3, 5 and
    // a missing one, 3 comes up two times in three.
    do pick = objects[Math_IRandom(3)];
    while (!Object_Exists(pick));
    Instance_Create(pick, float(Rel(x, self->x)), float(Rel(y, self->y)));
}
ACTION(ChangeObject) {
    const int32_t arg0 = JXGI32(args, 0);
    const bool arg1 = JXGB(args, 1);
    Instance_Change(self, arg0, arg1);
}
// Statements that follow in the running event still have this instance as self, so the actions
// after it must cope with a destroyed one.
ACTION(KillObject) { Instance_Destroy(self); }
ACTION(KillPosition) {
    const double arg0 = JXGR(args, 0);
    const double arg1 = JXGR(args, 1);
    // The point is relative to self, yet what gets destroyed is whatever the callee finds there.
    Position_Destroy(float(Rel(arg0, self->x)), float(Rel(arg1, self->y)));
}
ACTION(SetSprite) {
    const int32_t sprite = JXGI32(args, 0);
    const double scale = JXGR(args, 1);
    Instance_SetSpriteChecked(self, sprite);
    // A scale of 0 or less keeps the current scale; the sprite has been changed by then all the
    // same.
    if (scale > 0) {
        self->SetImageXScale(float(scale));
        self->SetImageYScale(float(scale));
    }
}
ACTION(SpriteSet) {
    const int32_t sprite = JXGI32(args, 0);
    const double sub = JXGR(args, 1), speed = JXGR(args, 2);
    Instance_SetSpriteChecked(self, sprite);
    // A negative frame keeps the current one, whereas the speed is always written, negative values
    // included.
    if (sub >= 0) self->image_index = float(sub);
    self->image_speed = float(speed);
}
ACTION(SpriteTransform) {
    float xs = float(JXGR(args, 0)), ys = float(JXGR(args, 1));
    const float angle = float(JXGR(args, 2));
    const int32_t mirror = JXGI32(args, 3);
    // 1 mirrors horizontally, 2 vertically, 3 both, and other values neither. The sign is flipped,
    // not forced negative, so a scale of -2 with mirror 1 becomes 2.
    if (mirror == 1 || mirror == 3) xs = -xs;
    if (mirror == 2 || mirror == 3) ys = -ys;
    self->SetImageXScale(xs);
    self->SetImageYScale(ys);
    self->SetImageAngle(angle);
}
// Changes the given bit and keeps the others, since one word holds unrelated flags such as the
// time line ones.
void SetFlag(CInstance* inst, uint32_t bit, bool on) {
    inst->instanceFlags = on ? (inst->instanceFlags | bit) : (inst->instanceFlags & ~bit);
}
// The instance draws the plain way only at scale 1, angle 0, white and opaque.
void UpdateUntransformed(CInstance* inst) {
    // The comparisons are exact: a scale of 1.0001 already counts as transformed. The flag is
    // worked out from the stored values, so this must run after the setter whose change it should
    // reflect.
    SetFlag(inst, INSTANCE_FLAG_UNTRANSFORMED,
            inst->ImageXScale() == 1.0f && inst->ImageYScale() == 1.0f && inst->ImageAngle() == 0.0f &&
                inst->ImageBlend() == 0xFFFFFF && inst->ImageAlpha() == 1.0f);
}
ACTION(SpriteColour) {
    // The upper byte is dropped so that white compares equal to 0xFFFFFF in UpdateUntransformed;
    // an argument of -1 becomes exactly that.
    const uint32_t blend = uint32_t(JXGI32(args, 0)) & 0xFFFFFF;
    const float alpha = float(JXGR(args, 1));
    self->SetImageBlend(blend);
    UpdateUntransformed(self);
    self->SetImageAlpha(alpha);
    // Repeated because the first call still saw the old alpha; this one settles the flag from both
    // new values.
    UpdateUntransformed(self);
}
ACTION(SetAlarm) {
    int32_t value = JXGI32(args, 0);
    const int32_t alarm = JXGI32(args, 1);
    // A bad alarm number is ignored without a report, before the alarm is read or written.
    if (alarm < 0 || alarm >= INSTANCE_ALARM_COUNT) return;
    // Only an alarm that is set is added to. With 30 as the argument, an alarm at 10 goes to 40,
    // and one at -1 starts at 30 instead of 29.
    if (g_ArgumentRelative && self->GetAlarm(alarm) >= 0) value += self->GetAlarm(alarm);
    self->SetAlarm(alarm, value);
}
ACTION(Inherited) { Event_Inherited(self, other); }
ACTION(ExecuteScript) {
    RValue values[5];
    // Argument 0 names the script and arguments 1 to 5 become its own 0 to 4. The table registers
    // six arguments, which is what makes args[5] readable here.
    for (int i = 0; i < 5; ++i) Value_CopyConstruct(&values[i], &args[1 + i]);
    ScriptArgumentBlock block{5, values};
    RValue scriptResult;
    Value_InitUndefined(&scriptResult);
    Script_Execute(JXGI32(args, 0), self, other, 5, &scriptResult, &block);
    // What the script returns is dropped; it does not become the answer of the action.
    Value_Free(&scriptResult);
    for (RValue& v : values) Value_Free(&v);
}

// ----- time lines -----

void SetRunning(CInstance* self, bool on) { SetFlag(self, INSTANCE_FLAG_TIMELINE_RUNNING, on); }

ACTION(SetTimeLine) {
    const int32_t timeline = JXGI32(args, 0);
    const double position = JXGR(args, 1);
    // Asked for after both conversions, since a conversion can run script that changes the
    // instance.
    CInstancePathState* ps = self->PathState();
    ps->timeline_index = timeline;
    ps->timeline_position = float(position);
    // Choosing a time line also starts it. The speed and the loop flag keep their earlier values,
    // unlike TimeLineSet, which writes the loop flag too.
    SetRunning(self, true);
}
ACTION(TimeLineSet) {
    const int32_t timeline = JXGI32(args, 0);
    const double position = JXGR(args, 1);
    const int32_t start = JXGI32(args, 2), loop = JXGI32(args, 3);
    CInstancePathState* ps = self->PathState();
    ps->timeline_index = timeline;
    ps->timeline_position = float(position);
    // The argument is a menu choice, not a truth value: 0 starts the time line and anything else
    // leaves it paused.
    SetRunning(self, start == 0);
    // Looping needs exactly 1; other values clear the flag.
    SetFlag(self, INSTANCE_FLAG_TIMELINE_LOOP, loop == 1);
}
ACTION(SetTimeLinePosition) {
    // With the switch on, the argument is a step from the present position, so -10 at position 25
    // gives 15.
    Instance_SetTimeLinePosition(self, float(Rel(JXGR(args, 0), Instance_GetTimeLinePosition(self))));
}
ACTION(SetTimeLineSpeed) {
    // The new speed is complete before the path state is asked for, so a failed conversion writes
    // nothing.
    const double speed = Rel(JXGR(args, 0), Instance_GetTimeLineSpeed(self));
    self->PathState()->timeline_speed = float(speed);
}
ACTION(TimeLineStart) { SetRunning(self, true); }
// Keeps the position, so TimeLineStart goes on from there; TimeLineStop also goes back to 0.
ACTION(TimeLinePause) { SetRunning(self, false); }
ACTION(TimeLineStop) {
    Instance_SetTimeLinePosition(self, 0);
    SetRunning(self, false);
}

// ----- rooms, game and timing -----

ACTION(AnotherRoom) { Room_Goto(JXGI32(args, 0)); }
ACTION(CurrentRoom) { Room_Restart(); }
ACTION(PreviousRoom) { Room_GotoPrevious(); }
ACTION(NextRoom) { Room_GotoNext(); }
ACTION(IfPreviousRoom) {
    const std::vector<int32_t>& order = g_World.roomOrder;
    // There is a previous room unless the current one heads the order: with the order 4, 7, 9,
    // room 7 answers 1 and room 4 answers 0. An empty order answers 1, and the emptiness test must
    // come first because front() of an empty vector is undefined.
    SetBool(result, order.empty() || order.front() != g_World.currentRoom);
}
ACTION(IfNextRoom) {
    const std::vector<int32_t>& order = g_World.roomOrder;
    // The same test against the end of the order: with 4, 7, 9 only room 9 answers 0.
    SetBool(result, order.empty() || order.back() != g_World.currentRoom);
}
ACTION(EndGame) { Game_RequestEnd(); }
ACTION(RestartGame) { Run_Restart(); }
HANDED(SaveGame, ACTION_GAME, "action_save_game")
HANDED(LoadGame, ACTION_GAME, "action_load_game")
ACTION(Sleep) {
    // Read before the drawing handler runs, so a bad time fails before anything is drawn.
    const double ms = JXGR(args, 0);
    // A true second argument calls the drawing handler before the wait, not after it.
    if (JXGB(args, 1)) HandOn(ACTION_DRAWING, "action_sleep", result, self, other, argc, args);
    // Blocks the calling thread for the whole time. Counting in microseconds keeps fractions of a
    // millisecond: 1.5 waits 1500 microseconds. Zero, negative and NaN times do not wait.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::microseconds(int64_t(std::nearbyint(ms * 1000.0))));
}

// ----- score, lives, health and caption -----

bool HaveState(const char* name) {
    // The six functions are tested together even for an action that uses one pair, so a partly
    // filled state is reported instead of called through an empty entry.
    if (g_state.getScore && g_state.setScore && g_state.getLives && g_state.setLives && g_state.getHealth &&
        g_state.setHealth)
        return true;
    ReportUnavailable(name, "the game state");
    return false;
}

ACTION(SetScore) {
    if (!HaveState("action_set_score")) return;
    const double current = g_state.getScore();
    // Held to the whole-number range the score keeps, whatever it held before.
    const double relative = g_ArgumentRelative ? double(Number_SaturateInt32(current)) : 0.0;
    // The sum is made in double, where two 32-bit values cannot overflow, and then held to the
    // range: 1000 added to 2147483000 gives 2147483647.
    g_state.setScore(double(Number_SaturateInt32(double(JXGI32(args, 0)) + relative)));
}
ACTION(SetLife) {
    if (!HaveState("action_set_life")) return;
    const double before = g_state.getLives();
    // Lives are kept whole, so the value tested below is the rounded and limited one, not the raw
    // sum.
    const double after = double(Number_SaturateInt32(Rel(JXGR(args, 0), before)));
    g_state.setLives(after);
    // The event is sent on the step from at least 1 down to 0 or less: going from 1 to 0 sends it,
    // setting 0 again does not. The new value is stored first, so code run by the event reads the
    // count after the loss.
    if (before >= 1 && after <= 0) PerformEventAll(EVENT_OTHER, 6);
}
ACTION(SetHealth) {
    if (!HaveState("action_set_health")) return;
    const double before = g_state.getHealth();
    // Health keeps its fraction, unlike score and lives.
    const double after = Rel(JXGR(args, 0), before);
    g_state.setHealth(after);
    // Sent once on the way down: 0.5 to 0 sends the event, while a further loss from 0 or below
    // does not. As with lives, the new value is already stored.
    if (before > 0 && after <= 0) PerformEventAll(EVENT_OTHER, 9);
}
// Shared by the three questions below. Operator 1 asks whether the current value is less, 2
// whether it is greater, and any other number whether it is equal. Equality is exact here, without
// the tolerance IfVariable uses.
void Compare(RValue* result, double current, RValue* args) {
    const double value = JXGR(args, 0);
    switch (JXGI32(args, 1)) {
        case 1: SetBool(result, current < value); break;
        case 2: SetBool(result, current > value); break;
        default: SetBool(result, current == value); break;
    }
}
ACTION(IfScore) {
    // The answer is 0 from the start, so it is defined even when the state is missing and the
    // comparison is skipped.
    Value_SetReal(result, 0);
    if (HaveState("action_if_score")) Compare(result, g_state.getScore(), args);
}
ACTION(IfLife) {
    Value_SetReal(result, 0);
    if (HaveState("action_if_life")) Compare(result, g_state.getLives(), args);
}
ACTION(IfHealth) {
    Value_SetReal(result, 0);
    if (HaveState("action_if_health")) Compare(result, g_state.getHealth(), args);
}
ACTION(SetCaption) {
    // Tested separately because HaveState does not cover the caption function.
    if (!g_state.setCaptions) {
        ReportUnavailable("action_set_caption", "the game state");
        return;
    }
    // Three pairs of a switch and a text, read in argument order. The texts are pointers handed
    // straight to the state function, which must copy what it wants to keep.
    const bool arg0 = JXGB(args, 0);
    const char* arg1 = JXGS(args, 1);
    const bool arg2 = JXGB(args, 2);
    const char* arg3 = JXGS(args, 3);
    const bool arg4 = JXGB(args, 4);
    const char* arg5 = JXGS(args, 5);
    g_state.setCaptions(arg0, arg1, arg2, arg3, arg4, arg5);
}
// The point to draw at is in arguments 0 and 1. The health bar further down has two corners, so
// four of its arguments move.
HANDED(DrawScore, ACTION_DRAWING, "action_draw_score", {0}, {1})
HANDED(DrawLife, ACTION_DRAWING, "action_draw_life", {0}, {1})
HANDED(DrawLifeImages, ACTION_DRAWING, "action_draw_life_images", {0}, {1})
HANDED(DrawHealth, ACTION_DRAWING, "action_draw_health", {0, 2}, {1, 3})
HANDED(HighscoreShow, ACTION_GAME, "action_highscore_show")
HANDED(HighscoreClear, ACTION_GAME, "action_highscore_clear")

// ----- questions -----

ACTION(If) { Value_CopyConstruct(result, &args[0]); }
// Not registered under a name itself: IfEmpty and IfCollision call it after setting the result,
// which it leaves alone when there is no handler.
HANDED(IfEmptyHanded, ACTION_MOTION, "action_if_empty", {0}, {1})
ACTION(IfEmpty) {
    Value_SetReal(result, 0);
    IfEmptyHanded(result, self, other, argc, args);
}
ACTION(IfCollision) {
    Value_SetReal(result, 0);
    // Tested here although HandOn tests it too: the answer is inverted below, and a missing
    // handler would turn the preset 0 into a yes.
    if (!g_handlers[ACTION_MOTION]) {
        ReportUnavailable("action_if_collision", kSubsystemNames[ACTION_MOTION]);
        return;
    }
    IfEmptyHanded(result, self, other, argc, args);
    // A collision is the opposite of an empty place, so the same handler serves both questions and
    // its answer is turned round.
    SetBool(result, JXGR(result, 0) == 0);
}
ACTION(IfObject) {
    Value_SetReal(result, 0);
    // Argument 0 is the object; the position follows it, hence the lists start at 1.
    HandOn(ACTION_MOTION, "action_if_object", result, self, other, argc, args, {1}, {2});
}
ACTION(IfNumber) {
    // Counted before the other two arguments are converted, so script run by those conversions
    // does not alter the count compared.
    const int32_t c = Instance_Number(JXGI32(args, 0));
    const double number = JXGR(args, 1);
    switch (JXGI32(args, 2)) {
        case 1: SetBool(result, c < number); break;
        case 2: SetBool(result, c > number); break;
        default: SetBool(result, c == number); break;
    }
}
ACTION(IfDice) {
    const double sides = JXGR(args, 0);
    // A die of no sides (NaN among them) always comes up.
    if (!(sides > 1)) {
        SetBool(result, true);
        return;
    }
    // Works in thousandths so that sides need not be whole. Six sides give a range of 6000; the
    // draw runs from 0 to 5999 and 1001 of those values win, about one in six. The saturation
    // keeps a huge number of sides inside int64_t.
    const int64_t range = Number_SaturateInt64(std::nearbyint(sides * 1000.0));
    SetBool(result, Math_IRandom(range - 1) < 1001);
}
ACTION(IfQuestion) {
    Value_SetReal(result, 0);
    HandOn(ACTION_PLATFORM, "action_if_question", result, self, other, argc, args);
}
ACTION(IfMouse) {
    Value_SetReal(result, 0);
    HandOn(ACTION_PLATFORM, "action_if_mouse", result, self, other, argc, args);
}
ACTION(IfAligned) {
    // place_snapped: on the grid in both directions (a size of 0 or less snaps anything).
    const double h = JXGR(args, 0), v = JXGR(args, 1);
    // The distance to the nearest grid line must be under 0.001: 33 on a grid of 16 rounds to 32
    // and fails, 32.0005 passes. Testing the size first also avoids dividing by 0.
    auto on = [](double p, double s) { return s <= 0 || std::fabs(p - std::round(p / s) * s) < 0.001; };
    SetBool(result, on(self->x, h) && on(self->y, v));
}
ACTION(IfVariable) {
    // The sign of c carries the order of the two values, and MathEpsilon lets nearly equal reals
    // count as equal. Operators 3 and 4 add the "or equal" forms that Compare lacks.
    const int c = Value_Compare(&args[0], &args[1], MathEpsilon, true);
    switch (JXGI32(args, 2)) {
        case 1: SetBool(result, c < 0); break;
        case 2: SetBool(result, c > 0); break;
        case 3: SetBool(result, c <= 0); break;
        case 4: SetBool(result, c >= 0); break;
        default: SetBool(result, c == 0); break;
    }
}
ACTION(IfSound) {
    // Set first so that a missing sound handler answers 0.
    Value_SetReal(result, 0);
    HandOn(ACTION_SOUND, "action_if_sound", result, self, other, argc, args);
}

// ----- drawing -----

HANDED(DrawSprite, ACTION_DRAWING, "action_draw_sprite", {1}, {2})
HANDED(DrawBackground, ACTION_DRAWING, "action_draw_background", {1}, {2})
HANDED(DrawText, ACTION_DRAWING, "action_draw_text", {1}, {2})
HANDED(DrawTextTransformed, ACTION_DRAWING, "action_draw_text_transformed", {1}, {2})
HANDED(DrawVariable, ACTION_DRAWING, "action_draw_variable", {1}, {2})
HANDED(DrawRectangle, ACTION_DRAWING, "action_draw_rectangle", {0, 2}, {1, 3})
HANDED(DrawEllipse, ACTION_DRAWING, "action_draw_ellipse", {0, 2}, {1, 3})
HANDED(DrawGradientHor, ACTION_DRAWING, "action_draw_gradient_hor", {0, 2}, {1, 3})
HANDED(DrawGradientVert, ACTION_DRAWING, "action_draw_gradient_vert", {0, 2}, {1, 3})
HANDED(DrawEllipseGradient, ACTION_DRAWING, "action_draw_ellipse_gradient", {0, 2}, {1, 3})
HANDED(DrawLine, ACTION_DRAWING, "action_draw_line", {0, 2}, {1, 3})
HANDED(DrawArrow, ACTION_DRAWING, "action_draw_arrow", {0, 2}, {1, 3})
HANDED(Colour, ACTION_DRAWING, "action_color")
HANDED(Font, ACTION_DRAWING, "action_font")
HANDED(Fullscreen, ACTION_PLATFORM, "action_fullscreen")
ACTION(Snapshot) {
    const char* name = JXGS(args, 0);
    // A missing or empty name is refused here, so the drawing handler is not called without one.
    if (!name || !*name) {
        Error_Report("Trying to save screen to empty image file name.", false);
        return;
    }
    HandOn(ACTION_DRAWING, "action_snapshot", result, self, other, argc, args);
}
// Argument 0 is the kind of effect and stays as passed; the position comes after it.
HANDED(Effect, ACTION_DRAWING, "action_effect", {1}, {2})

// ----- particles -----

HANDED(PartSystCreate, ACTION_PARTICLES, "action_partsyst_create")
HANDED(PartSystDestroy, ACTION_PARTICLES, "action_partsyst_destroy")
HANDED(PartSystClear, ACTION_PARTICLES, "action_partsyst_clear")
HANDED(PartTypeCreate, ACTION_PARTICLES, "action_parttype_create")
HANDED(PartTypeCreateOld, ACTION_PARTICLES, "action_parttype_create_old")
HANDED(PartTypeColour, ACTION_PARTICLES, "action_parttype_color")
HANDED(PartTypeLife, ACTION_PARTICLES, "action_parttype_life")
HANDED(PartTypeSpeed, ACTION_PARTICLES, "action_parttype_speed")
HANDED(PartTypeGravity, ACTION_PARTICLES, "action_parttype_gravity")
HANDED(PartTypeSecondary, ACTION_PARTICLES, "action_parttype_secondary")
HANDED(PartEmitCreate, ACTION_PARTICLES, "action_partemit_create")
HANDED(PartEmitDestroy, ACTION_PARTICLES, "action_partemit_destroy")
HANDED(PartEmitBurst, ACTION_PARTICLES, "action_partemit_burst")
HANDED(PartEmitStream, ACTION_PARTICLES, "action_partemit_stream")

// ----- sound and CD -----

HANDED(Sound, ACTION_SOUND, "action_sound")
HANDED(EndSound, ACTION_SOUND, "action_end_sound")
HANDED(CdPlay, ACTION_SOUND, "action_cd_play")
HANDED(CdStop, ACTION_SOUND, "action_cd_stop")
HANDED(CdPause, ACTION_SOUND, "action_cd_pause")
HANDED(CdResume, ACTION_SOUND, "action_cd_resume")
ACTION(CdPresent) {
    // Without a sound handler the answer stays 0, as with IfSound.
    Value_SetReal(result, 0);
    HandOn(ACTION_SOUND, "action_cd_present", result, self, other, argc, args);
}
ACTION(CdPlaying) {
    Value_SetReal(result, 0);
    HandOn(ACTION_SOUND, "action_cd_playing", result, self, other, argc, args);
}

// ----- resources, messages and system -----

HANDED(ReplaceSprite, ACTION_RESOURCES, "action_replace_sprite")
HANDED(ReplaceSound, ACTION_RESOURCES, "action_replace_sound")
HANDED(ReplaceBackground, ACTION_RESOURCES, "action_replace_background")
HANDED(Message, ACTION_PLATFORM, "action_message")
HANDED(ShowInfo, ACTION_PLATFORM, "action_show_info")
HANDED(ShowVideo, ACTION_PLATFORM, "action_show_video")
HANDED(Webpage, ACTION_PLATFORM, "action_webpage")
HANDED(SetCursor, ACTION_PLATFORM, "action_set_cursor")
// Kept for old games: registered, and they do nothing.
ACTION(Nothing) {}

#undef HANDED
#undef ACTION

// The actions that act on their own instance (move it, change it, test it) do nothing without
// one; the others run with no instance, as those that only pass it on to another family take it.
constexpr BuiltinSelf kActsOnItsInstance = BuiltinSelf::kInstanceRequired;

// The family in its registration order.
constexpr BuiltinEntry kActions[] = {
    // motion and position
    {"action_set_relative", SetRelative, 1},
    {"action_move", Move, 2, kActsOnItsInstance},
    {"action_set_motion", SetMotion, 2, kActsOnItsInstance},
    {"action_set_hspeed", SetHSpeed, 1, kActsOnItsInstance},
    {"action_set_vspeed", SetVSpeed, 1, kActsOnItsInstance},
    {"action_set_gravity", SetGravity, 2, kActsOnItsInstance},
    {"action_set_friction", SetFriction, 1, kActsOnItsInstance},
    {"action_move_point", MovePoint, 3, kActsOnItsInstance},
    {"action_move_to", MoveTo, 2, kActsOnItsInstance},
    {"action_move_start", MoveStart, 0, kActsOnItsInstance},
    {"action_move_random", MoveRandom, 2, kActsOnItsInstance},
    {"action_snap", Snap, 2, kActsOnItsInstance},
    {"action_wrap", Wrap, 1, kActsOnItsInstance},
    {"action_reverse_xdir", ReverseX, 0, kActsOnItsInstance},
    {"action_reverse_ydir", ReverseY, 0, kActsOnItsInstance},
    {"action_move_contact", MoveContact, 3},
    {"action_bounce", Bounce, 2},
    {"action_path", Path, 4},
    {"action_path_end", PathEnd, 0},
    {"action_path_position", PathPosition, 1, kActsOnItsInstance},
    {"action_path_speed", PathSpeed, 1, kActsOnItsInstance},
    {"action_linear_step", LinearStep, 4},
    {"action_potential_step", PotentialStep, 4},
    // instances and objects
    {"action_create_object", CreateObject, 3, kActsOnItsInstance},
    {"action_create_object_motion", CreateObjectMotion, 5, kActsOnItsInstance},
    {"action_create_object_random", CreateObjectRandom, 6, kActsOnItsInstance},
    {"action_change_object", ChangeObject, 2, kActsOnItsInstance},
    {"action_kill_object", KillObject, 0, kActsOnItsInstance},
    {"action_kill_position", KillPosition, 2, kActsOnItsInstance},
    {"action_set_sprite", SetSprite, 2, kActsOnItsInstance},
    {"action_sprite_set", SpriteSet, 3, kActsOnItsInstance},
    {"action_sprite_transform", SpriteTransform, 4, kActsOnItsInstance},
    {"action_sprite_color", SpriteColour, 2, kActsOnItsInstance},
    {"action_sprite_colour", SpriteColour, 2, kActsOnItsInstance},
    {"action_set_alarm", SetAlarm, 2, kActsOnItsInstance},
    {"action_inherited", Inherited, 0, kActsOnItsInstance},
    {"action_execute_script", ExecuteScript, 6, kActsOnItsInstance},
    // time lines
    {"action_set_timeline", SetTimeLine, 2, kActsOnItsInstance},
    {"action_timeline_set", TimeLineSet, 4, kActsOnItsInstance},
    {"action_set_timeline_position", SetTimeLinePosition, 1, kActsOnItsInstance},
    {"action_set_timeline_speed", SetTimeLineSpeed, 1, kActsOnItsInstance},
    {"action_timeline_start", TimeLineStart, 0, kActsOnItsInstance},
    {"action_timeline_pause", TimeLinePause, 0, kActsOnItsInstance},
    {"action_timeline_stop", TimeLineStop, 0, kActsOnItsInstance},
    // rooms, game and timing
    {"action_another_room", AnotherRoom, 1},
    {"action_current_room", CurrentRoom, 0},
    {"action_previous_room", PreviousRoom, 0},
    {"action_next_room", NextRoom, 0},
    {"action_if_previous_room", IfPreviousRoom, 0},
    {"action_if_next_room", IfNextRoom, 0},
    {"action_end_game", EndGame, 0},
    {"action_restart_game", RestartGame, 0},
    {"action_save_game", SaveGame, 1},
    {"action_load_game", LoadGame, 1},
    {"action_sleep", Sleep, 2},
    // score, lives, health and caption
    {"action_set_score", SetScore, 1},
    {"action_set_life", SetLife, 1},
    {"action_set_health", SetHealth, 1},
    {"action_if_score", IfScore, 2},
    {"action_if_life", IfLife, 2},
    {"action_if_health", IfHealth, 2},
    {"action_set_caption", SetCaption, 6},
    {"action_draw_score", DrawScore, 3},
    {"action_draw_life", DrawLife, 3},
    {"action_draw_life_images", DrawLifeImages, 3},
    {"action_draw_health", DrawHealth, 6},
    {"action_highscore_show", HighscoreShow, 11},
    {"action_highscore_clear", HighscoreClear, 0},
    // questions
    {"action_if", If, 1},
    {"action_if_empty", IfEmpty, 3, kActsOnItsInstance},
    {"action_if_collision", IfCollision, 3, kActsOnItsInstance},
    {"action_if_object", IfObject, 3},
    {"action_if_number", IfNumber, 3},
    {"action_if_dice", IfDice, 1},
    {"action_if_question", IfQuestion, 1},
    {"action_if_mouse", IfMouse, 1},
    {"action_if_aligned", IfAligned, 2, kActsOnItsInstance},
    {"action_if_variable", IfVariable, 3},
    {"action_if_sound", IfSound, 1},
    // drawing
    {"action_draw_sprite", DrawSprite, 4},
    {"action_draw_background", DrawBackground, 4},
    {"action_draw_text", DrawText, 3},
    {"action_draw_text_transformed", DrawTextTransformed, 6},
    {"action_draw_variable", DrawVariable, 3},
    {"action_draw_rectangle", DrawRectangle, 5},
    {"action_draw_ellipse", DrawEllipse, 5},
    {"action_draw_gradient_hor", DrawGradientHor, 6},
    {"action_draw_gradient_vert", DrawGradientVert, 6},
    {"action_draw_ellipse_gradient", DrawEllipseGradient, 6},
    {"action_draw_line", DrawLine, 4},
    {"action_draw_arrow", DrawArrow, 5},
    {"action_color", Colour, 1},
    {"action_colour", Colour, 1},
    {"action_font", Font, 2},
    {"action_fullscreen", Fullscreen, 1},
    {"action_snapshot", Snapshot, 1},
    {"action_effect", Effect, 6},
    // particles
    {"action_partsyst_create", PartSystCreate, 1},
    {"action_partsyst_destroy", PartSystDestroy, 0},
    {"action_partsyst_clear", PartSystClear, 0},
    {"action_parttype_create", PartTypeCreate, 6},
    {"action_parttype_create_old", PartTypeCreateOld, 6},
    {"action_parttype_color", PartTypeColour, 6},
    {"action_parttype_colour", PartTypeColour, 6},
    {"action_parttype_life", PartTypeLife, 3},
    {"action_parttype_speed", PartTypeSpeed, 6},
    {"action_parttype_gravity", PartTypeGravity, 3},
    {"action_parttype_secondary", PartTypeSecondary, 5},
    {"action_partemit_create", PartEmitCreate, 6},
    {"action_partemit_destroy", PartEmitDestroy, 1},
    {"action_partemit_burst", PartEmitBurst, 3},
    {"action_partemit_stream", PartEmitStream, 3},
    // sound and CD
    {"action_sound", Sound, 2},
    {"action_end_sound", EndSound, 1},
    {"action_cd_play", CdPlay, 2},
    {"action_cd_stop", CdStop, 0},
    {"action_cd_pause", CdPause, 0},
    {"action_cd_resume", CdResume, 0},
    {"action_cd_present", CdPresent, 0},
    {"action_cd_playing", CdPlaying, 0},
    // resources, messages and system
    {"action_replace_sprite", ReplaceSprite, 3},
    {"action_replace_sound", ReplaceSound, 2},
    {"action_replace_background", ReplaceBackground, 2},
    {"action_message", Message, 1},
    {"action_show_info", ShowInfo, 0},
    {"action_show_video", ShowVideo, 3},
    {"action_webpage", Webpage, 1},
    {"action_set_cursor", SetCursor, 2},
    {"action_path_old", Nothing, 3},
    {"action_draw_font", Nothing, 1},
    {"action_draw_font_old", Nothing, 6},
    {"action_fill_color", Nothing, 1},
    {"action_fill_colour", Nothing, 1},
    {"action_line_color", Nothing, 1},
    {"action_line_colour", Nothing, 1},
    {"action_highscore", Nothing, 0},
};

// The colours one choice of a health bar menu stands for. Action_HealthBarColours uses the table
// twice, taking the back from one entry and the bar from another, so the two halves of an entry
// need not belong together.
struct HealthMenu {
    uint32_t back;
    // Three colours for the bar, equal to each other where the bar has a single colour.
    uint32_t bar[3];
};
// From entry 2 on, the bar colour of an entry is the back colour of the entry before it, so the
// two menus are one step apart: 255 is choice 11 for the back and choice 12 for the bar. An entry
// added or removed shifts both menus, and the bound of 18 in Action_HealthBarColours must change
// with it.
const HealthMenu kHealthMenus[18] = {
    {0, {255, 65535, 65280}},
    {0, {0, 8421504, 16777215}},
    {8421504, {0, 0, 0}},
    {12632256, {8421504, 8421504, 8421504}},
    {16777215, {12632256, 12632256, 12632256}},
    {128, {16777215, 16777215, 16777215}},
    {32768, {128, 128, 128}},
    {32896, {32768, 32768, 32768}},
    {8388608, {32896, 32896, 32896}},
    {8388736, {8388608, 8388608, 8388608}},
    {8421376, {8388736, 8388736, 8388736}},
    {255, {8421376, 8421376, 8421376}},
    {65280, {255, 255, 255}},
    {65535, {65280, 65280, 65280}},
    {16711680, {65535, 65535, 65535}},
    {16711935, {16711680, 16711680, 16711680}},
    {16776960, {16711935, 16711935, 16711935}},
    {0, {16776960, 16776960, 16776960}},
};

}  // namespace

// Puts the relative switch and the particle state back to their starting values as well as adding
// the table. Handlers and the game state are left alone, so they may be installed before or after
// this call.
void Builtins_RegisterActions() {
    g_ArgumentRelative = false;
    g_particles = ActionParticleState{};
    Builtins_AddTable<kActions, BuiltinSelf::kInstanceAndOther>();
}

void Action_SetHandler(ActionSubsystem subsystem, ActionHandler handler) {
    // An index outside the enum is ignored. A later handler replaces the earlier one, and a null
    // handler empties the slot, after which its actions report themselves unavailable.
    if (subsystem >= 0 && subsystem < ACTION_SUBSYSTEM_COUNT) g_handlers[subsystem] = handler;
}

// Replaces the whole set of functions, so a caller must fill in all of them, not just those it
// wants to change.
void Action_SetGameState(const ActionGameState& state) { g_state = state; }

// Looks the two choices up independently. Back choice 11 with bar choice 0 gives back 255, the bar
// colours 255, 65535 and 65280, and a visible back.
ActionHealthColours Action_HealthBarColours(int32_t backMenu, int32_t barMenu) {
    static const HealthMenu kOther{0, {0, 0, 0}};
    // A choice outside 0 to 17 gets the entry of zeros instead of reading past the table.
    // Returning a reference is sound because both sources are static.
    auto menu = [](int32_t i) -> const HealthMenu& { return i >= 0 && i < 18 ? kHealthMenus[i] : kOther; };
    ActionHealthColours c{};
    c.back = menu(backMenu).back;
    // Choice 0 means no back. It has to be told by the choice and not by the colour, because
    // choice 1 has colour 0 too and is shown.
    c.showBack = backMenu != 0;
    for (int i = 0; i < 3; ++i) c.bar[i] = menu(barMenu).bar[i];
    return c;
}

// Callers share the one object: a change made through the reference is seen by the others, and
// registration resets it in place, so the reference itself stays valid.
ActionParticleState& Action_Particles() { return g_particles; }
