// HUD element 5: the hero's health bar. The fill shows the health the player's health manager
// answers (kMsg_GetHealthBar, read through the bar's GetMaximum/GetCurrent), at least 0.01
// while any is left; the trail stays at the old health for the delay after damage, then follows
// at the damage speed (after healing at the healing speed once the delay ran out); the
// regeneration glow fades in again and again (each second) while the health rose since the
// check 0.1 s before; the pulse fades in and out (1 s each way, after 0.25 s). Section lengths
// follow the unlocked rewards. Each change of the health or the trail is a `gamehud` line
// `F<f> health <cur>/<max> trail <w>`. Parameters: 0x0C trail delay after damage, 0x10 trail
// speed after damage, 0x14 after healing, 0x18 the shield bar's speed. Main thread.
#pragma once

#include <cstdint>

#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

class EnergyHelper;

class HUDHealth : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 5;
    static constexpr uint32_t kWindowBase = 0x7FF6FAABu;
    static constexpr uint32_t kWindowFrame = 0x25104F1Bu;
    static constexpr uint32_t kWindowFrameEnd = 0x91D2B911u;
    static constexpr uint32_t kWindowFill = 0xFD0BEC30u;
    static constexpr uint32_t kWindowMainSection = 0x5F1F4F2Cu;
    static constexpr uint32_t kWindowThirdSection = 0xBD6410C8u;
    static constexpr uint32_t kWindowTrail = 0x410E6E27u;
    static constexpr uint32_t kWindowPulse = 0x2013A0D5u;
    static constexpr uint32_t kWindowRegenGlow = 0x567432F9u;
    static constexpr uint32_t kWindowShieldFill = 0xD5AAA2DBu;
    static constexpr uint32_t kWindowShieldTrail = 0x1785337Du;
    static constexpr uint32_t kWindowBonus = 0x58C8B7CFu;
    static constexpr uint32_t kWindowHealthFrame = 0x933DB237u;
    static constexpr uint32_t kWindowShieldFrame = 0x636C91E5u;

    explicit HUDHealth(void* params);
    ~HUDHealth() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Appear() override;
    void Update(float dt) override;
    void SetElementAlpha(float alpha) override;

    // The bar's state after the last update (tests, logs).
    float GetShown() const { return mfShown; }
    float GetTrail() const { return mfTrail; }
    bool IsGlowing() const { return mbGlow != 0; }
    bool HasBar() const { return mbHasBar != 0; }

private:
    void InitBarObjects();
    void Layout(float mainLength, float thirdLength, float healthLength, float shieldLength, float bonus);
    void SetWidth(HUDWndHandle w, float fullWidth, float fraction) const;
    const EnergyHelper* QueryBar() const;
    void StartRegenMatAnim(bool start);

    HUDWndHandle mhFrame, mhFrameEnd, mhFill, mhMainSection, mhThirdSection, mhTrail, mhPulse, mhGlow;
    HUDWndHandle mhShieldFill, mhShieldTrail, mhBonus, mhHealthFrame, mhShieldFrame;
    AnimatedHUD mPulseAnim, mGlowAnim;
    float mfFrameWidth, mfFillWidth, mfTrailWidth, mfBonusWidth;
    uint32_t muiVariant;
    uint32_t muiFlags;  // bit 0 shield variant, bit 3 snap this update, bit 4 snapped last update
    float mfTrailDelay;
    float mfTrailSpeed;
    uint32_t muiLastHealth;
    uint32_t muiLastRegenHealth;
    float mfRegenTimer;
    uint8_t mbGlow;
    uint8_t mbHasBar;
    uint32_t muiLastFrame;
    uint32_t muiPermanentAction;
    uint32_t muiShownAction;
    float mfShieldAlpha;
    float mfShown;
    float mfTrail;
    // The last logged health, maximum and trail.
    uint32_t muiLoggedCurrent, muiLoggedMaximum;
    float mfLoggedTrail;
    // Parameters.
    float mfDelayAfterDamage, mfSpeedAfterDamage, mfSpeedAfterHeal, mfShieldSpeed;
};
