// The driven hero's demo.
#include "Tools/MakeDemo/HeroDrivenArea.h"

#include <string>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"

namespace herodriven {

namespace {

constexpr uint32_t kAutopilotToPoint = 0x793D9A3Au;
constexpr uint32_t kOffLimitFlag = 0x8000000u;
constexpr uint32_t kEnvMaterialFlags = 0x2000001u;

const arena::Area& DrivenArea() { return arena::RequireArea("HeroDriven"); }

}  // namespace

void AddHeroDrivenArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = DrivenArea();
    classes.push_back(tools::LogicResource("DemoGrabber"));
    // GrabPad: the grabber takes the hero in the pad's rectangle.
    objects.push_back(arena::CrossZone("GrabPad", a, kGrabPadZ0, kGrabPadZ1));
    tools::ParamBlockBuilder grabber(36);
    grabber.F32(12, a.minX), grabber.F32(16, a.maxX);
    grabber.F32(20, a.startZ + kGrabPadZ0), grabber.F32(24, a.startZ + kGrabPadZ1);
    grabber.F32(28, kCarry), grabber.F32(32, kCarryTime);
    objects.push_back(arena::AreaLogic("DemoGrabber", a, "DemoGrabber", grabber.Bytes(), kGrabPadZ1));
    // AutoPad: the autopilot to AutopilotGoal.
    arena::AddPadTrigger(objects, "AutoPad", a, kAutoPadZ0, kAutoPadZ1, tools::PakCrc("Hero"), kAutopilotToPoint,
                         tools::PakCrc("AutopilotGoal"));
    tools::PakGameObj goal;
    goal.name = "AutopilotGoal";
    goal.position[0] = a.startX;
    goal.position[2] = a.startZ + kGoalZ;
    objects.push_back(goal);
}

void AddHeroDrivenGround(tools::ColMapData& map) {
    const arena::Area* area = arena::FindArea("HeroDriven");
    if (area == nullptr) return;
    // Every query bit but the crawlable ones (0x280000) and the off-limit one (0x20000000): the
    // way's walls and step are neither for crawling nor thrown back from (only the off-limit
    // wall is).
    map.materials.push_back(tools::ColMapMaterial{tools::PakCrc("HeroDrivenGround"), uint16_t(map.materials.size() + 1), 0,
                                                  0xDFD7FFFFu, 0.6f, 0.0f, 0.0f});
    const uint32_t ground = uint32_t(map.materials.size() - 1);
    map.materials.push_back(tools::ColMapMaterial{tools::PakCrc("HeroDrivenOffLimit"), uint16_t(map.materials.size() + 1),
                                                  kOffLimitFlag | kEnvMaterialFlags, 0xFFFFFFFFu, 0.6f, 0.0f, 0.0f});
    const uint32_t offLimit = uint32_t(map.materials.size() - 1);
    const float x0 = area->startX, z0 = area->startZ;
    auto box = [&map](uint32_t material, float ax, float ay, float az, float bx, float by, float bz) {
        const float lo[3] = {ax, ay, az}, hi[3] = {bx, by, bz};
        tools::AddColMapBox(map, lo, hi, material);
    };
    // The way's floor (top at 0) up to the step, the floor beyond it 1 m lower, the wall at the end.
    box(ground, area->minX, -0.5f, area->minZ, area->maxX, 0.0f, z0 + kStepZ);
    box(ground, area->minX, -kStepDrop - 0.5f, z0 + kStepZ, area->maxX, -kStepDrop, area->maxZ);
    box(ground, area->minX, -kStepDrop, area->maxZ - 0.5f, area->maxX, 2.0f, area->maxZ);
    // Walls along both sides keep the hero on the way.
    box(ground, area->minX, -kStepDrop, area->minZ, area->minX + 0.5f, 2.0f, area->maxZ);
    box(ground, area->maxX - 0.5f, -kStepDrop, area->minZ, area->maxX, 2.0f, area->maxZ);
    // The off-limit wall along the east side by GrabPad.
    box(offLimit, x0 + kOffLimitX, 0.0f, area->minZ, x0 + kOffLimitX + 0.5f, 2.0f, z0 + 24.0f);
    // The low wall between AutoPad and the goal.
    box(ground, x0 - kLowWallHalfWidth, 0.0f, z0 + kLowWallZ, x0 + kLowWallHalfWidth, kLowWallHeight, z0 + kLowWallZ + 0.5f);
}

}  // namespace herodriven
