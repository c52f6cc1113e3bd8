// VelkarTotem: the template's look, presence, pick-up, checkpoint saving and difficulty.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/VelkarTotem.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/PickableManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/CollectibleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Carries a totem from load to saved collection. A template only prepares the look, which each
// copy instances in Init; a copy that finds no template kills itself. PostInit lists a live copy
// among the present emblems, then either retires it as already collected or shows it. Idle offers
// it to PickableManager, kMsg_PickablePickedUp moves it to the pick-up state that pays out, and a
// checkpoint makes that final, while a respawn reset before the checkpoint brings the totem back.
// Go records the requested state in muiWanted, which the message handling tests.
GL_LOGIC_FACTORY(VelkarTotem)

namespace {

// While this holds, PostInit shows a totem even if it is already collected, and EnterPickUp gives
// no essence and leaves the ordinary collection alone.
bool TotemChallengeRunning() { return GameManager::smuiCurrentChallenge != 0 && GameManager::smiChallengeMode == 1; }

uint32_t TotemBone(uint32_t boneCrc) {
    if (boneCrc == collectible::kNone || gpAPI3dObj == nullptr) return 255u;
    return gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, boneCrc);
}

GameObjHandle TotemFx(uint32_t crc) {
    if (crc == collectible::kNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(trigger::kAnyObjType, crc);
}

}  // namespace

// No state has an update function, so the work is done on entry, on exit and in HandleMessage. No
// first state is requested here; PostInit chooses it once the copy has its look.
VelkarTotem::VelkarTotem(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Idle, nullptr, StateFn(&VelkarTotem::EnterIdle), StateFn(&VelkarTotem::ExitIdle));
    SetStateFn(kState_PickUp, nullptr, StateFn(&VelkarTotem::EnterPickUp), nullptr);
    SetStateFn(kState_PickedUpDontRespawn, nullptr, StateFn(&VelkarTotem::EnterPickedUpDontRespawn), nullptr);
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
}

// Only a copy that PostInit found uncollected holds kFlag_Present, so a template or a killed copy
// leaves the shared emblem table untouched.
VelkarTotem::~VelkarTotem() {
    if ((mucFlags & kFlag_Present) != 0) {
        const uint32_t slot =
            collectible::SetFind(PlayerData::smEmblemsCurrentlyPresent.auiKeys, PlayerData::kEmblemCapacity, OwnCRC());
        if (slot != collectible::kNone) {
            PlayerData::smEmblemsCurrentlyPresent.auiKeys[slot] = PlayerData::kNoEmblem;
            if (PlayerData::smEmblemsCurrentlyPresent.uiCount > 0) --PlayerData::smEmblemsCurrentlyPresent.uiCount;
            // The collected bits run parallel to the key slots, eight to a byte: slot 10 is bit 2
            // of byte 1, so that byte is masked with 0xFB. A bit left set would stand for
            // whichever emblem takes the slot next.
            PlayerData::smEmblemsCurrentlyCollected[slot / 8] &= uint8_t(~(1u << (slot % 8)));
        }
    }
    DropFx();
}

bool VelkarTotem::IsTemplate() const { return collectible::View::Of(GetParamData()).U32(kOffTemplate, 0) != 0; }

uint32_t VelkarTotem::OwnCRC() const {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) : collectible::kNone;
}

// Finds the template by the kind CRC on each call and reads its init block. Falls back to the
// totem's own block when it is a template, names no kind, or the template or its block can't be
// had.
const void* VelkarTotem::Settings() const {
    const uint32_t kind = collectible::View::Of(GetParamData()).U32(kOffKind);
    if (IsTemplate() || kind == collectible::kNone || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return GetParamData();
    const GameObjHandle source = gpAPIGameObj->FindGameObjFromCRC(trigger::kAnyObjType, kind);
    const void* block = source != kInvalidGameObjHandle ? gpAPILogic->GetLogicInitArgs(source, nullptr) : nullptr;
    return block != nullptr ? block : GetParamData();
}

// Handlers compare muiWanted, so a request counts from the moment it is made. kNoState is the mark
// of a totem that is hidden or not yet shown.
void VelkarTotem::Go(uint32_t state) {
    muiWanted = state;
    SetNextState(state);
}

void VelkarTotem::PauseFx(uint8_t on) {
    if (mhFx == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(mhFx, nullptr, kMsg_Pause, &on, sizeof on, kPostQueue_Auto);
}

// The handle is cleared even when no message is sent, so a second call does nothing and PauseFx no
// longer reaches the old effect.
void VelkarTotem::DropFx() {
    if (mhFx != kInvalidGameObjHandle && gpAPILogic != nullptr && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhFx, nullptr)) {
        gpAPILogic->PostMessage(mhFx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mhFx = kInvalidGameObjHandle;
}

void VelkarTotem::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    const collectible::View own = collectible::View::Of(GetParamData());
    if (IsTemplate()) {
        if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
        if (gpAPI3dObj == nullptr) return;
        // With no camera bit set the template isn't drawn; it exists to be instanced by the
        // copies.
        gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
        const uint32_t tree = collectible::Resource(kTreeType, kTreeCRC);
        if (tree != collectible::kNone && gpAPIAnimation != nullptr) gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr, tree);
        const uint32_t trails = gpAPI3dObj->MotionTrailGetCount(kGameObjHandle_Self, nullptr);
        for (uint32_t i = 0; i < trails; ++i) gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, true, i);
        const uint32_t material = own.U32(kOffMaterial);
        if (material != collectible::kNone) gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, 0, material);
        return;
    }
    const uint32_t kind = own.U32(kOffKind);
    const GameObjHandle source = kind != collectible::kNone ? gpAPIGameObj->FindGameObjFromCRC(trigger::kAnyObjType, kind) : kInvalidGameObjHandle;
    const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    // A copy can't take its look from itself, so a kind that names the totem's own object is
    // treated like a missing template. PostInit checks for the kill and stops there.
    if (source == kInvalidGameObjHandle || source == self) {
        gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
        return;
    }
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kCopyGroupMask);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->InstanciateFrom(kGameObjHandle_Self, nullptr, source, nullptr);
}

void VelkarTotem::PostInit() {
    if (gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(kGameObjHandle_Self, nullptr) || IsTemplate()) return;
    GOUtil::AddDistanceDeactivation();
    PlayerData::AddPresentEmblem(OwnCRC());
    // The saved collection is ignored in a mode 1 challenge, so the totem can be picked again
    // there. Otherwise a collected one is retired without kFlag_Present, which keeps the
    // difficulty messages from showing it.
    if (!TotemChallengeRunning() && PlayerData::IsEmblemCollected(OwnCRC())) {
        mucFlags |= kFlag_Picked;
        Go(kState_PickedUpDontRespawn);
        return;
    }
    mucFlags |= kFlag_Present;
    Show();
}

// Difficulty is read anew on each call, so a respawn reset at difficulty 2 leaves the totem hidden
// in kNoState, from where kMsg_HardestDifficultyOff can show it later.
void VelkarTotem::Show() {
    if (GameManager::smuiGameplayDifficulty == kHardDifficulty) {
        Go(kNoState);
        trigger::ActivateSelf(false);
        return;
    }
    trigger::ActivateSelf(true);
    Go(kState_Idle);
}

void VelkarTotem::EnterIdle(uint32_t) {
    const collectible::View own = collectible::View::Of(GetParamData());
    if (gpAPIGameObj != nullptr) {
        // Whatever the block holds, the manager is given just 0 or 1: a value of 5 becomes 1.
        // mbRegistered then makes ExitIdle take back only a registration that was made.
        PickableManager::RegisterPickableObject(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr), own.U32(kOffPickableKind, 0) != 0 ? 1 : 0);
        mbRegistered = true;
    }
    const collectible::View idle = collectible::View::Of(Settings()).Nested(kOffIdleFx);
    const GameObjHandle fx = TotemFx(idle.U32(12));
    if (fx != kInvalidGameObjHandle) {
        mhFx = FXUtil::StartFxEventParentAtBone(kGameObjHandle_Self, nullptr, fx, TotemBone(idle.U32(16)), nullptr, nullptr, nullptr,
                                                false, false);
    }
}

void VelkarTotem::ExitIdle(uint32_t) {
    if (mbRegistered && gpAPIGameObj != nullptr) PickableManager::RemovePickableObject(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr));
    mbRegistered = false;
    DropFx();
}

// Look and sound come from Settings(), shared by the kind, while the kind and the actions are read
// from the totem's own block, so two copies of one template can trigger different things.
void VelkarTotem::EnterPickUp(uint32_t) {
    if (gpAPIGameObj == nullptr) return;
    const collectible::View settings = collectible::View::Of(Settings());
    const collectible::View own = collectible::View::Of(GetParamData());
    VK_LOG("collect", "F%u %s totem picked", collectible::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
    // 2. The pick-up effect at its bone.
    const collectible::View fxBlock = settings.Nested(kOffPickUpFx);
    const uint32_t fxCrc = fxBlock.U32(12), boneCrc = fxBlock.U32(16);
    // Unlike the idle effect, this one needs a bone as well as an effect. Its handle isn't kept,
    // so PauseFx and DropFx don't touch it.
    if (fxCrc != collectible::kNone && boneCrc != collectible::kNone) {
        FXUtil::StartFxEventParentAtBoneThreadSafe(kGameObjHandle_Self, nullptr, TotemFx(fxCrc), TotemBone(boneCrc), nullptr, nullptr,
                                                   nullptr, false, false, nullptr);
    }
    // 3. The essence reward, unless a challenge of mode 1 runs.
    const uint32_t kind = own.U32(kOffKind);
    const bool inChallenge = GameManager::smuiCurrentChallenge != 0;
    if (!TotemChallengeRunning()) {
        BUVector3 p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &p);
        collectible::LaunchReward(kind, p);
    }
    // 4. The counters.
    bool collect = true;
    // With no challenge, only the ordinary count and the saved emblem change. In a challenge of
    // mode 2, a totem of either listed kind raises the challenge count and the ordinary one; in
    // mode 1 it raises the challenge count alone, and another kind raises neither.
    if (inChallenge) {
        if (kind == kChallengeKinds[0] || kind == kChallengeKinds[1]) ++PlayerData::smuiCollectedVelkarEmblemsInChallenge;
        collect = GameManager::smiChallengeMode != 1;
    }
    if (collect) {
        ++GameManager::smuiVelkarEmblemCollectedCount;
        PlayerData::CollectVelkarEmblem(OwnCRC());
    }
    // 5. The pick-up sound.
    const uint32_t cue = collectible::Resource(collectible::kCueType, settings.U32(kOffPickUpCue));
    if (cue != collectible::kNone && gpAPIAudio != nullptr) {
        PlayCueExParams r;
        r.hObject = FXUtil::mshAudioManager != kInvalidGameObjHandle ? FXUtil::mshAudioManager : kGameObjHandle_Self;
        r.hCue = cue;
        r.uiFlags = PlayCueExParams::kFlag_Mode3D;
        r.fVolume = 1.0f;
        r.fPitch = 1.0f;
        gpAPIAudio->PlayCueEx(r);
    }
    // 6. Gone, its effect paused, its actions sent.
    trigger::ActivateSelf(false);
    PauseFx(1);
    trigger::Block(GetParamData()).SendList(kOffActions);
}

// Entered for a totem collected earlier or saved by a checkpoint. The respawn reset looks for
// kState_PickUp and the difficulty messages for idle or kNoState, so none of them brings it back.
void VelkarTotem::EnterPickedUpDontRespawn(uint32_t) {
    trigger::ActivateSelf(false);
    PauseFx(1);
}

// Cases that return 1 end here; those that break also go on to BaseLogic, which still sees resets,
// checkpoints and respawns.
int32_t VelkarTotem::HandleMessage(uint32_t message, void* data) {
    const bool isTemplate = IsTemplate();
    switch (message) {
    case kMsg_RespawnReset:
        // Only a pick-up not yet sealed by a checkpoint is undone. Picked and then reset, the
        // totem loses kFlag_Picked and is shown again; picked, saved and then reset, it stays
        // gone.
        if (muiWanted == kState_PickUp) {
            PauseFx(0);
            mucFlags &= uint8_t(~kFlag_Picked);
            Show();
        }
        break;
    case kMsg_CutsceneHideObject:
        if (collectible::PayloadUniverse(data) == muiUniverse && !isTemplate) collectible::SetCamMask(mhFx, 0);
        return 1;
    case kMsg_CutsceneShowObject:
        if (collectible::PayloadUniverse(data) == muiUniverse && !isTemplate) collectible::SetCamMask(mhFx, collectible::PackageCamMask());
        return 1;
    case kMsg_VelkarTotemActivate:
        trigger::ActivateSelf(true);
        return 1;
    case kMsg_PickablePickedUp:
        mucFlags |= kFlag_Picked;
        Go(kState_PickUp);
        return 1;
    case kMsg_HardestDifficultyOn:  // kMsg_DifficultyBecame2
        // A picked totem is left in its state, so that a later checkpoint can still save it.
        if (muiWanted == kState_Idle) {
            Go(kNoState);
            trigger::ActivateSelf(false);
        }
        return 1;
    case kMsg_HardestDifficultyOff:  // kMsg_DifficultyLeft2
        // A template also has muiWanted at kNoState, its starting value; the kFlag_Present test
        // keeps it from being shown.
        if (muiWanted == kNoState && (mucFlags & kFlag_Present) != 0) Show();
        return 1;
    case kMsg_CheckpointReachedBroadcast:
        if (isTemplate) break;
        PlayerData::AddPresentEmblem(OwnCRC());
        // Leaving kState_PickUp is what makes the collection final, since the respawn reset tests
        // for that state.
        if (muiWanted == kState_PickUp) {
            DropFx();
            mucFlags |= kFlag_Picked;
            VK_LOG("collect", "F%u %s totem saved", collectible::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
            Go(kState_PickedUpDontRespawn);
        }
        break;
    case kMsg_QueryPickedUp:
        // The answer is written as one byte into the sender's payload; with no payload the message
        // still counts as handled.
        if (data != nullptr) *static_cast<uint8_t*>(data) = (mucFlags & kFlag_Picked) != 0 ? 1 : 0;
        return 1;
    case kMsg_Respawned:
        GOUtil::AddDistanceDeactivation();
        break;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}
