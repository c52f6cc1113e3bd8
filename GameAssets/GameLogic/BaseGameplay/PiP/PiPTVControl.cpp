// PiPTVControl: the TV view's character, frame, camera and field of view.
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPTVControl.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DialogManager/DialogManager.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace piptv {
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kAnimType = 23;
constexpr uint32_t kBlendMode = 0x200000u, kUpdateChildren = 255;
constexpr float kDegToRad = 0.017453292f;
// kMsg_ForwardAnimEvent: {sender, kind, the engine's record (addressed)}.
constexpr uint32_t kForwardBytes = 8 + sizeof(void*);
// The dialog line record: speaking object at 12, on-TV byte at 24.
constexpr uint32_t kLineSpeaker = 12, kLineOnTV = 24;

// A true result also proves gpAPIGameObj is present, which is why callers use that pointer
// straight after this test.
bool Alive(GameObjHandle h) { return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr); }
// A none CRC and a missing resource API both give kNone, which PlayCue later skips, so optional
// animations need no test of their own.
uint32_t FindAnim(uint32_t crc) {
    return crc != kNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kAnimType, crc) : kNone;
}
}  // namespace piptv

// Handles and animations start as none because each may be absent for good. Init finds the anchor,
// Prepare resolves the character and animations from the TV data, Play places and starts them and
// registers the camera, and Stopped takes that back. Dialog messages drive the talk animation in
// between.
PiPTVControl::PiPTVControl(void* paramData)
    : PiPControl(paramData),
      mhCamera(kInvalidGameObjHandle),
      mhAnchor(kInvalidGameObjHandle),
      mhCharacter(kInvalidGameObjHandle),
      mhIntroAnim(piptv::kNone),
      mhIdleAnim(piptv::kNone),
      mhTalkAnim(piptv::kNone),
      mhTVData(piptv::kNone),
      mbPendingTalk(false),
      mhPendingAnim(piptv::kNone),
      mfLastAngle(0.0f) {
    if (gpAPIGameObj == nullptr) return;
    mhCamera = gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, kCameraCRC);
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kDialogGroupMask);
}

PiPTVControl::~PiPTVControl() {
    // A view destroyed in mid-play still has its lens override and camera registration in place;
    // the normal teardown removes them.
    if (Playing()) Stopped();
}

void PiPTVControl::Init() {
    PiPControl::Init();
    const uint32_t anchor = mBlock.U32(kOffAnchor, piptv::kNone);
    if (anchor != piptv::kNone && gpAPIGameObj != nullptr) mhAnchor = gpAPIGameObj->FindGameObjFromCRC(kGOType_GameObj, anchor);
    // The TV set's package stays out of the main cameras until the view shows it.
    if (!KeepCameras()) GivePackageCamMask(muiPackage, 0);
    mhIntroAnim = mhIdleAnim = mhTalkAnim = mhPendingAnim = piptv::kNone;
}

void PiPTVControl::Prepare() {
    // The manager's value is shared and may change, so this view keeps the one valid at Prepare
    // time; a later change takes effect at the next Prepare.
    mhTVData = PiPManager::smhPiPTVType;
    SetPiPTvInfo();
}

void PiPTVControl::SetPiPTvInfo() {
    if (mhTVData == piptv::kNone || gpAPIResource == nullptr) return;
    const GLParamBlock* pb = gpAPIResource->GetParamBlock(mhTVData);
    const trigger::Block b(pb != nullptr ? pb->GetData() : nullptr);
    // The minimum of 28 bytes covers the fixed words up to the talk animation at 24 (24 + 4), so
    // those reads need no further check. The intro array lies elsewhere in the block and is tested
    // separately.
    if (!b.Present() || b.Size() < kTVDataBlockSize) {
        Log("tv data refused: block of %u bytes", b.Size());
        return;
    }
    // The intro animation: one entry of the plain array, drawn at random; entries outside the
    // block are none.
    mhIntroAnim = piptv::kNone;
    uint16_t header[2];
    std::memcpy(header, b.Begin() + 12, sizeof header);
    // The count is tested before the draw, since a remainder by zero is undefined.
    if (header[1] != 0 && gpAPIUtil != nullptr) {
        const uint32_t pick = gpAPIUtil->Rand() % header[1];
        // The array offset counts from byte 12, where the header itself lies. With an offset of 16
        // and a count of 3, a pick of 2 gives 12 + 16 + 8 = 36.
        const uint32_t at = 12u + header[0] + 4u * pick;
        if (header[0] != 0 && b.Has(at)) mhIntroAnim = piptv::FindAnim(b.U32(at));
    }
    mhIdleAnim = piptv::FindAnim(b.U32(16));
    mhTalkAnim = piptv::FindAnim(b.U32(24));
    const uint32_t character = b.U32(20);
    mhCharacter = character != piptv::kNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, character)
                                                                       : kInvalidGameObjHandle;
    // The blend settings belong to the character object, so they are made again for the one each
    // Prepare finds, before FadeBlender first moves the weight.
    if (mhCharacter != kInvalidGameObjHandle && gpAPIAnimation != nullptr) {
        BlenderGetParams blender;
        blender.uiId = kBlenderCRC;
        gpAPIAnimation->BlenderSetBlendMode(mhCharacter, nullptr, blender, piptv::kBlendMode);
        gpAPIAnimation->BlenderSetUpdateChildren(mhCharacter, nullptr, blender, piptv::kUpdateChildren);
    }
}

void PiPTVControl::PlaceAtAnchor(GameObjHandle object) const {
    if (!piptv::Alive(object) || !piptv::Alive(mhAnchor)) return;
    BUVector3 x(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), at(0.0f, 0.0f, 0.0f);
    // GetPos also hands back the x axis, but SetPos takes just up, front and position, so x is
    // dropped.
    gpAPIGameObj->GetPos(mhAnchor, nullptr, &x, &up, &front, &at);
    gpAPIGameObj->SetPos(object, nullptr, &up, &front, &at);
}

// A dead object or a none animation makes this a no-op, so Play can pass the character and frame
// without checking them.
void PiPTVControl::PlayCue(GameObjHandle object, uint32_t cue, uint32_t anim, bool loop) const {
    if (!piptv::Alive(object) || anim == piptv::kNone || gpAPIAnimation == nullptr) return;
    AnimCueGetParams sel;
    sel.uiId = cue;
    AnimCuePlayParams play;
    play.hCueRes = anim;
    play.uiFlags = loop ? AnimCuePlayParams::kFlag_Loop : 0u;
    gpAPIAnimation->AnimCuePlay(object, nullptr, sel, &play);
}

void PiPTVControl::StopCue(GameObjHandle object, uint32_t cue) const {
    if (!piptv::Alive(object) || gpAPIAnimation == nullptr) return;
    AnimCueGetParams sel;
    sel.uiId = cue;
    gpAPIAnimation->AnimCueStop(object, nullptr, sel);
}

void PiPTVControl::FadeBlender(float target, float time) const {
    if (!piptv::Alive(mhCharacter) || gpAPIAnimation == nullptr) return;
    BlenderGetParams blender;
    blender.uiId = kBlenderCRC;
    BlenderFadeParams fade;
    fade.fTarget = target;
    fade.fTime = time;
    gpAPIAnimation->BlenderSetFade(mhCharacter, nullptr, blender, fade);
}

void PiPTVControl::Play() {
    // Stopped clears the lens override, so the remembered angle must go too. Otherwise a replay
    // whose first event repeats the last angle, say 35 degrees, would be taken as unchanged and
    // leave the lens unset.
    mfLastAngle = 0.0f;
    if (mhFrame != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        GameObjHandle self = trigger::Self();
        gpAPILogic->SendMessage(mhFrame, nullptr, kMsg_PiPAttach, &self);
    }
    PlaceAtAnchor(mhCharacter);
    PlaceAtAnchor(mhFrame);
    PlayCue(mhCharacter, kIdleCue, mhIdleAnim, true);
    PlayCue(mhFrame, kIntroCue, mhIntroAnim, false);
    // Picks up a talk request that came before the view played; the message case below starts
    // mhPendingAnim.
    if (mbPendingTalk) trigger::PostSelf(kMsg_PiPTVPlayPendingTalk);
    // The camera manager asks the camera first; a refusal leaves it unregistered.
    const GameObjHandle manager = PlayerData::GetCameraManager(ViewUniverse());
    if (piptv::Alive(mhCamera) && manager != kInvalidGameObjHandle)
        CameraManager::RegisterCamera(manager, mhCamera, kCameraPriority, kCameraLayer, 1, 0.0f);
}

// Starts the talk animation at once in kState_Play, and otherwise leaves a note for Play. Repeated
// early requests overwrite each other, so at most one is pending. Without a character nothing is
// noted.
void PiPTVControl::Talk() {
    if (mhCharacter == kInvalidGameObjHandle) return;
    if (GetCurrentState(0) != kState_Play) {
        Log("talk pending");
        mbPendingTalk = true;
        mhPendingAnim = mhTalkAnim;
        return;
    }
    Log("talk");
    PlayCue(mhCharacter, kTalkCue, mhTalkAnim, true);
    FadeBlender(kTalkWeight, kTalkFade);
}

// Just the weight fades out; the talk cue itself keeps looping until Stopped stops it, and the
// next Talk raises the weight again.
void PiPTVControl::StopTalk() {
    Log("talk stop");
    FadeBlender(0.0f, kTalkFade);
}

// True means the event was the field-of-view one, even if its angle was rejected or unchanged; the
// base handler then doesn't see it.
bool PiPTVControl::HandleAnimEvent(const AnimEvent_MsgData& event) {
    if (event.uiEventId != kFovEvent) return false;
    float angle;
    // The event's data word holds the bits of a float, so it is copied, not converted.
    std::memcpy(&angle, &event.uiData, sizeof angle);
    // A NaN or infinite angle is dropped before it can reach the lens or mfLastAngle, where a NaN
    // would spoil later comparisons.
    if (!std::isfinite(angle) || std::fabs(angle - mfLastAngle) <= kSameAngle) return true;
    mfLastAngle = angle;
    Log("fov %g", double(angle));
    // The event gives degrees and the property takes radians: 45 becomes about 0.785.
    CamPropertiesManager::SetPropertyValue(PlayerData::GetCameraLenseID(ViewUniverse()), kCamProperty_FOV, angle * piptv::kDegToRad,
                                           kFovPriority, 0.0f, 0.0f, FLT_MAX);
    return true;
}

// Takes back what Play and the dialog messages set up. It also runs from the destructor, when the
// character or frame may already be gone, so each is tested before use.
void PiPTVControl::Stopped() {
    mbPendingTalk = false;
    mhPendingAnim = piptv::kNone;
    // Must use the priority HandleAnimEvent set the value with, as that is what identifies the
    // override.
    CamPropertiesManager::ClearPropertyValue(PlayerData::GetCameraLenseID(ViewUniverse()), kCamProperty_FOV, kFovPriority);
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), at(0.0f, 0.0f, 1.0f);
    if (piptv::Alive(mhCharacter)) {
        // A fade time of zero drops the talk weight at once, before its cue is stopped.
        FadeBlender(0.0f, 0.0f);
        StopCue(mhCharacter, kTalkCue);
        StopCue(mhCharacter, kIdleCue);
        gpAPIGameObj->SetPos(mhCharacter, nullptr, &up, &front, &at);
    }
    if (piptv::Alive(mhFrame)) {
        gpAPIGameObj->SetPos(mhFrame, nullptr, &up, &front, &at);
        if (gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(mhFrame, nullptr, false);
    }
    const GameObjHandle manager = PlayerData::GetCameraManager(ViewUniverse());
    // Unregistering goes by priority and layer, not by camera handle, so both must stay equal to
    // those used in Play.
    if (manager != kInvalidGameObjHandle) CameraManager::UnregisterCamera(manager, kCameraPriority, kCameraLayer);
    // This flag is a static shared by the views, so it must not outlive this view's use of the
    // camera.
    PiPManager::smbCameraUsed = false;
}

bool PiPTVControl::ReadLine(const void* data, uint8_t* onTV, GameObjHandle* speaker) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : piptv::kNone;
    // An unknown size (no logic API) is accepted; a known one must reach past the on-TV byte, so
    // at least 25 bytes. On false the outputs are left untouched, and callers must not rely on
    // them.
    if (data == nullptr || (size != piptv::kNone && size < piptv::kLineOnTV + 1)) return false;
    const uint8_t* line = static_cast<const uint8_t*>(data);
    std::memcpy(speaker, line + piptv::kLineSpeaker, sizeof *speaker);
    *onTV = line[piptv::kLineOnTV];
    return true;
}

int32_t PiPTVControl::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : piptv::kNone;
    uint8_t onTV = 0;
    GameObjHandle speaker = kInvalidGameObjHandle;
    // The dialog cases return 1 and end here. A wanted status and a forwarded event the view
    // doesn't use break out of the switch and go on to the base.
    switch (message) {
    case kMsg_DialogLineStart:
        if (GetNextState(0) == kState_UnPrepared || !ReadLine(data, &onTV, &speaker)) return 1;
        // A line without a speaking object counts as the TV character's own, provided it is marked
        // for the TV.
        if (onTV != 0 && (speaker == mhCharacter || speaker == kInvalidGameObjHandle)) Talk();
        return 1;
    case kMsg_DialogLineEnd:
    case kMsg_DialogEnd:  // kMsg_DialogAborted
        if (GetCurrentState(0) != kState_UnPrepared && ReadLine(data, &onTV, &speaker) && onTV != 0) StopTalk();
        return 1;
    case kMsg_PiPTVPlayPendingTalk:
        // Stopped may have cleared the request between the post and its arrival; talk must not
        // start then.
        if (!mbPendingTalk) return 1;
        mbPendingTalk = false;
        Log("talk");
        PlayCue(mhCharacter, kTalkCue, mhPendingAnim, true);
        FadeBlender(kTalkWeight, kTalkFade);
        return 1;
    case kMsg_PiPSetWantedStatus:
        // The payload is a single status byte. A stop request in a state other than Prepared also
        // posts kMsg_PiPStopped, and the base still gets the request itself.
        if (data != nullptr && size != 0 && *static_cast<const uint8_t*>(data) == kStatus_Stopped && GetCurrentState(0) != kState_Prepared)
            trigger::PostSelf(kMsg_PiPStopped);
        break;
    case kMsg_ForwardAnimEvent: {
        // Kind 6 forwards an animation event of the character; the others are the base's.
        if (data == nullptr || (size != piptv::kNone && size < piptv::kForwardBytes)) break;
        uint32_t kind;
        std::memcpy(&kind, static_cast<const uint8_t*>(data) + 4, sizeof kind);
        if (kind != kAnimMsg_Event) break;
        const AnimEvent_MsgData* event = nullptr;
        // The message carries the address of the engine's record, not the record, so the pointer
        // is copied out first and tested before use.
        std::memcpy(&event, static_cast<const uint8_t*>(data) + 8, sizeof event);
        if (event != nullptr && HandleAnimEvent(*event)) return 1;
        break;
    }
    default:
        break;
    }
    return PiPControl::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(PiPTVControl)
