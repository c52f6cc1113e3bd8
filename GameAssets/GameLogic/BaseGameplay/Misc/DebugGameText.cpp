// DebugGameText: a text window shown in its one state, hidden with its action list.
#include "GameAssets/GameLogic/BaseGameplay/Misc/DebugGameText.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Shows one HUD window and later hides it through a message to itself. The constructor reads the
// text and display time from the block and Init finds the window, so both must run before the
// appear action enters the Shown state. EnterShown fills and opens the window and may start a
// timer; the timer's end or the disappear action calls RequestHide, which leaves the state and
// posts kMsg_DebugTextHide, and Hide then closes the window and sends the action list. A non-zero
// muiTimer means a timed text is pending.
GL_LOGIC_FACTORY(DebugGameText)

namespace {

constexpr uint32_t kDtOffDisplayTime = 12;
constexpr uint32_t kDtOffTextCRC = 16;
constexpr uint32_t kDtOffInline = 20;
constexpr uint32_t kDtOffHideActions = 24;
constexpr uint32_t kDtOffWindow = 28;
constexpr uint32_t kDtTimerMessage = 5;
constexpr uint32_t kDtNone = 0xFFFFFFFFu;

LogNames::Text DtName() {
    return fxlogic::NameOf(gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kDtNone);
}

}  // namespace

DebugGameText::DebugGameText(void* paramData)
    : BaseLogic(1, paramData), muiString(kInvalidStringHandle), mpInline(nullptr), muiTimer(0), muiWindow(kInvalidHUDWndHandle),
      mfDisplayTime(0.0f) {
    SetStateFn(kState_Shown, nullptr, StateFn(&DebugGameText::EnterShown), nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    const camparams::Reader block(paramData, "DebugGameText");
    mfDisplayTime = block.F32(kDtOffDisplayTime, 0.0f);
    const uint32_t text = block.U32(kDtOffTextCRC, kDtNone);
    if (text != kDtNone && gpAPIHUD != nullptr) muiString = gpAPIHUD->FindStringFromCRC(text);
    // The inline text: a 16-bit offset from its own field to a string ending inside the block.
    if (block.Valid() && kDtOffInline + 2 <= block.Size()) {
        const uint8_t* base = static_cast<const uint8_t*>(paramData);
        uint16_t rel = 0;
        std::memcpy(&rel, base + kDtOffInline, sizeof rel);
        // The offset counts from the inline field, not from the block's start: 12 stored at byte
        // 20 points to byte 32. In a block of 48 bytes the search for the zero then covers the
        // last 16 bytes and can't run past the block. An offset of 0 means no inline text.
        const uint32_t at = kDtOffInline + rel;
        if (rel != 0 && at < block.Size() && std::memchr(base + at, 0, block.Size() - at) != nullptr) {
            // Points into the parameter block rather than to a copy, so the block has to outlive
            // this object.
            mpInline = reinterpret_cast<const char*>(base + at);
        } else if (rel != 0) {
            VK_LOG("reminder", "F%u debugtext inline text refused: no terminator inside the block", fxlogic::Frame());
        }
    }
}

DebugGameText::~DebugGameText() {
    if (muiTimer != 0 && gpAPIHUD != nullptr && muiWindow != kInvalidHUDWndHandle) gpAPIHUD->Activate(muiWindow, false);
}

void DebugGameText::Init() {
    BaseLogic::Init();
    const camparams::Reader block(GetParamData(), "DebugGameText");
    const uint32_t crc = block.U32(kDtOffWindow, kDtNone);
    if (gpAPIHUD != nullptr) muiWindow = gpAPIHUD->FindHUDWndFromCRC(crc == kDtNone ? kDefaultWindow : crc);
}

void DebugGameText::EnterShown(uint32_t) {
    if (gpAPIHUD != nullptr && muiWindow != kInvalidHUDWndHandle) {
        // The localised string wins over the inline text; with neither, the window opens with the
        // text it already has.
        if (muiString != kInvalidStringHandle) {
            gpAPIHUD->TextWndSetText(muiWindow, muiString);
        } else if (mpInline != nullptr) {
            // Passed as an argument to "%s" so that a percent sign in the text is not read as a
            // format.
            gpAPIHUD->TextWndSetString(muiWindow, "%s", mpInline);
        }
        gpAPIHUD->Activate(muiWindow, true);
    }
    // A time of zero or less starts no timer, so the text stays up until the disappear action.
    if (mfDisplayTime > 0.0f && gpAPIGameObj != nullptr) {
        muiTimer = gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, kTimerId, mfDisplayTime, true);
    }
    VK_LOG("reminder", "F%u debugtext %s show", fxlogic::Frame(), DtName().sz);
}

void DebugGameText::RequestHide() {
    SetNextState(kNoState);
    if (gpAPILogic != nullptr && gpAPIGameObj != nullptr) {
        gpAPILogic->PostMessage(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr), nullptr, kMsg_DebugTextHide, nullptr, 0,
                                kPostQueue_Auto);
    }
    // Zero makes the timer handler ignore an expiry that still arrives after an early hide, since
    // the timer itself is not killed here.
    muiTimer = 0;
}

void DebugGameText::Hide() {
    if (gpAPIHUD != nullptr && muiWindow != kInvalidHUDWndHandle) gpAPIHUD->Activate(muiWindow, false);
    const camparams::Reader block(GetParamData(), "DebugGameText");
    if (block.Valid() && kDtOffHideActions + 4 <= block.Size()) {
        const uint8_t* base = static_cast<const uint8_t*>(GetParamData());
        const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(base + kDtOffHideActions);
        TriggerUtil::SendActions(*actions, nullptr, base, base + block.Size());
    }
    VK_LOG("reminder", "F%u debugtext %s hide", fxlogic::Frame(), DtName().sz);
}

int32_t DebugGameText::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_HUDAppear: SetNextState(kState_Shown); return 1;
        case kAction_HUDDisappear: RequestHide(); return 1;
        default: return BaseLogic::HandleAction(data);
    }
}

int32_t DebugGameText::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kDtTimerMessage: {
            if (data == nullptr || muiTimer == 0) break;
            Timer_MsgData t;
            std::memcpy(&t, data, sizeof t);
            // After a second timed show the handle is the newer timer's, so the older one's expiry
            // goes on to the base class.
            if (t.uiHandle != muiTimer) break;
            RequestHide();
            return 1;
        }
        case kMsg_DebugTextHide: Hide(); return 1;
        case kMsg_RespawnReset:
            // The window stays as it is; only the timer and the state go.
            if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
            muiTimer = 0;
            SetNextState(kNoState);
            break;
        default: break;
    }
    return BaseLogic::HandleMessage(message, data);
}
