// PiPManager: plays the picture-in-picture views by index.
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace pipmgr {
// Starts and stops picture-in-picture views by index without keeping a list of them:
// ForEachControl queries the object group and asks each view for its index by message. Play
// requests, from a message or an action, meet in HandlePlay, which stops the other views and
// starts the wanted one. If that view does not exist yet, its index is kept as pending, a loading
// object is shown, and UpdateWaitingToPlay looks again once the current section has finished
// streaming. The shared state is static, so it outlives a manager object and has to be reset by
// the constructor and destructor.
constexpr uint32_t kNoIndex = 0;
constexpr uint32_t kUnset = 0xFFFFFFFFu;
// Indexed by the result of TVIndex, which is 1 or 2: universe 1 gives index 2 and package 2101,
// any other gives index 1 and package 2102. Slot 0 is a filler.
constexpr uint32_t kTVPackage[3] = {0, 2102, 2101};

// Drops the message when the handle is invalid, so the result of Find can be passed in unchecked.
void SendToObj(GameObjHandle h, uint32_t message, void* data) {
    if (h != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(h, nullptr, message, data);
}
GameObjHandle Find(uint32_t crc) { return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, crc) : kInvalidGameObjHandle; }

// Visits every view; `fn` returns false to stop.
template <class Fn>
void ForEachControl(Fn fn) {
    // The callbacks run only past this test, which is why they use gpAPILogic without checking it
    // again.
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    GetObjParams query;
    query.muiFlags = kGetObj_TypeMask | kGetObj_Identifier;
    query.muiIdentifier = PiPManager::kControlGroupId;
    for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
         h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
        // Preset so that a view which does not write an index counts as having none.
        uint32_t index = kNoIndex;
        gpAPILogic->SendMessage(h, nullptr, kMsg_PiPGetIndex, &index);
        if (!fn(h, index)) return;
    }
}

// Gives the first active view in query order, passing over views without an index, or the invalid
// handle when there is none.
GameObjHandle FirstActive() {
    GameObjHandle found = kInvalidGameObjHandle;
    ForEachControl([&found](GameObjHandle h, uint32_t index) {
        if (index == kNoIndex) return true;
        uint8_t active = 0;
        gpAPILogic->SendMessage(h, nullptr, kMsg_PiPIsActive, &active);
        if (active == 0) return true;
        found = h;
        return false;
    });
    return found;
}

uint32_t TVIndex() { return UniverseManager::smuiControlledUniverse == 1 ? 2 : 1; }
}  // namespace pipmgr

GameObjHandle PiPManager::smhPiPManagerHandle = kInvalidGameObjHandle;
uint32_t PiPManager::smuiPendingPiPIndex = 0;
uint32_t PiPManager::smhPiPTVType = 0xFFFFFFFFu;
bool PiPManager::smbCameraUsed = false;
bool PiPManager::smbStayVisible = false;
bool PiPManager::smbIsTransitionActive = false;
GameObjHandle PiPManager::smhRenderTextureOwner = kInvalidGameObjHandle;
uint32_t PiPManager::smuiRenderTextureReleaseFrame = 0;
uint32_t PiPManager::smPiPCameraInfo[8] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0};
PiPViewInfo PiPManager::smPIPGenericInfo = [] {
    PiPViewInfo v;
    v.Clear();
    return v;
}();

PiPManager::PiPManager(void* paramData) : BaseLogic(kStateCount, paramData) {
    // Active needs no update because it reacts to messages and actions; WaitingToPlay has to poll
    // the streaming.
    SetStateFn(kState_Active, nullptr, nullptr, nullptr);
    SetStateFn(kState_WaitingToPlay, UpdateFn(&PiPManager::UpdateWaitingToPlay), nullptr, nullptr);
    smhPiPManagerHandle = trigger::Self();
    smhPiPTVType = pipmgr::kUnset;
    smuiPendingPiPIndex = 0;
    smbIsTransitionActive = false;
    smbStayVisible = false;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    SetNextState(kState_Active);
}

PiPManager::~PiPManager() {
    // A pending view will never play: the loading object it showed goes away with it.
    if (smuiPendingPiPIndex != 0) pipmgr::SendToObj(pipmgr::Find(kLoadingObjectCRC), kMsg_Deactivate, nullptr);
    smuiPendingPiPIndex = 0;
    // The static handle would otherwise go on naming an object that no longer exists.
    smhPiPManagerHandle = kInvalidGameObjHandle;
    smhPiPTVType = pipmgr::kUnset;
}

void PiPManager::Init() {
    BaseLogic::Init();
    smPiPCameraInfo[1] = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_Camera, kPiPCameraCRC) : kInvalidGameObjHandle;
    smPiPCameraInfo[2] = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, kFrameCRC) : kInvalidGameObjHandle;
    smPiPCameraInfo[4] = 16;
    smbCameraUsed = false;
}

bool PiPManager::IsRenderTextureAvailble() {
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    // With a release at frame 100 and a delay of d, the texture is free again from frame 101 + d.
    // Without the engine API the frame reads 0, which cannot exceed the sum, so the answer is
    // false.
    return smhRenderTextureOwner == kInvalidGameObjHandle && frame > smuiRenderTextureReleaseFrame + kRenderTextureDelay;
}

// Returns the first match. Index 0 would also match a view that reported none, so the action
// handlers do not pass 0 in here.
GameObjHandle PiPManager::FindControl(uint32_t index) {
    GameObjHandle found = kInvalidGameObjHandle;
    pipmgr::ForEachControl([&found, index](GameObjHandle h, uint32_t i) {
        if (i != index) return true;
        found = h;
        return false;
    });
    return found;
}

int32_t PiPManager::PiPSetWantedStatus(uint32_t index, uint8_t status) {
    const GameObjHandle control = FindControl(index);
    if (control == kInvalidGameObjHandle) return -1;
    // A valid handle from FindControl implies that gpAPILogic was present, so it is not tested
    // again.
    gpAPILogic->SendMessage(control, nullptr, kMsg_PiPSetWantedStatus, &status);
    return 0;
}

void PiPManager::HandlePlay(uint32_t index) {
    // Tests the next state because a state change takes effect only at the following pass. A
    // second request made meanwhile is dropped, and the first pending index stays.
    if (GetNextState() == kState_WaitingToPlay) return;
    smbStayVisible = false;
    GameObjHandle chosen = kInvalidGameObjHandle;
    uint32_t stopped = 0;
    pipmgr::ForEachControl([&](GameObjHandle h, uint32_t i) {
        // Only the first view with the index is chosen; a duplicate is stopped like the rest, and
        // views without an index are left alone. For views 1, 2, 2, 0 and a request for 2, the
        // first 2 plays, and 1 and the second 2 are stopped.
        if (i == index && chosen == kInvalidGameObjHandle) {
            chosen = h;
        } else if (i != pipmgr::kNoIndex) {
            gpAPILogic->SendMessage(h, nullptr, kMsg_PiPStop /* kMsg_PiPStopOthers */, nullptr);
            ++stopped;
        }
        return true;
    });
    if (stopped != 0) VK_LOG("pip", "F%u manager stop others %u", trigger::Frame(), stopped);
    if (chosen != kInvalidGameObjHandle) {
        VK_LOG("pip", "F%u manager play %u", trigger::Frame(), index);
        uint8_t playing = kStatus_Playing;
        gpAPILogic->SendMessage(chosen, nullptr, kMsg_PiPSetWantedStatus, &playing);
        return;
    }
    VK_LOG("pip", "F%u manager pending %u", trigger::Frame(), index);
    // By now the other views have been told to stop, even though the wanted one cannot start yet.
    smuiPendingPiPIndex = index;
    pipmgr::SendToObj(pipmgr::Find(kLoadingObjectCRC), kMsg_Activate, nullptr);
    SetNextState(kState_WaitingToPlay);
}

void PiPManager::UpdateWaitingToPlay(float) {
    const GameObjHandle streaming = LevelStreamingManager::smhLevelStreamingManager;
    // Without a streaming manager the wait simply goes on, with the loading object still shown.
    if (streaming == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    uint32_t section = uint32_t(gpAPILogic->SendMessage(streaming, nullptr, kMsg_GetCurrentSection, nullptr));
    if (gpAPILogic->SendMessage(streaming, nullptr, kMsg_IsSectionStreamingFinished, &section) == 0) return;
    pipmgr::SendToObj(pipmgr::Find(kLoadingObjectCRC), kMsg_Deactivate, nullptr);
    SetNextState(kState_Active);
    const uint32_t pending = smuiPendingPiPIndex;
    // The destructor takes a nonzero pending index to mean that the loading object is still up, so
    // it is cleared once that object has been deactivated.
    smuiPendingPiPIndex = 0;
    // Leaving WaitingToPlay takes effect at the next pass: play as from Active.
    smbStayVisible = false;
    // Just one more lookup is made: if the view is still not there after streaming, the request is
    // dropped. The others need no stop, as HandlePlay already sent it.
    const GameObjHandle chosen = FindControl(pending);
    if (chosen == kInvalidGameObjHandle) {
        VK_LOG("pip", "F%u manager no view of index %u after streaming", trigger::Frame(), pending);
        return;
    }
    VK_LOG("pip", "F%u manager play %u", trigger::Frame(), pending);
    uint8_t playing = kStatus_Playing;
    gpAPILogic->SendMessage(chosen, nullptr, kMsg_PiPSetWantedStatus, &playing);
}

int32_t PiPManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_PiPPlay) {
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
        // A size of 0xFFFFFFFF is taken as unknown and let through. A null or too short payload is
        // consumed without effect.
        if (data == nullptr || (size != 0xFFFFFFFFu && size < 4)) return 1;
        uint32_t index;
        std::memcpy(&index, data, sizeof index);
        HandlePlay(index);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t PiPManager::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    uint32_t w0 = 0, w1 = 0;
    switch (a.uiAction) {
    case kAction_PiPPlayIfSection: {
        if (!a.Word(0, w0) || !a.Word(1, w1) || w0 == 0 || w1 == 0) return 0;
        // Forgets the TV type, so a later kAction_PiPStopTV does not act on account of an earlier
        // TV view.
        smhPiPTVType = pipmgr::kUnset;
        const GameObjHandle streaming = LevelStreamingManager::smhLevelStreamingManager;
        if (streaming == kInvalidGameObjHandle || gpAPILogic == nullptr) return 0;
        // Pairs the current section with the package from the action; an answer of 0 means the
        // view is not played here.
        uint32_t ask[2] = {uint32_t(gpAPILogic->SendMessage(streaming, nullptr, kMsg_GetCurrentSection, nullptr)), w1};
        if (gpAPILogic->SendMessage(streaming, nullptr, kMsg_IsPackageOnSection, ask) == 0) return 0;
        HandlePlay(w0);
        return 1;
    }
    case kAction_PiPPlayTV: {
        if (!a.Word(0, w0)) return 0;
        // A TV view does not interrupt an active view: the action counts as handled and the stored
        // TV type stays as it is.
        if (pipmgr::FirstActive() != kInvalidGameObjHandle) return 1;
        smhPiPTVType = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(21, w0) : pipmgr::kUnset;
        uint32_t index = pipmgr::TVIndex();
        const GameObjHandle streaming = LevelStreamingManager::smhLevelStreamingManager;
        if (streaming != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            uint32_t ask[2] = {uint32_t(gpAPILogic->SendMessage(streaming, nullptr, kMsg_GetCurrentSection, nullptr)), pipmgr::kTVPackage[index]};
            gpAPILogic->SendMessage(streaming, nullptr, kMsg_IsPackageOnSection, ask);
        }
        // Sent to itself as a message, so it passes through HandleMessage into HandlePlay like an
        // outside request.
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, kMsg_PiPPlay, &index);
        return 1;
    }
    case kAction_PiPStopTV:
        // Set by kAction_PiPPlayTV and cleared after the stop, so a second stop in a row does
        // nothing.
        if (smhPiPTVType != pipmgr::kUnset) {
            PiPSetWantedStatus(pipmgr::TVIndex(), kStatus_Stopped);
            smhPiPTVType = pipmgr::kUnset;
        }
        return 1;
    case kAction_PiPStopIndex:
        if (!a.Word(0, w0) || w0 == 0) return 0;
        PiPSetWantedStatus(w0, kStatus_Stopped);
        return 1;
    case kAction_PiPTimerPause:
    case kAction_PiPSuccess:
    case kAction_PiPCustomMotion:
    case kAction_PiPTimeScale:
    case kAction_PiPGlitch:
    case kAction_PiPTimerResume:
    case kAction_PiPSwitchMainRender: {
        // Word 0 picks the target, and 0 means the first active view. A named view that is not
        // found gives -1, while no active view gives 0.
        if (!a.Word(0, w0)) return 0;
        const GameObjHandle target = w0 != 0 ? FindControl(w0) : pipmgr::FirstActive();
        if (target == kInvalidGameObjHandle) return w0 != 0 ? -1 : 0;
        // The action data is forwarded unchanged, so the view also sees the index in word 0.
        gpAPILogic->SendMessage(target, nullptr, kMsg_DoAction, data);
        return 1;
    }
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(PiPManager)
