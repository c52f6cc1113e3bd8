// HUD element 7: a boss's health bar across the top, hidden until a boss posts its record
// (kMsg_HUDValueUpdate: current, maximum, name string, trail delay, a word). The name shows in
// upper case; the fill follows at once, the trail at once on a rise or a new maximum and after
// the record's delay on a fall; the pulse fades in and out while shown. `gamehud` line `F<f> bossbar <h>/<max> shown|hidden` on each
// appearance, hiding and record. Main thread.
#pragma once

#include <cstdint>

#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

class HUDBossHealthBar : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 7;
    static constexpr uint32_t kWindowBase = 0x1C4A6F76u;
    static constexpr uint32_t kWindowName = 0x23D915ADu;
    static constexpr uint32_t kWindowFill = 0x8610B4BDu;
    static constexpr uint32_t kWindowTrail = 0xF2BD6DF4u;
    static constexpr uint32_t kWindowPulse = 0x3BC615B9u;

    // The boss's record.
    struct BossHealthRecord {
        uint32_t uiCurrent;
        uint32_t uiMaximum;
        uint32_t uiName;  // StringHandle, -1 none
        float fTrailDelay;
        uint32_t uiWord;
    };

    explicit HUDBossHealthBar(void* params);
    ~HUDBossHealthBar() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Appear() override;
    void Disappear() override;
    void Update(float dt) override;
    void UpdateOnAppearance() override;

    float GetFill() const { return mfFill; }
    float GetTrail() const { return mfTrail; }

private:
    void TakeRecord(const BossHealthRecord& r);
    void UpdateMainBar();
    void SetTrail();
    void SetWidth(HUDWndHandle w, float full, float fraction) const;
    void LogBar() const;

    HUDWndHandle mhName, mhFill, mhTrail;
    AnimatedHUD mPulse;
    float mfFillWidth, mfTrailWidth;
    uint32_t muiCurrent, muiMaximum, muiName;
    float mfTrailDelay;
    float mfWord;
    uint8_t mbFillPending, mbTrailPending, mbShown;
    float mfFill, mfTrail;
};
