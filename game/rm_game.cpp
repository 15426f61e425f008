// rm_game.cpp - the playing room's creation code. Without the live-coding kit nothing else starts
// the network log client, so the room starts it (loopback, port 5101); without the runtime's
// networking the client stays off and every trace goes to the console.
#include "game/game_code.h"

void zsl_Room_rm_game_Create(CInstance* self, CInstance* other) {
    game::Frame frame("zsl_Room_rm_game_Create");
    frame.Line(1);
    game::Val r;
    zsl_Script_netlog_preinit(self, other, &r.v, 0, nullptr);
    frame.Line(2);
    game::Val host("127.0.0.1"), port(5101.0);
    RValue* args[] = {&host.v, &port.v};
    zsl_Script_netlog_init(self, other, &r.v, 2, args);
}
