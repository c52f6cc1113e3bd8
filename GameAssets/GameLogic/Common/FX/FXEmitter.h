// The logic of particle emitters placed in a level or copied at run time: one timer drives the
// engine emitter of the own object through start delay, emission, waits between cycles and the
// particles' dying, then deactivates a level object or kills a copy. Around the cycle it plays a
// looping cue, sends trigger actions at each emission, rotates itself once at random, offsets
// itself, clips its emissions to a reference object, re-anchors its force fields and follows
// start and stop zones. FXEmitterFadeOut fades the emissions while dying;
// FXEmitterPositionUpdater keeps the emitter on a bone of another object while emitting.
// Log (`fx`): "F<frame> emitter <name> start|emit|wait|die|off (cycle N)".
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

using ResourceHandle = uint32_t;
using AudioHandle = uint32_t;

// The emitter's parameter block (FXEmitterArgs): byte offsets from the block's start.
struct FXEmitterArgs {
    static constexpr size_t kOffEmitMax = 12;
    static constexpr size_t kOffStartDelayMin = 16;
    static constexpr size_t kOffDieTime = 20;
    static constexpr size_t kOffRotationMax = 24;
    static constexpr size_t kOffRepeat = 36;
    static constexpr size_t kOffWaitMin = 40;
    static constexpr size_t kOffWaitMax = 44;
    static constexpr size_t kOffMaxCycles = 48;
    static constexpr size_t kOffEmitMin = 52;
    static constexpr size_t kOffCue = 56;
    static constexpr size_t kOffPreSimulate = 60;
    static constexpr size_t kOffReference = 64;
    static constexpr size_t kOffFieldEnables = 68;
    static constexpr size_t kOffStartZone = 72;
    static constexpr size_t kOffStopZone = 76;
    static constexpr size_t kOffStopSoundWhenIdle = 80;
    static constexpr size_t kOffDestroyOnReset = 84;
    static constexpr size_t kOffKeepStartZone = 88;
    static constexpr size_t kOffOffset = 92;
    static constexpr size_t kOffGroupKind = 104;
    static constexpr size_t kOffEmissionScale = 108;
    static constexpr size_t kOffFieldsEnabled = 112;
    static constexpr size_t kOffStartDelayMax = 124;
    static constexpr size_t kOffRotationMin = 128;
    static constexpr size_t kOffActions = 140;
    static constexpr size_t kOffRunHidden = 144;
    static constexpr size_t kSize = 148;
    // The subclasses' two words.
    static constexpr size_t kOffFadeMin = 148;
    static constexpr size_t kOffFadeMax = 152;
    static constexpr size_t kOffFollowed = 148;
    static constexpr size_t kOffFollowedBone = 152;
    static constexpr size_t kSubclassSize = 156;
};

// The payload of kMsg_EmitterSetRepeat.
struct FXEmitterRepeatData {
    int8_t cRepeat;
    uint8_t aucPad[3];
    float fWaitMin;
    float fWaitMax;
    uint32_t uiMaxCycles;
};
static_assert(sizeof(FXEmitterRepeatData) == 16);

class FXEmitter : public BaseLogic {
public:
    enum Phase_e : uint32_t {
        kPhase_Initial = 0,
        kPhase_StartDelay = 1,
        kPhase_Emitting = 2,
        kPhase_Dying = 3,
        kPhase_Waiting = 4,
    };
    static constexpr uint8_t kFlag_ActiveAtInit = 0x01;
    static constexpr uint8_t kFlag_PauseRequested = 0x02;
    static constexpr uint8_t kFlag_FieldsEnabled = 0x04;
    static constexpr uint8_t kFlag_Rotated = 0x08;
    // Engine emitter flags: 1 stops emission; 0x10 keeps the emissions' set-up as loaded.
    static constexpr uint32_t kEmitterFlag_Off = 0x1;
    static constexpr uint32_t kEmitterFlag_Fixed = 0x10;
    static constexpr uint32_t kMaxFields = 8;
    static constexpr uint32_t kNoTimer = 0xFFFFFFFFu;

    explicit FXEmitter(void* paramData);
    ~FXEmitter() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint32_t Phase() const { return muiPhase; }
    uint32_t Cycle() const { return muiCycle; }
    uint8_t Flags() const { return mucFlags; }
    uint8_t FieldMask() const { return mucFieldMask; }
    AudioHandle Sound() const { return mhSound; }

protected:
    // Called by the subclasses' constructors: their own states registered after the base's.
    void SetPhase(uint32_t phase);

private:
    struct Repeat {
        bool bRepeat;
        float fWaitMin;
        float fWaitMax;
        uint32_t uiMaxCycles;
    };

    void Construct();
    void Start();
    void Idle();
    void Emit();
    void Wait();
    void Die();
    void Kill();
    void Respawn();
    void Pause(bool pause);
    void TimerStep();
    void ArmTimer(float interval);
    void StopSound(uint32_t mode);
    void StartSound();
    void SetClipDist(const void* data);
    void InitFields();
    void UpdateFields();
    void SetEmissionFlagPostUpdate();
    enum ZoneMode_e { kZones_Keep, kZones_DeactivateIfFound, kZones_Deactivate };
    void RegisterZones(ZoneMode_e mode);
    void DropZone(GameObjHandle& zone);
    void OnZone(uint32_t message, const void* data);
    bool IsLevelObject() const;
    void Log(const char* what) const;
    Repeat CurrentRepeat() const;

    void* mpBlock;
    ResourceHandle mhCue;
    AudioHandle mhSound;
    uint32_t muiTimer;
    uint32_t muiCycle;
    BXVector3 mvSavedUp;
    BXVector3 mvSavedAt;
    BXVector3 mvSavedPos;
    GameObjHandle mhReference;
    GameObjHandle mhStartZone;
    GameObjHandle mhStopZone;
    uint8_t mucFieldMask;
    uint8_t mucFlags;
    uint32_t muiPhase;
    // kMsg_EmitterSetRepeat's values, kept here: level data is never written.
    bool mbRepeatOverridden;
    Repeat mRepeat;
};

class FXEmitterFadeOut : public FXEmitter {
public:
    explicit FXEmitterFadeOut(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    float FadeTime() const { return mfFadeTime; }

private:
    void EnterDying(uint32_t from);
    void UpdateDying(float dt);

    void* mpOwnBlock;
    float mfFadeTime;
    float mfFadeElapsed;
};

class FXEmitterPositionUpdater : public FXEmitter {
public:
    explicit FXEmitterPositionUpdater(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void FindFollowed();
    void UpdateEmitting(float dt);

    void* mpOwnBlock;
    GameObjHandle mhFollowed;
    uint32_t muiBone;
};
