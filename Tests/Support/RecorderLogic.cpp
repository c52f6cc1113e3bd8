// Message recording logic for service tests.
#include "Support/RecorderLogic.h"

#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Hud/HUDSubtitles.h"
#include "Engine/Input/InputUpdate_MsgData.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/SaveGame/SGSaveGameMgrBC.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace test {

namespace {

// Supplies the factory function GLInstanciateRecorderLogic that Register hands to the class
// registry.
GL_LOGIC_FACTORY(RecorderLogic)

size_t PayloadSize(uint32_t message) {
    // The result decides how many bytes HandleMessage copies from the sender's data, so it must
    // match the type the message really carries. A message not listed gives 0 and is logged
    // without a payload.
    switch (message) {
        case kMsg_Timer:
            return sizeof(Timer_MsgData);
        case kMsg_AudioSubTitle:
            return sizeof(AudioSubTitle_MsgData);
        case kMsg_InputUpdate:
            return sizeof(InputUpdate_MsgData);
        case kMsg_PackageLoaded:
        case kMsg_FileIOError:
        case kMsg_DiscardableDataError:
        case kMsg_AutoDeactivationChanged:
            return sizeof(uint32_t);
        case kMsg_SphereOnWallParams:
            return 2 * sizeof(uint32_t);
        case kMsg_SphereCastHit:
            return sizeof(SphereCastHit_MsgData);
        case kMsg_RayHitObject:
        case kMsg_DelayedRaycastResult:
        case kMsg_RayHitEnvPrim:
            return sizeof(PSRayIntersectionOut);
        case kMsg_SaveGameSaved:
        case kMsg_SaveGameLoaded:
        case kMsg_SaveGameDeleted:
        case kMsg_SaveGameListed:
        case kMsg_SaveGameExists:
            return sizeof(SaveGameResult_MsgData);
        default:
            return 0;
    }
}

}  // namespace

void RecorderLogic::Register() {
    // The static initialiser adds the class once per process; later calls just reset the shared
    // log, replies and input value, so each test should call this before it starts.
    static bool sbRegistered = GLAddLogicClass("RecorderLogic", &GLInstanciateRecorderLogic);
    (void)sbRegistered;
    Log().clear();
    Replies().clear();
    InputValue() = 0.0f;
}

// The log, the replies and the input value are function statics, shared by all recorder instances;
// entries are told apart by hTarget.
std::vector<RecorderLogic::Received>& RecorderLogic::Log() {
    static std::vector<Received> sLog;
    return sLog;
}

int RecorderLogic::Count(uint32_t message) {
    int n = 0;
    for (const Received& r : Log()) n += r.uiMessage == message ? 1 : 0;
    return n;
}

std::map<uint32_t, int32_t>& RecorderLogic::Replies() {
    static std::map<uint32_t, int32_t> sReplies;
    return sReplies;
}

float& RecorderLogic::InputValue() {
    static float sValue = 0.0f;
    return sValue;
}

RecorderLogic::RecorderLogic(void* paramData) : BaseObject(0, paramData, false) {}

int32_t RecorderLogic::HandleMessage(uint32_t message, void* data) {
    Received r;
    // The receiver is taken from the logic instance running now, as this object keeps no link to
    // its owner. Without a running instance or an owner the entry gets the invalid handle.
    GLLogicInstance* running = GLLogicMgrBC::GetCurrentLogicInstance();
    GOGameObj* owner = running ? running->GetOwner() : nullptr;
    r.hTarget = owner ? owner->GetCachedHandle() : kInvalidGameObjHandle;
    r.uiMessage = message;
    size_t size = PayloadSize(message);
    if (data && size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied so the entry stays readable after the sender's data is gone. The
        // copy is shallow: pointers inside the payload still refer to the sender's memory.
        r.payload.assign(bytes, bytes + size);
    }
    // Writes the test's value straight into the sender's input array, slot 0 only, and skips a
    // missing or empty array.
    if (message == kMsg_InputUpdate && data) {
        const InputUpdate_MsgData* input = static_cast<const InputUpdate_MsgData*>(data);
        if (input->pLogicInputs && input->uiLogicInputCount) input->pLogicInputs[0] = InputValue();
    }
    Log().push_back(std::move(r));
    auto it = Replies().find(message);
    // The reply is 1 unless the test set one for this message; after Replies()[kMsg_Timer] = 0
    // timers are answered with 0 and others still with 1.
    return it == Replies().end() ? 1 : it->second;
}

}  // namespace test
