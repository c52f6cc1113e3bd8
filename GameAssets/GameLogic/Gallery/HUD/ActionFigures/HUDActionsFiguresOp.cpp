/*
 * Drives a page that browses figures one at a time. The constructor parses the parameter block
 * into mBlock; kMsg_Activate starts Intro, which fades the content in, hands the selected figure
 * to ActionFigureControl through UpdateSelection and moves on to Idle, where input is handled. A
 * move changes miSelected and runs UpdateSelection again, while confirm and back both leave Idle
 * for state None. Confirm needs mucReady, which kMsg_FigureReady sets, and kMsg_FigureViewEnded
 * brings the page back to Idle. Viewed bits and new-item flags are kept in GameManager, not in the
 * page.
 */
#include "GameAssets/GameLogic/Gallery/HUD/ActionFigures/HUDActionsFiguresOp.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/LevelDataReader.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Gallery/Control/ActionFigureControl.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Stands for "nothing" in several roles here: no string, no resource, no attachment, and no input
// mask held.
constexpr uint32_t kFigNoId = 0xFFFFFFFFu;
constexpr uint32_t kFigMoveInput = 7, kFigSelectInput = 9, kFigBackInput = 10;
constexpr uint32_t kFigInputMask = 2, kFigInputPriority = 7;
constexpr uint32_t kFigModelType = 258;
constexpr uint32_t kFigMenuCRC = 0x694483CFu;
constexpr uint32_t kFigEngineTimer = 5;
constexpr size_t kFigRecordsAt = 12;
constexpr size_t kFigRecordSize = 80;  // fields up to the farthest zoom at 76
constexpr uint32_t kLeftArrowCRC = 0xA37955F1u, kRightArrowCRC = 0xEA46F8E4u;
constexpr uint32_t kContentCRC = 0xFA6E054Bu, kTitleCRC = 0x736589A2u;
constexpr uint32_t kTextCRC = 0xA89771BAu, kNewMarkerCRC = 0x22B47D03u;
constexpr uint32_t kArrowFlashTexture = 0xA5E27086u, kArrowTexture = 0xCAF5A08Du;
constexpr uint32_t kTouchLeftCRC = 0x9760AC3Eu, kTouchRightCRC = 0xF14FEB77u;
constexpr uint32_t kCueRefuse = 0x6C688CC5u;
constexpr uint32_t kTextureType = 4;

// Copies the bits instead of casting the pointer, since reading a uint32_t through a float pointer
// would break the aliasing rules.
float F32At(const LevelDataReader& r, size_t at) {
    const uint32_t bits = r.U32(at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void ArrowTexture(const HUD& arrow, uint32_t crc) {
    if (!arrow.IsValid() || gpAPIResource == nullptr) return;
    arrow.SetTexture(gpAPIResource->FindResourceFromCRC(kTextureType, crc));
}

}  // namespace

HUDActionsFiguresOp::HUDActionsFiguresOp(void* paramData)
    : BaseLogic(kStateCount, paramData),
      miSelected(-1),
      miPrevious(-1),
      miFlashing(-1),
      mfFade(0),
      muiInputMask(kFigNoId),
      mbInputRegistered(false),
      mucBusy(0),
      mucReady(0),
      muiLastPrompt(0) {
    SetStateFn(kState_None, nullptr, nullptr, nullptr);
    SetStateFn(kState_Intro, UpdateFn(&HUDActionsFiguresOp::UpdateIntro), StateFn(&HUDActionsFiguresOp::EnterIntro),
               nullptr);
    SetStateFn(kState_Idle, UpdateFn(&HUDActionsFiguresOp::UpdateIdle), StateFn(&HUDActionsFiguresOp::EnterIdle),
               StateFn(&HUDActionsFiguresOp::ExitIdle));
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    uint32_t size = 0;
    // The block's first word is its size. With a null block the size stays 0, ParseBlock returns
    // false and the figure list stays empty.
    if (block != nullptr) std::memcpy(&size, block, 4);
    if (!ParseBlock(block, size, mBlock))
        VK_LOG("gallery", "F%u figures: the descriptors do not fit the block, none listed", frontmenu::Frame());
    SetNextState(kState_None);
}

// Covers destruction while Idle still holds its input. ExitIdle resets both markers, so nothing is
// released twice.
HUDActionsFiguresOp::~HUDActionsFiguresOp() {
    if (mbInputRegistered) InputEventHelper::Unregister();
    if (muiInputMask != kFigNoId) GameStateManager::smInputMask.RemoveMask(muiInputMask);
}

// Resets the result first, so a failed parse can't leave figures from an earlier call.
bool HUDActionsFiguresOp::ParseBlock(const uint8_t* block, size_t size, FiguresBlock& out) {
    out = FiguresBlock();
    if (block == nullptr || size < 4) return false;
    LevelDataReader r{block, size};
    const uint32_t own = r.U32(0);
    // The smaller of the two sizes wins: with size 400 and a first word of 300, reading is limited
    // to 300 bytes, while a first word of 500 changes nothing.
    if (own < r.n) r.n = own;
    // The two locked strings are optional and are read before the table. A short block keeps their
    // 0xFFFFFFFF defaults, and they survive even when the table is rejected.
    if (r.Has(16, 4)) out.uiLockedName = r.U32(16);
    if (r.Has(20, 4)) out.uiLockedDescription = r.U32(20);
    size_t table;
    uint32_t count, stride;
    if (!r.Array(kFigRecordsAt, kFigRecordSize, table, count, stride)) return false;
    // Entries past kMaxFigures are dropped without failing the parse. Records are stepped by the
    // stride the table gives, not by kFigRecordSize: with table 100 and stride 96, entry 2 starts
    // at 292 and its name is read at 304.
    for (uint32_t j = 0; j < count && j < kMaxFigures; ++j) {
        const size_t e = table + size_t(j) * stride;
        FigureDescriptor f;
        f.uiName = r.U32(e + 12);
        f.uiIndex = r.U32(e + 16);
        f.uiDescription = r.U32(e + 20);
        f.uiTemplate = r.U32(e + 24);
        f.fZMin = F32At(r, e + 28);
        f.fViewYaw = F32At(r, e + 32);
        f.fViewY = F32At(r, e + 36);
        f.fViewZ = F32At(r, e + 40);
        f.uiAnim = r.U32(e + 44);
        f.auiAttach[0] = r.U32(e + 48);
        f.auiAttach[1] = r.U32(e + 52);
        f.auiBone[0] = r.U32(e + 56);
        f.auiBone[1] = r.U32(e + 60);
        // The word at 64 is skipped: the second bone ends there and the next field read starts at
        // 68.
        f.fYMinOffset = F32At(r, e + 68);
        f.fYMaxOffset = F32At(r, e + 72);
        f.fZMax = F32At(r, e + 76);
        out.figures.push_back(f);
    }
    return true;
}

// One bit per figure, addressed by the descriptor's uiIndex and not by its place in the list.
// Index 13 is byte 1, bit 5 (mask 0x20). An index of 64 or more always reads as not viewed.
bool HUDActionsFiguresOp::IsViewed(uint32_t index) {
    return index < 64 && (GameManager::smFigurinesViewed[index / 8] & (1u << (index % 8))) != 0;
}

// Takes a position in the list, while the challenge manager is asked with the descriptor's
// uiIndex. A position past the end counts as locked, so an empty list needs no check by the
// caller.
bool HUDActionsFiguresOp::IsUnlocked(uint32_t figure) const {
    if (figure >= mBlock.figures.size()) return false;
    const FigureDescriptor& f = mBlock.figures[figure];
    // A template that finds nothing counts as locked.
    if (gpAPIGameObj == nullptr || gpAPIGameObj->FindGameObjFromCRC(kFigModelType, f.uiTemplate) == kInvalidGameObjHandle)
        return false;
    return ChallengeManager::IsCompletedActionFigure(f.uiIndex);
}

void HUDActionsFiguresOp::Init() {
    BaseLogic::Init();
    mLeft.Init(kLeftArrowCRC);
    mRight.Init(kRightArrowCRC);
    mContent.Init(kContentCRC);
    mTitle.Init(kTitleCRC);
    mText.Init(kTextCRC);
    mNew.Init(kNewMarkerCRC);
    // Arrows and content stay hidden until the page is activated; EnterIntro shows the content and
    // UpdateSelection the arrows.
    ShowArrows(false, false);
    if (mContent.IsValid()) mContent.SetVisible(false);
}

void HUDActionsFiguresOp::SendToMenu(uint32_t message, void* data) const {
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kFigMenuCRC), message, data);
}

void HUDActionsFiguresOp::ShowArrows(bool left, bool right) const {
    if (mLeft.IsValid()) mLeft.SetVisible(left);
    if (mRight.IsValid()) mRight.SetVisible(right);
}

// Picks one of three sources: no text for an invalid selection, the figure's own strings when
// unlocked, the block's shared locked strings otherwise. kFigNoId goes to SetText as it is,
// without a string lookup.
void HUDActionsFiguresOp::UpdateTexts() const {
    const bool valid = miSelected >= 0 && uint32_t(miSelected) < mBlock.figures.size();
    const bool unlocked = valid && IsUnlocked(uint32_t(miSelected));
    const uint32_t name = !valid ? kFigNoId : unlocked ? mBlock.figures[miSelected].uiName : mBlock.uiLockedName;
    const uint32_t text = !valid ? kFigNoId : unlocked ? mBlock.figures[miSelected].uiDescription : mBlock.uiLockedDescription;
    if (mTitle.IsValid()) mTitle.SetText(name == kFigNoId ? kFigNoId : HUD::FindString(name));
    if (mText.IsValid()) mText.SetText(text == kFigNoId ? kFigNoId : HUD::FindString(text));
}

void HUDActionsFiguresOp::UpdateButtonHelper() {
    const bool unlocked = miSelected >= 0 && IsUnlocked(uint32_t(miSelected));
    muiLastPrompt = unlocked ? kPromptUnlocked : kPromptLocked;
    frontmenu::SetButtons(muiLastPrompt);
}

// Brings viewer, arrows, marker, texts and prompt in line with miSelected. Readiness is cleared
// first, so confirm is refused until the next kMsg_FigureReady.
void HUDActionsFiguresOp::UpdateSelection() {
    mucReady = 0;
    const uint32_t count = uint32_t(mBlock.figures.size());
    if (miSelected < 0 || uint32_t(miSelected) >= count) return;
    const FigureDescriptor& f = mBlock.figures[miSelected];
    const bool unlocked = IsUnlocked(uint32_t(miSelected));
    // These defaults are what a locked figure passes to SetModel: no template, no animation and no
    // attachments. Only an unlocked figure replaces them.
    GameObjHandle tmpl = kInvalidGameObjHandle, attach[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    uint32_t anim = kFigNoId, bone[2] = {ActionFigureControl::kNoBone, ActionFigureControl::kNoBone};
    if (unlocked && gpAPIGameObj != nullptr) {
        tmpl = gpAPIGameObj->FindGameObjFromCRC(kFigModelType, f.uiTemplate);
        if (f.uiAnim != kFigNoId && gpAPIResource != nullptr) anim = gpAPIResource->FindResourceFromCRC(23, f.uiAnim);
        for (uint32_t i = 0; i < 2; ++i) {
            if (f.auiAttach[i] == kFigNoId) continue;
            attach[i] = gpAPIGameObj->FindGameObjFromCRC(kFigModelType, f.auiAttach[i]);
            // The bone is looked up on the figure's own model, the one the attachment hangs from,
            // not on the attachment. An unused slot keeps kNoBone.
            if (gpAPI3dObj != nullptr) bone[i] = gpAPI3dObj->FindBoneIndexFromCRC(tmpl, nullptr, f.auiBone[i]);
        }
    }
    if (mNew.IsValid()) mNew.SetVisible(unlocked && !IsViewed(f.uiIndex));
    // With three figures, position 0 shows only the right arrow, 1 shows both and 2 only the left.
    ShowArrows(miSelected > 0, miSelected < int32_t(count) - 1);
    ActionFigureControl::SetModel(tmpl, anim, true, f.fZMin, f.fZMax, f.fViewYaw, f.fViewY, f.fViewZ, f.fYMinOffset,
                                  f.fYMaxOffset, attach[0], bone[0], attach[1], bone[1]);
    if (!unlocked) VK_LOG("gallery", "F%u figure %d locked", frontmenu::Frame(), miSelected);
    // EnterIntro sets miPrevious to -1 and writes the texts itself, so the first call after the
    // fade skips them.
    if (miPrevious >= 0 && miPrevious != miSelected) UpdateTexts();
    UpdateButtonHelper();
}

// The selection outlives a closed page: only a negative miSelected is set to 0, so opening again
// returns to the last figure.
void HUDActionsFiguresOp::EnterIntro(uint32_t) {
    miPrevious = -1;
    if (miSelected < 0) miSelected = 0;
    if (mContent.IsValid()) mContent.SetVisible(true);
    ActionFigureControl::SetPostFxEnabled(true);
    UpdateTexts();
    mfFade = 0;
    // The flag is cleared before the messages go out, so a receiver that reads it sees the new
    // value. Later openings skip this block until the bit is set again.
    if ((GameManager::smNewMenuItems & kNewMenuFigures) != 0) {
        GameManager::smNewMenuItems = uint16_t(GameManager::smNewMenuItems & ~kNewMenuFigures);
        frontmenu::SendU32(frontmenu::Find(frontmenu::kPlainType, frontmenu::kMenuBarCRC),
                           GameMessages::kMsg_HUDGlobalsRefreshNew, 0);
        uint32_t zero = 0;
        SendToMenu(GameMessages::kMsg_GalleryDataChanged, &zero);
    }
    // Each touch object gets the handle of its arrow window; the back branch sends the matching
    // kMsg_Deactivate.
    HUDWndHandle left = mLeft.GetHandle(), right = mRight.GetHandle();
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kTouchLeftCRC), GameMessages::kMsg_Activate, &left);
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kTouchRightCRC), GameMessages::kMsg_Activate, &right);
    ShowArrows(false, false);
}

// Alpha is elapsed time over kFadeTime: 0.05 s gives 0.25. It is capped at 1 because the last step
// may overshoot. The figure is requested only after the fade has finished.
void HUDActionsFiguresOp::UpdateIntro(float dt) {
    mfFade += dt;
    if (mContent.IsValid()) mContent.SetAlpha(mfFade < kFadeTime ? mfFade / kFadeTime : 1.0f, true);
    if (mfFade < kFadeTime) return;
    UpdateSelection();
    SetNextState(kState_Idle);
}

void HUDActionsFiguresOp::EnterIdle(uint32_t) {
    // The two guards keep a repeated entry from adding a second mask or registration, of which
    // ExitIdle would release only one.
    if (muiInputMask == kFigNoId) muiInputMask = GameStateManager::smInputMask.AddMask(kFigInputMask, kFigInputPriority);
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
}

void HUDActionsFiguresOp::UpdateIdle(float) {}

void HUDActionsFiguresOp::ExitIdle(uint32_t) {
    if (muiInputMask != kFigNoId) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    // The reset marks the mask as given back, which both EnterIdle and the destructor test.
    muiInputMask = kFigNoId;
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
}

// Arrow 0 is left and 1 is right, and the number doubles as the timer id. While one arrow is lit,
// further presses are ignored; the timer branch in HandleMessage restores the texture and frees
// miFlashing.
void HUDActionsFiguresOp::Flash(uint32_t arrow) {
    if (miFlashing >= 0) return;
    miFlashing = int32_t(arrow);
    ArrowTexture(arrow == 0 ? mLeft : mRight, kArrowFlashTexture);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, arrow, kFlashTime, false);
}

void HUDActionsFiguresOp::HandleInputEvent_Idle(InputEvent* event) {
    const uint32_t count = uint32_t(mBlock.figures.size());
    switch (event->uiLogicInput) {
        case kFigMoveInput: {
            event->ucPassOn = 0;
            if (count == 0) return;
            const float value = gpAPIInput != nullptr ? gpAPIInput->GetInput(kFigMoveInput, kFigInputMask) : event->fValue;
            // The polled input decides the direction, and the event's own value steps in when the
            // poll gives 0. If both are 0, the move counts as left.
            const bool right = (value != 0.0f ? value : event->fValue) > 0.0f;
            // Sent to this object before the limits are checked, so the arrow flashes even at the
            // end of the list, where the selection stays put.
            frontmenu::Send(kGameObjHandle_Self,
                            right ? GameMessages::kMsg_HUDRightArrowPressed : GameMessages::kMsg_HUDLeftArrowPressed);
            int32_t target = right ? miSelected + 1 : miSelected - 1;
            // With five figures and position 4, a right move gives 5, is cut back to 4 and returns
            // without cue or update.
            if (target > int32_t(count) - 1) target = int32_t(count) - 1;
            if (target < 0) target = 0;
            if (target == miSelected) return;
            frontmenu::PlayCue(right ? frontmenu::kCueForward : frontmenu::kCueBack);
            // Must be stored before UpdateSelection, which compares it with miSelected to decide
            // whether to rewrite the texts.
            miPrevious = miSelected;
            miSelected = target;
            UpdateSelection();
            return;
        }
        case kFigSelectInput: {
            event->ucPassOn = 0;
            // While the viewer reports itself busy, confirm is dropped silently; a locked figure
            // or a model not yet ready gets the refusal cue instead.
            if (mucBusy != 0) return;
            if (miSelected < 0 || !IsUnlocked(uint32_t(miSelected)) || mucReady == 0) {
                frontmenu::PlayCue(kCueRefuse);
                return;
            }
            frontmenu::PlayCue(frontmenu::kCueConfirm);
            const uint32_t index = mBlock.figures[miSelected].uiIndex;
            if (!IsViewed(index)) {
                uint32_t zero = 0;
                SendToMenu(GameMessages::kMsg_GalleryDataChanged, &zero);
                // The bound matches IsViewed and keeps the write inside the 64 bits; a higher
                // index is not recorded.
                if (index < 64) GameManager::smFigurinesViewed[index / 8] |= uint8_t(1u << (index % 8));
            }
            if (mNew.IsValid()) mNew.SetVisible(false);
            if (mContent.IsValid()) mContent.SetVisible(false);
            ActionFigureControl::EnterViewMode();
            ShowArrows(false, false);
            // Leaving Idle runs ExitIdle, which gives up the input mask and registration while the
            // figure is viewed. kMsg_FigureViewEnded takes them back by returning to Idle.
            SetNextState(kState_None);
            return;
        }
        case kFigBackInput: {
            event->ucPassOn = 0;
            if (mucBusy != 0) return;
            // Closing undoes what EnterIntro set up: viewer effect, content and touch areas.
            // miSelected is left alone for the next opening.
            ActionFigureControl::Disable();
            ActionFigureControl::SetPostFxEnabled(false);
            if (mContent.IsValid()) mContent.SetVisible(false);
            ShowArrows(false, false);
            SendToMenu(GameMessages::kMsg_SubScreenClosed, nullptr);
            frontmenu::PlayCue(frontmenu::kCueCancel);
            SetNextState(kState_None);
            HUDWndHandle left = mLeft.GetHandle(), right = mRight.GetHandle();
            frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kTouchLeftCRC), GameMessages::kMsg_Deactivate, &left);
            frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kTouchRightCRC), GameMessages::kMsg_Deactivate, &right);
            if (mNew.IsValid()) mNew.SetVisible(false);
            return;
        }
        default:
            return;
    }
}

// Every case breaks rather than returns, so BaseLogic sees each message too, including those
// handled here.
int32_t HUDActionsFiguresOp::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Activate:
            frontmenu::ActivateSelf(true);
            SetNextState(kState_Intro);
            break;
        case GameMessages::kMsg_InputEvent:
            // Both the current and the pending state must be Idle. Once confirm or back has asked
            // for None, further events are ignored even before the change takes effect.
            if (data != nullptr && GetCurrentState() == kState_Idle && GetNextState() == kState_Idle)
                HandleInputEvent_Idle(static_cast<InputEvent*>(data));
            break;
        case GameMessages::kMsg_FigureBusy:
            if (data != nullptr) mucBusy = *static_cast<const uint8_t*>(data) != 0;
            break;
        case GameMessages::kMsg_FigureReady:
            mucReady = 1;
            if (miSelected >= 0) VK_LOG("gallery", "F%u figure %d ready", frontmenu::Frame(), miSelected);
            UpdateButtonHelper();
            break;
        case GameMessages::kMsg_FigureViewEnded:
            UpdateButtonHelper();
            ShowArrows(false, false);
            // Hands the model over again and clears mucReady, so another kMsg_FigureReady is
            // needed before the next confirm. It also turns the arrows back on.
            UpdateSelection();
            if (mContent.IsValid()) mContent.SetVisible(true);
            SetNextState(kState_Idle);
            break;
        case GameMessages::kMsg_HUDLeftArrowPressed:
            Flash(0);
            break;
        case GameMessages::kMsg_HUDRightArrowPressed:
            Flash(1);
            break;
        case kFigEngineTimer: {
            if (data == nullptr) break;
            Timer_MsgData timer;
            std::memcpy(&timer, data, sizeof timer);
            // Other timers can arrive here as well; only ids 0 and 1 that match the lit arrow end
            // the flash.
            if (timer.uiId > 1 || miFlashing != int32_t(timer.uiId)) break;
            ArrowTexture(timer.uiId == 0 ? mLeft : mRight, kArrowTexture);
            miFlashing = -1;
            break;
        }
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDActionsFiguresOp)
