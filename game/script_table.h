// script_table.h - the game's compiled script table, handed to the runner through the code link.
#pragma once

struct CompiledCodeLink;

namespace game {
void ScriptTable_Fill(CompiledCodeLink* link);
}  // namespace game
