// Tutorial hints.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDTutorialHints.h"

#include <cstdarg>
#include <cstring>

#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kThNone = HUDTutorialHints::kNone;

// The text of a string in ASCII for log lines ('?' for other characters).
void VFormatPlain(char16_t* out, uint32_t capacity, StringHandle text, ...) {
    // Exists to build a va_list, since VFormatWString takes one and TitleText has no arguments to
    // format. The buffer is emptied first so that it reads as an empty string when there is no
    // string interface.
    va_list args;
    va_start(args, text);
    out[0] = 0;
    if (gpAPIString != nullptr) gpAPIString->VFormatWString(out, capacity, text, args);
    va_end(args);
}

struct LogText {
    char sz[64];
};

LogText TitleText(StringHandle title) {
    LogText t{};
    if (title == kThNone) {
        std::strcpy(t.sz, "none");
        return t;
    }
    char16_t wide[64] = {};
    VFormatPlain(wide, 64, title);
    uint32_t i = 0;
    // Stops at 63 characters to leave room for the terminator. Characters from 0x80 up become '?',
    // for example 0xE9.
    for (; i + 1 < sizeof t.sz && wide[i] != 0; ++i) t.sz[i] = wide[i] < 0x80 ? char(wide[i]) : '?';
    t.sz[i] = 0;
    return t;
}

}  // namespace

HUDTutorialHints::HUDTutorialHints(void* params) : BaseLogic(0, params) {}

// A hint may still be open at this point, so the voice-over pause is released here; otherwise no
// window result would reach this object to lift it. smhSelf is cleared only if it still names this
// object, which keeps another instance's registration intact.
HUDTutorialHints::~HUDTutorialHints() {
    if (muiWindowId != kThNone || mbVOPaused) VOManager::PauseVO(false, 0.0f);
    if (smhSelf == trigger::Self()) smhSelf = kInvalidGameObjHandle;
}

void HUDTutorialHints::Init() {
    BaseLogic::Init();
    // Inactive from the start: the object has no update, it only answers.
    trigger::ActivateSelf(false);
    smhSelf = trigger::Self();
    mComponent.Initialize(true, kTextWindow_Select2);
}

// One component serves each hint in turn, so a new hint overwrites the title, text, listener and
// window id of the one before. The fields are filled in before the component is handed to
// HUDWindowManager, which receives its address rather than a separate record.
void HUDTutorialHints::Show(const TutorialHintData& hint, bool at) {
    VOManager::PauseVO(true, 0.0f);
    mbVOPaused = true;
    mComponent.Initialize(true, kTextWindow_Select2);
    mComponent.mfDelay = kDelay;
    mComponent.mahTitles[mComponent.muiTitleIndex] = hint.hTitle;
    mComponent.mhText = hint.hText;
    mhListener = hint.hListener;
    muiWindowId = at ? HUDWindowManager::AddComponentEx(&mComponent, BXVector2(hint.afPosition[0], hint.afPosition[1]))
                     : HUDWindowManager::AddComponent(&mComponent);
    VK_LOG("gamehud", "F%u hint show %s", trigger::Frame(), TitleText(hint.hTitle).sz);
}

// The flag makes the release happen at most once per pause, so calling this without a shown hint
// is harmless.
void HUDTutorialHints::ResumeVO() {
    if (!mbVOPaused) return;
    mbVOPaused = false;
    VOManager::PauseVO(false, 0.0f);
}

void HUDTutorialHints::OnWindowResult(uint32_t windowId) {
    HUDWindowManager::OnResult();
    // Only the result of the window opened last tells the listener. The id is cleared before the
    // message goes out, so a listener that asks WindowId() already sees none.
    if (windowId == muiWindowId && muiWindowId != kThNone) {
        VK_LOG("gamehud", "F%u hint closed %s", trigger::Frame(),
               TitleText(mComponent.mahTitles[mComponent.muiTitleIndex]).sz);
        muiWindowId = kThNone;
        if (mhListener != kInvalidGameObjHandle && gpAPILogic != nullptr)
            gpAPILogic->SendMessage(mhListener, nullptr, kMsg_TutorialHintClosed, nullptr);
    }
    ResumeVO();
}

// Word 0 is the title's CRC, word 1 the text's, word 2 the show-once flag and word 3 its bit. An
// action with missing words or unknown strings is consumed without showing anything.
int32_t HUDTutorialHints::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a) || a.uiAction != kAction_TutorialHint) return BaseLogic::HandleAction(data);
    uint32_t titleCRC = kThNone, textCRC = kThNone;
    if (!a.Word(0, titleCRC) || !a.Word(1, textCRC) || gpAPIHUD == nullptr) return 1;
    TutorialHintData hint{gpAPIHUD->FindStringFromCRC(titleCRC), gpAPIHUD->FindStringFromCRC(textCRC),
                          kInvalidGameObjHandle, {0.0f, 0.0f}};
    if (hint.hTitle == kThNone || hint.hText == kThNone) return 1;
    uint32_t once = 0, bit = kThNone;
    a.Word(2, once);
    a.Word(3, bit);
    // The range check keeps the shift defined; with a bit of 32 or more the hint is shown without
    // being remembered. Bit 5 uses mask 0x20: the first request sets it, and the next one finds it
    // set and is skipped. The mark is made on request, not when the hint closes.
    if (once != 0 && bit != kThNone && bit < 32) {
        if (GameManager::smTutorialItems & (1u << bit)) {
            VK_LOG("gamehud", "F%u hint skipped %s (bit %u)", trigger::Frame(), TitleText(hint.hTitle).sz, bit);
            return 1;
        }
        GameManager::smTutorialItems |= 1u << bit;
    }
    // Goes through the message queue, so Show runs from HandleMessage like a hint posted by
    // another object. This route has no position and no listener.
    if (smhSelf != kInvalidGameObjHandle && gpAPILogic != nullptr)
        gpAPILogic->PostMessage(smhSelf, nullptr, kMsg_HUDAppear, &hint, sizeof hint, kPostQueue_Auto);
    return 1;
}

int32_t HUDTutorialHints::HandleMessage(uint32_t message, void* data) {
    // Without a logic interface the size becomes the largest value, so the length checks below
    // pass and only the null checks remain.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : kThNone;
    switch (message) {
    case kMsg_HUDAppear:
    // Both messages carry the same record; the message id alone decides whether its position is
    // used.
    case kMsg_TutorialHintAt: {
        if (data == nullptr || size < sizeof(TutorialHintData)) return 0;
        TutorialHintData hint;
        std::memcpy(&hint, data, sizeof hint);
        Show(hint, message == kMsg_TutorialHintAt);
        return 1;
    }
    case kMsg_WindowResult: {
        if (data == nullptr || size < 4) return 0;
        uint32_t id = kThNone;
        std::memcpy(&id, data, 4);
        OnWindowResult(id);
        return 1;
    }
    // Changes the component in place, in the title slot Show fills. A null or short payload is
    // ignored but still answered with 1.
    case kMsg_TutorialHintSetTitle:
        if (data != nullptr && size >= 4) std::memcpy(&mComponent.mahTitles[mComponent.muiTitleIndex], data, 4);
        return 1;
    case kMsg_TutorialHintSetText:
        if (data != nullptr && size >= 4) std::memcpy(&mComponent.mhText, data, 4);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDTutorialHints)
