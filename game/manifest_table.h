// manifest_table.h - every code entry of the manifest in code-index order.
#pragma once

#include "game/manifest.h"

namespace game {
extern const CodeInfo kCodeTable[kCodeCount];
}  // namespace game
