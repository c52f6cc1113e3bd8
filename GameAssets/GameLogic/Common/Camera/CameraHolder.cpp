// The camera holder: shakes, camera animation cues, the listener in front of the lens.
#include "GameAssets/GameLogic/Common/Camera/CameraHolder.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Camera/CamProperties.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Carries the render camera on an animated object and turns messages into shakes, camera cues and
// listener moves. Init resolves the objects and animations named in the parameters, and the holder
// then waits without a state until an activate message arrives. Entering the active state runs
// Reset, which hangs the camera on its bone and starts the resting animations; active updates then
// place the listener and run down the shake. Shakes start, change and stop through
// HandleCameraShake, which settles them by priority and keeps the winner in mCurrentShake. Camera
// cues share the idle node, and HandleCueEnd puts the idle animation back when one ends.
constexpr uint32_t kHldAnimationType = 23;
constexpr uint32_t kHldPlainObjType = 257;
constexpr uint32_t kHldCameraType = 261;
constexpr uint32_t kHldAnyType = 264;
constexpr uint32_t kHldNoState = 0xFFFF;
constexpr uint32_t kHldBlendMode = 0x200000;

// A CRC of all ones means that no animation is set. The invalid handle it yields is skipped by
// PlayOnNode, so an empty entry plays nothing.
uint32_t HldFindAnimation(uint32_t crc) {
    if (crc == 0xFFFFFFFFu || gpAPIResource == nullptr) return kInvalidResourceHandle;
    return gpAPIResource->FindResourceFromCRC(kHldAnimationType, crc);
}

// True also guarantees that gpAPIGameObj is not null; ExitActive relies on this and calls it
// without a further test.
bool HldAlive(GameObjHandle h) { return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr); }

void HldPostTo(GameObjHandle h, uint32_t message, const void* data, uint32_t size) {
    if (h == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(h, nullptr, message, data, size, EngineStates_e(0xFFFFFFFFu));
}

}  // namespace

// Type 0 at priority 0 is the resting state. The zero duration keeps UpdateShake from counting,
// and the zero priority lets in any request of priority 0 or higher.
void CameraHolder::ShakeScaleData::Reset() {
    Shake = ShakeData{0, 0, 0.0f, 0};
    Scale.Source = PositionHelper();
    Scale.Target = PositionHelper();
    Scale.uiFarType = Scale.uiNearType = 0;
    Scale.fFarDistance = Scale.fNearDistance = Scale.fRefreshInterval = Scale.fRefreshTimer = 0.0f;
}

// mhSelf holds the real handle rather than kGameObjHandle_Self, because Reset compares it with the
// render camera's parent.
CameraHolder::CameraHolder(void* paramData)
    : BaseObject(1, paramData, false),
      mhSelf(gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle),
      muiCueNode(kIdleNode),
      mhListener(kInvalidGameObjHandle),
      mhRenderCamera(kInvalidGameObjHandle),
      mfListenerDistance(kDefaultListenerDistance),
      muiIdleAnimation(kInvalidResourceHandle),
      muiCueId(0xFFFFFFFFu),
      mhCueListener(kInvalidGameObjHandle),
      muiCueHandle(0xFFFFFFFFu),
      mucListenerAttached(0) {
    SetStateFn(kStateActive, UpdateFn(&CameraHolder::UpdateActiveState), StateFn(&CameraHolder::EnterActiveState),
               StateFn(&CameraHolder::ExitActiveState));
    // Init fills only the types its parameter table names, so the others must already hold invalid
    // handles.
    for (ShakeAnims& s : maShakeAnims) s = ShakeAnims{kInvalidResourceHandle, kInvalidResourceHandle};
    mCurrentShake.Reset();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2000);
}

CameraHolder::~CameraHolder() = default;

void CameraHolder::Init() {
    BaseObject::Init();
    const camparams::Reader params(GetParamData());
    if (gpAPIGameObj != nullptr) {
        mhRenderCamera = gpAPIGameObj->FindGameObjFromCRC(kHldCameraType, params.U32(24, 0xFFFFFFFFu));
        if (mhRenderCamera != kInvalidGameObjHandle) gpAPIGameObj->SetScaleWithEngine(mhRenderCamera, nullptr, false);
        mhListener = gpAPIGameObj->FindGameObjFromCRC(kHldPlainObjType, params.U32(20, 0xFFFFFFFFu));
    }
    // A virtual call: in a CameraHolderVK3380 it already sets the listener of that universe, as
    // the constructor has stored the index by now.
    SetListener(mhListener);
    if (gpAPIAnimation != nullptr) {
        BlenderGetParams blender;
        blender.hTree = 0;
        blender.uiId = kShakeBlender;
        gpAPIAnimation->BlenderSetBlendMode(kGameObjHandle_Self, nullptr, blender, kHldBlendMode);
    }
    uint32_t count = 0;
    // Called only for the element count; the offset it returns is dropped.
    params.ArrayElement(16, 0, 0, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t e = params.ArrayElement(16, i, 24, nullptr);
        // An offset of 0 is taken as no element and ends the loop, whatever the count says.
        if (e == 0) break;
        const uint32_t type = params.U32(e + 12, 0xFFFFFFFFu);
        // The type indexes maShakeAnims, so a value of 14 or more would write past the table. Only
        // that entry is skipped; the rest are still read, and a type listed twice keeps its last
        // entry.
        if (type >= kShakeTypeCount) {
            VK_LOG("camera", "F%u shake type %u of the holder's table refused (0 to 13)", camlog::Frame(), type);
            continue;
        }
        maShakeAnims[type].hAnimation = HldFindAnimation(params.U32(e + 16, 0xFFFFFFFFu));
        maShakeAnims[type].hAlternative = HldFindAnimation(params.U32(e + 20, 0xFFFFFFFFu));
    }
    muiIdleAnimation = HldFindAnimation(params.U32(12, 0xFFFFFFFFu));
    muiCueId = 0xFFFFFFFFu;
    mhCueListener = kInvalidGameObjHandle;
    // No state is entered here: the holder stays out of kStateActive until kMsg_Activate asks for
    // it.
    SetNextState(kHldNoState);
}

void CameraHolder::PostInit() {
    BaseObject::PostInit();
    if (gpAPIGameObj != nullptr && mhRenderCamera != kInvalidGameObjHandle) {
        gpAPIGameObj->AutoDeactivationSetReferenceObject(mhRenderCamera, nullptr);
    }
}

// With an invalid animation it returns before touching the node, so whatever was playing there
// goes on. Play fields not set here keep the defaults of AnimCuePlayParams.
void CameraHolder::PlayOnNode(uint32_t node, uint32_t animation, uint32_t flags, uint8_t transKind, float transTime) {
    if (gpAPIAnimation == nullptr || animation == kInvalidResourceHandle) return;
    AnimCueGetParams cue;
    cue.hTree = 0;  // the holder's own blend tree
    cue.uiId = node;
    AnimCuePlayParams play;
    play.uiFlags = flags;
    play.hCueRes = animation;
    play.uiTransKind = transKind;
    play.fTransTime = transTime;
    play.uiTransFlags = 3;
    gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, cue, &play);
}

// Type 0 is a stop and passes the same priority test as a start, so a stop of lower priority than
// the running shake is refused. The record passed in may be changed, which is why callers hand
// over a local copy.
void CameraHolder::HandleCameraShake(ShakeData* s) {
    if (s == nullptr) return;
    if (s->uiType >= kShakeTypeCount) {
        VK_LOG("camera", "F%u u0 shake refused type %u (0 to 13)", camlog::Frame(), s->uiType);
        return;
    }
    // Type 10 runs as type 3. The change is written into the caller's record, so the distance
    // handler, which compares that record with the running shake afterwards, sees the type that
    // was really stored.
    if (s->uiType == 10) s->uiType = 3;
    // Equal priority replaces: with a shake running at 5, a request at 3 is refused and one at 5
    // takes over. With nothing running the bar is 0, so negative priorities are refused even then.
    if (s->iPriority < mCurrentShake.Shake.iPriority) {
        VK_LOG("camera", "F%u u0 shake refused %u @%d", camlog::Frame(), s->uiType, s->iPriority);
        return;
    }
    // Must be read before the next line overwrites the running shake; it decides whether a stop is
    // worth logging.
    const bool wasRunning = mCurrentShake.Shake.uiType != 0;
    mCurrentShake.Shake = *s;
    const ShakeAnims& anims = maShakeAnims[s->uiType];
    uint32_t animation = anims.hAnimation;
    // Mode 2 prefers the alternative animation and falls back to the main one when the type has
    // none.
    if (s->uiMode == 2 && anims.hAlternative != kInvalidResourceHandle) animation = anims.hAlternative;
    if (s->uiType > 0) {
        VK_LOG("camera", "F%u u0 shake %u mode %u @%d for %.2f", camlog::Frame(), s->uiType, s->uiMode, s->iPriority,
               double(s->fDuration));
        // A type without an animation has still been recorded above: it holds its priority and
        // runs down its time, while the shake node goes on with what it was playing.
        if (animation == kInvalidResourceHandle) return;
        PlayOnNode(kShakeNode, animation, s->uiMode == 2 ? 1u : 16u, 1, 0.01f);
        return;
    }
    if (wasRunning) VK_LOG("camera", "F%u u0 shake stop", camlog::Frame());
    // On a stop, entry 0 of the table supplies the resting animation for the node. Mode 1 brings
    // it in over a transition of 0.01, other modes with none.
    if (animation != kInvalidResourceHandle) {
        if (s->uiMode == 1) {
            PlayOnNode(kShakeNode, animation, 1, 1, 0.01f);
        } else {
            PlayOnNode(kShakeNode, animation, 1, 0, 0.0f);
        }
    }
    // Clears priority, duration and distance settings together, so the next request is judged
    // against priority 0 and no refresh runs for the ended shake.
    mCurrentShake.Reset();
}

// Blends the type number linearly between near and far and rounds to the nearest. With near type 6
// at 5 and far type 2 at 15, a distance of 10 gives t = 0.5, delta = 4 * 0.5 = 2 and type 4; at 5
// or closer it is 6, at 15 or beyond 2.
uint32_t CameraHolder::ComputeShakeByDistance(const ShakeScale& scale) {
    const float d = (scale.Source.GetPos() - scale.Target.GetPos()).Length();
    const float range = scale.fFarDistance - scale.fNearDistance;
    // Guards the division below. Written as a negated test so that a range that is not a number
    // also ends up here.
    if (!(std::fabs(range) > 0.0f)) {
        // Near and far at one distance: the near type at or inside it, the far type beyond.
        return d <= scale.fNearDistance ? scale.uiNearType : scale.uiFarType;
    }
    float t = (d - scale.fNearDistance) / range;
    // The negated test sends a t that is not a number to 0 as well, which gives the near type; the
    // cast to an integer below then has a finite value.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    // The types go through signed integers because the near type may be the smaller one. Near 2
    // and far 6 at half way give -4 * 0.5 = -2 and type 4; adding 0.5 before the floor rounds
    // negative differences to the nearest too.
    const float delta = (float(int32_t(scale.uiNearType)) - float(int32_t(scale.uiFarType))) * (1.0f - t);
    return uint32_t(int32_t(scale.uiFarType) + int32_t(std::floor(delta + 0.5f)));
}

// A duration of 0 or less means no time limit: such a shake is neither counted down nor refreshed
// by distance, and lasts until it is stopped, replaced or reset, or until its cue ends.
void CameraHolder::UpdateShake(float dt) {
    if (!(mCurrentShake.Shake.fDuration > 0.0f)) return;
    mCurrentShake.Shake.fDuration -= dt;
    // The small tolerance ends the shake when repeated subtraction leaves a tiny rest instead of
    // exactly 0, which would otherwise cost one more update.
    if (mCurrentShake.Shake.fDuration <= 1e-6f) {
        // The copy keeps the running priority, so the stop passes the equal-priority test, and
        // keeps the mode, which chooses how the resting animation comes in. It must be a copy,
        // because HandleCameraShake writes to both its argument and mCurrentShake.
        ShakeData stop = mCurrentShake.Shake;
        stop.uiType = 0;
        HandleCameraShake(&stop);
        return;
    }
    ShakeScale& scale = mCurrentShake.Scale;
    // Without an interval the type chosen at the start stays. The timer restarts at 0 and drops
    // any excess: with an interval of 0.5 and steps of 0.2 the refresh comes on every third
    // update, at 0.6.
    if (scale.fRefreshInterval > 0.0f) {
        scale.fRefreshTimer += dt;
        if (scale.fRefreshTimer >= scale.fRefreshInterval) {
            scale.fRefreshTimer = 0.0f;
            const uint32_t type = ComputeShakeByDistance(scale);
            // Only a changed type is passed on, as handing over the same one would start its
            // animation again. The copy carries the remaining time and the same priority, so the
            // new type is accepted and still ends on schedule. A distance that yields type 0 stops
            // the shake for good; coming closer later does not revive it.
            if (type != mCurrentShake.Shake.uiType) {
                ShakeData next = mCurrentShake.Shake;
                next.uiType = type;
                HandleCameraShake(&next);
            }
        }
    }
}

// While the listener hangs on another object its place comes from that parent, so it is left alone
// here.
void CameraHolder::UpdateListener() {
    if (mucListenerAttached != 0 || gpAPIGameObj == nullptr || mhListener == kInvalidGameObjHandle) return;
    // A point of interest at exactly the origin counts as not set, and the listener stays where it
    // is. The point only serves as this switch; the position below comes from the render camera.
    if (mvPointOfInterest.x == 0.0f && mvPointOfInterest.y == 0.0f && mvPointOfInterest.z == 0.0f) return;
    const float nearClip = gpAPICamera != nullptr ? gpAPICamera->GetNearClipping(mhRenderCamera, nullptr) : 0.0f;
    BXVector3 up, at, pos;
    gpAPIGameObj->GetPos(mhRenderCamera, nullptr, nullptr, &up, &at, &pos);
    // Measured from the near plane: a near clip of 0.1 with the default distance of 0.01 puts the
    // listener 0.11 in front of the lens.
    const BXVector3 where = pos + at * (nearClip + mfListenerDistance);
    gpAPIGameObj->SetPos(mhListener, nullptr, &up, &at, &where);
}

// The order matters: the listener leaves its old parent first, because a child's pose is set in
// its parent's axes, then takes the identity pose, and only then joins the new object.
void CameraHolder::ListenerParentToObj(GameObjHandle object, uint32_t bone) {
    if (gpAPIGameObj == nullptr || mhListener == kInvalidGameObjHandle) return;
    if (gpAPIGameObj->GetParent(mhListener, nullptr) != kInvalidGameObjHandle) gpAPIGameObj->LeaveParent(mhListener, nullptr);
    mucListenerAttached = 0;
    const BXVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), origin(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(mhListener, nullptr, &up, &at, &origin);
    // 255 stands for no bone, and the listener then hangs on the object itself.
    if (bone == 255) {
        gpAPIGameObj->AddChild(object, nullptr, mhListener, nullptr);
    } else if (gpAPI3dObj != nullptr) {
        gpAPI3dObj->AddChild(object, nullptr, mhListener, nullptr, bone);
    }
    // Stops UpdateListener from pulling the listener back to the lens; the detach action and Reset
    // clear it again.
    mucListenerAttached = 1;
}

// Answers in place: the end record is rewritten to name the animation that follows on the node,
// looping the idle node back to idle and the shake node back to rest.
void CameraHolder::HandleCueEnd(AnimCueEnd_MsgData* end) {
    if (end == nullptr) return;
    auto replay = [end](uint32_t animation) {
        end->uiFlags = 1;
        end->hResource = animation;
        end->uiTransKind = 0;
        end->fTime = 0.0f;
        end->fTransTime = 0.0f;
        end->fSpeed = 1.0f;
        end->fFactor = 1.0f;
        end->uiThree = 3;
    };
    if (end->uiTreeCRC == kIdleNode) {
        replay(muiIdleAnimation);
    } else if (end->uiTreeCRC == kShakeNode) {
        // A shake whose cue ends by itself is over here, even with time left. The reset clears its
        // duration, so UpdateShake does not send a second stop.
        replay(maShakeAnims[0].hAnimation);
        if (mCurrentShake.Shake.uiType != 0) VK_LOG("camera", "F%u u0 shake stop", camlog::Frame());
        mCurrentShake.Reset();
    }
    // Only the end of the cue whose id was stored by the play request is forwarded. This comes
    // after the rewrite, so for the idle and shake nodes the listener receives the record with the
    // follow-up already in it.
    if (mhCueListener != kInvalidGameObjHandle && end->uiCueId == muiCueId && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhCueListener, nullptr, 0, end);
    }
}

// The action is read by byte offset: its id at 4 and, for an attach, the object CRC at 12 and the
// bone CRC at 16. Returns 1 when the action was carried out, 0 when it is unknown or its object
// cannot be found.
int32_t CameraHolder::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    const uint8_t* action = static_cast<const uint8_t*>(data->pAction);
    uint32_t id = 0;
    std::memcpy(&id, action + 4, 4);
    if (id == kAction_HolderAttachListener) {
        uint32_t objectCRC = 0, boneCRC = 0;
        std::memcpy(&objectCRC, action + 12, 4);
        std::memcpy(&boneCRC, action + 16, 4);
        const GameObjHandle object = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kHldAnyType, objectCRC) : kInvalidGameObjHandle;
        if (object == kInvalidGameObjHandle) return 0;
        uint32_t bone = 255;
        // A bone CRC of all ones asks for the object itself and leaves the index at 255.
        if (boneCRC != 0xFFFFFFFFu && gpAPI3dObj != nullptr) bone = gpAPI3dObj->FindBoneIndexFromCRC(object, nullptr, boneCRC);
        ListenerParentToObj(object, bone);
        return 1;
    }
    if (id == kAction_HolderDetachListener) {
        if (gpAPIGameObj != nullptr && mhListener != kInvalidGameObjHandle) gpAPIGameObj->LeaveParent(mhListener, nullptr);
        // With the flag cleared, the next active update moves the listener back in front of the
        // lens, provided a point of interest is set.
        mucListenerAttached = 0;
        return 1;
    }
    return 0;
}

// The base class serves listener 0; CameraHolderVK3380 overrides this with its universe index.
void CameraHolder::SetListener(GameObjHandle listener) {
    if (gpAPIAudio != nullptr && listener != kInvalidGameObjHandle) gpAPIAudio->SetListener(0, listener, nullptr);
}

void CameraHolder::EnterActive() {
    SetListener(mhListener);
    if (gpAPIGameObj != nullptr && mhRenderCamera != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhRenderCamera, nullptr, 1);
    // Each activation starts from rest: a shake, a listener attachment or a listener distance left
    // from before does not carry over.
    Reset();
}

void CameraHolder::UpdateActive(float dt) {
    UpdateListener();
    UpdateShake(dt);
}

void CameraHolder::ExitActive() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    // The render camera is an object of its own and may have been killed before the holder leaves
    // its state, so it is checked before use.
    if (HldAlive(mhRenderCamera)) {
        gpAPIGameObj->Activate(mhRenderCamera, nullptr, 0);
        if (gpAPICamera != nullptr) gpAPICamera->PostFxSetFog(mhRenderCamera, nullptr, nullptr);
    }
    const GameObjHandle camera = mhRenderCamera;
    // Sent even when the camera is already gone; the receiver gets the handle as it was stored.
    HldPostTo(CamProperties::smhManager, kMsg_CamPropertiesClearLens, &camera, sizeof camera);
}

void CameraHolder::Reset() {
    mCurrentShake.Reset();
    if (gpAPIGameObj != nullptr && mhRenderCamera != kInvalidGameObjHandle) {
        const GameObjHandle parent = gpAPIGameObj->GetParent(mhRenderCamera, nullptr);
        // A camera already under the holder is not attached again; only its pose is reset below.
        // One that hangs elsewhere must leave that parent before it is added here.
        if (parent != mhSelf) {
            if (parent != kInvalidGameObjHandle) gpAPIGameObj->LeaveParent(mhRenderCamera, nullptr);
            const uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(mhSelf, nullptr, kCameraBone) : 255;
            // Both 255 and all ones are taken as bone not found, and the camera then hangs on the
            // holder itself.
            if (bone != 255 && bone != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
                gpAPI3dObj->AddChild(mhSelf, nullptr, mhRenderCamera, nullptr, bone);
            } else {
                gpAPIGameObj->AddChild(mhSelf, nullptr, mhRenderCamera, nullptr);
            }
        }
        // Identity below the holder (a child's pose is set in its parent's axes).
        const BXVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), origin(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->SetPos(mhRenderCamera, nullptr, &up, &at, &origin);
    }
    if (gpAPIGameObj != nullptr && mhListener != kInvalidGameObjHandle) gpAPIGameObj->LeaveParent(mhListener, nullptr);
    // Hands the listener back to UpdateListener, whatever object it was attached to.
    mucListenerAttached = 0;
    // The bones back at rest, the lens on its bone with them.
    if (gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(mhSelf, nullptr, true);
    // Goes out as raw bytes, so the order and size of these two members are the message's format.
    struct {
        GameObjHandle hCamera;
        float fFade;
    } restore{mhRenderCamera, 0.0f};
    HldPostTo(CamProperties::smhManager, kMsg_RestoreCamProperties, &restore, sizeof restore);
    mfListenerDistance = kDefaultListenerDistance;
    if (gpAPIAnimation != nullptr) {
        BlenderGetParams blender;
        blender.hTree = 0;
        blender.uiId = kShakeBlender;
        gpAPIAnimation->BlenderSetBlendMode(kGameObjHandle_Self, nullptr, blender, kHldBlendMode);
    }
    // Both nodes restart without a transition, which also replaces a camera cue still playing on
    // the idle node.
    PlayOnNode(kIdleNode, muiIdleAnimation, 1, 0, 0.0f);
    PlayOnNode(kShakeNode, maShakeAnims[0].hAnimation, 1, 0, 0.0f);
}

// These three are what the constructor registers as state functions. They forward to the virtual
// versions, so overrides in a derived class run without registering anything themselves.
void CameraHolder::EnterActiveState(uint32_t) { EnterActive(); }
void CameraHolder::UpdateActiveState(float dt) { UpdateActive(dt); }
void CameraHolder::ExitActiveState(uint32_t) { ExitActive(); }

// Cases that need a payload ignore a null one but still return their usual code, so the return
// value does not tell whether anything was changed.
int32_t CameraHolder::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_CameraShake:
            if (data != nullptr) {
                ShakeData s;
                // Worked on as a copy, because HandleCameraShake may change the type and the
                // sender's record should stay as it was.
                std::memcpy(&s, data, sizeof s);
                HandleCameraShake(&s);
            }
            return 1;
        case kMsg_CameraShakeByDistance:
            if (data != nullptr) {
                const ShakeScaleData* in = static_cast<const ShakeScaleData*>(data);
                ShakeScaleData copy = *in;
                copy.Shake.uiType = ComputeShakeByDistance(copy.Scale);
                const ShakeScaleData before = mCurrentShake;
                // The new distance settings go in before the request is judged: if the computed
                // type is 0, the stop resets everything, and setting them afterwards would leave
                // them on a shake that has ended.
                mCurrentShake.Scale = copy.Scale;
                ShakeData s = copy.Shake;
                HandleCameraShake(&s);
                // An accepted start copies the record whole, so a running shake that differs in
                // priority or type means that the request was turned down.
                if (mCurrentShake.Shake.iPriority != s.iPriority || mCurrentShake.Shake.uiType != s.uiType) {
                    // Refused: the running shake keeps its own distance settings.
                    if (s.uiType != 0) mCurrentShake.Scale = before.Scale;
                }
            }
            return 0;
        case kMsg_HolderSetPointOfInterest:
            if (data != nullptr) std::memcpy(&mvPointOfInterest.x, data, 12);
            return 1;
        case kMsg_HolderGetRenderCamera:
            if (data != nullptr) *static_cast<GameObjHandle*>(data) = mhRenderCamera;
            return 1;
        case kMsg_HolderGetAnimTree:
            // Hands out the address of the member, not its value: the pointer is valid only as
            // long as the holder lives.
            if (data != nullptr) *static_cast<void**>(data) = &muiCueNode;
            return 0;
        case kMsg_HolderSetListenerDistance:
            if (data != nullptr) std::memcpy(&mfListenerDistance, data, sizeof mfListenerDistance);
            return 0;
        case kMsg_HolderResetListenerDistance:
            mfListenerDistance = kDefaultListenerDistance;
            return 0;
        case kMsg_HolderSetShakeAnim9:
            if (data != nullptr) {
                uint32_t crc = 0;
                std::memcpy(&crc, data, 4);
                // Replaces the animation for later shakes of type 9; one already running is not
                // restarted. A CRC of all ones empties the entry.
                maShakeAnims[9].hAnimation = HldFindAnimation(crc);
            }
            return 0;
        case kMsg_HolderPlayCameraAnim:
            if (data != nullptr && gpAPIAnimation != nullptr) {
                // A play request (48 bytes), a cue request (16 bytes), the cue listener.
                AnimCuePlayParams play;
                // Copies three words in one go, starting at uiFlags, so it depends on the member
                // order of AnimCuePlayParams.
                std::memcpy(&play.uiFlags, static_cast<const uint8_t*>(data) + 8, 12);
                // 17 words are 68 bytes: 48 for the play request, 16 for the cue request and 4 for
                // the listener. That makes word 15 the last of the cue request and word 16 the
                // listener.
                uint32_t words[17];
                std::memcpy(words, data, sizeof words);
                std::memcpy(&play.fStartTime, &words[5], 4);
                std::memcpy(&play.fSpeed, &words[6], 4);
                std::memcpy(&play.fFactor, &words[7], 4);
                play.uiTransKind = uint8_t(words[4]);
                if ((play.uiFlags & 1) == 0) play.uiFlags |= 0x18;
                AnimCueGetParams cue;
                cue.hTree = 0;
                // The cue takes the idle node, replacing the idle animation until HandleCueEnd or
                // a stop message brings it back.
                cue.uiId = kIdleNode;
                muiCueNode = kIdleNode;
                muiCueId = words[15];
                mhCueListener = words[16];
                muiCueHandle = gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, cue, &play);
            }
            return 0;
        case kMsg_HolderStopCameraAnim:
            muiCueNode = kIdleNode;
            // The handle is all ones before the first cue and after a stop, so a repeated stop
            // does not restart the idle animation. Clearing the id keeps a late end of the stopped
            // cue from matching its own id.
            if (muiCueHandle != 0xFFFFFFFFu) {
                muiCueId = 0xFFFFFFFFu;
                muiCueHandle = 0xFFFFFFFFu;
                PlayOnNode(kIdleNode, muiIdleAnimation, 1, 0, 0.0f);
            }
            return 0;
        case kMsg_HolderSetCameraAnimParam:
            if (data != nullptr && gpAPIAnimation != nullptr) {
                BlenderGetParams sel;
                // Addresses a blender inside the tree of the cue last played, unlike the other
                // cases, which use 0 for the holder's own tree.
                sel.hTree = muiCueHandle;
                std::memcpy(&sel.uiId, data, 4);
                BlenderFadeParams fade;
                std::memcpy(&fade.uiFlags, static_cast<const uint8_t*>(data) + 4, 12);
                gpAPIAnimation->BlenderSetFade(kGameObjHandle_Self, nullptr, sel, fade);
            }
            return 1;
        case kMsg_HolderShakeLayerOn:
        case kMsg_HolderShakeLayerOff:
            if (gpAPIAnimation != nullptr) {
                BlenderGetParams sel;
                sel.hTree = 0;
                sel.uiId = kShakeBlender;
                BlenderFadeParams fade;
                // Fades the shake layer to full or nothing in zero time. The shake itself keeps
                // its priority and goes on counting down while the layer is off.
                fade.fTarget = message == kMsg_HolderShakeLayerOn ? 1.0f : 0.0f;
                fade.fTime = 0.0f;
                gpAPIAnimation->BlenderSetFade(kGameObjHandle_Self, nullptr, sel, fade);
            }
            return 1;
        case kMsg_Activate: {
            // A missing payload counts as switching on.
            const uint8_t on = data != nullptr ? *static_cast<const uint8_t*>(data) : 1;
            if (on != 0) {
                if (gpAPIGameObj != nullptr) {
                    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
                    if (mhRenderCamera != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhRenderCamera, nullptr, 1);
                }
                // An activate message that arrives while active is already the next state does not
                // request it again, as entering it runs Reset and would cut off a shake or cue.
                // Switching off only requests the change; ExitActive deactivates the objects.
                if (GetNextState() != kStateActive) SetNextState(kStateActive);
            } else {
                SetNextState(kHldNoState);
            }
            return 0;
        }
        case kMsg_DoAction:
            return HandleAction(static_cast<DoActionData*>(data));
        case kMsg_Reset:
        case kMsg_LevelRespawned:  // kMsg_ResetObject
            Reset();
            return 0;
        case 18:
            Reset();
            return 0;
        case 0:
            // Message 0 is the end of a cue, the same number under which HandleCueEnd passes it on
            // to the cue listener.
            HandleCueEnd(static_cast<AnimCueEnd_MsgData*>(data));
            return 0;
        default:
            return BaseObject::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(CameraHolder)

// ---------------------------------------------------------------------------------------------

CameraHolderVK3380::CameraHolderVK3380(void* paramData)
    // A universe index the game does not have (0 and 1) is refused: universe 0 is taken.
    : CameraHolder(paramData),
      muiUniverseIndex(camparams::Reader(paramData, "CameraHolderVK3380").U32In(32, 0, 0, PlayerData::kHeroCount - 1)) {}

// Each entry is cleared only if it still names this holder's objects, so one that has registered
// for the same universe in the meantime keeps its place.
CameraHolderVK3380::~CameraHolderVK3380() {
    PlayerData::PlayerSpecificData* hero = muiUniverseIndex < PlayerData::kHeroCount ? PlayerData::Hero(muiUniverseIndex) : nullptr;
    if (hero != nullptr) {
        if (hero->hCameraHolder == mhSelf) hero->hCameraHolder = kInvalidGameObjHandle;
        if (hero->uiCameraLense == mhRenderCamera) hero->uiCameraLense = kInvalidGameObjHandle;
    }
    if (gpAPIAudio != nullptr && muiUniverseIndex < PlayerData::kHeroCount && mhListener != kInvalidGameObjHandle &&
        gpAPIAudio->GetListener(muiUniverseIndex) == mhListener) {
        gpAPIAudio->SetListener(muiUniverseIndex, kInvalidGameObjHandle, nullptr);
    }
}

// The base goes first because it finds the render camera that is published here. The volume stays
// at 0 until EnterActive, so a holder that is waiting is not heard through.
void CameraHolderVK3380::Init() {
    CameraHolder::Init();
    PlayerData::PlayerSpecificData* hero = muiUniverseIndex < PlayerData::kHeroCount ? PlayerData::Hero(muiUniverseIndex) : nullptr;
    if (hero != nullptr) {
        hero->hCameraHolder = mhSelf;
        hero->uiCameraLense = mhRenderCamera;
    }
    if (gpAPIAudio != nullptr && muiUniverseIndex < PlayerData::kHeroCount) gpAPIAudio->SetListenerVolume(muiUniverseIndex, 0.0f);
}

void CameraHolderVK3380::SetListener(GameObjHandle listener) {
    if (gpAPIAudio != nullptr && listener != kInvalidGameObjHandle && muiUniverseIndex < PlayerData::kHeroCount) {
        gpAPIAudio->SetListener(muiUniverseIndex, listener, nullptr);
    }
}

// The volume rises only after the base has set the listener and reset the holder.
void CameraHolderVK3380::EnterActive() {
    CameraHolder::EnterActive();
    if (gpAPIAudio != nullptr && muiUniverseIndex < PlayerData::kHeroCount) gpAPIAudio->SetListenerVolume(muiUniverseIndex, 1.0f);
}

void CameraHolderVK3380::ExitActive() {
    CameraHolder::ExitActive();
    if (gpAPIAudio != nullptr && muiUniverseIndex < PlayerData::kHeroCount) gpAPIAudio->SetListenerVolume(muiUniverseIndex, 0.0f);
}

// Runs on activation as well as on the reset messages, since the base class calls Reset virtually.
void CameraHolderVK3380::Reset() {
    CameraHolder::Reset();
    GameManager::SetCameraCount(1);
}

GL_LOGIC_FACTORY(CameraHolderVK3380)
