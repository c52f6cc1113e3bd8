// The weapons enemies carry: game objects of their own with a logic of their own. EnemyBaseWeapon
// is the plain weapon: it takes its owner from kMsg_SetWeaponData, hits through its own
// HitHelper<10> (each activation copies the owner's current attack from the owner's helper),
// drives its effects by mode messages, can be dropped, thrown back by the hero (after which it
// hits its former owner and fades out once it lies on the ground) and killed. EnemyMeleeWeapon
// adds the forwarding of hits on the weapon to its owner and a one-shot cue; EnemyShield plays a
// contact cue. Messages only: a weapon never calls its owner. Main thread.
//
// The owner's helper is a pointer into the owner's object: the owner withdraws it (a null
// kMsg_SetWeaponHitSource) before it goes away or lets the weapon go, and the weapon drops it
// itself once the owner's handle is no longer alive.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitHelper.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// The owner's notice to a weapon (16 bytes; the weapon keeps 15): the owner (0x80000001 the
// weapon itself), the shot sound of a gun, a spare word, a byte not read, the freeze flag and
// the alternative collision profile.
struct EnemyWeaponData {
    static constexpr uint32_t kWireSize = 16;
    GameObjHandle hOwner = kInvalidGameObjHandle;
    uint32_t uiShotSound = 0xFFFFFFFFu;
    uint32_t uiSpare = 0xFFFFFFFFu;
    uint8_t ucUnread = 1;
    uint8_t ucFreeze = 0;
    uint8_t ucAltProfile = 0;
    uint8_t ucPad = 0;
    // False for a payload known to be shorter than the record.
    static bool FromBytes(const void* data, uint32_t size, EnemyWeaponData* out);
};
static_assert(sizeof(EnemyWeaponData) == 16, "the weapon data is 16 bytes");

// The hero's throw of a weapon (116 bytes): contact point, direction, a further vector, the
// thrower and the strength.
struct WebThrowData {
    static constexpr uint32_t kWireSize = 116;
    float afPoint[3] = {0.0f, 0.0f, 0.0f};
    float afDirection[3] = {0.0f, 0.0f, 0.0f};
    float afFurther[3] = {0.0f, 0.0f, 0.0f};
    GameObjHandle hThrower = kInvalidGameObjHandle;
    float fStrength = 0.0f;
    static bool FromBytes(const void* data, uint32_t size, WebThrowData* out);
};

// The weapon's parameter record (the object's logic arguments), read by words; word 0 is the
// record's size.
struct EnemyWeaponParams {
    static constexpr uint32_t kFullSize = 44;  // through word 10
    uint32_t uiBoneCRC = 0xFFFFFFFFu;  // word 3
    uint32_t uiHighlight = 0;  // word 4
    uint32_t uiColPrimCRC = 0xFFFFFFFFu;  // word 5
    uint32_t uiForwardValue = 0;  // word 6
    uint32_t uiDropCueCRC = 0xFFFFFFFFu;  // word 7
    uint32_t uiFXArgsCRC = 0xFFFFFFFFu;  // word 8
    uint32_t uiOnceCueCRC = 0xFFFFFFFFu;  // word 9 (melee)
    uint32_t uiContactCueCRC = 0xFFFFFFFFu;  // word 10 (shield)
    // A short record keeps the defaults of the words it lacks; false without a record.
    static bool Read(const void* block, EnemyWeaponParams* out);
};

// The weapon's effects record (a type-21 data resource of exactly 76 bytes).
struct WeaponFXArgs {
    static constexpr uint32_t kSize = 76;
    uint32_t uiBoneCRC = 0xFFFFFFFFu;  // 0x0C
    uint32_t auiModeFX[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // 0x10, 0x14, 0x1C, 0x3C, 0x40
    uint32_t uiMode1EndFX = 0xFFFFFFFFu;  // 0x18
    uint32_t uiMaterialCRC = 0xFFFFFFFFu;  // 0x20
    uint32_t uiIdleAnimCRC = 0xFFFFFFFFu;  // 0x28
    uint32_t uiMode1AnimCRC = 0xFFFFFFFFu;  // 0x30
    uint32_t uiMode1EndAnimCRC = 0xFFFFFFFFu;  // 0x34
    uint32_t uiMode2AnimCRC = 0xFFFFFFFFu;  // 0x38
    const void* pBlock = nullptr;  // for the teleport arrays at 0x44 and 0x48
    // False unless the record's size word is 76.
    static bool Read(const void* block, WeaponFXArgs* out);
};

class EnemyBaseWeapon : public BaseLogic {
public:
    enum States : uint32_t { kState_Thrown = 0, kState_Fade = 1 };
    static constexpr uint32_t kGroupId = 38;
    static constexpr GameObjHandle kOwnObject = 0x80000001u;
    static constexpr float kFadeWait = 5.0f, kFadeTime = 1.5f, kThrowSpin = 50.0f;
    // mucWeaponFlags
    static constexpr uint8_t kFlag_OnceCuePlayed = 0x01, kFlag_ThrownByHero = 0x02, kFlag_Fading = 0x08;

    EnemyBaseWeapon(uint32_t stateCount, void* paramBlock);
    explicit EnemyBaseWeapon(void* paramBlock) : EnemyBaseWeapon(2, paramBlock) {}
    ~EnemyBaseWeapon() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    virtual void OnReceiveWeaponData(EnemyWeaponData* data);
    virtual void OnThrowWeapon(const WebThrowData& throwData);
    void ActivateHitCols(bool on);
    // The spin after a throw: any real spin (|w|² above 0.001) becomes 50 about its axis;
    // false for none.
    static bool ThrowSpin(const BUVector3& w, BUVector3* out);
    void Highlight(bool on);
    void WeaponMode(uint32_t mode);
    void WeaponModeStop(uint32_t value);

    void EnterThrown(uint32_t);
    void UpdateThrown(float) {}
    void ExitThrown(uint32_t) {}
    void EnterFade(uint32_t);
    void UpdateFade(float dt);
    void ExitFade(uint32_t) {}

    // The weapon's name in the weapon channel.
    const char* LogName() const { return mszLogName; }
    // The owner's helper when its owner still lives (null otherwise, and then forgotten).
    HitHelperBase* LiveParent();

    EnemyWeaponParams mParams;
    uint32_t muiWeaponBone = 255;
    int32_t muiColPrim = -1;
    HitHelper<10> mHitHelper;
    EnemyWeaponData mWeaponData;
    GameObjHandle mhParentOwner = kInvalidGameObjHandle;  // the owner whose helper mpParent names
    int32_t muiMaterial = -1;
    uint32_t mhMatAnimMode1 = 0xFFFFFFFFu, mhMatAnimMode1End = 0xFFFFFFFFu, mhMatAnimMode2 = 0xFFFFFFFFu,
             mhMatAnimIdle = 0xFFFFFFFFu;
    GameObjHandle mhEmitterA = kInvalidGameObjHandle, mhEmitterB = kInvalidGameObjHandle;
    WeaponFXArgs mFXArgs;
    bool mbHasFXArgs = false;
    uint32_t mhDropSound = 0xFFFFFFFFu;
    float mfFadeTimer = 0.0f, mfFadeWait = 0.0f;
    uint8_t mucWeaponFlags = 0;
    GameObjHandle mhOwnObject = kInvalidGameObjHandle;

protected:
    // The owner's current attack set-up taken over by the weapon's helper (without a reset).
    void CopyParentAttack(const HitHelperBase* parent);
    // A contact of the weapon: nothing with its owner; else the helper's hit and mode 3.
    void HandleContact(const void* data);
    // Plays a cue of the parameter record like the drop cue (none for -1 or 0); its handle.
    uint32_t PlayCue(uint32_t crc);
    uint32_t MessageSize() const;
    char mszLogName[40] = {};

private:
    void StartModeFX(uint32_t crc, GameObjHandle* slot, bool withAxes);
    void PlayMatAnim(uint32_t anim, uint32_t flags);
    void PlayTeleportAnims(uint32_t offset);
};

class EnemyMeleeWeapon : public EnemyBaseWeapon {
public:
    explicit EnemyMeleeWeapon(void* paramBlock);
    ~EnemyMeleeWeapon() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    uint32_t mhOnceCue = 0xFFFFFFFFu;
};

class EnemyShield : public EnemyBaseWeapon {
public:
    explicit EnemyShield(void* paramBlock);
    ~EnemyShield() override = default;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void HandlePhysPrimCol(const void* data);
};
