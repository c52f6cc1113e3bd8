// Companions of the particle emitters. FXEmitterAnimationTime plays material animations on a 3D
// object with an animation cue on its own object, counts and repeats the plays and starts
// emitters at its animation's effect event. FXEmitterLight fades a light in, flickers it through
// random on and off phases and fades it out, set up and driven by messages. FXMultipleEmitterOnObject
// places a copy of a host object at its own position with copies of emitters hung on its bones.
// Log (`fx`): "F<frame> animation <name> play <n>|stop", "F<frame> light <name> fade in|out
// <from> -> <to> (<s> s)", "light <name> off", "F<frame> emitters <name> on|off (<n> hosts)".
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

using ResourceHandle = uint32_t;

class FXEmitterAnimationTime : public BaseLogic {
public:
    static constexpr size_t kOffZone = 12;
    static constexpr size_t kOffTarget = 16;
    static constexpr size_t kOffGeometry = 20;
    static constexpr size_t kOffMaterials = 24;
    static constexpr size_t kOffAnimation = 28;
    static constexpr size_t kOffLoop = 32;
    static constexpr size_t kOffMaxPlays = 36;
    static constexpr size_t kBlockSize = 40;
    static constexpr uint32_t kEntryBytes = 20;  // material CRC at 12, animation CRC at 16
    static constexpr uint32_t kMaxEntries = 10;
    static constexpr uint32_t kMaxSpawned = 16;
    static constexpr uint32_t kSpawnEvent = 0xF186F230u;
    static constexpr uint32_t kCueCRC = 0x8A289DE7u;
    static constexpr uint8_t kFlag_StartedAtInit = 0x01;
    static constexpr uint8_t kFlag_Resolved = 0x02;

    explicit FXEmitterAnimationTime(void* paramData);
    ~FXEmitterAnimationTime() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint32_t Plays() const { return muiPlays; }
    uint32_t EntryCount() const { return muiCount; }
    GameObjHandle Spawned(uint32_t i) const { return i < muiSpawned ? mahSpawned[i] : kInvalidGameObjHandle; }

private:
    void InitArgs();
    void StartAnimation();
    void StopAnimation();
    void PlayEnded();
    void ArmZone();
    void DropZone();
    void FXEmitterSpawnAnimation(const void* event);
    void Start();

    void* mpBlock;
    ResourceHandle mhAnimation;
    int32_t maiMaterials[kMaxEntries];
    uint32_t mauiAnims[kMaxEntries];
    ResourceHandle mhGeometry;
    GameObjHandle mhTarget;
    GameObjHandle mhConfigured;
    uint32_t muiPlays;
    uint32_t muiCount;
    GameObjHandle mhZone;
    uint8_t mucFlags;
    // The emitters an effect event started (kept here: resource data is never written).
    uint32_t muiSpawned;
    GameObjHandle mahSpawned[kMaxSpawned];
};

// kMsg_EmitterLightSetup's 15 words.
struct FXEmitterLightSetup {
    float fFadeOut = 0.0f;
    float fFadeIn = 0.0f;
    float fIntensityMax = 1.0f;
    float fIntensityMin = 1.0f;
    uint32_t uiOnMin = 2;
    uint32_t uiOnMax = 2;
    uint32_t uiOffMin = 1;
    uint32_t uiOffMax = 1;
    GameObjHandle hLight = kInvalidGameObjHandle;
    GameObjHandle hOwner = kInvalidGameObjHandle;
    uint32_t uiUnused = 0;
    float fInnerMin = 0.0f;
    float fInnerMax = 0.0f;
    float fOuterMin = 0.0f;
    float fOuterMax = 0.0f;
};
static_assert(sizeof(FXEmitterLightSetup) == 60, "the light set-up is 60 bytes");

class FXEmitterLight : public BaseLogic {
public:
    enum State_e : uint32_t { kState_FadeIn = 0, kState_Active = 1, kState_FadeOut = 2 };
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr uint32_t kMsgStart = 0x7617DCFEu;
    static constexpr uint32_t kMsgStop = 0xF61B054Cu;
    static constexpr uint32_t kMsgOwnerKilled = 0x2E9E5D23u;
    // Frame counts are kept below this so that no count overflows.
    static constexpr uint32_t kMaxFrames = 1000000;

    explicit FXEmitterLight(void* paramData);
    ~FXEmitterLight() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    const FXEmitterLightSetup& Setup() const { return mSetup; }
    uint32_t PhaseLength() const { return muiLength; }
    bool PhaseOn() const { return muiPhase != 0; }
    // random frame count(a, b) as the phases draw it.
    static uint32_t RandomFrames(uint32_t a, uint32_t b);

private:
    void SetUp(const void* data);
    void Randomize();
    void SetIntensity(float intensity);
    bool LightGone();
    void EnterFadeIn(uint32_t from);
    void UpdateFadeIn(float dt);
    void EnterActive(uint32_t from);
    void UpdateActive(float dt);
    void EnterFadeOut(uint32_t from);
    void UpdateFadeOut(float dt);

    FXEmitterLightSetup mSetup;
    uint32_t muiLength;
    uint32_t muiOn;
    uint32_t muiOff;
    float mfElapsed;
    float mfTarget;
    uint32_t muiPhase;
};

class FXMultipleEmitterOnObject : public BaseLogic {
public:
    static constexpr size_t kOffHost = 12;
    static constexpr size_t kOffEntries = 16;
    static constexpr size_t kBlockSize = 20;
    static constexpr uint32_t kEntryBytes = 20;  // emitter CRC at 12, bone CRC at 16
    static constexpr uint32_t kMaxEntries = 16;
    static constexpr uint32_t kMaxHosts = 8;

    explicit FXMultipleEmitterOnObject(void* paramData);
    ~FXMultipleEmitterOnObject() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint32_t HostCount() const { return muiHosts; }
    GameObjHandle Host(uint32_t i) const { return i < muiHosts ? mahHosts[i] : kInvalidGameObjHandle; }
    GameObjHandle EmitterCopy(uint32_t host, uint32_t entry) const;

private:
    void InitParams();
    void Activate();
    void Deactivate();
    void KillAll();

    void* mpBlock;
    GameObjHandle mhHostTemplate;
    uint32_t muiCount;
    GameObjHandle mahTemplates[kMaxEntries];
    uint32_t mauiBones[kMaxEntries];
    // Every host copy made and the emitter copies hung on it.
    uint32_t muiHosts;
    GameObjHandle mahHosts[kMaxHosts];
    GameObjHandle mahCopies[kMaxHosts][kMaxEntries];
};
