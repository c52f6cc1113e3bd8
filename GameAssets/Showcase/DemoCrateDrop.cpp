// The demo crates' drop.
#include "GameAssets/Showcase/DemoCrateDrop.h"

#include "BaseUtils/BUCrc.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

// Static storage: a body keeps the pointer for its whole life.
const char* const kCrateNames[DemoCrateDrop::kCrates] = {"DemoCrate0", "DemoCrate1", "DemoCrate2",
                                                           "DemoCrate3", "DemoCrate4", "DemoCrate5"};

}  // namespace

// Looks up, in each update, the crates whose bit in muiNamed is still clear, then names and wakes
// their bodies and sets the bit. Crates may therefore appear in any order and at any time, and
// each is handled once.
GL_LOGIC_FACTORY(DemoCrateDrop)

DemoCrateDrop::DemoCrateDrop(void* paramData) : BaseObject(1, paramData, false) {
    SetStateFn(0, UpdateFn(&DemoCrateDrop::Update), nullptr, nullptr);
    SetNextState(0);
}

int32_t DemoCrateDrop::HandleMessage(uint32_t, void*) { return 0; }

void DemoCrateDrop::Update(float) {
    if (!gpGameObjMgrPtr) return;
    for (uint32_t i = 0; i < kCrates; ++i) {
        if (muiNamed & (1u << i)) continue;
        const GameObjHandle h = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_3dObj, BUCRCGenerate(kCrateNames[i]), true);
        GOGameObj* o = GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_3dObj);
        // An object or body that isn't there yet leaves the bit clear, so the next update looks
        // again. Once all six bits are set (0x3F) the loop just skips through.
        if (!o || !o->GetPhysic()) continue;
        o->GetPhysic()->SetDebugName(kCrateNames[i]);
        o->GetPhysic()->WakeUp();
        muiNamed |= 1u << i;
    }
}
