// event_inherited.cpp - the inherited event, performed by every object's PreCreate event.
#include "game/game_code.h"

namespace game {

void EventInherited(CInstance* self, CInstance* other) {
    static Builtin inherited{"event_inherited"};
    Val result;
    Call(self, other, &result.v, inherited, {});
}

}  // namespace game
