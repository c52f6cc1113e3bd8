// The demo cutscene logic: game code that reaches the cutscene player through gpAPICutscene only.
#include "GameAssets/Showcase/DemoCutsceneLogic.h"

#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPICutscene.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Hud/HUDSubtitles.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Prepares one cutscene from Update once its start frame is reached and its resource is found,
// then answers the player's messages in HandleMessage and lets the START control skip it.
// Subtitles run alongside: a message stores the line and its end frame, OpenPendingSubtitle shows
// it as soon as the HUD allows, and Update hides it when the frame count reaches that end. The two
// paths share the object's flags and handles, and the release message ends the cutscene side while
// subtitle timing keeps running.
GL_LOGIC_FACTORY(DemoCutsceneLogic)

namespace {
// CRC-32 of a name as resources store it.
uint32_t NameCrc(const char* s) {
    uint32_t c = 0xFFFFFFFFu;
    for (; *s; ++s) {
        c ^= uint8_t(*s);
        // Bitwise, low bit first: 0 - (c & 1) is all ones when the bit shifted out is 1 and zero
        // otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}
constexpr float kFramesPerSecond = 30.0f;
}  // namespace

DemoCutsceneLogic::DemoCutsceneLogic(void* paramData) : BaseObject(1, paramData, false) {
    SetStateFn(0, UpdateFn(&DemoCutsceneLogic::Update), nullptr, nullptr);
    SetNextState(0);
}

DemoCutsceneLogic::~DemoCutsceneLogic() {
    // 0xFFFFFFFF marks that no window was created, so there is nothing to destroy.
    if (gpAPIHUD && muiSubtitleWnd != 0xFFFFFFFFu) gpAPIHUD->DestroyWnd(muiSubtitleWnd);
}

int32_t DemoCutsceneLogic::HandleMessage(uint32_t message, void* data) {
    const uint32_t frame = gpAPIEngine ? gpAPIEngine->GetFrameCount() : 0u;
    switch (message) {
    case kMsg_CutscenePrepared:
        // Play at once: the prepared message's first word answers "play now".
        if (data) {
            const uint32_t yes = 1;
            // The answer is written into the sender's own data at byte 16, the offset where the
            // object messages below carry their handle.
            std::memcpy(static_cast<uint8_t*>(data) + 16, &yes, sizeof yes);
        }
        VK_LOG("cutscene", "DemoCutsceneLogic: DemoIntro prepared at frame %u, plays", frame);
        return 1;
    case kMsg_CutsceneObjStart:
    case kMsg_CutsceneObjStop: {
        uint32_t object = 0xFFFFFFFFu;
        if (data) std::memcpy(&object, static_cast<const uint8_t*>(data) + 16, sizeof object);
        VK_LOG("cutscene", "DemoCutsceneLogic: message %u for object %08X at frame %u", message, object, frame);
        const GOGameObj* o = GOGameObjMgrBC::GetObj(object, nullptr, nullptr, kGOType_Any);
        const bool camera = o && o->GetType() == kGOType_Camera;
        if (message == kMsg_CutsceneObjStart && data) {
            // A camera is held (its own update waits while the cutscene places it); the walker
            // keeps its update, whose animation handler plays the cutscene's keys.
            CutSceneObjectStart_MsgData m;
            std::memcpy(&m, data, sizeof m);
            // Bit 0x20 is cleared for everything but cameras. The change is made in a local copy,
            // so it takes effect only through the copy back into data.
            if (!camera) m.uiFlags &= ~0x20u;
            std::memcpy(data, &m, sizeof m);
            VK_LOG("cutscene", "DemoCutsceneLogic: object %08X %s", object, camera ? "held" : "keeps its update");
        } else if (message == kMsg_CutsceneObjStop && data && camera) {
            // The camera goes back to where it was before the cutscene.
            CutSceneObjectStop_MsgData m;
            std::memcpy(&m, data, sizeof m);
            // The saved pose overwrites the end pose in the message itself; other objects' stop
            // messages go back unchanged.
            std::memcpy(m.afEndPosition, m.afSavedPosition, sizeof m.afEndPosition);
            std::memcpy(m.afEndRotation, m.afSavedRotation, sizeof m.afEndRotation);
            std::memcpy(data, &m, sizeof m);
        }
        return 1;
    }
    case kMsg_AudioSubTitle: {
        if (!data) return 1;
        AudioSubTitle_MsgData m;
        std::memcpy(&m, data, sizeof m);
        VK_LOG("subtitle", "DemoCutsceneLogic: subtitle %08X (%u line(s), %.3f to %.3f s of %.3f s) at frame %u", m.hString,
               m.uiSubStringCount, double(m.fStart), double(m.fEnd), double(m.fDuration), frame);
        ShowSubtitle(m.hString, m.fStart, m.fEnd, frame);
        return 1;
    }
    case kMsg_CutsceneEnd:
    case kMsg_CutsceneReleased:
    case kMsg_CutsceneLoading:
    case kMsg_CutsceneLoaded:
    case kMsg_CutsceneAllLoaded:
        VK_LOG("cutscene", "DemoCutsceneLogic: message %u at frame %u", message, frame);
        // Only the release message finishes the run: mbEnded stops Update before its start and
        // skip steps, and the input mask added at the start is taken off again. The other messages
        // here are just logged.
        if (message == kMsg_CutsceneReleased) {
            mbEnded = true;
            if (gpAPIInput) gpAPIInput->RemoveInputMask(kInputMask);
        }
        return 1;
    default:
        return 0;
    }
}

void DemoCutsceneLogic::ShowSubtitle(uint32_t string, float start, float end, uint32_t frame) {
    muiSubtitleString = string;
    // The end is counted from the frame the message arrives, at 30 frames a second and rounded to
    // the nearest frame. With start 1.0, end 3.5 and frame 100 it is 100 + 105 = 205. An end that
    // isn't after the start falls back to the start time.
    muiSubtitleUntil = frame + uint32_t((end > start ? end : start) * kFramesPerSecond + 0.5f);
    mbSubtitlePending = true;
    OpenPendingSubtitle(frame);
}

void DemoCutsceneLogic::OpenPendingSubtitle(uint32_t frame) {
    // Leaving here keeps mbSubtitlePending set, so Update tries again in a later frame.
    if (!mbSubtitlePending || !gpAPIHUD || !gpAPIResource) return;
    // The window is created for the first line and reused afterwards; a new line replaces the text
    // and end frame of the one before.
    if (muiSubtitleWnd == 0xFFFFFFFFu) {
        // On the real clock the line can come before the HUD package: it waits for the style for
        // the rest of its time.
        const ResourceHandle style = gpAPIResource->FindResourceFromCRC(kRes_TextStyle, NameCrc("HudDemoStyle"));
        if (style == kInvalidResourceHandle) {
            if (!mbSubtitleWaitLogged) VK_LOG("subtitle", "DemoCutsceneLogic: no text style yet, the line waits for it");
            mbSubtitleWaitLogged = true;
            return;
        }
        muiSubtitleWnd = gpAPIHUD->CreateWnd(kHUDWnd_Text, kHUDWnd_UpperRoot, 42);
        if (muiSubtitleWnd == 0xFFFFFFFFu) {
            // A window that can't be created drops this line instead of retrying every frame. The
            // handle stays 0xFFFFFFFF, so the next subtitle makes a new attempt.
            mbSubtitlePending = false;
            return;
        }
        gpAPIHUD->WndSetPos(muiSubtitleWnd, BURect(0.05f, 0.74f, 0.9f, 0.1f));
        gpAPIHUD->TextWndSetStyle(muiSubtitleWnd, style);
    }
    mbSubtitlePending = false;
    gpAPIHUD->SubTitleWndSetText(muiSubtitleWnd, muiSubtitleString, 0);
    gpAPIHUD->Activate(muiSubtitleWnd, true);
    VK_LOG("subtitle", "DemoCutsceneLogic: subtitle shown from frame %u to frame %u", frame, muiSubtitleUntil);
}

void DemoCutsceneLogic::Update(float) {
    if (mbSubtitlePending && gpAPIEngine) {
        const uint32_t now = gpAPIEngine->GetFrameCount();
        if (now < muiSubtitleUntil) {
            OpenPendingSubtitle(now);
        } else {
            // The line's time ran out before it could be shown. Clearing the end frame as well
            // keeps the hide step below from acting on it, since 0 means nothing is due to be
            // hidden.
            mbSubtitlePending = false;
            muiSubtitleUntil = 0;
        }
    }
    if (muiSubtitleWnd != 0xFFFFFFFFu && muiSubtitleUntil && gpAPIEngine && gpAPIHUD &&
        gpAPIEngine->GetFrameCount() >= muiSubtitleUntil) {
        gpAPIHUD->Activate(muiSubtitleWnd, false);
        muiSubtitleUntil = 0;
        VK_LOG("subtitle", "DemoCutsceneLogic: subtitle hidden at frame %u", gpAPIEngine->GetFrameCount());
    }
    // Placed after the subtitle steps so that a line still on screen is hidden on time even when
    // the cutscene has already been released.
    if (!gpAPICutscene || !gpAPIEngine || mbEnded) return;
    if (!mbStarted && gpAPIEngine->GetFrameCount() >= kStartFrame) {
        const ResourceHandle res =
            gpAPIResource ? gpAPIResource->FindResourceFromCRC(kRes_CutScene, NameCrc("DemoIntro")) : kInvalidResourceHandle;
        if (res == kInvalidResourceHandle) return;  // its package is not in yet: asked again next update
        // Set before Prepare, so the cutscene is requested once even if no valid handle comes
        // back; in that case neither the mask nor the skip below is used.
        mbStarted = true;
        // Subtitled sounds (the cutscene's spoken line) are announced to this object.
        if (gpAPIHUD) gpAPIHUD->SubTitleSetManager(kGameObjHandle_Self, nullptr);
        CutscenePlayParams params;
        params.hResource = res;
        params.hOwner = kGameObjHandle_Self;
        muiHandle = gpAPICutscene->Prepare(params);
        // Reads of START go through the cutscene's mask (applied from the next input pass on).
        if (gpAPIInput && muiHandle != 0xFFFFFFFFu) gpAPIInput->AddInputMask(kInputMask);
        VK_LOG("cutscene", "DemoCutsceneLogic: prepares DemoIntro as %08X at frame %u", muiHandle,
               gpAPIEngine->GetFrameCount());
        // Returning here puts the first skip check in a later update than the one that added the
        // mask.
        return;
    }
    if (mbStarted && !mbSkipped && muiHandle != 0xFFFFFFFFu && gpAPIInput &&
        gpAPIInput->IsHWInputGamePadDown(0, kStartControl, kInputMask)) {
        // Latched so that holding START sends a single skip request.
        mbSkipped = true;
        CutsceneSkipParams skip;
        skip.hCutscene = muiHandle;
        gpAPICutscene->Skip(skip);
        VK_LOG("cutscene", "DemoCutsceneLogic: START skips DemoIntro at frame %u", gpAPIEngine->GetFrameCount());
    }
}
