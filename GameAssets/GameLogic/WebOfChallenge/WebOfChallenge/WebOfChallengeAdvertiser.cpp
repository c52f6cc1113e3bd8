// The node map's reveal sequence.
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeAdvertiser.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Plays a reveal as a chain of states: a kMsg_AdvertiseNode request is read into mRequest, the map
// is asked to select the node, and the sequence then waits for kMsg_CameraArrived. The main node
// is revealed first, then its links, one for each entry into kAdvertiseConnected, with kPaused
// between the steps. mucAfter holds the state a pause leads to, and muiCursor the next link slot
// to look at. When the slots run out, the map gets kMsg_AdvertiseDone and the state returns to
// kIdle.
WebOfChallengeAdvertiser::WebOfChallengeAdvertiser(void* paramData) : BaseLogic(6, paramData) {
    SetStateFn(kPaused, UpdateFn(&WebOfChallengeAdvertiser::UpdatePaused), nullptr, nullptr);
    SetStateFn(kIdle, nullptr, nullptr, nullptr);
    SetStateFn(kWaitCamera, nullptr, nullptr, nullptr);
    SetStateFn(kAdvertiseMain, nullptr, StateFn(&WebOfChallengeAdvertiser::EnterAdvertiseMain), nullptr);
    SetStateFn(kAdvertiseConnected, nullptr, StateFn(&WebOfChallengeAdvertiser::EnterAdvertiseConnected), nullptr);
    SetStateFn(kCompleted, UpdateFn(&WebOfChallengeAdvertiser::UpdateCompleted), nullptr, nullptr);
}

void WebOfChallengeAdvertiser::Init() {
    BaseLogic::Init();
    // The hub runs over the paused game (the menus pause the packages below them).
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    SetNextState(kIdle);
}

GameObjHandle WebOfChallengeAdvertiser::Map() const {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, WebOfChallengeObj::kObjectCRC)
                                   : kInvalidGameObjHandle;
}

// One kPaused state serves every pause, so the state to go on to is kept in mucAfter until the
// time is up.
void WebOfChallengeAdvertiser::Pause(float wait, uint32_t after) {
    mfTimer = 0.0f;
    mfWait = wait;
    mfFastWait = 0.0f;
    mucAfter = uint8_t(after);
    SetNextState(kPaused);
}

void WebOfChallengeAdvertiser::UpdatePaused(float dt) {
    mfTimer += dt;
    // The limit is read again each frame, so a speed request also cuts a running pause: 0.1 s into
    // the 0.5 s main pause it drops to 0 and the next update moves on.
    if (mfTimer >= CurrentWait()) SetNextState(mucAfter);
}

void WebOfChallengeAdvertiser::Reveal(uint32_t index, bool challenge) {
    ChallengeNodeId id;
    id.uiIndex = index;
    id.uiKind = challenge ? 1u : 0u;
    const GameObjHandle map = Map();
    if (map != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(map, nullptr, kMsg_RevealNode, &id);
}

void WebOfChallengeAdvertiser::EnterAdvertiseMain(uint32_t) {
    // Challenges and packages are numbered separately, so the index is checked against the size of
    // its own table before a mark is cleared.
    const bool challenge = mRequest.ucIsChallenge != 0;
    Reveal(mRequest.uiNode, challenge);
    // The node has been shown: its new mark goes.
    if (challenge && mRequest.uiNode < ChallengeManager::kChallengeCount) {
        ChallengeManager::smChallengeDesc[mRequest.uiNode].ucFlags &= uint8_t(~0x04u);
    } else if (!challenge && mRequest.uiNode < ChallengeManager::kPackageCount) {
        ChallengeManager::smChallengeRewardPackageDesc[mRequest.uiNode].ucMark &= uint8_t(~0x01u);
    }
    muiCursor = 0;
    Pause(kMainPause, kAdvertiseConnected);
}

// Slots with index 255 are empty. With links 3, 255, 7 and the rest empty, the first entry reveals
// 3, the second 7, and the third finds the cursor at 8 and takes the end pause.
void WebOfChallengeAdvertiser::EnterAdvertiseConnected(uint32_t) {
    while (muiCursor < 8 && mRequest.aLinks[muiCursor].uiIndex == 255) ++muiCursor;
    if (muiCursor >= 8) {
        Pause(kEndPause, kCompleted);
        return;
    }
    const AdvertiseRequest::Link& l = mRequest.aLinks[muiCursor++];
    Reveal(l.uiIndex, (l.ucFlags & 1u) != 0);
    Pause(kConnectedPause, kAdvertiseConnected);
}

void WebOfChallengeAdvertiser::UpdateCompleted(float) {
    // Idle is requested before the message goes out, so a new request arriving during the send can
    // still replace it with kWaitCamera.
    SetNextState(kIdle);
    const GameObjHandle map = Map();
    if (map != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(map, nullptr, kMsg_AdvertiseDone, nullptr);
}

int32_t WebOfChallengeAdvertiser::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_AdvertiseNode: {
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : AdvertiseRequest::kSize;
        if (!AdvertiseRequest::Read(data, size, mRequest)) {
            VK_LOG("challenge", "advertise request refused: %u bytes (70 wanted)", size);
            return 1;
        }
        ChallengeNodeId id;
        id.uiIndex = mRequest.uiNode;
        id.uiKind = mRequest.ucIsChallenge != 0 ? 1u : 0u;
        const GameObjHandle map = Map();
        if (map != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(map, nullptr, kMsg_SelectNode, &id);
        // Speed holds for one request only; the next sequence starts with its normal pauses.
        mucFast = 0;
        SetNextState(kWaitCamera);
        return 1;
    }
    case kMsg_CameraArrived:
        SetNextState(kAdvertiseMain);
        return 1;
    case kMsg_AdvertiseFast: {
        const uint32_t cur = GetStateInfo()->uiCurrentState, next = GetStateInfo()->uiNextState;
        // Speed counts only once the main node's turn is over. The pending state is tested as well
        // as the current one, and mucAfter only while paused, because it keeps its old value after
        // the pause.
        const bool late = cur == kAdvertiseConnected || cur == kCompleted || next == kAdvertiseConnected || next == kCompleted ||
                          (cur == kPaused && (mucAfter == kAdvertiseConnected || mucAfter == kCompleted));
        if (late && data != nullptr && *static_cast<const uint8_t*>(data) != 0) mucFast = 1;
        return 1;
    }
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(WebOfChallengeAdvertiser)
