// rm_game.cpp - the playing room's creation code. Without the live-coding kit nothing else starts
// the network log client, so the room does what the kit's controller would: it registers
// netlog_async_net for the networking events, switches connects to non-blocking and connects to
// the listener on the loopback address, port 5101. The room runs this again at every restart: the
// client starts while it is off, so a restart keeps a ready connection (and leaks no socket); a
// client that no listener has answered starts again (its non-blocking connect may have failed
// after it began), so a listener started after the game is reached at the next restart. Until a
// listener answers every trace goes to the console.
#include "game/game_code.h"

void zsl_Room_rm_game_Create(CInstance* self, CInstance* other) {
    game::Frame frame("zsl_Room_rm_game_Create");
    frame.Line(1);
    game::SetGlobal("netlog_net_script", game::kScriptNumber_netlog_async_net);
    game::Val socket, r;
    game::GetGlobal("netlog_socket", &socket.v);
    if (socket.v.Kind() != KIND_UNDEFINED) {
        game::Val ready;
        game::GetGlobal("netlog_ready", &ready.v);
        if (ready.Truth()) return;
        zsl_Script_netlog_cleanup(self, other, &r.v, 0, nullptr);
    }
    frame.Line(2);
    zsl_Script_netlog_preinit(self, other, &r.v, 0, nullptr);
    frame.Line(3);
    static game::Builtin config{"network_set_config"};
    if (game::Exists(config)) {
        game::Val nonBlocking(1.0), on(1.0);
        game::Call(self, other, &r.v, config, {&nonBlocking.v, &on.v});
    }
    frame.Line(4);
    game::Val host("127.0.0.1"), port(5101.0);
    RValue* args[] = {&host.v, &port.v};
    zsl_Script_netlog_init(self, other, &r.v, 2, args);
}
