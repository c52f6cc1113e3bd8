// The demo cutscene logic: game code that reaches the cutscene player through gpAPICutscene only.
#include "GameAssets/GameLogic/Main/DemoCutsceneLogic.h"

#include <cstring>

#include "Engine/GameLogic/GLAPICutscene.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Main/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs one cutscene from preparation to release, split between polling and messages. Update, set
// as state 0, waits for the start frame and the resource, prepares the cutscene with this object
// as owner, then watches for the skip button. HandleMessage answers the prepared message with
// "play now", and on release drops the input mask and sets mbEnded, which stops Update for good.
// The three flags only ever go from false to true, so the sequence runs once per object.
GL_LOGIC_FACTORY(DemoCutsceneLogic)

namespace {
// CRC-32 of a name as resources store it.
uint32_t NameCrc(const char* s) {
    uint32_t c = 0xFFFFFFFFu;
    for (; *s; ++s) {
        // The cast keeps a negative char from sign-extending into the upper bits of the CRC.
        c ^= uint8_t(*s);
        // Subtracting the low bit from 0 gives all ones or all zeros, so the polynomial is applied
        // only when the bit shifted out is 1.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}
}  // namespace

DemoCutsceneLogic::DemoCutsceneLogic(void* paramData) : BaseObject(1, paramData, false) {
    SetStateFn(0, UpdateFn(&DemoCutsceneLogic::Update), nullptr, nullptr);
    SetNextState(0);
}

int32_t DemoCutsceneLogic::HandleMessage(uint32_t message, void* data) {
    const uint32_t frame = gpAPIEngine ? gpAPIEngine->GetFrameCount() : 0u;
    switch (message) {
    case kMsg_CutscenePrepared:
        // Play at once: the prepared message's first word answers "play now".
        if (data) {
            const uint32_t yes = 1;
            // The answer goes at byte 16 of the message data, copied bytewise so that alignment
            // does not matter.
            std::memcpy(static_cast<uint8_t*>(data) + 16, &yes, sizeof yes);
        }
        VK_LOG("cutscene", "DemoCutsceneLogic: DemoIntro prepared at frame %u, plays", frame);
        return 1;
    case kMsg_CutsceneObjStart:
    case kMsg_CutsceneObjStop: {
        uint32_t object = 0xFFFFFFFFu;
        if (data) std::memcpy(&object, static_cast<const uint8_t*>(data) + 16, sizeof object);
        VK_LOG("cutscene", "DemoCutsceneLogic: message %u for object %08X at frame %u", message, object, frame);
        return 1;
    }
    case kMsg_CutsceneEnd:
    case kMsg_CutsceneReleased:
    case kMsg_CutsceneLoading:
    case kMsg_CutsceneLoaded:
    case kMsg_CutsceneAllLoaded:
        VK_LOG("cutscene", "DemoCutsceneLogic: message %u at frame %u", message, frame);
        // Only the release ends the logic; the end message is just logged, and the input mask
        // stays on until then.
        if (message == kMsg_CutsceneReleased) {
            mbEnded = true;
            if (gpAPIInput) gpAPIInput->RemoveInputMask(kInputMask);
        }
        return 1;
    default:
        return 0;
    }
}

void DemoCutsceneLogic::Update(float) {
    if (!gpAPICutscene || !gpAPIEngine || mbEnded) return;
    // Tests for at or past the start frame, not equality, because the resource may come late: if
    // it is first found at frame 47, preparation happens at 47.
    if (!mbStarted && gpAPIEngine->GetFrameCount() >= kStartFrame) {
        const ResourceHandle res =
            gpAPIResource ? gpAPIResource->FindResourceFromCRC(kRes_CutScene, NameCrc("DemoIntro")) : kInvalidResourceHandle;
        if (res == kInvalidResourceHandle) return;  // its package is not in yet: asked again next update
        // Set before the result of Prepare is known, so a failed attempt is not repeated; the
        // invalid handle then also keeps the mask and the skip from being used.
        mbStarted = true;
        CutscenePlayParams params;
        params.hResource = res;
        params.hOwner = kGameObjHandle_Self;
        muiHandle = gpAPICutscene->Prepare(params);
        // Reads of START go through the cutscene's mask (applied from the next input pass on).
        if (gpAPIInput && muiHandle != 0xFFFFFFFFu) gpAPIInput->AddInputMask(kInputMask);
        VK_LOG("cutscene", "DemoCutsceneLogic: prepares DemoIntro as %08X at frame %u", muiHandle,
               gpAPIEngine->GetFrameCount());
        return;
    }
    if (mbStarted && !mbSkipped && muiHandle != 0xFFFFFFFFu && gpAPIInput &&
        gpAPIInput->IsHWInputGamePadDown(0, kStartControl, kInputMask)) {
        // Set with the first press, so holding START asks for one skip only.
        mbSkipped = true;
        CutsceneSkipParams skip;
        skip.hCutscene = muiHandle;
        gpAPICutscene->Skip(skip);
        VK_LOG("cutscene", "DemoCutsceneLogic: START skips DemoIntro at frame %u", gpAPIEngine->GetFrameCount());
    }
}
