// The hero's blows landing: combat collisions and the per-swing hit list, the way from a contact
// to a hit record posted to an enemy, the hit results that come back (the combo meter and the
// hit effects), the freeze frames of a blow and of a kill, and the fighting loop's messages.
#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Tested against an object's group mask. It decides whether a contact point is looked at, whether
// a swing kick counts and whether a blow does damage.
constexpr uint32_t kEnemyGroupBit = 0x20;
// Compared with the group id, not the mask. This group takes the computed hit direction as it is,
// and only its members are asked for their enemy class when a hit result comes back.
constexpr uint32_t kDummyGroupId = 14;
// The enemy class whose hits feed the special ability.
constexpr uint32_t kSpecialEnergyEnemyClass = 16;
constexpr uint32_t kComboCameraPriority = 14;
// Place of a word in the hero's parameters that holds the hit sound's CRC; 0xFFFFFFFF there means
// no sound.
constexpr uint32_t kHitSoundWord = 0x224;
constexpr uint32_t kSoundResourceType = 12;
constexpr uint32_t kEffectObjectType = 0x103;
// The hit effects in the effects block: an argument array at +168 of 24-byte elements, from +12
// of each: the combat node, the effect's name CRC and the hit variant.
constexpr uint32_t kComboHitFXAt = 168, kComboHitFXBytes = 24;
// Shake indices 0 to 13 are accepted.
constexpr uint32_t kShakeCount = 14;
constexpr uint32_t kFreezePriority = 2;
constexpr uint32_t kEvent_CombatCollisionsOn = 0x956D7134u;

// Fetches the position, plus those axes the caller passes a pointer for. With an invalid handle or
// no game-object interface the axis outputs stay as the caller set them, and the
// default-constructed vector is returned.
BXVector3 HitPos(GameObjHandle h, BXVector3* right = nullptr, BXVector3* up = nullptr, BXVector3* at = nullptr) {
    BXVector3 p;
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, right, up, at, &p);
    return p;
}

// A mask of 0 for an invalid handle fails the enemy bit test, so callers need no handle check of
// their own.
uint32_t HitGroupMask(GameObjHandle h) {
    return gpAPIGameObj != nullptr && h != kInvalidGameObjHandle ? gpAPIGameObj->GetGroupMask(h, nullptr) : 0;
}

uint32_t HitGroupId(GameObjHandle h) {
    return gpAPIGameObj != nullptr && h != kInvalidGameObjHandle ? gpAPIGameObj->GetGroupId(h, nullptr) : 0;
}

// An invalid handle or a missing interface counts as killed, so a caller that tests this may go on
// to use the handle.
bool HitKilled(GameObjHandle h) { return h == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr); }

// The first byte of a message's payload; 0 without one.
uint8_t MessageByte(const void* data) {
    uint8_t b = 0;
    if (data != nullptr && gpAPILogic != nullptr && gpAPILogic->GetMessageSize() >= 1) std::memcpy(&b, data, 1);
    return b;
}

// Queues the message instead of sending it at once, so the sender can't rely on its effect in the
// lines that follow. An invalid receiver drops it silently.
void HitPost(GameObjHandle h, uint32_t message, const void* data = nullptr, uint32_t size = 0) {
    if (gpAPILogic == nullptr || h == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(h, nullptr, message, data, size, kPostQueue_Auto);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Collisions and the hit list

void BaseHeroVK::ResetGOHitList() {
    // Until this runs, an object already in the list can't be hit again, by a combat move or by a
    // swing kick, as both use the same list.
    mCombatFlow.hitList.Clear();
    // Contacts must again come from one of the hero's own combat primitives to count.
    mCombatFlow.bAnyPrimitive = false;
}

// Ends a blow: the hit list is emptied and the hero's striking primitives are switched off. With
// `notify` the hero also posts itself a message that comes back through HandleCombatFlowMessage
// and switches off the collisions of the paired objects.
void BaseHeroVK::ResetCombatCollisions(bool notify) {
    ResetGOHitList();
    mCombatFlow.bComboCollisions = false;
    if (notify) HitPost(mhSelf, kMsg_DeactivateAllWeaponCols);
    if (gpAPIPhysic == nullptr) return;
    // Slots 1 to 5 are the combat primitives. Slot 0 is left alone, as CheckComboColHit uses it
    // for body contacts. A negative entry means the hero has no such primitive.
    for (uint32_t i = 1; i <= 5; ++i) {
        if (maiPrimitives[i] >= 0) gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(maiPrimitives[i]), 1);
    }
    for (uint32_t i = 0; i < mCombatFlow.uiSpecificPrimCount; ++i) {
        // Takes away only flag 1, the one ActivateSpecificCombatCollision adds. The flags from
        // InitializeSpecificCombatCollisions stay, so the primitive can be switched on again
        // without a new setup.
        gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, mCombatFlow.auiSpecificPrims[i], 1);
    }
}

// Replaces the list of extra striking primitives with those named by a parameter block: an array
// described at byte 12, of 16-byte elements, whose word at +12 is a primitive's CRC. The old list
// is dropped first, so a failed lookup leaves it empty. True means that the block was found, even
// when none of its primitives was.
bool BaseHeroVK::SetSpecificCombatCollisions(uint32_t crc) {
    constexpr uint32_t kBlockType = 21, kListAt = 12, kElementBytes = 16;
    CombatFlowState& c = mCombatFlow;
    c.uiSpecificPrimCount = 0;
    if (gpAPIResource == nullptr || gpAPIPhysic == nullptr || crc == 0xFFFFFFFFu) return false;
    const ResourceHandle r = gpAPIResource->FindResourceFromCRC(kBlockType, crc);
    GLParamBlock* block = r != 0xFFFFFFFFu ? gpAPIResource->GetParamBlock(r) : nullptr;
    if (block == nullptr) return false;
    const camparams::Reader reader(block->GetData());
    uint32_t count = 0;
    // Called here for the count alone; the elements are fetched one by one in the loop.
    reader.ArrayElement(kListAt, 0, kElementBytes, &count);
    for (uint32_t i = 0; i < count && c.uiSpecificPrimCount < CombatFlowState::kMaxSpecificPrims; ++i) {
        const uint32_t at = reader.ArrayElement(kListAt, i, kElementBytes, nullptr);
        if (at == 0) break;
        const int32_t prim = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, reader.U32(at + 12, 0xFFFFFFFFu));
        // Primitives the hero doesn't have are skipped and the list stays packed, so a place in it
        // may differ from the place in the block. If the second of three elements isn't found,
        // places 0 and 1 hold the first and the third.
        if (prim >= 0) c.auiSpecificPrims[c.uiSpecificPrimCount++] = uint32_t(prim);
    }
    return true;
}

// Prepares the listed primitives but leaves out flag 1, which ActivateSpecificCombatCollision adds
// when the blow begins. SetSpecificCombatCollisions must have filled the list before, or there is
// nothing to prepare.
void BaseHeroVK::InitializeSpecificCombatCollisions() {
    if (gpAPIPhysic == nullptr) return;
    for (uint32_t i = 0; i < mCombatFlow.uiSpecificPrimCount; ++i) {
        const uint32_t prim = mCombatFlow.auiSpecificPrims[i];
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, prim, 16);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, prim, 0x400040);
        gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, prim, 0xFFFFFFFFu);
        gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, prim, 0x4000);
    }
}

// `index` is a place in the specific list, not the physics' primitive index; a place beyond the
// list is ignored.
void BaseHeroVK::ActivateSpecificCombatCollision(uint32_t index) {
    if (gpAPIPhysic == nullptr || index >= mCombatFlow.uiSpecificPrimCount) return;
    const uint32_t prim = mCombatFlow.auiSpecificPrims[index];
    gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, prim, 1);
    gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, prim, 1);
    gpAPIPhysic->ColPrimNoCRFlagsEnvAdd(kGameObjHandle_Self, nullptr, prim, 0x2000001);
}

// The answer tells the caller whether the current list names any primitive at all.
bool BaseHeroVK::TryActivateSpecificCombatCols() {
    for (uint32_t i = 0; i < mCombatFlow.uiSpecificPrimCount; ++i) ActivateSpecificCombatCollision(i);
    return mCombatFlow.uiSpecificPrimCount != 0;
}

bool BaseHeroVK::IsSpecificCombatPrimitive(uint32_t primitive) const {
    for (uint32_t i = 0; i < mCombatFlow.uiSpecificPrimCount; ++i) {
        if (mCombatFlow.auiSpecificPrims[i] == primitive) return true;
    }
    return false;
}

BXVector3 BaseHeroVK::GetHitDirFromWantedHitDir(Enums::HitDirection_e wanted, const BXVector3& point,
                                                const BXVector3& otherPos) const {
    BXVector3 right, up, at;
    HitPos(mhSelf, &right, &up, &at);
    // The hero of the controlled universe, who need not be this hero. Only wanted direction 6 uses
    // its position; the axes are this hero's own.
    const GameObjHandle controlled = PlayerData::smPlayerSpecificData[UniverseManager::smuiControlledUniverse & 1].hHero;
    return combatflow::HitDirFromWanted(wanted, right, up, at, point, HitPos(controlled), otherPos);
}

// The hero's combat contact: the other object is hit once per swing through the current move's
// blow, unless a wall stands between them.
void BaseHeroVK::HandleComboPhysPrimCol(const void* data, const BUVector3& given) {
    if (data == nullptr) return;
    PhysicPrimCollision_MsgData contact;
    std::memcpy(&contact, data, sizeof contact);
    CombatFlowState& c = mCombatFlow;
    // The state the hero is about to be in decides, so a blow already being left for a state
    // outside Attack no longer hits. The state must be a direct child of Attack, a narrower test
    // than IsInAttackSubtree.
    const uint32_t pending = GetNextState(0);
    if (ParentOf(pending) != kHeroState_Attack || contact.hOther == mhSelf) return;
    // During a move the contact must come from slots 1 to 5 or from the specific list.
    // bAnyPrimitive lifts that check, and without an active move it is the only way through.
    // HandleCombatRedirectionMessage raises it because a paired object's primitive numbers mean
    // nothing in the hero's own lists.
    if (c.bMoveActive && !c.bAnyPrimitive) {
        bool combatPrim = false;
        for (uint32_t i = 1; i <= 5; ++i) combatPrim = combatPrim || maiPrimitives[i] == int32_t(contact.uiOwnPrimitiveId);
        if (!combatPrim && !IsSpecificCombatPrimitive(contact.uiOwnPrimitiveId)) return;
    } else if (!c.bMoveActive && !c.bAnyPrimitive) {
        return;
    }
    const ComboData& move = maComboData[kComboSlot_Current];
    // Node 0 means that no combo move is loaded, so there is no blow to deal.
    if (move.uiNode == 0) return;
    // An aerial attack passes through bystanders: only its chosen target can be hit.
    if (GetCurrentState(0) == kHeroState_AerialAttack && contact.hOther != mhCombatTarget) return;
    // A wall between the hero and the other object stops the blow.
    if (CheckDetectEnvBetweenHeroAndEnemy(contact.hOther, contact.uiOwnPrimitiveId)) return;
    if (!c.hitList.Admit(contact.hOther)) return;
    BXVector3 point(given);
    // A contact without a point arrives as zero, and the striking primitive's own position stands
    // in. The limit 1e-6 is a squared length, so it catches points within 0.001 of the world's
    // origin.
    if (point.SquaredLength() <= 1e-6f && gpAPIPhysic != nullptr) {
        BUVector3 prim(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->ColPrimGetWorldPos(kGameObjHandle_Self, nullptr, contact.uiOwnPrimitiveId, prim);
        point = prim;
    }
    // The default 8 would give a fixed unit Z. It is turned into 7, so that a move without a wish
    // of its own pushes along the line from the contact to the hit object.
    const uint32_t wanted = c.uiWantedHitDir == combatflow::kDefaultWantedHitDir ? 7 : c.uiWantedHitDir;
    const BXVector3 dir = GetHitDirFromWantedHitDir(wanted, point, HitPos(contact.hOther));
    mHit.hAttacker = mHit.hSource = mhSelf;
    mHit.uiFlags |= 2;
    // mHit is passed by reference: its origin and direction, and its type under an override, are
    // rewritten for this contact.
    ApplyDamageToTarget(contact, mHit, point, dir);
}

// The kick a swinging hero deals by flying into an enemy. It takes its figures from the combo
// table's swing node, not from the current move, and posts the hit record itself without
// ApplyDamageToTarget, so no wall check, combo camera or freeze frame takes part.
void BaseHeroVK::HandleSwingPhysPrimCol(const PhysicPrimCollision_MsgData& contact) {
    if (contact.hOther == mhSelf || (HitGroupMask(contact.hOther) & kEnemyGroupBit) == 0) return;
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(mhSelf, nullptr, v);
    // Both sides are squared, which compares the speeds without a square root.
    if (BXVector3(v).SquaredLength() < kSwingHitSpeed * kSwingHitSpeed) return;
    ComboData swing;
    if (mComboHelper.GetComboNodeInfo(kSwingHitNode, swing) == 0 || swing.pMove == nullptr) return;
    // Last of the tests, so that a contact that is too slow, or a missing swing node, doesn't use
    // up the enemy's one hit.
    if (!mCombatFlow.hitList.Admit(contact.hOther)) return;
    TriggerControllerAndCameraShake(swing.pMove->uiShakeIndex);
    mfSwingKickTargetResetDelay = skfSwingKickTargetResetDelay;
    HitData hit;
    // The definition's field names don't match the record's: uiSecond becomes the effect, uiThird
    // the word, and uiFlags is the damage, turned into a signed number.
    const CombatHitDef& def = swing.pMove->hit;
    hit.uiType = def.uiType;
    hit.uiEffect = def.uiSecond;
    hit.uiWord = def.uiThird;
    hit.fForce = def.fForce;
    hit.iDamage = int32_t(def.uiFlags);
    hit.uiTagValue = kSwingHitNode;
    hit.hAttacker = hit.hSource = mhSelf;
    // 255 stands for no bone and is what remains when the enemy gives no answer.
    uint32_t bone = 255;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(contact.hOther, nullptr, kMsg_GetTargetBone, &bone);
    // The enemy's position serves as the origin until its target bone, when there is one, replaces
    // it.
    BUVector3 origin = HitPos(contact.hOther);
    if (bone != 255 && gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(contact.hOther, nullptr, bone, nullptr, nullptr, nullptr, &origin);
    BXVector3 at;
    // The blow is directed along the hero's forward axis, not from the hero to the enemy.
    HitPos(mhSelf, nullptr, nullptr, &at);
    std::memcpy(hit.afOrigin, &origin, sizeof hit.afOrigin);
    std::memcpy(hit.afDirection, &at, sizeof hit.afDirection);
    uint8_t wire[HitData::kWireSize];
    // The message carries the record's fixed byte form of kWireSize bytes, not the structure as it
    // lies in memory.
    hit.ToBytes(wire);
    HitPost(contact.hOther, kMsg_HitData, wire, sizeof wire);
}

// ---------------------------------------------------------------------------------------------
// Damage

void BaseHeroVK::ApplyDamageToTarget(const PhysicPrimCollision_MsgData& contact, HitData& hit, BXVector3 point,
                                     BXVector3 dir) {
    // Held by reference because the picked camera is cleared in the move itself further down; a
    // copy would start the camera again on the next hit.
    ComboData& move = maComboData[kComboSlot_Current];
    if (move.uiNode == 0) return;
    // The move's combo camera starts at its first hit: focused on the hit object, registered
    // with the player's camera manager, then forgotten (it starts once per move). A camera object
    // killed since the pick is skipped.
    if (move.hPickedObject != kInvalidGameObjHandle && move.pMove != nullptr && move.pMove->uiCameraStartMode == 1) {
        const GameObjHandle camera = move.hPickedObject;
        if (!HitKilled(camera) && gpAPILogic != nullptr) {
            // The camera learns its target and its timer value before it is registered with the
            // player's camera manager.
            GameObjHandle focus = contact.hOther;
            gpAPILogic->SendMessage(camera, nullptr, kMsg_DuoFocusSetTarget, &focus);
            float value = move.pMove->fCameraValue;
            gpAPILogic->SendMessage(camera, nullptr, kMsg_CameraStartIdleTimer, &value);
            CameraManager::RegisterCamera(PlayerData::GetCameraManager(muiUniverse), camera, kComboCameraPriority, 0, 0, 0.0f);
        }
        // Cleared for a killed camera too, so later hits of the move skip this whole step.
        move.hPickedObject = kInvalidGameObjHandle;
    }
    // Has to run before ApplyDamage, which receives the same record and needs this contact's
    // origin, direction and type in it.
    ApplyDamageModifyCurrentHitData(contact, hit, point, dir);
    if ((HitGroupMask(contact.hOther) & kEnemyGroupBit) != 0) {
        ApplyDamage(contact.hOther, nullptr, &hit);
        // A blow whose hit definition names a freeze frame slows the game as it lands (once per
        // move).
        if (move.pMove != nullptr && move.pMove->hit.bFreeze) {
            // An empty freeze has 0 in its four figures, so all four come from the move's block.
            // Its end factor stays 1 and its sound off, which makes the flags plain 0x20.
            ApplyFreezeFrameTimeScale(combatflow::FillMissing({}, move.pMove->hit.afFreezeFields));
        }
    }
    if (gpAPILogic != nullptr) {
        // Sent to the hero itself and answered in HandleCombatFlowMessage by TryFlushCombatTarget,
        // so the target isn't dropped in the middle of this contact. It goes out for objects that
        // aren't enemies as well.
        gpAPILogic->PostDelayedMessage(mhSelf, nullptr, kMsg_HitFlushCombatTarget, nullptr, 0, 0, MsgTimeDelayTypes_e(2), 0.0f, 0);
    }
}

void BaseHeroVK::ApplyDamageModifyCurrentHitData(const PhysicPrimCollision_MsgData& contact, HitData& hit,
                                                 const BXVector3& point, const BXVector3& dir) {
    // Writes the contact's origin and direction into the record, and the type if the move
    // overrides it. Without a current move the record stays as it was.
    if (maComboData[kComboSlot_Current].uiNode == 0) return;
    BXVector3 origin = point;
    // A second fallback for callers that bring no point. The limit is a squared length, so a point
    // within 0.1 of the world's origin counts as missing.
    if (origin.SquaredLength() < 0.01f && gpAPIPhysic != nullptr) {
        BUVector3 prim(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->ColPrimGetWorldPos(kGameObjHandle_Self, nullptr, contact.uiOwnPrimitiveId, prim);
        origin = prim;
    }
    BXVector3 direction;
    // The computed direction is used in three cases: a blow accepted from any primitive whose
    // direction is longer than 0.1, a target of group 14, and the Combo state. In other cases the
    // hero's forward axis replaces it, so a wanted hit direction has no effect there.
    if ((mCombatFlow.bAnyPrimitive && dir.SquaredLength() > 0.01f) || HitGroupId(contact.hOther) == kDummyGroupId ||
        GetCurrentState(0) == kHeroState_Combo) {
        direction = dir;
    } else {
        HitPos(mhSelf, nullptr, nullptr, &direction);
    }
    std::memcpy(hit.afOrigin, &origin, sizeof hit.afOrigin);
    std::memcpy(hit.afDirection, &direction, sizeof hit.afDirection);
    // An override of 1 means none and keeps the type the record already has.
    if (mCombatFlow.uiHitTypeOverride != 1) hit.uiType = mCombatFlow.uiHitTypeOverride;
}

void BaseHeroVK::TriggerControllerAndCameraShake(uint32_t shakeIndex) {
    // Indices of 14 and above are dropped without a message, so a move can carry such a value to
    // have no shake.
    if (shakeIndex >= kShakeCount) return;
    const uint32_t universe = muiUniverse;
    if (universe > 1) return;
    const GameObjHandle player = PlayerData::smPlayerSpecificData[universe].hHero;
    // The message's payload, four words in this order; the receiver reads it by position, so
    // fields can't be moved or added alone.
    struct {
        uint32_t uiIndex;
        uint32_t uiZero;
        float fZero;
        uint32_t uiOne;
    } shake = {shakeIndex, 0, 0.0f, 1};
    HitPost(player, kMsg_CameraShake, &shake, sizeof shake);
}

// ---------------------------------------------------------------------------------------------
// Hit results and effects

void BaseHeroVK::LoadComboHitFX(const void* block) {
    CombatFlowState& c = mCombatFlow;
    // The old entries go before the new table is read, so a failed load leaves no effects instead
    // of those of an earlier block. A default entry carries the end marker, at which a search
    // stops.
    for (combatflow::ComboHitFX& e : c.aHitFX) e = combatflow::ComboHitFX();
    c.uiHitFXCount = 0;
    const camparams::Reader r(block);
    uint32_t count = 0;
    if (!r.Valid() || r.ArrayElement(kComboHitFXAt, 0, kComboHitFXBytes, &count) == 0 || count == 0) {
        // A count of 0 is an ordinary empty table and stays silent. Only a table that claims
        // entries but can't be reached is logged.
        if (count != 0) VK_LOG("combat", "%s hit effects: their table lies outside the effects block", LogName());
        return;
    }
    // Entries beyond 360 are dropped.
    if (count > combatflow::kComboFXCapacity) count = combatflow::kComboFXCapacity;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = r.ArrayElement(kComboHitFXAt, i, kComboHitFXBytes, nullptr);
        if (at == 0) {
            VK_LOG("combat", "%s hit effects: entry %u of %u lies outside the effects block", LogName(), i, count);
            // The entries read so far stay in use, since uiHitFXCount is raised after each one.
            break;
        }
        combatflow::ComboHitFX& e = c.aHitFX[i];
        // A node that can't be read becomes the end marker 120, which also hides the entries after
        // it from a search.
        e.uiNode = r.U32(at + 12, combatflow::kComboFXEndNode);
        const uint32_t crc = r.U32(at + 16, 0xFFFFFFFFu);
        // The effect's name is resolved once at load time, so a hit only searches handles. An
        // entry without a CRC keeps its place with an invalid handle; when it is the first match,
        // the hit has no effect.
        e.hEffect = gpAPIGameObj != nullptr && crc != 0xFFFFFFFFu ? gpAPIGameObj->FindGameObjFromCRC(kEffectObjectType, crc)
                                                                 : kInvalidGameObjHandle;
        e.uiVariant = r.U32(at + 20, 0);
        c.uiHitFXCount = i + 1;
    }
}

GameObjHandle BaseHeroVK::GetComboHitCombatFX(uint32_t node) const {
    // The variant is the hero's current uiHitVariant, so the same node can give another effect
    // when that changes.
    return combatflow::FindComboHitFX(mCombatFlow.aHitFX, mCombatFlow.uiHitFXCount, node, mCombatFlow.uiHitVariant);
}

void BaseHeroVK::SpawnCombatFXVKHitTarget(const BXVector3& position, GameObjHandle effect) {
    // Without a combat target nothing is shown or heard, even though the position comes from the
    // caller.
    if (mhCombatTarget == kInvalidGameObjHandle) return;
    // The effect is chosen in three steps: the one given, else the current move's, else the entry
    // for node 0. A handle of 0 also counts as none in the last step.
    if (effect == kInvalidGameObjHandle) effect = GetComboHitCombatFX(maComboData[kComboSlot_Current].uiNode);
    if (effect == kInvalidGameObjHandle || effect == 0) effect = GetComboHitCombatFX(0);
    const BUVector3 at(position);
    FXUtil::StartFxEventPosInWorldThreadSafe(effect, &at, nullptr, nullptr, false, false, nullptr);
    // The sound doesn't depend on the effect: it is looked up and started even when no effect was
    // found. It starts on the hero, not at the effect's position.
    const uint32_t sound = ParamU32(kHitSoundWord, 0xFFFFFFFFu);
    if (sound != 0xFFFFFFFFu && gpAPIResource != nullptr) {
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kSoundResourceType, sound);
        FXUtil::StartSoundEvent(mhSelf, nullptr, cue, 2, ResourceHandle(-1), false, 255, false, BUVector3(0.0f, 0.0f, 0.0f));
    }
}

void BaseHeroVK::CheckComboColHit(const PSRedirector_Update_MsgData& manifold, const PSContactPoint_Info* points,
                                  uint32_t count) {
    // Side 2 means that the hero is the manifold's object B. The enemy is then object A, and the
    // points below are taken from the enemy's side to match.
    const bool heroIsA = manifold.uiSide != 2;
    const GameObjHandle other = heroIsA ? manifold.hObjB : manifold.hObjA;
    if (points == nullptr || (HitGroupMask(other) & kEnemyGroupBit) == 0) return;
    // The manifold names no primitive, so both sides of the contact carry the number from the
    // hero's slot 0, or 0 without one.
    const uint32_t first = maiPrimitives[0] >= 0 ? uint32_t(maiPrimitives[0]) : 0;
    // The reported count is also held to the manifold's own limit, so a larger number can't read
    // past its points.
    for (uint32_t i = 0; i < count && i < PSManifold::kMaxPoints; ++i) {
        PhysicPrimCollision_MsgData contact;
        contact.hOther = other;
        contact.uiOwnPrimitiveId = first;
        contact.uiOtherPrimitiveId = first;
        contact.vPoint = heroIsA ? points[i].vWorldPointB : points[i].vWorldPointA;
        // Each point goes on as a contact of its own, so an enemy touched at three points is
        // reported three times.
        HandlePhysicPrimCol(&contact);
    }
}

void BaseHeroVK::AnimEventHeroHitFX(uint32_t boneCrc, const BXVector3& offset, bool toGround, GameObjHandle effect) {
    if (gpAPI3dObj == nullptr) return;
    const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, boneCrc);
    // 255 means that the hero's model has no such bone, and the event shows nothing.
    if (bone == 255) return;
    // World axes stand in when the hero's own can't be read.
    BUVector3 right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), at(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, &up, &front, nullptr);
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, nullptr, nullptr, nullptr, &at);
    // The offset is measured along the hero's axes, not the bone's: an offset of (0, 0, 1) lies
    // one unit in front of the bone however the bone is turned.
    BXVector3 point = BXVector3(at) + BXVector3(right) * offset.x + BXVector3(up) * offset.y + BXVector3(front) * offset.z;
    if (toGround) {
        // Dropped onto the ground below; nothing without ground within 20 m.
        PSRayIntersectionOut ground;
        if (PhysicUtil::Raycast(point, BXVector3(0.0f, -20.0f, 0.0f), 0.0f, 0, 0x2000001, mhSelf, ground) == 0) return;
        point = BXVector3(ground.vPoint);
    }
    SpawnCombatFXVKHitTarget(point, effect);
}

// Takes the answer to one blow. Code 1 is a blow that landed, which counts on the combo meter and
// may show an effect; code 3 only shows the effect it names; other codes are taken without further
// action. It returns 1 for any result it is given and 0 only for null.
int32_t BaseHeroVK::HandleHitResultMsg(HitDataResult* result) {
    if (result == nullptr) return 0;
    CombatFlowState& c = mCombatFlow;
    const GameObjHandle object = result->hObject;
    // A blow on an enemy of class 16 feeds the special ability with the result's heavy word,
    // unless the main ability is running.
    if (!mbMainAbilityActive && HitGroupId(object) == kDummyGroupId && gpAPILogic != nullptr) {
        // Stays 0 when the enemy gives no answer, and so doesn't match class 16.
        uint32_t enemyClass = 0;
        gpAPILogic->SendMessage(object, nullptr, kMsg_GetEnemyClass, &enemyClass);
        if (enemyClass == kSpecialEnergyEnemyClass && SpecialAbilityManager::smhMe != kInvalidGameObjHandle) {
            uint32_t heavy = result->uiAttachment;
            gpAPILogic->SendMessage(SpecialAbilityManager::smhMe, nullptr, kMsg_AddSpecialEnergy, &heavy);
        }
    }
    if (result->ucCode == 3) {
        // This path returns before the combo meter and the per-move effect limit, so it changes
        // neither.
        const GameObjHandle fx = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kEffectObjectType, result->uiEffect)
                                                         : kInvalidGameObjHandle;
        const BUVector3 dir(result->afDirection[0], result->afDirection[1], result->afDirection[2]);
        const BUVector3 off(result->afOffset[0], result->afOffset[1], result->afOffset[2]);
        FXUtil::StartFxEventPosAtObjectThreadSafe(object, nullptr, fx, result->uiBone, false, nullptr, &dir, &off, false, false, nullptr);
        return 1;
    }
    if (result->ucCode != 1) return 1;
    // Every blow that lands counts one hit on the combo meter; heavy ones count the same.
    const uint32_t group = HitGroupId(object);
    // Hits on objects of groups 18 and 2 show effects but don't build the combo.
    if (group != 18 && group != 2) PlayerData::NewHit(1, 0);
    const GameObjHandle effect = c.ucHitEffects < kMaxHitEffectsPerMove ? GetComboHitCombatFX(result->uiWord) : kInvalidGameObjHandle;
    const camlog::Name name(object);
    const camlog::Name fxName(effect);
    VK_LOG("combat", "F%u %s result %s kind %u node %u fx %s", camlog::Frame(), LogName(), name.szText, uint32_t(result->ucCode),
           result->uiWord, effect != kInvalidGameObjHandle ? fxName.szText : "none");
    // The limit concerns effects alone. The meter was raised above, so a move that hits many
    // enemies still counts them all.
    if (c.ucHitEffects >= kMaxHitEffectsPerMove) return 1;
    // Counted before it is known whether an effect exists, so a hit without one also uses up a
    // place.
    ++c.ucHitEffects;
    // An effect named by the result itself takes precedence over the hero's table. The return also
    // skips the node groups below.
    if (result->uiEffect != 0xFFFFFFFFu) {
        const GameObjHandle fx = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kEffectObjectType, result->uiEffect)
                                                         : kInvalidGameObjHandle;
        const BUVector3 dir(result->afDirection[0], result->afDirection[1], result->afDirection[2]);
        const BUVector3 off(result->afOffset[0], result->afOffset[1], result->afOffset[2]);
        FXUtil::StartFxEventPosAtObjectThreadSafe(object, nullptr, fx, result->uiBone, false, nullptr, &dir, &off, false, false, nullptr);
        return 1;
    }
    // Nodes 17 to 19 mark the first group and 22 to 24 the second. This comes before the test for
    // a table effect, so a node without one is still marked.
    if (result->uiWord >= 17 && result->uiWord <= 19) c.abNodeGroup[0] = true;
    if (result->uiWord >= 22 && result->uiWord <= 24) c.abNodeGroup[1] = true;
    if (effect == kInvalidGameObjHandle) return 1;
    const BUVector3 pos(result->afPosition[0], result->afPosition[1], result->afPosition[2]);
    const BUVector3 dir(result->afDirection[0], result->afDirection[1], result->afDirection[2]);
    const BUVector3 off(result->afOffset[0], result->afOffset[1], result->afOffset[2]);
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    // With a bone the effect is tied to the object. Without one it needs the result's world
    // position, and a position of exactly zero counts as missing, so nothing is started.
    if (result->uiBone != 255) {
        FXUtil::StartFxEventPosAtObjectThreadSafe(object, nullptr, effect, result->uiBone, false, &up, &dir, &off, false, false, nullptr);
    } else if (pos.x != 0.0f || pos.y != 0.0f || pos.z != 0.0f) {
        FXUtil::StartFxEventPosInWorldThreadSafe(effect, &pos, &up, &dir, false, false, nullptr);
    }
    return 1;
}

// True when something other than the enemy stops a ray from the hero's striking primitive to the
// enemy. An invalid enemy or a missing logic interface counts as a clear way.
bool BaseHeroVK::CheckDetectEnvBetweenHeroAndEnemy(GameObjHandle enemy, uint32_t primitive) const {
    if (enemy == kInvalidGameObjHandle || gpAPILogic == nullptr) return false;
    // Preset to 1, so an object that doesn't answer is checked. One that answers 0 can be hit
    // through walls.
    uint8_t allowed = 1;
    gpAPILogic->SendMessage(enemy, nullptr, kMsg_EnvCheckAllowed, &allowed);
    if (allowed == 0) return false;
    // From the hero's striking primitive (1 m above the hero without one) to the enemy's check
    // point, else its target bone, else its position 1 m up.
    BXVector3 from = HitPos(mhSelf) + BXVector3(0.0f, 1.0f, 0.0f);
    if (gpAPIPhysic != nullptr && primitive != 0xFFFFFFFFu) {
        BUVector3 prim(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->ColPrimGetWorldPos(kGameObjHandle_Self, nullptr, primitive, prim);
        // A primitive reported at exactly zero is taken as not found, and the ray keeps its start
        // above the hero.
        if (prim.x != 0.0f || prim.y != 0.0f || prim.z != 0.0f) from = BXVector3(prim);
    }
    // The largest float marks the point as unanswered: if x still holds it afterwards, the enemy
    // has no check point of its own.
    constexpr float kNoPoint = 3.4028235e38f;
    BUVector3 point(kNoPoint, kNoPoint, kNoPoint);
    gpAPILogic->SendMessage(enemy, nullptr, kMsg_GetEnvCheckPoint, &point);
    BXVector3 to;
    if (point.x != kNoPoint && std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z)) {
        to = BXVector3(point);
    } else {
        uint32_t bone = 255;
        gpAPILogic->SendMessage(enemy, nullptr, kMsg_GetTargetBone, &bone);
        BUVector3 b(0.0f, 0.0f, 0.0f);
        // Both 255 and 0xFFFFFFFF are taken as no bone.
        if (bone != 255 && bone != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
            gpAPI3dObj->BoneGetWorldPos(enemy, nullptr, bone, nullptr, nullptr, nullptr, &b);
            to = BXVector3(b);
        } else {
            to = HitPos(enemy) + BXVector3(0.0f, 1.0f, 0.0f);
        }
    }
    PSRayIntersectionOut wall;
    // The ray's vector carries its length, so the test ends at the enemy's point and walls behind
    // it don't count. Meeting the enemy itself is no obstacle.
    return PhysicUtil::Raycast(from, to - from, 0.0f, 1, 0x2000001, mhSelf, wall) != 0 && wall.hObject != enemy;
}

// ---------------------------------------------------------------------------------------------
// Freeze frames

void BaseHeroVK::FillCombatFreezeFrameMissingData(FreezeFrameOnHitData& freeze, const uint8_t* block, uint32_t size) {
    constexpr uint32_t kFields = 12;
    // The four floats begin at byte 12, so the block needs at least 28 bytes. A shorter or missing
    // one leaves `freeze` as it was.
    if (block == nullptr || size < kFields + 16) return;
    float fields[4];
    std::memcpy(fields, block + kFields, sizeof fields);
    for (float& f : fields) {
        // Zero means missing to FillMissing, so a broken number in the block can't reach the time
        // scale.
        if (!std::isfinite(f)) f = 0.0f;
    }
    freeze = combatflow::FillMissing(freeze, fields);
}

void BaseHeroVK::ApplyFreezeFrameTimeScale(const FreezeFrameOnHitData& f) {
    CombatFlowState& c = mCombatFlow;
    // While the flag is set a further freeze is ignored, so a blow that hits three enemies slows
    // the game once. The flag isn't cleared here.
    if (c.bHitFreezeActive) return;
    TimeScaleManager::StartTimeScale(f.fScale, mhSelf, Enums::TimeScalePriority_e(kFreezePriority),
                                     combatflow::FreezeFlags(f.bAudio, f.fEndScale), f.fBlendIn, f.fHold, f.fBlendOut,
                                     mhSelf, f.fEndScale * f.fScale);
    c.bHitFreezeActive = true;
    VK_LOG("combat", "F%u %s freeze hit scale %.3f hold %.3f", camlog::Frame(), LogName(), double(f.fScale), double(f.fHold));
}

// Runs the freeze of a kill under an owner of its own, kSlowMotionOwner, so that it is tracked
// apart from a blow's freeze, which belongs to the hero. The camera is optional and is registered
// with the hero's universe.
void BaseHeroVK::DoEnemyDeathFreezeFrameNow(const FreezeFrameOnHitData& f, const RegisterCamData* camera) {
    CombatFlowState& c = mCombatFlow;
    if (f.bAudio && gpAPIResource != nullptr) {
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kSoundResourceType, kEnemyKillSound);
        FXUtil::StartSoundEvent(mhSelf, nullptr, cue, 0, ResourceHandle(-1), false, 255, false, BUVector3(0.0f, 0.0f, 0.0f));
    }
    // With a blend-in of 0.1, a hold of 0.5 and a blend-out of 0.2 this gives 0.4.
    c.fDeathFreezeCameraTime = f.fBlendIn + f.fHold - f.fBlendOut;
    c.fDeathFreezeCameraValue = 7.0f;
    if (camera != nullptr && gpAPILogic != nullptr) {
        float hold = f.fHold;
        gpAPILogic->SendMessage(camera->hCamera, nullptr, kMsg_CameraStartIdleTimer, &hold);
        CameraManager::RegisterCamera(PlayerData::GetCameraManager(muiUniverse), *camera);
    }
    // A new kill replaces a running kill freeze: the old one is stopped with time 0 before the
    // same owner starts again. A blow's freeze instead ignores a second request.
    if (c.bSlowMotionActive) TimeScaleManager::StopTimeScale(kSlowMotionOwner, 0.0f);
    TimeScaleManager::StartTimeScale(f.fScale, kSlowMotionOwner, Enums::TimeScalePriority_e(kFreezePriority),
                                     combatflow::FreezeFlags(f.bAudio, f.fEndScale), f.fBlendIn, f.fHold, f.fBlendOut,
                                     mhSelf, f.fEndScale * f.fScale);
    c.bSlowMotionActive = true;
    VK_LOG("combat", "F%u %s freeze kill scale %.3f hold %.3f", camlog::Frame(), LogName(), double(f.fScale), double(f.fHold));
}

// The request of a kill freeze: scale, hold, blend in, blend out and end factor; a shorter
// payload keeps the values beyond it at 0 (none) and the end factor at 1.
void BaseHeroVK::DoEnemyDeathFreezeFrameNow(const void* data, GameObjHandle) {
    float values[5] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    // The copy is held to the five floats and to the payload's size. A payload of 8 bytes gives
    // scale and hold, and the other three keep their preset values.
    if (data != nullptr) std::memcpy(values, data, size < sizeof values ? size : sizeof values);
    for (float& v : values) {
        if (!std::isfinite(v)) v = 0.0f;
    }
    // An end factor of 0, sent as such or left by a number that wasn't finite, becomes 1, so the
    // freeze doesn't end on a standstill. The sound flag is off, so this way plays no kill sound.
    const FreezeFrameOnHitData f{values[0], values[1], values[2], values[3], values[4] != 0.0f ? values[4] : 1.0f, false};
    DoEnemyDeathFreezeFrameNow(f, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Messages

uint32_t BaseHeroVK::CombatCollisionSwitches(const AnimEvent_MsgData& event) const {
    // The event's record holds five switches (words from +12, one per combat primitive): the
    // message's word is the first, the animation's block the others. An event without a record
    // switches on all five.
    uint32_t words[4] = {};
    const uint32_t more = HeroEventWords(&event, words, 4);
    // A record whose words are all 0 is not the same as no record: it reaches the mask below and
    // switches nothing on.
    if (event.uiData == 0 && more == 0) return 0x1Fu;
    uint32_t mask = event.uiData != 0 ? 1u : 0u;
    // Block word i goes to bit i + 1, as bit 0 is the message's own word. A message word of 1 with
    // block words 0, 1 gives 1 + 4 = 5, the first and third primitives.
    for (uint32_t i = 0; i < more; ++i) mask |= words[i] != 0 ? 2u << i : 0u;
    return mask;
}

// Answers 1 for a message that is dealt with here and 0 for one that other handlers should still
// see. Messages it doesn't know go on to HandleCombatHoldMessage, whose answer is returned.
int32_t BaseHeroVK::HandleCombatFlowMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_HitResult: {
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
            HitDataResult result = HitDataResult::FromBytes(data, size < HitDataResult::kWireSize ? size : HitDataResult::kWireSize);
            return HandleHitResultMsg(&result);
        }
        case kMsg_HitFlushCombatTarget:
            TryFlushCombatTarget();
            return 1;
        case kMsg_RayHitObject: {
            // What a sweep of a combat primitive touched: a contact of that primitive.
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
            PhysicPrimCollision_MsgData contact;
            if (!combatflow::ContactFromRayHit(data, size, contact)) {
                VK_LOG("combat", "F%u %s ray result refused", camlog::Frame(), LogName());
                return 1;
            }
            // The contact's own point is passed on. When it is zero, HandleComboPhysPrimCol falls
            // back to the primitive's position.
            HandleComboPhysPrimCol(&contact, contact.vPoint);
            return 1;
        }
        case kMsg_ShootComboProjectile:
            return HandleShootComboProjectile(data, gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0);
        case kMsg_CheckCombatTarget:
            // The target is forgotten only when the hero isn't staying in, or going to, a direct
            // child of Attack.
            if (ParentOf(GetNextState(0)) != kHeroState_Attack) mhCombatTarget = kInvalidGameObjHandle;
            return 1;
        case kMsg_ComboMoveEnded:
            ResetCombatCollisions(true);
            return 1;
        case kMsg_PostAnimEvent: {
            // The effects pass hands the primitive switch back: the combat collisions go on
            // (the event stays for the other handlers).
            AnimEvent_MsgData event{};
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
            // The event starts out zeroed, so whatever a short payload doesn't cover reads as 0.
            if (data != nullptr) std::memcpy(&event, data, size < sizeof event ? size : sizeof event);
            if (event.uiEventId == kEvent_CombatCollisionsOn) ActivateCombatCollisions(CombatCollisionSwitches(event));
            return 0;
        }
        case kMsg_EnemyKilledFreezeFrame:
            DoEnemyDeathFreezeFrameNow(data, kInvalidGameObjHandle);
            return 1;
        case kMsg_PlayMoveSequence: {
            uint8_t record[8] = {};
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
            if (data != nullptr) std::memcpy(record, data, size < sizeof record ? size : sizeof record);
            float blend = 0.0f;
            // The record is a byte, three bytes not read here, then the blend as a float at +4. It
            // is copied out bytewise because the buffer has no float alignment. A short payload
            // gives a blend of 0.
            std::memcpy(&blend, record + 4, 4);
            PlayCombatCurrentMoveAnimSequence(record[0], std::isfinite(blend) ? blend : 0.0f);
            return 1;
        }
        case kMsg_RestartCombo:
            EnterCombo(kHeroState_Combo);
            return 1;
        case kMsg_FlushCombatTarget:
            TryFlushCombatTarget();
            return 1;
        case kMsg_DetachTarget: {
            CombatFlowState& c = mCombatFlow;
            if (gpAPIGameObj != nullptr) {
                // The combat target need not be the object that was attached, so both are taken
                // off their parents.
                for (const GameObjHandle h : {mhCombatTarget, c.hAttachedTarget}) {
                    if (h != kInvalidGameObjHandle && !HitKilled(h)) gpAPIGameObj->LeaveParent(h, nullptr);
                }
            }
            c.bTargetAttached = false;
            return 1;
        }
        case kMsg_RegisterCombatObject: {
            // {handle, byte}: set registers the object, 0 forgets it when it is the registered one.
            uint8_t record[5] = {};
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
            // A record under five bytes is refused whole, as a handle without its switch byte
            // can't be acted on.
            if (data == nullptr || size < sizeof record) return 1;
            std::memcpy(record, data, sizeof record);
            GameObjHandle object = kInvalidGameObjHandle;
            std::memcpy(&object, record, 4);
            CombatFlowState& c = mCombatFlow;
            if (record[4] != 0) {
                c.hRegisteredCombatObject = object;
                c.bCombatObjectRegistered = true;
            } else if (object == c.hRegisteredCombatObject) {
                // Only the registered object can clear the entry: a late message from an object
                // that has since been replaced leaves the newer one in place.
                c.hRegisteredCombatObject = kInvalidGameObjHandle;
                c.bCombatObjectRegistered = false;
            }
            return 1;
        }
        case kMsg_IsInCombatState:
        case kMsg_IsInComboState:
        case kMsg_IsInWebStrikeChain:
        case kMsg_IsInWebStrike: {
            const uint32_t state = GetCurrentState(0);
            bool yes = false;
            // The special attack is left out by name and answers no even if it lies below Attack.
            if (message == kMsg_IsInCombatState) yes = state != kHeroState_SpecialAttack && IsInAttackSubtree(state);
            if (message == kMsg_IsInComboState) yes = state == kHeroState_Combo;
            if (message == kMsg_IsInWebStrikeChain) {
                yes = state == kHeroState_WebStrike || state == kHeroState_WebStrikeOutro || state == kHeroState_WebStrikeInAirOutro;
            }
            if (message == kMsg_IsInWebStrike) yes = state == kHeroState_WebStrike;
            const uint8_t answer = yes ? 1 : 0;
            // The answer is written into the sender's own payload byte; a message without room for
            // it gets none.
            if (data != nullptr && gpAPILogic != nullptr && gpAPILogic->GetMessageSize() >= 1) std::memcpy(data, &answer, 1);
            return 1;
        }
        case kMsg_ClearAerialOutroFlag: {
            const uint8_t zero = 0;
            if (GetCurrentState(0) == kHeroState_AerialAttackOutro && data != nullptr && gpAPILogic != nullptr &&
                gpAPILogic->GetMessageSize() >= 1) {
                // Writes 0 over the sender's flag only during the aerial attack's outro. In other
                // states the byte keeps the sender's value.
                std::memcpy(data, &zero, 1);
            }
            return 1;
        }
        case kMsg_PlayIdle:
            StartCombatIdleAnim();
            return 1;
        case kMsg_ActivateAllWeaponCols:
            ActivateAllWeaponCollisions(MessageByte(data) != 0);
            return 1;
        case kMsg_DeactivateAllWeaponCols:
            ActivateAllWeaponCollisions(false);
            return 1;
        case kMsg_ActivateObjWeaponCols:
        case kMsg_DeactivateObjWeaponCols: {
            GameObjHandle object = kInvalidGameObjHandle;
            if (data == nullptr || gpAPILogic == nullptr || gpAPILogic->GetMessageSize() < sizeof object) return 1;
            std::memcpy(&object, data, sizeof object);
            // An invalid handle has to stop here, because ActivateObjWeaponCollisions reads it as
            // every paired object.
            if (object != kInvalidGameObjHandle) ActivateObjWeaponCollisions(object, message == kMsg_ActivateObjWeaponCols);
            return 1;
        }
        case kMsg_ForwardAnimEvent:
            return HandleCombatRedirectionMessage(message, data);
        case kMsg_ActivatePairedObjects:
            ActivateCurrentMovePairedObjects();
            return 1;
        case kMsg_RushSequenceEnd:
            for (PairedAnimatedObjectHelper& paired : maPairedHelpers) paired.Dispose();
            return 1;
        case kMsg_DisposePairedObject: {
            // Preset beyond the four helpers, so a message without a full index disposes of
            // nothing.
            uint32_t index = 0xFFFFFFFFu;
            if (data != nullptr && gpAPILogic != nullptr && gpAPILogic->GetMessageSize() >= sizeof index) std::memcpy(&index, data, sizeof index);
            if (index < 4) maPairedHelpers[index].Dispose();
            return 1;
        }
        case kMsg_InitSpecificCombatCols:
            InitializeSpecificCombatCollisions();
            return 1;
        case kMsg_ActivateSpecificCombatCols:
            TryActivateSpecificCombatCols();
            return 1;
        case kMsg_AoePreHitQuery:
            ProcessAOEHit(static_cast<AoePreHitQueryData*>(data));
            return 1;
        case kMsg_EagleKickMark:
            if (GetCurrentState(0) == kHeroState_EagleKick) mbEagleKickMark = true;
            return 1;
        case kMsg_ArmSlamRopes:
            mbSlamRopesArmed = true;
            return 1;
        case kMsg_WebStrikeEvadeAnimEnd:
            DoFlipChar();
            return 1;
        case kMsg_EagleKickRiseEnd:
            // The descent starts from where the rise left the hero.
            if (maPhysicModules[3] != 0) PhysicUtil::SetFollowPositionParams(maPhysicModules[3], HitPos(mhSelf), nullptr);
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 14);
            return 1;
        case kMsg_RushAfterPhysics:
            UpdateComboVelkarRushAfterPhysic();
            return 1;
        case kMsg_ThrownLand:
            // (The combo's way back to Idle.)
            RequestState(kHeroState_Idle);
            return 1;
        case kMsg_ScaleMoveToConnect:
            // Only the first phase of the state's animation may be rescaled; later on the request
            // is taken and ignored.
            if (mStateAnimHelper.GetCurrentPhase() == kStateAnimPhase_0) ScaleComboMoveByAnimToConnect(MessageByte(data) != 0, 0.0f, 0.0f);
            return 1;
        default:
            return HandleCombatHoldMessage(message, data);
    }
}

// Switches the weapon collisions of one paired object, or of all of them when `object` is invalid,
// together with their direct children.
void BaseHeroVK::ActivateObjWeaponCollisions(GameObjHandle object, bool on) {
    constexpr uint32_t kMaxChildren = 64;
    bool grunted = false;
    for (const PairedAnimatedObjectHelper& paired : maPairedHelpers) {
        const GameObjHandle h = paired.GetPairedObject();
        if (h == kInvalidGameObjHandle || (object != kInvalidGameObjHandle && h != object)) continue;
        // One grunt for the whole call, however many objects are switched on, and none when
        // switching off.
        if (on && !grunted) TryPlayGrunt(49, 0), grunted = true;
        PairedAnimatedObjectHelper::ActivateCombatCollisionsOnObj(h, on);
        if (gpAPIGameObj == nullptr) continue;
        GameObjHandle child = gpAPIGameObj->GetChild(h, nullptr);
        // Walks the siblings of the first child, one level deep. The limit of 64 ends the walk
        // even if the chain of siblings doesn't.
        for (uint32_t i = 0; child != kInvalidGameObjHandle && i < kMaxChildren; ++i) {
            PairedAnimatedObjectHelper::ActivateCombatCollisionsOnObj(child, on);
            child = gpAPIGameObj->GetSibling(child, nullptr);
        }
    }
}

void BaseHeroVK::ActivateAllWeaponCollisions(bool on) { ActivateObjWeaponCollisions(kInvalidGameObjHandle, on); }

int32_t BaseHeroVK::HandleCombatRedirectionMessage(uint32_t, void* data) {
    // {source, the forwarded engine message, its payload}; a shorter record is refused.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    if (data == nullptr || size < sizeof(ForwardAnimEventData)) return 0;
    ForwardAnimEventData forward;
    std::memcpy(&forward, data, sizeof forward);
    PairedAnimatedObjectHelper* paired = nullptr;
    for (PairedAnimatedObjectHelper& p : maPairedHelpers) {
        // The sender must be valid, since a helper without an object also gives the invalid handle
        // and would otherwise match.
        if (forward.hFrom != kInvalidGameObjHandle && p.GetPairedObject() == forward.hFrom) paired = &p;
    }
    if (paired == nullptr || forward.pData == nullptr) return 0;
    const bool moving = maComboData[kComboSlot_Current].uiNode != 0;
    switch (forward.uiMessage) {
        case 0:  // its animation's end
            // Without a current move the animation's end is taken but not passed to the helper.
            if (moving) paired->OnAnimEnd(static_cast<AnimCueEnd_MsgData*>(forward.pData));
            return 1;
        case kMsg_AnimEvent: {
            AnimEvent_MsgData event;
            std::memcpy(&event, forward.pData, sizeof event);
            return HandleCombatRedirectionAnimEvent(event, forward.hFrom) ? 1 : 0;
        }
        case 7: {  // its contact: a blow from the paired object's primitive
            PhysicPrimCollision_MsgData contact;
            std::memcpy(&contact, forward.pData, sizeof contact);
            if (!moving || contact.hOther == mhSelf) return 1;
            BUVector3 point(0.0f, 0.0f, 0.0f);
            // The primitive's number belongs to the paired object, so its position is asked of
            // that object and handed on as the contact point.
            if (gpAPIPhysic != nullptr) gpAPIPhysic->ColPrimGetWorldPos(forward.hFrom, nullptr, contact.uiOwnPrimitiveId, point);
            const bool any = mCombatFlow.bAnyPrimitive;
            // Raised for this one call so that the paired object's primitive passes the check of
            // the hero's own, then put back. While it is set, the computed hit direction is also
            // preferred to the hero's forward axis.
            mCombatFlow.bAnyPrimitive = true;
            HandleComboPhysPrimCol(&contact, point);
            mCombatFlow.bAnyPrimitive = any;
            return 1;
        }
        default:
            return 0;
    }
}

// Turns three animation events of a paired object into messages for the controlled universe's
// hero, with the object's handle as payload. The two collision messages thus switch only the
// object whose animation raised them. False for any other event.
bool BaseHeroVK::HandleCombatRedirectionAnimEvent(const AnimEvent_MsgData& event, GameObjHandle source) {
    uint32_t message = 0;
    switch (event.uiEventId) {
        case 0x20FAE89Fu: message = kMsg_ActivateObjWeaponCols; break;
        case 0x3AFB22C6u: message = kMsg_PairedObjectEvent; break;
        case 0x5D582D69u: message = kMsg_DeactivateObjWeaponCols; break;
        default: return false;
    }
    const GameObjHandle player = PlayerData::smPlayerSpecificData[UniverseManager::smuiControlledUniverse & 1].hHero;
    HitPost(player, message, &source, sizeof source);
    return true;
}

// Climbs from parent to parent until it meets Attack. The given state itself isn't compared, only
// those above it, and states several levels below Attack count too.
bool BaseHeroVK::IsInAttackSubtree(uint32_t state) const {
    // The state machine is shallow: a few levels up reach the root.
    constexpr uint32_t kMaxDepth = 8;
    uint32_t s = state;
    // A parent number outside the state table ends the climb, so ParentOf isn't asked about a
    // state that doesn't exist; the depth limit ends it in any case.
    for (uint32_t i = 0; i < kMaxDepth && s < kHeroState_Count; ++i) {
        s = ParentOf(s);
        if (s == kHeroState_Attack) return true;
    }
    return false;
}
