// action_builtins.h - the legacy action built-ins (`action_*`): the script form of the
// drag-and-drop actions. Each is a thin front end: it applies the shared relative switch, keeps
// the score, lives and health rules with their events, and hands the effect to the routine that
// owns it. Effects of subsystems outside the world (drawing, sprites, sound, particles, paths,
// collision motion, game files, the platform) go through one handler per subsystem, installed
// by that subsystem. Start-up installs every one of them, so a run always reaches the owner; the
// "<name>: <what> is not available." report stands for a world run without that subsystem (the
// world's own tests), where the action must still say why it did nothing.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// Registers every action built-in, in its order (the "Action.." family), and resets the relative
// flag and the action particle state.
void Builtins_RegisterActions();

// The subsystems whose effects the actions hand on.
enum ActionSubsystem : int32_t {
    ACTION_MOTION,     // collision-aware motion and place tests: move_random, wrap, contact, bounce, planners
    ACTION_PATHS,      // path_start, path_end
    ACTION_DRAWING,    // the draw actions, the room redraw of action_sleep, the screen snapshot
    ACTION_RESOURCES,  // sprite, sound and background replacement
    ACTION_PARTICLES,  // the action particle system, its types and emitters
    ACTION_SOUND,      // sounds and the CD
    ACTION_GAME,       // game_save, game_load, the high-score table
    ACTION_PLATFORM,   // messages, questions, the mouse, the cursor, full screen, web pages, video
    ACTION_SUBSYSTEM_COUNT
};

// One action handed on: its name, its result (preset to the action's default), self, other and
// its arguments with the relative switch already applied to the coordinates it moves.
struct ActionCall {
    const char* name;
    RValue* result;
    CInstance* self;
    CInstance* other;
    int argc;
    const RValue* args;
};
using ActionHandler = void (*)(const ActionCall& call);
// Installs (or, with null, removes) the handler of a subsystem.
void Action_SetHandler(ActionSubsystem subsystem, ActionHandler handler);

// The run state the score, lives, health and caption actions read and change (installed by the
// shell, which owns them); without it those actions report that they are not available.
struct ActionGameState {
    double (*getScore)() = nullptr;
    void (*setScore)(double) = nullptr;
    double (*getLives)() = nullptr;
    void (*setLives)(double) = nullptr;
    double (*getHealth)() = nullptr;
    void (*setHealth)(double) = nullptr;
    // The six caption settings of action_set_caption (the texts are copied by the callee).
    void (*setCaptions)(bool showScore, const char* score, bool showLives, const char* lives, bool showHealth,
                        const char* health) = nullptr;
};
void Action_SetGameState(const ActionGameState& state);

// The health bar's colours for a colour-menu index: the back colour, whether a back is drawn,
// and the low, middle and high bar colours (colour words 0xBBGGRR).
struct ActionHealthColours {
    uint32_t back;
    bool showBack;
    uint32_t bar[3];
};
ActionHealthColours Action_HealthBarColours(int32_t backMenu, int32_t barMenu);

// The action particle state: the system handle (-1 none) and the type and emitter slots.
struct ActionParticleState {
    int32_t system = -1;
    int32_t types[16] = {};
    int32_t emitters[16] = {};
};
ActionParticleState& Action_Particles();
