// Emitter companions: animation-timed emitters, flickering emitter lights, emitters on a host copy.
#include "GameAssets/GameLogic/Common/FX/FXEmitterCompanions.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILight.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Common/FX/FXEmitter.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kCompanionZoneType = 262;
constexpr uint32_t kCompanionGeometryType = 3;
constexpr uint32_t kCompanionAnimationType = 23;
constexpr uint32_t kCompanionTreeType = 24;
constexpr uint32_t kCompanionTreeCRC = 0xAC0AE35Eu;
constexpr uint32_t kCompanionPlayFlags = 16;
constexpr uint32_t kCompanionMaterialNotify = 4;
constexpr float kCompanionZoneInterval = 0.25f;
// Still a finite float, below the type's limit of about 3.4e38, so it works as an ordinary wait
// length that no play session reaches.
constexpr float kCompanionForever = 3.0e37f;
constexpr uint32_t kCompanionEventBlock = 256;

// A true result also proves that gpAPIGameObj is set, and callers such as the FXEmitterLight
// destructor and KillAll rely on that to call Kill without a null check of their own.
bool CompanionAlive(GameObjHandle h) {
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr);
}

// Queues the message instead of delivering it on the spot, so a handler can post to its own object
// without re-entering itself. An invalid handle or an absent logic API drops the message silently.
void CompanionPost(GameObjHandle h, uint32_t message, const void* data, uint32_t size) {
    if (h != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->PostMessage(h, nullptr, message, data, size, kPostQueue_Auto);
}

}  // namespace

// ---- FXEmitterAnimationTime -------------------------------------------------------------------

FXEmitterAnimationTime::FXEmitterAnimationTime(void* paramData)
    : BaseLogic(0, paramData),
      mpBlock(paramData),
      mhAnimation(kInvalidResourceHandle),
      mhGeometry(kInvalidResourceHandle),
      mhTarget(kInvalidGameObjHandle),
      mhConfigured(kInvalidGameObjHandle),
      muiPlays(0),
      muiCount(0),
      mhZone(kInvalidGameObjHandle),
      mucFlags(0),
      muiSpawned(0) {
    // -1 marks an entry without a material and kNone one without an animation. StartAnimation
    // skips both, so an entry that was not looked up is harmless.
    for (uint32_t i = 0; i < kMaxEntries; ++i) maiMaterials[i] = -1, mauiAnims[i] = fxlogic::kNone;
    for (GameObjHandle& h : mahSpawned) h = kInvalidGameObjHandle;
    const camparams::Reader block(mpBlock);
    uint32_t count = 0;
    // The reader hands back the element count the block claims. A block that claims 12 entries is
    // cut to 10, and if elements 7 to 9 then resolve to 0, muiCount ends at 7.
    block.ArrayElement(kOffMaterials, 0, kEntryBytes, &count);
    // At most ten entries, and only those inside the block.
    if (count > kMaxEntries) count = kMaxEntries;
    while (count > 0 && block.ArrayElement(kOffMaterials, count - 1, kEntryBytes, nullptr) == 0) --count;
    muiCount = count;
    const uint32_t animation = block.U32(kOffAnimation, fxlogic::kNone);
    if (gpAPIResource != nullptr) {
        if (animation != fxlogic::kNone) mhAnimation = gpAPIResource->FindResourceFromCRC(kCompanionAnimationType, animation);
        const uint32_t geometry = block.U32(kOffGeometry, fxlogic::kNone);
        if (geometry != fxlogic::kNone) mhGeometry = gpAPIResource->FindResourceFromCRC(kCompanionGeometryType, geometry);
    }
    const uint32_t target = block.U32(kOffTarget, fxlogic::kNone);
    // The target is looked up once, here, and InitArgs copies it to mhTarget at each start. If it
    // is not found the handle stays invalid, and the material work is skipped while the object's
    // own cue can still play.
    if (target != fxlogic::kNone && gpAPIGameObj != nullptr) mhConfigured = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, target);
}

// The zone registration must not outlive this listener.
FXEmitterAnimationTime::~FXEmitterAnimationTime() { DropZone(); }

// Picks how the first play begins. An active object with no zone in its block posts Activate to
// itself, and otherwise it posts the arming message. With neither a zone nor the active state,
// ArmZone returns at once and the object waits for an Activate or FXStart message or a start
// action.
void FXEmitterAnimationTime::Init() {
    BaseLogic::Init();
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2000u);
    mucFlags &= uint8_t(~kFlag_Resolved);
    const bool zone = camparams::Reader(mpBlock).U32(kOffZone, fxlogic::kNone) != fxlogic::kNone;
    if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr) && !zone) {
        // Remembered past Init because a level respawn reads it to begin again in the same way.
        mucFlags |= kFlag_StartedAtInit;
        CompanionPost(kGameObjHandle_Self, kMsg_Activate, nullptr, 0);
    } else {
        mucFlags &= uint8_t(~kFlag_StartedAtInit);
        CompanionPost(kGameObjHandle_Self, kMsg_AnimationTimeArmZone, nullptr, 0);
    }
}

// Turns the block's CRCs into material indices and animation handles on the target, and sets
// kFlag_Resolved, without which StartAnimation and StopAnimation do nothing. It runs again at
// every Start and zone entry, so stale indices are replaced, and entries go back to -1 when the
// target is gone.
void FXEmitterAnimationTime::InitArgs() {
    mucFlags |= kFlag_Resolved;
    mhTarget = mhConfigured;
    const camparams::Reader block(mpBlock);
    for (uint32_t i = 0; i < muiCount; ++i) {
        const uint32_t at = block.ArrayElement(kOffMaterials, i, kEntryBytes, nullptr);
        maiMaterials[i] = -1;
        mauiAnims[i] = fxlogic::kNone;
        if (at == 0 || gpAPI3dObj == nullptr || !CompanionAlive(mhTarget)) continue;
        maiMaterials[i] = gpAPI3dObj->FindMaterialIndexFromCRC(mhTarget, nullptr, block.U32(at + 12, fxlogic::kNone));
        // The sign is tested before the index is cast to unsigned below, where -1 would turn into
        // 4294967295.
        if (maiMaterials[i] < 0) continue;
        mauiAnims[i] = gpAPI3dObj->FindMaterialAnimHandleFromCRC(mhTarget, nullptr, uint32_t(maiMaterials[i]), block.U32(at + 16, fxlogic::kNone));
    }
    // The tree is set up here, ahead of the cue that StartAnimation plays on this object. Objects
    // of other types skip it.
    if (gpAPIAnimation != nullptr && gpAPIResource != nullptr && gpAPIGameObj != nullptr &&
        gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) == kGOType_3dObj) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr,
                                                     gpAPIResource->FindResourceFromCRC(kCompanionTreeType, kCompanionTreeCRC));
    }
}

// Counts a play even when no material or cue can be started, since PlayEnded compares muiPlays
// with the limit in the block. A restart message comes straight here and reuses what InitArgs
// found.
void FXEmitterAnimationTime::StartAnimation() {
    if ((mucFlags & kFlag_Resolved) == 0) return;
    ++muiPlays;
    VK_LOG("fx", "F%u animation %s play %u", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, muiPlays);
    if (gpAPI3dObj != nullptr && CompanionAlive(mhTarget)) {
        for (uint32_t i = 0; i < muiCount; ++i) {
            if (maiMaterials[i] < 0 || mauiAnims[i] == fxlogic::kNone) continue;
            gpAPI3dObj->MaterialAnimPlay(mhTarget, nullptr, uint32_t(maiMaterials[i]), mauiAnims[i], kCompanionMaterialNotify,
                                         kGameObjHandle_Self, nullptr);
        }
    }
    if (mhAnimation != kInvalidResourceHandle) fxlogic::PlayOwnCue(kCueCRC, mhAnimation, kCompanionPlayFlags);
}

// Stops the target's materials and this object's cue, which is matched by the same id
// StartAnimation used. The play count and the resolved entries stay as they are, so a restart
// still works afterwards.
void FXEmitterAnimationTime::StopAnimation() {
    if ((mucFlags & kFlag_Resolved) == 0) return;
    VK_LOG("fx", "F%u animation %s stop", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
    if (gpAPI3dObj != nullptr && CompanionAlive(mhTarget)) {
        for (uint32_t i = 0; i < muiCount; ++i) {
            // Tests the material alone, so a material whose animation was not found is told to
            // stop as well.
            if (maiMaterials[i] >= 0) gpAPI3dObj->MaterialAnimStop(mhTarget, nullptr, uint32_t(maiMaterials[i]));
        }
    }
    if (gpAPIAnimation != nullptr) {
        AnimCueGetParams cue;
        cue.uiId = kCueCRC;
        gpAPIAnimation->AnimCueStop(kGameObjHandle_Self, nullptr, cue);
    }
}

// Decides what follows a finished play. With the loop word set it asks for another play, and
// without it a copy kills itself while an original object stays.
void FXEmitterAnimationTime::PlayEnded() {
    if (camparams::Reader(mpBlock).U32(kOffLoop, 0) != 0) {
        const uint32_t max = camparams::Reader(mpBlock).U32(kOffMaxPlays, 0);
        // A limit of 0 repeats without end. With a limit of 3, the first two ends see 1 < 3 and 2
        // < 3 and restart, and the third sees 3 < 3 and stops. The restart is posted, so the next
        // play begins from its own message and not inside the handler of the end.
        if (max == 0 || muiPlays < max) CompanionPost(kGameObjHandle_Self, kMsg_AnimationTimeRestart, nullptr, 0);
        return;
    }
    if (fxlogic::IsCopy(kGameObjHandle_Self) && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

// Registers the block's zone for the player's controlled object and listens to it. The check on
// mhZone keeps a second arming message from registering twice, and a zone that is not found leaves
// the object unarmed.
void FXEmitterAnimationTime::ArmZone() {
    const uint32_t crc = camparams::Reader(mpBlock).U32(kOffZone, fxlogic::kNone);
    if (mhZone != kInvalidGameObjHandle || crc == fxlogic::kNone || gpAPIGameObj == nullptr) return;
    const GameObjHandle zone = gpAPIGameObj->FindGameObjFromCRC(kCompanionZoneType, crc);
    if (zone == kInvalidGameObjHandle) return;
    mhZone = ZoneManager::RegisterZone(zone, PlayerData::GetObjControlled(), nullptr, true);
    if (mhZone != kInvalidGameObjHandle) ZoneManager::AddZoneListener(mhZone, kGameObjHandle_Self, nullptr, kCompanionZoneInterval);
}

// Removes the listener first, while the zone it belongs to still exists, then the zone. The handle
// is cleared even if the zone is already dead, so repeated calls do nothing and ArmZone can
// register anew.
void FXEmitterAnimationTime::DropZone() {
    if (mhZone == kInvalidGameObjHandle) return;
    if (CompanionAlive(mhZone)) {
        ZoneManager::RemoveZoneListener(mhZone, kGameObjHandle_Self, nullptr);
        ZoneManager::RemoveZone(mhZone);
    }
    mhZone = kInvalidGameObjHandle;
}

// InitArgs has to come first, because StartAnimation returns early until kFlag_Resolved is set.
void FXEmitterAnimationTime::Start() {
    InitArgs();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    StartAnimation();
}

// Starts each emitter named by the animation event, after sending it repeat settings for a single
// cycle. Names that match no object are skipped and the rest still start.
void FXEmitterAnimationTime::FXEmitterSpawnAnimation(const void* data) {
    if (data == nullptr || gpAPIAnimation == nullptr || gpAPIGameObj == nullptr) return;
    AnimEvent_MsgData event;
    std::memcpy(&event, data, sizeof event);
    // The event's block, bounded by what the animation gives (its first word made the size the
    // reader checks against). Its layout, the FXEmitterSpawnAnimationArgs record (an array at
    // byte 12 of 16-byte elements, each naming an emitter by CRC at its byte 12), is read in
    // place through the reader rather than copied into a struct of that name.
    uint8_t block[kCompanionEventBlock] = {};
    uint32_t size = gpAPIAnimation->AnimationGetEventParams(event.hAnim, event.uiEventId, event.fTime, block, sizeof block);
    // The size is capped before it is written into the block's first word. If the animation
    // reports 300 bytes, the reader is told 256 and cannot walk past the buffer.
    if (size > sizeof block) size = sizeof block;
    // The array field begins at byte 12 and needs four bytes, so a shorter block cannot hold it.
    if (size < 16) return;
    std::memcpy(block, &size, 4);
    const camparams::Reader args(block);
    uint32_t count = 0;
    args.ArrayElement(12, 0, 16, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = args.ArrayElement(12, i, 16, nullptr);
        if (at == 0) continue;
        const GameObjHandle emitter = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, args.U32(at + 12, fxlogic::kNone));
        if (emitter == kInvalidGameObjHandle) continue;
        // Emitters beyond the sixteenth are still started, just not recorded for Spawned().
        if (muiSpawned < kMaxSpawned) mahSpawned[muiSpawned++] = emitter;
        // One cycle, then a wait that never ends.
        FXEmitterRepeatData repeat{};
        repeat.cRepeat = 1;
        repeat.fWaitMin = kCompanionForever;
        repeat.fWaitMax = kCompanionForever;
        repeat.uiMaxCycles = 0;
        CompanionPost(emitter, kMsg_EmitterSetRepeat, &repeat, sizeof repeat);
        CompanionPost(emitter, kMsg_Activate, nullptr, 0);
    }
}

// Reports every action as handled, including those it does not know, and passes none to the base
// class.
int32_t FXEmitterAnimationTime::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    if (action == kAction_AnimationTimeStart) {
        Start();
    } else if (action == kAction_AnimationTimeStop) {
        StopAnimation();
    }
    return 1;
}

// Everything that starts, repeats or ends a play comes through here. Activate and a zone entry
// resolve the entries and then play, while a restart only plays. The end of the cue or of the
// first material leads to PlayEnded.
int32_t FXEmitterAnimationTime::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_AnimCueEnd:
        PlayEnded();
        return 1;
    case kMsg_MaterialAnimEnded:
        // Without an animation of its own the first material's animation times the play.
        if (mhAnimation == kInvalidResourceHandle && data != nullptr && muiCount > 0) {
            MaterialAnimEnd_MsgData end;
            std::memcpy(&end, data, sizeof end);
            // Other materials' ends are ignored, so a play with several materials counts as ended
            // once. The sign test keeps an unresolved -1 from matching a material number after the
            // cast.
            if (maiMaterials[0] >= 0 && end.uiMaterial == uint32_t(maiMaterials[0])) PlayEnded();
        }
        return 1;
    case kMsg_AnimEvent:
        if (data != nullptr) {
            AnimEvent_MsgData event;
            std::memcpy(&event, data, sizeof event);
            // The event still goes on to the base class below, whether or not it started emitters.
            if (event.uiEventId == kSpawnEvent) FXEmitterSpawnAnimation(data);
        }
        return BaseLogic::HandleMessage(message, data);
    case kMsg_LevelRespawned:  // kMsg_ResetObject
        // Copies do not survive a respawn, whereas the original resets and waits for its first
        // trigger again.
        if (fxlogic::IsCopy(kGameObjHandle_Self)) {
            StopAnimation();
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            return 1;
        }
        // Without this reset a loop with a limit would carry its old count over and end too early
        // after the respawn.
        muiPlays = 0;
        StopAnimation();
        // Posts the same first message as Init did. A zone that was entered has been dropped since
        // and needs arming again, and one that is still armed is left alone by ArmZone.
        CompanionPost(kGameObjHandle_Self, (mucFlags & kFlag_StartedAtInit) != 0 ? kMsg_Activate : kMsg_AnimationTimeArmZone, nullptr, 0);
        return 1;
    case kMsg_AnimationTimeArmZone:
        ArmZone();
        return 1;
    case kMsg_ZoneEntered:  // kMsg_ZoneEvent
        // Entry messages that were still queued when the zone was dropped end here, so one arming
        // gives one start.
        if (mhZone == kInvalidGameObjHandle) return 1;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        // Dropped before the play begins, so walking in and out of the zone does not start it
        // again.
        DropZone();
        InitArgs();
        StartAnimation();
        return 1;
    case kMsg_AnimationTimeRestart:
        StartAnimation();
        return 1;
    case kMsg_Activate:
    case kMsg_FXStart:
        Start();
        return 1;
    case kMsg_Deactivate:
        StopAnimation();
        if (fxlogic::IsCopy(kGameObjHandle_Self) && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(FXEmitterAnimationTime)

// ---- FXEmitterLight ---------------------------------------------------------------------------

FXEmitterLight::FXEmitterLight(void* paramData)
    : BaseLogic(3, paramData), muiLength(0), muiOn(0), muiOff(0), mfElapsed(0.0f), mfTarget(0.0f), muiPhase(1) {
    // The last argument is null for all three states, as none has exit work. Fade in moves on to
    // active by itself and fade out ends in kNoState, but active lasts until a message asks for
    // another state.
    SetStateFn(kState_FadeIn, UpdateFn(&FXEmitterLight::UpdateFadeIn), StateFn(&FXEmitterLight::EnterFadeIn), nullptr);
    SetStateFn(kState_Active, UpdateFn(&FXEmitterLight::UpdateActive), StateFn(&FXEmitterLight::EnterActive), nullptr);
    SetStateFn(kState_FadeOut, UpdateFn(&FXEmitterLight::UpdateFadeOut), StateFn(&FXEmitterLight::EnterFadeOut), nullptr);
}

// The light named in the set-up belongs to this object and dies with it.
FXEmitterLight::~FXEmitterLight() {
    if (CompanionAlive(mSetup.hLight)) gpAPIGameObj->Kill(mSetup.hLight, nullptr);
}

void FXEmitterLight::Init() {
    BaseLogic::Init();
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, 11);
    // No state runs until kMsgStart or an unpause asks for the fade in.
    SetNextState(kNoState);
}

// Draws from the smaller of a + 1 and b up to, but not including, the larger. (2, 6) compares 3
// with 6 and gives 3 to 5, (5, 6) finds both equal and gives 6, and (2, 2) compares 3 with 2 and
// gives 2. Without the utility API the lower end is returned.
uint32_t FXEmitterLight::RandomFrames(uint32_t a, uint32_t b) {
    // Widened to 64 bits so that adding 1 cannot wrap at the top of the 32-bit range.
    const int64_t x = int64_t(a) + 1;
    const int64_t y = int64_t(b);
    if (y == x) return uint32_t(x);
    const int64_t lo = x < y ? x : y;
    const int64_t span = x < y ? y - x : x - y;
    // The equal case has returned already, so span is at least 1 and the modulo never divides by
    // zero.
    const uint32_t r = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    return uint32_t(lo + int64_t(r % uint64_t(span)));
}

// Checks a local copy of the message and stores it whole, so mSetup does not hold values that have
// not been through the checks. The memcpy also avoids any demand on the alignment of the data.
void FXEmitterLight::SetUp(const void* data) {
    FXEmitterLightSetup in;
    std::memcpy(&in, data, sizeof in);
    const FXEmitterLightSetup defaults;
    float* const fields[] = {&in.fFadeOut, &in.fFadeIn, &in.fIntensityMax, &in.fIntensityMin,
                             &in.fInnerMin, &in.fInnerMax, &in.fOuterMin, &in.fOuterMax};
    const float fallbacks[] = {defaults.fFadeOut, defaults.fFadeIn, defaults.fIntensityMax, defaults.fIntensityMin,
                               defaults.fInnerMin, defaults.fInnerMax, defaults.fOuterMin, defaults.fOuterMax};
    // NaN or infinity would spread through the fades and random ranges into the light, so each
    // such value falls back to the default of its own field. Both arrays must list the fields in
    // the same order.
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
        if (std::isfinite(*fields[i])) continue;
        VK_LOG("fx", "F%u light %s refuses a set-up value that is not finite", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
        *fields[i] = fallbacks[i];
    }
    uint32_t* const frames[] = {&in.uiOnMin, &in.uiOnMax, &in.uiOffMin, &in.uiOffMax};
    for (uint32_t* f : frames) {
        if (*f > kMaxFrames) *f = kMaxFrames;
    }
    mSetup = in;
    // Dark from the set-up on, so the fade in starts from black.
    if (gpAPILight != nullptr && mSetup.hLight != kInvalidGameObjHandle) gpAPILight->IntensitySet(mSetup.hLight, nullptr, 0.0f);
}

// Fade updates call this before they write to the light. When the light has died it kills this
// object too and clears the state, and the caller must return straight away.
bool FXEmitterLight::LightGone() {
    if (CompanionAlive(mSetup.hLight)) return false;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    SetNextState(kNoState);
    return true;
}

void FXEmitterLight::SetIntensity(float intensity) {
    if (gpAPILight != nullptr) gpAPILight->IntensitySet(mSetup.hLight, nullptr, intensity);
}

// Draws a new intensity, near range and far range. The current info is read first so that fields
// not drawn here keep their values when the whole record is written back.
void FXEmitterLight::Randomize() {
    if (gpAPILight == nullptr || !CompanionAlive(mSetup.hLight)) return;
    LightInfo info;
    gpAPILight->LightInfoGet(mSetup.hLight, nullptr, info);
    info.fIntensity = MathUtil::RandNbrf(mSetup.fIntensityMin, mSetup.fIntensityMax);
    info.fNearRange = MathUtil::RandNbrf(mSetup.fInnerMin, mSetup.fInnerMax);
    info.fFarRange = MathUtil::RandNbrf(mSetup.fOuterMin, mSetup.fOuterMax);
    info.fRange = info.fFarRange;
    gpAPILight->LightInfoSet(mSetup.hLight, nullptr, info);
}

void FXEmitterLight::EnterFadeIn(uint32_t) {
    // Needed for the ranges. The intensity it draws is overwritten with 0 on the next line, and
    // the fade aims at a separate draw kept in mfTarget.
    Randomize();
    SetIntensity(0.0f);
    mfElapsed = 0.0f;
    mfTarget = MathUtil::RandNbrf(mSetup.fIntensityMin, mSetup.fIntensityMax);
    VK_LOG("fx", "F%u light %s fade in 0.000 -> %.3f (%.2f s)", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz,
           double(mfTarget), double(mSetup.fFadeIn));
}

void FXEmitterLight::UpdateFadeIn(float dt) {
    mfElapsed += dt;
    if (LightGone()) return;
    // A fade time of 0 fails this test at once and goes to full intensity, which also keeps the
    // division below from seeing 0. With a target of 2 and a fade of 0.5 s, the light stands at
    // 0.5 after 0.125 s.
    if (mfElapsed < mSetup.fFadeIn) {
        SetIntensity(mfTarget * mfElapsed / mSetup.fFadeIn);
    } else {
        SetIntensity(mfTarget);
        SetNextState(kState_Active);
    }
}

// Begins with an on phase, whatever phase an earlier run stopped in.
void FXEmitterLight::EnterActive(uint32_t) {
    muiPhase = 1;
    muiOn = 0;
    muiOff = 0;
    muiLength = RandomFrames(mSetup.uiOnMin, mSetup.uiOnMax);
}

// Counts updates, not seconds, so the flicker speed follows the frame rate. With the default
// set-up two updates are lit, the third turns the light off, the fourth counts the single off
// frame, the fifth switches the phase back while still dark, and the sixth is lit again.
void FXEmitterLight::UpdateActive(float) {
    if (muiPhase != 0) {
        if (muiOn < muiLength) {
            Randomize();
            ++muiOn;
            return;
        }
        // Both off bounds at 0 mean no dark phase. The count starts over with the same length, and
        // the light keeps its last values for this one update.
        if (mSetup.uiOffMin == 0 && mSetup.uiOffMax == 0) {
            muiOn = 0;
            return;
        }
        SetIntensity(0.0f);
        muiOff = 0;
        muiLength = RandomFrames(mSetup.uiOffMin, mSetup.uiOffMax);
        muiPhase = 0;
        return;
    }
    if (muiOff < muiLength) {
        ++muiOff;
        return;
    }
    muiOn = 0;
    muiLength = RandomFrames(mSetup.uiOnMin, mSetup.uiOnMax);
    muiPhase = 1;
}

// Takes the light's present intensity as the start of the fade, which may be 0 if the flicker was
// in a dark phase. mfElapsed is not reset here, so the messages that ask for this state set it to
// 0 first.
void FXEmitterLight::EnterFadeOut(uint32_t) {
    LightInfo info;
    if (gpAPILight != nullptr && CompanionAlive(mSetup.hLight)) gpAPILight->LightInfoGet(mSetup.hLight, nullptr, info);
    mfTarget = std::isfinite(info.fIntensity) ? info.fIntensity : 0.0f;
    VK_LOG("fx", "F%u light %s fade out %.3f -> 0.000 (%.2f s)", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz,
           double(mfTarget), double(mSetup.fFadeOut));
}

void FXEmitterLight::UpdateFadeOut(float dt) {
    mfElapsed += dt;
    if (LightGone()) return;
    LightInfo info;
    if (gpAPILight != nullptr) gpAPILight->LightInfoGet(mSetup.hLight, nullptr, info);
    if (mfElapsed < mSetup.fFadeOut) {
        // Lowers the light by a share of its starting intensity in proportion to the time passed.
        // From 1.0 with a fade of 0.5 s, an update of 0.1 s takes off 0.2. The clamp below catches
        // a last step that overshoots.
        info.fIntensity -= mfTarget * dt / mSetup.fFadeOut;
        if (info.fIntensity < 0.0f) info.fIntensity = 0.0f;
    } else {
        info.fIntensity = 0.0f;
        VK_LOG("fx", "F%u light %s off", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
        // The light stays alive but dark, so a later start can fade it in again.
        SetNextState(kNoState);
    }
    if (gpAPILight != nullptr) gpAPILight->LightInfoSet(mSetup.hLight, nullptr, info);
}

// Messages handled here also go to the base class, and the result is still 1. A set-up or pause
// without data returns 0 before reaching it.
int32_t FXEmitterLight::HandleMessage(uint32_t message, void* data) {
    int32_t handled = 1;
    switch (message) {
    case kMsg_EmitterLightSetup:
        if (data == nullptr) return 0;
        SetUp(data);
        break;
    case kMsgStart:
        if (gpAPIGameObj != nullptr) {
            if (mSetup.hLight != kInvalidGameObjHandle) gpAPIGameObj->Activate(mSetup.hLight, nullptr, 1);
            gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        }
        SetNextState(kState_FadeIn);
        break;
    case kMsgStop:
        mfElapsed = 0.0f;
        SetNextState(kState_FadeOut);
        break;
    case kMsg_Pause:
        if (data == nullptr) return 0;
        // The first byte decides: 1 fades out, 0 fades in again from black, and other values
        // change nothing.
        if (*static_cast<const uint8_t*>(data) == 1) {
            mfElapsed = 0.0f;
            SetNextState(kState_FadeOut);
        } else if (*static_cast<const uint8_t*>(data) == 0) {
            SetNextState(kState_FadeIn);
        }
        break;
    case kMsgOwnerKilled:
        if (data != nullptr) {
            GameObjHandle h;
            std::memcpy(&h, data, sizeof h);
            // The message may tell of another object's death, so the handle must match the owner
            // from the set-up. The test for an invalid handle keeps a light without an owner from
            // matching an empty one.
            if (h == mSetup.hOwner && h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        }
        break;
    default:
        handled = 0;
        break;
    }
    const int32_t base = BaseLogic::HandleMessage(message, data);
    return handled != 0 ? handled : base;
}

GL_LOGIC_FACTORY(FXEmitterLight)

// ---- FXMultipleEmitterOnObject ----------------------------------------------------------------

FXMultipleEmitterOnObject::FXMultipleEmitterOnObject(void* paramData)
    : BaseLogic(0, paramData), mpBlock(paramData), mhHostTemplate(kInvalidGameObjHandle), muiCount(0), muiHosts(0) {
    for (uint32_t i = 0; i < kMaxEntries; ++i) mahTemplates[i] = kInvalidGameObjHandle, mauiBones[i] = fxlogic::kNone;
    for (uint32_t h = 0; h < kMaxHosts; ++h) {
        mahHosts[h] = kInvalidGameObjHandle;
        for (uint32_t i = 0; i < kMaxEntries; ++i) mahCopies[h][i] = kInvalidGameObjHandle;
    }
    const camparams::Reader block(mpBlock);
    uint32_t count = 0;
    block.ArrayElement(kOffEntries, 0, kEntryBytes, &count);
    if (count > kMaxEntries) count = kMaxEntries;
    while (count > 0 && block.ArrayElement(kOffEntries, count - 1, kEntryBytes, nullptr) == 0) --count;
    muiCount = count;
}

// Ends the host copies still standing. After Deactivate there are none left, and the call does
// nothing.
FXMultipleEmitterOnObject::~FXMultipleEmitterOnObject() { KillAll(); }

GameObjHandle FXMultipleEmitterOnObject::EmitterCopy(uint32_t host, uint32_t entry) const {
    return host < muiHosts && entry < muiCount ? mahCopies[host][entry] : kInvalidGameObjHandle;
}

// Without a host CRC in the block there is nothing to hang emitters on, so the object removes
// itself.
void FXMultipleEmitterOnObject::Init() {
    BaseLogic::Init();
    if (camparams::Reader(mpBlock).U32(kOffHost, fxlogic::kNone) == fxlogic::kNone && gpAPIGameObj != nullptr) {
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    }
}

// The templates must be looked up before Activate, which returns without doing anything while the
// host template is invalid.
void FXMultipleEmitterOnObject::PostInit() {
    BaseLogic::PostInit();
    InitParams();
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) Activate();
}

// Entries keep their index even when a template is not found, so mahTemplates, mauiBones and each
// row of mahCopies line up with the block.
void FXMultipleEmitterOnObject::InitParams() {
    if (gpAPIGameObj == nullptr) return;
    const camparams::Reader block(mpBlock);
    for (uint32_t i = 0; i < muiCount; ++i) {
        const uint32_t at = block.ArrayElement(kOffEntries, i, kEntryBytes, nullptr);
        if (at == 0) continue;
        mahTemplates[i] = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, block.U32(at + 12, fxlogic::kNone));
        mauiBones[i] = block.U32(at + 16, fxlogic::kNone);
    }
    const uint32_t host = block.U32(kOffHost, fxlogic::kNone);
    if (host != fxlogic::kNone) mhHostTemplate = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, host);
}

// Every call adds one more host with its own set of emitters and leaves earlier ones running. The
// ninth call finds all eight slots taken and only logs.
void FXMultipleEmitterOnObject::Activate() {
    if (gpAPIGameObj == nullptr || mhHostTemplate == kInvalidGameObjHandle) return;
    if (muiHosts >= kMaxHosts) {
        VK_LOG("fx", "F%u emitters %s keep their %u hosts", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, muiHosts);
        return;
    }
    BUVector3 x(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &up, &at, &pos);
    const GameObjHandle host = gpAPIGameObj->Copy(mhHostTemplate, nullptr, nullptr, 0);
    if (host == kInvalidGameObjHandle) return;
    // A slot is taken only once the host copy exists, so a failed copy uses none up. It is
    // recorded before the emitters are made, which lets KillAll reach everything that follows.
    const uint32_t slot = muiHosts++;
    mahHosts[slot] = host;
    gpAPIGameObj->Activate(host, nullptr, 1);
    gpAPIGameObj->SetPos(host, nullptr, &up, &at, &pos);
    const BUVector3 origin(0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < muiCount; ++i) {
        if (mahTemplates[i] == kInvalidGameObjHandle) continue;
        const GameObjHandle copy = gpAPIGameObj->Copy(mahTemplates[i], nullptr, nullptr, 0);
        // Stored before the check on purpose of order: a failed copy leaves an invalid handle in
        // its place, which KillAll skips.
        mahCopies[slot][i] = copy;
        if (copy == kInvalidGameObjHandle) continue;
        // The bone named by the entry on the host copy; bone 0 when it names none.
        uint32_t bone = 0;
        if (gpAPI3dObj != nullptr && mauiBones[i] != fxlogic::kNone && gpAPIGameObj->GetType(host, nullptr) == kGOType_3dObj) {
            bone = gpAPI3dObj->FindBoneIndexFromCRC(host, nullptr, mauiBones[i]);
            // 255 is treated as a bone that was not found, and the emitter then hangs on bone 0
            // instead of being lost.
            if (bone == 255u) bone = 0;
        }
        // Bones are used just for 3D object hosts. Any other host takes the emitter as a plain
        // child.
        if (gpAPI3dObj != nullptr && gpAPIGameObj->GetType(host, nullptr) == kGOType_3dObj) {
            gpAPI3dObj->AddChild(host, nullptr, copy, nullptr, bone);
        } else {
            gpAPIGameObj->AddChild(host, nullptr, copy, nullptr);
        }
        gpAPIGameObj->SetPos(copy, nullptr, nullptr, nullptr, &origin);
        // Sent only after the emitter has its parent and position, so it does not start at the
        // place of its template.
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(copy, nullptr, kMsg_Activate, nullptr);
    }
    VK_LOG("fx", "F%u emitters %s on (%u hosts)", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, muiHosts);
}

// Sends each living emitter copy Deactivate before its host is killed, while the parent still
// exists. Emitters are told to stop, not killed here. Handles and the count are cleared, so a
// second call finds nothing to do.
void FXMultipleEmitterOnObject::KillAll() {
    for (uint32_t h = 0; h < muiHosts; ++h) {
        for (uint32_t i = 0; i < muiCount; ++i) {
            if (CompanionAlive(mahCopies[h][i]) && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(mahCopies[h][i], nullptr, kMsg_Deactivate, nullptr);
            }
            mahCopies[h][i] = kInvalidGameObjHandle;
        }
        if (CompanionAlive(mahHosts[h])) gpAPIGameObj->Kill(mahHosts[h], nullptr);
        mahHosts[h] = kInvalidGameObjHandle;
    }
    muiHosts = 0;
}

// Switching off is final: once the copies are gone this object is killed too, so it does not wait
// for another Activate.
void FXMultipleEmitterOnObject::Deactivate() {
    VK_LOG("fx", "F%u emitters %s off (%u hosts)", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, muiHosts);
    KillAll();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

// Returns 1 for its two own actions and leaves the answer for others to the base class.
int32_t FXMultipleEmitterOnObject::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    if (action == kAction_MultipleEmittersOn) {
        Activate();
        return 1;
    }
    if (action == kAction_MultipleEmittersOff) {
        Deactivate();
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

int32_t FXMultipleEmitterOnObject::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate:
    case kMsg_FXStart:
        Activate();
        return 1;
    case kMsg_Deactivate:
        Deactivate();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(FXMultipleEmitterOnObject)
