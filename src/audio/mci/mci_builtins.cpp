// mci_builtins.cpp - the CD built-ins over the CD operations, and MCI_command, which passes a
// script's command string to the interpreter and answers its reply text (errors give the empty
// reply). None of them depends on the audio options.
#include "audio/mci/mci_builtins.h"

#include "audio/mci/mci.h"
#include "audio/mci/mci_cd.h"
#include "data/builtins/builtin_table.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Wraps the CD operations and the command interpreter in the one function signature that the
// built-in table takes. The macro spells out that signature, and the three templates below turn an
// operation without arguments into such a function, by the kind of result it has. Operations with
// arguments have wrappers of their own, which read them by index from `args`. Mci_RegisterBuiltins
// hands the finished table over.
#define BUILTIN(name)                                                                                 \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// Op is a template argument, not a runtime value, so each operation yields a separate plain
// function whose address fits the table.
template <int32_t (*Op)()>
BUILTIN(Number) {
    Value_SetReal(result, Op());
}

template <bool (*Op)()>
BUILTIN(Flag) {
    Value_SetReal(result, Op() ? 1 : 0);
}

// Writes nothing to `result`.
template <void (*Op)()>
BUILTIN(Action) {
    Op();
}

BUILTIN(F_CdTrackLength) { Value_SetReal(result, Cd_TrackLength(JXGI32(args, 0))); }
BUILTIN(F_CdPlay) {
    const int32_t first = JXGI32(args, 0);
    const int32_t last = JXGI32(args, 1);
    Cd_Play(first, last);
}
BUILTIN(F_CdSetPosition) { Cd_SetPosition(JXGI32(args, 0)); }
BUILTIN(F_CdSetTrackPosition) { Cd_SetTrackPosition(JXGI32(args, 0)); }

BUILTIN(F_MciCommand) {
    const char* command = JXGS(args, 0);
    // Holds replies of up to 255 bytes; MCI_SendString cuts longer ones and always terminates the
    // text.
    char reply[256] = {};
    MCI_SendString(command ? command : "", reply, sizeof reply);
    Value_AssignString(result, reply);
}

// The number in each row matches how many arguments its function reads, so the two must change
// together.
constexpr BuiltinEntry kMciBuiltins[] = {
    {"cd_init", Action<Cd_Init>, 0},
    {"cd_present", Flag<Cd_MediaPresent>, 0},
    {"cd_number", Number<Cd_NumberOfTracks>, 0},
    {"cd_playing", Flag<Cd_Playing>, 0},
    {"cd_paused", Flag<Cd_Paused>, 0},
    {"cd_track", Number<Cd_Track>, 0},
    {"cd_length", Number<Cd_Length>, 0},
    {"cd_track_length", F_CdTrackLength, 1},
    {"cd_position", Number<Cd_Position>, 0},
    {"cd_track_position", Number<Cd_TrackPosition>, 0},
    {"cd_play", F_CdPlay, 2},
    {"cd_stop", Action<Cd_Stop>, 0},
    {"cd_pause", Action<Cd_Pause>, 0},
    {"cd_resume", Action<Cd_Resume>, 0},
    {"cd_set_position", F_CdSetPosition, 1},
    {"cd_set_track_position", F_CdSetTrackPosition, 1},
    {"cd_open_door", Action<Cd_OpenDoor>, 0},
    {"cd_close_door", Action<Cd_CloseDoor>, 0},
    {"MCI_command", F_MciCommand, 1},
};

}  // namespace

void Mci_RegisterBuiltins() { Builtins_AddTable<kMciBuiltins>(); }

#undef BUILTIN
