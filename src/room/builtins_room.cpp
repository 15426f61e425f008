// builtins_room.cpp - the room-change built-ins of the game family: room_goto and its relatives
// only record the request (the pending room code, acted on after the step); room_next and
// room_previous read the play order.
#include "room/layers/builtins_layer.h"
#include "room/room_table.h"
#include "runtime/code/function_registry.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/run_command.h"

namespace {

void RoomGoto(RValue*, CInstance*, CInstance*, int, RValue* args) { Room_Goto(JXGI32(args, 0)); }
void RoomGotoNext(RValue*, CInstance*, CInstance*, int, RValue*) { Room_GotoNext(); }
void RoomGotoPrevious(RValue*, CInstance*, CInstance*, int, RValue*) { Room_GotoPrevious(); }
void RoomRestart(RValue*, CInstance*, CInstance*, int, RValue*) { Room_Restart(); }
void RoomNext(RValue* result, CInstance*, CInstance*, int, RValue* args) { Value_SetReal(result, Room_Next(JXGI32(args, 0))); }
void RoomPrevious(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    Value_SetReal(result, Room_Previous(JXGI32(args, 0)));
}

}  // namespace

void Builtins_RegisterRoom() {
    Code_Function_Add("room_goto", RoomGoto, 1, 1);
    Code_Function_Add("room_goto_previous", RoomGotoPrevious, 0, 1);
    Code_Function_Add("room_goto_next", RoomGotoNext, 0, 1);
    Code_Function_Add("room_previous", RoomPrevious, 1, 1);
    Code_Function_Add("room_next", RoomNext, 1, 1);
    Code_Function_Add("room_restart", RoomRestart, 0, 1);
    // The layer family: layers, their elements, tile maps and tiles.
    Function_Layer_Register();
}
