// FXPortal: the portal effect object, opened and closed by level actions.
#include "GameAssets/GameLogic/BaseGameplay/FX/FXPortal.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a portal whose looks come from an array of types in the parameter block. Opening and
// closing are requested by actions, by a level respawn or by Init, and are carried out later when
// the messages the portal posts to itself reach Activate and Deactivate. Activate starts effects
// and attaches copies of level objects, and the end of each opening animation leads to its loop.
// While open, UpdateActive periodically tests the hero's distance and switches a near object and
// sound. kFlag_Open ties this together: handlers of late messages check it before acting.
GL_LOGIC_FACTORY(FXPortal)

namespace {

constexpr uint32_t kFpNone = 0xFFFFFFFFu;
// The bone index for "no bone"; AttachCopy then parents the copy to the object itself.
constexpr uint32_t kFpNoBone = 255u;
constexpr uint32_t kFpSoundObjectType = 257;
constexpr uint32_t kFpEmitterType = 259;
constexpr uint32_t kFpSplineType = 263;
constexpr uint32_t kFpCueType = 12;
constexpr uint32_t kFpSound3DMode = 4;

// Kept handles can outlive their objects, so they are tested here before use. A true result also
// means that gpAPIGameObj is set, which FpKillAndForget relies on.
bool FpAlive(GameObjHandle h) {
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr);
}

void FpPostTo(GameObjHandle h, uint32_t message) {
    if (FpAlive(h) && gpAPILogic != nullptr) gpAPILogic->PostMessage(h, nullptr, message, nullptr, 0, kPostQueue_Auto);
}

void FpSendTo(GameObjHandle h, uint32_t message) {
    if (FpAlive(h) && gpAPILogic != nullptr) gpAPILogic->SendMessage(h, nullptr, message, nullptr);
}

// The handle is cleared even when its object is already dead, so no stale handle is left in the
// member passed in.
void FpKillAndForget(GameObjHandle& h) {
    if (FpAlive(h)) gpAPIGameObj->KillWithChildren(h, nullptr);
    h = kInvalidGameObjHandle;
}

}  // namespace

FXPortal::FXPortal(void* paramData)
    : BaseLogic(1, paramData), mhSound(kFpNone), mhModel(kInvalidGameObjHandle), mhExtra(kInvalidGameObjHandle),
      mhLight(kInvalidGameObjHandle), mhNear(kInvalidGameObjHandle),
      mahEffects{kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle},
      mhSoundObject(kInvalidGameObjHandle), mhModelAnim(kFpNone), mhOwnAnim(kFpNone), muiPortalBone(kFpNoBone),
      mvPosition(0.0f, 0.0f, 0.0f), mfNearRadius2(0.0f), mfTimer(0.0f), muiOpenType(0), muiClosingType(0), muiFlags(0) {
    SetStateFn(kState_Active, UpdateFn(&FXPortal::UpdateActive), nullptr, nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
}

FXPortal::~FXPortal() = default;

// Turns the self alias into the object's real handle, needed where it is compared with a handle
// from a message, as in kMsg_MaterialAnimEnded.
GameObjHandle FXPortal::SelfHandle() const {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

// These messages carry no payload, so what they need travels in members: muiOpenType for an
// opening, muiClosingType and kFlag_CloseAtOnce for a closing.
void FXPortal::PostSelf(uint32_t message) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, message, nullptr, kPostQueue_Auto);
}

// Gives the element's offset within the block, or 0 when the type does not exist. Field turns that
// 0 into kFpNone, so callers can read fields without testing the element first.
uint32_t FXPortal::Element(uint32_t type) const {
    const camparams::Reader block(GetParamData(), "FXPortal");
    uint32_t count = 0;
    return block.ArrayElement(kOffTypes, type, kElementSize, &count);
}

uint32_t FXPortal::Field(uint32_t element, uint32_t offset) const {
    if (element == 0) return kFpNone;
    const camparams::Reader block(GetParamData(), "FXPortal");
    return block.U32(element + offset, kFpNone);
}

void FXPortal::Reset() {
    const camparams::Reader block(GetParamData(), "FXPortal");
    float radius = block.F32(kOffNearRadius, 0.0f);
    // A radius that is not finite counts as 0. It is kept squared because NearTest compares
    // squared distances: a radius of 5 is stored as 25.
    if (!std::isfinite(radius)) radius = 0.0f;
    mfNearRadius2 = radius * radius;
    muiPortalBone = gpAPI3dObj != nullptr
                        ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, block.U32(kOffPortalBone, kFpNone))
                        : kFpNoBone;
    // NearTest measures from this stored position and does not ask for the portal's position
    // again.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &mvPosition);
    muiOpenType = 0;
    muiClosingType = 0;
    StopSound(3);
    muiFlags &= ~kFlag_HeroNear;
}

void FXPortal::Init() {
    BaseLogic::Init();
    Reset();
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        // An object already active at the start opens by itself with type 0. The flag remembers
        // this so that kMsg_LevelRespawned can open it again.
        muiFlags |= kFlag_StartedOpen;
        PostSelf(kMsg_FXPortalOpen);
    }
}

void FXPortal::StopSound(uint32_t mode) {
    if (mhSound != kFpNone && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhSound, mode);
    // Forgetting the handle makes a repeated call do nothing, so the closing paths need not know
    // whether a sound was started.
    mhSound = kFpNone;
}

// Copies the named object, attaches it to the portal and activates it. The caller must keep the
// returned handle, since that is how Deactivate later finds and kills the copy; the invalid handle
// comes back when the name, the source or the copy is missing.
GameObjHandle FXPortal::AttachCopy(uint32_t crc, uint32_t bone) const {
    if (crc == kFpNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    const GameObjHandle source = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, crc);
    if (source == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    const GameObjHandle copy = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
    if (copy == kInvalidGameObjHandle) return copy;
    if (bone != kFpNoBone && gpAPI3dObj != nullptr) {
        gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, copy, nullptr, bone);
    } else {
        gpAPIGameObj->AddChild(kGameObjHandle_Self, nullptr, copy, nullptr);
    }
    const BUVector3 zero(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(copy, nullptr, nullptr, nullptr, &zero);
    gpAPIGameObj->Activate(copy, nullptr, 1u);
    FpSendTo(copy, kMsg_Activate);
    return copy;
}

// Starts the named emitter on the portal bone. Only the three handles kept in mahEffects are
// followed up at closing; the opening and closing emitters are started and their handles dropped.
GameObjHandle FXPortal::StartEffect(uint32_t crc) const {
    if (crc == kFpNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    const GameObjHandle emitter = gpAPIGameObj->FindGameObjFromCRC(kFpEmitterType, crc);
    if (emitter == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    return FXUtil::StartFxEventParentAtBone(SelfHandle(), nullptr, emitter, muiPortalBone, nullptr, nullptr, nullptr,
                                            false, true);
}

// Returns the handle of the animation started, which the caller keeps to recognise its end
// message, or kFpNone when the object, material or animation is missing.
uint32_t FXPortal::PlayMaterialAnim(GameObjHandle object, uint32_t materialCRC, uint32_t animCRC, uint32_t flags) const {
    if (gpAPI3dObj == nullptr || object == kInvalidGameObjHandle || materialCRC == kFpNone) return kFpNone;
    const int32_t material = gpAPI3dObj->FindMaterialIndexFromCRC(object, nullptr, materialCRC);
    if (material < 0) return kFpNone;
    const uint32_t anim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(object, nullptr, uint32_t(material), animCRC);
    if (anim == kFpNone) return kFpNone;
    gpAPI3dObj->MaterialAnimPlay(object, nullptr, uint32_t(material), anim, flags, kGameObjHandle_Self, nullptr);
    return anim;
}

void FXPortal::CreateLight(uint32_t element) {
    // The light has a bone of its own in the type's element, unlike the other copies, which sit on
    // the portal bone.
    const uint32_t boneCRC = Field(element, kElLightBone);
    const uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, boneCRC) : kFpNoBone;
    mhLight = AttachCopy(Field(element, kElLight), bone);
}

void FXPortal::Activate() {
    const uint32_t e = Element(muiOpenType);
    // An unknown type is refused before kFlag_Open is set, so a later close finds nothing to undo.
    if (e == 0) {
        VK_LOG("paradox", "F%u %s open %u refused: no such type", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz,
               muiOpenType);
        return;
    }
    muiFlags |= kFlag_Open;
    const camparams::Reader block(GetParamData(), "FXPortal");
    const uint32_t soundCRC = block.U32(kOffSoundObject, kFpNone);
    mhSoundObject = soundCRC != kFpNone && gpAPIGameObj != nullptr
                        ? gpAPIGameObj->FindGameObjFromCRC(kFpSoundObjectType, soundCRC)
                        : kInvalidGameObjHandle;
    // Without a sound object of its own, the portal itself is the source of the near sound.
    if (mhSoundObject == kInvalidGameObjHandle) mhSoundObject = SelfHandle();
    mahEffects[0] = StartEffect(Field(e, kElEffect1));
    mahEffects[1] = StartEffect(Field(e, kElEffect2));
    mahEffects[2] = StartEffect(Field(e, kElEffect3));
    StartEffect(Field(e, kElOpenEmitter));
    mhExtra = AttachCopy(Field(e, kElExtra), muiPortalBone);
    // A light switched off earlier stays off through an opening; HacktivateLight creates it when
    // it is switched on again.
    if ((muiFlags & kFlag_LightSuppressed) == 0) CreateLight(e);
    const uint32_t splineCRC = block.U32(kOffSpline, kFpNone);
    const GameObjHandle spline = splineCRC != kFpNone && gpAPIGameObj != nullptr
                                     ? gpAPIGameObj->FindGameObjFromCRC(kFpSplineType, splineCRC)
                                     : kInvalidGameObjHandle;
    // The level's spline is moved to the portal: its position comes from the portal bone, its
    // facing from the object and its up vector is the world's.
    if (spline != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
        BUVector3 pos(0.0f, 0.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, muiPortalBone, nullptr, nullptr, nullptr, &pos);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &front, nullptr);
        const BUVector3 up(0.0f, 1.0f, 0.0f);
        gpAPIGameObj->SetPos(spline, nullptr, &up, &front, &pos);
    }
    mhModel = AttachCopy(Field(e, kElModel), muiPortalBone);
    // kPlay_NotifyOwner brings the end of the opening animation back as kMsg_MaterialAnimEnded,
    // which starts the loop. The second material below is played without it and so has no loop
    // step.
    mhModelAnim = PlayMaterialAnim(mhModel, Field(e, kElModelMaterial), Field(e, kElModelOpen), ANMaterialAnim::kPlay_NotifyOwner);
    mhOwnAnim = PlayMaterialAnim(SelfHandle(), Field(e, kElOwnMaterial), Field(e, kElOwnOpen), ANMaterialAnim::kPlay_NotifyOwner);
    PlayMaterialAnim(SelfHandle(), Field(e, kElSecondMaterial), Field(e, kElSecondOpen), 0);
    // Posted after the copies and effects have been made, because its handler goes through their
    // handles.
    PostSelf(kMsg_FXPortalNoIntroPause);
    mfTimer = 0.0f;
    SetNextState(kState_Active);
    VK_LOG("paradox", "F%u %s open %u", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, muiOpenType);
}

void FXPortal::Deactivate() {
    // Makes a second close harmless, for instance when an open action follows a close action that
    // is still waiting in the queue.
    if ((muiFlags & kFlag_Open) == 0) return;
    // The closing type is separate from muiOpenType, which a reopening may already have
    // overwritten by the time this runs.
    const uint32_t c = Element(muiClosingType);
    const bool atOnce = (muiFlags & kFlag_CloseAtOnce) != 0;
    SetNextState(kNoState);
    // atOnce was read above because its flag is cleared here. With kFlag_Open gone, animation ends
    // and loop messages still on their way are ignored.
    muiFlags &= ~(kFlag_Open | kFlag_HeroNear | kFlag_CloseAtOnce);
    if (!atOnce) {
        // In an ordinary close the effects are told to deactivate and then released, not killed as
        // in the immediate close.
        for (GameObjHandle& fx : mahEffects) {
            FpPostTo(fx, kMsg_Deactivate);
            fx = kInvalidGameObjHandle;
        }
        StopSound(3);
        StartEffect(Field(c, kElCloseEmitter));
        FpSendTo(mhExtra, kMsg_Deactivate);
        FpSendTo(mhLight, kMsg_Deactivate);
        FpSendTo(mhNear, kMsg_Deactivate);
        // The model's closing animation starts here and the model is killed just below: the kill
        // waits for the next object pass, so at most the animation's first frame is seen.
        PlayMaterialAnim(mhModel, Field(c, kElModelMaterial), Field(c, kElModelClose), 0);
        PlayMaterialAnim(SelfHandle(), Field(c, kElOwnMaterial), Field(c, kElOwnClose), 0);
        PlayMaterialAnim(SelfHandle(), Field(c, kElSecondMaterial), Field(c, kElSecondClose), 0);
    } else {
        for (GameObjHandle& fx : mahEffects) FpKillAndForget(fx);
        StopSound(0);
        if (gpAPI3dObj != nullptr) {
            // The second number selects the object: 0 is the model copy, 1 the portal itself.
            const uint32_t materials[3][2] = {{Field(c, kElModelMaterial), 0}, {Field(c, kElOwnMaterial), 1},
                                              {Field(c, kElSecondMaterial), 1}};
            for (const auto& m : materials) {
                const GameObjHandle object = m[1] != 0 ? SelfHandle() : mhModel;
                if (!FpAlive(object) || m[0] == kFpNone) continue;
                const int32_t index = gpAPI3dObj->FindMaterialIndexFromCRC(object, nullptr, m[0]);
                if (index >= 0) gpAPI3dObj->MaterialAnimStop(object, nullptr, uint32_t(index));
            }
        }
    }
    // The kills come last because both branches above still use mhModel, and the ordinary one also
    // sends messages to the other copies.
    FpKillAndForget(mhModel);
    FpKillAndForget(mhExtra);
    FpKillAndForget(mhLight);
    FpKillAndForget(mhNear);
    // Cleared so that the handles of this opening cannot match an end message during the next one.
    mhModelAnim = kFpNone;
    mhOwnAnim = kFpNone;
    VK_LOG("paradox", "F%u %s close %u%s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, muiClosingType,
           atOnce ? " now" : "");
}

void FXPortal::UpdateActive(float dt) {
    // A NaN added to mfTimer would stay there, so steps that are not finite or not positive are
    // dropped.
    if (std::isfinite(dt) && dt > 0.0f) mfTimer += dt;
    if (mfTimer < kNearTestPeriod) return;
    mfTimer = 0.0f;
    NearTest();
}

void FXPortal::NearTest() {
    const GameObjHandle hero = trigger::ControlledHero();
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BUVector3 p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &p);
    const float dx = p.x - mvPosition.x, dy = p.y - mvPosition.y, dz = p.z - mvPosition.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    const bool near = (muiFlags & kFlag_HeroNear) != 0;
    // With a radius of 5 the limit is 25: a hero offset by (3, 4, 0) gives exactly 25 and still
    // counts as near. Only a crossing of the limit does anything; kFlag_HeroNear holds the side
    // seen at the last test.
    if (d2 > mfNearRadius2) {
        if (!near) return;
        StopSound(3);
        // The near object is deactivated but its handle is kept, so the next approach wakes it
        // instead of copying it again.
        FpSendTo(mhNear, kMsg_Deactivate);
        muiFlags &= ~kFlag_HeroNear;
        VK_LOG("paradox", "F%u %s near off", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
        return;
    }
    if (near) return;
    const uint32_t e = Element(muiOpenType);
    // A near object of an earlier approach is not copied twice.
    if (!FpAlive(mhNear)) mhNear = AttachCopy(Field(e, kElNearObject), muiPortalBone);
    else FpSendTo(mhNear, kMsg_Activate);
    const uint32_t cueCRC = Field(e, kElNearSound);
    const ResourceHandle cue = cueCRC != kFpNone && gpAPIResource != nullptr
                                   ? gpAPIResource->FindResourceFromCRC(kFpCueType, cueCRC)
                                   : kInvalidResourceHandle;
    // Both the invalid handle and 0 count as no cue; the near state is still entered, just without
    // a sound.
    if (cue != kInvalidResourceHandle && cue != 0 && gpAPIAudio != nullptr) {
        PlayCueExParams p;
        p.hObject = mhSoundObject;
        p.hCue = cue;
        p.uiBone = 0;
        p.uiFlags = kFpSound3DMode;
        p.fVolume = 1.0f;
        p.fPitch = 1.0f;
        // The audio manager is notified when there is one, otherwise the sound's own object.
        p.hNotify = FXUtil::mshAudioManager != kInvalidGameObjHandle ? FXUtil::mshAudioManager : mhSoundObject;
        mhSound = gpAPIAudio->PlayCueEx(p);
    } else {
        mhSound = kFpNone;
    }
    muiFlags |= kFlag_HeroNear;
    VK_LOG("paradox", "F%u %s near on", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
}

void FXPortal::HacktivateLight(bool on) {
    if (on) {
        muiFlags &= ~kFlag_LightSuppressed;
        // On a closed portal only the flag changes and the next Activate creates the light. On an
        // open one the light is made now, unless one is still alive.
        if ((muiFlags & kFlag_Open) != 0 && !FpAlive(mhLight)) CreateLight(Element(muiOpenType));
        return;
    }
    muiFlags |= kFlag_LightSuppressed;
    FpSendTo(mhLight, kMsg_Deactivate);
    // Dropping the handle makes a later switch-on create a fresh light.
    mhLight = kInvalidGameObjHandle;
}

void FXPortal::DisableFrontscreenIntroPause(GameObjHandle object) {
    if (object == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    const uint32_t mask = gpAPIGameObj->GetPackagePausableMask(object, nullptr);
    // Clears the one bit and leaves the rest of the object's mask as it was.
    gpAPIGameObj->SetPackagePausableMask(object, nullptr, mask & ~kIntroPauseBit);
}

int32_t FXPortal::HandleAction(DoActionData* data) {
    trigger::Action action;
    uint32_t argument = 0;
    // A missing argument counts as 0: type 0 for an opening, off for the light.
    const bool hasArgument = trigger::ReadAction(data, action) && action.Word(0, argument);
    switch (fxlogic::ActionOf(data)) {
        case kAction_FXPortalOpen:
            // An open portal is closed before it is opened again. If type 1 is open and type 2 is
            // asked for, muiClosingType becomes 1, the close is posted, muiOpenType becomes 2 and
            // the open is posted. This relies on the two messages being handled in that order.
            if ((muiFlags & kFlag_Open) != 0) {
                muiClosingType = muiOpenType;
                PostSelf(kMsg_FXPortalClose);
            }
            muiOpenType = hasArgument ? argument : 0;
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1u);
            PostSelf(kMsg_FXPortalOpen);
            return 1;
        case kAction_FXPortalClose:
            // Noted now, as a following open action may change muiOpenType before the close is
            // handled.
            muiClosingType = muiOpenType;
            PostSelf(kMsg_FXPortalClose);
            return 1;
        case kAction_FXPortalLight:
            HacktivateLight(hasArgument && argument != 0);
            return 1;
        default:
            return BaseLogic::HandleAction(data);
    }
}

int32_t FXPortal::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_FXPortalOpen:
            Activate();
            return 1;
        case kMsg_FXPortalClose:
            Deactivate();
            return 1;
        case kMsg_MaterialAnimEnded: {
            // Without the logic API the size counts as the maximum, so only the null test remains;
            // a record that is too short is acknowledged and ignored.
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
            if (data == nullptr || size < sizeof(MaterialAnimEnd_MsgData)) return 1;
            MaterialAnimEnd_MsgData end;
            std::memcpy(&end, data, sizeof end);
            if ((muiFlags & kFlag_Open) == 0) return 1;
            // Object and animation must both match, so the ends of other animations, such as the
            // second material's, start no loop.
            if (end.hObject == mhModel && end.hAnim == mhModelAnim) PostSelf(kMsg_FXPortalLoopModel);
            else if (end.hObject == SelfHandle() && end.hAnim == mhOwnAnim) PostSelf(kMsg_FXPortalLoopSelf);
            return 1;
        }
        case kMsg_FXPortalLoopModel: {
            const uint32_t e = Element(muiOpenType);
            // Tested again because the portal may have closed, or lost its model, since this
            // message was posted.
            if ((muiFlags & kFlag_Open) != 0 && FpAlive(mhModel))
                mhModelAnim = PlayMaterialAnim(mhModel, Field(e, kElModelMaterial), Field(e, kElModelLoop), ANMaterialAnim::kPlay_Loop);
            return 1;
        }
        case kMsg_FXPortalLoopSelf: {
            const uint32_t e = Element(muiOpenType);
            if ((muiFlags & kFlag_Open) != 0)
                mhOwnAnim = PlayMaterialAnim(SelfHandle(), Field(e, kElOwnMaterial), Field(e, kElOwnLoop), ANMaterialAnim::kPlay_Loop);
            return 1;
        }
        case kMsg_FrontScreenEntered: {  // the portal's light switch (u8)
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
            uint8_t on = 0;
            // An absent or empty payload leaves 0, which switches the light off.
            if (data != nullptr && size >= 1) std::memcpy(&on, data, 1);
            HacktivateLight(on != 0);
            return 1;
        }
        case kMsg_FXPortalNoIntroPause:
            DisableFrontscreenIntroPause(mhModel);
            DisableFrontscreenIntroPause(mhExtra);
            DisableFrontscreenIntroPause(mhLight);
            DisableFrontscreenIntroPause(mhNear);
            for (GameObjHandle fx : mahEffects) DisableFrontscreenIntroPause(fx);
            DisableFrontscreenIntroPause(SelfHandle());
            return 1;
        case kMsg_LevelRespawned:
            // A respawn drops the current opening at once, without closing effects or animations,
            // and then reopens the portal if it was open at the start. The close is posted first
            // so that Activate does not run on top of copies still held from the old opening. A
            // portal that started closed stays closed.
            if ((muiFlags & kFlag_Open) != 0) {
                muiClosingType = muiOpenType;
                muiFlags |= kFlag_CloseAtOnce;
                PostSelf(kMsg_FXPortalClose);
            }
            if ((muiFlags & kFlag_StartedOpen) != 0) {
                if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1u);
                PostSelf(kMsg_FXPortalOpen);
            }
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
