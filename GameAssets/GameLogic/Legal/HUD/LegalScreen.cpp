/*
 * Steps the power-on pages through a state machine: Entry takes the busy flag, the legal page
 * takes the input mask, the warning page turns the save icon, and Loading answers the legal
 * control. Page changes are driven by mfStateTime, which each page restarts, and the step out of
 * the warning also needs mbLoaded, set by a message that may come at any time. ReadBlock checks
 * the animation block once at Init and fills the icon clock, which ShowIconFrame later relies on.
 * Release gives back the busy flag and the mask, on leaving the warning or on destruction.
 */
#include "GameAssets/GameLogic/Legal/HUD/LegalScreen.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateFlags.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Marks a busy flag or input mask that is not held, and is also the handle value compared against
// for a texture that was not found.
constexpr uint32_t kLegalNone = 0xFFFFFFFFu;
constexpr uint32_t kLegalTextureType = 4;
// The block's words: its type CRC, the frames' array header and the frame duration.
constexpr uint32_t kLegalBlockTypeAt = 4;
constexpr uint32_t kLegalFramesAt = 12;
constexpr uint32_t kLegalDurationAt = 16;
// A catch-up longer than this many frames is taken in one step.
constexpr float kLegalCatchUpLimit = 4096.0f;

// Indexed by Window_e, so the order must match that enum; the static_assert in the constructor
// checks only the count.
constexpr uint32_t kLegalWindowCRCs[] = {0x05EFB21Cu, 0x3192372Du, 0x9936658Du, 0xC84C79A3u, 0x4EC85D80u, 0x88C684F0u};

uint32_t LegalFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

}  // namespace

// Step divides by the duration and takes the remainder by the count, so it relies on this test to
// exclude zero, NaN and infinity.
bool LegalIconClock::Animates() const { return uiCount > 0 && std::isfinite(fDuration) && fDuration > 0.0f; }

void LegalIconClock::Reset() {
    uiFrame = 0;
    fTimer = Animates() ? fDuration : 0.0f;
}

// With a duration of 0.5, a full timer and dt 1.25, the timer falls to -0.75; two passes of the
// loop bring it to 0.25 and move the frame on by two. The remainder stays in the timer, so no time
// is lost between calls.
bool LegalIconClock::Step(float dt) {
    if (!Animates() || !std::isfinite(dt)) return false;
    fTimer -= dt;
    // A timer that lands exactly on zero changes no frame yet; the next call that spends time
    // does.
    if (!(fTimer < 0.0f)) return false;
    // A very long frame against a very short duration skips the whole turns at once.
    const float behind = -fTimer / fDuration;
    // For 5000.5 durations behind and 8 frames, 5000 leaves remainder 0, so the frame stays, the
    // timer rises to half a duration below zero and the loop makes the last step. Without this the
    // loop could run for a very long time.
    if (behind > kLegalCatchUpLimit) {
        const double whole = std::floor(double(behind));
        // The remainder is taken before the cast and the sum made in 64 bits, so neither a huge
        // step count nor a large frame index can overflow.
        uiFrame = uint32_t((uint64_t(uiFrame) + uint64_t(std::fmod(whole, double(uiCount)))) % uiCount);
        fTimer += float(whole * double(fDuration));
        if (fTimer >= 0.0f) fTimer -= fDuration;  // keep at least one step for the loop below
    }
    while (fTimer < 0.0f) {
        uiFrame = (uiFrame + 1) % uiCount;
        fTimer += fDuration;
    }
    return true;
}

LegalScreen::LegalScreen(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mfStateTime(0.0f),
      muiBusyFlag(kLegalNone),
      muiInputMask(kLegalNone),
      mbLoaded(false),
      mpBlock(nullptr) {
    SetStateFn(kState_Entry, nullptr, StateFn(&LegalScreen::EnterEntry), nullptr);
    // The two strap states have no functions, and no SetNextState in this class leads to them.
    SetStateFn(kState_StrapReminder, nullptr, nullptr, nullptr);
    SetStateFn(kState_StrapFade, nullptr, nullptr, nullptr);
    SetStateFn(kState_LegalPage, UpdateFn(&LegalScreen::UpdateLegalPage), StateFn(&LegalScreen::EnterLegalPage), nullptr);
    SetStateFn(kState_Warning, UpdateFn(&LegalScreen::UpdateWarning), StateFn(&LegalScreen::EnterWarning),
               StateFn(&LegalScreen::ExitWarning));
    SetStateFn(kState_Loading, nullptr, StateFn(&LegalScreen::EnterLoading), nullptr);
    static_assert(sizeof kLegalWindowCRCs / sizeof kLegalWindowCRCs[0] == kWndCount);
    for (uint32_t i = 0; i < kWndCount; ++i) maWindows[i].Init(kLegalWindowCRCs[i]);
}

LegalScreen::~LegalScreen() { Release(); }

// Forgetting the handles makes a second call do nothing, so the destructor can follow ExitWarning,
// and a screen destroyed in the middle of a page still gives back what it holds.
void LegalScreen::Release() {
    if (muiInputMask != kLegalNone) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    if (muiBusyFlag != kLegalNone) GameStateManager::RemoveBusyFlag(muiBusyFlag);
    muiInputMask = muiBusyFlag = kLegalNone;
}

void LegalScreen::Init() {
    BaseLogic::Init();
    for (const Window_e w : {kWnd_StrapRoot, kWnd_StrapFade, kWnd_LegalPage}) {
        if (maWindows[w].IsValid()) maWindows[w].SetVisible(false);
    }
    ReadBlock();
}

void LegalScreen::ReadBlock() {
    // Both are reset first, so each early return below leaves a clock with no frames and no block
    // to read.
    mpBlock = nullptr;
    mIcon = LegalIconClock{};
    const GLParamBlock* block =
        gpAPIResource != nullptr ? gpAPIResource->GetParamBlock(gpAPIResource->FindResourceFromCRC(kBlockType, kBlockCRC))
                                 : nullptr;
    const camparams::Reader r(block != nullptr ? block->GetData() : nullptr);
    if (!r.Valid()) {
        VK_LOG("frontend", "F%u legal: no save-icon animation block", LegalFrame());
        return;
    }
    if (r.U32(kLegalBlockTypeAt, 0) != kBlockTypeCRC) {
        VK_LOG("frontend", "F%u legal: save-icon block of type 0x%08X refused", LegalFrame(), r.U32(kLegalBlockTypeAt, 0));
        return;
    }
    // Kept only after the type check, so ShowIconFrame need not repeat it.
    mpBlock = block->GetData();
    // The frames' table: its stride word, then one texture CRC per frame.
    uint32_t count = 0;
    const uint32_t table = r.ArrayElement(kLegalFramesAt, 0, 4, &count);
    // The sum is made in 64 bits so that a corrupt count cannot wrap past the check. A table at 32
    // with 4 frames ends at 32 + 4 + 16 = 52, which must not exceed the block's size.
    if (count > 0 && (table == 0 || uint64_t(table) + 4 + uint64_t(count) * 4 > r.Size())) {
        VK_LOG("frontend", "F%u legal: save-icon block's %u frames do not fit", LegalFrame(), count);
        count = 0;
    }
    mIcon.uiCount = count;
    mIcon.fDuration = r.F32(kLegalDurationAt, 0.0f);
    if (!mIcon.Animates())
        VK_LOG("frontend", "F%u legal: save icon still (%u frames, %.3f s a frame)", LegalFrame(), count,
               double(mIcon.fDuration));
}

void LegalScreen::ShowIconFrame() {
    if (mpBlock == nullptr || !maWindows[kWnd_SaveIcon].IsValid() || gpAPIResource == nullptr) return;
    const camparams::Reader r(mpBlock);
    const uint32_t table = r.ArrayElement(kLegalFramesAt, 0, 4, nullptr);
    if (table == 0) return;
    // The 4 skips the stride word: frame 2 is read at table + 12. The index stays within the
    // checked count because the clock wraps it.
    const uint32_t crc = r.U32(table + 4 + mIcon.uiFrame * 4, 0);
    const ResourceHandle texture = gpAPIResource->FindResourceFromCRC(kLegalTextureType, crc);
    // A frame whose texture is missing leaves the last picture up.
    if (texture != kLegalNone) maWindows[kWnd_SaveIcon].SetTexture(texture);
}

int32_t LegalScreen::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_LegalStart) {
        VK_LOG("frontend", "F%u legal start", LegalFrame());
        SetNextState(kState_Entry);
    } else if (message == kMsg_LegalReady) {
        // Only noted here; UpdateWarning acts on it, so an early message during the legal page is
        // not lost.
        mbLoaded = true;
    }
    return BaseLogic::HandleMessage(message, data);
}

void LegalScreen::EnterEntry(uint32_t) {
    // A repeated start message enters this state again, and the check keeps it from taking a
    // second flag whose handle would replace the first. A returned 0 is treated as no flag, so
    // Release has nothing to remove.
    if (muiBusyFlag == kLegalNone) {
        const uint32_t handle = GameStateManager::AddBusyFlag(kBusyFlag_LegalScreen);
        if (handle != 0) muiBusyFlag = handle;
    }
    SetNextState(kState_LegalPage);
}

void LegalScreen::EnterLegalPage(uint32_t) {
    VK_LOG("frontend", "F%u legal page %u", LegalFrame(), uint32_t(kState_LegalPage));
    if (maWindows[kWnd_LegalPage].IsValid()) maWindows[kWnd_LegalPage].SetVisible(true);
    const HUD text(kLegalTextWindow);
    if (text.IsValid() && gpAPIHUD != nullptr) text.SetText(gpAPIHUD->FindStringFromCRC(kLegalTextString));
    if (muiInputMask == kLegalNone) {
        const uint32_t handle = GameStateManager::smInputMask.AddMask(kInputMask, kInputPriority);
        // A full mask list leaves the member at kLegalNone; the page then runs without blocking
        // input and Release skips the removal.
        if (handle != kPriorityHelperFull) muiInputMask = handle;
    }
    mfStateTime = 0.0f;
    mIcon.Reset();
}

void LegalScreen::UpdateLegalPage(float dt) {
    mfStateTime += dt;
    if (mfStateTime > kPageTime) SetNextState(kState_Warning);
}

void LegalScreen::EnterWarning(uint32_t) {
    VK_LOG("frontend", "F%u legal page %u", LegalFrame(), uint32_t(kState_Warning));
    if (maWindows[kWnd_LegalPage].IsValid()) maWindows[kWnd_LegalPage].SetVisible(false);
    if (maWindows[kWnd_WarningPage].IsValid()) maWindows[kWnd_WarningPage].SetVisible(true);
    mfStateTime = 0.0f;
    mIcon.Reset();
}

void LegalScreen::UpdateWarning(float dt) {
    mfStateTime += dt;
    // Both conditions are needed: if loading ends after 2 s the page still stays past 5 s, and if
    // it takes 12 s the icon keeps turning until then.
    if (mfStateTime > kPageTime && mbLoaded) {
        SetNextState(kState_Loading);
        return;
    }
    if (mIcon.Step(dt)) ShowIconFrame();
}

// The hand-over's page line comes as the page is left, as the other pages' lines come as they
// are entered: each line's frame is its page's first.
void LegalScreen::ExitWarning(uint32_t next) {
    if (next == kState_Loading) VK_LOG("frontend", "F%u legal page %u", LegalFrame(), uint32_t(kState_Loading));
    // Tied to leaving the state rather than to the hand-over, so the input mask and busy flag go
    // whichever state follows.
    Release();
}

void LegalScreen::EnterLoading(uint32_t) {
    mfStateTime = 0.0f;
    // The control reacts to this by activating the front package, and the request is made before
    // the pages are hidden below. Without a control only the log line tells that nobody took over.
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        const GameObjHandle control = gpAPIGameObj->FindGameObjFromCRC(kLegalControlType, kLegalControlCRC);
        if (control != kInvalidGameObjHandle) gpAPILogic->SendMessage(control, nullptr, kMsg_LegalReady, nullptr);
        else VK_LOG("frontend", "F%u legal: no legal control to tell", LegalFrame());
    }
    VK_LOG("frontend", "F%u legal ready", LegalFrame());
    if (maWindows[kWnd_LegalPage].IsValid()) maWindows[kWnd_LegalPage].SetVisible(false);
    if (maWindows[kWnd_WarningPage].IsValid()) maWindows[kWnd_WarningPage].SetVisible(false);
}

GL_LOGIC_FACTORY(LegalScreen)
