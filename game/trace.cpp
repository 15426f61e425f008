// trace.cpp - the game's debug output: the arguments' texts joined, each followed by one blank;
// every line before a line break goes to the second console, the text after the last break to
// the network log.
#include "game/game_code.h"

RValue* zsl_Script_trace(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
    game::Frame frame("zsl_Script_trace");
    game::ScriptEntry(result);
    frame.Line(3);
    std::string text;
    for (int i = 0; i < argc; ++i) {
        game::Val arg;
        Value_Assign(&arg.v, args[i]);
        text += arg.Text();
        text += ' ';
    }
    frame.Line(6);
    for (size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r')) {
        game::Show(text.substr(0, cr).c_str());
        const size_t next = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
        text = text.substr(next);
    }
    frame.Line(14);
    game::Val line(text.c_str());
    RValue* lineArgs[] = {&line.v};
    game::Val sent;
    zsl_Script_netlog(self, other, &sent.v, 1, lineArgs);
    return result;
}
