// Light objects. ManagedLight fades its light (intensity and shadow-map casting) between black
// and the values it had at level start; LightManager switches a list of managed lights together
// when a target enters its zone or on messages and trigger actions. SimpleLight switches or fades
// its own light; FlickerLight flickers between two intensities at random; FXLightAnimated drives
// up to eight copies of template lights through ramps and holds or a fire flicker.
// Log (`fx`): "F<frame> light <name> fade in|out <from> -> <to> (<s> s)", "light <name> on|off",
// "light <name> segment high|low <intensity> <s> s", "light <name> state <state>".
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameLogic/GLAPILight.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// Declares five light logic classes that share one shape: the constructor takes an untyped
// parameter block, Init sets the object up, and later work arrives through the HandleMessage and
// HandleAction overrides, with fades and ramps advanced by private update methods that receive a
// time step. Three of the classes keep the block pointer and address its fields by byte offset.
// Since an update gets just the step, whatever a fade needs from one frame to the next lives in
// members.
class ManagedLight : public BaseLogic {
public:
    enum State_e : uint32_t { kState_On = 0, kState_FadeIn = 1, kState_FadeOut = 2 };
    static constexpr uint32_t kGroupId = 31;
    // Lies outside the State_e values 0 to 2, so it cannot be mistaken for a real state.
    static constexpr uint32_t kNoState = 0xFFFF;

    explicit ManagedLight(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Both accessors return references into this object, so a caller must copy the value if it has
    // to outlive the light.
    const LightInfo& InitialInfo() const { return mInitial; }
    const ShadowMapCast& InitialCast() const { return mInitialCast; }

private:
    void Reset();
    void FadeIn(float time);
    void FadeOut(float time);
    void CaptureStart();
    float Progress(float dt);
    void UpdateFadeIn(float dt);
    void UpdateFadeOut(float dt);
    void ApplyCast(float value, bool castOff);

    // Two pairs of light and shadow values are held: the initial pair is exposed through the
    // accessors above, while the start pair stays private to the fades.
    LightInfo mStart;
    LightInfo mInitial;
    ShadowMapCast mInitialCast;
    ShadowMapCast mStartCast;
    float mfElapsed;
    float mfDuration;
};

// Owns a list of light handles rather than the lights themselves, so each entry is a reference to
// an object living elsewhere.
class LightManager : public BaseLogic {
public:
    // Byte offsets into the parameter block, four bytes apart. The last field starts at 32 and 32
    // + 4 gives kBlockSize 36, so a field added at the end must raise the size too.
    static constexpr size_t kOffLights = 12;
    static constexpr size_t kOffFadeIn = 16;
    static constexpr size_t kOffFadeOut = 20;
    static constexpr size_t kOffZone = 24;
    static constexpr size_t kOffTarget = 28;
    static constexpr size_t kOffSwitchOthers = 32;
    static constexpr size_t kBlockSize = 36;
    static constexpr uint32_t kMaxLights = 256;
    // SimpleLight and FlickerLight use the same constant names with other values, so an id has
    // meaning only within its own class.
    static constexpr uint32_t kActionOn = 0x002C1A96u;
    static constexpr uint32_t kActionOff = 0xDA4A5D73u;

    explicit LightManager(void* paramData);
    // Needed because mpLights is a raw pointer, which no member destructor would release.
    ~LightManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint32_t LightCount() const { return muiCount; }
    // A missing list or an index past the end gives the invalid handle instead of a read outside
    // the block. With three lights, Light(2) is the last entry and Light(3) is invalid.
    GameObjHandle Light(uint32_t i) const { return mpLights != nullptr && i < muiCount ? mpLights[i] : kInvalidGameObjHandle; }
    GameObjHandle Target() const { return mhTarget; }

private:
    void ActivateLights(bool on, bool instant);
    void ResolveTarget();
    void UpdateActive(float dt);
    float Time(size_t offset) const;

    void* mpBlock;
    GameObjHandle* mpLights;  // DataUtil::MemAlloc block (null: no list)
    GameObjHandle mhZone;
    GameObjHandle mhTarget;
    // Bounds every read through Light(), so it must never exceed the number of handles stored in
    // mpLights.
    uint32_t muiCount;
};

// Unlike LightManager, it holds no block pointer, so whatever it needs from the parameters later
// must be copied into members during construction.
class SimpleLight : public BaseLogic {
public:
    static constexpr uint32_t kActionOn = 0x35BB2F9Au;
    static constexpr uint32_t kActionOff = 0x33441AF1u;
    static constexpr uint32_t kActionFade = 0x26178F03u;

    explicit SimpleLight(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    float Initial() const { return mfInitial; }

private:
    void InstantFade(bool on);
    void Fade(float target, float time);
    void UpdateTransition(float dt);

    float mfInitial;
    float mfSpeed;
    float mfTarget;
    float mfTime;
};

// Overrides HandleAction but not HandleMessage, so messages go to the inherited BaseLogic handler.
class FlickerLight : public BaseLogic {
public:
    // The same offset scheme as in LightManager, but with its own layout: 28 and 32 are action
    // lists here.
    static constexpr size_t kOffHigh = 12;
    static constexpr size_t kOffLow = 16;
    static constexpr size_t kOffShortest = 20;
    static constexpr size_t kOffLongest = 24;
    static constexpr size_t kOffHighActions = 28;
    static constexpr size_t kOffLowActions = 32;
    static constexpr size_t kBlockSize = 36;
    static constexpr uint32_t kActionOn = 0x8F5E1AC7u;
    static constexpr uint32_t kActionOff = 0x55385D22u;

    explicit FlickerLight(void* paramData);
    void Init() override;
    int32_t HandleAction(DoActionData* data) override;

    float Current() const { return mfCurrent; }
    float Target() const { return mfTarget; }

private:
    void EnterActive(uint32_t from);
    void UpdateActive(float dt);
    void HandleTransitionEnd();
    // Taking the offset as a parameter lets one routine serve either action list.
    void SendList(size_t offset);
    float Field(size_t offset, float fallback) const;

    void* mpBlock;
    float mfLeft;
    float mfSpeed;
    float mfCurrent;
    float mfTarget;
};

// A state machine in which each of the six states has an Enter method, told which state was left,
// and an Update method given the time step. A new state needs an enum value and both methods.
class FXLightAnimated : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Wait = 0,
        kState_LightIn = 1,
        kState_LightPendingOn = 2,
        kState_LightOut = 3,
        kState_LightPendingOff = 4,
        kState_FireLight = 5,
    };
    // Offsets are not evenly spaced: they jump from 64 to 80 and from 84 to 92, so do not derive
    // one by counting fields. The size is again the last offset plus four, 108 + 4 = 112.
    static constexpr size_t kOffInTime = 12;
    static constexpr size_t kOffOutTime = 16;
    static constexpr size_t kOffHoldOn = 20;
    static constexpr size_t kOffHoldOff = 24;
    static constexpr size_t kOffOnIntensity = 28;
    static constexpr size_t kOffMode = 32;
    static constexpr size_t kOffOnOuter = 36;
    static constexpr size_t kOffOffOuter = 40;
    static constexpr size_t kOffOnInner = 44;
    static constexpr size_t kOffOffInner = 48;
    static constexpr size_t kOffStartDelay = 52;
    static constexpr size_t kOffInEffect = 56;
    static constexpr size_t kOffOutEffect = 60;
    static constexpr size_t kOffOffIntensity = 64;
    static constexpr size_t kOffGroupKind = 80;
    static constexpr size_t kOffTemplates = 84;
    static constexpr size_t kOffAttach = 92;
    static constexpr size_t kOffFireInterval = 96;
    static constexpr size_t kOffFireRate = 100;
    static constexpr size_t kOffInSound = 104;
    static constexpr size_t kOffOutSound = 108;
    static constexpr size_t kBlockSize = 112;
    static constexpr uint32_t kMaxCopies = 8;
    static constexpr uint32_t kNoState = 0xFFFF;
    // Single bits combined in mucFlags, so a further flag must take an unused bit such as 0x04.
    static constexpr uint8_t kFlag_RampUp = 0x01;
    static constexpr uint8_t kFlag_WasActive = 0x02;
    static constexpr uint32_t kActionStart = 0x70EEFFF1u;
    static constexpr uint32_t kActionStop = 0x8561B5F3u;

    explicit FXLightAnimated(void* paramData);
    ~FXLightAnimated() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint32_t CopyCount() const { return muiCopies; }
    // Checks against muiCopies and not the array size, so the count must stay at or below
    // kMaxCopies for this read to remain inside mahCopies.
    GameObjHandle Copy(uint32_t i) const { return i < muiCopies ? mahCopies[i] : kInvalidGameObjHandle; }
    float Intensity() const { return mfIntensity; }
    float Inner() const { return mfInner; }
    float Outer() const { return mfOuter; }

private:
    void InitLight();
    void Start();
    void StopLightAnimated();
    void Respawn();
    void GoTo(uint32_t state);
    void Apply();
    void SetValues(bool on);
    void StartRamp(size_t effectOffset, size_t soundOffset);
    void PreUpdate(float dt);
    void EnterWait(uint32_t from);
    void UpdateWait(float dt);
    void EnterLightIn(uint32_t from);
    void UpdateLightIn(float dt);
    void EnterPendingOn(uint32_t from);
    void UpdatePendingOn(float dt);
    void EnterLightOut(uint32_t from);
    void UpdateLightOut(float dt);
    void EnterPendingOff(uint32_t from);
    void UpdatePendingOff(float dt);
    void EnterFire(uint32_t from);
    void UpdateFire(float dt);
    void UpdateLinearLight(float dt);
    float Field(size_t offset) const;
    uint32_t Word(size_t offset, uint32_t fallback) const;

    void* mpBlock;
    LightInfo mWork;
    float mfTime;
    float mfInner;
    float mfOuter;
    float mfIntensity;
    // Kept apart from mfInner, mfOuter and mfIntensity, which are the values the public accessors
    // report.
    float mfFireInner;
    float mfFireOuter;
    float mfFireIntensity;
    float mfDuration;
    float mfFireTimer;
    uint32_t muiCopies;
    GameObjHandle mahCopies[kMaxCopies];
    uint8_t mucFlags;
};
