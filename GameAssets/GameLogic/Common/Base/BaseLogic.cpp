// The base of the game's logic classes.
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/CommonFXUtil.h"

namespace {

// Engine-numbered messages this class handles.
constexpr uint32_t kEngineMsg_PhysicBelowLowestLimit = 103;
constexpr uint32_t kEngineMsg_CueStart = 124;

template <class Data>
bool ReadPayload(const void* data, Data* out) {
    // A null payload reports failure and leaves the output as the caller set it up. The bytes are
    // copied out rather than read through a cast pointer, so the payload need not be aligned for
    // Data.
    if (data == nullptr) return false;
    std::memcpy(out, data, sizeof *out);
    return true;
}

// Without the engine facade the step is zero, so a posted update still runs but sees no time pass.
float FrameTime() { return gpAPIEngine ? gpAPIEngine->GetDeltaTime(kDelta_ScaledLimited) : 0.0f; }

}  // namespace

// The universe starts at 2, the value for neither universe, and stays there when the object facade
// is absent.
BaseLogic::BaseLogic(uint32_t stateCount, void* paramData, uint32_t layerCount)
    : BaseObject(stateCount, paramData, false, layerCount), muiUniverse(2) {
    if (gpAPIGameObj != nullptr) {
        muiUniverse = UniverseManager::FindUniverse(gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr));
    }
}

BaseLogic::~BaseLogic() = default;

void BaseLogic::Init() {
    if (gpAPIGameObj == nullptr || gpAPI3dObj == nullptr) return;
    const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    // Motion trails are read through the 3D object facade, so an object of another type leaves
    // here before the first trail call.
    if (gpAPIGameObj->GetType(self, nullptr) != kGOType_3dObj) return;
    const bool active = gpAPIGameObj->IsActive(self, nullptr);
    const uint32_t trails = gpAPI3dObj->MotionTrailGetCount(self, nullptr);
    for (uint32_t trail = 0; trail < trails; ++trail) {
        gpAPI3dObj->MotionTrailSetEnable(self, nullptr, true, trail);
        gpAPI3dObj->MotionTrailSetPause(self, nullptr, !active, trail);
    }
}

// The action word sits 4 bytes into the record and is copied out, since the record is only a byte
// pointer here. The result tells the sender whether the action was taken, so a subclass can try
// its own actions and fall back on this.
int32_t BaseLogic::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr || gpAPIGameObj == nullptr) return 0;
    uint32_t action = 0;
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
    if (action == kAction_Activate || action == kAction_Deactivate) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, action == kAction_Activate ? 1u : 0u);
        return 1;
    }
    return 0;
}

int32_t BaseLogic::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_DoAction:
        return HandleAction(static_cast<DoActionData*>(data));
    case kMsg_PostUpdateCall: {
        DeferredCallData call{};
        // The lookup checks the kind as well as the index, so a call index of another signature
        // yields null and the message counts as unhandled instead of running through the wrong
        // function type.
        const DeferredUpdateFn fn = ReadPayload(data, &call) ? DeferredCall::GetUpdate(call.uiCall) : nullptr;
        if (fn == nullptr) return 0;
        fn(this, FrameTime());
        return 1;
    }
    case kMsg_DelayedMemberCall: {
        DeferredCallData call{};
        const DeferredVoidFn fn = ReadPayload(data, &call) ? DeferredCall::GetVoid(call.uiCall) : nullptr;
        if (fn == nullptr) return 0;
        fn(this);
        return 1;
    }
    case kMsg_MemberCallWithArg: {
        DeferredCallWithArgData call{};
        const DeferredArgFn fn = ReadPayload(data, &call) ? DeferredCall::GetWithArg(call.uiCall) : nullptr;
        if (fn == nullptr) return 0;
        // The member's own result becomes the message's result, unlike the two calls above, which
        // answer 1 once the member has run.
        return static_cast<int32_t>(fn(this, call.uiArg));
    }
    case kMsg_GetUniverse:
        // With universe 2 nothing is written although the answer is still 1, so the asker must
        // preset its variable and can't tell the two cases apart by the result.
        if (data != nullptr && muiUniverse < 2) std::memcpy(data, &muiUniverse, sizeof muiUniverse);
        return 1;
    case kMsg_DeferredKill:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return 1;
    case kEngineMsg_PhysicBelowLowestLimit:
        // Killing inside the physics pass's message would pull the object from under it.
        PostSelf(kMsg_DeferredKill, nullptr, 0, kPostQueue_Auto);
        return 1;
    case kEngineMsg_CueStart:
        AudioManager::HandleCueStart(data);
        // This leaves the switch instead of returning, because the cue start must still reach the
        // animation event check and BaseObject below.
        break;
    default:
        break;
    }
    // A non-zero result means the event was used up here, and BaseObject doesn't see it.
    if (CommonFXUtil::CheckAnimEventForFxAndSound(kGameObjHandle_Self, nullptr, message, data) != 0) return 1;
    return BaseObject::HandleMessage(message, data);
}

// The target is the self handle, which stands for the object whose logic is running, so this
// static function needs no object passed in. Without the logic facade the message is dropped
// silently.
void BaseLogic::PostSelf(uint32_t message, const void* data, uint32_t size, EngineStates_e queue) {
    if (gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, message, data, size, queue);
}
