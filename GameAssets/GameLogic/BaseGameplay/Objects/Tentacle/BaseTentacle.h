// What every tentacle shares: its animation tree, a hit helper for its attack primitives (its
// spare handle holds the effect started where a hit lands), timer 0, the shared tentacle tuning
// block and the floor swirl, and the two states every tentacle starts with: Hidden (invisible,
// no physics) and Anticipation (the swirl plays until timer 0 ends). Tentacles never hit
// tentacles (group id 67). Writes "F<frame> <tentacle> state <a> -> <b>" on channel tentacle.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/VortexHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

struct AnimCueEnd_MsgData;
struct AnimEvent_MsgData;
struct PhysicPrimCollision_MsgData;
struct Timer_MsgData;

// The shared tuning block TentacleDesignArgs (name CRC 0xA79D0352), read through bounds checks:
// ContactHit, fHitAngle, fAnticipationTime, ImpactAreaHit, uiImpactBoneCRC, fAimOnDistance,
// fAimOffDistance, ForceFieldBones, SlamHit, uiHitsToBeat, NoObjColPrims, fAimAnimOnDistance and
// fAimAnimOffDistance in field order.
struct TentacleDesign {
    static constexpr uint32_t kCRC = 0xA79D0352u;
    static constexpr uint32_t kOffContactHit = 12, kOffHitAngle = 16, kOffAnticipation = 20, kOffImpactAreaHit = 24;
    static constexpr uint32_t kOffImpactBone = 28, kOffAimOn = 32, kOffAimOff = 36, kOffForceFieldBones = 40;
    static constexpr uint32_t kOffSlamHit = 44, kOffHitsToBeat = 48, kOffNoObjColPrims = 52;
    static constexpr uint32_t kOffAimAnimOn = 56, kOffAimAnimOff = 60;

    // The hit definition named by the u16 self-relative offset at `field`; false (defaults kept)
    // when it does not lie whole inside the block.
    static bool Hit(const trigger::Block& block, uint32_t field, HitDefinition& out);
    // A finite float at `offset`, else `fallback`.
    static float Float(const trigger::Block& block, uint32_t offset, float fallback);
};

class BaseTentacle : public BaseLogic {
public:
    static constexpr uint32_t kState_Hidden = 0, kState_Anticipation = 1;
    static constexpr uint32_t kGroupId = 67;
    static constexpr uint32_t kGroupMask = 0xC080u;
    static constexpr uint32_t kAnimNode = 0x8A289DE7u;
    static constexpr uint32_t kTreeCRC = 0xAC0AE35Eu;
    static constexpr uint32_t kOffBigVortex = 16;  // bBigVortex
    // The slammer-type tentacles' effects block (SlammerTentacleFXArgs: uiImpactBigFXCRC,
    // uiContactHitFXCRC, uiImpactFXCRC) and their impact event.
    static constexpr uint32_t kSlammerFXCRC = 0xD845E90Cu;
    static constexpr uint32_t kImpactEventCRC = 0x6102774Eu;

    BaseTentacle(uint32_t stateCount, void* paramData);
    ~BaseTentacle() override;

    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    virtual void Reset();
    virtual void InitPhysic();
    virtual void InitFXPosition();
    virtual void StartVortexFX(VortexFX_e kind);
    virtual void StopVortexFX(bool kill);
    virtual void HandleAnimEnd(AnimCueEnd_MsgData* message);
    virtual int32_t HandleTimer(Timer_MsgData* message);
    virtual void HandleCollision(PhysicPrimCollision_MsgData* contact);
    virtual void HandleHitResultMsg(const uint8_t* result, uint32_t size);
    // kMsg_AutoActivationChanged (engine message 86).
    virtual void HandleAutoActivation(bool on);

    // A HitHelper filter: tentacles never hit tentacles.
    static bool CheckDamage_NoDamage(HitHelper_CallBackData* context, HitData& hit);

    void InitAutoDeactivate();
    const char* Name() const { return mszName; }
    void NameSelf();
    const VortexHelper& Vortex() const { return mVortex; }

protected:
    // A state name for the log (the derived classes name their own).
    virtual const char* StateName(uint32_t state) const;
    void EnterHidden(uint32_t previous);
    void ExitHidden(uint32_t next);
    void EnterAnticipation(uint32_t previous);
    void ExitAnticipation(uint32_t next);
    // Logs the change and asks for it.
    void GoTo(uint32_t state);
    // Resets the hit helper and puts CheckDamage_NoDamage in its first free filter slot.
    void RearmHits();
    void SetActivation(uint32_t state);
    bool HasPhysic() const;
    // Every primitive leaves the environment and object collisions and becomes an attack
    // primitive (object flags 0x81, primitive flags 0x13).
    void SetAttackPrimitives();
    void ShowAsPackage();
    // The three direction fallbacks of a contact: `from` to `to` flattened, then the own right
    // and at axes flattened; (0, 0, 1) when all are zero.
    BXVector3 PushDirection(const BXVector3& from, const BXVector3& to) const;
    // Starts the hit from `def` on `victim` (entered in the list, posted).
    void PostHit(GameObjHandle victim, const HitDefinition& def, const BXVector3& origin, const BXVector3& direction);
    void Play(ResourceHandle anim, uint32_t flags, uint8_t transition, float time);
    GameObjHandle Self() const { return mhSelf; }

    // The slammer-type tentacles' shared pieces: the effects block (impact and contact-hit
    // effects), contact hits from SlamHit on anything hittable, and the impact event's area hit
    // at the event's bone or uiImpactBoneCRC. ImpactEvent answers false for other events.
    void LoadSlammerFX();
    // The helper's vortex operations with their log lines.
    void HelperStartVortex(VortexFX_e kind, bool puff);
    void HelperStopVortex(bool kill);
    void UnloadSlammerFX();
    void SlamContact(PhysicPrimCollision_MsgData* contact);
    bool ImpactEvent(const void* data, uint32_t options);
    ResourceHandle mhSlammerFX = 0xFFFFFFFFu;
    GameObjHandle mhImpactTemplate = kInvalidGameObjHandle;
    GameObjHandle mhContactTemplate = kInvalidGameObjHandle;
    HitDefinition mImpactDef;

    trigger::Block mBlock;
    trigger::Block mDesign;
    AnimTreeHelper mAnim;
    HitHelper<5> mHits;
    uint32_t muiTimer = 0;
    const ResourceHandle* mpAnims = nullptr;
    uint32_t muiAnimCount = 0;
    uint32_t muiWantedState = 0;
    VortexHelper mVortex;
    uint8_t mucSpare = 0;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    char mszName[32] = {};
};

// The resource of name CRC `crc` and `type` (-1 when missing).
ResourceHandle TentacleFindResource(uint32_t type, uint32_t crc);
