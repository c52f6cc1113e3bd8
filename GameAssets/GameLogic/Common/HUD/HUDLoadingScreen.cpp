// The full loading screen.
#include "GameAssets/GameLogic/Common/HUD/HUDLoadingScreen.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Runs a four-state loading screen: HandleMessage picks a mode and queues a state, and the enter,
// update and exit functions registered in the constructor do the work. Entering kEnabled takes the
// pause, busy, input and audio handles; its update then moves the band, dots, hint text and
// progress icon. In full mode the way out runs from kMsg_Deactivate through an optional wait for
// START and a fade behind the transition element to kMsg_TransitionCovered, which queues kOff.
// Leaving any running state for kOff calls Deactivate, so the handles survive the middle states,
// except the input mask, which START drops early.
constexpr uint32_t kLoadingTypeAny3D = 258;
constexpr uint32_t kLoadingTypeGameObj = 257;
constexpr uint32_t kLoadingTextureType = 4;
constexpr uint32_t kLoadingSoundType = 12;
constexpr uint32_t kLoadingAnimType = 23;
constexpr uint32_t kLoadingTreeType = 24;
constexpr uint32_t kLoadingMusicPriority = 21;
constexpr uint32_t kLoadingSoundPriority = 6;
constexpr uint32_t kLoadingForcePriority = 25;
constexpr uint32_t kLoadingTransitionKind = 10;
constexpr uint32_t kLoadingHintArray = 12;
constexpr uint32_t kLoadingTextureArray = 16;
const RGBA kLoadingAltColour = {230, 220, 220, 255};
const char* const kLoadingStateNames[] = {"off", "Enabled", "PressStart", "FadeOut"};

// A missing package API counts as "not loaded", so the icon logic reports an early stage instead
// of a finished one.
bool LoadingPackageLoaded(uint32_t index) { return gpAPIPackage != nullptr && gpAPIPackage->IsLoaded(index); }
}  // namespace

// The emblem helper starts on an invalid object because the emblem is looked up only in Init;
// EnterEnabled rebuilds it with the real handle. The parameter block is kept as a pointer, not
// copied, so it must outlive this object: hints and icon textures are read from it each time they
// are needed.
HUDLoadingScreen::HUDLoadingScreen(void* paramData) : BaseLogic(kStateCount, paramData), mEmblemTree(0, kInvalidGameObjHandle) {
    SetStateFn(kOff, nullptr, nullptr, nullptr);
    SetStateFn(kEnabled, UpdateFn(&HUDLoadingScreen::UpdateEnabled), StateFn(&HUDLoadingScreen::EnterEnabled),
               StateFn(&HUDLoadingScreen::ExitEnabled));
    SetStateFn(kPressStart, UpdateFn(&HUDLoadingScreen::UpdatePressStart), StateFn(&HUDLoadingScreen::EnterPressStart),
               StateFn(&HUDLoadingScreen::ExitPressStart));
    SetStateFn(kFadeOut, nullptr, StateFn(&HUDLoadingScreen::EnterFadeOut), StateFn(&HUDLoadingScreen::ExitFadeOut));
    SetNextState(kOff);
    mpParams = paramData;
}

// Covers destruction while the screen is still up, when no exit function has released the pause,
// busy, input and audio handles.
HUDLoadingScreen::~HUDLoadingScreen() { RemoveAllMasks(); }

void HUDLoadingScreen::Init() {
    BaseLogic::Init();
    mRoot.Init(kRootCRC);
    mFullView.Init(kFullViewCRC);
    mBand.Init(kBandCRC);
    mLoadingText.Init(kLoadingTextCRC);
    mStateIcon.Init(kStateIconCRC);
    mHintPanel.Init(kHintPanelCRC);
    mHintTitle.Init(kHintTitleCRC);
    mHintText.Init(kHintTextCRC);
    mNextTipPanel.Init(kNextTipPanelCRC);
    mNextTipText.Init(kNextTipTextCRC);
    mSimpleView.Init(kSimpleViewCRC);
    if (gpAPIHUD != nullptr) {
        // Both hint panels are moved under the lower root, so hiding mRoot is not relied on to
        // hide them. Deactivate and the non-full modes switch each one off by itself.
        gpAPIHUD->WndSetParent(mHintPanel.GetHandle(), kHUDWnd_LowerRoot);
        gpAPIHUD->WndSetParent(mNextTipPanel.GetHandle(), kHUDWnd_LowerRoot);
    }
    mSimpleView.SetVisible(false);
    mNextTipPanel.SetVisible(false);

    // The position and colour read here are the resting values and the end points of the hint
    // animation. A hint resting at x = 0.5 starts at 0.485 with alpha 0, then slides right and
    // fades in to its own alpha. Read them before any animation has moved the window, or the end
    // points would be wrong.
    const BUVector2 at = mHintText.GetPos();
    mHintText.AnimSetTiming(0.075f, 0.0f);
    mHintText.AnimSetTranslation(BXVector2(at.x - 0.015f, at.y), BXVector2(at.x, at.y));
    const BUVector4 c = mHintText.GetColor();
    mHintText.AnimSetColor(BXVector4(c.x, c.y, c.z, 0.0f), BXVector4(c.x, c.y, c.z, c.w));
    mHintText.SetAlternateTextColor(0, kLoadingAltColour);

    // The emblem: any part may be missing (-1 handles are tolerated throughout).
    if (gpAPIGameObj != nullptr) mhEmblem = gpAPIGameObj->FindGameObjFromCRC(kLoadingTypeAny3D, kEmblemCRC);
    // The lookups form a chain: without the object there is no material, and without the material
    // there is no material animation. A negative index is stored as 0xFFFFFFFF and the animation
    // handle keeps its invalid default, which is what EnterEnabled tests before playing it.
    if (mhEmblem != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
        const int32_t material = gpAPI3dObj->FindMaterialIndexFromCRC(mhEmblem, nullptr, kEmblemMaterialCRC);
        muiEmblemMaterial = uint32_t(material);
        if (material >= 0) {
            mhEmblemMaterialAnim =
                gpAPI3dObj->FindMaterialAnimHandleFromCRC(mhEmblem, nullptr, uint32_t(material), kEmblemMaterialAnimCRC);
        }
        if (gpAPIAnimation != nullptr && gpAPIResource != nullptr) {
            const ResourceHandle tree = gpAPIResource->FindResourceFromCRC(kLoadingTreeType, kEmblemTreeCRC);
            if (tree != 0xFFFFFFFFu) gpAPIAnimation->TreeInitializeFromResourceID(mhEmblem, nullptr, tree);
        }
    }
    // The screen raises a pause flag while it is up, so it and the emblem get an empty pausable
    // mask; otherwise they could be stopped by their own pause. The emblem also stays inactive
    // until a full-mode start wakes it.
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        if (mhEmblem != kInvalidGameObjHandle) {
            gpAPIGameObj->SetPackagePausableMask(mhEmblem, nullptr, 0);
            gpAPIGameObj->Activate(mhEmblem, nullptr, 0);
        }
        GameStateManager::smuiLoadingScreenId = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    muiForced = 0;
    // This only reports the excess; the clamp to kMaxHints is made in InitHints.
    const uint32_t hints = ParamHintCount();
    if (hints > kMaxHints) VK_LOG("gamehud", "loading: %u hints, the first %u used", hints, kMaxHints);
}

// Asks for element 0 only to obtain the array's length; the element itself is not used. The count
// stays 0 if the reader does not fill it in.
uint32_t HUDLoadingScreen::ParamHintCount() const {
    uint32_t count = 0;
    camparams::Reader(mpParams).ArrayElement(kLoadingHintArray, 0, 0, &count);
    return count;
}

// Each hint record is 20 bytes, with the text CRC at offset 12 and the title kind at offset 16. A
// zero element offset means there is no such hint, and text and kind then keep whatever the caller
// put in them.
bool HUDLoadingScreen::ReadHint(uint32_t i, uint32_t& text, uint32_t& kind) const {
    const camparams::Reader r(mpParams);
    const uint32_t e = r.ArrayElement(kLoadingHintArray, i, 20, nullptr);
    if (e == 0) return false;
    text = r.U32(e + 12, 0xFFFFFFFFu);
    kind = r.U32(e + 16, 0);
    return true;
}

// Returns a pointer into one static string, so nothing is allocated and the caller may keep it.
// Counter 1 skips one character and gives "..", counter 3 lands on the terminator and gives an
// empty string, and larger values are caught before they can point past the end.
const char* HUDLoadingScreen::DotsFor(uint32_t counter) {
    static const char kDots[] = "...";
    return counter <= 3 ? kDots + counter : "";
}

// Maps streaming progress to an icon number. States 2 and 6 give 0, which hides the icon, while
// unlisted states, including the 0xFFFF used when there is no manager, give 5.
uint32_t HUDLoadingScreen::ComputeLoadingState(uint16_t managerState) {
    switch (managerState) {
        case 0: {
            if (LevelStreamingManager::smuiLoadingState == 1) return 1;
            // With level 50 wanted next, only its own package counts and the ordered list below is
            // skipped.
            if (GameStateManagerVK3380::smuiNextLevelWanted == 50) return LoadingPackageLoaded(50) ? 5 : 4;
            // The result is the position of the first package not yet loaded, so the order of this
            // list is the order of the progress steps. With 5 and 8 loaded but 88 not, the loop
            // stops at i = 2 and returns 2, even if 11 or 3 is already in.
            const uint32_t order[5] = {5, 8, 88, 11, 3};
            for (uint32_t i = 0; i < 5; ++i) {
                if (!LoadingPackageLoaded(order[i])) return i;
            }
            return 5;
        }
        case 2:
        case 6:
            return 0;
        case 3:
            return LoadingPackageLoaded(3) ? 5 : LevelStreamingManager::smuiLoadingState;
        default:
            return 5;
    }
}

// Does nothing when the state is unchanged, so the per-frame call from UpdateEnabled looks up a
// texture only on a change.
void HUDLoadingScreen::SetLoadingState(uint32_t state) {
    if (state == muiLoadingState) return;
    if (state == 0) {
        mStateIcon.SetVisible(false);
    } else {
        mStateIcon.SetVisible(true);
        const camparams::Reader r(mpParams);
        // The word packs the array header: the low half is the offset of the data relative to this
        // word, the high half the element count. For 0x00050010 the offset is 16 and the count 5,
        // so state 2 reads its CRC at 16 + 16 + 4 = 36.
        const uint32_t headerOk = r.U32(kLoadingTextureArray, 0);
        const uint16_t rel = uint16_t(headerOk & 0xFFFF);
        const uint16_t count = uint16_t(headerOk >> 16);
        // States start at 1 and the array at 0. A state beyond the array, or one with an invalid
        // CRC, leaves the icon visible with its previous texture.
        if (state - 1 < count) {
            const uint32_t crc = r.U32(kLoadingTextureArray + rel + 4 * (state - 1), 0xFFFFFFFFu);
            if (crc != 0xFFFFFFFFu && gpAPIResource != nullptr) {
                mStateIcon.SetTexture(gpAPIResource->FindResourceFromCRC(kLoadingTextureType, crc));
            }
        }
    }
    muiLoadingState = state;
}

// Shuffles hint indices rather than the hints, so each hint comes up once before any repeats. The
// clamp to kMaxHints keeps writes inside maucOrder and lets every index fit in a byte.
void HUDLoadingScreen::InitHints() {
    const uint32_t n = ParamHintCount();
    mucHintCount = uint8_t(n < kMaxHints ? n : kMaxHints);
    mucHintPos = 0;
    for (uint32_t i = 0; i < mucHintCount; ++i) maucOrder[i] = uint8_t(i);
    // A Fisher-Yates shuffle from the end: slot j - 1 swaps with a random slot below j and is then
    // final. Without the utility API k is always 0, so three hints always come out as 1, 2, 0,
    // which is fixed but still a valid order.
    for (uint32_t j = mucHintCount; j >= 2; --j) {
        const uint32_t k = (gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u) % j;
        const uint8_t t = maucOrder[j - 1];
        maucOrder[j - 1] = maucOrder[k];
        maucOrder[k] = t;
    }
}

// Shows the hint at the current position and moves the position on, wrapping at the end: with
// three hints, position 2 is followed by 0. InitHints must have run first, and the empty check
// also protects the modulo from a zero divisor.
void HUDLoadingScreen::SetNextHint(bool playSound) {
    if (mucHintCount == 0) return;
    const uint8_t idx = maucOrder[mucHintPos];
    mucHintPos = uint8_t((mucHintPos + 1) % mucHintCount);
    // These defaults matter when ReadHint fails: the text then resolves from an invalid CRC and
    // the title falls back to kind 0.
    uint32_t text = 0xFFFFFFFFu, kind = 0;
    ReadHint(idx, text, kind);
    StringHandle title = kInvalidStringHandle;
    if (gpAPIHUD != nullptr && kind <= 1) title = gpAPIHUD->FindStringFromCRC(kind == 0 ? kHintTitle0CRC : kHintTitle1CRC);
    // Kinds 0 and 1 have a title string; for any other kind the title is cleared, so the previous
    // hint's title does not stay on screen.
    if (kind <= 1) {
        mHintTitle.SetText(title);
    } else {
        mHintTitle.ClearText();
    }
    if (playSound && gpAPIAudio != nullptr && gpAPIResource != nullptr) {
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kLoadingSoundType, kPageSoundCRC);
        if (cue != 0xFFFFFFFFu) gpAPIAudio->PlayCueOnce(cue);
    }
    const StringHandle s = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(text) : kInvalidStringHandle;
    if (s == kInvalidStringHandle) VK_LOG("gamehud", "loading: hint %u has no string %08X", uint32_t(idx), text);
    mHintText.SetText(s, HUDManager::smhGameNameCaps);
    // Restarts the slide and fade set up in Init, so that a newly paged hint animates in like the
    // first one.
    mHintText.AnimReset();
    muiShownHint = idx;
    VK_LOG("gamehud", "loading hint %u", uint32_t(idx));
}

// The payload is the address of a local pointer, so it is valid only during this call. It has to
// go through SendMessage; a posted message would be read after the local is gone.
void HUDLoadingScreen::TellNextTipButton(uint32_t message) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle b = gpAPIGameObj->FindGameObjFromCRC(kLoadingTypeGameObj, kNextTipButtonCRC);
    // The button hit-tests the next-tip text window it is given.
    HUD* button = &mNextTipText;
    if (b != kInvalidGameObjHandle) gpAPILogic->SendMessage(b, nullptr, message, &button);
}

void HUDLoadingScreen::EnterEnabled(uint32_t) {
    // The cached state is set to a value ComputeLoadingState does not return in its fixed cases,
    // so the next call cannot return early and really hides an icon left from the previous run.
    muiLoadingState = kNoIconState;
    SetLoadingState(0);
    // Each handle is taken only when none is held, so entering again, for example from
    // kPressStart, does not add a second flag whose first handle would be lost.
    if (muiPause == 0xFFFFFFFFu) muiPause = GameStateManager::AddPauseFlag(kPauseFlag_Loading);
    if (muiBusy == 0xFFFFFFFFu) muiBusy = GameStateManager::AddBusyFlag(kBusyFlag_Loading);
    if (muiInput == 0xFFFFFFFFu) muiInput = GameStateManager::smInputMask.AddMask(kInputMask, kInputPriority);
    muiForced = HUDManager::AddForceHUDAction(kHUDLayer_Loading, kHUDForce_Show, kLoadingForcePriority);
    if (gpAPIEngine != nullptr) gpAPIEngine->SetIsInBlockingLoadingScreen(true);
    mRoot.SetVisible(true);
    mNextTipPanel.SetVisible(true);
    mHintPanel.SetVisible(true);
    TellNextTipButton(GameMessages::kMsg_Activate);
    VK_LOG("gamehud", "loading Enabled mode %u", uint32_t(mucMode));
    // Everything was switched on above, and the modes now take parts away. Simple mode swaps the
    // full view for the simple one, while any other non-full value leaves only what belongs to the
    // root. Neither touches the emblem, hints or audio.
    if (mucMode != kMode_Full) {
        mFullView.SetVisible(false);
        mHintPanel.SetVisible(false);
        mNextTipPanel.SetVisible(false);
        TellNextTipButton(GameMessages::kMsg_Deactivate);
        if (mucMode == kMode_Simple) mSimpleView.SetVisible(true);
    } else {
        mFullView.SetVisible(true);
        if (mhEmblem != kInvalidGameObjHandle) {
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhEmblem, nullptr, 1);
            if (gpAPI3dObj != nullptr && mhEmblemMaterialAnim != 0xFFFFFFFFu) {
                gpAPI3dObj->MaterialAnimPlay(mhEmblem, nullptr, muiEmblemMaterial, mhEmblemMaterialAnim, 1,
                                             kInvalidGameObjHandle, nullptr);
            }
            // Binds the helper to the emblem found in Init; Deactivate later uses its cue query to
            // stop the animation started here.
            mEmblemTree = AnimTreeHelper(0, mhEmblem);
            const ResourceHandle anim =
                gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kLoadingAnimType, kEmblemAnimCRC) : 0xFFFFFFFFu;
            if (anim != 0xFFFFFFFFu) mEmblemTree.Play(kEmblemCueCRC, anim, 1, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        }
        // Reshuffles on every start, so the hint order differs between loading screens.
        InitHints();
        if (mucHintCount >= 1) {
            mHintPanel.SetVisible(true);
            mHintText.AnimReset();
            // The next-tip panel needs at least two hints, since with one there is nothing to page
            // to; UpdateEnabled applies the same limit to the input.
            if (mucHintCount >= 2) {
                mNextTipPanel.SetVisible(true);
                mNextTipText.SetText(gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kNextTipCRC) : kInvalidStringHandle);
            } else {
                mNextTipPanel.SetVisible(false);
            }
            SetNextHint(false);
        } else {
            mHintPanel.SetVisible(false);
            mNextTipPanel.SetVisible(false);
        }
        // Music, ambiance and sound statuses are taken in full mode only. In the other modes their
        // handles stay 0xFFFFFFFF, and RemoveAllMasks skips them.
        if (muiMusic == 0xFFFFFFFFu) {
            AudioManagerMusicStatusData music;
            music.uiKind = AudioManagerMusicStatusData::kStop;
            muiMusic = AudioManager::AddMusicStatus(music, kLoadingMusicPriority);
        }
        if (muiAmbiance == 0xFFFFFFFFu) {
            AudioManagerMusicStatusData ambiance;
            ambiance.uiKind = AudioManagerMusicStatusData::kStop;
            ambiance.fFadeIn = 0.3f;
            ambiance.fFadeOut = 0.3f;
            ambiance.bUseOwnFadeIn = 1;
            muiAmbiance = AudioManager::AddAmbianceStatus(ambiance, kLoadingMusicPriority);
        }
        if (muiSound == 0xFFFFFFFFu) {
            AudioManagerSoundStatusData sound;
            sound.uiMode = AudioManagerSoundStatusData::kSilenceCategories;
            sound.fFadeTime = 0.3f;
            sound.fVolume = 1.0f;
            sound.auiCategoryCRCs[0] = kSoundMixCRC;
            sound.uiCategoryCount = 1;
            muiSound = AudioManager::AddSoundStatus(sound, kLoadingSoundPriority);
        }
    }
    // Resetting the counter to 0 makes the first text show three dots, but it is set only once the
    // timer has passed kDotTime.
    mfBandOffset = 0.0f;
    mfDotTimer = 0.0f;
    muiDotCounter = 0;
}

void HUDLoadingScreen::UpdateEnabled(float) {
    // The state's own time step is ignored in favour of the unscaled one, so a slowed or stopped
    // game clock does not freeze the screen.
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    // The band scrolls by 0.75 of its width per second. The offset is wrapped back by whole units
    // to stay small: 0.95 plus a 0.1 second step gives 1.025, which becomes 0.025. On a repeating
    // mask, a shift by exactly one unit is not visible.
    mfBandOffset += dt * kBandSpeed;
    while (mfBandOffset > 1.0f) mfBandOffset -= 1.0f;
    const BUVector2 coords[4] = {BUVector2(mfBandOffset + 1.0f, 0.0f), BUVector2(mfBandOffset, 0.0f),
                                 BUVector2(mfBandOffset, 1.0f), BUVector2(mfBandOffset + 1.0f, 1.0f)};
    mBand.SetMaskCoords(coords);
    mfDotTimer += dt;
    // The counter runs 0, 3, 2, 1 and back to 0, so the text shows three dots, none, one, two and
    // three again, one step roughly every half second.
    if (mfDotTimer > kDotTime) {
        mpszDots = DotsFor(muiDotCounter);
        const StringHandle format =
            gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(kLoadingFormatCRC) : kInvalidStringHandle;
        mLoadingText.SetText(format, mpszDots);
        VK_LOG("gamehud", "loading dots \"%s\"", mpszDots);
        muiDotCounter = muiDotCounter == 0 ? 3 : muiDotCounter - 1;
        mfDotTimer = 0.0f;
    }
    mHintText.AnimUpdate(dt);
    if (mucMode == kMode_Full && mucHintCount >= 2 && gpAPIInput != nullptr &&
        gpAPIInput->IsInputDown(kInputNextHint, kInputMask)) {
        SetNextHint(true);
    }
    // 0xFFFF stands for "no streaming manager" and reaches the default case of
    // ComputeLoadingState.
    uint16_t managerState = 0xFFFF;
    if (gpAPILogic != nullptr && LevelStreamingManager::smhLevelStreamingManager != kInvalidGameObjHandle) {
        managerState = gpAPILogic->GetCurrentState(LevelStreamingManager::smhLevelStreamingManager, nullptr);
    }
    SetLoadingState(ComputeLoadingState(managerState));
}

// Going on to kPressStart or kFadeOut must keep the windows and handles, because the screen is
// still visible in those states; only kOff takes them down.
void HUDLoadingScreen::ExitEnabled(uint32_t next) {
    if (next == kOff) Deactivate();
}

// Clears the "START taken" bit from an earlier run and makes sure the input mask is held while
// waiting.
void HUDLoadingScreen::EnterPressStart(uint32_t) {
    mucFlags &= uint8_t(~4u);
    if (muiInput == 0xFFFFFFFFu) muiInput = GameStateManager::smInputMask.AddMask(kInputMask, kInputPriority);
}

// Accepts START once: bit 2 makes later updates return at once while the state change is pending.
void HUDLoadingScreen::UpdatePressStart(float) {
    if ((mucFlags & 4u) != 0 || gpAPIInput == nullptr || !gpAPIInput->IsInputDown(kInputStart, kInputMask)) return;
    if (muiInput != 0xFFFFFFFFu) {
        GameStateManager::smInputMask.RemoveMask(muiInput);
        muiInput = 0xFFFFFFFFu;
    }
    const uint16_t next = GetNextState();
    // The fade is queued only if nothing else is. If a kOff has already been requested, the press
    // must not replace it.
    if (next == kEnabled || next == kPressStart) SetNextState(kFadeOut);
    mucFlags |= 4u;
}

void HUDLoadingScreen::ExitPressStart(uint32_t next) {
    if (next == kOff) Deactivate();
}

// Hands the ending to the transition screen, HUD element 0. This state has no update function, so
// it waits for a message: the request names this object as the requester, and
// kMsg_TransitionCovered then queues kOff, which removes the loading screen while it is hidden.
void HUDLoadingScreen::EnterFadeOut(uint32_t) {
    HUDTransitionScreenData request;
    request.fFadeIn = 0.5f;
    request.fHold = 0.1f;
    request.fFadeOut = 1.0f;
    request.fElapsed = 0.0f;
    request.fAlpha = 1.0f;
    request.hRequester = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : 0xFFFFFFFFu;
    request.uiKind = kLoadingTransitionKind;
    const HUDElementData* transition = HUDManager::GetElementData(0);
    if (transition != nullptr && transition->hElement != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(transition->hElement, nullptr, GameMessages::kMsg_TransitionScreenRequest, &request);
    }
    if (transition != nullptr) HUDManager::ShowHUDElement(0, true);
    VK_LOG("gamehud", "loading FadeOut");
}

void HUDLoadingScreen::ExitFadeOut(uint32_t next) {
    if (next == kOff) Deactivate();
}

// Chooses the way out. Waiting for START is possible only from kEnabled; otherwise a full screen
// posts kMsg_EndLoadingScreen to itself, so the overlay check in HandleMessage applies before the
// fade. The other modes have no such step and go straight to kOff.
void HUDLoadingScreen::HandleDeactivateLoadingScreen(bool waitPress) {
    mucFlags = uint8_t((mucFlags & ~1u) | (waitPress ? 1u : 0u));
    if (waitPress && GetNextState() == kEnabled) {
        SetNextState(kPressStart);
    } else if (mucMode == kMode_Full) {
        if (gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, GameMessages::kMsg_EndLoadingScreen, nullptr, 0,
                                    kPostQueue_Auto);
        }
    } else {
        SetNextState(kOff);
    }
    // Stereo comes back as soon as the end is requested, not when the screen is finally gone.
    if (gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(true);
}

void HUDLoadingScreen::Deactivate() {
    mRoot.SetVisible(false);
    mSimpleView.SetVisible(false);
    mNextTipPanel.SetVisible(false);
    mHintPanel.SetVisible(false);
    TellNextTipButton(GameMessages::kMsg_Deactivate);
    // Only full mode starts the emblem, so only full mode stops it. This relies on mucMode still
    // holding the mode the screen was entered with.
    if (mucMode == kMode_Full && mhEmblem != kInvalidGameObjHandle) {
        if (gpAPI3dObj != nullptr) gpAPI3dObj->MaterialAnimStop(mhEmblem, nullptr, muiEmblemMaterial);
        if (gpAPIAnimation != nullptr) gpAPIAnimation->AnimCueStop(mhEmblem, nullptr, mEmblemTree.GetCueQuery());
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhEmblem, nullptr, 0);
    }
    RemoveAllMasks();
    // The forced HUD action uses 0 for "none held", unlike the other handles, which use
    // 0xFFFFFFFF.
    if (muiForced != 0) {
        HUDManager::RemoveForceHUDAction(kHUDLayer_Loading, muiForced);
        muiForced = 0;
    }
    VK_LOG("gamehud", "loading off");
}

// Each handle is reset once released, so a second call, such as the destructor's after a normal
// Deactivate, releases nothing twice. The engine's blocking flag is cleared on every call,
// whatever was held.
void HUDLoadingScreen::RemoveAllMasks() {
    if (muiBusy != 0xFFFFFFFFu) {
        GameStateManager::RemoveBusyFlag(muiBusy);
        muiBusy = 0xFFFFFFFFu;
    }
    if (muiPause != 0xFFFFFFFFu) {
        GameStateManager::RemovePauseFlag(muiPause);
        muiPause = 0xFFFFFFFFu;
    }
    if (muiInput != 0xFFFFFFFFu) {
        GameStateManager::smInputMask.RemoveMask(muiInput);
        muiInput = 0xFFFFFFFFu;
    }
    if (muiMusic != 0xFFFFFFFFu) {
        AudioManager::RemoveMusicStatus(muiMusic);
        muiMusic = 0xFFFFFFFFu;
    }
    if (muiSound != 0xFFFFFFFFu) {
        AudioManager::RemoveSoundStatus(muiSound);
        muiSound = 0xFFFFFFFFu;
    }
    if (muiAmbiance != 0xFFFFFFFFu) {
        AudioManager::RemoveAmbianceStatus(muiAmbiance);
        muiAmbiance = 0xFFFFFFFFu;
    }
    if (gpAPIEngine != nullptr) gpAPIEngine->SetIsInBlockingLoadingScreen(false);
}

int32_t HUDLoadingScreen::HandleMessage(uint32_t message, void* data) {
    uint8_t byte = 0;
    // Any non-null payload is read for its first byte before the message is known, so senders must
    // pass at least one readable byte.
    if (data != nullptr) std::memcpy(&byte, data, 1);
    switch (message) {
        case GameMessages::kMsg_Activate:
            // The mode is stored before the state is queued because EnterEnabled branches on it.
            // No payload or a zero byte means full, any other byte simple.
            mucMode = data != nullptr && byte != 0 ? kMode_Simple : kMode_Full;
            SetNextState(kEnabled);
            if (gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(false);
            return 1;
        case GameMessages::kMsg_ActivateWithMode:
            // Here the byte is the mode itself and is not checked: 2, for instance, gives the
            // minimal screen.
            mucMode = data != nullptr ? byte : kMode_Full;
            SetNextState(kEnabled);
            if (gpAPI3DS != nullptr) gpAPI3DS->SetStereoActive(false);
            return 1;
        case GameMessages::kMsg_Deactivate:
            HandleDeactivateLoadingScreen(byte != 0);
            return 1;
        case GameMessages::kMsg_EndLoadingScreen:
            // While the console overlay is up the message is posted again with a delay, so the end
            // is retried until the overlay has closed. After that it starts the fade only from
            // kEnabled or kPressStart, and a repeated message during the fade has no effect.
            if (GameStateManagerVK3380::IsConsoleOverlayShow()) {
                if (gpAPILogic != nullptr) {
                    gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, GameMessages::kMsg_EndLoadingScreen,
                                                   nullptr, 0, 1, MsgTimeDelayTypes_e(0), 0.0f, 0);
                }
            } else if (GetNextState() == kEnabled || GetNextState() == kPressStart) {
                SetNextState(kFadeOut);
            }
            return 1;
        case GameMessages::kMsg_TransitionCovered:
            SetNextState(kOff);
            return 1;
        case GameMessages::kMsg_IsActiveQuery:
            // The payload is also the answer: its first byte is overwritten with 1 or 0. A screen
            // that is fading out, or is not in full mode, reports 0.
            if (data != nullptr) {
                const uint16_t next = GetNextState();
                const uint8_t active = (next == kEnabled || next == kPressStart) && mucMode == kMode_Full ? 1 : 0;
                std::memcpy(data, &active, 1);
            }
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDLoadingScreen)
