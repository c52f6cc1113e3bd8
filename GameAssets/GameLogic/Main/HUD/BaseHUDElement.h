// The base of the game's HUD elements: a six-state machine (Visible, Inactive, TransitIn,
// TransitOut, ForceFadeIn, ForceFadeOut) that makes the element's base window appear and
// disappear instantly, by fading, by sliding in from one of four sides or by a transition of
// the subclass, lets others force it to fade in and out, and answers the HUD manager's
// messages. Transitions run on unscaled time, so they keep their speed in slow motion.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "BaseUtils/Math/BURect.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

class BaseHUDElement : public BaseObject {
public:
    enum State_e : uint32_t {
        kState_Visible = 0,
        kState_Inactive = 1,
        kState_TransitIn = 2,
        kState_TransitOut = 3,
        kState_ForceFadeIn = 4,
        kState_ForceFadeOut = 5,
        kStateCount = 6,
    };
    enum Kind_e : uint32_t {
        kKind_Instant = 0,
        kKind_Fade = 1,
        kKind_SlideLeft = 2,
        kKind_SlideRight = 3,
        kKind_SlideUp = 4,
        kKind_SlideDown = 5,
        kKind_Custom = 6,
    };
    static constexpr uint32_t kAction_HUDAppear = 0x7BB9DE04u;
    static constexpr uint32_t kAction_HUDDisappear = 0xB3A85D83u;
    static constexpr float kDefaultSlideSpeed = 0.75f;

    BaseHUDElement(void* params, bool keepActive);
    BaseHUDElement(uint32_t states, void* params, bool keepActive, bool ownTable, uint32_t layers);
    ~BaseHUDElement() override;

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    virtual int32_t HandleAction(DoActionData* data);
    virtual HUDWndHandle GetBaseWindow() { return mhBaseWindow; }
    virtual float GetInitialAlpha() { return 1.0f; }
    virtual void Appear();
    virtual void Disappear();
    virtual void EndDisappear() {}
    virtual void SetNextState(uint32_t state, uint32_t layer) { BaseObject::SetNextState(state, layer); }
    virtual float GetFadeTime() { return 1.0f; }
    virtual void UpdateFadeOut(float dt);
    virtual void EnterCustomIn() {}
    virtual void UpdateCustomIn(float) {}
    virtual void ExitCustomIn() {}
    virtual void EnterCustomOut() {}
    virtual void UpdateCustomOut(float) {}
    virtual void ExitCustomOut() {}
    virtual void OnVisible() {}
    virtual void Update(float) {}
    virtual void SetElementAlpha(float alpha);
    virtual float GetElementAlpha();
    virtual void SetPos(const BURect& rect);
    virtual BURect GetPos();
    virtual void UpdateOnAppearance() {}

    // The frame time on the unscaled clock: dt divided by the time scale (dt itself when the
    // scale is not above 0).
    static float Unscaled(float dt);

    // Read by tests and by subclasses.
    float GetSlideSpeed() const { return mfSlideSpeed; }
    const BURect& GetHomeRect() const { return mHome; }
    bool IsForcedOut() const { return mbForcedOut != 0; }
    float GetForcedReference() const { return mfForcedRef; }

protected:
    void Activate(bool on);
    // The gauges' answer to kMsg_HUDForcedFadeOut (a forced fade-out of 1 s) and
    // kMsg_HUDForcedFadeIn (a forced fade-in at once); -1 for any other message.
    int32_t HandleForcedFadeRequest(uint32_t message);
    // The state's name in `gamehud` lines.
    static const char* StateName(uint32_t state);

    HUDWndHandle mhBaseWindow;
    uint32_t muiAppearKind;
    uint32_t muiDisappearKind;
    uint8_t mbUpdateWhileVisible;
    uint8_t mbUpdateDuringTransitions;
    float mfSlideDuration;
    float mfFadeTimer;
    uint32_t muiParamWord;
    BURect mHome;
    float mfSlideSpeed;
    float mfForcedRef;
    float mfForcedDuration;
    float mfForcedTimer;
    uint8_t mbForcedOut;
    uint8_t mbKeepActive;

private:
    void RegisterStates();
    void LogState(uint32_t state);

    void EnterVisible(uint32_t previous);
    void UpdateVisible(float dt);
    void EnterInactive(uint32_t previous);
    void UpdateInactive(float dt);
    void EnterTransitIn(uint32_t previous);
    void UpdateTransitIn(float dt);
    void ExitTransitIn(uint32_t next);
    void EnterTransitOut(uint32_t previous);
    void UpdateTransitOut(float dt);
    void ExitTransitOut(uint32_t next);
    void EnterForceFadeIn(uint32_t previous);
    void UpdateForceFadeIn(float dt);
    void EnterForceFadeOut(uint32_t previous);
    void UpdateForceFadeOut(float dt);
    void UpdateFadeIn(float dt);
    // Moves the window by the slide step; true once the slide in reached home or the slide out
    // reached its limit.
    bool Slide(uint32_t kind, bool in, float dt);
};
