// The sense ability, one logic object per player: on request (or the sense button with one of
// the sense rewards, 74 or 75) a reveal wave spreads from the controlled hero and every
// registered object it reaches gets a halo that fades in, holds and fades out. Objects register
// with kMsg_RegisterVelkarSenseObject (the 36-byte record) and leave with
// kMsg_UnregisterVelkarSenseHandle (one handle); one that leaves while the ability runs fades
// out first. The heroes' classes VelkarSense3150 and VelkarSenseOstral are this object.
// A spawner (group 23) registers or leaves in the name of the object it spawned. A watched zone
// that holds the hero when the ability starts lists all its objects, whatever their distance.
// An object registered to be shown with its halo is activated (kMsg_SenseRevealOn, then
// kMsg_Activate) as its halo comes on and deactivated (kMsg_SenseRevealOff, kMsg_Deactivate) as
// it goes. kMsg_DisableVelkarSenseHalos switches every halo off. While the ability runs, the
// sense HUD element (2) is shown. As it starts, the wave object (the block's, any type) is placed
// at the controlled object's wave bone and activated, then grows with the wave (radius speed x
// the block's scale factor); the activation effect starts where a ray down from the controlled
// object's root meets the ground (the ground effect), else on the object itself (the on-hero
// effect). kMsg_SpawnVelkarSenseFX starts the activation effect alone.
//
// Block (after its 12-byte header): halo post-effect values (two floats), fade time, range (a
// diameter), reveal time, wave bone CRC, wave object CRC, effect scale factor, ground and
// on-hero effect CRCs. Colour table: the parameter block 0x3A7D437E, entries of red, green,
// blue, alpha scale and hold time after its header.
//
// Level data registers objects by action (passed on to itself as kMsg_RegisterVelkarSenseFromAction
// and kMsg_UnregisterVelkarSenseObject): kAction_RegisterVelkarSenseObject's record (after its
// size, action and spare words) holds the object's name CRC, the colour (four floats), the own
// range, the flags word (bytes: see-through, use own range, HUD objective, activate with halo),
// the HUD objective flag, the colour index, then zone name CRCs up to the record's end or the
// first -1; kAction_UnregisterVelkarSenseObject's holds the name CRC and zone name CRCs the same
// way (none: every zone). A record shorter than its fields is refused with one line.
//
// Lines on "heroobj": "sense on|off radius <r>", "halo <name> on|off alpha <a>",
// "register <name> at <x> <y> <z> colour <i>" or "register <name> refused <why>" (full, colour,
// short), "register <name> colour <i> beyond the table: 0". Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseHero/VelkarSense/VelkarSenseTable.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class BaseVelkarSense : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Idle = 0, kState_Active = 1, kStateCount };
    static constexpr uint32_t kColourTableBlock = 0x3A7D437E;
    static constexpr uint32_t kMaxColours = 7;
    static constexpr uint32_t kSenseInput = 65;
    static constexpr uint32_t kRewardA = 74;
    static constexpr uint32_t kRewardB = 75;
    static constexpr uint32_t kAction_RegisterVelkarSenseObject = 0x886B76A7;
    static constexpr uint32_t kAction_UnregisterVelkarSenseObject = 0x1912339C;
    static constexpr uint32_t kMsg_SpawnVelkarSenseFX = 0xBB708FE3;
    // The registration action's record: its fixed fields end at byte 48, zone names follow.
    static constexpr uint32_t kRegisterActionSize = 48;
    static constexpr uint32_t kUnregisterActionSize = 16;
    struct Colour {
        float afRGB[3] = {1.0f, 1.0f, 1.0f};
        float fAlphaScale = 1.0f;
        float fHold = 1.0f;
    };

    explicit BaseVelkarSense(void* paramData);
    ~BaseVelkarSense() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    virtual void StartVelkarSense();
    virtual void StopVelkarSense(bool instant);
    virtual void Clear();

    // The sense object that last stopped (-1 none). It is the post-effect manager's notified
    // object: the manager tells it when the halo's blend out is done (every halo off then).
    static GameObjHandle& smhNotifiedObj;

    const velkarsense::Table& Objects() const { return mTable; }
    float ActiveDuration() const { return mfActiveDuration; }
    float Radius() const { return mWave.fRadius; }

protected:
    void EnterIdle(uint32_t previous);
    void UpdateIdle(float dt);
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void ExitActive(uint32_t next);
    void ActivateHaloPostFX();
    void SpawnVelkarSenseFX();
    void PlaceWaveObject();
    void BuildCurrentObjList();
    void UpdateAffectOnObjects(float dt);
    void UpdateObjAlphaHaloParams(uint32_t index, float dt);
    // Applies the halo; `prepare` (a registration's first set-up) leaves the object's activation
    // alone.
    void SetHaloParams(uint32_t object, bool on, float alpha, const float* colour, bool seeThrough, bool prepare = false);
    void RegisterVelkarSenseObject(const void* data, uint32_t size);
    // kMsg_RegisterVelkarSenseFromAction / kMsg_UnregisterVelkarSenseObject: the action's record.
    void ActionArguments(uint32_t message, const void* data);
    void RegisterFromAction(const uint8_t* record, uint32_t size);
    void UnregisterFromAction(const uint8_t* record, uint32_t size);
    // The zone handles named from `at` to the record's end (up to 16, stopping at -1).
    uint32_t ZonesFromRecord(const uint8_t* record, uint32_t size, uint32_t at, uint32_t* zones) const;
    void UnregisterVelkarSenseObject(GameObjHandle object);
    // The object a spawner (group 23) spawned, asked with kMsg_GetRedirectObject (-1: none);
    // any other object itself.
    GameObjHandle ResolveSpawned(GameObjHandle object) const;
    // kMsg_DisableVelkarSenseHalos: every registered object's halo off.
    void DisableHalos();
    void RemoveFlaggedForDeletionObjects();
    void UnregisterAllObjects();
    float HoldOf(uint32_t colourIndex) const;
    const char* ClassName() const;

    velkarsense::Table mTable;
    velkarsense::Wave mWave;
    Colour maColours[kMaxColours];
    uint32_t muiColourCount = 0;
    uint32_t mauiCurrent[velkarsense::kMaxObjects];
    uint32_t muiCurrentCount = 0;
    float mafReference[3] = {0.0f, 0.0f, 0.0f};
    float mfActiveTimer = 0.0f;
    float mfActiveDuration = 0.0f;
    float mfFade = 0.5f;
    float mfRange = 20.0f;
    float mfReveal = 1.0f;
    float mfEffectScale = 0.0f;
    float mfEffectScaleSpeed = 0.0f;
    GameObjHandle mhWaveObject = kInvalidGameObjHandle;
    bool mbRequest = false;
    bool mbSenseOn = false;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
};

class VelkarSense3150 : public BaseVelkarSense {
public:
    explicit VelkarSense3150(void* paramData) : BaseVelkarSense(paramData) {}
};

class VelkarSenseOstral : public BaseVelkarSense {
public:
    explicit VelkarSenseOstral(void* paramData) : BaseVelkarSense(paramData) {}
};
