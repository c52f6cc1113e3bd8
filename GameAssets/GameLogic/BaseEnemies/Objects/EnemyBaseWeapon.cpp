// The enemies' weapons.
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyBaseWeapon.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GODeactivableDistances.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseAI.h"
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace enemyweapon {

constexpr uint32_t kMsgCollision = 7;
constexpr uint32_t kMsgEngine18 = 18;
constexpr uint32_t kMsgCollisionEnv = 32;
constexpr uint32_t kMsgMaterialAnimEnded = 35;
constexpr uint32_t kCueResourceType = 12;
constexpr uint32_t kFXArgsResourceType = 21;
constexpr uint32_t kEffectObjectType = 259;
// Serves two purposes: as a mask it means every flag bit, and as a CRC read from a record it means
// that none was given.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
// Bits 0 and 25, which are added to and removed from the weapon's primitive together.
constexpr uint32_t kEnvFlags = 0x2000001u;
constexpr uint32_t kHitColObjFlag = 0x40;
// Bits 0x10 and 0x01. Switching the hits off removes both in the normal profile, but just 0x10 in
// the alternate one.
constexpr uint32_t kHitPrimFlags = 0x11;
// The effects record's fields.
constexpr uint32_t kOffFXBone = 0x0C, kOffMode0 = 0x10, kOffMode1 = 0x14, kOffMode1End = 0x18, kOffMode2 = 0x1C,
                   kOffMaterial = 0x20, kOffIdleAnim = 0x28, kOffMode1Anim = 0x30, kOffMode1EndAnim = 0x34,
                   kOffMode2Anim = 0x38, kOffMode3 = 0x3C, kOffMode4 = 0x40, kOffTeleportIn = 0x44, kOffTeleportOut = 0x48;

// Without the game object API nothing counts as alive, so LiveParent then drops a parent whose
// owner is known.
bool Alive(GameObjHandle h) { return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr); }

}  // namespace enemyweapon

// Unpacks a message into the struct and leaves it untouched on failure. An unknown size is let
// through, because the engine could not tell it; a known one must cover the wire layout.
bool EnemyWeaponData::FromBytes(const void* data, uint32_t size, EnemyWeaponData* out) {
    if (data == nullptr || out == nullptr || (size != GLPostedMessage::kUnknownSize && size < kWireSize)) return false;
    // Copies 15 bytes and not sizeof the struct, so padding at its end is not read from beyond the
    // sender's data.
    std::memcpy(out, data, 15);
    return true;
}

// Picks the used fields out of a larger message: three vectors from bytes 0 to 35, then the
// thrower at byte 108 and the strength at 112. The bytes between are skipped, and the last read
// ends at byte 116.
bool WebThrowData::FromBytes(const void* data, uint32_t size, WebThrowData* out) {
    if (data == nullptr || out == nullptr || (size != GLPostedMessage::kUnknownSize && size < kWireSize)) return false;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    std::memcpy(out->afPoint, b, 12);
    std::memcpy(out->afDirection, b + 12, 12);
    std::memcpy(out->afFurther, b + 24, 12);
    std::memcpy(&out->hThrower, b + 27 * 4, 4);
    std::memcpy(&out->fStrength, b + 28 * 4, 4);
    return true;
}

// Reads each field with the default-built value as its fallback, so a short record still gives
// usable parameters. Reading again therefore returns absent fields to their defaults and does not
// keep their earlier values.
bool EnemyWeaponParams::Read(const void* block, EnemyWeaponParams* out) {
    const camparams::Reader r(block, "EnemyWeapon");
    if (!r.Valid() || out == nullptr) return false;
    const EnemyWeaponParams d;
    out->uiBoneCRC = r.U32(0x0C, d.uiBoneCRC);
    out->uiHighlight = r.U32(0x10, d.uiHighlight);
    out->uiColPrimCRC = r.U32(0x14, d.uiColPrimCRC);
    out->uiForwardValue = r.U32(0x18, d.uiForwardValue);
    out->uiDropCueCRC = r.U32(0x1C, d.uiDropCueCRC);
    out->uiFXArgsCRC = r.U32(0x20, d.uiFXArgsCRC);
    out->uiOnceCueCRC = r.U32(0x24, d.uiOnceCueCRC);
    out->uiContactCueCRC = r.U32(0x28, d.uiContactCueCRC);
    return true;
}

// Stricter than the weapon parameters: the record must have exactly the expected size, or no
// effects are read. An absent field becomes all ones, meaning none.
bool WeaponFXArgs::Read(const void* block, WeaponFXArgs* out) {
    using namespace enemyweapon;
    const camparams::Reader r(block, "WeaponFXArgs");
    if (!r.Valid() || r.Size() != kSize || out == nullptr) return false;
    out->uiBoneCRC = r.U32(kOffFXBone, kAllBits);
    // The effect that follows mode 1 lies between modes 1 and 2 in the record, so the mode offsets
    // are listed instead of counted up; that effect is read on its own below.
    const uint32_t modes[5] = {kOffMode0, kOffMode1, kOffMode2, kOffMode3, kOffMode4};
    for (uint32_t i = 0; i < 5; ++i) out->auiModeFX[i] = r.U32(modes[i], kAllBits);
    out->uiMode1EndFX = r.U32(kOffMode1End, kAllBits);
    out->uiMaterialCRC = r.U32(kOffMaterial, kAllBits);
    out->uiIdleAnimCRC = r.U32(kOffIdleAnim, kAllBits);
    out->uiMode1AnimCRC = r.U32(kOffMode1Anim, kAllBits);
    out->uiMode1EndAnimCRC = r.U32(kOffMode1EndAnim, kAllBits);
    out->uiMode2AnimCRC = r.U32(kOffMode2Anim, kAllBits);
    // Keeps a pointer into the record and not a copy, because PlayTeleportAnims reads its arrays
    // later. The record must outlive the weapon's use of it.
    out->pBlock = block;
    return true;
}

// A missing or short record is logged but does not stop the weapon, which then runs on default
// values.
EnemyBaseWeapon::EnemyBaseWeapon(uint32_t stateCount, void* paramBlock) : BaseLogic(stateCount, paramBlock) {
    const camparams::Reader r(paramBlock, "EnemyWeapon");
    if (!EnemyWeaponParams::Read(paramBlock, &mParams)) {
        VK_LOG("weapon", "F%u weapon without parameter record: defaults", camlog::Frame());
    } else if (r.Size() < EnemyWeaponParams::kFullSize) {
        VK_LOG("weapon", "F%u weapon parameter record of %u bytes: defaults for the rest", camlog::Frame(), r.Size());
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
}

// Ends what the weapon has running under its own handles: the drop sound, both emitters and the
// material animation. The one-shot ground effect of mode 4 has no handle here and plays out.
EnemyBaseWeapon::~EnemyBaseWeapon() {
    if (mhDropSound != 0xFFFFFFFFu && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhDropSound, 0);
    FXUtil::StopEmitterEvent(&mhEmitterA);
    FXUtil::StopEmitterEvent(&mhEmitterB);
    if (muiMaterial != -1 && gpAPI3dObj != nullptr) gpAPI3dObj->MaterialAnimStop(kGameObjHandle_Self, nullptr, uint32_t(muiMaterial));
    VK_LOG("weapon", "F%u %s killed", camlog::Frame(), mszLogName);
}

// Tells the size of the message being handled, so it is meant to be asked from within
// HandleMessage. The unknown size makes the readers skip their length checks.
uint32_t EnemyBaseWeapon::MessageSize() const {
    return gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
}

// Finds the primitive, bone, material and animations once and keeps their indices for the other
// methods. The own object comes first, since the log name is made from it, and the effects come
// last, since a weapon without them leaves early.
void EnemyBaseWeapon::Init() {
    BaseLogic::Init();
    using namespace enemyweapon;
    if (gpAPIGameObj != nullptr) mhOwnObject = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    BaseAI::MakeLogName(mhOwnObject, mszLogName, sizeof mszLogName);
    if (gpAPIPhysic != nullptr) {
        // Negative when the weapon has no such primitive; the later code tests for that before
        // casting the index to unsigned.
        muiColPrim = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, mParams.uiColPrimCRC);
        if (muiColPrim >= 0) {
            const uint32_t p = uint32_t(muiColPrim);
            // Starts with every no-CR bit set. A throw and the landing message later remove some
            // of them, and the alternate profile removes them all.
            gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, p, kAllBits);
            gpAPIPhysic->ColPrimNoCRFlagsEnvAdd(kGameObjHandle_Self, nullptr, p, kAllBits);
            gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, p, 1);
            gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, p, kEnvFlags);
            gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, p, 0x8000);
        }
    }
    if (gpAPI3dObj != nullptr) muiWeaponBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mParams.uiBoneCRC);
    // These are the two states the derived weapons make room for with the 2 they pass to the
    // constructor.
    SetStateFn(kState_Thrown, UpdateFn(&EnemyBaseWeapon::UpdateThrown), StateFn(&EnemyBaseWeapon::EnterThrown),
               StateFn(&EnemyBaseWeapon::ExitThrown));
    SetStateFn(kState_Fade, UpdateFn(&EnemyBaseWeapon::UpdateFade), StateFn(&EnemyBaseWeapon::EnterFade),
               StateFn(&EnemyBaseWeapon::ExitFade));
    SetNextState(0xFFFF);
    mucWeaponFlags &= uint8_t(~(kFlag_OnceCuePlayed | kFlag_ThrownByHero));
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 0x20);
        gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 1.0f);
        if (muiColPrim >= 0) gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(muiColPrim), 2);
    }
    // Cleared before any of the early returns, so the mode, stop and teleport methods stay idle
    // unless the record has been read in full.
    mbHasFXArgs = false;
    // A weapon that names no effects record is normal and leaves without a log line; one that
    // names a record which cannot be read is logged below.
    if (mParams.uiFXArgsCRC == kAllBits) return;
    if (!WeaponFXArgs::Read(BaseAI::DataRecord(mParams.uiFXArgsCRC), &mFXArgs)) {
        VK_LOG("weapon", "F%u %s effects record %08X missing or not %u bytes: no effects", camlog::Frame(), mszLogName,
               mParams.uiFXArgsCRC, WeaponFXArgs::kSize);
        return;
    }
    mbHasFXArgs = true;
    if (gpAPI3dObj == nullptr) return;
    // A material that is not found leaves -1 here, and PlayMatAnim tests that before it uses any
    // of the animation handles.
    muiMaterial = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, mFXArgs.uiMaterialCRC);
    const uint32_t m = uint32_t(muiMaterial);
    mhMatAnimIdle = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, m, mFXArgs.uiIdleAnimCRC);
    mhMatAnimMode1 = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, m, mFXArgs.uiMode1AnimCRC);
    mhMatAnimMode1End = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, m, mFXArgs.uiMode1EndAnimCRC);
    mhMatAnimMode2 = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, m, mFXArgs.uiMode2AnimCRC);
}

// Returns the hit source, or null once its owner has been killed. Call it before anything that
// reaches through the parent, as ActivateHitCols and HandleContact do. A parent whose owner is not
// yet known is kept, as there is nothing to check it against.
HitHelperBase* EnemyBaseWeapon::LiveParent() {
    if (mHitHelper.mpParent != nullptr && mhParentOwner != kInvalidGameObjHandle && !enemyweapon::Alive(mhParentOwner)) {
        // The attack copied from it lived in the owner too: no attack without its owner.
        mHitHelper.mpParent = nullptr;
        mHitHelper.mpCurrentDef = nullptr;
        VK_LOG("weapon", "F%u %s owner gone: hit source dropped", camlog::Frame(), mszLogName);
    }
    return mHitHelper.mpParent;
}

// Applies the weapon data just received: the owner, the drawing distances, the freeze and the
// alternate collision profile. It relies on the primitive found by Init.
void EnemyBaseWeapon::OnReceiveWeaponData(EnemyWeaponData* data) {
    using namespace enemyweapon;
    GameObjHandle owner = data->hOwner;
    // The special own-object value stands for the weapon itself and is replaced by its real handle
    // before the hit helper gets it.
    if (owner == kOwnObject) owner = mhOwnObject;
    mHitHelper.mhOwner = owner;
    // The hit source may have come first and without an owner; this owner then becomes the one
    // LiveParent watches.
    if (mHitHelper.mpParent != nullptr && mhParentOwner == kInvalidGameObjHandle) mhParentOwner = owner;
    VK_LOG("weapon", "F%u %s data owner %s", camlog::Frame(), mszLogName, camlog::Name(owner).szText);
    if (owner != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
        // Takes over the owner's fade and clip distances, so the weapon vanishes at the same range
        // as the one who holds it.
        const float clip = gpAPI3dObj->GetClipDistance(owner, nullptr);
        const float fade = gpAPI3dObj->GetFadeDistance(owner, nullptr);
        gpAPI3dObj->SetFadeDistance(kGameObjHandle_Self, nullptr, fade);
        gpAPI3dObj->SetClipDistance(kGameObjHandle_Self, nullptr, clip);
    }
    // The freeze is posted and not done here. Its handler looks at the state again, so a weapon
    // that has been dropped by then is left unfrozen.
    if (data->ucFreeze != 0 && gpAPILogic != nullptr) gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_PhysicsBodyFreeze, nullptr, 0, kPostQueue_Auto);
    // Turns round what Init set on the primitive: object flag 1, the environment flags and the
    // no-CR bits go, and object flag 0x100 comes in their place.
    if (data->ucAltProfile != 0 && gpAPIPhysic != nullptr && muiColPrim >= 0) {
        const uint32_t p = uint32_t(muiColPrim);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, p, 1);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, p, 0x100);
        gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, p, 1);
        gpAPIPhysic->ColPrimCollisionFlagsEnvRemove(kGameObjHandle_Self, nullptr, p, kEnvFlags);
        gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, p, kAllBits);
        gpAPIPhysic->ColPrimNoCRFlagsEnvRemove(kGameObjHandle_Self, nullptr, p, kAllBits);
    }
}

// Opens or closes the time in which the weapon can hit. Opening takes a fresh copy of the parent's
// attack; closing takes the collision flags away again.
void EnemyBaseWeapon::ActivateHitCols(bool on) {
    using namespace enemyweapon;
    // A weapon in the thrown state ignores both requests, so a late message from its former owner
    // cannot change its hits.
    if (GetCurrentState() == kState_Thrown) return;
    VK_LOG("weapon", "F%u %s hitcols %s", camlog::Frame(), mszLogName, on ? "on" : "off");
    if (on) {
        // Reset clears the helper, so the owner and the parent are read first and put back
        // afterwards. LiveParent also makes sure that no attack is copied from an owner that has
        // gone.
        const GameObjHandle owner = mHitHelper.mhOwner;
        HitHelperBase* parent = LiveParent();
        mHitHelper.Reset();
        mHitHelper.mhOwner = owner;
        mHitHelper.mpParent = parent;
        if (parent != nullptr) CopyParentAttack(parent);
        if (gpAPIPhysic == nullptr) return;
        // A weapon with the freeze option is released while it can hit and goes back to state 4,
        // the one the freeze message sets, when the hits are switched off.
        if (mWeaponData.ucFreeze != 0) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
        // The hit flags go on primitive 0, whereas the object flag below goes on the weapon's own
        // primitive, which may be a different one.
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, 0, kHitPrimFlags);
        if (muiColPrim >= 0) gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, uint32_t(muiColPrim), kHitColObjFlag);
        if (mWeaponData.ucAltProfile != 0) gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, 0, 0x40);
        return;
    }
    if (gpAPIPhysic == nullptr) return;
    if (mWeaponData.ucFreeze != 0) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(4));
    if (mWeaponData.ucAltProfile == 0) {
        gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, 0, kHitPrimFlags);
    } else {
        gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, 0, 0x20);
        gpAPIPhysic->ColPrimNoCRFlagsEnvRemove(kGameObjHandle_Self, nullptr, 0, 0x20);
        // Bit 0x01 stays here, since OnReceiveWeaponData sets it for this profile.
        gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, 0, 0x10);
    }
    gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, 0, kHitColObjFlag);
    // Switching on added the flag to the weapon's own primitive: it goes from there too, or a
    // weapon whose primitive is not the first would go on hitting.
    if (muiColPrim > 0) gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, uint32_t(muiColPrim), kHitColObjFlag);
}

// Takes a snapshot of how the parent hits at this moment; later changes there show up at the next
// switching on. The parent's owner replaces the one ActivateHitCols has just put back.
void EnemyBaseWeapon::CopyParentAttack(const HitHelperBase* parent) {
    mHitHelper.mhOwner = parent->mhOwner;
    mHitHelper.mhDefaultHitFX = parent->mhDefaultHitFX;
    mHitHelper.mhAreaFX = parent->mhAreaFX;
    mHitHelper.mhAreaCentreObj = parent->mhAreaCentreObj;
    mHitHelper.muiAreaCentreBone = parent->muiAreaCentreBone;
    for (uint32_t i = 0; i < HitHelperBase::kFilterCount; ++i) mHitHelper.mapfnFilters[i] = parent->mapfnFilters[i];
    // Copies the pointer and not the definition, which still belongs to the parent. That is why
    // LiveParent clears it along with the parent.
    mHitHelper.mpCurrentDef = parent->mpCurrentDef;
    mHitHelper.muiIgnoreTypeMask = parent->muiIgnoreTypeMask;
    mHitHelper.musIgnoreSubtypeMask = parent->musIgnoreSubtypeMask;
}

// Passes a contact to the hit helper, asks for the one-shot cue if it was a new hit, and posts
// mode 3, the contact effect.
void EnemyBaseWeapon::HandleContact(const void* data) {
    if (data == nullptr) return;
    const uint32_t size = MessageSize();
    if (size != GLPostedMessage::kUnknownSize && size < sizeof(PhysicPrimCollision_MsgData)) return;
    const PhysicPrimCollision_MsgData* contact = static_cast<const PhysicPrimCollision_MsgData*>(data);
    // Skips the holder's own body. After a throw hOwner is the thrower, so from then on it is the
    // thrower who is skipped.
    if (contact->hOther == mWeaponData.hOwner) return;
    // The helper's attacker comes from its parent chain: never through an owner that has gone.
    LiveParent();
    // Looking before and after the call shows whether this contact landed. The first blow on an
    // object goes from false to true and asks for the cue, a repeated contact is true both times,
    // and a refused one false both times.
    const bool listed = mHitHelper.WasHit(contact->hOther);
    mHitHelper.OnCollisionHit(contact);
    // A blow that lands asks for the one-shot cue: a melee weapon plays it on its first hit.
    if (!listed && mHitHelper.WasHit(contact->hOther) && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhOwnObject, nullptr, kMsg_PlayWeaponCueOnce, nullptr);
    }
    if (gpAPILogic != nullptr) {
        // Posted for a contact even when no hit was counted, so the effect also shows on a refused
        // blow.
        const uint32_t mode = 3;
        gpAPILogic->PostMessage(mhOwnObject, nullptr, kMsg_WeaponMode, &mode, sizeof mode, kPostQueue_Auto);
    }
}

// Turns a held weapon into a missile: a new owner, old motion cleared, hits on, parent dropped,
// then the throw and its spin. It does not enter the thrown state itself; that comes with the drop
// message.
void EnemyBaseWeapon::OnThrowWeapon(const WebThrowData& t) {
    mWeaponData.hOwner = t.hThrower;
    VK_LOG("weapon", "F%u %s thrown by %s", camlog::Frame(), mszLogName, camlog::Name(t.hThrower).szText);
    const BUVector3 zero(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) {
        // Both velocities are cleared first, so the swing the weapon was in does not add to the
        // throw.
        gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, zero);
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, zero);
    }
    // Has to run before the parent is cleared, because it reads the attack from there.
    ActivateHitCols(true);
    mHitHelper.mpParent = nullptr;
    mhParentOwner = kInvalidGameObjHandle;
    // The thrower's attack is not the owner's any more: the weapon hits as itself.
    const BXVector3 direction(t.afDirection[0], t.afDirection[1], t.afDirection[2]);
    const BXVector3 point(t.afPoint[0], t.afPoint[1], t.afPoint[2]);
    const BXVector3 further(t.afFurther[0], t.afFurther[1], t.afFurther[2]);
    // A strength that is infinite or not a number would spoil the body's velocity, so the push is
    // left out; the spin and flag steps still run.
    if (std::isfinite(t.fStrength)) PhysicUtil::ThrowObj(mhOwnObject, direction, t.fStrength, &point, &further);
    if (gpAPIPhysic != nullptr) {
        BUVector3 w(0.0f, 0.0f, 0.0f);
        // Read after the throw, as the spin keeps the axis the body has at this point and changes
        // just its speed.
        gpAPIPhysic->GetAngularVelocity(kGameObjHandle_Self, nullptr, w);
        BUVector3 spin;
        if (ThrowSpin(w, &spin)) gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, spin);
        if (muiColPrim >= 0) {
            // Takes back part of the no-CR bits that Init set, the same ones the landing message
            // removes.
            gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, uint32_t(muiColPrim), 1);
            gpAPIPhysic->ColPrimNoCRFlagsEnvRemove(kGameObjHandle_Self, nullptr, uint32_t(muiColPrim), enemyweapon::kEnvFlags);
        }
    }
    // Without this flag a weapon that touches the environment in the thrown state does not fade
    // away.
    mucWeaponFlags |= kFlag_ThrownByHero;
}

// Scales an angular velocity to kThrowSpin and keeps its axis. For (0, 3, 4) the length is 5, so
// the result is 0 and 0.6 and 0.8 times kThrowSpin.
bool EnemyBaseWeapon::ThrowSpin(const BUVector3& w, BUVector3* out) {
    const float l2 = w.x * w.x + w.y * w.y + w.z * w.z;
    // Below a speed of about 0.03, the root of 0.001, the axis means little and the division would
    // blow up small errors, so the spin is left as it is.
    if (!std::isfinite(l2) || !(l2 > 0.001f)) return false;
    const float s = kThrowSpin / std::sqrt(l2);
    *out = BUVector3(w.x * s, w.y * s, w.z * s);
    return true;
}

// Makes the weapon a free body: it is released from the freeze, and gets its own gravity, damping
// and mass.
void EnemyBaseWeapon::EnterThrown(uint32_t) {
    if (gpAPIPhysic == nullptr) return;
    if (mWeaponData.ucFreeze != 0) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
    gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 2);
    if (muiColPrim >= 0) {
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(muiColPrim), 0x41);
        // Removes the flag that Init added to the same primitive.
        gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(muiColPrim), 2);
    }
    PSPhysicParams p;
    // The present parameters are read first, so the ones not set here keep their values.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, p);
    p.vGravity = BUVector3(0.0f, -20.0f, 0.0f);
    p.fLinearSleepSpeed = 0.8f;
    p.fAngularSleepSpeed = 0.1f;
    p.fFriction = 0.6f;
    p.fAngularDamping = 0.5f;
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, p);
    // Replaces the mass of 1 that Init gave the weapon.
    gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 5.0f);
}

// Resets both timers and the flag, so the wait and the fade run in full each time the state is
// entered.
void EnemyBaseWeapon::EnterFade(uint32_t) {
    mfFadeTimer = 0.0f;
    mfFadeWait = kFadeWait;
    mucWeaponFlags &= uint8_t(~kFlag_Fading);
}

// Waits for kFadeWait, starts the fade once, then counts kFadeTime and removes the object with its
// children.
void EnemyBaseWeapon::UpdateFade(float dt) {
    if ((mucWeaponFlags & kFlag_Fading) == 0) {
        mfFadeWait -= dt;
        if (mfFadeWait < 0.0f) {
            // Moves the update on to its second part, so the change of opacity is started a single
            // time and not again on each frame.
            mucWeaponFlags |= kFlag_Fading;
            VK_LOG("weapon", "F%u %s fade", camlog::Frame(), mszLogName);
            OpacityManager::ChangeObjectOpacity(mhOwnObject, 0.0f, kFadeTime, true, false);
        }
        return;
    }
    mfFadeTimer += dt;
    // Counted from the frame after the fade began, so the object is not removed before the whole
    // fade time has passed.
    if (mfFadeTimer > kFadeTime && gpAPIGameObj != nullptr) gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
}

// Returns the sound's handle, or 0xFFFFFFFF when an API or the cue is absent, so a caller can
// store the result without a check.
uint32_t EnemyBaseWeapon::PlayCue(uint32_t crc) {
    if (gpAPIResource == nullptr || gpAPIAudio == nullptr) return 0xFFFFFFFFu;
    const uint32_t cue = gpAPIResource->FindResourceFromCRC(enemyweapon::kCueResourceType, crc);
    // Both 0 and all ones count as not found.
    if (cue == 0xFFFFFFFFu || cue == 0) return 0xFFFFFFFFu;
    PlayCueExParams p;
    p.hObject = mhOwnObject;
    p.hCue = cue;
    p.fFurther = 1.0f;
    p.fVolume = 1.0f;
    p.uiFlags = 4;
    // The audio manager is notified if there is one, otherwise the weapon itself.
    p.hNotify = FXUtil::mshAudioManager != kInvalidGameObjHandle ? FXUtil::mshAudioManager : mhOwnObject;
    return gpAPIAudio->PlayCueEx(p);
}

// Reads the halo settings, changes two flags and writes them back, so the rest stays as it was. A
// weapon whose parameter is 0 has no highlight to switch.
void EnemyBaseWeapon::Highlight(bool on) {
    if (mParams.uiHighlight == 0 || gpAPI3dObj == nullptr) return;
    HaloParams h;
    gpAPI3dObj->HaloParamsGet(kGameObjHandle_Self, nullptr, h);
    h.aucFlags[0] = on ? 1 : 0;
    h.aucFlags[2] = 1;
    gpAPI3dObj->HaloParamsSet(kGameObjHandle_Self, nullptr, h);
}

// Starts an effect on the weapon's effect bone and stores its handle in the slot. The slot is
// overwritten without a stop, so the caller has to stop the old emitter first, as WeaponMode does.
void EnemyBaseWeapon::StartModeFX(uint32_t crc, GameObjHandle* slot, bool withAxes) {
    if (gpAPIGameObj == nullptr || gpAPI3dObj == nullptr) return;
    const GameObjHandle effect = gpAPIGameObj->FindGameObjFromCRC(enemyweapon::kEffectObjectType, crc);
    const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mFXArgs.uiBoneCRC);
    if (!withAxes) {
        *slot = FXUtil::StartFxEventParentAtBone(mhOwnObject, nullptr, effect, bone, nullptr, nullptr, nullptr, false, false);
        return;
    }
    // Begins with the plain axes, then asks for the bone's own, so the effect can be turned the
    // way the bone points.
    BUVector3 right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPI3dObj->BoneGetLocalPos(kGameObjHandle_Self, nullptr, bone, &right, &up, &at, &pos);
    *slot = FXUtil::StartFxEventParentAtBone(mhOwnObject, nullptr, effect, bone, &at, &up, nullptr, true, false);
}

void EnemyBaseWeapon::PlayMatAnim(uint32_t anim, uint32_t flags) {
    if (muiMaterial == -1 || gpAPI3dObj == nullptr) return;
    // Passes the weapon as the object of the call; HandleMessage compares the handle in the
    // animation-ended message with those of modes 1 and 2.
    gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(muiMaterial), anim, flags, mhOwnObject, nullptr);
}

// Mode 0 uses emitter slot A, while modes 1 to 3 share slot B and replace one another. The base
// effect can therefore run on under any of them. Mode 4 leaves both slots alone.
void EnemyBaseWeapon::WeaponMode(uint32_t m) {
    // Also turns away the all-ones value that HandleMessage gives when the message carries no
    // number.
    if (!mbHasFXArgs || m > 4) return;
    VK_LOG("weapon", "F%u %s mode %u", camlog::Frame(), mszLogName, m);
    switch (m) {
        case 0:
            FXUtil::StopEmitterEvent(&mhEmitterA);
            StartModeFX(mFXArgs.auiModeFX[0], &mhEmitterA, false);
            PlayMatAnim(mhMatAnimIdle, 1);
            break;
        case 1:
            FXUtil::StopEmitterEvent(&mhEmitterB);
            StartModeFX(mFXArgs.auiModeFX[1], &mhEmitterB, false);
            PlayMatAnim(mhMatAnimMode1, 4);
            break;
        case 2:
            FXUtil::StopEmitterEvent(&mhEmitterB);
            StartModeFX(mFXArgs.auiModeFX[2], &mhEmitterB, true);
            PlayMatAnim(mhMatAnimMode2, 4);
            break;
        // Posted by HandleContact; it swaps the effect but keeps the idle material animation.
        case 3:
            FXUtil::StopEmitterEvent(&mhEmitterB);
            StartModeFX(mFXArgs.auiModeFX[3], &mhEmitterB, false);
            PlayMatAnim(mhMatAnimIdle, 1);
            break;
        // Just mode 4 gets here, since larger values were turned away above. It plays an effect
        // once on the ground below the bone.
        default: {
            if (gpAPI3dObj == nullptr || gpAPIGameObj == nullptr) break;
            const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mFXArgs.uiBoneCRC);
            BUVector3 right, up, at, p(0.0f, 0.0f, 0.0f);
            gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, &right, &up, &at, &p);
            // The same variable is input and output, so the bone's position is replaced by the
            // ground point.
            FXUtil::GetGroundBeneath(&p, &p, 4.0f);
            const GameObjHandle effect = gpAPIGameObj->FindGameObjFromCRC(enemyweapon::kEffectObjectType, mFXArgs.auiModeFX[4]);
            // No handle is kept, so WeaponModeStop cannot end this effect.
            FXUtil::StartFxEventPosInWorldThreadSafe(effect, &p, nullptr, nullptr, false, false, nullptr);
            break;
        }
    }
}

// Stopping mode 0 ends emitter A and the material animation. Stopping 1, 2 or 3 ends emitter B and
// returns the material to idle. Mode 4 and anything above it change nothing.
void EnemyBaseWeapon::WeaponModeStop(uint32_t v) {
    if (!mbHasFXArgs || gpAPI3dObj == nullptr) return;
    if (v == 0) {
        FXUtil::StopEmitterEvent(&mhEmitterA);
        if (muiMaterial != -1) gpAPI3dObj->MaterialAnimStop(kGameObjHandle_Self, nullptr, uint32_t(muiMaterial));
    } else if (v <= 3) {
        FXUtil::StopEmitterEvent(&mhEmitterB);
        if (muiMaterial == -1) return;
        if (mhMatAnimIdle != 0xFFFFFFFFu) {
            // Falls back to the idle animation so the weapon keeps its normal look; without one,
            // the material is simply stopped.
            PlayMatAnim(mhMatAnimIdle, 1);
        } else {
            gpAPI3dObj->MaterialAnimStop(kGameObjHandle_Self, nullptr, uint32_t(muiMaterial));
        }
    }
}

// Plays a list of material animations, for teleporting in or out depending on the offset. The list
// is read straight from the effects record on each call, and its entries name their own materials,
// so the weapon's main material is not used.
void EnemyBaseWeapon::PlayTeleportAnims(uint32_t offset) {
    if (!mbHasFXArgs || gpAPI3dObj == nullptr) return;
    const camparams::Reader r(mFXArgs.pBlock, "WeaponFXArgs");
    uint32_t count = 0;
    // This first call serves just to fetch the number of entries.
    r.ArrayElement(offset, 0, 0, &count);
    for (uint32_t i = 0; i < count; ++i) {
        // An entry takes 0x14 bytes, with the material's CRC at 0x0C and the animation's at 0x10.
        // An offset of 0 means there is no such entry and ends the loop.
        const uint32_t at = r.ArrayElement(offset, i, 0x14, nullptr);
        if (at == 0) break;
        const int32_t material = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, r.U32(at + 0x0C, 0xFFFFFFFFu));
        const uint32_t anim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, uint32_t(material), r.U32(at + 0x10, 0xFFFFFFFFu));
        // An entry whose animation is not found is passed over, and the rest still play.
        if (anim != 0xFFFFFFFFu) gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(material), anim, 0, kInvalidGameObjHandle, nullptr);
    }
}

// Sends each message to the method that deals with it and returns 1; unknown ones go on to
// BaseLogic. Some messages use their data as a reply buffer, so a size check guards the writing as
// well as the reading.
int32_t EnemyBaseWeapon::HandleMessage(uint32_t message, void* data) {
    using enemyweapon::kEnvFlags;
    const uint32_t size = MessageSize();
    // Reads the first four bytes as a number, or gives the fallback if there are too few. The copy
    // by memcpy does not depend on how the data is aligned.
    auto word = [&](uint32_t fallback) {
        if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < 4)) return fallback;
        uint32_t v;
        std::memcpy(&v, data, 4);
        return v;
    };
    switch (message) {
        case enemyweapon::kMsgCollision:
        case kMsg_PhysicPrimCollisionRedirected:
            HandleContact(data);
            return 1;
        case enemyweapon::kMsgCollisionEnv:
            // Both conditions are needed: a weapon that was merely dropped stays where it falls,
            // and one still held does not fade when it brushes a wall.
            if ((mucWeaponFlags & kFlag_ThrownByHero) != 0 && GetCurrentState() == kState_Thrown) SetNextState(kState_Fade);
            return 1;
        case enemyweapon::kMsgMaterialAnimEnded: {
            if (!mbHasFXArgs) return 1;
            const uint32_t h = word(0xFFFFFFFFu);
            if (h == 0xFFFFFFFFu) return 1;
            // The end of mode 1 leads into its closing effect and animation, while the end of mode
            // 2 goes straight back to idle. Other animations that end here change nothing.
            if (h == mhMatAnimMode1) {
                FXUtil::StopEmitterEvent(&mhEmitterB);
                StartModeFX(mFXArgs.uiMode1EndFX, &mhEmitterB, false);
                PlayMatAnim(mhMatAnimMode1End, 1);
            } else if (h == mhMatAnimMode2) {
                FXUtil::StopEmitterEvent(&mhEmitterB);
                PlayMatAnim(mhMatAnimIdle, 1);
            }
            return 1;
        }
        case kMsg_SetWeaponData: {
            // Refused data leaves the earlier owner and options in place.
            if (!EnemyWeaponData::FromBytes(data, size, &mWeaponData)) {
                VK_LOG("weapon", "F%u %s weapon data of %u bytes refused", camlog::Frame(), mszLogName, size);
                return 1;
            }
            OnReceiveWeaponData(&mWeaponData);
            return 1;
        }
        case kMsg_SetWeaponHitSource: {
            HitHelperBase* parent = nullptr;
            // Data that is absent or too short for a pointer leaves null, which clears the hit
            // source.
            if (data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= sizeof parent)) std::memcpy(&parent, data, sizeof parent);
            mHitHelper.mpParent = parent;
            // The owner sends its helper at once while its weapon data may still be on its way:
            // the helper's own owner names it until then.
            mhParentOwner = kInvalidGameObjHandle;
            if (parent != nullptr) mhParentOwner = mWeaponData.hOwner != kInvalidGameObjHandle ? mWeaponData.hOwner : parent->mhOwner;
            // Same replacement as in OnReceiveWeaponData, so that LiveParent checks a real handle.
            if (mhParentOwner == kOwnObject) mhParentOwner = mhOwnObject;
            return 1;
        }
        case kMsg_ThrowObject: {
            WebThrowData t;
            if (!WebThrowData::FromBytes(data, size, &t)) {
                VK_LOG("weapon", "F%u %s throw of %u bytes refused", camlog::Frame(), mszLogName, size);
                return 1;
            }
            OnThrowWeapon(t);
            return 1;
        }
        case kMsg_DropWeapon:
            // The old sound is stopped before its handle is overwritten, since it could not be
            // reached afterwards.
            if (mhDropSound != 0xFFFFFFFFu && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhDropSound, 3);
            mhDropSound = PlayCue(mParams.uiDropCueCRC);
            // Entering the thrown state is what lets the weapon fall freely and, if it was thrown,
            // fade on touching the environment.
            SetNextState(kState_Thrown);
            return 1;
        case kMsg_StopWeaponSound:
            if (mhDropSound != 0xFFFFFFFFu && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhDropSound, 3);
            // Forgets the handle, so the destructor does not stop the same sound again.
            mhDropSound = 0xFFFFFFFFu;
            return 1;
        case kMsg_ActivateWeaponCol:
            ActivateHitCols(true);
            return 1;
        case kMsg_DeactivateWeaponCol:
            ActivateHitCols(false);
            return 1;
        case kMsg_WeaponMode:
            WeaponMode(word(0xFFFFFFFFu));
            return 1;
        case kMsg_WeaponModeStop:
            WeaponModeStop(word(0xFFFFFFFFu));
            return 1;
        case kMsg_WeaponTeleportIn:
            PlayTeleportAnims(enemyweapon::kOffTeleportIn);
            return 1;
        case kMsg_WeaponTeleportOut:
            PlayTeleportAnims(enemyweapon::kOffTeleportOut);
            return 1;
        case kMsg_SetHighlight:
            Highlight(data != nullptr && *static_cast<const int8_t*>(data) != 0);
            return 1;
        case kMsg_EnableAutoDeactivation: {
            if (gpAPIGameObj == nullptr) return 1;
            if (data == nullptr || *static_cast<const uint8_t*>(data) == 0) {
                gpAPIGameObj->AutoDeactivationRemoveDeactivableObjects(kGameObjHandle_Self, nullptr);
            } else {
                // Sets the distance just beyond the clip distance: 100 gives 101, so the weapon is
                // no longer drawn by the time it is deactivated.
                const float d = (gpAPI3dObj != nullptr ? gpAPI3dObj->GetClipDistance(kGameObjHandle_Self, nullptr) : 0.0f) * 1.01f;
                GODeactivableDistances dist;
                dist.fDeactivation = d;
                dist.fPhysic = d;
                gpAPIGameObj->AutoDeactivationAddDeactivableObjects(kGameObjHandle_Self, nullptr, dist);
            }
            return 1;
        }
        case kMsg_PhysicsBodyFreeze:
            // A thrown weapon is left out, or it would hang in the air.
            if (GetCurrentState() != kState_Thrown && gpAPIPhysic != nullptr) {
                gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(4));
            }
            return 1;
        case kMsg_JumpDownLanded:
            if (gpAPIPhysic != nullptr && muiColPrim >= 0) {
                // Puts the environment flags back, which the alternate profile takes away, and
                // removes the same no-CR bits as a throw does.
                gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, uint32_t(muiColPrim), kEnvFlags);
                gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, uint32_t(muiColPrim), 1);
                gpAPIPhysic->ColPrimNoCRFlagsEnvRemove(kGameObjHandle_Self, nullptr, uint32_t(muiColPrim), kEnvFlags);
            }
            return 1;
        // One bit, added for on and removed for off, on the object and environment side alike, so
        // the two messages cancel each other out.
        case kMsg_WeaponPassThroughOn:
        case kMsg_WeaponPassThroughOff:
            if (gpAPIPhysic != nullptr && muiColPrim >= 0) {
                const uint32_t p = uint32_t(muiColPrim);
                if (message == kMsg_WeaponPassThroughOn) {
                    gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, p, 0x100);
                    gpAPIPhysic->ColPrimNoCRFlagsEnvAdd(kGameObjHandle_Self, nullptr, p, 0x100);
                } else {
                    gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, p, 0x100);
                    gpAPIPhysic->ColPrimNoCRFlagsEnvRemove(kGameObjHandle_Self, nullptr, p, 0x100);
                }
            }
            return 1;
        case kMsg_Activate:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            return 1;
        case kMsg_Deactivate:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
            return 1;
        case kMsg_Pause:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Pause(kGameObjHandle_Self, nullptr, true);
            return 1;
        case kMsg_UnPause:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Pause(kGameObjHandle_Self, nullptr, false);
            return 1;
        case kMsg_StopAndRemove:
            if (gpAPIGameObj != nullptr) gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
            return 1;
        case kMsg_GetWebAttachPoint:
            if (data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= 8)) {
                // Answers in the sender's own buffer with two words, the weapon's handle and its
                // bone index, hence the check for 8 bytes.
                const uint32_t answer[2] = {mhOwnObject, muiWeaponBone};
                std::memcpy(data, answer, sizeof answer);
            }
            return 1;
        case kMsg_SwingAnchorTaken:
            if (data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= 4)) std::memcpy(data, &mParams.uiForwardValue, 4);
            return 1;
        case kMsg_QueryWeaponFXBone:
            // A weapon without effects leaves the buffer as it was, so the sender should fill in a
            // value of its own before asking.
            if (mbHasFXArgs && data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= 4)) std::memcpy(data, &mFXArgs.uiBoneCRC, 4);
            return 1;
        case kMsg_WeaponIgnored:
            // Taken here without any effect, so that BaseLogic does not see it.
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

// Melee weapon.

EnemyMeleeWeapon::EnemyMeleeWeapon(void* paramBlock) : EnemyBaseWeapon(2, paramBlock) {}

EnemyMeleeWeapon::~EnemyMeleeWeapon() = default;

void EnemyMeleeWeapon::Init() {
    // Marked as none before the base set-up, as a drop message would otherwise try to stop a sound
    // that was never started.
    mhDropSound = 0xFFFFFFFFu;
    EnemyBaseWeapon::Init();
    mhOnceCue = 0xFFFFFFFFu;
}

// Does its own part first and then passes most messages on to the base weapon, so the base
// handling still takes place.
int32_t EnemyMeleeWeapon::HandleMessage(uint32_t message, void* data) {
    if (message == enemyweapon::kMsgEngine18 && gpAPILogic != nullptr) {
        // Reads the parameters again from the logic's init arguments. Init takes its CRCs from
        // them, so they count there only if this message comes earlier.
        EnemyWeaponParams::Read(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr), &mParams);
    } else if (message == kMsg_HitData) {
        if (gpAPILogic != nullptr && mWeaponData.hOwner != kInvalidGameObjHandle) {
            // Hit data that reaches the weapon is passed to its owner under another message
            // number, so the owner can tell it from a hit on its own body.
            gpAPILogic->SendMessage(mWeaponData.hOwner, nullptr, kMsg_WeaponHitData, data);
        }
    } else if (message == kMsg_PlayWeaponCueOnce) {
        // The one-shot cue plays once per weapon; the message goes on only once it has played.
        if ((mucWeaponFlags & kFlag_OnceCuePlayed) == 0) {
            mhOnceCue = PlayCue(mParams.uiOnceCueCRC);
            // Set even when the cue could not be played, so a missing cue is not looked for on
            // each later hit.
            mucWeaponFlags |= kFlag_OnceCuePlayed;
        }
        // The handle stays at none after a failed try, so later requests end here too.
        if (mhOnceCue == 0xFFFFFFFFu) return 1;
    }
    return EnemyBaseWeapon::HandleMessage(message, data);
}

// Shield.

EnemyShield::EnemyShield(void* paramBlock) : EnemyBaseWeapon(2, paramBlock) {}

void EnemyShield::Init() { EnemyBaseWeapon::Init(); }

// Counts the contact as a hit and plays the contact cue, as long as the shield is still held. The
// thrown and fading states are left to the base handling.
void EnemyShield::HandlePhysPrimCol(const void* data) {
    const uint32_t state = GetCurrentState();
    if (data == nullptr || state == kState_Thrown || state == kState_Fade) return;
    const uint32_t size = MessageSize();
    if (size != GLPostedMessage::kUnknownSize && size < sizeof(PhysicPrimCollision_MsgData)) return;
    // Called for its side effect: it drops a parent whose owner has gone before the hit helper can
    // reach through it.
    LiveParent();
    mHitHelper.OnCollisionHit(static_cast<const PhysicPrimCollision_MsgData*>(data));
    PlayCue(mParams.uiContactCueCRC);
}

int32_t EnemyShield::HandleMessage(uint32_t message, void* data) {
    // The base gets the same message afterwards. If the hit landed here, HandleContact finds the
    // object already listed and does not ask for the one-shot cue.
    if (message == enemyweapon::kMsgCollision) HandlePhysPrimCol(data);
    return EnemyBaseWeapon::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(EnemyBaseWeapon)
GL_LOGIC_FACTORY(EnemyMeleeWeapon)
GL_LOGIC_FACTORY(EnemyShield)
