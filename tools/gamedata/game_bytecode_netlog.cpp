// game_bytecode_netlog.cpp - trace, the network log client, the kit controller's networking event
// and the playing room's creation code as bytecode. The client's globals are read through
// variable_global_get, as the compiled client reads them, so a global no script has set yet reads
// as undefined instead of stopping the run.
#include <string>

#include "game/manifest.h"
#include "gamedata/asm_text.h"
#include "gamedata/game_bytecode_parts.h"

namespace gamedata {

namespace {

using namespace zasm;

constexpr double kBufferU8 = 1, kBufferString = 11, kBufferText = 13, kSeekStart = 0;
constexpr double kSocketTcp = 0, kNetworkData = 3, kConfigNonBlocking = 1;

Code GameBytecodeNetlogLocal(const char* name) { return Get(std::string("local.") + name); }
Code Global(const char* name) { return Call("variable_global_get", {Str(name)}); }
// The empty name names no variable, so it reads as undefined.
Code Undefined() { return Global(""); }
Code IsUndefined(const Code& value) { return Truth(Call("is_undefined", {value})); }

// The arguments' texts, each followed by one blank; every line before a break (CR or CR LF) to
// the console, the rest to the network log.
Code Trace() {
    Code s = Put("local.text", Str("")) + Put("local.i", Num(0));
    s += While(Cmp(GameBytecodeNetlogLocal("i"), "lt", Get("self.@argument_count")),
               Put("local.text", Add(Add(GameBytecodeNetlogLocal("text"), Call("string", {At("self.@argument", GameBytecodeNetlogLocal("i"))})), Str(" "))) +
                   Inc("local.i", 1));
    const Code findBreak = Put("local.cr", Call("string_pos", {Call("chr", {Num(13)}), GameBytecodeNetlogLocal("text")}));
    Code oneLine = Do(Call("show_debug_message", {Call("string_copy", {GameBytecodeNetlogLocal("text"), Num(1), Sub(GameBytecodeNetlogLocal("cr"), Num(1))})}));
    oneLine += Put("local.next", Add(GameBytecodeNetlogLocal("cr"), Num(1)));
    oneLine += If(Cmp(Call("string_ord_at", {GameBytecodeNetlogLocal("text"), Add(GameBytecodeNetlogLocal("cr"), Num(1))}), "eq", Num(10)),
                  Put("local.next", Add(GameBytecodeNetlogLocal("cr"), Num(2))));
    oneLine += Put("local.text", Call("string_copy", {GameBytecodeNetlogLocal("text"), GameBytecodeNetlogLocal("next"),
                                                      Add(Sub(Call("string_length", {GameBytecodeNetlogLocal("text")}), GameBytecodeNetlogLocal("next")), Num(1))}));
    s += findBreak + While(Cmp(GameBytecodeNetlogLocal("cr"), "gt", Num(0)), oneLine + findBreak);
    s += Do(Call("netlog", {GameBytecodeNetlogLocal("text")}));
    return s + ReturnZero();
}

// The text as one line on the socket once the listener has answered; on the console before that
// and when the send fails.
Code Netlog() {
    const Code show = Do(Call("show_debug_message", {Call("string", {Get("arg.0")})}));
    Code s = If(Not(Truth(Global("netlog_ready"))), show + ReturnZero());
    s += Put("local.buffer", Global("netlog_buffer"));
    s += Do(Call("buffer_seek", {GameBytecodeNetlogLocal("buffer"), Num(kSeekStart), Num(0)}));
    s += Do(Call("buffer_write", {GameBytecodeNetlogLocal("buffer"), Num(kBufferText), Get("arg.0")}));
    s += Do(Call("buffer_write", {GameBytecodeNetlogLocal("buffer"), Num(kBufferU8), Num(10)}));
    const Code sent = Call("network_send_raw", {Global("netlog_socket"), GameBytecodeNetlogLocal("buffer"), Call("buffer_tell", {GameBytecodeNetlogLocal("buffer")})});
    s += If(Cmp(sent, "lt", Num(0)), show);
    return s + ReturnZero();
}

// A raw TCP connection to (host, port): true with the socket and a growing buffer kept, false with
// nothing left open.
Code NetlogInit() {
    Code s = Put("local.host", Get("arg.0")) + Put("local.port", Get("arg.1"));
    s += Put("local.socket", Call("network_create_socket", {Num(kSocketTcp)}));
    s += If(Cmp(Call("network_connect_raw", {GameBytecodeNetlogLocal("socket"), GameBytecodeNetlogLocal("host"), GameBytecodeNetlogLocal("port")}), "lt", Num(0)),
            Do(Call("network_destroy", {GameBytecodeNetlogLocal("socket")})) + Return(Num(0)));
    s += Put("global.netlog_socket", GameBytecodeNetlogLocal("socket"));
    s += Put("global.netlog_buffer", Call("buffer_create", {Num(16), Num(1), Num(1)}));
    return s + Return(Num(1));
}

// A data message on the client's socket: ready when it reads "NETLOG OK".
Code NetlogAsyncNet() {
    Code s = Put("local.map", Get("self.@async_load"));
    s += If(Cmp(Call("ds_map_find_value", {GameBytecodeNetlogLocal("map"), Str("type")}), "ne", Num(kNetworkData)), ReturnZero());
    s += Put("local.socket", Global("netlog_socket"));
    s += If(IsUndefined(GameBytecodeNetlogLocal("socket")), ReturnZero());
    s += If(Cmp(Call("ds_map_find_value", {GameBytecodeNetlogLocal("map"), Str("id")}), "ne", GameBytecodeNetlogLocal("socket")), ReturnZero());
    const Code text = Call("buffer_read", {Call("ds_map_find_value", {GameBytecodeNetlogLocal("map"), Str("buffer")}), Num(kBufferString)});
    s += Put("global.netlog_ready", Cmp(text, "eq", Str("NETLOG OK")) + Line("conv.b.v"));
    return s + ReturnZero();
}

Code NetlogPreinit() {
    return Put("global.netlog_socket", Undefined()) + Put("global.netlog_buffer", Undefined()) +
           Put("global.netlog_ready", Num(0)) + ReturnZero();
}

Code NetlogCleanup() {
    Code s = Put("local.socket", Global("netlog_socket"));
    s += If(Not(IsUndefined(GameBytecodeNetlogLocal("socket"))),
            Do(Call("network_destroy", {GameBytecodeNetlogLocal("socket")})) + Put("global.netlog_socket", Undefined()));
    s += Put("local.buffer", Global("netlog_buffer"));
    s += If(Not(IsUndefined(GameBytecodeNetlogLocal("buffer"))),
            Do(Call("buffer_delete", {GameBytecodeNetlogLocal("buffer")})) + Put("global.netlog_buffer", Undefined()));
    return s + Put("global.netlog_ready", Num(0)) + ReturnZero();
}

// The kit's networking event: the registered script, when there is one.
Code ZsliveNetworking() {
    Code s = Put("local.script", Global("netlog_net_script"));
    s += If(IsUndefined(GameBytecodeNetlogLocal("script")), Exit());
    return s + If(Cmp(GameBytecodeNetlogLocal("script"), "ge", Num(0)), Do(Call("script_execute", {GameBytecodeNetlogLocal("script")})));
}

// The stand-in for the kit's start; the client starts while it is off, so a restart keeps a ready
// one. A client no listener has answered starts again: its connect may have failed after it
// began, and a listener started since is reached at the next restart.
Code RoomCreation() {
    Code s = Put("global.netlog_net_script", Num(game::kScriptNumber_netlog_async_net));
    Code start = Do(Call("netlog_preinit"));
    start += Do(Call("network_set_config", {Num(kConfigNonBlocking), Num(1)}));
    start += Do(Call("netlog_init", {Str("127.0.0.1"), Num(5101)}));
    const Code again = If(Not(Truth(Global("netlog_ready"))), Do(Call("netlog_cleanup")) + start);
    return s + If(IsUndefined(Global("netlog_socket")), start, again);
}

}  // namespace

void AddNetlogBodies(BodyMap& bodies) {
    bodies["zsl_Script_trace"] = Trace();
    bodies["zsl_Script_netlog"] = Netlog();
    bodies["zsl_Script_netlog_init"] = NetlogInit();
    bodies["zsl_Script_netlog_async_net"] = NetlogAsyncNet();
    bodies["zsl_Script_netlog_preinit"] = NetlogPreinit();
    bodies["zsl_Script_netlog_cleanup"] = NetlogCleanup();
    bodies["zsl_Object_obj_zslive_Other_68"] = ZsliveNetworking();
    bodies["zsl_Room_rm_game_Create"] = RoomCreation();
}

}  // namespace gamedata
