// The options pages and their controls.
#include "GameAssets/GameLogic/Common/HUD/Options/OptionWindowComponents.h"

#include <cmath>
#include <cstring>

#include "Engine/Audio/ADCue.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "Platform/Os/Log.h"

namespace {

// Shared "nothing here" value: a failed lookup, an idle sound or music-status handle, an
// unreadable block word and, in GameManager::smuiHideSubtitles, no hide request in force are all
// tested against it.
constexpr uint32_t kOptNone = 0xFFFFFFFFu;
// Input ids for InputManager. The pages read the horizontal and vertical ones both as a press,
// through OptPressed, and as a signed axis, through OptAxis, whose sign gives the direction.
constexpr uint32_t kOptInHorizontal = 7;
constexpr uint32_t kOptInVertical = 8;
constexpr uint32_t kOptInSelect = 9;
constexpr uint32_t kOptInBack = 10;
constexpr uint32_t kOptInSecond = 21;

constexpr uint32_t kOptCueConfirm = 0x226397BBu;
constexpr uint32_t kOptCueCancel = 0xDDD5DB45u;
constexpr uint32_t kOptCueToggle = 0xF4D03DBAu;
constexpr uint32_t kOptCueRowDown = 0x46DE054Au;
constexpr uint32_t kOptCueRowUp = 0x1B325446u;
constexpr uint32_t kOptCueRefused = 0x6C688CC5u;

constexpr uint32_t kOptCategorySFX = 0x6E397D93u;
constexpr uint32_t kOptCategoryMusic = 0x6A46728Bu;
constexpr uint32_t kOptCategoryVoice = 0x59BA4808u;

constexpr uint32_t kOptValueOff = 0xF640F103u;
constexpr uint32_t kOptValueOn = 0xBF5780F7u;
constexpr uint32_t kOptValueNormal = 0x859688EDu;
constexpr uint32_t kOptValueInverted = 0x591D44C5u;

ResourceHandle OptFind(uint32_t type, uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : kOptNone;
}

StringHandle OptString(uint32_t crc) { return gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(crc) : kOptNone; }

void OptCue(uint32_t crc) { OptionsUtil::PlayCue(crc); }
void OptHelpMask(uint8_t layer, uint32_t mask) { OptionsUtil::SetHelpMask(layer, mask); }

bool OptPressed(uint32_t players, uint32_t input) { return InputManager::GetInputDown(players, input); }
float OptAxis(uint32_t players, uint32_t input) { return InputManager::GetInput(players, input); }

// A category that is not found is skipped quietly, so the user volume kept in AudioManager can
// change without any category following it.
void OptCategory(uint32_t crc, float v) {
    const ResourceHandle category = OptFind(15, crc);
    if (category != kOptNone && gpAPIAudio != nullptr) gpAPIAudio->SetVolumeByCategory(category, v);
}

// NaN fails both comparisons and comes back unchanged, so a caller that may hold NaN has to test
// for it first, as ReadVolume does.
float OptClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// out must have room for count handles. A string that cannot be looked up leaves kOptNone in its
// slot, so the indices still match those of crcs.
void OptStrings(const uint32_t* crcs, StringHandle* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = OptString(crcs[i]);
}

}  // namespace

void OptionsUtil::PlayCue(uint32_t crc) {
    const ResourceHandle cue = OptFind(12, crc);
    if (cue != kOptNone && gpAPIAudio != nullptr) gpAPIAudio->PlayCueOnce(cue);
}

void OptionsUtil::SetHelpMask(uint8_t layer, uint32_t mask) {
    ButtonHelpMaskData d{layer, mask};
    HUDManager::SendMessageHUD(1, GameMessages::kMsg_SetButtonHelpMask, &d);
}

// Common start for each page's Initialize. The result goes back to pending here so that a reopened
// page cannot report the outcome of its previous use; Update then sets the real result just before
// it returns true.
void OptionsPageComponent::InitializePage(bool callerOwned, uint32_t titleCRC, uint32_t contentCRC) {
    BaseWindowComponent::Initialize(callerOwned, false);
    // Added with OR after the base initialization, so the flags which that call leaves behind are
    // kept.
    mucFlags |= kFlag_InputMask;
    mahTitles[0] = OptString(titleCRC);
    mContentWindow.Init(contentCRC);
    mucResult = kOptionResult_Pending;
}

// Reports whatever mucResult holds at this moment, so it is meaningful after Update has returned
// true; before that the requester would be told "pending".
void OptionsPageComponent::SendResult(uint32_t windowId, GameObjHandle requester) {
    SendWindowResult(requester, windowId, kWindowResult_Options, mucResult);
}

// ---------------------------------------------------------------------------------------------
// Slider

void HUDSliderControl::Initialize() {
    // Parents are copied before their children. The knob hangs under the track and not under the
    // root, so its X position is a fraction of the track.
    mRoot.CreateCopy(0xCDCC9FD4u);
    mLabel.CreateCopyInParent(0x392BE940u, mRoot);
    mDecoration1.CreateCopyInParent(0x1959D39Eu, mRoot);
    mDecoration2.CreateCopyInParent(0xB158827Bu, mRoot);
    mTrack.CreateCopyInParent(0x4B581FECu, mRoot);
    mKnob.CreateCopyInParent(0xF9F79DE5u, mTrack);
    SetSelected(false);
    const float knob = mKnob.GetWidth();
    // Lets the knob overhang the track by a fifth of its own width at both ends. With a knob 0.1
    // wide, X runs from -0.02 to 0.92, and at the far end its right edge stands at 1.02.
    mfMinKnobX = knob * -0.2f;
    mfMaxKnobX = 1.0f - knob * 0.8f;
}

void HUDSliderControl::SetVisible(bool visible) const {
    // Each part is switched by itself, since copies start hidden and showing the root would leave
    // the others unseen.
    for (const HUD* w : {&mRoot, &mLabel, &mDecoration1, &mDecoration2, &mTrack, &mKnob}) w->SetVisible(visible);
}

void HUDSliderControl::SetSelected(bool selected) const {
    const RGBA c = selected ? OptionColors::kSelected : OptionColors::kNormal;
    // The colour is set part by part; a part added to the slider has to join this list as well as
    // those in SetVisible and Destroy.
    for (const HUD* w : {&mRoot, &mLabel, &mDecoration1, &mDecoration2, &mTrack, &mKnob}) w->SetColor(c, false);
}

void HUDSliderControl::SetLabel(StringHandle text, ...) const {
    va_list args;
    va_start(args, text);
    mLabel.SetVAText(text, args);
    va_end(args);
}

// Moves the knob and nothing else: the slider stores no value, so the page keeps the number and
// calls this after each change.
void HUDSliderControl::SetValue(float v) const { mKnob.SetPosX(KnobX(v)); }

void HUDSliderControl::SetParent(const HUD& parent) const { mRoot.SetParent(parent); }

void HUDSliderControl::Destroy() {
    // Children go before their parents, the reverse of the order in Initialize.
    mKnob.Destroy();
    mTrack.Destroy();
    mDecoration2.Destroy();
    mDecoration1.Destroy();
    mLabel.Destroy();
    mRoot.Destroy();
}

// ---------------------------------------------------------------------------------------------
// Multi-value row

void HUDMultiValueControl::Initialize(const StringHandle* values, int count) {
    mRoot.CreateCopy(0xFD28013Bu);
    // The root stays hidden until the owner calls SetVisible(true), while the parts below are made
    // visible at once. That is why SetVisible can switch the whole row through the root alone.
    mRoot.SetVisible(false);
    mLabel.CreateCopyInParent(0xCD79EA99u, mRoot);
    mLeftMarker.CreateCopyInParent(0x721E9207u, mRoot);
    mRightMarker.CreateCopyInParent(0x38E0EEDAu, mRoot);
    mValueText.CreateCopyInParent(0xA0C1D9BCu, mRoot);
    // Copies start hidden: the parts show with the root.
    for (const HUD* w : {&mLabel, &mLeftMarker, &mRightMarker, &mValueText}) w->SetVisible(true);
    // The count is clamped to the size of mahValues, so surplus strings are dropped and a negative
    // count gives an empty row. The handles are copied, which lets the caller reuse its array
    // straight away.
    miCount = count < 0 ? 0 : (count > kMaxValues ? kMaxValues : count);
    for (int i = 0; i < miCount; ++i) mahValues[i] = values != nullptr ? values[i] : kOptNone;
    SetStyle(kHUDMultiValue_Normal);
}

void HUDMultiValueControl::SetVisible(bool visible) const { mRoot.SetVisible(visible); }

void HUDMultiValueControl::SetParent(const HUD& parent) const { mRoot.SetParent(parent); }

void HUDMultiValueControl::SetLabel(StringHandle text, ...) const {
    va_list args;
    va_start(args, text);
    mLabel.SetVAText(text, args);
    va_end(args);
}

void HUDMultiValueControl::SetStyle(HUDMultiValueControlStyle_e style) const {
    const RGBA c = style == kHUDMultiValue_Normal     ? OptionColors::kNormal
                   : style == kHUDMultiValue_Selected ? OptionColors::kSelected
                                                      : OptionColors::kDisabled;
    for (const HUD* w : {&mRoot, &mLabel, &mLeftMarker, &mRightMarker, &mValueText}) w->SetColor(c, false);
}

void HUDMultiValueControl::SetSelectedIndex(int index) const {
    // An index outside the row's values leaves the text as it was.
    if (index < 0 || index >= miCount) return;
    mValueText.SetText(mahValues[index]);
}

// Lays the row out from right to left, so each position depends on the one before it. With markers
// 0.05 wide and a value text 0.2 wide, the right marker lands at 0.95, the text at 0.95 - 0.02 -
// 0.2 = 0.73 and the left marker at 0.73 - 0.02 - 0.05 = 0.66. The pages call it each time they
// are shown.
void HUDMultiValueControl::DoLayout() const {
    mRightMarker.SetPosX(1.0f - mRightMarker.GetWidth());
    // The widest value string, measured in the value text itself.
    float widest = 0.0f;
    if (gpAPIString != nullptr && gpAPIHUD != nullptr) {
        for (int i = 0; i < miCount; ++i) {
            char16_t text[128] = {};
            gpAPIString->GetUnformattedWString(text, 128, mahValues[i]);
            const float w = gpAPIHUD->TextWndGetStringWidth(mValueText.GetHandle(), text);
            widest = w > widest ? w : widest;
        }
    }
    // The measured width is used as a fraction of the text window's present width: a window 0.4
    // wide whose widest string measures 0.5 becomes 0.2 wide. Sizing for the widest value keeps
    // the left marker still when the value changes.
    const float width = mValueText.GetWidth() * widest;
    // With no values, or without the string or HUD interface, the widest stays 0; the old width is
    // then kept so that the text does not collapse to nothing.
    if (width > 0.0f) mValueText.SetWidth(width);
    mValueText.SetPosX(mRightMarker.GetPosX() - 0.02f - mValueText.GetWidth());
    mLeftMarker.SetPosX(mValueText.GetPosX() - 0.02f - mLeftMarker.GetWidth());
}

void HUDMultiValueControl::Destroy() {
    mValueText.Destroy();
    mRightMarker.Destroy();
    mLeftMarker.Destroy();
    mLabel.Destroy();
    mRoot.Destroy();
}

// ---------------------------------------------------------------------------------------------
// Audio page

AudioOptionsWindowComponent::~AudioOptionsWindowComponent() { Destroy(); }

// A NaN volume counts as full volume and has to be caught before the clamp, which would let it
// through. Other values are limited: 1.4 becomes 1.0 and -0.2 becomes 0.0.
float AudioOptionsWindowComponent::ReadVolume(float v) { return std::isnan(v) ? 1.0f : OptClamp01(v); }

// Takes effect at once and also overwrites the value kept in AudioManager. The page calls this
// while the slider moves, so cancelling has to apply the old volume again.
void AudioOptionsWindowComponent::ApplySFXVolume(float v) {
    AudioManager::smfUserSFXVolume = v;
    if (gpAPIAudio != nullptr) gpAPIAudio->SetAmbianceVolume(v);
    OptCategory(kOptCategorySFX, v);
}

void AudioOptionsWindowComponent::ApplyMusicVolume(float v) {
    AudioManager::smfUserMusicVolume = v;
    if (gpAPIAudio != nullptr) gpAPIAudio->SetMusicVolume(v);
    OptCategory(kOptCategoryMusic, v);
}

// Unlike the other two volumes, voice has no direct audio call beside it and acts through its
// category alone.
void AudioOptionsWindowComponent::ApplyVoiceVolume(float v) {
    AudioManager::smfUserVOVolume = v;
    OptCategory(kOptCategoryVoice, v);
}

// Reads 32-bit word number index of the test sound block, or kOptNone when the block is absent or
// too short. Word 3 occupies bytes 12 to 15 and so needs a size of at least 16.
uint32_t AudioOptionsWindowComponent::BlockWord(uint32_t index) const {
    if (mpTestSoundBlock == nullptr || (index + 1) * 4 > muiTestSoundBlockSize) return kOptNone;
    uint32_t v;
    // Copied bytewise because the block is a plain byte pointer with no promise of alignment.
    std::memcpy(&v, mpTestSoundBlock + index * 4, 4);
    return v;
}

void AudioOptionsWindowComponent::Create() {
    mSFXSlider.Initialize();
    mSFXSlider.SetLabel(OptString(0x4BB38A93u));
    mSFXSlider.SetParent(HUD(0xBD8522D4u));
    mMusicSlider.Initialize();
    mMusicSlider.SetLabel(OptString(0xFCF4AC73u));
    mMusicSlider.SetParent(HUD(0xD4DBDECDu));
    mVoiceSlider.Initialize();
    mVoiceSlider.SetLabel(OptString(0x26956A3Cu));
    mVoiceSlider.SetParent(HUD(0x1243BE3Au));
    for (const HUDSliderControl* slider : {&mSFXSlider, &mMusicSlider, &mVoiceSlider}) slider->SetVisible(true);
    const uint32_t values[2] = {kOptValueOff, kOptValueOn};
    StringHandle strings[2];
    OptStrings(values, strings, 2);
    mSubtitles.Initialize(strings, 2);
    mSubtitles.SetLabel(OptString(0xDC483FD6u));
    mSubtitles.SetParent(HUD(0xB44F45F3u));
    mSubtitles.SetVisible(true);
    // The test sounds' block: its words from the block's start (word 0 its size).
    mpTestSoundBlock = nullptr;
    muiTestSoundBlockSize = 0;
    const ResourceHandle block = OptFind(21, kTestSoundBlockCRC);
    // A missing block is allowed: the pointer stays null, and the page then works without slider
    // ticks, test voice or music preview.
    GLParamBlock* pb = block != kOptNone && gpAPIResource != nullptr ? gpAPIResource->GetParamBlock(block) : nullptr;
    if (pb != nullptr && pb->GetData() != nullptr) {
        // Points straight into the resource's data. The page does not own it, and Destroy frees
        // nothing here.
        mpTestSoundBlock = static_cast<const uint8_t*>(pb->GetData());
        muiTestSoundBlockSize = pb->GetSize();
    }
    miTestSoundPlayCount = 0;
    mhPreviewMusicStatus = kOptNone;
    mhTestSound = kOptNone;
    // Word 3 names the test voice cue to start with; CountTestSoundPlayed later changes to word 5.
    // It must be read after the block pointer and size are set, or BlockWord returns kOptNone.
    muiCurrentTestVoiceCue = BlockWord(3);
}

void AudioOptionsWindowComponent::Destroy() {
    // Gives the preview music back if the page goes away with the music row selected; without a
    // held status the call does nothing, so running Destroy again from the destructor does not
    // remove it twice.
    ReleaseMusicStatus();
    mSFXSlider.Destroy();
    mMusicSlider.Destroy();
    mVoiceSlider.Destroy();
    mSubtitles.Destroy();
}

void AudioOptionsWindowComponent::Initialize(bool callerOwned) {
    InitializePage(callerOwned, 0xFAF84C30u, 0x2707B2B7u);
    mbChanged = false;
}

void AudioOptionsWindowComponent::NotifyActive(bool active) {
    if (active) OptHelpMask(0, 0xC0020);
}

void AudioOptionsWindowComponent::NotifyVisible(bool visible) {
    BaseWindowComponent::NotifyVisible(visible);
    if (!visible) return;
    // The entry copies are what Back restores. They are taken anew at each showing, before any
    // slider can move, and have passed ReadVolume, so a NaN is restored as 1.0.
    mfEntrySFX = mfSFX = ReadVolume(AudioManager::smfUserSFXVolume);
    mfEntryMusic = mfMusic = ReadVolume(AudioManager::smfUserMusicVolume);
    mfEntryVoice = mfVoice = ReadVolume(AudioManager::smfUserVOVolume);
    mSFXSlider.SetValue(mfSFX);
    mMusicSlider.SetValue(mfMusic);
    mVoiceSlider.SetValue(mfVoice);
    mSubtitles.DoLayout();
    // The stored handle is a request to hide subtitles, so the sense is reversed: no handle means
    // subtitles are on.
    mbSubtitles = GameManager::smuiHideSubtitles == kOptNone;
    mSubtitles.SetSelectedIndex(mbSubtitles ? 1 : 0);
    SelectionUpdate();
}

// Counts a test voice that ended or was cut off by a row change. When the count reaches word 7,
// the cue changes from word 3 to word 5: with 3 in word 7, the fourth play uses the new cue. If
// that word is unreadable it converts to -1, which a count rising from 0 does not meet.
void AudioOptionsWindowComponent::CountTestSoundPlayed() {
    ++miTestSoundPlayCount;
    if (miTestSoundPlayCount == int(BlockWord(7))) muiCurrentTestVoiceCue = BlockWord(5);
}

// Does nothing when no test voice is playing. count is true for a row change, where the
// interrupted play still counts, and false when the page is closing.
void AudioOptionsWindowComponent::StopTestSound(bool count) {
    if (mpTestSoundBlock == nullptr || mhTestSound == kOptNone) return;
    if (gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhTestSound, 0);
    mhTestSound = kOptNone;
    if (count) CountTestSoundPlayed();
}

void AudioOptionsWindowComponent::ReleaseMusicStatus() {
    // Clearing the handle afterwards makes repeated calls harmless; Update, SelectionUpdate and
    // Destroy all rely on that.
    if (mhPreviewMusicStatus == kOptNone) return;
    AudioManager::RemoveMusicStatus(mhPreviewMusicStatus);
    mhPreviewMusicStatus = kOptNone;
}

// Brings colours and sounds in line with miRow. It also runs when a vertical press at the first or
// last row moves nothing, so each step here has to stand being repeated.
void AudioOptionsWindowComponent::SelectionUpdate() {
    mSFXSlider.SetSelected(miRow == kRow_SFX);
    mMusicSlider.SetSelected(miRow == kRow_Music);
    mVoiceSlider.SetSelected(miRow == kRow_Voice);
    mSubtitles.SetStyle(miRow == kRow_Subtitles ? kHUDMultiValue_Selected : kHUDMultiValue_Normal);
    if (mpTestSoundBlock == nullptr) return;
    StopTestSound(true);
    if (miRow == kRow_Music) {
        // Without this test a repeated call on the music row would add a second status and lose
        // the handle of the first, which could then not be removed.
        if (mhPreviewMusicStatus == kOptNone) {
            AudioManagerMusicStatusData status;
            status.uiKind = AudioManagerMusicStatusData::kPlay;
            status.uiMusicCRC = AudioManager::smuiCurrentMusic;
            status.fFadeIn = 0.3f;
            status.fFadeOut = 0.3f;
            mhPreviewMusicStatus = AudioManager::AddMusicStatus(status, 17);
        }
    } else {
        ReleaseMusicStatus();
    }
}

// Sets page values, knobs and live audio together so that they cannot drift apart. It leaves
// mbChanged alone, so the caller decides whether this counts as an edit.
void AudioOptionsWindowComponent::SetAllVolumes(float sfx, float music, float voice) {
    mfSFX = sfx;
    mfMusic = music;
    mfVoice = voice;
    mSFXSlider.SetValue(sfx);
    mMusicSlider.SetValue(music);
    mVoiceSlider.SetValue(voice);
    ApplySFXVolume(sfx);
    ApplyMusicVolume(music);
    ApplyVoiceVolume(voice);
}

// Runs one frame of input and returns true when the page is done, with mucResult already set.
// Select is tested before Back, so it wins if both are pressed. Volumes are heard as they change,
// while the subtitle choice waits for Select.
bool AudioOptionsWindowComponent::Update(float dt) {
    const uint32_t players = muiPlayerMask;
    if (OptPressed(players, kOptInSelect)) {
        StopTestSound(false);
        // mbChanged records that something was touched, not that a value differs: switching
        // subtitles off and on again still reports a change.
        if (!mbChanged) {
            mucResult = kOptionResult_Unchanged;
        } else {
            mucResult = kOptionResult_Changed;
            if (mbSubtitles) {
                // At most one hide request is held. Its handle lives in GameManager rather than in
                // the page, so the choice outlasts the page and a later visit can remove it.
                if (GameManager::smuiHideSubtitles != kOptNone)
                    HUDManager::RemoveForceHUDAction(0xF0000004u, GameManager::smuiHideSubtitles);
                GameManager::smuiHideSubtitles = kOptNone;
            } else if (GameManager::smuiHideSubtitles == kOptNone) {
                GameManager::smuiHideSubtitles = HUDManager::AddForceHUDAction(0xF0000004u, kHUDForce_Hide, 20);
            }
        }
        VK_LOG("gamehud", "volume music %.2f sfx %.2f voice %.2f", double(AudioManager::smfUserMusicVolume),
               double(AudioManager::smfUserSFXVolume), double(AudioManager::smfUserVOVolume));
        ReleaseMusicStatus();
        OptCue(kOptCueConfirm);
        return true;
    }
    if (OptPressed(players, kOptInBack)) {
        mucResult = kOptionResult_Cancelled;
        StopTestSound(false);
        // The volumes were applied while the sliders moved, so they must be put back. Subtitles
        // need no undo, because nothing outside the page has changed yet.
        SetAllVolumes(mfEntrySFX, mfEntryMusic, mfEntryVoice);
        OptCue(kOptCueCancel);
        ReleaseMusicStatus();
        miTestSoundPlayCount = 0;
        muiCurrentTestVoiceCue = BlockWord(3);
        return true;
    }
    // Resets to full volumes and subtitles on, then carries on with the frame. The entry volumes
    // are untouched, so Back can still undo the reset.
    if (OptPressed(players, kOptInSecond)) {
        ReleaseMusicStatus();
        muiCurrentTestVoiceCue = BlockWord(3);
        miTestSoundPlayCount = 0;
        SetAllVolumes(1.0f, 1.0f, 1.0f);
        mbSubtitles = true;
        mSubtitles.SetSelectedIndex(1);
        OptCue(kOptCueConfirm);
        mbChanged = true;
    }
    const float v = OptAxis(players, kOptInHorizontal);
    // Dead zone: a stick resting at 0.05 moves nothing and does not mark the page as changed.
    const bool moved = v > 0.1f || v < -0.1f;
    if (miRow == kRow_SFX && moved) {
        const float raw = mfSFX + v * dt;
        // The unclamped value decides about the tick, so pushing on at the top is silent: 1.0 +
        // 0.5 * 0.016 = 1.008 plays nothing, while the volume is clamped back to 1.0.
        if (raw <= 1.0f && mpTestSoundBlock != nullptr) {
            // Word 4 is the tick for raising the volume, word 6 the one for lowering it.
            const ResourceHandle tick = OptFind(12, BlockWord(v > 0.0f ? 4 : 6));
            if (tick != kOptNone && gpAPIAudio != nullptr) gpAPIAudio->PlayCueOnce(tick);
        }
        mfSFX = OptClamp01(raw);
        mSFXSlider.SetValue(mfSFX);
        ApplySFXVolume(mfSFX);
        mbChanged = true;
    } else if (miRow == kRow_Music && moved) {
        // No tick here: the preview music started by SelectionUpdate already lets the player hear
        // the change.
        mfMusic = OptClamp01(mfMusic + v * dt);
        mMusicSlider.SetValue(mfMusic);
        ApplyMusicVolume(mfMusic);
        mbChanged = true;
    } else if (miRow == kRow_Voice && moved) {
        const float raw = mfVoice + v * dt;
        // mhTestSound keeps test voices from overlapping: while the slider is held, a new one
        // starts only after HandleMsgCueEnd or StopTestSound has cleared the handle.
        if (raw <= 1.0f && mpTestSoundBlock != nullptr && mhTestSound == kOptNone && gpAPIAudio != nullptr &&
            gpAPIGameObj != nullptr) {
            PlayCueExParams p;
            p.hCue = OptFind(12, muiCurrentTestVoiceCue);
            p.hObject = gpAPIGameObj->FindGameObjFromCRC(264, kTestSpeakerCRC);
            p.hNotify = HUDWindowManager::smhMyID;
            if (p.hCue != kOptNone) mhTestSound = gpAPIAudio->PlayCueEx(p);
        }
        mfVoice = OptClamp01(raw);
        mVoiceSlider.SetValue(mfVoice);
        ApplyVoiceVolume(mfVoice);
        mbChanged = true;
    } else if (miRow == kRow_Subtitles && OptPressed(players, kOptInHorizontal)) {
        // With just two values, a press in either direction is the same switch.
        mbSubtitles = !mbSubtitles;
        mSubtitles.SetSelectedIndex(mbSubtitles ? 1 : 0);
        OptCue(kOptCueToggle);
        mbChanged = true;
    }
    if (OptPressed(players, kOptInVertical)) {
        const float dir = OptAxis(players, kOptInVertical);
        // The menu's vertical axis is positive downwards here: down moves to the next row.
        if (dir > 0.0f) {
            // The sound is decided before the clamp below: from row 3 down, miRow + 1 is 4, so no
            // cue plays and the row returns to 3.
            if (miRow + 1 < 4) OptCue(kOptCueRowDown);
            ++miRow;
        } else {
            if (miRow - 1 >= 0) OptCue(kOptCueRowUp);
            --miRow;
        }
        miRow = miRow < 0 ? 0 : (miRow > 3 ? 3 : miRow);
        SelectionUpdate();
    }
    return false;
}

void AudioOptionsWindowComponent::HandleMsgCueEnd(void* data) {
    if (data == nullptr) return;
    CueEnd_MsgData end;
    std::memcpy(&end, data, sizeof end);
    // Only reason 0 counts as a finished play. For a voice cut short by StopTestSound, the handle
    // and the count have been dealt with there, so counting it here too would reach the cue change
    // too early.
    if (end.uiReason != 0) return;
    mhTestSound = kOptNone;
    CountTestSoundPlayed();
}

// ---------------------------------------------------------------------------------------------
// Game page

void GameOptionsWindowComponent::Create() {
    mbCreated = true;
    const uint32_t onOff[2] = {kOptValueOff, kOptValueOn};
    const uint32_t invert[2] = {kOptValueNormal, kOptValueInverted};
    StringHandle strings[2];
    OptStrings(onOff, strings, 2);
    mFirstOption.Initialize(strings, 2);
    mFirstOption.SetParent(HUD(0x17AC4596u));
    mFirstOption.SetLabel(OptString(0x2B28CC30u));
    // The same array is refilled safely because Initialize copied the first pair into its row.
    // Both camera rows share this second pair.
    OptStrings(invert, strings, 2);
    mCameraY.Initialize(strings, 2);
    mCameraY.SetParent(HUD(0x1B92F010u));
    mCameraY.SetLabel(OptString(0x5F6D6809u));
    mCameraX.Initialize(strings, 2);
    mCameraX.SetParent(HUD(0xDA1C2FD0u));
    mCameraX.SetLabel(OptString(0x9EE3B7C9u));
    for (const HUDMultiValueControl* c : {&mFirstOption, &mCameraY, &mCameraX}) c->SetVisible(true);
}

void GameOptionsWindowComponent::Destroy() {
    mFirstOption.Destroy();
    mCameraY.Destroy();
    mCameraX.Destroy();
}

void GameOptionsWindowComponent::Initialize(bool callerOwned) {
    InitializePage(callerOwned, 0x59D24E22u, 0x405B7A8Du);
    mbChanged = false;
    // A first guess at the starting row; NotifyVisible moves it on to row 1 if the first option
    // turns out to be disabled.
    miRow = mbCreated ? 0 : 1;
    mbFirstOptionRefresh = false;
}

void GameOptionsWindowComponent::NotifyActive(bool active) {
    if (active) OptHelpMask(0, 0xC0020);
}

void GameOptionsWindowComponent::NotifyVisible(bool visible) {
    BaseWindowComponent::NotifyVisible(visible);
    if (!visible) return;
    if (mbCreated) {
        mFirstOption.DoLayout();
        mbFirstOption = mcFirstOptionInitial != 0;
        mFirstOption.SetSelectedIndex(mbFirstOption ? 1 : 0);
    }
    // The camera choices are read again at each showing, so edits left over from a cancelled visit
    // disappear.
    mbCameraYInverted = GameManager::smbCameraYAxisInverted != 0;
    mbCameraXInverted = GameManager::smbCameraXAxisInverted != 0;
    mCameraY.DoLayout();
    mCameraX.DoLayout();
    mCameraY.SetSelectedIndex(mbCameraYInverted ? 1 : 0);
    mCameraX.SetSelectedIndex(mbCameraXInverted ? 1 : 0);
    // The selection never rests on the first row while that row is disabled.
    if (miRow == 0 && !(mbCreated && mbFirstOptionEnabled)) miRow = 1;
    SelectionUpdate();
}

// Update calls this every frame, so a first option that is enabled or disabled while the page is
// open changes its look without a key press.
void GameOptionsWindowComponent::SelectionUpdate() {
    if (mbFirstOptionEnabled) {
        mFirstOption.SetStyle(miRow == 0 ? kHUDMultiValue_Selected : kHUDMultiValue_Normal);
        // Update raises this flag while the option is disabled; the first pass after it is enabled
        // again then redraws the value once instead of every frame.
        if (mbFirstOptionRefresh) {
            mFirstOption.SetSelectedIndex(mbFirstOption ? 1 : 0);
            mbFirstOptionRefresh = false;
        }
    } else {
        mFirstOption.SetStyle(kHUDMultiValue_Disabled);
        // Disabling also drops the value, so an option that was on comes back as off when it is
        // enabled again.
        mbFirstOption = false;
        mFirstOption.SetSelectedIndex(0);
    }
    mCameraY.SetStyle(miRow == 1 ? kHUDMultiValue_Selected : kHUDMultiValue_Normal);
    mCameraX.SetStyle(miRow == 2 ? kHUDMultiValue_Selected : kHUDMultiValue_Normal);
}

bool GameOptionsWindowComponent::Update(float) {
    const uint32_t players = muiPlayerMask;
    if (!mbFirstOptionEnabled) mbFirstOptionRefresh = true;
    if (OptPressed(players, kOptInSelect)) {
        if (!mbChanged) {
            mucResult = kOptionResult_Unchanged;
        } else {
            mucResult = kOptionResult_Changed;
            // The camera choices reach GameManager here and nowhere else on this page, which is
            // why Back below has nothing to restore.
            GameManager::smbCameraYAxisInverted = mbCameraYInverted ? 1 : 0;
            GameManager::smbCameraXAxisInverted = mbCameraXInverted ? 1 : 0;
        }
        OptCue(kOptCueConfirm);
        return true;
    }
    if (OptPressed(players, kOptInBack)) {
        mucResult = kOptionResult_Cancelled;
        OptCue(kOptCueCancel);
        return true;
    }
    if (OptPressed(players, kOptInSecond)) {
        // The vertical axis goes back to a default kept in GameManager, while the horizontal one
        // goes to normal. The first option is left alone, and nothing is stored until Select.
        mbCameraYInverted = GameManager::smbCameraYAxisInvertedDefault != 0;
        mbCameraXInverted = false;
        mCameraY.SetSelectedIndex(mbCameraYInverted ? 1 : 0);
        mCameraX.SetSelectedIndex(0);
        mbChanged = true;
        OptCue(kOptCueConfirm);
    }
    if (OptPressed(players, kOptInVertical)) {
        const int dir = OptAxis(players, kOptInVertical) > 0.0f ? 1 : -1;
        if (miRow + dir >= 0 && miRow + dir <= 2) OptCue(dir > 0 ? kOptCueRowDown : kOptCueRowUp);
        miRow += dir;
        miRow = miRow < 0 ? 0 : (miRow > 2 ? 2 : miRow);
    }
    // Must come after the row move and before the switch below: going up from row 1 gives row 0,
    // and with the first option disabled this returns to 1 before any row is drawn or changed.
    if (miRow == 0 && !(mbCreated && mbFirstOptionEnabled)) miRow = 1;
    SelectionUpdate();
    if (OptPressed(players, kOptInHorizontal)) {
        if (miRow == 0 && mbCreated && mbFirstOptionEnabled) {
            mbFirstOption = !mbFirstOption;
            mFirstOption.SetSelectedIndex(mbFirstOption ? 1 : 0);
        } else if (miRow == 1) {
            mbCameraYInverted = !mbCameraYInverted;
            mCameraY.SetSelectedIndex(mbCameraYInverted ? 1 : 0);
        } else if (miRow == 2) {
            mbCameraXInverted = !mbCameraXInverted;
            mCameraX.SetSelectedIndex(mbCameraXInverted ? 1 : 0);
        }
        OptCue(kOptCueToggle);
        mbChanged = true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Difficulty page

bool DifficultyOptionsWindowComponent::IsHardestUnlocked() {
    // (1 << 17) - 1 is 0x1FFFF, the lowest 17 bits. All of them must be set, so one missing bit
    // keeps the hardest difficulty locked; higher bits are ignored.
    constexpr uint32_t kSessions = (1u << 17) - 1;
    return (GameManager::smCompletedLevels[1] & kSessions) == kSessions;
}

void DifficultyOptionsWindowComponent::Create() {
    // The index in maItems is the difficulty value itself, since ShowSelection compares it with
    // muiSelected; reordering these lines would highlight the wrong item.
    maItems[0].Init(0x40A56FEBu);
    maItems[1].Init(0xBDA291A1u);
    maItems[2].Init(0x0D4441DFu);
    mLocked.Init(0x4F2E1A54u);
    mUnlocked.Init(0xAD9C53D5u);
}

void DifficultyOptionsWindowComponent::Initialize(bool callerOwned) {
    InitializePage(callerOwned, 0x1C9C53A5u, 0x5E90B151u);
    // A stored difficulty above the hardest falls back to 1, so muiSelected starts on an existing
    // item.
    muiSelected = GameManager::smuiGameplayDifficulty <= kHardest ? GameManager::smuiGameplayDifficulty : 1;
}

void DifficultyOptionsWindowComponent::NotifyActive(bool active) {
    if (active) OptHelpMask(0, 0x40020);
}

// Redraws all three items, so the previous selection is cleared without having to be remembered.
void DifficultyOptionsWindowComponent::ShowSelection() const {
    for (uint32_t i = 0; i < 3; ++i) {
        if (i == muiSelected) maItems[i].SetFlag(0x40);
        else maItems[i].ClearFlag(0x40);
        maItems[i].SetColor(i == muiSelected ? OptionColors::kSelected : OptionColors::kNormal, false);
    }
}

void DifficultyOptionsWindowComponent::NotifyVisible(bool visible) {
    BaseWindowComponent::NotifyVisible(visible);
    if (!visible) return;
    // Worked out once per showing and kept; Update uses this copy both for the refusal and for the
    // button help.
    mbHardestUnlocked = IsHardestUnlocked();
    mLocked.SetVisible(!mbHardestUnlocked);
    mUnlocked.SetVisible(mbHardestUnlocked);
    ShowSelection();
}

bool DifficultyOptionsWindowComponent::Update(float) {
    const uint32_t players = muiPlayerMask;
    if (OptPressed(players, kOptInSelect)) {
        // The locked difficulty can be selected and looked at but not confirmed: the refusal cue
        // plays and false keeps the page open.
        if (muiSelected == kHardest && !mbHardestUnlocked) {
            OptCue(kOptCueRefused);
            return false;
        }
        // Kept before the overwrite below, because the messages further down depend on which
        // difficulty is being left.
        const uint32_t old = GameManager::smuiGameplayDifficulty;
        if (muiSelected == old) {
            mucResult = kOptionResult_Unchanged;
        } else {
            GameManager::smuiGameplayDifficulty = muiSelected;
            if (gpAPILogic != nullptr) gpAPILogic->SetMultiValueState(0, muiSelected);
            // Follows the lowest difficulty and does not rise again: with 1 stored, choosing 0
            // makes it 0, and choosing 2 later leaves it at 0.
            if (int32_t(muiSelected) < GameManager::smiLowestDifficultyInSession)
                GameManager::smiLowestDifficultyInSession = int32_t(muiSelected);
            mucResult = kOptionResult_Changed;
            if (gpAPILogic != nullptr) {
                GetObjParams query;
                query.muiFlags = 0x102;
                query.muiIdentifier = 0x40;
                // The new difficulty differs from the old one here, so at most one of the on and
                // off messages goes out; a change between the two easier settings sends neither.
                if (muiSelected == kHardest)
                    gpAPILogic->SendMessage(0x80000004u, &query, GameMessages::kMsg_HardestDifficultyOn, nullptr);
                if (old == kHardest)
                    gpAPILogic->SendMessage(0x80000004u, &query, GameMessages::kMsg_HardestDifficultyOff, nullptr);
                // A running challenge is told about a change to any difficulty other than 1;
                // without a challenge control there is nobody to tell.
                if (muiSelected != 1 && GameManager::smhCurrentChallengeControl != kInvalidGameObjHandle)
                    gpAPILogic->SendMessage(GameManager::smhCurrentChallengeControl, nullptr,
                                            GameMessages::kMsg_ChallengeDifficultyChanged, nullptr);
            }
        }
        OptCue(kOptCueConfirm);
        return true;
    }
    if (OptPressed(players, kOptInBack)) {
        mucResult = kOptionResult_Cancelled;
        OptCue(kOptCueCancel);
        return true;
    }
    if (OptPressed(players, kOptInHorizontal)) {
        if (OptAxis(players, kOptInHorizontal) > 0.0f) {
            // The selection stops at both ends instead of wrapping round. It stays inside the page
            // until Select, so Back has nothing to undo.
            if (muiSelected < kHardest) ++muiSelected;
            OptCue(kOptCueRowUp);
        } else {
            if (muiSelected > 0) --muiSelected;
            OptCue(kOptCueRowDown);
        }
        ShowSelection();
        // On the locked hardest difficulty the 0x20 bit is left out of the help mask, matching the
        // refusal of Select above; moving off it puts the bit back.
        OptHelpMask(0, muiSelected == kHardest && !mbHardestUnlocked ? 0x40000 : 0x40020);
    }
    return false;
}
