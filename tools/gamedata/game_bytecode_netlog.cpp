// game_bytecode_netlog.cpp - trace, the network log client's console side and the playing room's
// creation code as bytecode. The socket side waits for the runtime's networking built-ins: a
// bytecode file naming a built-in the runtime lacks does not load, so until they exist the client
// here never connects and every text goes to the console, as the compiled client does without them.
#include "gamedata/asm_text.h"
#include "gamedata/game_bytecode_parts.h"

namespace gamedata {

namespace {

using namespace zasm;

Code Local(const char* name) { return Get(std::string("local.") + name); }

// The arguments' texts, each followed by one blank; every line before a break (CR or CR LF) to
// the console, the rest to the network log.
Code Trace() {
    Code s = Put("local.text", Str("")) + Put("local.i", Num(0));
    s += While(Cmp(Local("i"), "lt", Get("self.@argument_count")),
               Put("local.text", Add(Add(Local("text"), Call("string", {At("self.@argument", Local("i"))})), Str(" "))) +
                   Inc("local.i", 1));
    const Code findBreak = Put("local.cr", Call("string_pos", {Call("chr", {Num(13)}), Local("text")}));
    Code oneLine = Do(Call("show_debug_message", {Call("string_copy", {Local("text"), Num(1), Sub(Local("cr"), Num(1))})}));
    oneLine += Put("local.next", Add(Local("cr"), Num(1)));
    oneLine += If(Cmp(Call("string_ord_at", {Local("text"), Add(Local("cr"), Num(1))}), "eq", Num(10)),
                  Put("local.next", Add(Local("cr"), Num(2))));
    oneLine += Put("local.text", Call("string_copy", {Local("text"), Local("next"),
                                                      Add(Sub(Call("string_length", {Local("text")}), Local("next")), Num(1))}));
    s += findBreak + While(Cmp(Local("cr"), "gt", Num(0)), oneLine + findBreak);
    s += Do(Call("netlog", {Local("text")}));
    return s + ReturnZero();
}

Code Netlog() {
    return If(Not(Truth(Get("global.netlog_ready"))), Do(Call("show_debug_message", {Call("string", {Get("arg.0")})}))) +
           ReturnZero();
}

}  // namespace

void AddNetlogBodies(BodyMap& bodies) {
    bodies["zsl_Script_trace"] = Trace();
    bodies["zsl_Script_netlog"] = Netlog();
    bodies["zsl_Script_netlog_init"] = Return(Num(0));
    bodies["zsl_Script_netlog_preinit"] = Put("global.netlog_ready", Num(0)) + ReturnZero();
    bodies["zsl_Script_netlog_cleanup"] = Put("global.netlog_ready", Num(0)) + ReturnZero();
    bodies["zsl_Room_rm_game_Create"] = Do(Call("netlog_preinit")) +
                                        Do(Call("netlog_init", {Str("127.0.0.1"), Num(5101)}));
}

}  // namespace gamedata
