// Animation events that play effects and sounds.
#include "GameAssets/GameLogic/Common/Misc/CommonFXUtil.h"

#include <algorithm>
#include <cstring>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "GameAssets/GameLogic/Common/Camera/CameraHolder.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "Platform/Os/Log.h"

namespace {

// All bits set stands for "not given" in the parameter words and also for "not found" in the
// lookup results compared here, so one test covers both cases.
constexpr uint32_t kCfxNone = 0xFFFFFFFFu;
// As a parameter word, 255 means no bone was chosen. It is also the index used below when a bone
// lookup cannot be made.
constexpr uint32_t kCfxNoBone = 255;
constexpr uint32_t kCfxAnyObject = 264;
// Parameter word 0 starts after these 12 bytes, so word i lies at byte 12 + 4 * i of the block.
constexpr uint32_t kCfxHeader = 12;

// Event ids.
enum : uint32_t {
    kEv_NotifyObject = 0x0A6C01AAu,
    kEv_EmitterOnObject = 0x176B1708u,
    kEv_SendActions = 0x222CD749u,
    kEv_CameraShake = 0x23C36E44u,
    kEv_Consumed1 = 0x25FBA1F7u,
    kEv_Consumed2 = 0x83B2A5CCu,
    kEv_PlayVO = 0x30CF546Eu,
    kEv_StopCue = 0x05498071u,
    kEv_EnvMaterialSwap = 0x6A9EDF39u,
    kEv_SendPayload = 0x6D9A7FA7u,
    kEv_PlaySoundCue = 0x8F205D8Cu,
    kEv_ShakeByDistance = 0xB3896BE0u,
    kEv_MotionTrail = 0xDFD7A295u,
    // Deferred.
    kEv_KillOrDeactivate = 0x085B7A25u,
    kEv_MaterialAnim = 0x40247B95u,
    kEv_KillParented = 0x422D17D2u,
    kEv_BoneToControlled = 0x494054DFu,
    kEv_NoEffect0 = 0x4D54446Bu,
    kEv_NoEffect1 = 0x4DA9008Cu,
    kEv_NoEffect2 = 0x671722F4u,
    kEv_ShakeAnim9 = 0x803A4246u,
    kEv_NotHere0 = 0x8DDA419Du,
    kEv_MaterialSwap3d = 0x8E08D22Bu,
    kEv_PauseOrActivate = 0x9B2C96FEu,
    kEv_Activate = 0xAA2F5206u,
    kEv_SpawnObject = 0xADD880EDu,
    kEv_NotHere1 = 0xAE3E571Cu,
    kEv_NotHere2 = 0xF580BBB7u,
    kEv_TimeScale = 0xDFA40BEEu,
};

// These ids do nothing on the first pass except post the event back to the object. The ids without
// a case in HandlePostAnimEventBlock end in its default branch, so they report 1 when posted and 0
// when the post arrives.
constexpr uint32_t kCfxDeferred[] = {kEv_KillOrDeactivate, kEv_MaterialAnim, kEv_KillParented, kEv_BoneToControlled,
                                     kEv_NoEffect0,        kEv_NoEffect1,    kEv_NoEffect2,     kEv_ShakeAnim9,
                                     kEv_NotHere0,         kEv_MaterialSwap3d, kEv_PauseOrActivate, kEv_Activate,
                                     kEv_SpawnObject,      kEv_NotHere1,     kEv_NotHere2};

constexpr uint32_t kMsg_NotifyOwner = 0x76130A5Au;
constexpr uint32_t kMsg_EventPayload = 0x634A7790u;
constexpr uint32_t kVOTypeFromCue = 6;
constexpr uint32_t kVOClassAskSpeaker = 4;
constexpr uint32_t kObjType_Logic = 259;

// The event's parameter words, read bounds-checked.
struct CfxParams {
    // Points into the caller's buffer and owns nothing. It is null when the animation gave no
    // parameters.
    const uint8_t* p;
    uint32_t size;
    // Tests for a count of words, not an index: Has(5) needs 12 + 20 = 32 bytes and allows words 0
    // to 4. A null block fails for any count.
    bool Has(uint32_t words) const { return p != nullptr && size >= kCfxHeader + 4u * words; }
    // U, F and At do no check of their own. Call Has with at least the highest index plus one
    // before using them.
    uint32_t U(uint32_t i) const { return CMReadLe32(p + kCfxHeader + 4u * i); }
    float F(uint32_t i) const { return CMReadLeF32(p + kCfxHeader + 4u * i); }
    const uint8_t* At(uint32_t i) const { return p + kCfxHeader + 4u * i; }
};

uint32_t CfxFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0u; }

LogNames::Text CfxName(GameObjHandle object) {
    const uint32_t crc = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObjCRC(object, nullptr) : kCfxNone;
    return LogNames::Of(crc);
}

// The name comes from a temporary Text, which lives until the end of the full expression, so its
// sz can be passed straight to Log but must not be kept in a pointer beyond that statement.
void CfxLog(GameObjHandle object, const AnimEvent_MsgData& event, bool post, const char* what) {
    platform::Log("fx", "F%u anim %s 0x%08X %s%s", CfxFrame(), CfxName(object).sz, event.uiEventId, post ? "post " : "",
                  what);
}

// The block is too short for the words the event reads.
uint32_t CfxShort(GameObjHandle object, const AnimEvent_MsgData& event, const CfxParams& params, uint32_t words) {
    platform::Log("fx", "F%u anim %s 0x%08X block of %u bytes, needs %u: ignored", CfxFrame(), CfxName(object).sz,
                  event.uiEventId, params.p != nullptr ? params.size : 0u, kCfxHeader + 4u * words);
    // Returning 0 makes a block that is too short look like an unhandled event to the caller. No
    // part of the event has run by then, because each case checks the length first.
    return 0;
}

// Searches by CRC with kCfxAnyObject as the type argument. A CRC of kCfxNone gives the invalid
// handle without a search, and CfxPost and CfxSend then drop the message, so callers may pass the
// result straight on.
GameObjHandle CfxFind(uint32_t crc) {
    if (crc == kCfxNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(kCfxAnyObject, crc);
}
// Only a CRC of kCfxNone falls back to self. A CRC that names an object which cannot be found does
// not: the effect is then skipped instead of landing on the wrong object.
GameObjHandle CfxFindOrSelf(uint32_t crc, GameObjHandle self) { return crc == kCfxNone ? self : CfxFind(crc); }

// Gives kCfxNone when no cue is named or the resource interface is missing. Callers that must not
// go on with that value have to test for it.
uint32_t CfxCue(uint32_t crc) {
    if (crc == kCfxNone || gpAPIResource == nullptr) return kCfxNone;
    return gpAPIResource->FindResourceFromCRC(kRes_AudioCue, crc);
}

void CfxPost(GameObjHandle to, uint32_t message, const void* data, uint32_t size) {
    if (to == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(to, nullptr, message, data, size, EngineStates_e(0xFFFFFFFFu));
}
// Unlike CfxPost, this hands back the receiver's own result. The result is 0 when there is no
// receiver or no logic interface, so 0 alone does not prove that the message was delivered.
int32_t CfxSend(GameObjHandle to, uint32_t message, void* data) {
    if (to == kInvalidGameObjHandle || gpAPILogic == nullptr) return 0;
    return gpAPILogic->SendMessage(to, nullptr, message, data);
}

GameObjHandle CfxControlledHolder() { return PlayerData::GetCameraHolderID(PlayerData::kControlledHero); }

// Copies the value's bytes in host order. Using memcpy lets p be any position in a byte buffer,
// with no alignment needed.
void CfxWriteLe32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The event's block, fetched from its animation.
uint32_t CfxFetch(const AnimEvent_MsgData& event, uint8_t (&buffer)[CommonFXUtil::kMaxEventBlock]) {
    if (gpAPIAnimation == nullptr) return 0;
    const uint32_t size = gpAPIAnimation->AnimationGetEventParams(event.hAnim, event.uiEventId, event.fTime, buffer,
                                                                  CommonFXUtil::kMaxEventBlock);
    // The clamp keeps the size within the buffer even if the call reports more than it was given
    // room for, so CfxParams cannot be led past the end of the array.
    return std::min(size, CommonFXUtil::kMaxEventBlock);
}

}  // namespace

// The order matters only for cost: the two animation messages are told apart by id, and everything
// else is offered to FXUtil as an effect request. A result of 0 means the message was not taken
// here, or that the event's own handler returned 0.
uint32_t CommonFXUtil::CheckAnimEventForFxAndSound(GameObjHandle object, GetObjParams* query, uint32_t message,
                                                   void* data) {
    if (message == kMsg_PostAnimEvent) return HandlePostAnimEvent(object, query, data);
    if (message == kMsg_AnimEvent) return HandleAnimEvent(object, query, data);
    // Effect requests posted from logic that may run on a worker thread.
    if (FXUtil::RunRequest(message, data)) return 1;
    return 0;
}

uint32_t CommonFXUtil::HandleAnimEvent(GameObjHandle object, GetObjParams* query, void* data) {
    if (data == nullptr) return 0;
    AnimEvent_MsgData event;
    // The message data is an untyped pointer, so the event is copied into a local, which gives it
    // a proper type and alignment for the calls that follow.
    std::memcpy(&event, data, sizeof event);
    uint8_t block[kMaxEventBlock];
    const uint32_t size = CfxFetch(event, block);
    // An empty fetch is passed on as a null block, because the buffer is uninitialised in that
    // case. Events that need parameters then fail their length check.
    return HandleAnimEventBlock(object, query, event, size != 0 ? block : nullptr, size);
}

uint32_t CommonFXUtil::HandlePostAnimEvent(GameObjHandle object, GetObjParams* query, void* data) {
    if (data == nullptr) return 0;
    AnimEvent_MsgData event;
    std::memcpy(&event, data, sizeof event);
    uint8_t block[kMaxEventBlock];
    // The block is fetched a second time, using the animation, event id and time held in the
    // posted event. That is why the first pass needs to post only the event and not its
    // parameters.
    const uint32_t size = CfxFetch(event, block);
    return HandlePostAnimEventBlock(object, query, event, size != 0 ? block : nullptr, size);
}

// Deals with the events that can act at once and posts the deferred ones. The result is 1 for an
// event taken here, including one whose target was missing or whose effect was switched off, and 0
// for an unknown id or a block that is too short.
uint32_t CommonFXUtil::HandleAnimEventBlock(GameObjHandle object, GetObjParams* query, const AnimEvent_MsgData& event,
                                            const void* block, uint32_t size) {
    const CfxParams a{static_cast<const uint8_t*>(block), size};
    const uint32_t id = event.uiEventId;
    // This test comes before the switch, so a deferred id never reaches the cases below. Its block
    // is not checked here either; the length check belongs to the second pass.
    if (std::find(std::begin(kCfxDeferred), std::end(kCfxDeferred), id) != std::end(kCfxDeferred)) {
        // Runs again on the main thread, when the post arrives.
        CfxPost(object, kMsg_PostAnimEvent, &event, sizeof event);
        CfxLog(object, event, true, "deferred");
        return 1;
    }
    switch (id) {
    case kEv_NotifyObject: {
        if (!a.Has(1)) return CfxShort(object, event, a, 1);
        // The message carries the handle of the object that played the event, looked up through
        // the caller's query, so the receiver named by word 0 can tell who notified it.
        uint32_t self = gpAPIGameObj != nullptr ? uint32_t(gpAPIGameObj->GetGameObj(object, query)) : kCfxNone;
        CfxPost(CfxFind(a.U(0)), kMsg_NotifyOwner, &self, sizeof self);
        CfxLog(object, event, false, "notify");
        return 1;
    }
    case kEv_EmitterOnObject: {
        ParamDescBlocks::FXActivateFXEmitterOnObjectArgs args{};
        if (!ParamDescBlocks::FXActivateFXEmitterOnObjectArgs::Read(block, size, args)) return CfxShort(object, event, a, 10);
        // An event without a template starts nothing but still counts as handled.
        if (args.uiTemplateCRC != kCfxNone) FXUtil::ActivateFXEmitterOnObject(&args);
        CfxLog(object, event, false, "emitter");
        return 1;
    }
    case kEv_SendActions: {
        if (!a.Has(1)) return CfxShort(object, event, a, 1);
        // The action array is read in place inside the block, starting at word 0. It is therefore
        // valid only as long as the block buffer, and the block's start and end are passed along
        // with it.
        const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(a.At(0));
        TriggerUtil::SendActions(*actions, nullptr, a.p, a.p + a.size);
        CfxLog(object, event, false, "actions");
        return 1;
    }
    case kEv_CameraShake: {
        if (!a.Has(6)) return CfxShort(object, event, a, 6);
        // The shake message is built as four 32-bit words taken unchanged from parameter words 0
        // to 3. Copying raw bits keeps the float intact, where a numeric conversion would alter
        // it.
        uint8_t shake[16];
        CfxWriteLe32(shake, a.U(0));
        CfxWriteLe32(shake + 4, a.U(1));
        CfxWriteLe32(shake + 8, a.U(2));  // the duration, a float, as its bits
        CfxWriteLe32(shake + 12, a.U(3));
        // Word 4 decides whether word 5 is used. With words 4 and 5 set to 1 and 3, the holder of
        // universe 3 is asked for; with word 4 at 0, word 5 is ignored and the controlled hero is
        // used.
        const uint32_t universe = a.U(4) != 0 ? a.U(5) : PlayerData::kControlledHero;
        GameObjHandle holder = PlayerData::GetCameraHolderID(universe);
        // If the chosen universe has no camera holder, the shake goes to the controlled hero's
        // holder instead of being lost.
        if (holder == kInvalidGameObjHandle) holder = CfxControlledHolder();
        CfxPost(holder, kMsg_CameraShake, shake, sizeof shake);
        CfxLog(object, event, false, "shake");
        return 1;
    }
    case kEv_Consumed1:
    case kEv_Consumed2:
        CfxLog(object, event, false, "consumed");
        return 1;
    case kEv_PlayVO: {
        if (!a.Has(5)) return CfxShort(object, event, a, 5);
        // The speaker falls back to the object that played the event, while the object to notify
        // does not: leaving out word 3 means that nobody is notified.
        const GameObjHandle speaker = CfxFindOrSelf(a.U(2), object);
        const GameObjHandle notify = a.U(3) == kCfxNone ? kInvalidGameObjHandle : CfxFind(a.U(3));
        // The "no bone" value 255 becomes index 0, and other values pass through, so 12 stays 12.
        const uint32_t bone = a.U(1) == kCfxNoBone ? 0u : a.U(1);
        VOManager::AddVO(CfxCue(a.U(0)), kVOTypeFromCue, speaker, bone, notify, a.F(4), true, kVOClassAskSpeaker);
        CfxLog(object, event, false, "voice");
        return 1;
    }
    case kEv_StopCue: {
        if (!a.Has(3)) return CfxShort(object, event, a, 3);
        const GameObjHandle target = CfxFindOrSelf(a.U(0), object);
        const uint32_t cue = CfxCue(a.U(1));
        if (target != kInvalidGameObjHandle && cue != kCfxNone && gpAPIAudio != nullptr) {
            // The sound is found by its cue on the target object, so the event needs no handle
            // from the time the cue was started. If that cue has no handle there, nothing is
            // stopped and the event still counts as handled.
            const AudioHandle h = gpAPIAudio->GetHandleAtObject(target, nullptr, cue);
            if (h != kCfxNone) gpAPIAudio->StopHandle(h, a.U(2) & 0xFFu);
        }
        CfxLog(object, event, false, "stop");
        return 1;
    }
    case kEv_EnvMaterialSwap: {
        if (!a.Has(3)) return CfxShort(object, event, a, 3);
        // Words 0 and 1 name the two materials and word 2 the environment. Both materials must be
        // given, and the environment must be found, before the swap is made.
        if (gpAPIResource != nullptr && gpAPIEnvironment != nullptr && a.U(0) != kCfxNone && a.U(1) != kCfxNone) {
            const uint32_t env = gpAPIResource->FindResourceFromCRC(kGLAPIFind_Environment, a.U(2));
            if (env != kCfxNone) gpAPIEnvironment->MaterialSwap(env, a.U(0), a.U(1));
        }
        CfxLog(object, event, false, "material swap");
        return 1;
    }
    case kEv_SendPayload: {
        if (!a.Has(2)) return CfxShort(object, event, a, 2);
        uint32_t payload = a.U(0);
        // The payload is a local passed by address, and it is sent rather than posted.
        CfxSend(CfxFind(a.U(1)), kMsg_EventPayload, &payload);
        CfxLog(object, event, false, "payload");
        return 1;
    }
    case kEv_PlaySoundCue: {
        ParamDescBlocks::FXPlaySoundCueArgs args{};
        if (!ParamDescBlocks::FXPlaySoundCueArgs::Read(block, size, args)) return CfxShort(object, event, a, 7);
        // A disabled event, or one without a cue, is still consumed with a result of 1, but it
        // leaves no line in the log.
        if (args.bDisable == 0 && args.uiCueCRC != kCfxNone) {
            PlaySoundCue(CfxFindOrSelf(args.uiObjectCRC, object), &args);
            char what[48];
            std::snprintf(what, sizeof what, "sound %s", LogNames::Of(args.uiCueCRC).sz);
            CfxLog(object, event, false, what);
        }
        return 1;
    }
    case kEv_ShakeByDistance: {
        if (!a.Has(9)) return CfxShort(object, event, a, 9);
        // The two ends have different defaults: without a CRC the target is the controlled object,
        // while the source is the object playing the event.
        const GameObjHandle target = a.U(0) == kCfxNone ? PlayerData::GetObjControlled() : CfxFind(a.U(0));
        const GameObjHandle source = CfxFindOrSelf(a.U(1), object);
        CameraHolder::ShakeScaleData data;
        // Reset gives the fields that are not assigned below a defined value, so it has to stay
        // ahead of the assignments.
        data.Reset();
        data.Shake.uiType = 0;
        data.Shake.uiMode = 2;
        std::memcpy(&data.Shake.fDuration, a.At(7), 4);
        data.Shake.iPriority = int32_t(a.U(8));
        data.Scale.Target.Init(target, PositionHelper::kNoBone, nullptr, Enums::PositionOffsetType_e(2), nullptr);
        data.Scale.Source.Init(source, PositionHelper::kNoBone, nullptr, Enums::PositionOffsetType_e(2), nullptr);
        // The words do not follow the order of the fields: near comes before far in the block,
        // with distances in words 2 and 3 and types in words 5 and 6. Swapping a pair would turn
        // the falloff around.
        data.Scale.uiFarType = a.U(6);
        data.Scale.uiNearType = a.U(5);
        data.Scale.fFarDistance = a.F(3);
        data.Scale.fNearDistance = a.F(2);
        data.Scale.fRefreshInterval = a.F(4);
        data.Scale.fRefreshTimer = 0.0f;
        CfxPost(CfxControlledHolder(), kMsg_CameraShakeByDistance, &data, sizeof data);
        CfxLog(object, event, false, "shake by distance");
        return 1;
    }
    case kEv_MotionTrail: {
        ParamDescBlocks::FXMotionTrailArgs args{};
        if (!ParamDescBlocks::FXMotionTrailArgs::Read(block, size, args)) return CfxShort(object, event, a, 6);
        FXUtil::StartFXEnableMotionTrail(&args);
        CfxLog(object, event, false, "motion trail");
        return 1;
    }
    default:
        return 0;
    }
}

// Runs the deferred events once their post arrives. A result of 0 does not mean that nothing
// happened: the shake with type 9, pause/activate and activate cases do their work and still
// return 0.
uint32_t CommonFXUtil::HandlePostAnimEventBlock(GameObjHandle object, GetObjParams*, const AnimEvent_MsgData& event,
                                                const void* block, uint32_t size) {
    const CfxParams a{static_cast<const uint8_t*>(block), size};
    switch (event.uiEventId) {
    case kEv_KillOrDeactivate: {
        if (!a.Has(2)) return CfxShort(object, event, a, 2);
        const GameObjHandle target = CfxFind(a.U(0));
        // The target may be gone by the time the post arrives. That counts as handled, and nothing
        // is logged.
        if (target == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return 1;
        if (a.U(1) != 0) {
            gpAPIGameObj->KillWithChildren(target, nullptr);
        } else {
            // Visits only the direct children, and does so before the target itself. The next
            // sibling is read from c after c has been deactivated, so the walk relies on the link
            // surviving that. Each object gets the message first and is switched off afterwards.
            for (GameObjHandle c = gpAPIGameObj->GetChild(target, nullptr); c != kInvalidGameObjHandle;
                 c = gpAPIGameObj->GetSibling(c, nullptr)) {
                CfxSend(c, kMsg_Deactivate, nullptr);
                gpAPIGameObj->Activate(c, nullptr, 0);
            }
            CfxSend(target, kMsg_Deactivate, nullptr);
            gpAPIGameObj->Activate(target, nullptr, 0);
        }
        CfxLog(object, event, true, a.U(1) != 0 ? "kill" : "deactivate");
        return 1;
    }
    case kEv_MaterialAnim: {
        if (!a.Has(8)) return CfxShort(object, event, a, 8);
        const GameObjHandle target = CfxFindOrSelf(a.U(1), object);
        // The event ran later than it was raised, so the object may have been killed in between;
        // playing a sound or animation on it is then skipped.
        if (target == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(target, nullptr))
            return 1;
        // The sound does not depend on the material: it starts even if the material or its
        // animation is not found below.
        if (a.U(4) != kCfxNone) {
            const uint32_t bone =
                a.U(7) != kCfxNone && gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(target, nullptr, a.U(7))
                                                            : kCfxNoBone;
            FXUtil::StartSoundEvent(target, nullptr, CfxCue(a.U(4)), 2, kCfxNone, false, bone, false,
                                    BUVector3(0.0f, 0.0f, 0.0f));
        }
        if (gpAPI3dObj != nullptr) {
            const int32_t material = gpAPI3dObj->FindMaterialIndexFromCRC(target, nullptr, a.U(0));
            // The index is signed and negative when the material is not found. It has to be tested
            // before the cast, which would turn -1 into a huge index.
            if (material >= 0) {
                const uint32_t anim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(target, nullptr, uint32_t(material), a.U(3));
                if (anim != kCfxNone)
                    gpAPI3dObj->MaterialAnimPlay(target, nullptr, uint32_t(material), anim, a.U(2) != 0 ? 1u : 0u,
                                                 kInvalidGameObjHandle, nullptr);
            }
        }
        CfxLog(object, event, true, "material animation");
        return 1;
    }
    case kEv_KillParented: {
        ParamDescBlocks::FXKillParentedObjArgs args{};
        if (!ParamDescBlocks::FXKillParentedObjArgs::Read(block, size, args)) return CfxShort(object, event, a, 4);
        FXUtil::KillParentedObj(&args, object);
        CfxLog(object, event, true, "kill parented");
        return 1;
    }
    case kEv_BoneToControlled: {
        if (!a.Has(1)) return CfxShort(object, event, a, 1);
        // The bone is looked up on the object that played the event, although the message goes to
        // the controlled object. Without the 3D interface the index sent is 255.
        uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(object, nullptr, a.U(0)) : kCfxNoBone;
        CfxSend(PlayerData::GetObjControlled(), kMsg_WebBreak, &bone);
        CfxLog(object, event, true, "bone");
        return 1;
    }
    case kEv_NoEffect0:
        return 0;
    case kEv_NoEffect1:
    case kEv_NoEffect2:
        return 1;
    case kEv_ShakeAnim9: {
        if (!a.Has(3)) return CfxShort(object, event, a, 3);
        const GameObjHandle holder = CfxControlledHolder();
        uint32_t word = a.U(1);
        // Word 1 is sent ahead of the shake, so the holder already has it when the posted shake of
        // type 9 arrives. Posting the shake first would lose that order.
        CfxSend(holder, kMsg_HolderSetShakeAnim9, &word);
        uint8_t shake[16];
        CfxWriteLe32(shake, 9);
        CfxWriteLe32(shake + 4, a.U(0));
        CfxWriteLe32(shake + 8, 0);  // 0.0
        CfxWriteLe32(shake + 12, a.U(2));
        CfxPost(holder, kMsg_CameraShake, shake, sizeof shake);
        CfxLog(object, event, true, "shake 9");
        return 0;
    }
    case kEv_MaterialSwap3d: {
        if (!a.Has(3)) return CfxShort(object, event, a, 3);
        const GameObjHandle target = CfxFindOrSelf(a.U(1), object);
        if (target != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
            const int32_t first = gpAPI3dObj->FindMaterialIndexFromCRC(target, nullptr, a.U(0));
            const int32_t second = gpAPI3dObj->FindMaterialIndexFromCRC(target, nullptr, a.U(2));
            // The swap needs both indices. If either name is not found on the target, the object
            // keeps its materials as they are.
            if (first >= 0 && second >= 0) gpAPI3dObj->MaterialSwap(target, nullptr, uint32_t(first), uint32_t(second));
        }
        CfxLog(object, event, true, "material swap");
        return 1;
    }
    case kEv_PauseOrActivate: {
        if (!a.Has(2)) return CfxShort(object, event, a, 2);
        const GameObjHandle target = CfxFind(a.U(1));
        if (target == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return 0;
        const uint32_t disable = a.U(0);
        // Logic objects are driven by messages and other types by the engine's active state. An
        // active logic object gets a pause byte of 1 or 0, so word 0 at zero also lifts a pause.
        // An inactive one is activated only when word 0 is zero; otherwise it is left alone.
        if (gpAPIGameObj->GetType(target, nullptr) == kObjType_Logic) {
            if (gpAPIGameObj->IsActive(target, nullptr)) {
                uint8_t pause = uint8_t(disable != 0);
                CfxSend(target, kMsg_Pause, &pause);
            } else if (disable == 0) {
                CfxSend(target, kMsg_Activate, nullptr);
            }
        } else {
            gpAPIGameObj->Activate(target, nullptr, disable == 0 ? 1u : 0u);
        }
        CfxLog(object, event, true, "pause/activate");
        return 0;
    }
    case kEv_Activate: {
        if (!a.Has(2)) return CfxShort(object, event, a, 2);
        const GameObjHandle target = CfxFind(a.U(1));
        if (target == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return 0;
        // Word 0 has the opposite sense to the pause/activate event: here nonzero switches the
        // target on, there nonzero switches it off.
        const bool on = a.U(0) != 0;
        // The engine state changes before the message goes out, so the target is already in its
        // new state when it is told.
        gpAPIGameObj->Activate(target, nullptr, on ? 1u : 0u);
        CfxSend(target, on ? kMsg_Activate : kMsg_Deactivate, nullptr);
        CfxLog(object, event, true, on ? "activate" : "deactivate");
        return 0;
    }
    case kEv_SpawnObject: {
        ParamDescBlocks::FXSpawnObjArgs args{};
        if (!ParamDescBlocks::FXSpawnObjArgs::Read(block, size, args)) return CfxShort(object, event, a, 11);
        // The playing object is passed along with the spawn arguments. Without a template nothing
        // is spawned, and the event still returns 1.
        if (args.uiTemplateCRC != kCfxNone) FXUtil::SpawnGameObject(&args, 0, object);
        CfxLog(object, event, true, "spawn");
        return 1;
    }
    case kEv_TimeScale: {
        if (!a.Has(5)) return CfxShort(object, event, a, 5);
        TimeScaleRequestData r{};
        r.hIdentifier = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(object, nullptr) : object;
        r.hManager = TimeScaleManager::smhTimeScaleManager;
        // The floor keeps the scale above zero, so a word of 0.0 gives 0.0001 and time never stops
        // entirely.
        r.fScale = std::max(a.F(2), 0.0001f);
        r.iPriority = 0;
        // The blend times are whole frames at 30 per second: 15 gives 0.5 s. A count of zero or
        // below becomes 0.000001 s, which keeps the time positive. The hold in word 3 is a float
        // and is taken as it is.
        r.fBlendIn = std::max(float(int32_t(a.U(1))) / 30.0f, 0.000001f);
        r.fHold = a.F(3);
        r.fBlendOut = std::max(float(int32_t(a.U(4))) / 30.0f, 0.000001f);
        // The 0x8 bit needs both a nonzero word 0 and a scale below 1. With word 0 set, a scale of
        // 0.5 gives 0x28, while 1.5 gives 0x20.
        r.uiFlags = 0x20u | (a.U(0) != 0 && r.fScale < 1.0f ? 0x8u : 0u);
        r.hNotify = kInvalidGameObjHandle;
        r.fHeroScale = 1.0f;
        r.fElapsed = 0.0f;
        r.bAffectHero = 0;
        r.bHeroChildren = 0;
        r.ucSenderTag = 3;
        CfxPost(TimeScaleManager::smhTimeScaleManager, kMsg_TimeScaleStart, &r, sizeof r);
        CfxLog(object, event, true, "time scale");
        return 1;
    }
    default:
        return 0;
    }
}

// Repeats the checks made by the sound event, so it can also be called directly with null
// arguments or an invalid object. It returns kCfxNone whenever it declines to play, and otherwise
// whatever FXUtil returns.
AudioHandle CommonFXUtil::PlaySoundCue(GameObjHandle object, const ParamDescBlocks::FXPlaySoundCueArgs* args) {
    if (args == nullptr || args->bDisable != 0 || args->uiCueCRC == kCfxNone || object == kInvalidGameObjHandle)
        return kCfxNone;
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(object, nullptr)) return kCfxNone;
    const bool attach = args->bAttach != 0;
    // The bone CRC matters only for an attached sound; otherwise the lookup is skipped and index 0
    // is passed.
    const uint32_t bone =
        attach && gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(object, nullptr, args->uiBoneCRC) : 0u;
    // The curve is optional. Without a curve CRC, kCfxNone is passed on and the cue is still
    // started.
    const uint32_t curve = args->uiCurveCRC != kCfxNone && gpAPIResource != nullptr
                               ? gpAPIResource->FindResourceFromCRC(kRes_AudioRPC, args->uiCurveCRC)
                               : kCfxNone;
    return FXUtil::StartSoundEvent(object, nullptr, CfxCue(args->uiCueCRC), 2, curve, attach, bone, false,
                                   BUVector3(0.0f, 0.0f, 0.0f));
}
