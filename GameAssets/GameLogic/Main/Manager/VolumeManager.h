// The volume categories' fades: requests (modifiers) name an audio category, a target given as a
// gain or in decibels, fade times and a fade curve; the modifiers of one category multiply. The
// manager object updates only while some modifier still fades, in real frame time (also while
// the game is paused), and sleeps otherwise until kMsg_VolumeWake, which every new modifier and
// every removal send. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class VolumeManager : public BaseLogic {
public:
    static constexpr uint32_t kMaxModifiers = 30;
    static constexpr uint32_t kMaxCategories = 30;
    static constexpr uint32_t kNoModifier = 0xFFFFFFFFu;
    static constexpr uint32_t kGroupMask = 0x4002;

    enum VolumeModifierTypes_e : uint32_t { kModifier_Category = 0 };
    enum Fade_e : uint32_t { kFade_Decibel = 0, kFade_Linear = 1, kFade_None = 2 };
    // Gain (0), or decibels (any other value).
    enum VolumeType_e : uint32_t { kVolume_Gain = 0, kVolume_Decibel = 1, kVolume_None = 2 };

    struct VolumeModifier {
        uint32_t hCategory;  // -1: free
        float fTarget;
        float fFadeTime;
        float fFadeOutTime;
        float fCurrent;
        float fStart;
        float fElapsed;
        bool bFadingOut;
        uint32_t uiSlot;     // its category's entry in smNewCatVolumes
        uint8_t ucFree;      // 255 free, 0 in use
        uint32_t uiFadeType;
        uint32_t uiVolumeType;
    };
    struct NewVolume {
        uint32_t hCategory;  // -1: free
        float fGain;
    };

    explicit VolumeManager(void* paramData);
    ~VolumeManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The modifier's index 0..29, or kNoModifier (an unsupported type, category -1, no free
    // modifier or category entry).
    static uint32_t AddVolumeModifier(uint32_t type, float value, float fadeIn, float fadeOut, uint32_t category,
                                      uint32_t volumeType, uint32_t fadeType);
    // Starts the modifier's return to gain 1.0 (over its fade-out time when `fade`, else at the
    // next update), freeing it at the end.
    static void RemoveVolumeModifier(uint32_t type, uint32_t index, bool fade);
    // One update of every modifier and category (also what the manager's state runs).
    static void UpdateCategories(float dt);
    // Every category in use back to 1.0 at once; all modifiers freed (the category entries stay).
    static void ResetAllCategories();
    // A gain of a value of that volume type (-100 dB and below: 0).
    static float GainOf(float value, uint32_t volumeType);

    static VolumeModifier smCatModifiers[kMaxModifiers];
    static NewVolume smNewCatVolumes[kMaxCategories];
    static bool smbUpdateCategories;
    static uint32_t smuiRegisteredCategories;
    static GameObjHandle smhHandle;

private:
    void UpdateVolume(float dt);
};
