// The newspaper screen.
#include "GameAssets/GameLogic/WebOfChallenge/Newspaper/HUDNewspaper.h"

#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ParamBlockReader.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGenericSelector.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Indexed by the enum below: entry 0 is kFrameA, entry 5 is kCaptionB. Reordering one without the
// other would fade the wrong elements.
constexpr uint32_t kPaperFadeCRCs[6] = {0x5E04C04Au, 0xF911885Fu, 0x9C23FDC0u, 0x1468E0AFu, 0xA8DA6BF9u, 0x20917696u};
enum : uint32_t { kFrameA = 0, kFrameB, kPictureA, kPictureB, kCaptionA, kCaptionB };
constexpr uint32_t kPaperMainCRC = 0xFC5B287Eu, kPaperLoadingCRC = 0x69B0D7C2u;
constexpr uint32_t kPaperFrameCRCs[6] = {0x0E4AA012u, 0x9743F1A8u, 0xE044C13Eu, 0x7E20549Du, 0x0927640Bu, 0x902E35B1u};
constexpr uint32_t kPaperNoHandle = 0xFFFFFFFFu;
constexpr uint32_t kPaperNoWindow = HUDWindowManager::kNoWindow;

void PaperSendTexts(StringHandle a, StringHandle b) {
    ButtonHelpTextsData d{kButtonHelpLayer_Second, a, b};
    HUDManager::SendMessageHUD(HUDButtonHelper::kElementId, kMsg_SetButtonHelpTexts, &d);
}

// No handle counts as loaded, so a side that is not requested does not hold up the screen. A real
// handle without the resource API never counts as loaded.
bool PaperLoaded(ResourceHandle r) { return r == kPaperNoHandle || (gpAPIResource != nullptr && gpAPIResource->IsDiscardableDataLoaded(r)); }
}  // namespace

// Activate leads to kOpening, which waits for the selector's intro message, then to kLoading and,
// once the pages are there, to kActive. Choosing a paper whose pages are not held goes from
// kActive back to kLoading. Back, exit or Deactivate lead to kClosing, and the selector's outro
// message ends in kInactive.
HUDNewspaper::HUDNewspaper(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kInactive, nullptr, StateFn(&HUDNewspaper::EnterInactive), nullptr);
    SetStateFn(kOpening, nullptr, StateFn(&HUDNewspaper::EnterOpening), nullptr);
    SetStateFn(kLoading, UpdateFn(&HUDNewspaper::UpdateLoading), StateFn(&HUDNewspaper::EnterLoading),
               StateFn(&HUDNewspaper::ExitLoading));
    SetStateFn(kActive, UpdateFn(&HUDNewspaper::UpdateActive), StateFn(&HUDNewspaper::EnterActive),
               StateFn(&HUDNewspaper::ExitActive));
    SetStateFn(kClosing, nullptr, StateFn(&HUDNewspaper::EnterClosing), nullptr);
    for (ResourceHandle& f : mahFrames) f = kPaperNoHandle;
}

HUDNewspaper::~HUDNewspaper() {
    if (mbInputRegistered) InputEventHelper::Unregister();
}

void HUDNewspaper::Init() {
    BaseLogic::Init();
    for (uint32_t i = 0; i < 6; ++i) {
        maFades[i].Init(kPaperFadeCRCs[i]);
        maFades[i].AnimSetTiming(kSideFadeTime, 0.0f);
        maFades[i].AnimSetAlpha(0.0f, 1.0f);
        // The B elements run backward, so one time value serves both sides: at 1 side A is opaque
        // and side B transparent, at 0 it is the other way round. All fade code below relies on
        // this.
        if (i == kFrameB || i == kPictureB || i == kCaptionB) maFades[i].SetFlags(AnimatedHUD::kFlag_Reversed);
    }
    mMain.Init(kPaperMainCRC);
    mLoading.Init(kPaperLoadingCRC);
    for (uint32_t i = 0; i < kLoadingFrames; ++i) mahFrames[i] = docscreen::Texture(kPaperFrameCRCs[i]);
    mhLoadedA = mhLoadedB = mhUnloadingA = mhUnloadingB = kPaperNoHandle;
    // The hub's screens run over the paused menus (the package pauses must not stop them).
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    SetNextState(kInactive);
}

void HUDNewspaper::LogSide() const {
    VK_LOG("challenge", "F%u newspaper %d side %s", frontmenu::Frame(), miSelected, SideBShown() ? "B" : "A");
}

void HUDNewspaper::EnterInactive(uint32_t) {
    // The pictures let go of their textures before Unload drops the data behind them.
    maFades[kPictureA].ClearTexture();
    maFades[kPictureB].ClearTexture();
    Unload();
    mhUnloadingA = mhUnloadingB = kPaperNoHandle;
    frontmenu::ActivateSelf(false);
    mMain.SetVisible(false);
}

// Forgets both handles as well, so a caller that must wait for the data to go has to copy them
// first, as EnterLoading does.
void HUDNewspaper::Unload() {
    if (gpAPIResource != nullptr) {
        for (ResourceHandle r : {mhLoadedA, mhLoadedB}) {
            if (r != kPaperNoHandle) gpAPIResource->UnloadDiscardableData(r);
        }
    }
    mhLoadedA = mhLoadedB = kPaperNoHandle;
}

void HUDNewspaper::EnterOpening(uint32_t) {
    muiFrame = 0;
    mhLoadedA = mhLoadedB = mhUnloadingA = mhUnloadingB = kPaperNoHandle;
    mucFlags &= uint8_t(~kFlag_ChangeFade);
    // Time 1 is the resting point of side A, with the reversed B elements hidden.
    for (uint32_t i = 0; i < 6; ++i) maFades[i].AnimSetTime(1.0f);
    for (uint32_t i : {kFrameA, kFrameB, kPictureA, kPictureB}) maFades[i].SetVisible(true);
    // The table is read again at each opening and copied into maPapers, so the locks follow the
    // rewards as they stand now.
    docscreen::NewspaperTable table;
    size_t size = 0;
    const uint8_t* block = FindParamBlockResource(kTableCRC, size);
    if (block != nullptr && !docscreen::ParseNewspaperTable(block, size, table)) VK_LOG("challenge", "newspaper table damaged: read up to the fault");
    mfFlipPeriod = table.fFlipPeriod;
    mfHoldTime = table.fHoldTime;
    miCount = int32_t(table.papers.size());
    // kMsg_SelectNewspaper may have set an index before the count was known. Index 10 with 4
    // papers becomes 3; with no papers it becomes 0.
    miSelected = std::clamp(miSelected, 0, std::max(miCount - 1, 0));
    HUDGenericSelectorData data;
    data.iCount = miCount;
    const ResourceHandle lockedPage = docscreen::Texture(kLockedPageCRC);
    for (int32_t i = 0; i < miCount; ++i) {
        const docscreen::NewspaperRecord& r = table.papers[size_t(i)];
        Newspaper& n = maPapers[i];
        n = Newspaper{};
        n.uiRewardB = r.uiRewardB;
        n.uiRewardA = r.uiRewardA;
        n.ucLockedB = docscreen::IsUnlocked(r.uiRewardB) ? 0 : 1;
        n.ucLockedA = docscreen::IsUnlocked(r.uiRewardA) ? 0 : 1;
        // Side A decides whether the paper can be read at all: when it is locked, both sides show
        // the locked page, with no captions and the locked icon, whatever the state of side B.
        if (n.ucLockedA == 0) {
            n.hSideA = docscreen::Texture(r.uiSideA);
            n.hCaptionA = HUD::FindString(r.uiCaptionA);
            n.hSideB = n.ucLockedB == 0 ? docscreen::Texture(r.uiSideB) : lockedPage;
            n.hCaptionB = n.ucLockedB == 0 ? HUD::FindString(r.uiCaptionB) : kPaperNoHandle;
            data.aItems[i].hTexture = docscreen::Texture(r.uiIcon);
        } else {
            n.hSideA = n.hSideB = lockedPage;
            data.aItems[i].hTexture = docscreen::Texture(docscreen::kLockedIconCRC);
        }
    }
    // Loading starts already during the selector's intro, so kLoading may find the pages ready and
    // pass straight on to kActive.
    if (miCount > 0) StartLoading();
    data.iSelected = miSelected;
    data.hListener = frontmenu::Self();
    HUDGenericSelector::SetPanelContent(mMain.GetHandle());
    HUDGenericSelector::Activate(&data);
    mMain.SetVisible(true);
    // A paper with side B unlocked opens on side B; otherwise side A is shown. LoadedEnter makes
    // the same choice for each paper loaded later.
    if (miCount > 0 && maPapers[miSelected].ucLockedB == 0) mucFlags |= kFlag_SideB;
    else mucFlags &= uint8_t(~kFlag_SideB);
    // Stereo stays off while the screen is open; EnterClosing turns it on again.
    if (gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(false);
}

// Overwrites both held handles, so pages held before must have been given to Unload first. A
// locked side B is not requested, and its slot stays without a handle; UpdateSelection allows for
// that.
void HUDNewspaper::StartLoading() {
    const Newspaper& n = maPapers[miSelected];
    mhLoadedA = n.hSideA;
    mhLoadedB = n.ucLockedB == 0 ? n.hSideB : kPaperNoHandle;
    if (gpAPIResource != nullptr) {
        if (mhLoadedA != kPaperNoHandle) gpAPIResource->LoadDiscardableData(mhLoadedA);
        if (mhLoadedB != kPaperNoHandle) gpAPIResource->LoadDiscardableData(mhLoadedB);
    }
    // Tells UpdateLoading that it now waits for the new pages, not for the old ones to go.
    mucStarted = 1;
}

bool HUDNewspaper::WantedLoaded() const { return PaperLoaded(mhLoadedA) && PaperLoaded(mhLoadedB); }

void HUDNewspaper::LoadedEnter() {
    const bool twoSided = maPapers[miSelected].ucLockedB == 0;
    if (twoSided) mucFlags |= kFlag_SideB;
    else mucFlags &= uint8_t(~kFlag_SideB);
    // Starts at the hidden end of the side to be shown, so the entry fade brings it in: side B
    // runs from full time down to 0, side A from 0 up.
    mfT = twoSided ? kSideFadeTime : 0.0f;
    UpdateSelection();
    SetNextState(kActive);
}

void HUDNewspaper::EnterLoading(uint32_t) {
    // Back and exit work while pages load (a page that never loads keeps the frames turning).
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
    // With no papers the screen stays in this state, with input already registered so that it can
    // be left.
    if (miCount == 0) return;
    const Newspaper& n = maPapers[miSelected];
    // Three cases: nothing is held, so loading starts; the selected paper is already held, so it
    // may be shown at once; or another paper is held and has to be released first.
    if (mhLoadedA == kPaperNoHandle && mhLoadedB == kPaperNoHandle) {
        StartLoading();
    } else if (mhLoadedA == n.hSideA) {
        mucStarted = 1;
        if (WantedLoaded()) {
            LoadedEnter();
            return;
        }
    } else {
        maFades[kPictureA].ClearTexture();
        maFades[kPictureB].ClearTexture();
        // Copied before Unload resets them; UpdateLoading watches these copies.
        mhUnloadingA = mhLoadedA;
        mhUnloadingB = mhLoadedB;
        Unload();
        mucStarted = 0;
    }
    muiFrame = 0;
    mLoading.SetTexture(mahFrames[0]);
    mLoading.SetVisible(true);
    mfFrameTimer = kLoadingFrameTime;
}

// Works in two phases told apart by mucStarted: at 0 it waits until the old pages are gone and
// then requests the new ones, at 1 it waits until those have arrived.
void HUDNewspaper::UpdateLoading(float dt) {
    if (miCount == 0) return;
    if (mucStarted != 0) {
        if (WantedLoaded()) {
            LoadedEnter();
            return;
        }
    } else {
        const auto gone = [](ResourceHandle r) {
            return r == kPaperNoHandle || gpAPIResource == nullptr || !gpAPIResource->IsDiscardableDataLoaded(r);
        };
        // The new pages are requested only once both old ones are gone, so two papers are not held
        // at the same time.
        if (gone(mhUnloadingA) && gone(mhUnloadingB)) {
            mhUnloadingA = mhUnloadingB = kPaperNoHandle;
            StartLoading();
        }
    }
    mfFrameTimer -= dt;
    if (mfFrameTimer <= 0.0f) {
        // Adding the period instead of setting it keeps the time overrun, so the animation does
        // not drift with the frame rate.
        mfFrameTimer += kLoadingFrameTime;
        muiFrame = (muiFrame + 1) % kLoadingFrames;
        mLoading.SetTexture(mahFrames[muiFrame]);
    }
}

void HUDNewspaper::ExitLoading(uint32_t) { mLoading.SetVisible(false); }

void HUDNewspaper::UpdateSelection() {
    const Newspaper& n = maPapers[miSelected];
    // Compares handles, not load progress. A locked side B is left out because StartLoading keeps
    // no handle for it.
    const bool loaded = mhLoadedA == n.hSideA && (n.ucLockedB != 0 || mhLoadedB == n.hSideB);
    if (loaded) UpdateTextures();
    else SetNextState(kLoading);
}

void HUDNewspaper::UpdateTextures() {
    const Newspaper& n = maPapers[miSelected];
    maFades[kPictureA].SetTexture(n.hSideA);
    maFades[kPictureB].SetTexture(n.hSideB);
    // A missing caption is cleared explicitly, or the previous paper's text would stay on the
    // page.
    if (n.hCaptionA != kPaperNoHandle) maFades[kCaptionA].SetText(n.hCaptionA);
    else maFades[kCaptionA].ClearText();
    if (n.hCaptionB != kPaperNoHandle) maFades[kCaptionB].SetText(n.hCaptionB);
    else maFades[kCaptionB].ClearText();
}

void HUDNewspaper::UpdateButtonHelper() const {
    const Newspaper& n = maPapers[miSelected];
    // With side B locked there is nothing to flip to, so the basic mask is sent; otherwise one
    // more bit depends on the side shown, which is why this is called again after each flip.
    frontmenu::SetButtons(n.ucLockedB != 0 ? 0x220000u : SideBShown() ? 0x220400u : 0x220800u);
}

void HUDNewspaper::EnterActive(uint32_t) {
    ShowTextWindowComponent(false);
    if (!mbInputRegistered) InputEventHelper::Register();
    mbInputRegistered = true;
    if (ChallengeManager::smbWebOfChallengePageLocked != 0) PaperSendTexts(kPaperNoHandle, kPaperNoHandle);
    else PaperSendTexts(mahButtonTexts[0], mahButtonTexts[1]);
    UpdateButtonHelper();
    // Each entry starts with a new flip clock, an entry fade, and no confirm left over from
    // before.
    mFlip = NewspaperFlipClock{};
    mucFlags |= kFlag_EntryFade;
    mbConfirm = false;
    LogSide();
}

// Runs also on the way to kLoading, which registers input again. Clearing the flag keeps
// EnterClosing from unregistering a second time.
void HUDNewspaper::ExitActive(uint32_t) {
    frontmenu::SetButtons(0);
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
    PaperSendTexts(kPaperNoHandle, kPaperNoHandle);
}

void HUDNewspaper::SetSideTimes(float sideA, float sideB, float frames) {
    maFades[kPictureA].AnimSetTime(sideA);
    maFades[kCaptionA].AnimSetTime(sideA);
    maFades[kPictureB].AnimSetTime(sideB);
    maFades[kCaptionB].AnimSetTime(sideB);
    maFades[kFrameA].AnimSetTime(frames);
    maFades[kFrameB].AnimSetTime(frames);
}

// Fades the shown side in (forward, on entry) or out (not forward, after a change of selection)
// while the other side stays hidden. Side A is visible at full time and side B at 0, so side B
// fading in and side A fading out both count down.
float HUDNewspaper::UpdateFade(float dt, bool forward) {
    const bool sideB = SideBShown();
    const bool towardZero = sideB == forward;
    mfT = std::clamp(mfT + (towardZero ? -dt : dt), 0.0f, kSideFadeTime);
    const float s = mfT / kSideFadeTime;
    // During a change miSelected is already the new paper, so the frames move toward the side that
    // paper opens on. Leaving side B for a paper with side B locked, s rises from 0 to 1 and the
    // frames cross from B to A; if its side B is unlocked they stay at 0.
    const bool lockedB = maPapers[miSelected].ucLockedB != 0;
    if (sideB) SetSideTimes(0.0f, s, lockedB ? s : 0.0f);
    else SetSideTimes(s, 1.0f, lockedB ? 1.0f : s);
    if (s <= 0.0f || s >= 1.0f) {
        mucFlags &= uint8_t(~(kFlag_ChangeFade | kFlag_EntryFade));
        // Whichever way the fade ran, the time is put at the visible end of the current side,
        // where UpdateSwitchFade holds it.
        mfT = sideB ? 0.0f : kSideFadeTime;
    }
    return s;
}

// Moves all six elements with one time, so one side fades in as the other fades out. At rest the
// clamp holds the end value, and toggling kFlag_SideB is enough to start the run to the other end.
float HUDNewspaper::UpdateSwitchFade(float dt) {
    mfT = std::clamp(mfT + (SideBShown() ? -dt : dt), 0.0f, kSideFadeTime);
    const float s = mfT / kSideFadeTime;
    for (AnimatedHUD& f : maFades) f.AnimSetTime(s);
    return s;
}

void HUDNewspaper::UpdateActive(float dt) {
    // While this busy flag is held, fades and the flip clock stand still.
    if (GameStateManager::GetBusyFlagCount(BusyFlag_e(kBusyKind)) != 0) return;
    const bool changing = (mucFlags & kFlag_ChangeFade) != 0;
    // A change of selection takes precedence over an entry fade still running, and turns it into a
    // fade out from the time reached.
    const float s = (mucFlags & (kFlag_ChangeFade | kFlag_EntryFade)) != 0 ? UpdateFade(dt, !changing) : UpdateSwitchFade(dt);
    // In the middle of a fade neither the selection nor the flip clock is handled; a confirm
    // pressed meanwhile stays in mbConfirm until the fade ends.
    if (s > 0.0f && s < 1.0f) return;
    // After a change fade this is where the new paper is taken up: it either sets the new textures
    // or asks for kLoading, in which case the flip below must not run.
    UpdateSelection();
    if (GetNextState() != kActive) return;
    if (maPapers[miSelected].ucLockedB != 0) {
        mbConfirm = false;
        return;
    }
    const bool confirm = mbConfirm;
    mbConfirm = false;
    // When the step answers true the side is toggled, and the next update begins the cross-fade
    // from the resting point of the old side.
    if (mFlip.Step(dt, mfFlipPeriod, mfHoldTime, confirm)) {
        mucFlags ^= kFlag_SideB;
        UpdateButtonHelper();
        LogSide();
    }
}

void HUDNewspaper::EnterClosing(uint32_t) {
    if (mbInputRegistered) InputEventHelper::Unregister();
    mbInputRegistered = false;
    docscreen::ReportClosed(muiExitCode);
    mMain.SetVisible(false);
    // Hidden one by one in addition to the main element; EnterOpening makes the same four visible
    // again.
    for (uint32_t i : {kFrameA, kFrameB, kPictureA, kPictureB}) maFades[i].SetVisible(false);
    HUDGenericSelector::Close();
    if (gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(true);
}

// Works like the memo screen's popup, but the automatic call needs at least one paper with side A
// unlocked.
void HUDNewspaper::ShowTextWindowComponent(bool help) {
    if (muiHelpWindow != kPaperNoWindow) return;
    if (!help) {
        if ((GameManager::smTutorialItems & kTutorialBit) != 0) return;
        bool any = false;
        for (int32_t i = 0; i < miCount; ++i) any = any || maPapers[i].ucLockedA == 0;
        if (!any) return;
        GameManager::smTutorialItems |= kTutorialBit;
    }
    muiHelpWindow = docscreen::OpenHelpPopup(mHelp, kHelpCRC);
}

void HUDNewspaper::HandleInputEvent(InputEvent* event) {
    switch (event->uiLogicInput) {
    case docscreen::kInputMenuX: {
        if ((mucFlags & kFlag_Navigation) == 0) return;
        const int32_t last = std::min(miCount, int32_t(docscreen::kMaxNewspapers)) - 1;
        // Any value not above zero moves left. With 4 papers, a move right from 3 is clamped to 3
        // and ignored; the inner max keeps the upper bound at 0 when there are none.
        const int32_t next = std::clamp(miSelected + (event->fValue > 0.0f ? 1 : -1), 0, std::max(last, 0));
        if (next == miSelected) return;
        const bool right = next > miSelected;
        frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, HUDGenericSelector::kObjectCRC),
                        right ? kMsg_HUDRightArrowPressed : kMsg_HUDLeftArrowPressed);
        miSelected = next;
        HUDGenericSelector::SetSelectedIndex(next, true, 0.4f);
        frontmenu::PlayCue(right ? frontmenu::kCueForward : frontmenu::kCueBack);
        // The old paper is still on display; UpdateActive fades it out before it takes up the new
        // selection.
        mucFlags |= kFlag_ChangeFade;
        return;
    }
    case docscreen::kInputSelect:
        // Just noted here, because the flip clock that uses it advances in UpdateActive.
        mbConfirm = true;
        return;
    case docscreen::kInputBack:
    case docscreen::kInputExit:
        frontmenu::PlayCue(frontmenu::kCueCancel);
        event->ucPassOn = 0;
        muiExitCode = event->uiLogicInput == docscreen::kInputBack ? 255u : 254u;
        SetNextState(kClosing);
        return;
    case docscreen::kInputHelp:
        event->ucPassOn = 0;
        ShowTextWindowComponent(true);
        return;
    default:
        return;
    }
}

int32_t HUDNewspaper::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate:
        frontmenu::ActivateSelf(true);
        SetNextState(kOpening);
        return 1;
    case kMsg_HUDGenericSelectorIntroDone:
        // The test keeps a late intro message from pulling a screen that is already closing back
        // into kLoading.
        if (GetNextState() == kOpening) SetNextState(kLoading);
        return 1;
    case kMsg_SelectNewspaper:
        if (data != nullptr) {
            uint32_t index = 0;
            std::memcpy(&index, data, sizeof index);
            // The limit is applied while the value is unsigned, so a huge index becomes 18 and not
            // a negative number after the cast. EnterOpening narrows it further to the real count.
            miSelected = int32_t(std::min<uint32_t>(index, docscreen::kMaxNewspapers - 1));
        }
        return 1;
    case kMsg_Deactivate:
        SetNextState(kClosing);
        return 1;
    case kMsg_HUDGenericSelectorOutroDone:
        SetNextState(kInactive);
        return 1;
    case kMsg_InputEvent: {
        if (data == nullptr) return 1;
        InputEvent* event = static_cast<InputEvent*>(data);
        const bool leave = event->uiLogicInput == docscreen::kInputBack || event->uiLogicInput == docscreen::kInputExit;
        // While pages load, only back and exit are let through; moving the selection then would
        // change the paper under the running load.
        if (GetNextState() == kActive || (GetNextState() == kLoading && leave)) HandleInputEvent(event);
        return 1;
    }
    case kMsg_WindowResult: {
        if (data == nullptr) return 1;
        BaseWindowComponentResult r;
        std::memcpy(&r, data, sizeof r);
        if (r.uiWindowId == muiHelpWindow) muiHelpWindow = kPaperNoWindow;
        return 1;
    }
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(HUDNewspaper)
