// The FX manager's action table.
#include "GameAssets/GameLogic/Common/FX/FXManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Common/Camera/CameraHolder.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/CommonFXUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Carries out effect actions that arrive as raw byte records: sounds, material animations, copies,
// camera shakes, time scaling and relays. HandleAction checks the action word against kActions,
// reads fields through FxmRecord, whose bounds checks turn a field beyond the record into a
// fallback, resolves name CRCs to objects and then calls the engine or messages another object.
// Spawning and emitter starts branch off to handlers of their own. Two stores outlast a call: the
// looping sound table, which HandleMessage clears on a reset and prunes at a checkpoint, and a
// ring of values remembered per record.
AudioHandle FXManager::mhLoopingSounds[FXManager::kMaxLoopingSounds] = {
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
// Length of the used front part of mhLoopingSounds and also the next free slot, so entries must
// stay packed without gaps. Both are static and therefore shared by all instances.
uint32_t FXManager::muiSoundsCount = 0;

// The gate of HandleAction: a case in its switch can only be reached when its action is listed
// here too. The first 25 entries have names in FxmActionName; the last six are logged as hex.
const uint32_t FXManager::kActions[31] = {
    kAction_SpawnObject,           kAction_ActivateEmitterOnObject, kAction_PlaySoundCue,
    kAction_PlayLoopingSoundCue,   kAction_StopSoundCue,            kAction_StopLoopingSoundCue,
    kAction_PlayObjectMaterialAnim, kAction_StopObjectMaterialAnim, kAction_SwapObjectMaterial,
    kAction_SwapEnvironmentMaterial, kAction_EnvironmentMaterialAnim, kAction_SetObjectActive,
    kAction_SetEmitterEnabled,     kAction_DeactivateOrKill,        kAction_ReplaceWithCopy,
    kAction_KillParentedObjects,   kAction_QueueVO,                 kAction_CameraShake,
    kAction_CustomCameraShake,     kAction_CameraShakeByDistance,   kAction_TimeScale,
    kAction_WebBreakAtBone,        kAction_FireRelayTriggerA,       kAction_FireRelayTriggerB,
    kAction_FireRelayTriggerC,     FXManager::kActionRadialBlurA,   FXManager::kActionRadialBlurB,
    FXManager::kActionLookUp,      FXManager::kActionNoEffectA,     FXManager::kActionNoEffectB,
    FXManager::kActionNoEffectC,
};

namespace {

// Marks an absent CRC, handle or remembered value. It is also what U32 answers for a field outside
// the record, so a record that is too short reads like one with the field left unset.
constexpr uint32_t kFxmNone = 0xFFFFFFFFu;
// The resource type passed to FindResourceFromCRC wherever a sound or voice cue is looked up.
constexpr uint32_t kFxmCueType = 12;
// The bone index that stands for "no such bone"; the handlers compare lookup results with it
// before they use them as an index.
constexpr uint32_t kFxmNoBone = 255;
constexpr uint32_t kFxmShakeCustomType = 9;
// Length of one frame at 30 frames a second; the time scale action stores its blend times as frame
// counts.
constexpr float kFxmFrameSeconds = 0.033333335f;
constexpr uint32_t kFxmTimeScaleFlags = 32;
constexpr uint32_t kFxmTimeScaleReplaceOnly = 8;
// The two kinds keep values of one record apart: the ring is searched by record and kind together,
// so a speaker and a copy can be held for the same record.
constexpr uint32_t kFxmKindSpeaker = 0;
constexpr uint32_t kFxmKindCopy = 1;

// One action record, read with bounds: its extent is known when it lies in its sender's
// parameter block, else a fixed trusted extent.
struct FxmRecord {
    // With a null pointer each read below gives its fallback, so handlers can use a record that
    // was never filled in without testing it first.
    const uint8_t* p = nullptr;
    uint32_t size = 0;
    // The sum is made in 64 bits because in 32 bits an offset near the top would wrap: 0xFFFFFFFE
    // + 4 would become 2 and pass the test.
    uint32_t U32(uint32_t offset, uint32_t fallback = kFxmNone) const {
        return p != nullptr && uint64_t(offset) + 4 <= size ? CMReadLe32(p + offset) : fallback;
    }
    // Absent fields read as 0, and infinities and NaN are turned into 0 as well, so positions,
    // distances and scales taken from a record are finite.
    float F32(uint32_t offset) const {
        const uint32_t bits = U32(offset, 0);
        float f;
        std::memcpy(&f, &bits, 4);
        return std::isfinite(f) ? f : 0.0f;
    }
    BUVector3 Vec(uint32_t offset) const { return BUVector3(F32(offset), F32(offset + 4), F32(offset + 8)); }
    // The enable word of the nested block reached through the u16 self-relative offset at
    // `offset`: false when it is 0 or the nested block does not lie inside the record.
    bool Enabled(uint32_t offset) const {
        // The u16 offset itself must lie inside the record before its two bytes are put together,
        // low byte first.
        if (p == nullptr || uint64_t(offset) + 2 > size) return false;
        const uint32_t rel = uint32_t(p[offset]) | uint32_t(p[offset + 1]) << 8;
        // The offset counts from its own position and the word sits 28 bytes into the nested
        // block. With `offset` 56 and a stored 16 the word is at 56 + 16 + 28 = 100, so the record
        // must hold at least 104 bytes.
        const uint64_t word = uint64_t(offset) + rel + 28;
        if (word + 4 > size) return false;
        return CMReadLe32(p + word) != 0;
    }
};

// Finds the record's bytes and how far they may be read. No data or no action gives the empty
// record. The sender's parameter block starts with its own size, which limits the record when the
// record lies within that block.
FxmRecord FxmRecordOf(const DoActionData* data) {
    FxmRecord r;
    if (data == nullptr || data->pAction == nullptr) return r;
    r.p = static_cast<const uint8_t*>(data->pAction);
    // Stays in force when there is no sender, no logic API, no parameter block, or the record lies
    // outside the block.
    r.size = FXManager::kTrustedRecordBytes;
    if (data->hSender != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        const uint8_t* block = static_cast<const uint8_t*>(gpAPILogic->GetLogicInitArgs(data->hSender, nullptr));
        if (block != nullptr) {
            const uint32_t blockSize = CMReadLe32(block);
            // The extent runs to the end of the whole block, not of the record: a record 64 bytes
            // into a block of 256 gets 192.
            if (r.p >= block && r.p < block + blockSize) r.size = uint32_t(block + blockSize - r.p);
        }
    }
    return r;
}

// One remembered value. The record's address is the key and is only compared, not read through.
struct FxmRemembered {
    const void* pRecord;
    uint32_t uiKind;
    uint32_t uiValue;
};
FxmRemembered gFxmRemembered[FXManager::kRememberedRecords];
// The slot the next new entry takes; it wraps round, so a full ring loses its oldest insertion
// first.
uint32_t gFxmRememberedNext = 0;

// Updates the entry in place when record and kind are already present, which keeps one entry per
// pair. Only a new pair takes a slot and moves the ring on, so an update does not make an entry
// younger.
void FxmRemember(const void* record, uint32_t kind, uint32_t value) {
    for (FxmRemembered& r : gFxmRemembered) {
        if (r.pRecord == record && r.uiKind == kind) {
            r.uiValue = value;
            return;
        }
    }
    gFxmRemembered[gFxmRememberedNext] = {record, kind, value};
    gFxmRememberedNext = (gFxmRememberedNext + 1) % FXManager::kRememberedRecords;
}

// Gives the enumerator's own spelling through the macro's stringizing, or null for an action
// without a name here, which makes FxmLog print the number.
const char* FxmActionName(uint32_t action) {
    switch (action) {
#define FXM_NAME(a) \
    case a:         \
        return #a;
        FXM_NAME(kAction_SpawnObject)
        FXM_NAME(kAction_ActivateEmitterOnObject)
        FXM_NAME(kAction_PlaySoundCue)
        FXM_NAME(kAction_PlayLoopingSoundCue)
        FXM_NAME(kAction_StopSoundCue)
        FXM_NAME(kAction_StopLoopingSoundCue)
        FXM_NAME(kAction_PlayObjectMaterialAnim)
        FXM_NAME(kAction_StopObjectMaterialAnim)
        FXM_NAME(kAction_SwapObjectMaterial)
        FXM_NAME(kAction_SwapEnvironmentMaterial)
        FXM_NAME(kAction_EnvironmentMaterialAnim)
        FXM_NAME(kAction_SetObjectActive)
        FXM_NAME(kAction_SetEmitterEnabled)
        FXM_NAME(kAction_DeactivateOrKill)
        FXM_NAME(kAction_ReplaceWithCopy)
        FXM_NAME(kAction_KillParentedObjects)
        FXM_NAME(kAction_QueueVO)
        FXM_NAME(kAction_CameraShake)
        FXM_NAME(kAction_CustomCameraShake)
        FXM_NAME(kAction_CameraShakeByDistance)
        FXM_NAME(kAction_TimeScale)
        FXM_NAME(kAction_WebBreakAtBone)
        FXM_NAME(kAction_FireRelayTriggerA)
        FXM_NAME(kAction_FireRelayTriggerB)
        FXM_NAME(kAction_FireRelayTriggerC)
#undef FXM_NAME
    default:
        return nullptr;
    }
}

void FxmLog(uint32_t action, const char* result) {
    const char* name = FxmActionName(action);
    if (name != nullptr) {
        VK_LOG("fx", "F%u fxmanager %s -> %s", fxlogic::Frame(), name, result);
    } else {
        VK_LOG("fx", "F%u fxmanager 0x%08X -> %s", fxlogic::Frame(), action, result);
    }
}

// The -1 test comes first so that an unset CRC is not looked up as if it were a name.
GameObjHandle FxmFind(uint32_t type, uint32_t crc) {
    if (crc == kFxmNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, crc);
}

// -1 the sender, the hero CRC the controlled hero, else the object of that name.
GameObjHandle FxmTarget(uint32_t crc, GameObjHandle sender, bool heroAllowed) {
    // An unset CRC gives back `sender` unchanged, which may itself be invalid, so callers still
    // have to test the result.
    if (crc == kFxmNone) return sender;
    // With heroAllowed false the hero CRC is not special and goes through the ordinary search by
    // name.
    if (heroAllowed && crc == FXManager::kHeroCRC) return PlayerData::GetObjControlled();
    return FxmFind(fxlogic::kAnyType, crc);
}

// An invalid handle and a missing object API both count as killed, so a caller that gets false may
// use the handle and gpAPIGameObj directly.
bool FxmKilled(GameObjHandle h) {
    return h == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr);
}

// Answers -1 without the 3D object API; callers test for a negative index before converting it to
// unsigned.
int32_t FxmMaterial(GameObjHandle object, uint32_t crc) {
    return gpAPI3dObj != nullptr ? gpAPI3dObj->FindMaterialIndexFromCRC(object, nullptr, crc) : -1;
}

GameObjHandle FxmHolderOfControlled() {
    // Only universes 0 and 1 have a camera holder to ask for; with another value the result is the
    // invalid handle.
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    return u < 2 ? PlayerData::GetCameraHolderID(u) : kInvalidGameObjHandle;
}

// Queues the message and passes the target on as it is, even an invalid one; FxmSend below drops
// invalid targets instead.
void FxmPost(GameObjHandle target, uint32_t message, const void* data, uint32_t size) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(target, nullptr, message, data, size, kPostQueue_Auto);
}

void FxmSend(GameObjHandle target, uint32_t message, void* data) {
    if (gpAPILogic != nullptr && target != kInvalidGameObjHandle) gpAPILogic->SendMessage(target, nullptr, message, data);
}

// The message goes out before the object is switched off. kAction_SetObjectActive does the two
// steps in the opposite order.
void FxmDeactivate(GameObjHandle h) {
    FxmSend(h, kMsg_Deactivate, nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(h, nullptr, 0);
}

}  // namespace

FXManager::FXManager(void* paramData) : BaseLogic(0, paramData) {
    // Without the object API the object keeps its active state and groups as they are.
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x84000u);
}

FXManager::~FXManager() = default;

void FXManager::Init() {}

// Answers -1 both when nothing is stored and when -1 itself was stored; callers can't tell the two
// apart.
uint32_t FXManager::Remembered(const void* record, uint32_t kind) {
    for (const FxmRemembered& r : gFxmRemembered) {
        // The null test matters because unused slots hold a null record: a search for null would
        // otherwise match an empty slot and return its value.
        if (r.pRecord == record && r.uiKind == kind && record != nullptr) return r.uiValue;
    }
    return kFxmNone;
}

// Entries are keyed by address, so a different record later placed at the same address would
// inherit the old value unless the ring is cleared in between.
void FXManager::ForgetRecords() {
    for (FxmRemembered& r : gFxmRemembered) r = {nullptr, 0, kFxmNone};
    gFxmRememberedNext = 0;
}

// Only drops the handles; the sounds themselves are not stopped here, unlike in the reset branch
// of HandleMessage.
void FXManager::ForgetLoopingSounds() {
    for (AudioHandle& h : mhLoopingSounds) h = kFxmNone;
    muiSoundsCount = 0;
}

void FXManager::PurgeLoopingSounds() {
    // Walks from the last entry down so that the entry moved into a gap has already been tested.
    // With A, B, C and B in state 0: C stays, B's slot takes C and the count falls to 2, then A is
    // tested.
    for (uint32_t i = muiSoundsCount; i-- > 0;) {
        // Without the audio API no state can be asked for, so the entries are kept.
        if (gpAPIAudio == nullptr || gpAPIAudio->GetHandleState(mhLoopingSounds[i]) != 0) continue;
        mhLoopingSounds[i] = mhLoopingSounds[muiSoundsCount - 1];
        mhLoopingSounds[muiSoundsCount - 1] = kFxmNone;
        --muiSoundsCount;
    }
}

// Handles two messages itself and answers 1 for them without calling BaseLogic; the rest go to the
// base class.
int32_t FXManager::HandleMessage(uint32_t message, void* data) {
    char text[48];
    if (message == kMsg_RespawnReset) {
        uint32_t stopped = 0;
        // Goes over the whole table rather than the first muiSoundsCount entries, so each slot is
        // -1 afterwards. Handles are dropped even without an audio API to stop them.
        for (AudioHandle& h : mhLoopingSounds) {
            if (h == kFxmNone) continue;
            if (gpAPIAudio != nullptr) gpAPIAudio->StopHandle(h, 0);
            h = kFxmNone;
            ++stopped;
        }
        muiSoundsCount = 0;
        VK_LOG("fx", "F%u fxmanager kMsg_GameReset -> stopped %u", fxlogic::Frame(), stopped);
        return 1;
    }
    if (message == kMsg_CheckpointReachedBroadcast) {
        PurgeLoopingSounds();
        std::snprintf(text, sizeof text, "%u looping", muiSoundsCount);
        VK_LOG("fx", "F%u fxmanager kMsg_CheckpointReached -> %s", fxlogic::Frame(), text);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

// Copies a named source object and hands the copy to FXUtil for placing on the target. The answer
// is -1 when the target is killed or missing and 1 otherwise, also when nothing was spawned; only
// a finished spawn writes a log line.
int32_t FXManager::HandleSpawnObjFXAction(DoActionData* data) {
    const FxmRecord r = FxmRecordOf(data);
    if (!r.Enabled(56)) return 1;
    const GameObjHandle sender = data->hSender;
    const GameObjHandle target = FxmTarget(r.U32(12), sender, true);
    // From here on gpAPIGameObj is known to be set, because FxmKilled answers true without it.
    if (FxmKilled(target)) return -1;
    // A non-zero word asks for a visibility test: the spawn is skipped when the target's position
    // is outside the view of the controlled universe's camera.
    if (r.U32(60, 0) != 0) {
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(target, nullptr, nullptr, nullptr, nullptr, &pos);
        const uint32_t u = UniverseManager::smuiControlledUniverse;
        const GameObjHandle holder = u < 2 ? PlayerData::GetCameraHolderID(u) : kInvalidGameObjHandle;
        const GameObjHandle lens = u < 2 ? GameObjHandle(PlayerData::GetCameraLenseID(u)) : kInvalidGameObjHandle;
        if (!MathUtil::IsInFrustum(holder, lens, BXVector3(pos))) return 1;
    }
    const GameObjHandle source = FxmFind(fxlogic::kAnyType, r.U32(16));
    if (source == kInvalidGameObjHandle) return 1;
    ParamDescBlocks::FXSpawnObjArgs args;
    // The arguments are read before the copy is made, so a record that can't be read leaves no
    // stray object behind.
    if (!ParamDescBlocks::FXSpawnObjArgs::Read(r.p, r.size, args)) return 1;
    const uint32_t package = gpAPIGameObj->GetPackage(sender, nullptr);
    const GameObjHandle copy = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
    if (copy == kInvalidGameObjHandle) return 1;
    const BUVector3 pos = r.Vec(44);
    gpAPIGameObj->SetPos(copy, nullptr, nullptr, nullptr, &pos);
    // The copy gets the package of the sender, not of the source it was copied from.
    gpAPIGameObj->SetPackage(copy, nullptr, package);
    FXUtil::SetSpawnedObjectOnTarget(copy, target, &args, sender);
    char text[48];
    std::snprintf(text, sizeof text, "spawned %s", fxlogic::NameOf(source).sz);
    FxmLog(kAction_SpawnObject, text);
    return 1;
}

// Starts an emitter at a bone of the target. It answers 0 only when the record is enabled but
// names no emitter, else 1. It uses gpAPIGameObj without a test and relies on HandleAction having
// made it.
int32_t FXManager::HandleActivateEmitterOnObjFXAction(DoActionData* data) {
    const FxmRecord r = FxmRecordOf(data);
    if (!r.Enabled(52)) return 1;
    const uint32_t emitterCRC = r.U32(28);
    if (emitterCRC == kFxmNone) return 0;
    const uint32_t targetCRC = r.U32(16);
    // An unset target means the manager's own object here, not the sender as in FxmTarget; the
    // invalid sender passed to FxmTarget is therefore never returned.
    const GameObjHandle target =
        targetCRC == kFxmNone ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : FxmTarget(targetCRC, kInvalidGameObjHandle, true);
    const GameObjHandle emitter = FxmFind(fxlogic::kAnyType, emitterCRC);
    if (target == kInvalidGameObjHandle || emitter == kInvalidGameObjHandle) return 1;
    uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(target, nullptr, r.U32(20)) : kFxmNoBone;
    // An unknown bone falls back to bone 0, so the effect still starts.
    if (bone == kFxmNoBone) bone = 0;
    const BUVector3 offset = r.Vec(40);
    // Word 12 chooses between parenting the effect to the bone and only placing it at the object's
    // position; word 36 is read in the second case alone.
    if (r.U32(12, 0) != 0) {
        FXUtil::StartFxEventParentAtBoneThreadSafe(target, nullptr, emitter, bone, nullptr, nullptr, &offset, false, false, nullptr);
    } else {
        FXUtil::StartFxEventPosAtObjectThreadSafe(target, nullptr, emitter, bone, r.U32(36, 0) != 0, nullptr, nullptr, &offset, false,
                                                  false, nullptr);
    }
    char text[48];
    std::snprintf(text, sizeof text, "spawned %s", fxlogic::NameOf(emitter).sz);
    FxmLog(kAction_ActivateEmitterOnObject, text);
    return 1;
}

// Answers 0 for an unknown action, missing data or a missing object API. Actions run by the switch
// answer 1 whether or not they found their objects, so a caller can't read success from it.
int32_t FXManager::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    bool known = false;
    for (uint32_t a : kActions) known = known || a == action;
    if (!known || data == nullptr || gpAPIGameObj == nullptr) {
        FxmLog(action, "0");
        return 0;
    }
    // These two return before the switch because they choose their own answers and write their own
    // log lines.
    if (action == kAction_SpawnObject) return HandleSpawnObjFXAction(data);
    if (action == kAction_ActivateEmitterOnObject) return HandleActivateEmitterOnObjFXAction(data);
    const FxmRecord r = FxmRecordOf(data);
    const GameObjHandle sender = data->hSender;
    const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    char text[64];
    // The default result text. A case that breaks early without setting another keeps it, so
    // "done" in the log does not prove that an object or material was found.
    std::snprintf(text, sizeof text, "done");
    switch (action) {
    case kAction_PlaySoundCue:
    case kAction_PlayLoopingSoundCue: {
        const bool looping = action == kAction_PlayLoopingSoundCue;
        // Tested before anything is played: with the table full, a new loop would have no slot and
        // the reset could not stop it.
        if (looping && muiSoundsCount >= kMaxLoopingSounds) {
            std::snprintf(text, sizeof text, "held %u", muiSoundsCount);
            break;
        }
        ParamDescBlocks::FXPlaySoundCueArgs args;
        if (!ParamDescBlocks::FXPlaySoundCueArgs::Read(r.p, r.size, args)) break;
        const GameObjHandle object = FxmTarget(args.uiObjectCRC, sender, false);
        const AudioHandle h = CommonFXUtil::PlaySoundCue(object, &args);
        // Fills the first free slot and then raises the count, which keeps the table packed.
        if (looping) mhLoopingSounds[muiSoundsCount++] = h;
        std::snprintf(text, sizeof text, "played (%u looping)", muiSoundsCount);
        break;
    }
    case kAction_StopSoundCue:
    case kAction_StopLoopingSoundCue: {
        GameObjHandle object = FxmTarget(r.U32(12), sender, false);
        // If neither the name nor the sender gives an object, the manager's own object is searched
        // for the cue.
        if (object == kInvalidGameObjHandle) object = self;
        const ResourceHandle cue = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kFxmCueType, r.U32(16)) : kFxmNone;
        const AudioHandle h = gpAPIAudio != nullptr ? gpAPIAudio->GetHandleAtObject(object, nullptr, cue) : kFxmNone;
        uint32_t stopped = 0;
        // A valid handle also proves that gpAPIAudio is set, since without it `h` is -1.
        if (h != kFxmNone) {
            gpAPIAudio->StopHandle(h, r.U32(20, 0) & 0xFFu);
            stopped = 1;
        }
        // Frees the slots of loops whose handle state is 0, which makes room under the limit
        // tested when a loop is started.
        if (action == kAction_StopLoopingSoundCue) PurgeLoopingSounds();
        std::snprintf(text, sizeof text, "stopped %u", stopped);
        break;
    }
    case kAction_PlayObjectMaterialAnim: {
        const GameObjHandle object = FxmTarget(r.U32(16), sender, false);
        if (FxmKilled(object) || gpAPI3dObj == nullptr) break;
        const uint32_t cueCRC = r.U32(28);
        // The sound is handled before the material is looked up, so it can play even when the
        // material or its animation is missing.
        if (cueCRC != kFxmNone && gpAPIResource != nullptr && gpAPIAudio != nullptr) {
            const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kFxmCueType, cueCRC);
            gpAPIResource->FindResourceFromCRC(kFxmCueType, r.U32(32));
            if (cue != kFxmNone && cue != 0) {
                const uint32_t boneCRC = r.U32(40);
                const uint32_t bone = boneCRC != kFxmNone ? gpAPI3dObj->FindBoneIndexFromCRC(object, nullptr, boneCRC) : kFxmNoBone;
                PlayCueExParams p;
                p.uiSize = 0x40;
                p.hObject = object;
                p.hCue = cue;
                p.uiBone = bone != kFxmNoBone ? bone : kFxmNoBone;
                p.uiFlags = bone != kFxmNoBone ? PlayCueExParams::kFlag_Bone : 0u;
                p.fVolume = 1.0f;
                p.fPitch = 1.0f;
                // Notifications go to the audio manager object when there is one, else to the
                // object that plays the cue.
                p.hNotify = FXUtil::mshAudioManager != kInvalidGameObjHandle ? FXUtil::mshAudioManager : object;
                gpAPIAudio->PlayCueEx(p);
            }
        }
        const int32_t material = FxmMaterial(object, r.U32(12));
        if (material < 0) break;
        const MaterialAnimHandle anim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(object, nullptr, uint32_t(material), r.U32(24));
        if (anim == MaterialAnimHandle(kFxmNone)) break;
        gpAPI3dObj->MaterialAnimPlay(object, nullptr, uint32_t(material), anim, r.U32(20, 0) != 0 ? 1u : 0u, kInvalidGameObjHandle, nullptr);
        break;
    }
    case kAction_StopObjectMaterialAnim: {
        const uint32_t crc = r.U32(16);
        const GameObjHandle object = crc == kFxmNone ? sender : FxmFind(kGOType_3dObj, crc);
        if (object == kInvalidGameObjHandle || gpAPI3dObj == nullptr) break;
        const int32_t material = FxmMaterial(object, r.U32(12));
        if (material >= 0) gpAPI3dObj->MaterialAnimStop(object, nullptr, uint32_t(material));
        break;
    }
    case kAction_SwapObjectMaterial: {
        const uint32_t crc = r.U32(16);
        // An unset CRC means the manager's own object here, while the two material animation
        // actions above take the sender.
        const GameObjHandle object = crc == kFxmNone ? self : FxmFind(fxlogic::kAnyType, crc);
        if (object == kInvalidGameObjHandle || gpAPI3dObj == nullptr) break;
        const int32_t a = FxmMaterial(object, r.U32(12)), b = FxmMaterial(object, r.U32(20));
        if (a < 0 || b < 0) {
            std::snprintf(text, sizeof text, "no material");
            break;
        }
        gpAPI3dObj->MaterialSwap(object, nullptr, uint32_t(a), uint32_t(b));
        std::snprintf(text, sizeof text, "swapped %d %d on %s", a, b, fxlogic::NameOf(object).sz);
        break;
    }
    case kAction_SwapEnvironmentMaterial:
    case kAction_EnvironmentMaterialAnim: {
        if (gpAPIEnvironment == nullptr) break;
        const bool swap = action == kAction_SwapEnvironmentMaterial;
        // The two actions keep the environment's CRC at different offsets: 20 for the swap, whose
        // materials are at 12 and 16, and 16 for the animation, whose material is at 20.
        const EnvironmentHandle env = gpAPIEnvironment->FindEnvironmentFromCRC(r.U32(swap ? 20 : 16));
        if (env == EnvironmentHandle(kFxmNone)) break;
        if (swap) {
            const int32_t a = gpAPIEnvironment->FindMaterialIndexFromCRC(env, r.U32(12));
            const int32_t b = gpAPIEnvironment->FindMaterialIndexFromCRC(env, r.U32(16));
            if (a >= 0 && b >= 0) gpAPIEnvironment->MaterialSwap(env, uint32_t(a), uint32_t(b));
            break;
        }
        const int32_t material = gpAPIEnvironment->FindMaterialIndexFromCRC(env, r.U32(20));
        if (material < 0) break;
        const uint32_t m = uint32_t(material);
        // Word 12 is the command: 0 and 1 play and are passed on as the play argument, 2 pauses, 3
        // resumes, 4 stops. The fallback -1 makes an unreadable word do nothing, where 0 would
        // start an animation.
        switch (r.U32(12, kFxmNone)) {
        case 0:
        case 1:
            gpAPIEnvironment->MaterialAnimPlay(env, m, gpAPIEnvironment->FindMaterialAnimHandleFromCRC(env, m, r.U32(24)),
                                               r.U32(12, 0), kInvalidGameObjHandle, nullptr);
            break;
        case 2:
            gpAPIEnvironment->MaterialAnimPause(env, m, true);
            break;
        case 3:
            gpAPIEnvironment->MaterialAnimPause(env, m, false);
            break;
        case 4:
            gpAPIEnvironment->MaterialAnimStop(env, m);
            break;
        default:
            break;
        }
        break;
    }
    case kAction_SetObjectActive: {
        const GameObjHandle object = FxmFind(fxlogic::kAnyType, r.U32(16));
        if (object == kInvalidGameObjHandle) break;
        const bool on = r.U32(12, 0) != 0;
        gpAPIGameObj->Activate(object, nullptr, on ? 1u : 0u);
        FxmSend(object, on ? kMsg_Activate : kMsg_Deactivate, nullptr);
        break;
    }
    case kAction_SetEmitterEnabled: {
        const GameObjHandle object = FxmFind(fxlogic::kAnyType, r.U32(16));
        if (object == kInvalidGameObjHandle) break;
        uint32_t disable = r.U32(12, 0);
        // An active emitter is paused or resumed by message and stays active. An inactive one is
        // only woken, and only when word 12 is 0. Objects of other types are simply switched on or
        // off.
        if (gpAPIGameObj->GetType(object, nullptr) == kGOType_Emitter) {
            if (gpAPIGameObj->IsActive(object, nullptr)) {
                uint8_t low = uint8_t(disable & 0xFFu);
                FxmSend(object, kMsg_Pause, &low);
            } else if (disable == 0) {
                FxmSend(object, kMsg_Activate, nullptr);
            }
        } else {
            gpAPIGameObj->Activate(object, nullptr, disable == 0 ? 1u : 0u);
        }
        break;
    }
    case kAction_DeactivateOrKill: {
        const GameObjHandle object = FxmFind(fxlogic::kAnyType, r.U32(12));
        if (object == kInvalidGameObjHandle) break;
        if (r.U32(16, 0) != 0) {
            gpAPIGameObj->KillWithChildren(object, nullptr);
            break;
        }
        for (GameObjHandle child = gpAPIGameObj->GetChild(object, nullptr); child != kInvalidGameObjHandle;) {
            // The next sibling is fetched before the child is deactivated, so the walk does not
            // depend on what the child's handler does to the list. Only direct children are
            // visited, and the parent comes last.
            const GameObjHandle next = gpAPIGameObj->GetSibling(child, nullptr);
            FxmDeactivate(child);
            child = next;
        }
        FxmDeactivate(object);
        break;
    }
    case kAction_ReplaceWithCopy: {
        // A zero package leaves the copy's own package in place, whereas the spawn action sets the
        // sender's package in each case.
        const uint32_t package = gpAPIGameObj->GetPackage(sender, nullptr);
        const GameObjHandle source = FxmFind(fxlogic::kAnyType, r.U32(20));
        if (source == kInvalidGameObjHandle) break;
        const GameObjHandle copy = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
        if (copy == kInvalidGameObjHandle) break;
        // Stored under the record's address, so Remembered with this record and the copy kind
        // answers the latest copy it made, until the ring reuses the slot.
        FxmRemember(r.p, kFxmKindCopy, copy);
        if (package != 0) gpAPIGameObj->SetPackage(copy, nullptr, package);
        gpAPIGameObj->AddChild(source, nullptr, copy, nullptr);
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), origin(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->SetPos(copy, nullptr, &up, &at, &origin);
        // The source is switched off, not killed: it stays on as the parent of the copy that takes
        // its place.
        gpAPIGameObj->Activate(source, nullptr, 0);
        gpAPIGameObj->Activate(copy, nullptr, 1);
        // Mode 0 swaps two materials on the copy, 1 plays a list of material animations, 2 does
        // both in that order; other values do neither.
        const uint32_t mode = r.U32(28, 0);
        if ((mode == 0 || mode == 2) && gpAPI3dObj != nullptr) {
            const int32_t a = FxmMaterial(copy, r.U32(12)), b = FxmMaterial(copy, r.U32(16));
            if (a >= 0 && b >= 0) gpAPI3dObj->MaterialSwap(copy, nullptr, uint32_t(a), uint32_t(b));
        }
        // The four bytes of the list header must be inside the record before the list may be asked
        // about its own bounds.
        if ((mode == 1 || mode == 2) && gpAPI3dObj != nullptr && uint64_t(32) + 4 <= r.size) {
            const auto* list = reinterpret_cast<const GLArgBlockArray<uint32_t>*>(r.p + 32);
            if (list->IsInside(r.p, r.p + r.size)) {
                for (uint32_t i = 0; i < list->GetCount(); ++i) {
                    const uint8_t* e = list->GetElementData(i);
                    // Each entry is checked for 24 bytes of its own because its last word is read
                    // at 20. An entry outside the record ends the loop, while a missing material
                    // skips just that entry.
                    if (e < r.p || uint64_t(e - r.p) + 24 > r.size) break;
                    const int32_t material = FxmMaterial(copy, CMReadLe32(e + 12));
                    if (material < 0) continue;
                    const MaterialAnimHandle anim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(copy, nullptr, uint32_t(material), CMReadLe32(e + 16));
                    gpAPI3dObj->MaterialAnimPlay(copy, nullptr, uint32_t(material), anim, CMReadLe32(e + 20) != 0 ? 1u : 0u, self, nullptr);
                }
            }
        }
        std::snprintf(text, sizeof text, "spawned %s", fxlogic::NameOf(source).sz);
        break;
    }
    case kAction_KillParentedObjects: {
        ParamDescBlocks::FXKillParentedObjArgs args;
        if (!ParamDescBlocks::FXKillParentedObjArgs::Read(r.p, r.size, args)) break;
        const GameObjHandle target = FxmTarget(r.U32(16), sender, true);
        if (target == kInvalidGameObjHandle) break;
        FXUtil::KillParentedObjOnTarget(target, &args);
        break;
    }
    case kAction_QueueVO: {
        const ResourceHandle cue = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kFxmCueType, r.U32(12)) : kFxmNone;
        if (cue == kFxmNone) break;
        uint32_t speakerCRC = r.U32(20);
        if (speakerCRC == kFxmNone) {
            // The first sender speaks from then on: kept here, keyed by the record.
            speakerCRC = Remembered(r.p, kFxmKindSpeaker);
            // A run without a sender stores -1, which reads as nothing stored, so the next run
            // that has a sender still becomes the speaker. The same happens once the ring has
            // given the slot to another record.
            if (speakerCRC == kFxmNone) {
                speakerCRC = sender != kInvalidGameObjHandle ? gpAPIGameObj->GetGameObjCRC(sender, nullptr) : kFxmNone;
                FxmRemember(r.p, kFxmKindSpeaker, speakerCRC);
            }
        }
        GameObjHandle speaker = FxmFind(fxlogic::kAnyType, speakerCRC);
        // If no object of the speaker's name is found, the line is queued on the manager's own
        // object.
        if (speaker == kInvalidGameObjHandle) speaker = self;
        const uint32_t boneCRC = r.U32(16);
        uint32_t bone = 0;
        if (boneCRC != kFxmNoBone && gpAPI3dObj != nullptr) {
            bone = gpAPI3dObj->FindBoneIndexFromCRC(speaker, nullptr, boneCRC);
            if (bone == kFxmNoBone) bone = 0;
        }
        VOManager::AddVO(cue, 6, speaker, bone, FxmFind(fxlogic::kAnyType, r.U32(24)), r.F32(28), true, 4);
        std::snprintf(text, sizeof text, "queued for %s", fxlogic::NameOf(speaker).sz);
        break;
    }
    case kAction_CameraShake: {
        // The fallback 2 is outside the valid universes 0 and 1, so a record without this word
        // uses the controlled universe's holder. The same holds when word 28 is 0 or the chosen
        // universe has no holder.
        const uint32_t universe = r.U32(32, 2);
        GameObjHandle holder = kInvalidGameObjHandle;
        if (r.U32(28, 0) != 0 && universe < 2) holder = PlayerData::GetCameraHolderID(universe);
        if (holder == kInvalidGameObjHandle) holder = FxmHolderOfControlled();
        const CameraHolder::ShakeData shake{r.U32(12, 0), r.U32(16, 0), r.F32(20), int32_t(r.U32(24, 0))};
        FxmPost(holder, kMsg_CameraShake, &shake, sizeof shake);
        break;
    }
    case kAction_CustomCameraShake: {
        const GameObjHandle holder = FxmHolderOfControlled();
        uint32_t animation = r.U32(16);
        // The animation is sent first and the shake queued after it, so the holder has been given
        // the animation before the shake of the custom type reaches it.
        FxmSend(holder, kMsg_HolderSetShakeAnim9, &animation);
        const CameraHolder::ShakeData shake{kFxmShakeCustomType, r.U32(12, 0), 0.0f, int32_t(r.U32(20, 0))};
        FxmPost(holder, kMsg_CameraShake, &shake, sizeof shake);
        break;
    }
    case kAction_CameraShakeByDistance: {
        const uint32_t sourceCRC = r.U32(12), targetCRC = r.U32(16);
        // The two unset names differ in meaning: no source means the controlled hero, no target
        // means the sender.
        const GameObjHandle source = sourceCRC == kFxmNone ? PlayerData::GetObjControlled() : FxmFind(fxlogic::kAnyType, sourceCRC);
        const GameObjHandle target = targetCRC == kFxmNone ? sender : FxmFind(fxlogic::kAnyType, targetCRC);
        CameraHolder::ShakeScaleData s;
        s.Shake = {0, 2, r.F32(40), int32_t(r.U32(44, 0))};
        s.Scale.Source.Init(source, PositionHelper::kNoBone, nullptr, Enums::kPositionOffset_Bone, nullptr);
        s.Scale.Target.Init(target, PositionHelper::kNoBone, nullptr, Enums::kPositionOffset_Bone, nullptr);
        s.Scale.uiFarType = r.U32(36, 0);
        s.Scale.uiNearType = r.U32(32, 0);
        s.Scale.fFarDistance = r.F32(24);
        s.Scale.fNearDistance = r.F32(20);
        s.Scale.fRefreshInterval = r.F32(28);
        // The timer starts at zero with each request; the interval beside it comes from the
        // record.
        s.Scale.fRefreshTimer = 0.0f;
        FxmPost(FxmHolderOfControlled(), kMsg_CameraShakeByDistance, &s, sizeof s);
        break;
    }
    case kAction_TimeScale: {
        const bool replaceOnly = r.U32(12, 0) != 0;
        TimeScaleRequestData q{};
        q.hIdentifier = self;
        q.hManager = TimeScaleManager::smhTimeScaleManager;
        const float scale = r.F32(20);
        // Keeps the scale above zero: a record with 0, a negative or an unreadable value asks for
        // 0.0001.
        q.fScale = scale > 0.0001f ? scale : 0.0001f;
        q.iPriority = 0;
        // The frame count is taken as signed, so a negative one becomes a negative time and is
        // raised to the minimum below. 15 frames give about 0.5 seconds. The hold time is a float
        // in the record and is not converted.
        const float in = float(int32_t(r.U32(16, 0))) * kFxmFrameSeconds;
        const float out = float(int32_t(r.U32(28, 0))) * kFxmFrameSeconds;
        q.fBlendIn = in > 0.000001f ? in : 0.000001f;
        q.fHold = r.F32(24);
        q.fBlendOut = out > 0.000001f ? out : 0.000001f;
        uint32_t flags = kFxmTimeScaleFlags | (replaceOnly ? kFxmTimeScaleReplaceOnly : 0u);
        // A scale of 1 or more drops the replace-only bit. With word 12 set, scale 0.25 gives
        // flags 32 + 8 = 40, while scale 1.5 gives 32.
        if (scale >= 1.0f) flags &= ~kFxmTimeScaleReplaceOnly;
        q.uiFlags = flags;
        q.hNotify = kFxmNone;
        q.fHeroScale = 1.0f;
        q.fElapsed = 0.0f;
        // Bits 1 and 2 are not among the flags set above, so both hero bytes are 0 for requests
        // made here; reading them from `flags` keeps them in step if the flags change.
        q.bAffectHero = uint8_t((flags >> 1) & 1u);
        q.bHeroChildren = uint8_t((flags >> 2) & 1u);
        q.ucSenderTag = 3;
        FxmPost(TimeScaleManager::smhTimeScaleManager, kMsg_TimeScaleStart, &q, sizeof q);
        std::snprintf(text, sizeof text, "scale %.3f flags %u", double(q.fScale), flags);
        break;
    }
    case kAction_WebBreakAtBone: {
        // The bone index is looked up on the calling object, but the message goes to the
        // controlled hero. Without the 3D object API the index sent is 255.
        uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, r.U32(12)) : kFxmNoBone;
        FxmSend(PlayerData::GetObjControlled(), kMsg_WebBreak, &bone);
        break;
    }
    case kAction_FireRelayTriggerA:
    case kAction_FireRelayTriggerB:
    case kAction_FireRelayTriggerC: {
        const uint32_t crc = action == kAction_FireRelayTriggerA ? kRelayA : action == kAction_FireRelayTriggerB ? kRelayB : kRelayC;
        // The relay is found by a fixed CRC, not by a field of the record. If no such object
        // exists, FxmSend drops the invalid target and nothing fires.
        FxmSend(FxmFind(kGOType_GameObj, crc), kMsg_RelayTrigger, nullptr);
        break;
    }
    case kActionRadialBlurA:
    case kActionRadialBlurB: {
        // Radial blur is not supported: the controlled lens is read and nothing else happens.
        const uint32_t u = UniverseManager::smuiControlledUniverse;
        if (u < 2) PlayerData::GetCameraLenseID(u);
        break;
    }
    case kActionLookUp:
        FxmFind(fxlogic::kAnyType, r.U32(28));
        break;
    // The three no-effect actions end here: being listed in kActions they are accepted, logged as
    // done and answered with 1, unlike an unknown action, which gets 0.
    default:
        break;
    }
    FxmLog(action, text);
    return 1;
}

GL_LOGIC_FACTORY(FXManager)
