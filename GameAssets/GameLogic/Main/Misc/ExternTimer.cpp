// The disposable timer object.
#include "GameAssets/GameLogic/Main/Misc/ExternTimer.h"

#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Delivers a message to a target object after a delay, once or repeatedly, using a copied object
// for each timer. Start copies the template and sends the copy its setup; Setup takes its own copy
// of the payload and starts an engine timer, whose kMsg_Timer makes HandleMessage deliver the
// message. A timer that does not repeat then kills itself, and the destructor frees the payload.
// The template's handle is shared by all timers and looked up again when it is invalid.
GameObjHandle ExternTimer::smhTimerSource = kInvalidGameObjHandle;

namespace {
constexpr uint32_t kEtHeader = 8;

// The usable bytes of a DataUtil::MemAlloc block from its header (0 when unknown).
uint32_t EtBlockCapacity(const void* payload) {
    // The payload must come from DataUtil::MemAlloc, because the 8 bytes in front of it are read
    // as its header.
    if (payload == nullptr || gpAPIUtil == nullptr) return 0;
    uint32_t header[2];
    std::memcpy(header, static_cast<const uint8_t*>(payload) - kEtHeader, sizeof header);
    // When the low byte of the first word is not zero, the second word is passed to MemoryGetSize;
    // otherwise it is the whole size itself. A size of 40 leaves 32 usable bytes, and the check
    // below keeps a small one from wrapping around.
    const uint32_t whole = (header[0] & 0xFFu) != 0 ? gpAPIUtil->MemoryGetSize(header[1]) : header[1];
    return whole > kEtHeader ? whole - kEtHeader : 0;
}
}  // namespace

ExternTimer::ExternTimer(void* paramData) : BaseObject(0, paramData, false, 1) {
    if (smhTimerSource == kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        smhTimerSource = gpAPIGameObj->FindGameObjFromCRC(257, kTemplateCRC);
    }
}

ExternTimer::~ExternTimer() {
    FreePayload();
    // Only the template's own end clears the shared handle; a copy that dies leaves it for the
    // next Start.
    if (gpAPIGameObj != nullptr && smhTimerSource != kInvalidGameObjHandle &&
        gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) == smhTimerSource) {
        smhTimerSource = kInvalidGameObjHandle;
    }
}

void ExternTimer::FreePayload() {
    DataUtil::MemFree(mpPayload);
    mpPayload = nullptr;
    muiPayloadSize = 0;
}

GameObjHandle ExternTimer::Start(const ExternTimerSetupData& setup) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return kInvalidGameObjHandle;
    if (smhTimerSource == kInvalidGameObjHandle) smhTimerSource = gpAPIGameObj->FindGameObjFromCRC(257, kTemplateCRC);
    if (smhTimerSource == kInvalidGameObjHandle) {
        VK_LOG("game", "extern timer: no template");
        return kInvalidGameObjHandle;
    }
    const GameObjHandle copy = gpAPIGameObj->Copy(smhTimerSource, nullptr, nullptr, 0);
    if (copy == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    // The message takes a writable pointer and setup is const, so a local copy is sent.
    ExternTimerSetupData data = setup;
    gpAPILogic->SendMessage(copy, nullptr, kMsg_ExternTimerSetup, &data);
    return copy;
}

void ExternTimer::Setup(ExternTimerSetupData& setup) {
    muiFlags = setup.uiFlags;
    muiMessage = setup.uiMessage;
    mfDelay = setup.fDelay;
    mhTarget = setup.hTarget;
    // The timer keeps a block of its own: a copy never shares the sender's (nor another
    // copy's) block, and the sender still frees what it allocated.
    FreePayload();
    if (setup.pPayload != nullptr && setup.uiPayloadSize != 0) {
        uint32_t size = setup.uiPayloadSize;
        const uint32_t capacity = EtBlockCapacity(setup.pPayload);
        // Copying more than the source block holds would read past its end: 100 bytes asked of a
        // block with 64 are cut to 64, or to kMaxPayload if that is smaller. An unknown capacity
        // counts as 0 and leaves no payload.
        if (size > capacity || size > kMaxPayload) {
            VK_LOG("game", "extern timer: payload of %u bytes cut to %u", size, capacity < kMaxPayload ? capacity : kMaxPayload);
            size = capacity < kMaxPayload ? capacity : kMaxPayload;
        }
        if (size != 0) {
            mpPayload = DataUtil::MemAlloc(size, kMemAlloc_Heap);
            // If the allocation fails, the timer still runs and delivers its message with a null
            // payload of size 0.
            if (mpPayload != nullptr) {
                std::memcpy(mpPayload, setup.pPayload, size);
                muiPayloadSize = size;
            }
        }
    }
    if (gpAPIGameObj == nullptr) return;
    if ((muiFlags & kFlag_NotPausable) != 0) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    if ((muiFlags & kFlag_RespawnGroup) != 0) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kRespawnGroupMask);
    // A second setup replaces the running timer; without this, both would fire.
    if (muiTimer != 0) gpAPIGameObj->TimerKill(muiTimer);
    muiTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
    if (muiTimer != 0) {
        gpAPIGameObj->TimerSetInterval(muiTimer, mfDelay);
        gpAPIGameObj->TimerStart(muiTimer);
    }
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
}

int32_t ExternTimer::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_ExternTimerSetup:
        if (data != nullptr) {
            ExternTimerSetupData setup;
            std::memcpy(&setup, data, sizeof setup);
            Setup(setup);
        }
        return 0;
    case kMsg_Timer: {
        if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return 0;
        // The target may have gone during the delay; the timer then ends without delivering, even
        // if it repeats.
        if (gpAPIGameObj->GetGameObj(mhTarget, nullptr) == kInvalidGameObjHandle) {
            gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            return 0;
        }
        if ((muiFlags & kFlag_Post) != 0) {
            gpAPILogic->PostMessage(mhTarget, nullptr, muiMessage, mpPayload, muiPayloadSize, EngineStates_e(0xFFFFFFFFu));
        } else {
            // The target gets the timer's own block, which a repeating timer sends again and the
            // destructor frees, so the target must not free it.
            gpAPILogic->SendMessage(mhTarget, nullptr, muiMessage, mpPayload);
        }
        if ((muiFlags & kFlag_Repeat) != 0) return 1;
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return 3;
    }
    case kMsg_RespawnReset:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return 0;
    default: return 0;
    }
}

GL_LOGIC_FACTORY(ExternTimer)
