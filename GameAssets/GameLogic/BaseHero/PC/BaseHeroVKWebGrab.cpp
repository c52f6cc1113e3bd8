// The web climb (WebClimb 44), the grab gesture into empty air (GrabNothing 58), the web grab
// and throw on the ground (WebGrab 62, WebThrow 63, WebThrowOut 64) and in the air
// (AerialWebGrab 59, AerialWebThrow 60, AerialWebThrowOut 61), the kick (WebThrowKickObjectIn
// 65, WebThrowKickObject 66), the throw on a target (WebThrowOnTarget 67), the grab ropes, the
// pull of the held object, the throw target and the throw itself, and the removal of the web
// ropes with the web-break effect.
//
// The web grab starts on its input (logic input 42) on the nearest grabbable object (a target
// of type 2 with a mass) within the far grab distance ahead; the kick's combat event throws.
// The two pull nodes of the grab tree play on the body node when the hero's tree has no
// such nodes (one pull then, the one nearer the grab ratio).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/Helper/WebActionMath.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/WebRope.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Carries an object from a web grab through the pull to a throw or kick, with the web climb and
// the web-break effect alongside. The grabs fill mHeldObject, the throw updates refresh
// mThrowTarget and mvThrowDir, and ThrowObjectOnTarget combines the three into one record posted
// to the object. Most steps advance when an animation ends: the two anim-end handlers request the
// next state, while the ground throw asks for its kick from its own update. Several Exit methods
// look at the next state to decide whether the ropes, the held object and the targeting pause are
// handed on or released, so a new transition has to be matched there. The held object is moved by
// messages to it, and these must go out before ClearHeldObject drops the handle.
uint32_t GrabFrame() { return camlog::Frame(); }

constexpr float kGrabPi = 3.14159265f;
constexpr float kGrabDegToRad = 0.017453292f;
// Seconds from the start of the climb during which UpdateWebClimb takes no swing, grab, combo,
// crawl or steering input; the rise itself is not affected.
constexpr float kClimbActionDelay = 0.8f;
constexpr float kThrownLogSeconds = 1.0f;
// These slots serve twice: the Enter methods play them, and the anim-end handlers compare the
// ended animation with GetAnim of the same slot. If a state plays another slot, the matching
// handler has to change too, or the state waits for an end that is not recognised.
constexpr uint32_t kSlotGrabBody = 3, kSlotGrabSource = 6, kSlotClimb = 43, kSlotGrabNothing = 138;
constexpr uint32_t kSlotAerialGrabNear = 139, kSlotAerialGrabFar = 140, kSlotAerialThrow = 141,
                   kSlotAerialThrowOut = 142;
constexpr uint32_t kSlotPullNear = 143, kSlotPullFar = 144, kSlotThrowNear = 145, kSlotThrowFar = 146;
constexpr uint32_t kSlotKickIn = 147, kSlotKick = 148, kSlotKickOut = 149, kSlotThrowOut = 150;
constexpr uint32_t kSlotTargetIn = 151, kSlotTargetOut = 152, kSlotTargetLeft = 153, kSlotTargetRight = 154;
// An entry in the hero's bone table, not a bone index: it has to go through GetBone or IKBonePos
// first.
constexpr uint32_t kHandBoneEntry = 13;

const void* WebBlockData(uint32_t resource) {
    if (gpAPIResource == nullptr || resource == 0xFFFFFFFFu) return nullptr;
    GLParamBlock* block = gpAPIResource->GetParamBlock(resource);
    return block != nullptr ? block->GetData() : nullptr;
}

// Plays `anim` on a node of the hero's tree; false when nothing plays there (no such node or
// no such animation).
bool PlayOnGrabNode(AnimTreeHelper& tree, uint32_t node, uint32_t anim, uint32_t flags, uint8_t transition, float blend) {
    if (anim == 0xFFFFFFFFu) return false;
    tree.Play(node, anim, flags, transition, blend, 0.0f, 1.0f, 1.0f, 3);
    // The outcome is read back from the node instead of being taken from Play. Callers depend on a
    // false result to fall back to the body node, so that a tree without the grab nodes still
    // shows an animation.
    return tree.GetPlaying(node) == anim;
}

bool GrabFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Normalises v, for example (3, 0, 4) with length 5 to (0.6, 0, 0.8). A length of 1e-6 or less,
// NaN or infinity returns the fallback instead; the negated comparison is what catches NaN. The
// fallback is returned as given, so it must already have the length the caller wants.
BXVector3 GrabUnit(BXVector3 v, const BXVector3& fallback) {
    const float len = v.Length();
    if (!(len > 1e-6f) || !std::isfinite(len)) return fallback;
    return v * (1.0f / len);
}

// An invalid handle yields the default-constructed vector and no error, so callers that care
// whether the object exists have to test the handle themselves.
BXVector3 GrabObjPos(GameObjHandle h) {
    BXVector3 pos;
    if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &pos);
    return pos;
}

}  // namespace

void BaseHeroVK::ObjectLogName(GameObjHandle h, char (&out)[64]) {
    // Written first so that the buffer holds a terminated string on the early return too. Longer
    // object names are cut to 63 characters, and an object without a name is logged through its
    // CRC.
    std::snprintf(out, sizeof out, "none");
    if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    const char* n = gpAPIGameObj->GetObjName(h, nullptr);
    if (n != nullptr && n[0] != '\0') {
        std::snprintf(out, sizeof out, "%s", n);
    } else {
        std::snprintf(out, sizeof out, "%s", LogNames::Of(gpAPIGameObj->GetGameObjCRC(h, nullptr)).sz);
    }
}

// ---------------------------------------------------------------------------------------------
// Tuning and small helpers

BaseHeroVK::WebActionTuning BaseHeroVK::GetWebActionTuning() const {
    WebActionTuning t;
    const void* data = WebBlockData(mauiBlocks[0]);
    if (data == nullptr) {
        // The flag is static to the function, so the message appears once per run for all heroes
        // together, not once for each hero.
        static bool logged = false;
        if (!logged) VK_LOG("hero", "%s: no general tuning block, the web actions keep their defaults", LogName());
        logged = true;
        return t;
    }
    const camparams::Reader r(data);
    // The struct's own default is passed as the fallback of each read, so a value the block does
    // not supply keeps its default while the others are still taken. The block is read again at
    // each call; nothing is cached here.
    t.fKickMin = r.F32(WebActionTuning::kOffKickMin, t.fKickMin);
    t.fKickMax = r.F32(WebActionTuning::kOffKickMax, t.fKickMax);
    t.fGrabNear = r.F32(WebActionTuning::kOffGrabNear, t.fGrabNear);
    t.fGrabFar = r.F32(WebActionTuning::kOffGrabFar, t.fGrabFar);
    t.fThrowAngleDeg = r.F32(WebActionTuning::kOffThrowAngle, t.fThrowAngleDeg);
    t.fThrowRange = r.F32(WebActionTuning::kOffThrowRange, t.fThrowRange);
    t.fAerialMin = r.F32(WebActionTuning::kOffAerialMin, t.fAerialMin);
    t.fAerialMax = r.F32(WebActionTuning::kOffAerialMax, t.fAerialMax);
    return t;
}

// Sends to whatever mHeldObject names at this moment and silently does nothing when it is empty.
// Exit methods therefore have to post their release messages before they call ClearHeldObject.
void BaseHeroVK::PostToHeld(uint32_t message, const void* data, uint32_t size) {
    const GameObjHandle held = GetHeldObject();
    if (held == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(held, nullptr, message, const_cast<void*>(data), size, kPostQueue_Auto);
}

// Tells a living held object that the web took hold (1) or let go (0). On the kick path the 0 goes
// out from the kick-in's Enter and Exit and again from the kick's Exit, so a receiver has to
// accept repeated releases.
void BaseHeroVK::PostWebGrabbed(uint8_t on) {
    if (!IsAlive(GetHeldObject())) return;
    PostToHeld(kMsg_WebGrabbed, &on, 1);
    // An enemy takes the landed grab as its web grab (value 2); props ignore it.
    if (on != 0) {
        const uint8_t taken = 2;
        PostToHeld(kMsg_WebGrabWeapon, &taken, 1);
    }
}

// Resetting each handle after its rope is killed makes a second call do nothing, which matters
// because several Exit methods on one path may call this.
void BaseHeroVK::KillGrabRopes() {
    for (GameObjHandle& rope : mahGrabRopes) {
        if (rope != kInvalidGameObjHandle) WebRope::KillRope(rope);
        rope = kInvalidGameObjHandle;
    }
}

// The flag limits this to one stop for each freeze, so the Exit methods can call it without
// knowing whether a freeze frame is running.
void BaseHeroVK::StopFreezeFrame() {
    if (!mbFreezeFrame) return;
    TimeScaleManager::StopTimeScale(mhSelf, 0.0f);
    mbFreezeFrame = false;
}

// Drops the hero's reference and restarts the pull timer that UpdateThrownObjPos eases with. The
// object is told nothing here.
void BaseHeroVK::ClearHeldObject() {
    mHeldObject = TargetInfo();
    mfGrabTimer = 0.0f;
}

BXVector3 BaseHeroVK::HeldObjectPos() const { return GrabObjPos(GetHeldObject()); }

BXVector3 BaseHeroVK::HandPos() const {
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    return IKBonePos(kHandBoneEntry, pos + BXVector3(0.0f, 1.2f, 0.0f));
}

// Gives the hero's facing on the ground plane as a unit vector. When the facing is vertical
// nothing is left after y is removed, and +Z is returned, so callers can use the result as a
// fallback direction without testing it.
BXVector3 BaseHeroVK::FlatFront() const {
    BXVector3 side, up, at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    at.y = 0.0f;
    return GrabUnit(at, BXVector3(0.0f, 0.0f, 1.0f));
}

// Sets the orientation the look helper turns towards; the hero turns only in states whose update
// calls UpdateLook. Height is dropped from dir, and a purely vertical or zero dir keeps the
// present front. A speed of 0 leaves the helper's earlier turn speed in place.
void BaseHeroVK::LookAlong(const BXVector3& dir, float speed) {
    BXVector3 d = dir;
    d.y = 0.0f;
    d = GrabUnit(d, FlatFront());
    BXMatrix3 m;
    m.FromAtAndWantedUp(d, BXVector3(0.0f, 1.0f, 0.0f));
    mLookHelper.SetLookOri(m);
    if (speed > 0.0f && std::isfinite(speed)) mLookHelper.SetLookMaxSpeed(speed, speed);
}

bool BaseHeroVK::GetHeroCameraView(BXMatrix3& frame, BXVector3& pos) {
    const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
    if (gpAPILogic == nullptr || manager == kInvalidGameObjHandle) return false;
    float record[12] = {};
    gpAPILogic->SendMessage(manager, nullptr, kMsg_CameraGetView, record);
    const BXMatrix3 m(record[0], record[1], record[2], record[3], record[4], record[5], record[6], record[7], record[8]);
    // A camera that does not answer leaves the record at zero, so the third row has length 0 and
    // the view is refused. On refusal the outputs stay untouched, and the callers rely on that:
    // they fill in a default frame or position before calling.
    if (!(m.row[2].SquaredLength() > 1e-6f) || !GrabFinite(m.row[0]) || !GrabFinite(m.row[1]) || !GrabFinite(m.row[2])) {
        return false;
    }
    frame = m;
    pos = BXVector3(record[9], record[10], record[11]);
    return true;
}

void BaseHeroVK::ReOrientCamAlong(const BXVector3& dir) {
    const BUVector3 d(dir.x, dir.y, dir.z);
    ReOrientHeroCam(&d, &d, 2.5f, Enums::kCamContext_HeroState);
}

// ---------------------------------------------------------------------------------------------
// WebClimb (44)

void BaseHeroVK::EnterWebClimb(uint32_t) {
    PlayMainAnim(kSlotClimb, 0x10, 2, 0.15f);
    // With gravity off, the velocity written in each update alone decides the rise. ExitWebClimb
    // has to switch gravity on again.
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    SetSafeLinearVelocity(BXVector3());
    mbDoubleJumpAvailable = false;
    mfClimbValue = 25.0f;
    mfCarriedSpeed = 0.0f;
    mfStateTime = 0.0f;
    const float turn = ParamF32(kParam_AirTurnSpeed, 360.0f) * kGrabDegToRad;
    LookAlong(FlatFront(), turn);
    // The climb rises by the climb animation's root motion: its final root offset over its
    // length, as the body's velocity while it plays.
    mvClimbRate = BXVector3();
    BUVector3 final(0.0f, 0.0f, 0.0f);
    BUVector4 rotation;
    const float duration = maAnimTrees[0].GetDuration(kNode_Body);
    if (GetAnim(kSlotClimb) != kNoAnim && gpAPIAnimation != nullptr && duration > 0.0f &&
        gpAPIAnimation->AnimCueGetMoveBoneFinalPosition(kGameObjHandle_Self, nullptr, maAnimTrees[0].GetCueQuery(), &final,
                                                        &rotation) != 0) {
        BXVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
        // The root offset is in the hero's own axes, so it is turned into world space along side,
        // up and at before the division. An offset of 6 up over 1.5 seconds gives 4 units per
        // second straight up for an upright hero.
        mvClimbRate = (side * final.x + up * final.y + at * final.z) * (1.0f / duration);
        // Not set when there is no usable climb animation. An old value does no harm then, because
        // mvClimbRate is zero and UpdateWebClimb gets zero velocity from both of its branches.
        mfClimbDuration = duration;
    }
}

void BaseHeroVK::UpdateWebClimb(float dt) {
    mfStateTime += dt;
    // Written anew each frame. Once the climb's length has passed the hero hangs still, without
    // gravity, until one of the checks below or something else changes the state.
    SetSafeLinearVelocity(mfStateTime < mfClimbDuration ? mvClimbRate : BXVector3());
    if (mfStateTime > kClimbActionDelay) {
        CheckWebSwing(dt, false);
        CheckWebGrabAndCombo(dt);
        if (!CheckAirToCrawl(dt)) UpdateOrientationFromInput(dt, false, true);
    }
    mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
}

void BaseHeroVK::ExitWebClimb(uint32_t) {
    mbZipLand = false;
    for (GameObjHandle& rope : mahClimbRopes) {
        if (rope != kInvalidGameObjHandle) WebRope::KillRope(rope);
        rope = kInvalidGameObjHandle;
    }
    PhysicUtil::SetGravity(0.0f, -35.0f, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// GrabNothing (58)

void BaseHeroVK::EnterGrabNothing(uint32_t) {
    PlayMainAnim(kSlotGrabNothing, 0x18, 1, 0.2f);
    // The gesture's root motion is kept short of a ledge.
    BUVector3 final(0.0f, 0.0f, 0.0f);
    BUVector4 rotation;
    maAnimTrees[0].GetDuration(kNode_Body);
    if (GetAnim(kSlotGrabNothing) != kNoAnim && gpAPIAnimation != nullptr &&
        gpAPIAnimation->AnimCueGetMoveBoneFinalPosition(kGameObjHandle_Self, nullptr, maAnimTrees[0].GetCueQuery(), &final,
                                                        &rotation) != 0) {
        // Only the horizontal part of the root motion counts, since that is what can carry the
        // hero over an edge. The scale below is the allowed share of it: a gesture of 2.0 cut to
        // 1.0 plays at 0.5, and a gesture that stays on the spot keeps 1.
        const float distance = std::sqrt(final.x * final.x + final.z * final.z);
        SetComboMoveByAnimScale(distance > 1e-6f ? ClampMoveDistanceToAvoidFalling(distance) / distance : 1.0f);
    }
    mbInCombat = false;
}

void BaseHeroVK::UpdateGrabNothing(float) { AllowMovementAndCombat(); }

float BaseHeroVK::ClampMoveDistanceToAvoidFalling(float distance) const {
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    const BXVector3 front = FlatFront();
    for (float d = 0.25f; d <= distance + 0.5f; d += 0.25f) {
        PSRayIntersectionOut out;
        const BXVector3 probe = pos + front * d + BXVector3(0.0f, 0.5f, 0.0f);
        if (PhysicUtil::Raycast(probe, BXVector3(0.0f, -1.5f, 0.0f), 0.0f, 1, 0x2000001, mhSelf, out) == 0) {
            return std::clamp(d - 0.5f, 0.0f, distance);
        }
    }
    return distance;
}

void BaseHeroVK::SetComboMoveByAnimScale(float scale) {
    if (!std::isfinite(scale)) scale = 1.0f;
    mvMoveByAnimScale = BXVector3(scale, 1.0f, scale);
    if (gpAPIPhysic != nullptr && maPhysicModules[0] != 0) {
        PSMoveByAnimationParams params;
        // The present parameters are read first and only the scale is replaced, so the module's
        // other settings survive the write. Height keeps the factor 1, which leaves vertical root
        // motion alone.
        gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
        params.vLinearScale = BUVector3(scale, 1.0f, scale);
        gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
    }
}

// Measures to the object passed in, as a straight line that includes the difference in height.
// StartGrabPull turns this length into the grab ratio.
float BaseHeroVK::GetDistanceToOptimalTarget(GameObjHandle object) const {
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    return (GrabObjPos(object) - pos).Length();
}

// ---------------------------------------------------------------------------------------------
// The grab's start (from the combat module)

bool BaseHeroVK::StartWebGrabOn(GameObjHandle object) {
    if (object == kInvalidGameObjHandle || !IsAlive(object)) return false;
    mHeldObject = TargetInfo();
    // The object is recorded before the state is requested because both grab Enter methods read
    // it. Without a bone, CreateWebGrabRope attaches the ropes around the centre of mass instead
    // of the stored offset.
    mHeldObject.mPosHelper.SetObjHandle(object, PositionHelper::kNoBone);
    const uint32_t state = GetCurrentState(0);
    // WebClimb belongs in this list because UpdateWebClimb can start a grab through
    // CheckWebGrabAndCombo while the hero hangs in the air. A state that is not listed leads to
    // the ground grab.
    const bool air = state == kHeroState_Fall || state == kHeroState_Jump || state == kHeroState_JumpOut ||
                     state == kHeroState_DoubleJump || state == kHeroState_WebClimb;
    RequestState(air ? kHeroState_AerialWebGrab : kHeroState_WebGrab);
    return true;
}

void BaseHeroVK::ThrowHeldObject() {
    if (GetHeldObject() == kInvalidGameObjHandle) return;
    ThrowObjectOnTarget(mHeldObject.mPosHelper, GetThrowTarget() != kInvalidGameObjHandle ? &mThrowTarget : nullptr);
    // Tells ExitWebThrow that the object is already on its way, so that it does not release it
    // again and push it down. The held object stays set here; the Exit methods clear it.
    mbThrowReleased = true;
}

// Returns an object only while the grab input is down, so the target list is not walked in other
// frames. An invalid handle means no grab, and StartWebGrabOn accepts it and returns false.
GameObjHandle BaseHeroVK::FindWebGrabCandidate() const {
    if (gpAPIInput == nullptr || gpAPIGameObj == nullptr || !gpAPIInput->IsInputDown(kInput_WebGrab, muiInputChannel)) {
        return kInvalidGameObjHandle;
    }
    BXVector3 side, up, at(0.0f, 0.0f, 1.0f), pos;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    at.y = 0.0f;
    if (at.SquaredLength() > 1e-8f) at *= 1.0f / at.Length();
    // The grabbable objects the target manager knows (interactive objects, type 2) that have
    // a mass.
    constexpr uint32_t kMaxCandidates = 16;
    // The two arrays run in parallel: the index picked from the positions selects the handle. At
    // most 16 suitable objects are considered, in the target manager's order, so a nearer one
    // after the sixteenth is not seen.
    BXVector3 positions[kMaxCandidates];
    GameObjHandle handles[kMaxCandidates];
    uint32_t count = 0;
    const uint32_t targets = TargetManager::GetTargetCount(kGrabTargetType);
    for (uint32_t i = 0; i < targets && count < kMaxCandidates; ++i) {
        const TargetInfo* t = TargetManager::GetTarget(kGrabTargetType, i);
        const GameObjHandle h = t != nullptr ? t->mPosHelper.GetObjHandle() : kInvalidGameObjHandle;
        if (h == kInvalidGameObjHandle || h == mhSelf || gpAPIGameObj->IsKilled(h, nullptr)) continue;
        // Written as a negated comparison so that a mass of zero, a negative mass and NaN are all
        // refused.
        if (gpAPIPhysic == nullptr || !(gpAPIPhysic->GetMass(h, nullptr) > 0.0f)) continue;
        gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &positions[count]);
        handles[count++] = h;
    }
    const int32_t pick = webactions::PickGrabCandidate(pos, at, positions, count, GetWebActionTuning().fGrabFar);
    return pick >= 0 ? handles[pick] : kInvalidGameObjHandle;
}

bool BaseHeroVK::CheckWebGrabAndCombo(float) {
    mCombatFlow.bMoveJustInitiated = false;
    // The web grab's input on a grabbable object ahead, else a combo move.
    if (StartWebGrabOn(FindWebGrabCandidate())) return true;
    return TryCombo(0);
}

int32_t BaseHeroVK::HandleCombatAnimEvents(void* data) {
    if (data == nullptr) return 0;
    // The payload is copied into a local event, so its address need not be aligned for the struct.
    AnimEvent_MsgData event{};
    std::memcpy(&event, data, sizeof event);
    return HandleCombatFlowAnimEvent(event);
}

int32_t BaseHeroVK::HandleCombatMessages(uint32_t message, void* data) {
    // The combat flow sees each message first, and what it handles does not reach the switch
    // below. A result of 1 means the message was consumed.
    if (HandleCombatFlowMessage(message, data) != 0) return 1;
    switch (message) {
        case kMsg_PromptClosed:
            mbPromptClosed = true;
            return 1;
        case kMsg_DisableMainAbility: {
            // A message without data reads as 0, which allows the main ability; the depleted
            // message below reads as not depleted in the same case and does nothing.
            uint8_t off = 0;
            if (data != nullptr) std::memcpy(&off, data, 1);
            mbMainAbilityAllowed = off == 0;
            return 1;
        }
        case kMsg_SpecialAbilityChanged: {
            uint8_t depleted = 0;
            if (data != nullptr) std::memcpy(&depleted, data, 1);
            if (depleted != 0) HandleMainAbilityDepleted();
            return 1;
        }
        case kMsg_WebBreak:
            CheckFXWebBreak();
            return 1;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// The pull that starts both grabs

bool BaseHeroVK::StartGrabPull(uint32_t bodySlot, uint32_t fadeFlags, uint32_t nearSlot, uint32_t farSlot) {
    PostWebGrabbed(1);
    const WebActionTuning tuning = GetWebActionTuning();
    // The ratio places the distance between the near and far grab distances. It is used twice: as
    // the weight of the blender and for the common pull length below.
    mfGrabRatio = webactions::GrabRatio(GetDistanceToOptimalTarget(GetHeldObject()), tuning.fGrabNear, tuning.fGrabFar);
    PlayMainAnim(bodySlot, 0, 2, 0.2f);
    maAnimTrees[0].BlenderSetFade(kBlender_GrabDistance, mfGrabRatio, 0.0f, fadeFlags);
    const bool nearPlays = PlayOnGrabNode(maAnimTrees[0], kNode_GrabNear, GetAnim(nearSlot), 0x18, 0, 0.0f);
    const bool farPlays = PlayOnGrabNode(maAnimTrees[0], kNode_GrabFar, GetAnim(farSlot), 8, 0, 0.0f);
    const float dNear = nearPlays ? maAnimTrees[0].GetDuration(kNode_GrabNear) : 0.0f;
    const float dFar = farPlays ? maAnimTrees[0].GetDuration(kNode_GrabFar) : 0.0f;
    // The pull's length lies between the lengths of the two clips by the same ratio: 0.4 s near
    // and 0.8 s far at ratio 0.25 give 0.5 s. Each node's speed is then worked out from its own
    // length and this common one, so the blended clips belong to one pull.
    mfPullDuration = dNear + (dFar - dNear) * mfGrabRatio;
    if (nearPlays) maAnimTrees[0].SetSpeed(kNode_GrabNear, webactions::PullNodeSpeed(dNear, mfPullDuration));
    if (farPlays) maAnimTrees[0].SetSpeed(kNode_GrabFar, webactions::PullNodeSpeed(dFar, mfPullDuration));
    // False means that neither pull node plays. The caller then has to play a body animation of
    // its own, because the end of an animation is what moves the grab on to the throw.
    return nearPlays || farPlays;
}

// ---------------------------------------------------------------------------------------------
// WebGrab (62), WebThrow (63), WebThrowOut (64)

void BaseHeroVK::EnterWebGrab(uint32_t) {
    // The handles are only forgotten, not killed: the Exit methods that end an earlier grab have
    // already killed its ropes. CreateWebGrabRope fills them again later in the grab.
    mahGrabRopes[0] = mahGrabRopes[1] = kInvalidGameObjHandle;
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    const BXVector3 object = HeldObjectPos();
    BXVector3 to = object - pos;
    to.y = 0.0f;
    to = GrabUnit(to, FlatFront());
    BXMatrix3 m;
    m.FromAtAndWantedUp(to, BXVector3(0.0f, 1.0f, 0.0f));
    // The ground grab turns the hero to the object at once. The look helper gets the same
    // orientation, otherwise UpdateLook would turn him back towards its earlier one.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &m.row[1], &m.row[2], nullptr);
    mLookHelper.SetLookOri(m);
    SetSafeLinearVelocity(BXVector3());
    if (!StartGrabPull(kSlotGrabBody, 0x400000, kSlotPullNear, kSlotPullFar)) {
        // No grab tree in the data: the grab body alone is the pull (its end ends the pull).
        PlayMainAnim(kSlotGrabBody, 0x18, 2, 0.2f);
        mfPullDuration = maAnimTrees[0].GetDuration(kNode_Body);
    }
    PostToHeld(kMsg_WebGrabBegin);
    PostToHeld(kMsg_WebGrabHold);
    mbGrabRopesMade = false;
    mvGrabStart = pos;
    mfStateTime = 0.0f;
    mfGrabTimer = 0.0f;
    char name[64];
    ObjectLogName(GetHeldObject(), name);
    VK_LOG("hero", "F%u %s grab %s ratio %.2f", GrabFrame(), LogName(), name, double(mfGrabRatio));
}

void BaseHeroVK::UpdateWebGrab(float dt) {
    mfStateTime += dt;
    mfGrabTimer += dt;
    // The object is not moved until CreateWebGrabRope has run. The timer above counts from the
    // start of the state, though, so the easing is already part of the way along when the pull
    // begins.
    if (mbGrabRopesMade && mfStateTime > 0.0f) UpdateThrownObjPos(dt);
    SetSafeLinearVelocity(BXVector3());
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
}

void BaseHeroVK::ExitWebGrab(uint32_t next) {
    if (IsAlive(GetHeldObject())) {
        PostToHeld(kMsg_WebGrabEndA);
        PostToHeld(kMsg_WebGrabEndB);
        PostToHeld(kMsg_WebGrabDrop);
    }
    // Going on to the throw keeps the held object, the ropes and the running pull timer, since
    // UpdateWebThrow carries on the same pull. Any other next state is an interruption and
    // releases everything below, with the message before the handle is cleared.
    if (next == kHeroState_WebThrow) return;
    StopFreezeFrame();
    PostWebGrabbed(0);
    ClearHeldObject();
    mucWebGrabPhase = 0;
    KillGrabRopes();
}

void BaseHeroVK::EnterWebThrow(uint32_t) {
    const bool nearPlays = PlayOnGrabNode(maAnimTrees[0], kNode_GrabNear, GetAnim(kSlotThrowNear), 0x18, 1, 0.2f);
    PlayOnGrabNode(maAnimTrees[0], kNode_GrabFar, GetAnim(kSlotThrowFar), 8, 1, 0.2f);
    if (!nearPlays) PlayMainAnim(kSlotThrowNear, 0x18, 1, 0.2f);
    PostToHeld(kMsg_WebThrowBegin);
    // Cleared on entry so that ExitWebThrow can tell whether ThrowHeldObject ran during this
    // throw.
    mbThrowReleased = false;
    mThrowTarget = TargetInfo();
    // Whichever state ends the chain has to lift this pause. ExitWebThrow leaves it on for the
    // kick-in and the throw on a target; the kick-in leaves it on for the kick; the kick and the
    // throw on a target lift it in their own Exit methods.
    TargetManager::Pause(true, 5);
    FixeLookUpToWorldUp();
    mfStateTime = 0.0f;
}

void BaseHeroVK::UpdateWebThrow(float dt) {
    mfStateTime += dt;
    mfGrabTimer += dt;
    AcquireTargetForWebThrow(dt);
    UpdateThrownObjPos(dt);
    // Requested on each update, so the state lasts only until the request is granted. Because the
    // target search runs first, the kick-in starts with a fresh mThrowTarget and mvThrowDir.
    RequestState(kHeroState_WebThrowKickObjectIn);
    SetSafeLinearVelocity(BXVector3());
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}

void BaseHeroVK::ExitWebThrow(uint32_t next) {
    maAnimTrees[0].BlenderSetFade(kBlender_GrabDistance, 0.0f, 0.0f, 0);
    // The two states named here go on using the held object, the freeze frame and the pause. For
    // other states the grab ends: an object that was not thrown is let go and pushed downwards so
    // that it does not hang in the air.
    if (next != kHeroState_WebThrowOnTarget && next != kHeroState_WebThrowKickObjectIn) {
        TargetManager::Pause(false, 5);
        StopFreezeFrame();
        if (!mbThrowReleased) {
            PostWebGrabbed(0);
            const BXVector3 down(0.0f, -10.0f, 0.0f);
            PostToHeld(kMsg_PushHeldObject, &down, 12);
        }
        ClearHeldObject();
    }
    mucWebGrabPhase = 0;
    // The throw on a target keeps the ropes and kills them in its own Exit. On the way to the kick
    // they go here, which is why the kick states do not touch them.
    if (next != kHeroState_WebThrowOnTarget) KillGrabRopes();
}

void BaseHeroVK::EnterWebThrowOut(uint32_t) {
    if (!PlayOnGrabNode(maAnimTrees[0], kNode_GrabNear, GetAnim(kSlotThrowOut), 0x18, 0, 0.0f)) {
        PlayMainAnim(kSlotThrowOut, 0x18, 0, 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// AerialWebGrab (59), AerialWebThrow (60), AerialWebThrowOut (61)

void BaseHeroVK::EnterAerialWebGrab(uint32_t) {
    mahGrabRopes[0] = mahGrabRopes[1] = kInvalidGameObjHandle;
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    const BXVector3 object = HeldObjectPos();
    LookAlong(object - pos, 0.0f);
    SetSafeLinearVelocity(BXVector3());
    // Unlike on the ground, the far clip's end is not handled in the air:
    // HandleAerialWebGrabAnimEnd waits for the near clip. The fallback therefore plays the near
    // clip on the body.
    if (!StartGrabPull(kSlotGrabSource, 0, kSlotAerialGrabNear, kSlotAerialGrabFar)) {
        PlayMainAnim(kSlotAerialGrabNear, 0x18, 2, 0.2f);
    }
    PostToHeld(kMsg_WebGrabBegin);
    PostToHeld(kMsg_WebGrabHold);
    mbGrabRopesMade = false;
    mfGrabTimer = 0.0f;
}

void BaseHeroVK::UpdateAerialWebGrab(float dt) {
    mfGrabTimer += dt;
    if (mbGrabRopesMade) UpdateThrownObjPos(dt);
    SetSafeLinearVelocity(BXVector3());
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}

void BaseHeroVK::ExitAerialWebGrab(uint32_t next) {
    PostToHeld(kMsg_WebGrabEndA);
    PostToHeld(kMsg_WebGrabEndB);
    PostToHeld(kMsg_WebGrabDrop);
    // The aerial throw goes on with the same object, ropes and pull timer, so they are released
    // only for other next states.
    if (next == kHeroState_AerialWebThrow) return;
    StopFreezeFrame();
    PostWebGrabbed(0);
    ClearHeldObject();
    KillGrabRopes();
}

void BaseHeroVK::EnterAerialWebThrow(uint32_t) {
    PlayMainAnim(kSlotAerialThrow, 0x18, 1, 0.2f);
    PostToHeld(kMsg_WebThrowBegin);
    PostToHeld(kMsg_WebGrabHold);
    mThrowTarget = TargetInfo();
    TargetManager::Pause(true, 5);
    // Kept from the moment of entry: UpdateAerialWebThrow measures the direction to a new target
    // from this point.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &mvThrowStartPos);
    FixeLookUpToWorldUp();
}

void BaseHeroVK::UpdateAerialWebThrow(float dt) {
    mfGrabTimer += dt;
    UpdateThrownObjPos(dt);
    const GameObjHandle before = GetThrowTarget();
    AcquireTargetForWebThrow(dt);
    // The look is set again only when the target changes, so a steady target does not restart the
    // turn each frame.
    if (GetThrowTarget() != kInvalidGameObjHandle && GetThrowTarget() != before) {
        LookAlong(mThrowTarget.mPosHelper.GetPos() - mvThrowStartPos, 0.0f);
    }
    mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
    SetSafeLinearVelocity(BXVector3());
}

void BaseHeroVK::ExitAerialWebThrow(uint32_t next) {
    // In the air the throw happens on leaving the state, whatever comes next, so an interrupted
    // throw still sends the object off. Message and rope removal follow because the throw needs
    // the held object; the throw-out state keeps the handle and drops it in its own Exit.
    ThrowObjectOnTarget(mHeldObject.mPosHelper, GetThrowTarget() != kInvalidGameObjHandle ? &mThrowTarget : nullptr);
    mbHoldingForThrow = false;
    PostWebGrabbed(0);
    KillGrabRopes();
    if (next != kHeroState_AerialWebThrowOut) {
        PostToHeld(kMsg_WebGrabDrop);
        ClearHeldObject();
    }
}

void BaseHeroVK::EnterAerialWebThrowOut(uint32_t) {
    PlayMainAnim(kSlotAerialThrowOut, 0x18, 1, 0.2f);
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    BXVector3 dir;
    if (GetThrowTarget() != kInvalidGameObjHandle) {
        dir = mThrowTarget.mPosHelper.GetPos() - pos;
    } else {
        dir = mvThrowDir;
        dir.y = 0.0f;
        // The factor 25 gives this direction a length, as the vector to a real target has one.
        // LookAlong normalises it away again; the camera call receives it as it is.
        dir = GrabUnit(dir, FlatFront()) * 25.0f;
    }
    LookAlong(dir, 0.0f);
    ReOrientCamAlong(dir);
}

void BaseHeroVK::UpdateAerialWebThrowOut(float dt) { mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false); }

void BaseHeroVK::ExitAerialWebThrowOut(uint32_t) {
    PostToHeld(kMsg_WebGrabDrop);
    ClearHeldObject();
    TargetManager::Pause(false, 5);
    mvExitVelocity = BXVector3(0.0f, -20.0f, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// WebThrowKickObjectIn (65), WebThrowKickObject (66)

void BaseHeroVK::EnterWebThrowKickObjectIn(uint32_t) {
    PostToHeld(kMsg_KickObjectIn);
    // The web lets go before the upward push, but mHeldObject stays set: the kick still needs the
    // object for its approach and for the throw.
    PostWebGrabbed(0);
    const BXVector3 up(0.0f, 4.0f, 0.0f);
    PostToHeld(kMsg_PushHeldObject, &up, 12);
    PlayMainAnim(kSlotKickIn, 0x1A, 24, 0.0f);
}

void BaseHeroVK::UpdateWebThrowKickObjectIn(float dt) { AcquireTargetForWebThrow(dt); }

void BaseHeroVK::ExitWebThrowKickObjectIn(uint32_t next) {
    StopFreezeFrame();
    if (next != kHeroState_WebThrowKickObject) TargetManager::Pause(false, 5);
    PostWebGrabbed(0);
}

void BaseHeroVK::EnterWebThrowKickObject(uint32_t) {
    mfAirTime = 0.0f;
    mbAirControlForce = true;
    mvAirControlForce = BXVector3();
    PlayMainAnim(kSlotKick, 0x18, 1, 0.1f);
    mvKickPoint = HeldObjectPos();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &mvKickStart);
    if (gpAPIPhysic != nullptr && maPhysicModules[3] != 0) {
        // The kick's positioning module holds the hero where it stands until the kick animation
        // plays: an unset target would pull the body to the world's origin.
        PSFollowPositionParams follow;
        follow.vTarget = BUVector3(mvKickStart.x, mvKickStart.y, mvKickStart.z);
        gpAPIPhysic->ModuleSetParams(maPhysicModules[3], &follow);
    }
    mfKickDuration = maAnimTrees[0].GetDuration(kNode_Body);
    // The length is a divisor for the turn speed here and for the progress in the update. A
    // missing clip would give 0, so half a second is used instead.
    if (!(mfKickDuration > 0.0f) || !std::isfinite(mfKickDuration)) mfKickDuration = 0.5f;
    mfKickTime = 0.0f;
    // The line to the object, 1.2 beyond it: the environment first sends the hero back to Idle.
    BXVector3 ray = mvKickPoint - mvKickStart;
    // The ray runs past the object so that a wall just behind it is found as well: with the object
    // 4.0 away the ray is 5.2 long.
    ray += GrabUnit(ray, FlatFront()) * 1.2f;
    PSRayIntersectionOut out;
    if (PhysicUtil::Raycast(mvKickStart, ray, 0.0f, 1, 0x2000001, mhSelf, out) != 0) {
        if (out.hObject == 0xFFFFFFFFu) {
            // Returns before the collision message and the look are set up. The clean-up of what
            // was already started, such as the air control flag and the targeting pause, is left
            // to ExitWebThrowKickObject.
            RequestState(kHeroState_Idle);
            return;
        }
        // The ray met an object, so the hero aims for the point where it was hit rather than for
        // the object's origin.
        mvKickPoint = BXVector3(out.vPoint.x, out.vPoint.y, out.vPoint.z);
    }
    // Where the object will be when the kick lands.
    const GameObjHandle held = GetHeldObject();
    BUVector3 v(0.0f, 0.0f, 0.0f);
    BXVector3 a;
    if (gpAPIPhysic != nullptr && held != kInvalidGameObjHandle) {
        gpAPIPhysic->GetLinearVelocity(held, nullptr, v);
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(held, nullptr, params);
        float mass = gpAPIPhysic->GetMass(held, nullptr);
        // Keeps the division below from blowing up: a body with a mass near 0 is treated as one of
        // 100.
        if (mass < 0.01f) mass = 100.0f;
        a = BXVector3(params.vGravity.x, params.vGravity.y, params.vGravity.z) * (1.0f / mass);
    }
    mvKickPoint = webactions::PredictKickPoint(mvKickPoint, BXVector3(v.x, v.y, v.z), a, mfKickDuration);
    PostToHeld(kMsg_AddNoCollisionFlags);  // the kick's start (kMsg_KickObjectStart)
    PostToHeld(kMsg_WebGrabHold);
    BXVector3 look;
    // The order of preference is the chosen target, then the throw direction, then the hero's own
    // front. Both the camera and the hero's turn use the result.
    if (GetThrowTarget() != kInvalidGameObjHandle) {
        look = mThrowTarget.mPosHelper.GetPos() - mvKickPoint;
    } else if (mvThrowDir.SquaredLength() > 1e-6f) {
        look = mvThrowDir;
    } else {
        look = FlatFront();
    }
    ReOrientCamAlong(look);
    // Fast enough for half a turn within the kick: a kick of 0.5 s gives about 6.28 radians per
    // second, so the hero faces the throw in time even from the opposite direction.
    const float speed = kGrabPi / mfKickDuration;
    LookAlong(look, speed);
    mLookHelper.SetLookZone(speed, speed);
}

void BaseHeroVK::UpdateWebThrowKickObject(float dt) {
    mfKickTime += dt;
    UpdateGroundDetection();
    // True only while the kick clip itself plays. Its end puts the kick-out clip in its place, and
    // from then on the player steers through the other branch. The second test keeps a missing
    // kick animation from matching an empty node.
    if (maAnimTrees[0].GetPlaying(kNode_Body) == GetAnim(kSlotKick) && GetAnim(kSlotKick) != kNoAnim) {
        // Clamped so that the hero stays at the kick point if the clip outlasts the measured
        // length.
        const float u = std::clamp(mfKickTime / mfKickDuration, 0.0f, 1.0f);
        const BXVector3 target = mvKickStart + (mvKickPoint - mvKickStart) * MathUtil::DoCubicSmoothing(u, 0.5f, 0.5f, 0.0f, 1.0f);
        if (gpAPIPhysic != nullptr && maPhysicModules[3] != 0) {
            // The positioning module follows the point.
            PSFollowPositionParams follow;
            follow.vTarget = BUVector3(target.x, target.y, target.z);
            gpAPIPhysic->ModuleSetParams(maPhysicModules[3], &follow);
        }
    } else {
        UpdateOrientationFromInput(dt, false, true);
        UpdateAirControlFromInput(dt);
    }
    mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
}

void BaseHeroVK::ExitWebThrowKickObject(uint32_t) {
    mbAirControlForce = false;
    StopFreezeFrame();
    TargetManager::Pause(false, 5);
    // The messages go to a living object only, while the handle is cleared in either case, after
    // them.
    if (IsAlive(GetHeldObject())) {
        PostWebGrabbed(0);
        PostToHeld(kMsg_RemoveNoCollisionFlags);  // the kick's end (kMsg_KickObjectEnd)
        PostToHeld(kMsg_WebGrabDrop);
    }
    ClearHeldObject();
    mvExitVelocity = GetSafeLinearVelocity();
}

// ---------------------------------------------------------------------------------------------
// WebThrowOnTarget (67)

void BaseHeroVK::EnterWebThrowOnTarget(uint32_t) {
    mbHoldingForThrow = true;
    mbThrowTurning = false;
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    const BXVector3 front = FlatFront();
    const bool hasTarget = GetThrowTarget() != kInvalidGameObjHandle;
    const BXVector3 fallback = mvThrowDir.SquaredLength() > 1e-6f ? mvThrowDir : front;
    // Without a target a point 10 units along the throw direction takes its place, so the angle
    // below is worked out the same way in both cases.
    const BXVector3 t = hasTarget ? mThrowTarget.mPosHelper.GetPos() : pos + fallback * 10.0f;
    BXVector3 d = t - pos;
    d.y = 0.0f;
    const BXVector3 look = GrabUnit(hasTarget ? d : fallback, front);
    LookAlong(look, 0.0f);
    ReOrientCamAlong(look);
    // The signed angle about up from D to the front.
    const BXVector3 dn = GrabUnit(d, front);
    // The sign tells the side: with the front along +Z, a target towards +X gives -90 degrees and
    // the right-hand slot, one towards -X gives +90 and the left. Straight ahead is 0 and takes
    // the right-hand slot too.
    const float a = std::atan2(dn.Cross(front).y, dn.x * front.x + dn.z * front.z);
    const uint32_t slot = a > 0.0f ? kSlotTargetLeft : kSlotTargetRight;
    float turn = 0.0f, remainder = 0.0f, blend = 0.0f;
    webactions::ThrowOnTargetTurn(a, &turn, &remainder, &blend);
    if (turn != 0.0f) {
        const float c = std::cos(turn), s = std::sin(turn);
        // Turns the front about the vertical axis: from +Z, a turn of +90 degrees gives +X. This
        // replaces the look set above.
        mvThrowTurnTarget = BXVector3(front.x * c + front.z * s, 0.0f, -front.x * s + front.z * c);
        LookAlong(mvThrowTurnTarget, 0.0f);
        // UpdateWebThrowOnTarget runs the look helper only with this flag, so with a turn of 0 the
        // hero keeps his facing and only the blended clips aim.
        mbThrowTurning = true;
    }
    maAnimTrees[0].BlenderSetFade(kBlender_ThrowAngle, blend, 0.0f, 0);
    if (!PlayOnGrabNode(maAnimTrees[0], kNode_GrabFar, GetAnim(slot), 0, 8, 0.0f)) PlayMainAnim(slot, 0x18, 8, 0.0f);
    PlayOnGrabNode(maAnimTrees[0], kNode_GrabNear, GetAnim(kSlotTargetIn), 0, 24, 0.0f);
    const float duration = maAnimTrees[0].GetDuration(kNode_GrabFar);
    // Half a turn over the clip's length; when the node reports no length, pi radians per second
    // is used and the division is avoided.
    const float speed = duration > 0.0f ? kGrabPi / duration : kGrabPi;
    mLookHelper.SetLookMaxSpeed(speed, speed);
    mLookHelper.SetLookZone(speed, speed);
}

void BaseHeroVK::UpdateWebThrowOnTarget(float dt) {
    // Until the flag is cleared the object is put at the hand each frame, and after that nothing
    // here holds it. The position goes out with SendMessage, not with the posted message the pull
    // uses.
    if (!mbHoldingForThrow) return;
    if (mbThrowTurning) mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
    const BXVector3 hand = HandPos();
    if (gpAPILogic != nullptr && GetHeldObject() != kInvalidGameObjHandle) {
        BXVector3 at = hand;
        gpAPILogic->SendMessage(GetHeldObject(), nullptr, kMsg_SetHeldObjectPos, &at);
    }
}

void BaseHeroVK::ExitWebThrowOnTarget(uint32_t) {
    TargetManager::Pause(false, 5);
    PostWebGrabbed(0);
    KillGrabRopes();
}

// ---------------------------------------------------------------------------------------------
// Animation ends

int32_t BaseHeroVK::HandleGrabAnimEnd(void* data) {
    auto* end = static_cast<AnimCueEnd_MsgData*>(data);
    if (end == nullptr || end->hResource == kNoAnim) return 0;
    const uint32_t anim = end->hResource, state = GetCurrentState(0);
    // The end of the near pull is consumed in any state, but the far pull and the grab body count
    // only during the ground grab; elsewhere they fall through to the tests below. Whichever of
    // them ends first in WebGrab starts the throw.
    if (anim == GetAnim(kSlotPullNear) || (anim == GetAnim(kSlotPullFar) && state == kHeroState_WebGrab) ||
        (anim == GetAnim(kSlotGrabBody) && state == kHeroState_WebGrab)) {
        if (state == kHeroState_WebGrab) RequestState(kHeroState_WebThrow);
        return 1;
    }
    if (anim == GetAnim(kSlotThrowNear)) {
        // The state is tested but 1 is returned regardless, so a clip that ends late, after an
        // interruption, is consumed without dragging the hero back into the chain.
        if (state == kHeroState_WebThrow) RequestState(kHeroState_WebThrowOut);
        return 1;
    }
    if (anim == GetAnim(kSlotKickIn)) {
        if (state == kHeroState_WebThrowKickObjectIn) RequestState(kHeroState_WebThrowKickObject);
        return 1;
    }
    if (anim == GetAnim(kSlotKick)) {
        if (state != kHeroState_WebThrowKickObject) return 1;
        // Continues on the node whose clip just ended. With the kick clip gone,
        // UpdateWebThrowKickObject stops moving the hero to the kick point, and the end of the
        // kick-out clip leads to Fall.
        AnimTreeHelper::Play(end, GetAnim(kSlotKickOut), 0x18, 24, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 0);
        SetSafeLinearVelocity(mvExitVelocity);
        return 1;
    }
    if (anim == GetAnim(kSlotKickOut)) {
        RequestState(kHeroState_Fall);
        return 1;
    }
    if (anim == GetAnim(kSlotTargetIn)) {
        AnimTreeHelper::Play(end, GetAnim(kSlotTargetOut), 0x18, 24, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        return 1;
    }
    if (anim == GetAnim(kSlotThrowOut) || anim == GetAnim(kSlotTargetOut) || anim == GetAnim(kSlotGrabNothing)) {
        RequestState(kHeroState_Idle);
        return 1;
    }
    return 0;
}

int32_t BaseHeroVK::HandleAerialWebGrabAnimEnd(void* data) {
    auto* end = static_cast<AnimCueEnd_MsgData*>(data);
    if (end == nullptr || end->hResource == kNoAnim) return 0;
    const uint32_t anim = end->hResource;
    if (anim == GetAnim(kSlotAerialGrabNear)) {
        RequestState(kHeroState_AerialWebThrow);
        return 1;
    }
    if (anim == GetAnim(kSlotAerialThrow)) {
        RequestState(kHeroState_AerialWebThrowOut);
        return 1;
    }
    if (anim == GetAnim(kSlotAerialThrowOut)) {
        // The perch helper is brought up to date first because the landing check follows at once;
        // if no perch is taken, the hero falls.
        UpdatePerchHelper(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_ScaledLimited) : 0.0f);
        if (!CheckLandToPerch(-1.0f)) RequestState(kHeroState_Fall);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Ropes, pull, target and throw

void BaseHeroVK::CreateWebGrabRope(WebRopeData& data) {
    const GameObjHandle held = GetHeldObject();
    if (held == kInvalidGameObjHandle) return;
    uint32_t hands[2] = {PositionHelper::kNoBone, PositionHelper::kNoBone};
    if (gpAPI3dObj != nullptr) {
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t b = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kWebGrabHandBones[i]);
            // A failed bone search has its own marker, which must be translated into the one the
            // position helper knows.
            hands[i] = b == 0xFFFFFFFFu ? PositionHelper::kNoBone : b;
        }
    }
    BXVector3 attach = mHeldObject.mPosHelper.GetOffset();
    if (mHeldObject.mPosHelper.GetBoneIndex() == PositionHelper::kNoBone && gpAPIPhysic != nullptr) {
        BUVector3 com(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->GetCenterOfMassLocal(held, nullptr, com);
        attach = BXVector3(com.x, com.y, com.z);
    }
    BUVector3 centre(0.0f, 0.0f, 0.0f);
    float radius = 0.0f;
    if (gpAPI3dObj != nullptr) gpAPI3dObj->GetBSphere(held, nullptr, &centre, &radius);
    BXVector3 side(1.0f, 0.0f, 0.0f), up, at, pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    const uint32_t mid = GetBone(kHandBoneEntry);
    for (uint32_t i = 0; i < 2; ++i) {
        // The first hand's rope ends on one side of the attachment point and the second's on the
        // other, so the two do not meet. With a bounding radius of 0.5 they land at -0.15 to -0.05
        // and at 0.05 to 0.15 across, and up to 0.05 higher or lower.
        const float lo = i == 0 ? -0.3f : 0.1f, hi = i == 0 ? -0.1f : 0.3f;
        const float across = MathUtil::RandNbrf(lo * radius, hi * radius);
        const float lift = MathUtil::RandNbrf(-0.1f * radius, 0.1f * radius);
        const BXVector3 end = attach + side * across + BXVector3(0.0f, lift, 0.0f);
        // Each rope gets its own copy of the template, so the settings of one hand do not reach
        // the other or the caller's data.
        WebRopeData rope = data;
        rope.Start.SetObjHandle(mhSelf, hands[i]);
        rope.End.Init(held, PositionHelper::kNoBone, &end, Enums::PositionOffsetType_e(2), nullptr);
        rope.uiFlags = uint8_t(rope.uiFlags | 0x11);
        rope.fBezierTension = 1.0f;
        rope.Mid2.Init(mhSelf, mid == kNoBone ? PositionHelper::kNoBone : mid, &end, Enums::PositionOffsetType_e(0), nullptr);
        rope.fStretchSpeed = 2.0f;
        rope.Mid1.SetObjHandle(mhSelf, hands[i]);
        // A rope still in this slot is killed before its handle is overwritten; otherwise nothing
        // would be left to remove it by.
        if (mahGrabRopes[i] != kInvalidGameObjHandle) WebRope::KillRope(mahGrabRopes[i]);
        mahGrabRopes[i] = WebRope::CreateRope(&rope, false);
    }
    // From here on the grab updates start to pull the object.
    mbGrabRopesMade = true;
}

void BaseHeroVK::UpdateThrownObjPos(float) {
    if (GetHeldObject() == kInvalidGameObjHandle) return;
    const BXVector3 b = HandPos(), o = HeldObjectPos();
    BXVector3 d = b - o;
    // The pull raises the object but does not lower it: an object 3.0 high with the hand at 1.5
    // comes closer at its own height.
    if (d.y < 0.0f) d.y = 0.0f;
    // The eased share applies to the distance that is left now, not to the one at the start of the
    // grab. At a share of 0.5 an object 4 units away is sent to 2 units from the hand.
    const BXVector3 p = o + d * webactions::PullEase(mfGrabTimer);
    PostToHeld(kMsg_SetHeldObjectPos, &p, 12);
}

// Refreshes both the throw direction and the target. A stick pushed beyond 0.1 gives the direction
// and a cone of 30 degrees; otherwise the direction stays zero, the cone is 0 and
// GetBestWebThrowTarget fills the direction in from the camera. ThrowObjectOnTarget later uses
// that direction when there is no target.
void BaseHeroVK::AcquireTargetForWebThrow(float) {
    float angle = 0.0f;
    mvThrowDir = BXVector3();
    if (gpAPIInput != nullptr && (std::fabs(gpAPIInput->GetInput(kInputMoveX, muiInputChannel)) > 0.1f ||
                                  std::fabs(gpAPIInput->GetInput(kInputMoveY, muiInputChannel)) > 0.1f)) {
        float m = 0.0f;
        mvThrowDir = GetInputDirectionRelativeToCam(&m);
        angle = 0.523599f;
    }
    TargetInfo* target = GetBestWebThrowTarget(angle);
    if (target == nullptr) {
        // A search without a result also drops the target found earlier, so releasing at that
        // moment throws straight ahead. An unchanged target keeps its stored copy.
        mThrowTarget = TargetInfo();
    } else if (target->mPosHelper.GetObjHandle() != GetThrowTarget()) {
        mThrowTarget = *target;
    }
}

TargetInfo* BaseHeroVK::GetBestWebThrowTarget(float angle) {
    TargetManagerInitData& global = TargetManager::GetGlobalParams();
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    if (mvThrowDir.SquaredLength() <= 1e-6f) {
        BXMatrix3 frame;
        // Used if the camera gives no view: a camera 6 units behind along Z makes the difference
        // (0, 0, 6) and the direction +Z. A successful call overwrites it with the real position.
        BXVector3 from = pos - BXVector3(0.0f, 0.0f, 6.0f);
        GetHeroCameraView(frame, from);
        BXVector3 d = pos - from;
        d.y = 0.0f;
        mvThrowDir = GrabUnit(d, FlatFront());
    }
    const WebActionTuning tuning = GetWebActionTuning();
    const float range = mfWebThrowRange > 0.0f ? mfWebThrowRange : tuning.fThrowRange;
    // These settings are kept in the target manager and not passed with the search, so they are
    // written afresh before each one. The held object is excluded, otherwise it could be chosen as
    // its own target.
    global.hSearcher = mhSelf;
    global.vDirectionOverride = mvThrowDir;
    global.vOriginOffset = BXVector3(0.0f, 1.0f, 0.0f);
    global.hExcluded = GetHeldObject();
    global.uiWord2 = 1;
    TargetManagerGroupData* group = TargetManager::GetGroupParams(3);
    if (group != nullptr) {
        group->fMaxDistance = range;
        group->fReferenceDistance = 100.0f;
        // A huge angle is a marker for the tuned throw angle. AcquireTargetForWebThrow passes 0 or
        // about 0.52, so its cone is used as given.
        group->fConeAngle = angle >= 3.0e37f ? tuning.fThrowAngleDeg * kGrabDegToRad : angle;
        group->uiScoringFlags = 2;
    }
    BXVector3 dir = mvThrowDir;
    dir.y = 0.0f;
    dir = GrabUnit(dir, FlatFront());
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    TargetInfo* found = TargetManager::FindTargetToMatchInput(3, dir, kInvalidGameObjHandle, range * 3.0f, &up, 0, 1,
                                                              1, nullptr);
    UpdateTargetManager(GetCurrentState(0));
    return found;
}

float BaseHeroVK::GetThrowObjectWantedDirAndSpeed(const BXVector3& from, const BXVector3& to, float vmin, float vmax,
                                                  BXVector3& velocity, const BXVector3& gravity) {
    return webactions::ThrowSpeedSearch(from, to, vmin, vmax, velocity, gravity);
}

void BaseHeroVK::ThrowObjectOnTarget(const PositionHelper& held, const TargetInfo* target) {
    const GameObjHandle object = held.GetObjHandle();
    if (object == kInvalidGameObjHandle) return;
    const BXVector3 o = GrabObjPos(object);
    BXVector3 hero;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &hero);
    const bool hasTarget = target != nullptr && target->mPosHelper.GetObjHandle() != kInvalidGameObjHandle;
    // The point aimed at without a target: 20 units from the object along the throw direction, at
    // the hero's height rather than the object's.
    const BXVector3 ahead = BXVector3(o.x, hero.y, o.z) +
                            (mvThrowDir.SquaredLength() > 1e-6f ? GrabUnit(mvThrowDir, FlatFront()) : FlatFront()) * 20.0f;
    BXVector3 t = hasTarget ? target->mPosHelper.GetPos() : ahead;
    const WebActionTuning tuning = GetWebActionTuning();
    float vmin = 0.0f, vmax = 0.0f;
    const uint32_t state = GetCurrentState(0);
    if (state == kHeroState_WebThrowKickObject) {
        vmin = tuning.fKickMin, vmax = tuning.fKickMax;
    } else if (state == kHeroState_AerialWebThrow || state == kHeroState_AerialWebThrowOut) {
        vmin = tuning.fAerialMin, vmax = tuning.fAerialMax;
    }
    BXVector3 g(0.0f, -9.81f, 0.0f);
    if (gpAPIPhysic != nullptr) {
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(object, nullptr, params);
        const BXVector3 own(params.vGravity.x, params.vGravity.y, params.vGravity.z);
        // The object's own gravity shapes its flight, so the search uses it when it is finite and
        // not zero; otherwise 9.81 downwards stands.
        if (own.SquaredLength() > 1e-6f && GrabFinite(own)) g = own;
    }
    webactions::ThrowRecord record;
    BXVector3 velocity;
    record.fSpeed = GetThrowObjectWantedDirAndSpeed(o, t, vmin, vmax, velocity, g);
    record.bHasTarget = hasTarget;
    // A near-zero velocity means the search found no throw that reaches the target. The point
    // ahead is tried instead and the target is given up for the record, the messages and the log;
    // if that fails as well, the object goes straight up at 1.
    if (velocity.SquaredLength() <= 1e-6f) {
        t = ahead;
        record.fSpeed = GetThrowObjectWantedDirAndSpeed(o, t, vmin, vmax, velocity, g);
        if (velocity.SquaredLength() <= 1e-6f) velocity = BXVector3(0.0f, 1.0f, 0.0f);
        record.bHasTarget = false;
    }
    record.vStart = o;
    record.vVelocity = velocity;
    // Starts as the identity, so the record's camera up is (0, 1, 0) when the camera gives no
    // view.
    BXMatrix3 frame(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    BXVector3 camPos;
    GetHeroCameraView(frame, camPos);
    record.vCameraUp = frame.row[1];
    // bHasTarget also guards the pointer: it can be true only when target is not null, and the
    // later uses of target depend on it in the same way.
    if (record.bHasTarget) record.SetTarget(target->mPosHelper);
    record.hThrower = mhSelf;
    uint8_t bytes[webactions::ThrowRecord::kSize];
    record.Write(bytes);
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(object, nullptr, kMsg_ThrowObject, bytes, sizeof bytes, kPostQueue_Auto);
        // An enemy thrown: at the target (its throw-in object) or ahead.
        if (record.bHasTarget) {
            const GameObjHandle at = target->mPosHelper.GetObjHandle();
            gpAPILogic->PostMessage(object, nullptr, kMsg_GrabbedThrowIn, &at, sizeof at, kPostQueue_Auto);
        } else {
            gpAPILogic->PostMessage(object, nullptr, kMsg_GrabbedThrow, nullptr, 0, kPostQueue_Auto);
        }
    }
    char name[64], targetName[64];
    ObjectLogName(object, name);
    ObjectLogName(record.bHasTarget ? target->mPosHelper.GetObjHandle() : kInvalidGameObjHandle, targetName);
    VK_LOG("hero", "F%u %s throw %s speed %.2f v %.2f %.2f %.2f target %s", GrabFrame(), LogName(), name,
           double(record.fSpeed), double(velocity.x), double(velocity.y), double(velocity.z), targetName);
    if (record.bHasTarget) {
        const BXVector3 at = target->mPosHelper.GetPos();
        VK_LOG("hero", "F%u %s dummy at %.2f %.2f %.2f", GrabFrame(), LogName(), double(at.x), double(at.y), double(at.z));
    }
    // Starts the position trace that LogThrownObject writes; a new throw replaces the object still
    // being traced.
    mhThrownObject = object;
    mfThrownLogTime = kThrownLogSeconds;
}

void BaseHeroVK::LogThrownObject(float dt) {
    if (mhThrownObject == kInvalidGameObjHandle) return;
    // Tested before the time is reduced, so the call that uses up the last of it still logs. With
    // steps of 0.25 s, one second gives four lines and the fifth call clears the handle.
    if (mfThrownLogTime <= 0.0f || !IsAlive(mhThrownObject)) {
        mhThrownObject = kInvalidGameObjHandle;
        return;
    }
    mfThrownLogTime -= dt;
    char name[64];
    ObjectLogName(mhThrownObject, name);
    const BXVector3 p = GrabObjPos(mhThrownObject);
    VK_LOG("hero", "F%u %s thrown %s at %.2f %.2f %.2f", GrabFrame(), LogName(), name, double(p.x), double(p.y), double(p.z));
}

// ---------------------------------------------------------------------------------------------
// Ropes and the web-break effect

bool BaseHeroVK::KillWebRopes() {
    // Has to come first: the effect asks the strike rope for its end point, and the loop below
    // kills that rope and clears its handle.
    CheckFXWebBreak();
    bool killed = false;
    // Holds the addresses of the members so that the loop can reset the handles themselves. The
    // climb ropes are not among them; ExitWebClimb removes those.
    GameObjHandle* slots[6] = {&mhWebStrikeRope, &mahGrabRopes[0], &mahGrabRopes[1],
                               &mahExternalRopes[0], &mahExternalRopes[1], &mahExternalRopes[2]};
    for (GameObjHandle* slot : slots) {
        if (*slot == kInvalidGameObjHandle) continue;
        WebRope::KillRope(*slot);
        *slot = kInvalidGameObjHandle;
        killed = true;
    }
    return killed;
}

void BaseHeroVK::CheckFXWebBreak() {
    const uint32_t state = GetCurrentState(0);
    if ((state != kHeroState_WebStrike && state != kHeroState_Idle) || mhWebStrikeRope == kInvalidGameObjHandle) return;
    if (gpAPILogic == nullptr || gpAPIGameObj == nullptr) return;
    BXVector3 end;
    // Sent rather than posted because the rope's answer is read from end in the next lines.
    gpAPILogic->SendMessage(mhWebStrikeRope, nullptr, kMsg_RopeGetEnd, &end);
    BXVector3 pos;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    const BXVector3 at = webactions::WebBreakFXPos(end, pos);
    // The first entry of the web-break effect list (u16 table offset from the header, u16
    // count) names the effect object in its fourth word.
    const uint32_t header = ParamU32(kParam_WebBreakFXList, 0);
    // The upper 16 bits are the entry count and the lower 16 the offset of the table from this
    // header. A header of 0x00020010 means two entries at offset 16, so the name below is read at
    // 16 + 12 = 28 bytes past the header. A missing list reads as 0 and plays no effect.
    if ((header >> 16) == 0) return;
    const uint32_t crc = ParamU32(kParam_WebBreakFXList + (header & 0xFFFFu) + 12, 0xFFFFFFFFu);
    if (crc == 0xFFFFFFFFu) return;
    const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(259, crc);
    if (fx == kInvalidGameObjHandle) return;
    FXUtil::StartFxEventPosInWorldThreadSafe(fx, &at, nullptr, nullptr, false, false, nullptr);
}
