// The 3150 hero's main ability (the decoy, the world's slow-down and the enemies aimed at the
// decoy), its ghost strikes (combat ghosts sent at up to three enemies while the hero waits),
// the main-ability offensive moves and its special attack (a charged dash through the target).
//
// Lines on "hero": "main ability on|off decoy <name>", "ghost strike node <n> ghosts <k>",
// "dash end x y z" when the special attack's dash ends. Main thread.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/Base3150/Objects/Ghost3150Rules.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150Ghost.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/FindTargetParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKSequence.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kGhNone = 0xFFFFFFFFu;
constexpr uint32_t kGhBlockType = 21;
constexpr uint32_t kGhEmitterType = 259;
constexpr uint32_t kGhAnyObjectType = 264;
constexpr GameObjHandle kGhQueryEach = 0x80000004u;
constexpr uint32_t kGhEnemyObjectMask = 0x2000000u;
constexpr uint32_t kGhEnemyGroup = 14;
constexpr uint32_t kGhMainAbilityReward = 36;
constexpr uint32_t kGhDecoyChoiceReward = 37;
constexpr uint32_t kGhDecoyBoneCRC = 0x0FEA0ACFu;
// Offsets of the main-ability block.
constexpr uint32_t kBlock_KeptBoneEffect = 0x1C;
constexpr uint32_t kBlock_BoneEffect = 0x20;
constexpr uint32_t kBlock_OffEmitter = 0x28;
constexpr uint32_t kBlock_LensEmitter = 0x2C;
constexpr uint32_t kBlock_KeptLensEmitter = 0x30;
constexpr uint32_t kBlock_LensForward = 0x44;
// Nodes of the ghost strikes and the offensive moves.
constexpr uint32_t kNode_SpecialAttack = 40;
constexpr uint32_t kNode_MultiWebSlam = 50;
constexpr uint32_t kNode_OffensiveHold = 117;
constexpr float kGhPullMin = 1.5f;
constexpr float kGhStrikeRange = 20.0f;
constexpr float kGhPullSpread = 1.5f;
constexpr float kGhDashFallSpeed = 10.0f;
constexpr float kGhDashFallDown = -5.0f;

// Sends a question and returns what the receiver wrote. The preset comes back for an invalid or
// killed object, a missing API or a receiver that writes nothing, so callers choose it as the
// meaning of "no answer": 1 for kMsg_IsDead, 0 for the decoy's busy question. T must be as wide as
// the answer the message defines.
template <class T>
T GhAsk(GameObjHandle h, uint32_t message, T preset) {
    T answer = preset;
    if (h == kInvalidGameObjHandle || gpAPILogic == nullptr) return preset;
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(h, nullptr)) return preset;
    gpAPILogic->SendMessage(h, nullptr, message, &answer);
    return answer;
}

// Queues a message instead of delivering it at once, so nothing can be read back; questions go
// through GhAsk. An invalid handle is ignored, which lets callers post to a target or decoy that
// may be gone.
void GhPost(GameObjHandle h, uint32_t message, const void* data = nullptr, uint32_t size = 0) {
    if (h == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(h, nullptr, message, data, size, kPostQueue_Auto);
}

// Gives the origin for an invalid handle or a missing API, which cannot be told from a real
// position there. Callers test the handle first where it matters.
BXVector3 GhPosOf(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return BXVector3(p);
}

// An object that answers kMsg_IsDead with 1 (or is -1 or killed) counts as dead.
bool GhAnswersDead(GameObjHandle h) {
    if (h == kInvalidGameObjHandle) return true;
    return GhAsk<uint8_t>(h, kMsg_IsDead, 1) != 0;
}

// The result is the caller's own buffer, so it can stand directly in a log argument and lives as
// long as that buffer.
const char* GhNameOf(GameObjHandle h, char* out, size_t size) {
    std::snprintf(out, size, "%s", camlog::Name(h).szText);
    return out;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

void VK3150::InitGhostData() {
    if (gpAPIGameObj == nullptr) return;
    muiMainAbilityBlock = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kGhBlockType, kMainAbilityBlock) : kGhNone;
    const GameObjHandle decoy = gpAPIGameObj->FindGameObjFromCRC(kGhAnyObjectType, kDecoyTemplate);
    bool madeDecoy = false;
    // An existing copy is kept when this runs again. madeDecoy is then false, so the owner message
    // and the parenting below are done once per copy.
    if (mhDecoyCopy == kInvalidGameObjHandle && decoy != kInvalidGameObjHandle) {
        mhDecoyCopy = gpAPIGameObj->Copy(decoy, nullptr, nullptr, 0);
        madeDecoy = mhDecoyCopy != kInvalidGameObjHandle;
    }
    mhDecoySpawner = gpAPIGameObj->FindGameObjFromCRC(264, kDecoySpawner);
    const GameObjHandle ghost = gpAPIGameObj->FindGameObjFromCRC(kGhAnyObjectType, kCombatGhostTemplate);
    // Fills empty slots only, so a repeated call does not add ghosts.
    for (GameObjHandle& g : mahCombatGhosts) {
        if (g == kInvalidGameObjHandle && ghost != kInvalidGameObjHandle) g = gpAPIGameObj->Copy(ghost, nullptr, nullptr, 0);
    }
    const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    if (madeDecoy && gpAPILogic != nullptr) {
        GameObjHandle owner = self;
        // The decoy needs its owner to forward messages it does not handle. Until the ability
        // takes the copy out, it stays a child of the hero.
        gpAPILogic->SendMessage(mhDecoyCopy, nullptr, kMsg_SetDecoyOwner, &owner);
        gpAPIGameObj->AddChild(kGameObjHandle_Self, nullptr, mhDecoyCopy, nullptr);
    }
}

// TriggerMainAbility compares requests with this flag; starting at false lets the first switch-on
// through.
void VK3150::InitMainAbilityData() { mbDecoyOn = false; }

// Reads the whole record, clears the one offset and writes it back, so the module's other
// parameters survive. A module id of 0 means there is no module to change.
void VK3150::ZeroMoveByAnimOffset() {
    if (gpAPIPhysic == nullptr || maPhysicModules[0] == 0) return;
    PSMoveByAnimationParams params;
    gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
    params.vLinearOffset = BUVector3(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
}

// Null when the block was not found or is not available. The block is fetched at each call instead
// of being kept as a pointer.
const void* VK3150::MainAbilityBlock() const {
    if (gpAPIResource == nullptr || muiMainAbilityBlock == kGhNone) return nullptr;
    GLParamBlock* block = gpAPIResource->GetParamBlock(muiMainAbilityBlock);
    return block != nullptr ? block->GetData() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The main ability

void VK3150::CheckMainAbility(float dt) {
    // Without the reward the base class is not asked at all, so the ability cannot start from
    // here.
    if (!ChallengeManager::IsRewardOwned(kGhMainAbilityReward)) return;
    // No switch-on in free fall, where the decoy would have no pose to show.
    if ((GetCachedStateFlags() & kPlayerStateFlag_FreeFall) != 0) return;
    BaseHeroVK::CheckMainAbility(dt);
}

// Each slot pairs the body's own material with its ghost version. Switching off swaps the own
// material for itself, which restores it, so a repeated call with the same value changes nothing
// further. A slot without an own material is skipped.
void VK3150::ActivateGhostMaterial(bool on) {
    if (gpAPI3dObj == nullptr) return;
    for (const auto& slot : mauiBodyMaterials) {
        if (slot[0] != kGhNone) gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, slot[0], on ? slot[1] : slot[0]);
    }
}

// Same scheme as ActivateGhostMaterial, on the wing materials.
void VK3150::ActivateWingMaterial(bool on) {
    if (gpAPI3dObj == nullptr) return;
    for (const auto& slot : mauiWingMaterials) {
        if (slot[0] != kGhNone) gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, slot[0], on ? slot[1] : slot[0]);
    }
}

// The field holds an offset counted from its own position, which SelfRelative turns into a
// position in the block. With keep null the effect cannot be stopped from here later; otherwise
// the slot receives it for StopSlotEffect.
void VK3150::StartBlockBoneEffect(const void* block, uint32_t size, uint32_t field, FXResultSlot* keep) {
    const int64_t at = ghost3150::SelfRelative(block, size, field, ParamDescBlocks::FXPlayArgs::kSize);
    if (at < 0) return;  // an offset outside the block skips the effect
    ParamDescBlocks::FXPlayArgs fx{};
    // Read gets the bytes that remain after the start of the record: a block of 100 bytes with the
    // record at 60 passes 40.
    if (!ParamDescBlocks::FXPlayArgs::Read(static_cast<const uint8_t*>(block) + at, uint32_t(size - uint64_t(at)), fx)) return;
    FXUtil::StartFxEventParentAtBoneThreadSafe(kGameObjHandle_Self, nullptr, &fx, keep);
}

// Stops the effect if the slot has one and empties the slot in either case, so that a new effect
// can use it. The handle is copied first because StopEmitterEvent takes a pointer.
void VK3150::StopSlotEffect(FXResultSlot& slot) {
    GameObjHandle h = slot.Get();
    if (h != kInvalidGameObjHandle) FXUtil::StopEmitterEvent(&h);
    slot.Forget();
}

// Finds the emitter by its CRC and hangs it on the camera lens, moved along z by forward. CRCs of
// 0 and 0xFFFFFFFF stand for no emitter. On an early return *keep is not written.
void VK3150::StartLensEmitter(uint32_t crc, float forward, GameObjHandle* keep) {
    if (gpAPIGameObj == nullptr || crc == kGhNone || crc == 0) return;
    const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(kGhEmitterType, crc);
    const uint32_t lens = PlayerData::GetCameraLenseID(0);
    if (fx == kInvalidGameObjHandle || lens == kGhNone) return;
    const BUVector3 offset(0.0f, 0.0f, forward);
    const GameObjHandle started = FXUtil::StartFxEventParentAtBone(lens, nullptr, fx, 0, nullptr, nullptr, &offset, false, false);
    if (keep != nullptr) *keep = started;
}

// Tells the running enemies whom to go for and at which bone. TriggerMainAbility calls it with the
// decoy and 0 when switching on, and with the hero and 1 when switching off.
void VK3150::BroadcastAggressor(GameObjHandle object, uint32_t bone, uint8_t backToHero) {
    if (gpAPILogic == nullptr) return;
    GetObjParams query;
    query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask | kGetObj_RunningOnly;
    query.muiIdentifierMask = kGhEnemyObjectMask;
    // The padding is spelled out and zeroed, so the receivers never see stray bytes after the
    // flag.
    struct {
        GameObjHandle hObject;
        uint32_t uiBone;
        uint8_t ucBackToHero;
        uint8_t aucPad[3];
    } payload{object, bone, backToHero, {0, 0, 0}};
    gpAPILogic->SendMessage(kGhQueryEach, &query, kMsg_SetAggressor, &payload);
}

// The one switch for the ability, reached from the special-ability messages and from a respawn.
// Switching on sets up the decoy, effects, slow-down and enemy targets in that order; switching
// off undoes them. A request for the state already held does nothing, so effects are not started
// twice.
void VK3150::TriggerMainAbility(bool on, bool) {
    if (on == mbDecoyOn) return;
    // Set before any message goes out: an enemy that asks for its target while the broadcast below
    // runs is answered from this flag.
    mbDecoyOn = on;
    const void* block = MainAbilityBlock();
    const camparams::Reader r(block);
    const uint32_t size = r.Size();
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    char name[48];
    if (on) {
        // 1. The decoy.
        const bool crawling = (GetCachedStateFlags() & kPlayerStateFlag_Crawling) != 0;
        const ghost3150::DecoyChoice choice = ghost3150::ChooseDecoy(crawling, ChallengeManager::IsRewardOwned(kGhDecoyChoiceReward));
        // The copy is also the fallback when no spawner exists, whatever ChooseDecoy preferred.
        if (choice.bUseCopy || mhDecoySpawner == kInvalidGameObjHandle) {
            if (gpAPIGameObj != nullptr && mhDecoyCopy != kInvalidGameObjHandle) {
                const BUVector3 origin(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
                // The copy is a child of the hero while unused. It is reset and detached so that
                // it stays where step 5 puts it instead of following the hero.
                gpAPIGameObj->SetPos(mhDecoyCopy, nullptr, &up, &front, &origin);
                gpAPIGameObj->LeaveParent(mhDecoyCopy, nullptr);
            }
            mhDecoyInUse = mhDecoyCopy;
        } else if (gpAPILogic != nullptr) {
            // Sent, not posted: the spawner must have made its object before the next line asks
            // for it. If it names none, mhDecoyInUse is invalid and step 5 is skipped.
            gpAPILogic->SendMessage(mhDecoySpawner, nullptr, kMsg_SpawnIfMissing, nullptr);
            mhSpawnedDecoy = GhAsk<GameObjHandle>(mhDecoySpawner, kMsg_GetRedirectObject, kInvalidGameObjHandle);
            mhDecoyInUse = mhSpawnedDecoy;
        }
        // 2.–4. Materials and effects.
        ActivateGhostMaterial(true);
        // This effect is not kept and ends by itself. The next one goes into mBoneEffect and runs
        // until the ability is switched off; the two lens emitters below are split in the same
        // way.
        StartBlockBoneEffect(block, size, kBlock_BoneEffect, nullptr);
        StartBlockBoneEffect(block, size, kBlock_KeptBoneEffect, &mBoneEffect);
        const float forward = r.F32(kBlock_LensForward, 0.0f);
        StartLensEmitter(r.U32(kBlock_LensEmitter, kGhNone), forward, nullptr);
        StartLensEmitter(r.U32(kBlock_KeptLensEmitter, kGhNone), forward, &mhLensEffect);
        // 5. The decoy where the hero stands.
        if (gpAPIGameObj != nullptr && mhDecoyInUse != kInvalidGameObjHandle) {
            BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &front, &pos);
            // The decoy is placed before the start message is posted, so it is already at the
            // hero's position and facing when it chooses its pose.
            gpAPIGameObj->SetPos(mhDecoyInUse, nullptr, &up, &front, &pos);
            const void* blockPointer = block;
            if (gpAPILogic != nullptr) {
                // The payload is the pointer to the block, not the block's contents, hence the
                // address of blockPointer and the size of a pointer.
                gpAPILogic->PostMessage(mhDecoyInUse, nullptr, kMsg_DecoyStart, &blockPointer, sizeof blockPointer, kPostQueue_Auto);
            }
        }
        // 6. The world slows; the hero keeps its own time scale.
        const ghost3150::SlowDown s = ghost3150::MainAbilitySlowDown(ParamF32(kParam_WorldTimeScale, 1.0f), ParamF32(kParam_HeroTimeScale, 1.0f));
        TimeScaleRequestData request{};
        // The same requester id goes into the stop messages here and in DropGhostsForRespawn,
        // which is how a stop names this request.
        request.hIdentifier = ghost3150::kRequester;
        request.hManager = TimeScaleManager::smhTimeScaleManager;
        request.fScale = s.fWorldScale;
        request.iPriority = 0;
        request.fBlendIn = ghost3150::kBlendIn;
        request.fHold = ghost3150::kHold;
        request.fBlendOut = ghost3150::kBlendOut;
        request.uiFlags = s.uiFlags;
        request.hNotify = kInvalidGameObjHandle;
        request.fHeroScale = s.fHeroScale;
        request.fElapsed = 0.0f;
        request.bAffectHero = 1;
        request.bHeroChildren = 0;
        request.ucSenderTag = 3;
        GhPost(TimeScaleManager::smhTimeScaleManager, kMsg_TimeScaleStart, &request, sizeof request);
        // 7. The enemies go for the decoy.
        const uint32_t bone = GhAsk<uint32_t>(mhDecoyInUse, kMsg_GetTargetBone, 0xFF);
        // A decoy that gives no answer, or no decoy at all, leaves the bone at the preset 0xFF.
        BroadcastAggressor(mhDecoyInUse, bone, 0);
        VK_LOG("hero", "F%u %s main ability on decoy %s", camlog::Frame(), LogName(), GhNameOf(mhDecoyInUse, name, sizeof name));
        // 8. The dodge.
        const ComboData& move = GetCurrentMove();
        // Left to the end, so the decoy and the enemies' new target are already set when the hero
        // dodges. Whether it does depends on its state flags and the current move.
        if (ghost3150::EvadesOnSwitchOn(GetCachedStateFlags(), move.uiNode, move.hit.uiFlags)) RequestState(kState_GhostEvade);
        return;
    }
    // Switching off.
    ActivateGhostMaterial(false);
    // Ends the two effects that were kept at switch-on; the others were never held.
    StopSlotEffect(mBoneEffect);
    FXUtil::StopEmitterEvent(&mhLensEffect);
    // The closing effect starts at a bone of the decoy, so its world position is read here, ahead
    // of the stop message that hides the decoy.
    if (gpAPI3dObj != nullptr && mhDecoyInUse != kInvalidGameObjHandle) {
        const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(mhDecoyInUse, nullptr, kGhDecoyBoneCRC);
        const uint32_t crc = r.U32(kBlock_OffEmitter, kGhNone);
        const GameObjHandle fx = gpAPIGameObj != nullptr && crc != kGhNone ? gpAPIGameObj->FindGameObjFromCRC(kGhEmitterType, crc) : kInvalidGameObjHandle;
        if (bone != kGhNone && fx != kInvalidGameObjHandle) {
            BUVector3 at(0.0f, 0.0f, 0.0f);
            gpAPI3dObj->BoneGetWorldPos(mhDecoyInUse, nullptr, bone, nullptr, nullptr, nullptr, &at);
            FXUtil::StartFxEventPosInWorldThreadSafe(fx, &at, nullptr, nullptr, false, false, nullptr);
        }
    }
    // mhDecoyInUse is not cleared afterwards and still names the last decoy, which is why readers
    // such as the target query check mbDecoyOn before they use it.
    GhPost(mhDecoyInUse, kMsg_DecoyStop);
    const StopTimeScaleData stop{ghost3150::kRequester, ghost3150::kBlendOut, 0};
    GhPost(TimeScaleManager::smhTimeScaleManager, kMsg_TimeScaleStop, &stop, sizeof stop);
    // Returns the copy under the hero, as InitGhostData first had it, ready to be detached by the
    // next switch-on.
    if (!ChallengeManager::IsRewardOwned(kGhDecoyChoiceReward) && gpAPIGameObj != nullptr && mhDecoyCopy != kInvalidGameObjHandle) {
        const BUVector3 origin(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
        gpAPIGameObj->SetPos(mhDecoyCopy, nullptr, &up, &front, &origin);
        gpAPIGameObj->AddChild(kGameObjHandle_Self, nullptr, mhDecoyCopy, nullptr);
    }
    uint32_t ownBone = 0;
    // The hero answers its own question, so the enemies get the same bone as when they ask it
    // directly; without an answer it stays 0.
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, kMsg_GetTargetBone, &ownBone);
    BroadcastAggressor(self, ownBone, 1);
    VK_LOG("hero", "F%u %s main ability off decoy %s", camlog::Frame(), LogName(), GhNameOf(mhDecoyInUse, name, sizeof name));
}

// Once the ratio reaches the threshold the message is posted again at each update, as no flag
// records that it was sent.
void VK3150::UpdateMainAbility(float) {
    if (!mbDecoyOn) return;
    const EnergyHelper& bar = SpecialAbilityManager::smMainAbilityEnergyHelper[0];
    const float ratio = ghost3150::EnergyRatio(bar.GetCurrent(), bar.GetMaximum());
    if (ratio >= ghost3150::skfPercentTimeBeforeEndMatAnim) GhPost(mhDecoyInUse, kMsg_DecoyEnergyHigh);
}

// True means the decoy may go. A busy decoy is given the hero's handle instead; when its grab ends
// it sends kMsg_SpecialAbilityChanged there, and the handler of that message runs this check
// again. A missing or silent decoy counts as not busy, so it cannot hold the ability on.
bool VK3150::CheckForMainAbilityDeactivation() {
    if (mhDecoyInUse == kInvalidGameObjHandle) return true;
    if (GhAsk<uint8_t>(mhDecoyInUse, VK3150Ghost::kMsg_DecoyIsBusy, 0) == 0) return true;
    GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhDecoyInUse, nullptr, kMsg_DecoyNotifyOwner, &self);
    return false;
}

// Death or a respawn: no decoy, ghost, rope or slow-down outlives it.
void VK3150::DropGhostsForRespawn() {
    if (mbDecoyOn) TriggerMainAbility(false, true);
    // Posted whether or not the ability was on, to catch a decoy or slow-down left from before.
    // After the switch-off above, this and the time-scale stop are repeats.
    GhPost(mhDecoyInUse, kMsg_DecoyStop);
    const StopTimeScaleData stop{ghost3150::kRequester, ghost3150::kBlendOut, 0};
    GhPost(TimeScaleManager::smhTimeScaleManager, kMsg_TimeScaleStop, &stop, sizeof stop);
    DisableSpecialAttackGhostCancelData();
    KillAllComboWebRopes();
    KillWebRopes();
}

// ---------------------------------------------------------------------------------------------
// Custom combo nodes

bool VK3150::InitiateCustomCombo(ComboData* combo) {
    // A null combo becomes node 0, which falls to the default case, so the base class decides
    // about it.
    const uint32_t node = combo != nullptr ? combo->uiNode : 0;
    switch (node) {
        case kNode_SpecialAttack:
            RequestState(kHeroState_SpecialAttack);
            return true;
        case kNode_MultiWebSlam:
            RequestState(kHeroState_MultiWebSlam);
            return true;
        case 78:
        case 79:
        case 80:
        case 81: {
            // Ghosts are sent first. Without a valid target the timer, flags and state stay as
            // they were and the node counts as not started.
            if (!TriggerSpecialAttackGhostCancelData(*combo)) return false;
            if (gpAPIGameObj != nullptr && mauiOwnTimers[1] != 0) {
                // Reset and then started, so the window runs its full length even if an earlier
                // strike left the timer partly used.
                gpAPIGameObj->TimerReset(mauiOwnTimers[1]);
                gpAPIGameObj->TimerStart(mauiOwnTimers[1]);
            }
            // Opens the ghost window; kMsg_DisableGhostCancel sets the flag to true again and
            // switches the ghosts off.
            mbGhostWindowOver = false;
            // Clears the top bit alone; the other seven bits of this byte keep their values.
            maucMiscBytes[2] = uint8_t(maucMiscBytes[2] & ~0x80);
            RequestState(kState_GhostStrikeWait);
            return true;
        }
        // Refused here without asking the base class, unlike the nodes of the default case.
        case 85:
        case 86:
        case 87:
            return false;
        case 115:
        case 116:
        case kNode_OffensiveHold: {
            const uint32_t type = 3;
            // Both conditions must hold: the toggle time has to be strictly above the minimum, and
            // the energy at least the cost. With a cost of 50, energy of 50 passes and 49 is
            // refused. The energy comes from bar 1, while UpdateMainAbility reads bar 0.
            if (!(SpecialAbilityManager::smfAbilityLastToggleTime[type] > SpecialAbilityManager::smfAbilityMinToggleTime) ||
                SpecialAbilityManager::smMainAbilityEnergyHelper[1].GetCurrent() < SpecialAbilityManager::smuiMainAbilityCost[type]) {
                return false;
            }
            // SendMessage takes a non-const pointer, so the type is copied into a variable of its
            // own.
            uint32_t payload = type;
            if (gpAPILogic != nullptr && SpecialAbilityManager::smhMe != kInvalidGameObjHandle) {
                gpAPILogic->SendMessage(SpecialAbilityManager::smhMe, nullptr, kMsg_StartSpecialAbility, &payload);
            }
            // Node 117 leads to the hold state, 115 and 116 share the press state.
            RequestState(node == kNode_OffensiveHold ? kState_MainAbilityOffensiveHold : kState_MainAbilityOffensivePress);
            return true;
        }
        default:
            return BaseHeroVK::InitiateCustomCombo(combo);
    }
}

// ---------------------------------------------------------------------------------------------
// Ghost strikes

bool VK3150::TriggerSpecialAttackGhostCancelData(const ComboData& move) {
    // Chooses the targets, then places, wakes and orders one ghost per target. False means that no
    // valid enemy was found and no ghost has been touched, so the caller can refuse the node.
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return false;
    BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &front, &pos);
    // Also the upper bound for the index into results, which has three entries, so GhostCount must
    // not give more than 3.
    const uint32_t n = ghost3150::GhostCount(move.uiNode);
    // The targets: the combat type first, then by the facing. The searches start from the hero
    // with nobody left out, whatever search ran last; the second search of the combat type
    // passes the facing search's range itself: the group's own distances are written only by
    // the combat states, from combat words this hero does not have (0), so outside them it
    // would read what another search left there.
    SetHeroAsSearcher(kInvalidGameObjHandle);
    // Preset to null, so entries that a search leaves unfilled read as "no target" in objectOf.
    TargetInfo* results[3] = {nullptr, nullptr, nullptr};
    FindTargetParams q;
    q.uiPriorityType = 1;
    q.uiResultCount = 3;
    q.ppResults = results;
    TargetManager::FindTargets(&q, 1);
    if (results[0] == nullptr) {
        TargetManager::FindTargetToMatchInput(0, BXVector3(front), kInvalidGameObjHandle, kGhStrikeRange, nullptr, 0, 1, 3, results);
        const GameObjHandle first = results[0] != nullptr ? results[0]->mPosHelper.GetObjHandle() : kInvalidGameObjHandle;
        // The facing search may return an object outside the enemy group. In that case, or when it
        // found nothing, the combat-type search runs again over the same results array with its
        // own distance.
        if (first == kInvalidGameObjHandle || gpAPIGameObj->GetGroupId(first, nullptr) != kGhEnemyGroup) {
            FindTargetParams again;
            again.uiPriorityType = 0;
            again.uiResultCount = 3;
            again.ppResults = results;
            again.uiFlags = FindTargetParams::kFlag_OwnDistance;
            // The field takes a squared distance: a range of 20 becomes 400.
            again.fMaxDistanceSq = kGhStrikeRange * kGhStrikeRange;
            TargetManager::FindTargets(&again, 1);
        }
    }
    auto objectOf = [&](uint32_t i) { return results[i] != nullptr ? results[i]->mPosHelper.GetObjHandle() : kInvalidGameObjHandle; };
    const GameObjHandle first = objectOf(0);
    // Checked again whichever search filled the array, because the last one may have left an
    // object of another group or a dead one in first place.
    if (first == kInvalidGameObjHandle || gpAPIGameObj->GetGroupId(first, nullptr) != kGhEnemyGroup || !IsAlive(first)) return false;
    // The first ghost: the found target beyond the move's reach, else the hero's own target.
    const BXVector3 firstPos = results[0]->mPosHelper.GetPos();
    // Distance on the ground plane; a difference in height does not count.
    const float dx = firstPos.x - pos.x, dz = firstPos.z - pos.z;
    const float reach = move.pMove != nullptr ? move.pMove->fMaxDistance : 0.0f;
    // A combat target kept from an earlier fight that has died since is no target.
    const GameObjHandle fought = IsAlive(GetCombatTarget()) ? GetCombatTarget() : kInvalidGameObjHandle;
    // An enemy at dx 3 and dz 4 is 5 away. With a reach of 4 the ghost goes for it; with a reach
    // of 6 it goes for the living combat target, or for the found one if there is none. A move
    // without data has reach 0.
    const GameObjHandle target = std::sqrt(dx * dx + dz * dz) > reach || fought == kInvalidGameObjHandle ? first : fought;
    uint32_t sent = 0;
    // Puts ghost i at the hero's position and facing, then gives it its target. An empty ghost
    // slot is skipped and not counted in sent.
    auto send = [&](uint32_t i, GameObjHandle t) {
        const GameObjHandle ghost = mahCombatGhosts[i];
        if (ghost == kInvalidGameObjHandle) return;
        gpAPIGameObj->SetPos(ghost, nullptr, &up, &front, &pos);
        // Woken first: an inactive object receives no message.
        gpAPIGameObj->Activate(ghost, nullptr, 1);
        // Eight bytes: a 1 in the first, three zeros, then the target's handle from byte 4.
        uint8_t payload[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(payload + 4, &t, 4);
        GhPost(ghost, kMsg_GhostStrike, payload, sizeof payload);
        ++sent;
    };
    send(0, target);
    // Target i belongs to ghost i, so a target that is missing, dead or of another group leaves
    // its ghost unused; the ones after it do not move up.
    for (uint32_t i = 1; i < n; ++i) {
        const GameObjHandle other = objectOf(i);
        if (other == kInvalidGameObjHandle || gpAPIGameObj->GetGroupId(other, nullptr) != kGhEnemyGroup || GhAnswersDead(other)) continue;
        send(i, other);
    }
    VK_LOG("hero", "F%u %s ghost strike node %u ghosts %u", camlog::Frame(), LogName(), move.uiNode, sent);
    // Tells that a target was found; the number of ghosts that went is in the log line alone.
    return true;
}

// Runs when the ghost window closes and when the hero respawns.
void VK3150::DisableSpecialAttackGhostCancelData() {
    if (gpAPIGameObj == nullptr) return;
    // The ghost's own switch-off (kMsg_Activate without payload) goes to Inactive, which
    // deactivates its object: the engine's deactivation alone would leave its logic where it was.
    for (GameObjHandle g : mahCombatGhosts) {
        if (g == kInvalidGameObjHandle || !gpAPIGameObj->IsActive(g, nullptr)) continue;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(g, nullptr, kMsg_Activate, nullptr);
        else gpAPIGameObj->Activate(g, nullptr, 0);
    }
}

// Holds the hero still while the ghosts strike. Gravity has to be off as well as the velocity, or
// a hero in the air would sink during the wait. The time depends on the dash duration and on
// whether the hero is in the air.
void VK3150::EnterGhostStrikeWait(uint32_t) {
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    SetSafeLinearVelocity(BXVector3(0.0f, 0.0f, 0.0f));
    mStateAnimHelper.SetCallback(nullptr, nullptr);
    // Gives each wait its one airborne extension.
    mbWaitExtended = false;
    const bool inAir = (GetCachedStateFlags() & kPlayerStateFlag_InAir) != 0;
    mfGhostStrikeWait = ghost3150::GhostStrikeWaitTime(ParamF32(kParam_DashDuration, 0.4f), inAir);
}

void VK3150::UpdateGhostStrikeWait(float dt) {
    // (1) The target gone: back to idle unless falling.
    if (!IsAlive(mhCombatTarget)) {
        // The later steps still run in this update. Their posts to the cleared target do nothing,
        // because GhPost ignores an invalid handle.
        mhCombatTarget = kInvalidGameObjHandle;
        UpdateGroundDetection();
        if (!CheckFall(true)) RequestState(kHeroState_Idle);
    }
    // (2)
    mfGhostStrikeWait -= dt;
    // Set again at each update, so that speed picked up since the state was entered is dropped.
    SetSafeLinearVelocity(BXVector3(0.0f, 0.0f, 0.0f));
    // (3) One airborne extension.
    const bool onGround = (GetCachedStateFlags() & kPlayerStateFlag_OnGround) != 0;
    bool comboStarted = false;
    // In the air the first wait runs out without trying a combo, then 0.3 is added once and the
    // target is held idle for the same time. A wait of 0.4 thus lasts about 0.7. On the ground
    // this block is skipped.
    if (!onGround && !mbWaitExtended) {
        if (mfGhostStrikeWait > 0.0f) return;
        mbWaitExtended = true;
        mfGhostStrikeWait = 0.3f;
        const float hold = 0.3f;
        GhPost(mhCombatTarget, kMsg_ForceCombatIdle, &hold, sizeof hold);
        return;
    }
    // (4)
    if (mfGhostStrikeWait <= 0.0f) {
        // Ground detection is refreshed before the decision between a combo, a fall and idle,
        // since the hero has been held in place with gravity off.
        UpdateGroundDetection();
        comboStarted = TryCombo(0);
        if (!comboStarted && !CheckFall(true)) RequestState(kHeroState_Idle);
    } else if (mbWaitExtended) {
        // During the extension a combo is tried at each update, while on the ground it is tried
        // when the time is up.
        comboStarted = TryCombo(0);
    }
    // (5)
    if (comboStarted) {
        // Keeps the target idle a little longer, so that the combo just started can reach it.
        const float hold = 0.5f;
        GhPost(mhCombatTarget, kMsg_ForceCombatIdle, &hold, sizeof hold);
    }
}

void VK3150::ExitGhostStrikeWait(uint32_t next) {
    if (mhCombatTarget == kInvalidGameObjHandle) return;
    // An attack that follows keeps the target held; any other way out releases it. kHeroState_None
    // is tested first, so ParentOf is not called with it.
    if (next == kHeroState_None || ParentOf(next) != kHeroState_Attack) GhPost(mhCombatTarget, kMsg_ReleaseCombatIdle);
}

// ---------------------------------------------------------------------------------------------
// The offensive moves

void VK3150::EnterMainAbilityOffensivePress(uint32_t) {
    ZeroMoveByAnimOffset();
    SetSafeLinearVelocity(BXVector3(0.0f, 0.0f, 0.0f));
}

// The message to itself is accepted by Handle3150CombatMessage without action. The state ends when
// bit 0 of the ended mask shows that the first animation element is over.
void VK3150::UpdateMainAbilityOffensivePress(float) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_ResetOffensiveBone, nullptr, 0, EngineStates_e(1));
    if ((mStateAnimHelper.GetEndedMask() & 1u) != 0) RequestState(kHeroState_ComboOutro);
}

// Allows one pull per entry into the state.
void VK3150::EnterMainAbilityOffensiveHold(uint32_t) { mbOffensivePullDone = false; }

// Works in two steps: phase 1 pulls the enemies of the last area hit towards the hero, and the
// start of element 3 later turns the hold into a combo move.
void VK3150::UpdateMainAbilityOffensiveHold(float) {
    const uint32_t phase = mStateAnimHelper.GetCurrentPhase();
    GameObjHandle* list = mAreaHits.ahObjects;
    if (phase == 1) {
        // An empty first entry means the area hit has not filled the list yet. The done flag stays
        // false, so the next update looks again.
        if (mbOffensivePullDone || list[0] == kInvalidGameObjHandle) return;
        mbOffensivePullDone = true;
        const BXVector3 hero = GhPosOf(kGameObjHandle_Self);
        for (uint32_t i = 0; i < combatflow::AreaHitList::kSize; ++i) {
            const GameObjHandle e = list[i];
            if (e == kInvalidGameObjHandle) continue;
            // Dead and heavy enemies are taken out of the list itself, so later steps that walk
            // mAreaHits pass over them too.
            if (GhAnswersDead(e) || ghost3150::IsHeavyClass(GhAsk<uint32_t>(e, kMsg_GetEnemyClass, 0))) {
                list[i] = kInvalidGameObjHandle;
                continue;
            }
            BXVector3 v = GhPosOf(e) - hero;
            // An enemy at the hero's own position gives no direction to scale, so it is left where
            // it is.
            if (v.SquaredLength() > 1e-6f) {
                const float rnd = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.5f;
                // The distance is 1.5 plus up to 1.5, so that several enemies do not end on one
                // ring: with rnd 0.5 an enemy 10 away is called to 2.25. One that stands closer
                // than the chosen distance is moved outwards to it.
                v.SetLength(kGhPullMin + kGhPullSpread * rnd);
            }
            const BXVector3 point = hero + v;
            GhPost(e, kMsg_PullToPoint, &point, sizeof(float) * 3);
        }
        return;
    }
    // Bit 3 is set when the fourth element of the sequence starts; until then nothing happens
    // after the pull.
    if ((mStateAnimHelper.GetStartedMask() & (1u << 3)) == 0) return;
    mCharge.uiLevel = 3;
    mCharge.bCharging = false;
    mCharge.fTimer = 0.3f;
    ComboData candidate;
    // A moveset without this node leaves the candidate unused and the state goes on.
    if (mComboHelper.GetComboNodeInfo(ghost3150::IterativeCombatNode(1), candidate) != 0) TryForceCombo(candidate, true);
}

// ---------------------------------------------------------------------------------------------
// The special attack

void VK3150::SetupChargedAttackLandingData() {
    // Fixes both ends of the dash. UpdateChargedAttackDeplacement moves between them and may shift
    // the end later, but never the start.
    mvDashStart = GhPosOf(kGameObjHandle_Self);
    if (mhSpecialTarget != kInvalidGameObjHandle) {
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhSpecialTarget, nullptr, kMsg_ChargedAttackIncoming, nullptr);
        // The dash keeps the hero's height: a target's pivot may stand above its feet.
        mvDashEnd = GhPosOf(mhSpecialTarget);
        mvDashEnd.y = mvDashStart.y;
        return;
    }
    BUVector3 front(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &front, nullptr);
    // Without a target the dash goes straight ahead: from (0, 0, 0) facing +z, the default length
    // gives an end at (0, 0, 6).
    mvDashEnd = mvDashStart + BXVector3(front) * ParamF32(kParam_DashLength, 6.0f);
}

// One step of the dash. Elapsed time gives the progress t, the curve turns it into the share s of
// the way, and the point goes to the follow-position module, so the hero is moved by physics and
// not by SetPos.
void VK3150::UpdateChargedAttackDeplacement(float dt) {
    mfDashTime += dt;
    const float t = ghost3150::DashProgress(mfDashTime, ParamF32(kParam_DashDuration, 0.4f));
    const float s = ghost3150::DashCurveValue(t);
    // Early on the end set by SetupChargedAttackLandingData holds. Past t = 0.2 it is recomputed
    // at each update to lie beyond the target, so the dash follows one that moves.
    if (mhSpecialTarget != kInvalidGameObjHandle && t > 0.2f) {
        BXVector3 p = GhPosOf(mhSpecialTarget);
        p.y = mvDashStart.y;
        // A target standing on the start point gives no direction, so the previous end is kept.
        if ((p - mvDashStart).SquaredLength() > 1e-12f) mvDashEnd = ghost3150::DashEndPastTarget(mvDashStart, p);
    }
    const BXVector3 at = mvDashStart + (mvDashEnd - mvDashStart) * s;
    PSFollowPositionParams record;
    record.vTarget = BUVector3(at.x, at.y, at.z);
    if (gpAPIPhysic != nullptr && maPhysicModules[3] != 0) gpAPIPhysic->ModuleSetParams(maPhysicModules[3], &record);
    // Happens once per attack. The flag also stops further steps from UpdateSpecialAttack, and the
    // velocity is saved now for the case that the hero ends the dash in the air.
    if (t >= 1.0f && !mbDashDone) {
        mbDashDone = true;
        BUVector3 v(0.0f, 0.0f, 0.0f);
        if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
        mvCarriedVelocity = BXVector3(v);
        LogDash("dash end", at);
    }
}

void VK3150::LogDash(const char* what, const BXVector3& p) {
    VK_LOG("hero", "F%u %s %s %.2f %.2f %.2f", camlog::Frame(), LogName(), what, double(p.x), double(p.y), double(p.z));
}

void VK3150::EnterSpecialAttack(uint32_t) {
    mbSpecialHitDone = false;
    mbDashDone = false;
    mbFreezeSent = false;
    mCombatFlow.bNextMoveWindow = false;
    // The target is fixed for the whole attack: a later change of mhCombatTarget does not redirect
    // the dash, and ExitSpecialAttack clears the collision flags on the same object that received
    // them.
    mhSpecialTarget = mhCombatTarget;
    mvCarriedVelocity = BXVector3(0.0f, 0.0f, 0.0f);
    mfDashTime = 0.0f;
    SetSafeLinearVelocity(BXVector3(0.0f, 0.0f, 0.0f));
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    ZeroMoveByAnimOffset();
    // The charge effect may still run, or its start may be pending, from before; starting another
    // would lose the handle of the first.
    if (mSpecialEffect.Get() == kInvalidGameObjHandle && !mSpecialEffect.Pending()) {
        const void* block = GetParamData();
        StartBlockBoneEffect(block, camparams::Reader(block).Size(), kParam_ChargeEffect, &mSpecialEffect);
    }
    uint32_t on = 1;
    GetObjParams query;
    query.muiFlags = 0x200102;
    query.muiIdentifier = kGhEnemyGroup;
    // Tells the enemy group that the attack begins; ExitSpecialAttack sends 0 to the same group.
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGhQueryEach, &query, kMsg_HeroSpecialAttack, &on);
    // Must follow the assignment of mhSpecialTarget, from which the end of the dash is taken.
    SetupChargedAttackLandingData();
    mbSpecialAttackActive = true;
}

// Phase 0 turns the hero to the target. Phase 2 strikes on its first update, then dashes, and
// after the dash opens the window for the next move. The last lines look for a way out in each
// phase.
void VK3150::UpdateSpecialAttack(float dt) {
    const uint32_t phase = mStateAnimHelper.GetCurrentPhase();
    if (phase == 0) UpdateCombatLookAt(dt);
    if (phase == 2) {
        if (!mbSpecialHitDone) {
            // Set before the call, so this blow is given on the first update of phase 2 and not on
            // the following ones.
            mbSpecialHitDone = true;
            HandleSpecialAttackHit(false);
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 14);
            if (mhSpecialTarget != kInvalidGameObjHandle && gpAPIPhysic != nullptr) {
                const uint32_t prim = GhAsk<uint32_t>(mhSpecialTarget, kMsg_GetMainPrimitive, kGhNone);
                // The same flag goes on both primitives so that the hero can dash through the
                // target. ExitSpecialAttack removes it from both.
                if (prim != kGhNone) gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(mhSpecialTarget, nullptr, prim, 0x10000);
                if (GetPrimitive(0) >= 0) gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(GetPrimitive(0)), 0x10000);
            }
        }
        if (!mbDashDone) UpdateChargedAttackDeplacement(dt);
        // Not an else: in the update that completes the dash, the follow-up starts at once.
        if (mbDashDone) {
            const ComboData& move = GetCurrentMove();
            if (move.pMove != nullptr) CheckCooldownTrigger(move.pMove->uiCooldownTrigger, move);
            if (gpAPIPhysic != nullptr) {
                gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 7);
                if (GetPrimitive(0) >= 0) gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(GetPrimitive(0)), 0x8000);
            }
            // Left in the air, the hero keeps its direction. A carried velocity of (3, 0, 4) is
            // stretched to (6, 0, 8), then y is replaced, giving (6, -5, 8). A velocity near zero
            // is not stretched.
            if (CheckFall(true)) {
                BXVector3 v = mvCarriedVelocity;
                if (v.SquaredLength() > 1e-6f) v.SetLength(kGhDashFallSpeed);
                v.y = kGhDashFallDown;
                SetSafeLinearVelocity(v);
            }
            mCombatFlow.bNextMoveWindow = true;
            const bool blocked = mCombatFlow.bComboLocked || mCombatFlow.bInputBlocked || Dodging();
            // An interrupt is tried before a normal combo, and neither when input is blocked. If
            // none starts, the sequence moves on to its next element, so the attack does not stay
            // in this phase.
            if (blocked || (!TryComboInterrupt() && !TryCombo(0))) {
                mStateAnimHelper.PlayNextElementInSequence(nullptr, kHeroMoveSequenceNode, 0, 0.0f);
            }
        }
    }
    // The way out reads the ready window the move's animation opens, as a combo move does: taken
    // earlier it would drop the move before its blow lands.
    const bool left = mCombatFlow.bReadyWindow && AllowMovementAndCombat(dt);
    // Targets are refreshed only if the hero stays in the attack; once one of the two calls has
    // changed the state, this is skipped.
    if (!left && !AllowMovement()) UpdateTargetManager(20);
}

// Undoes what the entry and phase 2 set up. It may run before phase 2 was reached, in which case
// removing the collision flags has nothing to take back.
void VK3150::ExitSpecialAttack(uint32_t next) {
    mbSpecialAttackActive = false;
    StopSlotEffect(mSpecialEffect);
    if (next == kHeroState_Combo) TargetManager::Pause(true, 5);
    if (mhSpecialTarget != kInvalidGameObjHandle && gpAPIPhysic != nullptr) {
        const uint32_t prim = GhAsk<uint32_t>(mhSpecialTarget, kMsg_GetMainPrimitive, kGhNone);
        if (prim != kGhNone) gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(mhSpecialTarget, nullptr, prim, 0x10000);
    }
    if (gpAPIPhysic != nullptr && GetPrimitive(0) >= 0) {
        gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(GetPrimitive(0)), 0x10000);
    }
    // When a hurt state cuts the attack short, the enemies are not sent the closing 0.
    if ((GetPlayerStateFlags(next) & kPlayerStateFlag_Hurt) == 0) {
        uint32_t off = 0;
        GetObjParams query;
        query.muiFlags = 0x200102;
        query.muiIdentifier = kGhEnemyGroup;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGhQueryEach, &query, kMsg_HeroSpecialAttack, &off);
    }
}

// Gives the blow of the special attack: it makes the candidate move the current one, completes its
// hit record and applies the damage, with a teleport through the target on request. With no target
// only the charge effect is stopped.
void VK3150::HandleSpecialAttackHit(bool teleport) {
    StopSlotEffect(mSpecialEffect);
    if (mhSpecialTarget == kInvalidGameObjHandle) return;
    ComboData& current = maComboData[kComboSlot_Current];
    // current is a reference into maComboData, so this replaces the stored current move for later
    // readers as well.
    current = maComboData[kComboSlot_Candidate];
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    // The move's damage moves from its flags word to the damage before the flags are set.
    if (current.pMove != nullptr) FillHitWords(current.hit, *current.pMove);
    // Assigned and not added, so flags from the move's own record do not reach the hit.
    current.hit.uiFlags = 2;
    current.hit.hAttacker = self;
    current.hit.hSource = self;
    const uint32_t bone = GhAsk<uint32_t>(mhSpecialTarget, kMsg_GetTargetBone, 0);
    // The target's position stands in when the bone cannot be read.
    BUVector3 origin(GhPosOf(mhSpecialTarget));
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(mhSpecialTarget, nullptr, bone, nullptr, nullptr, nullptr, &origin);
    current.hit.afOrigin[0] = origin.x;
    current.hit.afOrigin[1] = origin.y;
    current.hit.afOrigin[2] = origin.z;
    float distance = 0.0f;
    if (teleport && gpAPIGameObj != nullptr) {
        // The position is taken before SetPos moves the hero, as the distance below is measured
        // from the old place to the new one.
        const BXVector3 hero = GhPosOf(kGameObjHandle_Self);
        const ghost3150::Teleport tp = ghost3150::MirrorThroughTarget(GhPosOf(mhSpecialTarget), hero, GhPosOf(PlayerData::GetObjControlled()));
        BUVector3 up(0.0f, 1.0f, 0.0f);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, nullptr, nullptr);
        const BUVector3 front(tp.vFacing), pos(tp.vPos);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &pos);
        distance = (tp.vPos - hero).Length();
    }
    // The distance is 0 unless the hero teleported.
    current.hit.fForce = ghost3150::SpecialHitForce(teleport, distance, current.hit.fForce);
    ApplyDamage(mhSpecialTarget, nullptr, &current.hit);
    const uint32_t shake = current.pMove != nullptr ? current.pMove->uiShakeIndex : kGhNone;
    const GameObjHandle holder = PlayerData::GetCameraHolderID(0);
    // Indices from 0 to 13 shake the camera. A move without data gives 0xFFFFFFFF, which fails the
    // same test.
    if (shake < 14 && holder != kInvalidGameObjHandle) {
        struct {
            uint32_t uiShake, uiZero;
            float fZero;
            uint32_t uiOne;
        } record{shake, 0, 0.0f, 1};
        GhPost(holder, kMsg_CameraShake, &record, sizeof record);
    }
}

void VK3150::TriggerChargedAttackFreezeFrame() {
    // An animation event can ask for this more than once; EnterSpecialAttack rearms it for the
    // next attack.
    if (mbFreezeSent) return;
    mbFreezeSent = true;
    struct {
        uint32_t uiWord;
        GameObjHandle hNone;
        uint32_t uiZero;
        float afValues[5];
    } record{0, kInvalidGameObjHandle, 0, {0.01f, 0.01f, 0.0f, 0.01f, 0.1f}};  // the third float is written as 0
    const GameObjHandle receiver = TimeScaleManager::smhTimeScaleManager;
    if (receiver != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(receiver, nullptr, kMsg_FreezeFrameOnHit, &record);
}

// Each slot is emptied after its rope is killed, so that FirstFreeSlot can give it out again and a
// second call finds nothing to kill. The exit of the slam, an animation event and a respawn call
// it.
void VK3150::KillAllComboWebRopes() {
    for (GameObjHandle& r : mahComboWebRopes) {
        if (r != kInvalidGameObjHandle) WebRope::KillRope(r);
        r = kInvalidGameObjHandle;
    }
}

void VK3150::ExitMultiWebSlam(uint32_t) { KillAllComboWebRopes(); }

// Switches the current move to its second hit record and deals it in two parts: a blow without
// health loss now, and the full hit handed to the enemy to keep as pending.
void VK3150::MultiWebSlamPullTargets() {
    ComboData& move = maComboData[kComboSlot_Current];
    if (move.pMove != nullptr) {
        move.hit.uiType = move.pMove->hit2.uiType;
        move.hit.uiEffect = move.pMove->hit2.uiSecond;
        move.hit.uiWord = move.pMove->hit2.uiThird;
        move.hit.fForce = move.pMove->hit2.fForce;
        move.hit.iDamage = int32_t(move.pMove->hit2.uiFlags);  // the record's fifth word
    }
    for (GameObjHandle e : mAreaHits.ahObjects) {
        if (e == kInvalidGameObjHandle) continue;
        // The flag is raised for this one call and lowered before the record is written to wire,
        // so the stored hit does cost health.
        move.hit.uiFlags |= HitData::kFlag_NoHealthLoss;
        ApplyDamage(e, nullptr, &move.hit);
        move.hit.uiFlags &= ~HitData::kFlag_NoHealthLoss;
        uint8_t wire[HitData::kWireSize];
        move.hit.ToBytes(wire);
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(e, nullptr, kMsg_StorePendingHit, wire);
    }
}

// Pulls the enemies of the last area hit towards the hero's hand. In the slam state each also gets
// a rope, whose handle goes into mahComboWebRopes for KillAllComboWebRopes.
void VK3150::CreateAerialStrongAttackWebRope(WebRopeData& rope) {
    BUVector3 front(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &front, nullptr);
    const BXVector3 facing(front);
    const BXVector3 hero = GhPosOf(kGameObjHandle_Self);
    const bool slam = GetCurrentState(0) == kHeroState_MultiWebSlam;
    // Taken by reference, because dead enemies are cleared from the list for the steps that
    // follow.
    for (GameObjHandle& e : mAreaHits.ahObjects) {
        if (e == kInvalidGameObjHandle) continue;
        if (GhAnswersDead(e)) {
            e = kInvalidGameObjHandle;
            continue;
        }
        // Heavy enemies get neither rope nor pull but stay in the list, unlike in the offensive
        // hold, and so can still take the slam's hit.
        if (ghost3150::IsHeavyClass(GhAsk<uint32_t>(e, kMsg_GetEnemyClass, 0))) continue;
        // Preset to the enemy itself and bone 255, which stand if it does not answer; the receiver
        // may write another object and bone.
        uint32_t attach[2] = {e, 255u};
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(e, nullptr, kMsg_GetWebAttachPoint, attach);
        BXVector3 d = GhPosOf(e) - hero;
        const float len = d.Length();
        // The direction becomes unit length; an enemy at the hero's own position gives a zero
        // vector instead of a division by zero.
        d = len >= 1e-6f ? d * (1.0f / len) : BXVector3(0.0f, 0.0f, 0.0f);
        // The sign of the dot product chooses the bone: facing (0, 0, 1) and direction (0.6, 0,
        // 0.8) give 0.8, so the first CRC is used; an enemy behind the hero gives the second.
        const uint32_t handCRC = facing * d >= 0.0f ? 0xA4FD69CAu : 0x5EF254A9u;
        const uint32_t hand = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, handCRC) : kGhNone;
        if (slam) {
            const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
            rope.Start.Init(self, hand, nullptr, Enums::PositionOffsetType_e(2), nullptr);
            rope.End.Init(attach[0], attach[1], nullptr, Enums::PositionOffsetType_e(2), nullptr);
            rope.uiFlags = 1;
            rope.fStretchAccel = d.z;
            rope.fWaveRadius = 0.5f;
            const GameObjHandle made = WebRope::CreateRope(&rope, true);
            // The rope exists before a slot is looked for, so with no free slot it must be killed
            // here, or no list would hold it. The loop also ends, and the remaining enemies are
            // not pulled.
            const int32_t slot = ghost3150::FirstFreeSlot(mahComboWebRopes, kComboRopeSlots);
            if (slot < 0) {
                // Every slot holds a rope: this entry is dropped and its rope goes.
                e = kInvalidGameObjHandle;
                WebRope::KillRope(made);
                break;
            }
            mahComboWebRopes[slot] = made;
        }
        // The hero's position serves when the bone is not found.
        BUVector3 handPos(hero);
        if (gpAPI3dObj != nullptr && hand != kGhNone) gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, hand, nullptr, nullptr, nullptr, &handPos);
        // The target point lies one unit from the hand towards the enemy: hand (0, 1, 0) and
        // direction (0, 0, 1) give (0, 1, 1).
        const BXVector3 pull = BXVector3(handPos) + d;
        GhPost(e, kMsg_PullToPoint, &pull, sizeof(float) * 3);
    }
}

// Turns events placed in the animations into the hero's actions. 1 means handled; ids not listed
// go to the base class.
int32_t VK3150::HandleCombatAnimEvents(void* data) {
    if (data == nullptr) return 0;
    AnimEvent_MsgData event{};
    std::memcpy(&event, data, sizeof event);
    switch (event.uiEventId) {
        case 0x21A5377Fu:
            // Posted to itself, so the area hit comes when the message is handled; the next event
            // triggers it at once.
            GhPost(kGameObjHandle_Self, kMsg_TriggerComboAOE);
            return 1;
        case 0x368C0435u:
            TriggerAOE(GetCurrentMove());
            return 1;
        case 0xDA48A5D2u:
            GhPost(kGameObjHandle_Self, kMsg_MultiWebSlamPull);
            return 1;
        case 0xB9FBE914u:
            TriggerChargedAttackFreezeFrame();
            return 1;
        case 0xD6FABF7Fu:
            HandleSpecialAttackHit(false);
            return 1;
        case 0x20CC29D9u:
            KillAllComboWebRopes();
            return 1;
        // A pair on the second primitive: the first id sets its flag 1, the other clears it.
        case 0x2225F3D6u:
        case 0xDEEF9B67u:
            if (gpAPIPhysic != nullptr && GetPrimitive(1) >= 0) {
                if (event.uiEventId == 0x2225F3D6u) gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(GetPrimitive(1)), 1);
                else gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(GetPrimitive(1)), 1);
            }
            return 1;
        // Consumed without action, so the base class does not see it.
        case 0x265200FCu:
            return 1;
        default:
            return BaseHeroVK::HandleCombatAnimEvents(data);
    }
}

uint32_t VK3150::GetIterativeRewardRequiredReward(uint32_t index) { return ghost3150::IterativeRequiredReward(index); }

uint32_t VK3150::GetIterativeCombatNode(uint32_t level) { return ghost3150::IterativeCombatNode(level); }

// Answers questions that reached the hero wrapped in a forward record. The base class goes first;
// what it leaves is answered by writing through pData, the buffer of whoever asked. 0 means no
// answer was given.
int32_t VK3150::HandleCombatRedirectionMessage(uint32_t message, void* data) {
    if (BaseHeroVK::HandleCombatRedirectionMessage(message, data) != 0) return 1;
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    if (data == nullptr || size < sizeof(ForwardAnimEventData)) return 0;
    ForwardAnimEventData forward;
    std::memcpy(&forward, data, sizeof forward);
    if (forward.pData == nullptr) return 0;
    switch (forward.uiMessage) {
        case kMsg_IsInCombatState: {
            const uint32_t state = GetCurrentState(0);
            // The special attack lies in the attack subtree but is reported as no combat state.
            const uint8_t answer = IsInAttackSubtree(state) && state != kHeroState_SpecialAttack ? 1 : 0;
            std::memcpy(forward.pData, &answer, 1);
            return 1;
        }
        case kMsg_IsFree: {
            const uint8_t one = 1;
            std::memcpy(forward.pData, &one, 1);
            return 1;
        }
        case kMsg_QueryIsDead: {
            const uint8_t zero = 0;
            std::memcpy(forward.pData, &zero, 1);
            return 1;
        }
        case kMsg_GetTargetBone: {
            uint32_t bone = 0;
            if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, kMsg_GetTargetBone, &bone);
            std::memcpy(forward.pData, &bone, 4);
            return 1;
        }
        default:
            return 0;
    }
}

// Scales a copy, not the caller's record. MultiWebSlamPullTargets passes one record for several
// enemies, and scaling it in place would add up: with a factor of 2, damage 10 would become 20 for
// the first and 40 for the second.
void VK3150::ApplyDamage(GameObjHandle target, const void* params, HitData* hit) {
    if (hit == nullptr || mfDamageFactor == 1.0f) {
        BaseHeroVK::ApplyDamage(target, params, hit);
        return;
    }
    HitData scaled = *hit;
    scaled.iDamage = ghost3150::ScaleDamage(mfDamageFactor, hit->iDamage);
    BaseHeroVK::ApplyDamage(target, params, &scaled);
}

// ---------------------------------------------------------------------------------------------
// Messages

bool VK3150::Handle3150CombatMessage(uint32_t message, void* data, int32_t* result) {
    *result = 1;
    // True means the message is settled with *result; false lets the base class see it too, even
    // where the hero has already acted on it.
    switch (message) {
        case kMsg_HeroAbilityQuery:  // also named kMsg_IsDecoyActive
            // Whether the decoy stands in for the hero.
            if (data != nullptr) *static_cast<uint8_t*>(data) = mbDecoyOn ? 1 : 0;
            return true;
        case kMsg_SpawnedFromSpawner: {  // also named kMsg_GetHeroTargetObject
            // Whom the enemies should aim at: the decoy while it stands in, else the hero.
            GameObjHandle target = mhDecoyInUse;
            if (!mbDecoyOn) target = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
            if (data != nullptr) std::memcpy(data, &target, sizeof target);
            return true;
        }
        case kMsg_SpecialAbilityStarted: {
            uint32_t type = 0;
            if (data != nullptr) std::memcpy(&type, data, 4);
            // Type 0 brings out the decoy. Other types, such as the 3 of the offensive moves, just
            // mark the ability as active. A missing payload counts as type 0.
            if (type == 0) TriggerMainAbility(true, false);
            SetMainAbilityActive(true);
            return true;
        }
        case kMsg_SpecialAbilityChanged:
            // The manager stopped the ability or ran out: off unless the decoy is busy.
            if (mbDecoyOn && CheckForMainAbilityDeactivation()) TriggerMainAbility(false, false);
            // While a busy decoy keeps the ability on, it stays marked active. The decoy sends
            // this message again when its grab ends, and the switch-off is completed then.
            if (!mbDecoyOn) SetMainAbilityActive(false);
            return false;  // the base also sees it (the depleted handling)
        case kMsg_DisableGhostCancel:
            mbGhostWindowOver = true;
            DisableSpecialAttackGhostCancelData();
            return true;
        case kMsg_DecoyDismiss:
            // The decoy reports busy from then on, until the grab record tells it that it is free.
            GhPost(mhDecoyInUse, kMsg_DecoyDismiss);
            return true;
        case kMsg_ForwardAnimEvent:
            return true;
        case kMsg_DemoGhostStrike: {
            // A node the moveset holds goes through the combat flow (its sequence and blow);
            // another starts its custom move alone.
            ComboData move;
            if (data != nullptr) std::memcpy(&move.uiNode, data, 4);
            ComboData listed;
            const bool started = mComboHelper.GetComboNodeInfo(move.uiNode, listed) != 0 ? TryForceCombo(listed, true)
                                                                                          : InitiateCustomCombo(&move);
            VK_LOG("hero", "F%u %s custom node %u started %d", camlog::Frame(), LogName(), move.uiNode, started ? 1 : 0);
            return true;
        }
        case kMsg_MultiWebSlamPull:
            MultiWebSlamPullTargets();
            return true;
        case kMsg_TriggerComboAOE:
            TriggerAOE(GetCurrentMove());
            return true;
        case kMsg_AerialStrongAttackRope: {
            ParamDescBlocks::StartWebRopeArgs args;
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
            // An unreadable record makes no rope. This case returns false either way, so the base
            // class handles the message as well.
            if (!ParamDescBlocks::StartWebRopeArgs::Read(data, size, args)) return false;
            const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
            auto find = [&](uint32_t crc) {
                // Without a CRC the rope's end is the hero itself.
                return crc == kGhNone || gpAPIGameObj == nullptr ? self : gpAPIGameObj->FindGameObjFromCRC(kGhAnyObjectType, crc);
            };
            WebRopeData rope;
            WebRope::PrepareData(find(args.uiStartObjCRC), find(args.uiEndObjCRC), &args, rope);
            // In the slam state the two ends prepared here are replaced for each enemy; the other
            // settings in rope are shared by all of them.
            CreateAerialStrongAttackWebRope(rope);
            return false;
        }
        case kMsg_ResetOffensiveBone:
            return true;
        case kMsg_DeactivateObject: {
            GameObjHandle h = kInvalidGameObjHandle;
            if (data != nullptr && gpAPILogic != nullptr && gpAPILogic->GetMessageSize() >= 4) std::memcpy(&h, data, 4);
            // Nothing is deactivated when the payload is missing or too short, as the handle then
            // stays invalid.
            if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(h, nullptr, 0);
            return true;
        }
        case kMsg_Respawn:
            // Clears the ghosts, ropes and slow-down first, then returns false so that the base
            // class does its own part of the respawn.
            DropGhostsForRespawn();
            return false;
        default:
            return false;
    }
}
