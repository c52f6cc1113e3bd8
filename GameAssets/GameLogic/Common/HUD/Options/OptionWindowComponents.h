// The options pages, modal window components of the options screen: the audio page (three
// volume sliders applied live, with tick and test-voice sounds, and a subtitles switch applied on
// select), the game page (camera axis inversion, applied on select) and the difficulty page
// (three levels, the hardest locked until sessions 0 to 16 are completed on the normal level).
// Each reports 0 (confirmed with changes), 1 (confirmed without) or 2 (cancelled) as the value of
// its window result (kind 4); 3 until it closes. The slider and the multi-value row are copies of
// template windows of the HUD package. Main thread.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

enum HUDMultiValueControlStyle_e : uint32_t {
    kHUDMultiValue_Normal = 0,
    kHUDMultiValue_Selected = 1,
    kHUDMultiValue_Disabled = 2,
};

enum OptionResult_e : uint8_t {
    kOptionResult_Changed = 0,
    kOptionResult_Unchanged = 1,
    kOptionResult_Cancelled = 2,
    kOptionResult_Pending = 3,
};

namespace OptionColors {
constexpr RGBA kNormal{135, 135, 135, 255};
constexpr RGBA kSelected{230, 220, 220, 255};
constexpr RGBA kDisabled{135, 135, 135, 62};
}  // namespace OptionColors

namespace OptionsUtil {
// Plays the sound cue of that name CRC once (nothing when there is none).
void PlayCue(uint32_t crc);
// kMsg_SetButtonHelpMask {layer, mask} to the button help bar.
void SetHelpMask(uint8_t layer, uint32_t mask);
}  // namespace OptionsUtil

// What the three pages share: the result code sent as the window's result (kind 4), the title
// and the content window.
class OptionsPageComponent : public BaseWindowComponent {
public:
    void SendResult(uint32_t windowId, GameObjHandle requester) override;
    uint8_t mucResult = kOptionResult_Pending;

protected:
    // Base set-up with the input mask only (the pages do not pause the game themselves).
    void InitializePage(bool callerOwned, uint32_t titleCRC, uint32_t contentCRC);
};

class HUDSliderControl {
public:
    void Initialize();
    void SetVisible(bool visible) const;
    void SetSelected(bool selected) const;
    void SetLabel(StringHandle text, ...) const;
    void SetValue(float v) const;
    void SetParent(const HUD& parent) const;
    void Destroy();
    // Where the knob sits for a value (tests).
    float KnobX(float v) const { return mfMinKnobX + (mfMaxKnobX - mfMinKnobX) * v; }
    const HUD& Knob() const { return mKnob; }
    const HUD& Root() const { return mRoot; }

private:
    HUD mRoot;
    HUD mLabel;
    HUD mDecoration1;
    HUD mDecoration2;
    HUD mTrack;
    HUD mKnob;
    float mfMinKnobX = 0.0f;
    float mfMaxKnobX = 1.0f;
};

class HUDMultiValueControl {
public:
    static constexpr int kMaxValues = 8;
    void Initialize(const StringHandle* values, int count);
    void SetVisible(bool visible) const;
    void SetParent(const HUD& parent) const;
    void SetLabel(StringHandle text, ...) const;
    void SetStyle(HUDMultiValueControlStyle_e style) const;
    void SetSelectedIndex(int index) const;
    void DoLayout() const;
    void Destroy();
    const HUD& Label() const { return mLabel; }
    const HUD& ValueText() const { return mValueText; }

private:
    HUD mRoot;
    HUD mLabel;
    HUD mLeftMarker;
    HUD mRightMarker;
    HUD mValueText;
    StringHandle mahValues[kMaxValues] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                          0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int miCount = 0;
};

class AudioOptionsWindowComponent : public OptionsPageComponent {
public:
    enum Row_e : int { kRow_SFX = 0, kRow_Voice = 1, kRow_Music = 2, kRow_Subtitles = 3 };
    static constexpr uint32_t kTestSoundBlockCRC = 0xA19AFDC2u;
    static constexpr uint32_t kTestSpeakerCRC = 0x9E823FC6u;

    ~AudioOptionsWindowComponent() override;
    void Create();
    void Initialize(bool callerOwned);
    void NotifyActive(bool active) override;
    void NotifyVisible(bool visible) override;
    bool Update(float dt) override;
    void HandleMsgCueEnd(void* data) override;
    void Destroy();

    // The three user volumes, each applied to its audio channel and category.
    static void ApplySFXVolume(float v);
    static void ApplyMusicVolume(float v);
    static void ApplyVoiceVolume(float v);
    // A user volume read for the page: clamped to 0..1 (NaN reads as 1).
    static float ReadVolume(float v);

    bool mbChanged = false;
    float mfEntrySFX = 1.0f, mfEntryMusic = 1.0f, mfEntryVoice = 1.0f;
    const uint8_t* mpTestSoundBlock = nullptr;
    uint32_t muiTestSoundBlockSize = 0;
    float mfSFX = 1.0f, mfMusic = 1.0f, mfVoice = 1.0f;
    bool mbSubtitles = true;
    uint32_t mhTestSound = 0xFFFFFFFFu;
    int miRow = kRow_SFX;
    int miTestSoundPlayCount = 0;
    uint32_t muiCurrentTestVoiceCue = 0xFFFFFFFFu;
    uint32_t mhPreviewMusicStatus = 0xFFFFFFFFu;
    HUDSliderControl mSFXSlider;
    HUDSliderControl mMusicSlider;
    HUDSliderControl mVoiceSlider;
    HUDMultiValueControl mSubtitles;

private:
    uint32_t BlockWord(uint32_t index) const;
    void SelectionUpdate();
    void StopTestSound(bool count);
    void CountTestSoundPlayed();
    void ReleaseMusicStatus();
    void SetAllVolumes(float sfx, float music, float voice);
};

class GameOptionsWindowComponent : public OptionsPageComponent {
public:
    void Create();
    void Initialize(bool callerOwned);
    void NotifyActive(bool active) override;
    void NotifyVisible(bool visible) override;
    bool Update(float dt) override;
    void Destroy();

    bool mbChanged = false;
    int8_t mcFirstOptionInitial = 0;
    bool mbFirstOption = false;
    bool mbCameraYInverted = false;
    bool mbCameraXInverted = false;
    int miRow = 1;
    HUDMultiValueControl mFirstOption;
    HUDMultiValueControl mCameraY;
    HUDMultiValueControl mCameraX;
    bool mbCreated = false;
    bool mbFirstOptionEnabled = false;
    bool mbFirstOptionRefresh = false;

private:
    void SelectionUpdate();
};

class DifficultyOptionsWindowComponent : public OptionsPageComponent {
public:
    static constexpr uint32_t kHardest = 2;
    void Create();
    void Initialize(bool callerOwned);
    void NotifyActive(bool active) override;
    void NotifyVisible(bool visible) override;
    bool Update(float dt) override;
    // True when sessions 0 to 16 are completed on difficulty 1.
    static bool IsHardestUnlocked();

    HUD maItems[3];
    HUD mLocked;
    HUD mUnlocked;
    uint32_t muiSelected = 1;
    bool mbHardestUnlocked = false;

private:
    void ShowSelection() const;
};
