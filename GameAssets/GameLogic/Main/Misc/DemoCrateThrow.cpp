// The arena's crate throw.
#include "GameAssets/GameLogic/Main/Misc/DemoCrateThrow.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Throws a crate at a target when the player presses the input with the hero inside a rectangle on
// the ground, then follows its flight and logs where it came down. One state function runs each
// update and moves through waiting, thrown and finished by two flags. The finished flag is also
// set when the throw cannot be made, so an instance makes at most one attempt.
constexpr uint32_t kThrowAnyType = 264;
constexpr uint32_t kThrowInput = 45;  // A in play
}  // namespace

DemoCrateThrow::DemoCrateThrow(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&DemoCrateThrow::Update), nullptr, nullptr);
    SetNextState(0);
    const camparams::Reader r(paramData);
    muiCrateCRC = r.U32(12, 0xFFFFFFFFu);
    muiTargetCRC = r.U32(16, 0xFFFFFFFFu);
    mfSpeed = r.F32(20, 10.0f);
    // Order is min x, max x, min z, max z; the height of the hero is not tested.
    for (uint32_t i = 0; i < 4; ++i) mafArea[i] = r.F32(24 + 4 * i, 0.0f);
}

bool DemoCrateThrow::HasLanded(float start, float highest, float now) {
    // The rise must come first, or a crate still at its launch height would count as landed.
    // Starting at 1.0, it must have passed 1.1 before a height of 1.05 or less ends the flight.
    return highest > start + 0.1f && now <= start + 0.05f;
}

void DemoCrateThrow::Update(float) {
    if (gpAPIGameObj == nullptr || gpAPIPhysic == nullptr || mbLanded) return;
    BXVector3 side, up, at, p;
    if (mbThrown) {
        // Follow the crate until it comes down to the height it left from.
        gpAPIGameObj->GetPos(mhCrate, nullptr, &side, &up, &at, &p);
        if (p.y > mfHighest) mfHighest = p.y;
        if (!HasLanded(mfStartY, mfHighest, p.y)) return;
        mbLanded = true;
        const float dx = p.x - mvTarget.x, dz = p.z - mvTarget.z;
        VK_LOG("physics", "DemoCrateThrow: the crate came down at (%.2f, %.2f), %.2f from its target (highest %.2f)", p.x,
               p.z, std::sqrt(dx * dx + dz * dz), mfHighest);
        return;
    }
    if (!InputManager::GetInputDown(1, kThrowInput)) return;
    const GameObjHandle hero = PlayerData::smPlayerSpecificData[0].hHero;
    if (hero == kInvalidGameObjHandle) return;
    gpAPIGameObj->GetPos(hero, nullptr, &side, &up, &at, &p);
    // Leaving here sets no flag, so a press outside the area costs nothing and the next one is
    // tested afresh.
    if (p.x < mafArea[0] || p.x > mafArea[1] || p.z < mafArea[2] || p.z > mafArea[3]) return;
    mhCrate = gpAPIGameObj->FindGameObjFromCRC(kThrowAnyType, muiCrateCRC);
    const GameObjHandle target = gpAPIGameObj->FindGameObjFromCRC(kThrowAnyType, muiTargetCRC);
    if (mhCrate == kInvalidGameObjHandle || target == kInvalidGameObjHandle) {
        VK_LOG("physics", "DemoCrateThrow: no crate %08X or target %08X", muiCrateCRC, muiTargetCRC);
        // Ends the object for good: later updates return at the top, so the lookup is not repeated
        // and this is logged once.
        mbLanded = true;
        return;
    }
    BXVector3 from;
    gpAPIGameObj->GetPos(mhCrate, nullptr, &side, &up, &at, &from);
    gpAPIGameObj->GetPos(target, nullptr, &side, &up, &at, &mvTarget);
    // The crate's centre aims at the target's point at its own height, so it lands level.
    const BXVector3 to(mvTarget.x, from.y, mvTarget.z);
    PSPhysicParams params;
    gpAPIPhysic->GetPhysicParams(mhCrate, nullptr, params);
    const BXVector3 direction =
        PhysicUtil::GetIdealVelocityForFixedSpeed(from, to, mfSpeed, BXVector3(params.vGravity), true, false);
    // A zero vector is the solver's sign that no arc at this speed reaches the target.
    if (direction.SquaredLength() == 0.0f) {
        VK_LOG("physics", "DemoCrateThrow: the target is out of reach at %.1f m/s", mfSpeed);
        mbLanded = true;
        return;
    }
    // The impulse gives the body its launch velocity: speed times its mass.
    const float mass = gpAPIPhysic->GetMass(mhCrate, nullptr);
    // At 10 m/s a 20 kg crate gets an impulse of 200; a mass of zero or less counts as 1, so the
    // impulse never drops to nothing on that account.
    PhysicUtil::ThrowObj(mhCrate, direction, mfSpeed * (mass > 0.0f ? mass : 1.0f));
    mfStartY = from.y;
    // The peak starts at the launch height, so the landing test measures only the rise of this
    // throw.
    mfHighest = from.y;
    mbThrown = true;
    VK_LOG("physics", "DemoCrateThrow: crate thrown at %.1f m/s along (%.3f, %.3f, %.3f) towards (%.2f, %.2f)", mfSpeed,
           direction.x, direction.y, direction.z, mvTarget.x, mvTarget.z);
}

GL_LOGIC_FACTORY(DemoCrateThrow)
