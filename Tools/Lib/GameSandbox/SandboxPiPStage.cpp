// The picture-in-picture views' stage.
#include "Tools/Lib/GameSandbox/SandboxPiPStage.h"

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "Tools/Lib/GameObjFixtures/PiPBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace sandbox {

// Prepares the objects and the motion resource around a picture-in-picture class under test, and
// supplies a parameter block if the caller has none. Any other class returns false before anything
// is changed. The motion resource and the view blocks are linked only by the CRC of PiPIntro.
bool PlacePiPStage(LogicSandbox& sb, const std::string& classUnderTest, std::vector<uint8_t>* params) {
    if (classUnderTest != "PiPControl" && classUnderTest != "PiPTimerControl") return false;
    UniverseManager::smuiControlledUniverse = 0;
    tools::PiPMotionBlock intro;
    intro.timeScale = 0.5f;
    intro.timeScaleBlend = 0.3f;
    sb.World().SetBinary(BUCRCGenerate("PiPIntro"), tools::PiPMotionBlockBytes(intro));
    sb.Spawn("PiPManager", {}, {.name = "PiPManager"});
    if (classUnderTest == "PiPControl") {
        tools::PiPViewBlock second;
        second.index = 2;
        second.introMotionCRC = BUCRCGenerate("PiPIntro");
        sb.Spawn("PiPControl", tools::PiPViewBlockBytes(second), {.name = "SecondView"});
    }
    // A block given by the caller is kept as it is; the defaults below are for an empty one.
    if (!params->empty()) return true;
    tools::PiPViewBlock v;
    v.introMotionCRC = BUCRCGenerate("PiPIntro");
    if (classUnderTest == "PiPControl") {
        v.stayVisible = true;
    } else {
        v.steps = {{0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f}};
        v.kill = true;
    }
    *params = tools::PiPViewBlockBytes(v);
    return true;
}

}  // namespace sandbox
