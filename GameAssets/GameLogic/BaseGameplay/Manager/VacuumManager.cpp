// VacuumManager: the posted pulse and its two passes of impulses.
#include "GameAssets/GameLogic/BaseGameplay/Manager/VacuumManager.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Applies impulses toward this object to two sets of physical objects while the active state runs.
// The state's update does not push anything itself: it posts a pulse message, and HandleMessage
// runs the pulse when that is delivered. Activation and the start action enter the state, and the
// stop action leaves it. Each pulse works from the object's current position, so the centre of the
// pull follows it.
GL_LOGIC_FACTORY(VacuumManager)

GameObjHandle VacuumManager::smhMyID = kInvalidGameObjHandle;

VacuumManager::VacuumManager(void* paramData) : BaseLogic(2, paramData) {
    if (gpAPIGameObj != nullptr) smhMyID = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

VacuumManager::~VacuumManager() { smhMyID = kInvalidGameObjHandle; }

void VacuumManager::Init() {
    BaseLogic::Init();
    SetStateFn(kState_Active, UpdateFn(&VacuumManager::UpdateActive), nullptr, nullptr);
}

void VacuumManager::UpdateActive(float) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, kMsg_VacuumPulse, nullptr, kPostQueue_Auto);
}

float VacuumManager::Magnitude(float d2, float strength) {
    // Full strength up to 20 units, then a falloff in the squared distance: at 50 units d2 is 2500
    // and the result is 0.75 of the strength. Just past 20 units it steps down to about 0.96.
    return d2 > 400.0f ? (10000.0f - d2) * 0.0001f * strength : strength;
}

void VacuumManager::Pulse() {
    if (gpAPIGameObj == nullptr || gpAPIPhysic == nullptr) return;
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    // Scaled by the frame time, so the impulses add up to about the same per second at any frame
    // rate: 0.02 s gives 100. A frame time that is not finite gives no pull instead of spreading
    // into every impulse.
    const float strength = std::isfinite(dt) ? dt * 5000.0f : 0.0f;
    BUVector3 centre(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &centre);
    for (uint32_t pass = 1; pass <= 2; ++pass) {
        GetObjParams query;
        // The first pass selects by group id, the second by group mask. An object that matches
        // both is pushed in both passes, for 2.5 times the base pull.
        query.muiFlags = kGetObj_RunningOnly | 0x2u | (pass == 1 ? kGetObj_Identifier : kGetObj_IdentifierMask);
        query.muiIdentifier = pass == 1 ? kGroupId : 0;
        query.muiIdentifierMask = pass == 1 ? 0 : kGroupMask;
        const float passStrength = pass == 1 ? strength : strength * 1.5f;
        // First and Next share one query object, so it must stay alive and unchanged until the
        // loop ends.
        for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
             h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
            BUVector3 pos(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &pos);
            BXVector3 v(centre.x - pos.x, centre.y - pos.y, centre.z - pos.z);
            const float d2 = v.SquaredLength();
            const float magnitude = Magnitude(d2, passStrength);
            const float length = std::sqrt(d2);
            // Scales the offset to the wanted magnitude. An object practically at the centre has
            // no usable direction and would cause a division by zero, so it is pushed along +z.
            v = length < 1e-6f ? BXVector3(0.0f, 0.0f, magnitude)
                               : BXVector3(v.x * magnitude / length, v.y * magnitude / length, v.z * magnitude / length);
            VK_LOG("debris", "F%u vacuum %u %s %.3f", fxlogic::Frame(), pass, fxlogic::NameOf(h).sz, magnitude);
            gpAPIPhysic->ApplyImpulse(h, nullptr, v, 2, nullptr, 0);
        }
    }
}

int32_t VacuumManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate) {
        SetNextState(kState_Active);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        return 1;
    }
    if (message == kMsg_VacuumPulse) {
        Pulse();
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t VacuumManager::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_VacuumStart:
        SetNextState(kState_Active);
        return 1;
    case kAction_VacuumStop:
        SetNextState(kNoState);
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}
