// The CEO boss's blocks: its fight tuning block, its own parameter block and its grunt table.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace tools {

struct CEOTuning {
    struct Decision {
        uint32_t uiIndex;
        float fWeight;
    };
    struct Phase {
        float fRatio = 1.0f;
        std::vector<std::vector<Decision>> bands;  // bands 0 to 3
        uint32_t uiDashStrafeLimit = 3;
        uint32_t uiPursuitDecision = 9;
    };
    uint32_t uiHitPoints = 300;
    std::vector<float> thresholds = {4.0f, 10.0f, 18.0f};
    std::vector<Phase> phases;
    uint32_t uiTendrilCount = 4;
    // Eleven attacks of this damage each.
    uint32_t uiAttackDamage = 10;
};

// The fight of the demo: 300 hit points, bands {4, 10, 18}, phases {1.0, 0.6, 0.3}: band 0 Walk
// and Idle, band 1 Walk and DashStrafe, bands 2 and 3 Walk twice as likely as MultiRocket;
// dash-strafe limit 3, pursuit Walk.
CEOTuning DemoCEOTuning();
std::vector<uint8_t> CEOFightBlock(const CEOTuning& t);

struct CEOObject {
    uint32_t uiFightCRC = 0;
    uint32_t uiReplacementCRC = 0xFFFFFFFFu;
    uint32_t uiUsePaths = 1;
    uint32_t auiEvadeObjCRC[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t uiLaserCRC = 0xFFFFFFFFu;
    uint32_t auiFallCueCRC[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // Name CRCs of the zip targets and the portal spots.
    std::vector<uint32_t> zipTargets, portalSpots;
    // Actions sent when the boss dies, when its phase advances and when it evades; on its
    // finishing move, a floor attack and a tentacle slam.
    std::vector<ParamBlockBuilder::Action> death, phase, evade, finish, floor, slammed;
};
std::vector<uint8_t> CEOObjectBlock(const CEOObject& o);

// A grunt table: entries {voice A, sound, voice B, weights A, B, none}, and the voice bone.
struct CEOGrunt {
    uint32_t uiVoiceA = 0xFFFFFFFFu, uiSound = 0xFFFFFFFFu, uiVoiceB = 0xFFFFFFFFu;
    int32_t iWeightA = 1, iWeightB = 0, iWeightNone = 0;
};
std::vector<uint8_t> CEOGruntBlock(const std::vector<CEOGrunt>& grunts, uint32_t boneCRC);

}  // namespace tools
