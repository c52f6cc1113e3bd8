// The hero's web shot: the module owns a shot's timing and its upper-body shooting animation,
// and holds the hero's state layer 1 for as long as the hero lives. It runs StandardShot (0) or
// AirTimeShot (1) while a shot is active and no state (0xFFFF) otherwise; the hero decides
// whether a shot may start, and aims and throws each projectile on the animation's event.
//
// Contexts: 0 none; 1 and 3 are shots the main ability pays for (the special-ability manager
// hears their start and end); 2 and 3 have animations of their own (entries 10 and 11); a
// context-1 shot repeats its animation until its time runs out, a context-3 shot ends only by
// its time.
//
// Log ("combat"): "webshot request node <n> state <0|1>" for a shot started or renewed.
// Main thread (the hero's update).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseModule.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class BaseHeroVK;
struct AnimCueEnd_MsgData;

class VKWebshotModule : public BaseModule {
public:
    enum State : uint32_t { kState_StandardShot = 0, kState_AirTimeShot = 1, kStateCount = 2, kState_None = 0xFFFF };
    enum VKWebshotContexts_e : uint8_t { kContext_None = 0, kContext_Ability = 1, kContext_Own = 2, kContext_AbilityOwn = 3 };
    static constexpr uint32_t kAnimCount = 12;
    static constexpr uint32_t kNoAnim = 0xFFFFFFFFu;
    // The hero tree's web-shot layer and its upper-body blender.
    static constexpr uint32_t kAnimLayer = 0xBA6E22A2u;
    static constexpr uint32_t kUpperBodyBlender = 0x92E45B28u;
    static constexpr float kBlendTime = 0.25f;
    static constexpr float kFadeTime = 0.1f;
    static constexpr float kFadeIn = 0.99f;
    static constexpr float kFadeOut = 0.01f;
    // A swap in step needs this much of the new animation left beyond the current time.
    static constexpr float kSwapMargin = 0.125f;
    // Air time: the horizontal speed cap and the slowest fall allowed.
    static constexpr float kAirMaxHorizontalSpeed = 4.0f;
    static constexpr float kAirMaxFallSpeed = 0.5f;
    // The ability's cost entry of the web shot and its seconds per cost unit.
    static constexpr uint32_t kAbilityCostEntry = 4;
    static constexpr float kSecondsPerCostUnit = 0.0005f;

    VKWebshotModule();

    // The hero owning the module (its constructor; before RegisterOwner).
    void SetHero(BaseHeroVK* hero) { mpHero = hero; }

    // Starts a shot, or renews the running one (its animation repeats at its end and the
    // elapsed time restarts).
    void RequestNewShot();
    // Ends the running shot; nothing when none runs. With resetCombo the combo nodes are reset
    // unless the hero fights (a state of the Attack group).
    void EndWebshot(bool resetCombo);
    // Plays the situation's animation (`ended`: the cue that just ended, null for none) and
    // picks the module's next state.
    void PlayWebShotAnim(const AnimCueEnd_MsgData* ended);
    // The animation for the hero's situation (-1 when the hero has none there).
    uint32_t ChooseStateBasedWebshotAnim() const;
    // A cue end: true when it was one of the shot's animations (played again, ignored in
    // context 3, or the end of the shot).
    bool HandleWebshotAnimEnd(const AnimCueEnd_MsgData* ended);

    void Activate() override;
    void Deactivate() override;
    int32_t HandleMessageWhenActive(uint32_t message, void* data) override;

    void UpdateStandardShot(float dt);
    void ExitStandardShot(uint32_t next);
    void EnterAirTimeShot(uint32_t previous);
    void UpdateAirTimeShot(float dt);
    void ExitAirTimeShot(uint32_t next);

    // Set-up by the hero (its web-shot data).
    void SetAnim(uint32_t index, uint32_t resource) {
        if (index < kAnimCount) mauiAnims[index] = resource;
    }
    void SetDuration(float seconds) { mfDuration = seconds; }
    void SetContext(uint8_t context) { mucContext = context; }

    uint8_t GetContext() const { return mucContext; }
    bool IsShotActive() const { return mbActive; }
    bool IsRepeat() const { return mbRepeat; }
    bool IsAirTime() const { return mbAirTime; }
    float GetElapsed() const { return mfElapsed; }
    float GetAirTime() const { return mfAirTime; }
    float GetDuration() const { return mfDuration; }
    uint32_t GetCurrentAnim() const { return muiCurrentAnim; }
    // True while the module runs a state (a shot plays).
    bool IsRunning() const { return GetCurrentState(0) != kState_None; }
    // True when the module's layer has a state change requested and not made yet.
    bool HasPendingStateChange() const { return GetNextState(0) != kState_None; }

    // The animation index for a situation: the context's own entry, else by the hero's state
    // (the swing side picks 8 over 7 in WebSwingIn and WebSwing).
    static uint32_t AnimIndexFor(uint8_t context, uint32_t heroState, bool swingSide);
    // The air-time velocity: the horizontal speed capped at 4 m/s (the whole vector, its
    // vertical part dropped, scaled to 4), a fall faster than 0.5 m/s slowed to 0.5.
    static BXVector3 AirTimeVelocity(const BXVector3& velocity);
    // The in-step swap: where the new animation starts and over which blend. `shortest` is
    // the new cue's shortest animation (negative: the cue holds none, start from 0).
    static float SwapStartTime(float current, float shortest, float* blend);
    // True for the states in which a shot takes the air-time state.
    static bool IsAirBoostState(uint32_t heroState);

private:
    BaseHeroVK* Hero() const { return mpHero; }
    // Plays `anim` on the web-shot layer at `start` over `blend` seconds.
    void PlayOnLayer(uint32_t anim, float start, float blend);
    void FadeUpperBody(float weight);
    // The shot's time limit: the ability's cost for contexts 1 and 3, else the duration.
    float TimeLimit() const;
    bool IsAbilityContext() const { return mucContext == kContext_Ability || mucContext == kContext_AbilityOwn; }
    void SendAbilityShot(uint32_t message) const;

    BaseHeroVK* mpHero = nullptr;
    uint32_t mauiAnims[kAnimCount];
    uint32_t muiCurrentAnim = kNoAnim;
    float mfElapsed = 0.0f;
    float mfDuration = 0.0f;
    float mfAirTime = 0.0f;
    uint8_t mucContext = kContext_None;
    bool mbRepeat = false;
    bool mbAirTime = false;
    bool mbActive = false;
};
