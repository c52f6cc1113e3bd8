// The life cycle the collectible HUD elements share (essence counter, hidden-collectible counter
// and hint panel): Disabled, sliding In from the right edge, Active, sliding Out; the show and
// hold messages, the HUD manager's display messages and the slide-in's sound. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

class HUDCollectibleElement : public BaseLogic {
public:
    enum State : uint32_t { kDisabled = 0, kIn = 1, kActive = 2, kOut = 3, kStateCount = 4 };
    static constexpr float kSlideTime = 0.2f;
    static constexpr float kHoldTime = 3.0f;
    static constexpr uint32_t kSlideCurveCRC = 0xFFDB43C9u;  // curve resource (type 6), x only
    static constexpr uint32_t kAnimSoundCueCRC = 0x614C24ADu;
    static constexpr uint32_t kSilentLevel = 8;

    // `showMessage` and `holdMessage` (0: none) are the element's own message ids.
    HUDCollectibleElement(void* paramData, uint32_t elementId, uint32_t baseWindowCRC, uint32_t showMessage,
                          uint32_t holdMessage);
    ~HUDCollectibleElement() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint32_t GetElementId() const { return muiElementId; }
    const AnimatedHUD& GetBaseWindow() const { return mBase; }
    int32_t GetHoldCounter() const { return miHoldCounter; }
    float GetHoldTimer() const { return mfHoldTimer; }

    // Unscaled frame time (at most 0.1 s).
    static float HudDeltaTime();
    // Whether the slide-in's sound may play now (base visible, not level 8, no busy kind 10).
    bool SoundAllowed() const;

protected:
    // Per-element parts of the life cycle.
    virtual void OnEnterDisabled() {}
    virtual void OnEnterIn() {}
    virtual void OnEnterActive() {}
    virtual void OnUpdateDisabled(float) {}
    virtual void OnUpdateActive(float) {}
    // The show message also sets the base window's visibility (essence and hidden counter).
    virtual bool ShowSetsVisibility() const { return true; }
    // Value 0: the slide-in started or ended; 1: the bonus icon (essence).
    virtual void PlayAnimSound(uint32_t value);

    void Show(bool show);
    // Fills the four states' table entries, with `preUpdate` before each state's update.
    void InstallStates(BaseObjectUpdateFn preUpdate);

    AnimatedHUD mBase;
    float mfHoldTimer = 0.0f;
    int32_t miHoldCounter = 0;
    ResourceHandle mhAnimSound = 0xFFFFFFFFu;

private:
    void EnterDisabled(uint32_t);
    void EnterIn(uint32_t);
    void EnterActive(uint32_t);
    void EnterOut(uint32_t);
    void UpdateDisabled(float);
    void UpdateIn(float);
    void UpdateActive(float);
    void UpdateOut(float);

    uint32_t muiElementId;
    uint32_t muiBaseWindowCRC;
    uint32_t muiShowMessage;
    uint32_t muiHoldMessage;
};
