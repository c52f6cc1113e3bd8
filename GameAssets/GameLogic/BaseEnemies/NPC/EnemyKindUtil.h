// Small steps the heavy, zombie and ghost enemies share: playing and queueing an entry of the
// animation list the way their attacks do (blend 0.2 s, transition 2, speed 1, start 0), arming
// the hit helper with a definition and a filter, a message to a manager object sent at once on
// the main thread and posted (copied) from any other, and the attack contact rule of a class
// whose attack primitives hit whatever can be hit. Main thread unless said.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"

namespace enemykind {

// An entry the class's list lacks ends the attack instead (combat idle, one line).
void PlayEntry(BaseEnemy& e, uint32_t entry, uint32_t flags = 24, float speed = 1.0f);
void QueueEntry(BaseEnemy& e, uint32_t entry, uint32_t flags = 24);
// The helper's definition := def, its extra flags 0, and the filter into the first free of its
// four filter slots (kept once when already there).
void ArmAttack(BaseEnemy& e, const HitDefinition* def, HitFilterFn filter);
// The names a class's parameter record takes from its model (-1: the word keeps its value):
// the body primitive (kept as its CRC), bone word 2, the eye bone, bone words 6 to 10, attack
// primitive words 11 and 12, the targeting bone; and the body mass.
struct ModelNames {
    uint32_t uiBodyPrim, uiBone2, uiEyeBone, auiBones6To10[5], auiPrims11To12[2], uiTargetBone;
    float fMass;
};
void FillModelParams(BaseEnemyParams& p, const ModelNames& names);
// Sent at once on the main thread, otherwise posted with `size` bytes. Nothing to -1.
void SendOrPost(GameObjHandle to, uint32_t message, void* data, uint32_t size);
// A contact of an own primitive other than the body primitive with an object that can be hit
// (group-mask bit 0x20) goes to the hit helper. Always false: the base handles the contact too.
bool AttackContact(BaseEnemy& e, const void* contact, uint32_t bodyPrimCRC);
// The size of the message being handled, or `fallback` when the engine does not know it.
uint32_t MessageSize(uint32_t fallback);
// The hero of universe 0 or 1 (-1 for any other, or when that hero's object is killed).
GameObjHandle HeroOfUniverse(uint32_t universe);
// The squared distance between two objects' positions (3e37 when either is missing).
float SquaredDistance(const BXVector3& from, GameObjHandle to);

}  // namespace enemykind
