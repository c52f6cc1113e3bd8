// The human and creature enemies' animations for the game ROM: one cue (resource type 23) for
// every named row of the enemy animation table, under the name the row's CRC is made of, each
// playing a pose clip on the enemy model's skeleton (the hero's). The entries the shooting kinds
// play get poses of their own (aim, fire, crouch, rise, lunge, roll, step) at the lengths their
// states wait for; every other entry stands. Also the kinds' looks: the enemy model in a colour
// of its own with the bones the human enemy finds by CRC (eye, hand, targeting).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroModel.h"

namespace enemykinds {

// The pose an entry of a list plays and the pose clips themselves.
enum class Pose { Stand, Aim, Fire, Crouch, Rise, Lunge, Roll, Step, Launch, Swing, Punch, LeapUp, LeapDive };
Pose EntryPose(uint32_t entry);
// The pose a row plays: the Basher's leap up and dive carry its rise and fall as root motion.
Pose RowPose(uint32_t set, uint32_t entry);
const char* PoseClipName(Pose pose);
float PoseSeconds(Pose pose);
std::vector<tools::AnimClip> PoseClips();
// One cue per named table row (duplicates of a name once), each playing its entry's pose clip.
std::vector<tools::PakResource> EnemyKindCues();

// A kind's look: "<name>Skeleton" (the hero's bones and the human enemy's extra ones) and
// "<name>Mesh" in `colour` (RGBA).
struct KindLook {
    const char* name;
    uint32_t colour;
};
// The looks, the pose clips and the cues; the streamed parts go through WriteEnemyKindsStreamed.
struct EnemyKindPatches {
    std::vector<tools::HeroModelPatches> looks;
    tools::HeroModelPatches clips;
};
EnemyKindPatches WriteEnemyKinds(tools::PakWriter& w, const std::vector<KindLook>& looks);
void WriteEnemyKindsStreamed(tools::PakWriter& w, const EnemyKindPatches& patches);

}  // namespace enemykinds
