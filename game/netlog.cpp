// netlog.cpp - the network log client: texts sent as lines over a raw TCP connection to a
// listener on the local machine once it has answered "NETLOG OK"; until then, and whenever a send
// fails, texts go to the second console. Without the runtime's networking built-ins the client
// never connects, so every text goes to the console.
#include "game/game_code.h"

#include <cstring>

#include "runtime/support/error.h"

namespace {

using game::Builtin;
using game::Val;

// Shared by the scripts below. Only the first two are tested with Exists, in netlog_init; the
// others are reached on paths that need a socket or an answer from one.
Builtin s_create_socket{"network_create_socket"}, s_connect_raw{"network_connect_raw"}, s_destroy{"network_destroy"},
    s_send_raw{"network_send_raw"}, s_buffer_create{"buffer_create"}, s_buffer_delete{"buffer_delete"},
    s_buffer_seek{"buffer_seek"}, s_buffer_write{"buffer_write"}, s_buffer_tell{"buffer_tell"},
    s_buffer_read{"buffer_read"}, s_map_find{"ds_map_find_value"};

// The text kind writes characters without a closing zero, while the string kind reads up to one.
// Sending uses the first and the listener's answer is read with the second.
constexpr double kBufferString = 11, kBufferText = 13, kBufferU8 = 1, kSeekStart = 0;

// Reads the global afresh on every call. Only netlog_async_net can set it to true, so a successful
// connect alone doesn't make the client ready.
bool Ready() {
    Val ready;
    game::GetGlobal("netlog_ready", &ready.v);
    return ready.Truth();
}

// Replaces a null text with "", so the strcmp in netlog_async_net gets a valid pointer whatever
// the value holds.
const char* TextOf(const RValue* v) {
    const char* s = Value_StringTextOrNull(v);
    return s ? s : "";
}

}  // namespace

// Sends args[0] as one line when the client is ready and shows it on the console otherwise. The
// result stays the 0 set by ScriptEntry on both paths, so a caller can't tell which was taken.
RValue* zsl_Script_netlog(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
    game::Frame frame("zsl_Script_netlog");
    game::ScriptEntry(result);
    if (argc < 1) {
        Error_Runtime("referencing argument index out of range %d", 0);
        return result;
    }
    frame.Line(2);
    if (!Ready()) {
        Val text;
        Value_Assign(&text.v, args[0]);
        game::Show(text.Text().c_str());
        return result;
    }
    frame.Line(6);
    Val socket, buffer, r;
    game::GetGlobal("netlog_socket", &socket.v);
    game::GetGlobal("netlog_buffer", &buffer.v);
    Val seekStart(kSeekStart), zero(0.0), text(kBufferText), u8(kBufferU8), ten(10.0);
    // The one buffer is reused for every text, so writing must start again at offset 0; otherwise
    // lines would pile up and the size below would cover old ones too.
    game::Call(self, other, &r.v, s_buffer_seek, {&buffer.v, &seekStart.v, &zero.v});
    game::Call(self, other, &r.v, s_buffer_write, {&buffer.v, &text.v, args[0]});
    // Byte 10 is the newline that ends the line for the listener.
    game::Call(self, other, &r.v, s_buffer_write, {&buffer.v, &u8.v, &ten.v});
    Val size, sent;
    // The write position is the length of this line alone: "hi" plus the newline gives 3. Bytes
    // left behind it by a longer earlier text are not sent.
    game::Call(self, other, &size.v, s_buffer_tell, {&buffer.v});
    game::Call(self, other, &sent.v, s_send_raw, {&socket.v, &buffer.v, &size.v});
    // A negative result is a failed send, so the text is shown instead of lost. The ready flag
    // stays as it is, and the next text tries the socket again.
    if (game::Compare(sent.Real(), 0) < 0) {
        Val shown;
        Value_Assign(&shown.v, args[0]);
        game::Show(shown.Text().c_str());
    }
    return result;
}

// Connects to args[0] and args[1] and returns true once the socket and buffer are stored in their
// globals. Run netlog_preinit before it, not after, since that resets both globals without freeing
// anything.
RValue* zsl_Script_netlog_init(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
    game::Frame frame("zsl_Script_netlog_init");
    game::ScriptEntry(result);
    if (argc < 2) {
        // argc is also the index of the first missing argument: a call with one argument reports
        // index 1.
        Error_Runtime("referencing argument index out of range %d", argc);
        return result;
    }
    // Set before the first early return, so every failure below returns false rather than 0.
    Value_SetBool(result, false);
    if (!game::Exists(s_create_socket) || !game::Exists(s_connect_raw)) return result;
    frame.Line(2);
    Val tcp(0.0), socket, connected, r;
    game::Call(self, other, &socket.v, s_create_socket, {&tcp.v});
    frame.Line(3);
    game::Call(self, other, &connected.v, s_connect_raw, {&socket.v, args[0], args[1]});
    if (game::Compare(connected.Real(), 0) < 0) {
        // The socket isn't in its global yet, so netlog_cleanup couldn't find it; it has to be
        // destroyed here.
        game::Call(self, other, &r.v, s_destroy, {&socket.v});
        return result;
    }
    frame.Line(8);
    static Builtin set{"variable_global_set"};
    // The buffer starts at 16 bytes and grows for longer texts. Alignment 1 adds no padding
    // between writes, which keeps the size taken in netlog exact.
    Val socketName("netlog_socket"), bufferName("netlog_buffer"), buffer, size(16.0), grow(1.0), align(1.0);
    game::Call(self, other, &r.v, set, {&socketName.v, &socket.v});
    game::Call(self, other, &buffer.v, s_buffer_create, {&size.v, &grow.v, &align.v});
    game::Call(self, other, &r.v, set, {&bufferName.v, &buffer.v});
    Value_SetBool(result, true);
    return result;
}

// Handles a network event: it looks at the event's map and sets the ready flag from the text
// received on this client's own socket.
RValue* zsl_Script_netlog_async_net(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_netlog_async_net");
    game::ScriptEntry(result);
    Val asyncLoad, type, id, socket, buffer, typeKey("type"), idKey("id"), bufferKey("buffer");
    static game::Var asyncLoadVar{"async_load"};  // a built-in global: through the built-in accessors
    game::GetValue(self, asyncLoadVar, &asyncLoad.v);
    game::Call(self, other, &type.v, s_map_find, {&asyncLoad.v, &typeKey.v});
    game::Call(self, other, &id.v, s_map_find, {&asyncLoad.v, &idKey.v});
    game::GetGlobal("netlog_socket", &socket.v);
    // Events of another type or for another socket return here and leave the ready flag untouched.
    if (game::Compare(type.Real(), 3) != 0 || game::Compare(&id.v, &socket.v) != 0) return result;
    frame.Line(4);
    Val text, kind(kBufferString);
    game::Call(self, other, &buffer.v, s_map_find, {&asyncLoad.v, &bufferKey.v});
    game::Call(self, other, &text.v, s_buffer_read, {&buffer.v, &kind.v});
    // The match must be exact, and the flag takes the outcome either way: a different text
    // arriving later on this socket turns it off again and sends the texts back to the console.
    game::SetGlobal("netlog_ready", std::strcmp(TextOf(&text.v), "NETLOG OK") == 0);
    return result;
}

// Undefined means "nothing to free" to netlog_cleanup, so this gives the two handles a state that
// cleanup can test before any connection is made.
RValue* zsl_Script_netlog_preinit(CInstance*, CInstance*, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_netlog_preinit");
    game::ScriptEntry(result);
    frame.Line(2);
    game::SetGlobalUndefined("netlog_socket");
    frame.Line(3);
    game::SetGlobalUndefined("netlog_buffer");
    frame.Line(4);
    game::SetGlobal("netlog_ready", false);
    return result;
}

// Can run more than once, or without a connection: each handle is freed only while defined and is
// set to undefined straight after.
RValue* zsl_Script_netlog_cleanup(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_netlog_cleanup");
    game::ScriptEntry(result);
    Val socket, buffer, r;
    game::GetGlobal("netlog_socket", &socket.v);
    // Tests the kind and not the number, so a handle numbered 0 is still freed.
    if (socket.v.Kind() != KIND_UNDEFINED) {
        game::Call(self, other, &r.v, s_destroy, {&socket.v});
        game::SetGlobalUndefined("netlog_socket");
    }
    game::GetGlobal("netlog_buffer", &buffer.v);
    if (buffer.v.Kind() != KIND_UNDEFINED) {
        game::Call(self, other, &r.v, s_buffer_delete, {&buffer.v});
        game::SetGlobalUndefined("netlog_buffer");
    }
    // With the flag off, netlog goes to the console and doesn't touch the buffer deleted above.
    game::SetGlobal("netlog_ready", false);
    return result;
}
