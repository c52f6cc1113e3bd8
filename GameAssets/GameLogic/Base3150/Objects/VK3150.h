// The 3150 hero: the arena's hero with nine states of its own (ids 85 to 93) and an energy shield
// that the shield manager keeps. A hit first meets the shield: it takes the hit's count off the
// shield's points; a blocked hit of type 6, 7 or 8 on the ground knocks the hero back
// (HurtShieldKnockback, 89, facing the attacker), other blocked hits flinch it, and what the
// shield cannot hold reaches the hero's hurt handling reduced by the shield's fill. A shield break
// slows time (the break record of the hero's block). GhostEvade (90) dodges forward or backward
// by the stick, its root motion scaled so that it stops before a drop.
//
// The free-fall states (85 to 88) and the main ability's states (91 to 93) are registered with
// neutral bodies that later work fills: their enter, update and exit do nothing yet.
//
// Lines on "hero": "shield hit count <n> blocked <0|1>" for each hit the active shield judges,
// "dodge <entry> allowed <d>" when a dodge starts. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Base3150/Objects/VK3150Shield.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"

class VK3150 : public DemoHeroVK {
public:
    enum State3150_e : uint32_t {
        kState_FreefallIdleMove = 85,
        kState_FreefallBoostMove = 86,
        kState_FreefallHurt = 87,
        kState_FreefallIntro = 88,
        kState_HurtShieldKnockback = 89,
        kState_GhostEvade = 90,
        kState_GhostStrikeWait = 91,
        kState_MainAbilityOffensivePress = 92,
        kState_MainAbilityOffensiveHold = 93,
        kState3150_Count = 94,
    };
    // The animation table of this hero: the base's entries and its own up to 234.
    static constexpr uint32_t kAnimTableCount = 235;
    static constexpr uint32_t kAnim_ShieldFlinch = 230;
    static constexpr uint32_t kAnim_ShieldKnockback = 231;
    static constexpr uint32_t kAnim_ShieldFlinchDown = 232;
    static constexpr uint32_t skuiDodgeAnims[2] = {233, 234};
    static constexpr uint32_t kGhostStrikeAirNode = 81;
    static constexpr uint32_t kTimerGhost = 10;
    static constexpr uint32_t kTimerGhostCancel = 11;
    static constexpr float kTuning = 0.375f;
    static constexpr float kAudioVariableRate = 50.0f;
    // Offsets of the hero block's own records: the shield break's time scale (six words) and the
    // shield set-up (model, bone, five emitters, sound, object: nine name CRCs).
    static constexpr uint32_t kParam_ShieldTimeScale = 0x300;
    static constexpr uint32_t kParam_ShieldSetup = 0x318;
    static constexpr uint32_t kShieldSetupWords = 9;

    explicit VK3150(void* paramData);
    ~VK3150() override;
    void Init() override;
    int32_t HandleMessageImp(uint32_t message, void* data) override;
    void Activate(RespawnInfo* respawn) override;
    void Deactivate() override;
    void EnterFPDeath(uint32_t previous) override;
    void InitCamera() override;
    void InitPhysic() override;
    void InitAnimHandle() override;
    uint32_t GetPlayerStateFlags(uint32_t state) override;
    bool IsInterruptComboAllowedForState(uint32_t state) override;
    bool IsWebShotAllowedState(uint32_t state) override;
    void SetAudioVariable(uint32_t variable, float value) override;
    int32_t HandleAnimEnd(void* data) override;
    int32_t HandleTimerEnd(const Timer_MsgData* data) override;
    void WebShotEnded(uint32_t context) override;
    bool CanBeHurt() override;
    void HandleHit(HitData* hit, HitDataResult* result) override;

    // Whether the shield took the hit; the hit's count is changed as the shield leaves it.
    bool HandleHitOnShield(HitData* hit);
    // The flag word of the hero's own states (ids of 85 or more; 0xFFFF: 0).
    static uint32_t OwnStateFlags(uint32_t state, uint32_t comboNode);
    // The dodge: 0 forward (stick ahead of the facing), 1 backward (also without stick).
    static uint32_t DodgeIndex(float magnitude, float dotWithFacing);
    // The root-motion scale that stops a dodge of length d after `allowed` (1 without motion).
    static float DodgeScale(float allowed, float d);
    float CostumeScale() const { return mfCostumeScale; }
    bool Dodging() const { return mbDodging; }

protected:
    void EnterHurtShieldKnockback(uint32_t previous);
    void UpdateHurtShieldKnockback(float dt);
    void ExitHurtShieldKnockback(uint32_t next);
    void EnterGhostEvade(uint32_t previous);
    void UpdateGhostEvade(float dt);
    void ExitGhostEvade(uint32_t next);
    // The free-fall and main-ability states: neutral until their mechanics exist.
    void EnterFreefallIdleMove(uint32_t) {}
    void UpdateFreefallIdleMove(float) {}
    void ExitFreefallIdleMove(uint32_t) {}
    void EnterFreefallBoostMove(uint32_t) {}
    void UpdateFreefallBoostMove(float) {}
    void ExitFreefallBoostMove(uint32_t) {}
    void EnterFreefallHurt(uint32_t) {}
    void UpdateFreefallHurt(float) {}
    void ExitFreefallHurt(uint32_t) {}
    void EnterFreefallIntro(uint32_t) {}
    void ExitFreefallIntro(uint32_t) {}
    void EnterGhostStrikeWait(uint32_t) {}
    void UpdateGhostStrikeWait(float) {}
    void ExitGhostStrikeWait(uint32_t) {}
    void EnterMainAbilityOffensivePress(uint32_t) {}
    void UpdateMainAbilityOffensivePress(float) {}
    void ExitMainAbilityOffensivePress(uint32_t) {}
    void EnterMainAbilityOffensiveHold(uint32_t) {}
    void UpdateMainAbilityOffensiveHold(float) {}
    void ExitMainAbilityOffensiveHold(uint32_t) {}
    // Plays an entry of this hero's animation table on the main body node with its cue flags
    // (cue flags 24: its end message drives the next state).
    void PlayOwnAnim(uint32_t entry, uint8_t cueFlags);
    uint32_t OwnAnim(uint32_t entry) const;
    void StartShieldBreakTimeScale();
    void StartShieldImpact(const HitData& hit, int32_t countBefore);
    void BuildShieldState();
    void PostToShield(uint32_t message, const void* payload, uint32_t size);

    uint32_t mauiOwnAnims[kAnimTableCount - kAnimSlotCount];
    float mfCostumeScale = 1.0f;
    float mfTuning = kTuning;
    uint32_t mauiOwnTimers[2] = {0, 0};
    uint8_t maucMiscBytes[3] = {0, 0, 0};
    uint32_t muiDodgeAnim = 0xFFFFFFFFu;
    bool mbDodging = false;
    bool mbDodgeInterrupt = false;
};
