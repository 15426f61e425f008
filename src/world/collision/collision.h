// collision.h - the instance R-tree (the integer boxes of the instances that can take part in a
// collision or were asked about), the moved and candidate queues that keep it current, and the
// collision-event pass, by the tree or by the table of object pairs.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/instance/instance.h"

// Whether collisions go through the tree (the game's option or the version-2 mode).
bool Collision_MethodOn();

// Installs the tree as the instances' collision service.
void Collision_Install();

// A new empty tree; the moved and candidate queues emptied. Instances that were in the old tree
// are no longer flagged as in it.
void Collision_ResetTree();
void Collision_AddInstance(CInstance* inst);
void Collision_MarkMoved(CInstance* inst);
void Collision_QueueCandidate(CInstance* inst);
void Collision_RemoveInstance(CInstance* inst);
void Collision_UpdateInstance(CInstance* inst, const InstanceBox& oldBox);
// Re-enters the box of every queued moved instance.
void Collision_UpdateMoved();
// A new tree filled from the current room's active list (clearTargets: object target flags reset).
void Collision_RebuildTree(bool clearTargets);

// The collision-event pass of the step.
void Run_CollisionEvents();

// Set once a query asked about every instance: from then on every instance goes into the tree.
bool Collision_EveryInstanceInTree();
void Collision_SetEveryInstanceInTree();
// A new run: the tree and queues are dropped without touching the instances they held (those are
// gone), the every-instance switch and the pass counter start again.
void Collision_ResetRun();

// Query services of the tree.
bool Collision_TreeExists();
int32_t Collision_TreeRootLevel();
// Enters an instance with its (recomputed when dirty) box unless it is in the tree already.
void Collision_EnsureInTree(CInstance* inst);
// The instances whose stored rectangle meets the box (edges included), in tree order.
void Collision_SearchTree(const InstanceBox& box, std::vector<CInstance*>* out);
// Whether the tree holds the instance (by a walk; for checks).
bool Collision_TreeHolds(const CInstance* inst);
