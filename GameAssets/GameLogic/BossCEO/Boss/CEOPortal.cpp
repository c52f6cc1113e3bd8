// The CEO boss with the level's portal and tentacles: the portal operations, the tendrils and
// their vortex effects, the laser, catching and releasing the hero, the finishing move, the
// environment contacts and the stun and portal states.
#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/Physic/PSColModelBC.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/FX/FXEnvForceFieldManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Fight/PromptFinish.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/MultiTentacleManager.h"
#include "GameAssets/GameLogic/BossCEO/Boss/CEO.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kPortalNone = 0xFFFFFFFFu;
constexpr uint32_t kEnvRecordBytes = 48;  // 12 words
static_assert(sizeof(PhysicPrimCollisionWithEnv_MsgData) == kEnvRecordBytes, "the environment contact is 12 words");

BUVector3 PortalBU(const BXVector3& v) { return BUVector3(v.x, v.y, v.z); }
BXVector3 PortalBX(const BUVector3& v) { return BXVector3(v.x, v.y, v.z); }

// Handles here have two empty values: 0 for one that has not been named yet and
// kInvalidGameObjHandle for one that was not found.
bool LiveHandle(GameObjHandle h) { return h != 0 && h != kInvalidGameObjHandle; }

// kMsg_ExternalControl's record as this boss sends it (24 bytes).
struct CEOControlRecord {
    // SeizeHero sends this with ucStart 1, ucMode2 3 and exit state 0, StopExternalControl with 1
    // replaced by 0, 3 by 0 and 0 by 1. The layout is fixed at 24 bytes by the assert below, so a
    // new field has to take the place of an existing one.
    GameObjHandle hController = kInvalidGameObjHandle;
    uint8_t ucStart = 0;
    uint8_t ucMode = 1;
    uint8_t ucMode2 = 3;
    // Named and set so that the byte sent in this place has a defined value.
    uint8_t ucPad = 0;
    uint32_t uiExitState = 0;
    uint32_t uiWord = 0xFFFFFFFFu;
    uint32_t auiZero[2] = {0, 0};
};
static_assert(sizeof(CEOControlRecord) == 24, "the external control record is 24 bytes");

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules

BXVector3 CEO::LaserStep(const BXVector3& a, const BXVector3& d, float dt) {
    // Turns direction a towards d about the axis perpendicular to both, by at most dt *
    // kLaserTurnRate. If that step is 0.02, a gap of 0.5 closes by 0.02, while a gap of 0.01
    // returns d itself. The result is not normalized: it has the length of a after a turn and the
    // length of d otherwise.
    BXVector3 axis = a.Cross(d);
    // With a and d in line, or one of them zero, there is no axis to normalize and d is taken
    // directly. Written as a negated comparison, the test also catches a NaN.
    if (!(axis.SquaredLength() > 1e-6f)) return d;
    axis.Normalize();
    const float angle = MathUtil::Get2DVectorAngle(d, a, axis);
    const float step = dt * kLaserTurnRate;
    if (!(std::fabs(angle) >= step)) return d;
    BXVector3 out = a;
    // The angle is signed about this axis, so the step takes its sign; otherwise the beam could
    // turn away from d.
    out.Rotate(axis, angle > 0.0f ? step : -step);
    return out;
}

// 15 percent, cut down to a whole number: 1001 gives 150. ExitPortalFall uses it as the boss's new
// health.
uint32_t CEO::FallHitPoints(uint32_t maximum) { return uint32_t(float(maximum) * 0.15f); }

// ---------------------------------------------------------------------------------------------
// The portal and the tentacles

void CEO::ShowTentacle() {
    // Shows the portal at a randomly drawn spot. A portal that is already active is left alone, so
    // repeated calls do not make it jump.
    if (!LiveHandle(mhPortal) || gpAPIGameObj == nullptr) return;
    // Both states must be kState_Grabbed: a boss that is stunned and staying so gets no portal,
    // while one with another state already requested does.
    if (GetCurrentState(kMainLayer) == kState_Grabbed && GetNextState(kMainLayer) == kState_Grabbed) return;
    if (gpAPIGameObj->IsActive(mhPortal, nullptr)) return;
    // Without a spot there is nowhere to show it (the modulo would divide by zero).
    if (mArgs.portalSpots.uiCount == 0) {
        VK_LOG("boss", "F%u %s portal: no spot", camlog::Frame(), LogName());
        return;
    }
    const uint32_t r = (gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u) % mArgs.portalSpots.uiCount;
    const GameObjHandle spot = gpAPIGameObj->FindGameObjFromCRC(257, mArgs.portalSpots.auiCRC[r]);
    // If the spot's object is not found, the portal is still shown, at the place where it last
    // stood.
    if (spot != kInvalidGameObjHandle) {
        BUVector3 p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(spot, nullptr, nullptr, nullptr, nullptr, &p);
        gpAPIGameObj->SetPos(mhPortal, nullptr, nullptr, nullptr, &p);
    }
    gpAPIGameObj->Activate(mhPortal, nullptr, 1);
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhPortal, nullptr, kMsg_FXStart, nullptr);
    VK_LOG("boss", "F%u %s portal at %u", camlog::Frame(), LogName(), r);
}

// Unlike ShowTentacle this tests neither the grabbed state nor whether the portal is active, so it
// also moves a portal that is already up. An invalid spot keeps the old place.
void CEO::ShowStagedTentacle(GameObjHandle spot) {
    if (!LiveHandle(mhPortal) || gpAPIGameObj == nullptr) return;
    if (spot != kInvalidGameObjHandle) {
        BUVector3 p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(spot, nullptr, nullptr, nullptr, nullptr, &p);
        gpAPIGameObj->SetPos(mhPortal, nullptr, nullptr, nullptr, &p);
    }
    gpAPIGameObj->Activate(mhPortal, nullptr, 1);
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhPortal, nullptr, kMsg_FXStart, nullptr);
    VK_LOG("boss", "F%u %s portal at staged spot", camlog::Frame(), LogName());
}

void CEO::HideTentacle() {
    if (!LiveHandle(mhPortal) || gpAPIGameObj == nullptr) return;
    // Once the portal is inactive, DoTentacleAttack and CheckCloseToObject stop at their first
    // test.
    gpAPIGameObj->Activate(mhPortal, nullptr, 0);
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhPortal, nullptr, kMsg_Deactivate, nullptr);
}

void CEO::DoTentacleAttack() {
    if (!LiveHandle(mhPortal) || gpAPIGameObj == nullptr || !gpAPIGameObj->IsActive(mhPortal, nullptr)) return;
    if (GetCurrentState(kMainLayer) == kState_Grabbed && GetNextState(kMainLayer) == kState_Grabbed) return;
    BUVector3 p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(mhPortal, nullptr, nullptr, nullptr, nullptr, &p);
    DoFloorAttack(PortalBX(p));
}

void CEO::DoFloorAttack(const BXVector3& p) {
    // The actions go out before the manager is checked, so the level hears of the attack even when
    // no manager is there to carry it out.
    SendActionList(CEOArgs::kOffFloorActions);
    const BXVector3 f = MultiTentacleManager::GetFloorCentralPos(p, false);
    VK_LOG("boss", "F%u %s floor attack at %.2f %.2f %.2f", camlog::Frame(), LogName(), double(p.x), double(p.y), double(p.z));
    // The manager is unnamed (0) until the level's action: nobody to tell.
    if (!LiveHandle(mhTentacleManager) || gpAPILogic == nullptr) return;
    // Seven words: the floor centre, the requested point, then the number of tendrils.
    float record[7] = {f.x, f.y, f.z, p.x, p.y, p.z, 0.0f};
    const uint32_t count = muiTendrilCount;
    // The count is copied bit by bit, because the last word is an integer. Assigning it would
    // convert it, and 3 would arrive as the bit pattern of 3.0f.
    std::memcpy(&record[6], &count, 4);
    gpAPILogic->SendMessage(mhTentacleManager, nullptr, kMsg_MultiTentacleFloorAttack, record);
}

// r2 is a squared distance, which saves the root; a radius of 2 is passed as 4. A hidden or
// unnamed portal is never close.
bool CEO::CheckCloseToObject(float r2) const {
    if (!LiveHandle(mhPortal) || gpAPIGameObj == nullptr || !gpAPIGameObj->IsActive(mhPortal, nullptr)) return false;
    BUVector3 p(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(mhPortal, nullptr, nullptr, nullptr, nullptr, &p);
    return (PortalBX(p) - OwnPos()).SquaredLength() < r2;
}

void CEO::PlayAnimSetTendrils(uint32_t tendril, uint32_t set, uint32_t flags, float blend) {
    if (tendril >= muiTendrilCount || set >= 3 || gpAPIAnimation == nullptr) return;
    const GameObjHandle h = mhTendrils[tendril];
    const uint32_t anim = mhTendrilAnims[set][tendril];
    if (h == kInvalidGameObjHandle || anim == kPortalNone) return;
    AnimCueGetParams cue;
    // Bit 0 of the flags means keep going: if this cue is already playing, it is not restarted.
    // Flags of 24 have that bit clear and start the clip again.
    if ((flags & 1) != 0 && gpAPIAnimation->AnimCueGetPlaying(h, nullptr, cue) == anim) return;
    AnimCuePlayParams play;
    play.hCueRes = anim;
    play.uiFlags = flags;
    play.fSpeed = 1.0f;
    play.fTransTime = blend;
    gpAPIAnimation->AnimCuePlay(h, nullptr, cue, &play);
}

void CEO::PlayTendrilSet(uint32_t set, uint32_t flags, float blend) {
    for (uint32_t t = 0; t < muiTendrilCount; ++t) PlayAnimSetTendrils(t, set, flags, blend);
    VK_LOG("boss", "F%u %s tendrils %u set %u", camlog::Frame(), LogName(), muiTendrilCount, set);
}

void CEO::SetTendrilsActive(bool on) {
    if (gpAPIGameObj == nullptr) return;
    BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &at, &pos);
    for (uint32_t t = 0; t < muiTendrilCount; ++t) {
        if (mhTendrils[t] == kInvalidGameObjHandle) continue;
        // On showing, each tendril first takes over the boss's axes and position, so the boss has
        // to be placed before this is called. On hiding, the tendrils keep their pose.
        if (on) gpAPIGameObj->SetPos(mhTendrils[t], nullptr, &up, &at, &pos);
        gpAPIGameObj->Activate(mhTendrils[t], nullptr, on ? 1 : 0);
    }
}

// Turns the laser object a limited step per call towards a point 1.2 above the target's position.
// Without a laser object nothing happens.
void CEO::UpdateLaserTracking(float dt) {
    if (mhLaser == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BUVector3 at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(mhLaser, nullptr, nullptr, nullptr, &at, &pos);
    const BXVector3 t = mKnowledgeBank.mvTargetPos + BXVector3(0.0f, 1.2f, 0.0f);
    const BXVector3 a = LaserStep(PortalBX(at), t - PortalBX(pos), dt);
    const BUVector3 up(0.0f, 1.0f, 0.0f), front = PortalBU(a);
    gpAPIGameObj->SetPosAt(mhLaser, nullptr, &up, &front, nullptr);
    BXVector3 n = a;
    // This copy is just for the log. The length test avoids dividing by zero when the direction
    // has vanished.
    if (n.SquaredLength() > 1e-12f) n.Normalize();
    VK_LOG("boss", "F%u %s laser at %.3f %.3f %.3f", camlog::Frame(), LogName(), double(n.x), double(n.y), double(n.z));
}

void CEO::PutOnGround(bool faceHero) {
    if (gpAPIGameObj == nullptr) return;
    BXVector3 pos = OwnPos();
    PSRayIntersectionOut out;
    // The ray starts 1 above the feet and goes down 5, so it finds ground up to 4 below. At height
    // 2 a fraction of 0.3 gives 2 + 1 - 1.5 = 1.5. Without a hit the height stays as it is.
    if (PhysicUtil::Raycast(pos + BXVector3(0.0f, 1.0f, 0.0f), BXVector3(0.0f, -5.0f, 0.0f), 0.0f, 1, 0x2400001u,
                            kGameObjHandle_Self, out) != 0) {
        pos.y = pos.y + 1.0f - out.fFraction * 5.0f;
    }
    const BUVector3 p = PortalBU(pos);
    if (!faceHero) {
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &p);
        return;
    }
    // Starts as the boss's own position: with no hero the difference below is zero and the boss is
    // placed without being turned.
    BUVector3 hero = p;
    const GameObjHandle h = PlayerData::GetObjControlled();
    if (h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &hero);
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    BXVector3 at(hero.x - p.x, 0.0f, hero.z - p.z);
    // Height is left out of the direction, so a hero straight above or below gives no usable
    // facing. The old axes are kept then, since a zero vector cannot be normalized.
    if (at.SquaredLength() > 1e-12f) {
        at.Normalize();
        const BUVector3 front = PortalBU(at);
        GOUtil::SafeSetPos(kGameObjHandle_Self, nullptr, &up, &front, &p);
    } else {
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &p);
    }
}

// ---------------------------------------------------------------------------------------------
// The hero caught and released

void CEO::SetGrabbedCollision(bool ignore) {
    // Adds or removes one collision flag on both sides: the grabbed object's main primitive and
    // the boss's muiWebShotPrim. Each call with true needs a later one with false. The boss's side
    // is handled even when nobody is grabbed.
    if (gpAPIPhysic == nullptr) return;
    uint32_t prim = kPortalNone;
    // The index keeps its none value if there is nobody to ask or no answer comes, and apply then
    // leaves that object alone.
    if (LiveHandle(mhGrabbed) && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhGrabbed, nullptr, kMsg_GetMainPrimitive, &prim);
    auto apply = [ignore](GameObjHandle h, uint32_t index) {
        if (index == kPortalNone) return;
        if (ignore) gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(h, nullptr, index, 0x10);
        else gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(h, nullptr, index, 0x10);
    };
    if (LiveHandle(mhGrabbed)) apply(mhGrabbed, prim);
    apply(kGameObjHandle_Self, muiWebShotPrim);
}

void CEO::SeizeHero() {
    // Slow motion ends first and regardless of the grab, so the time scale is back at 1 even when
    // there is nobody to seize.
    if (mfTimeScale != 1.0f) {
        mhSlowMotionSource = kInvalidGameObjHandle;
        SetTimeScale(1.0f);
    }
    if (!LiveHandle(mhGrabbed)) return;
    // The counterpart of StopExternalControl: collision off, attached to the bone, control taken.
    // Whatever is added here has to be undone there.
    SetGrabbedCollision(true);
    const uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kSeizeBoneCRC) : kNoBone;
    if (gpAPI3dObj != nullptr) gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, mhGrabbed, nullptr, bone);
    if (gpAPIGameObj != nullptr) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->SetPos(mhGrabbed, nullptr, &up, &at, &zero);
    }
    PlayAnim(51, 1, 0.2f);
    CEOControlRecord record;
    record.hController = mhOwnObject;
    record.ucStart = 1;
    record.ucMode = 1;
    record.ucMode2 = 3;
    record.uiExitState = 0;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhGrabbed, nullptr, kMsg_ExternalControl, &record);
    SendHeroControl(mhGrabbed, mhHeroGrabAnims[0], 1, 0.1f);
    char name[40];
    MakeLogName(mhGrabbed, name, sizeof name);
    VK_LOG("boss", "F%u %s seize %s", camlog::Frame(), LogName(), name);
}

void CEO::StopExternalControl() {
    // Cleared before the test, so the flag goes down even if nobody is held. mhGrabbed keeps its
    // handle, and the stun states still use it afterwards.
    mbStompCaught = 0;
    if (!LiveHandle(mhGrabbed)) return;
    SetGrabbedCollision(false);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->LeaveParent(mhGrabbed, nullptr);
    CEOControlRecord record;
    record.hController = mhOwnObject;
    record.ucStart = 0;
    record.ucMode = 1;
    record.ucMode2 = 0;
    record.uiExitState = 1;
    // Posted with its size, while SeizeHero sends its record directly.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhGrabbed, nullptr, kMsg_ExternalControl, &record, sizeof record, kPostQueue_Auto);
    char name[40];
    MakeLogName(mhGrabbed, name, sizeof name);
    VK_LOG("boss", "F%u %s release %s", camlog::Frame(), LogName(), name);
}

// ---------------------------------------------------------------------------------------------
// The finishing move

void CEO::PromptShow() {
    // Looked up on first use and then kept. As long as the object is not found, the search is
    // repeated with each prompt.
    if (mhFinishObject == kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        mhFinishObject = gpAPIGameObj->FindGameObjFromCRC(257, kFinishObjectCRC);
    }
    if (mhFinishObject != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhFinishObject, nullptr, kMsg_Activate, nullptr);
    }
    const uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kPromptBoneCRC) : kNoBone;
    const BXVector3 offset(0.0f, 2.5f, 0.0f);
    mhFinishPrompt = PromptFinish::CreatePrompt(PositionHelper(mhOwnObject, bone, &offset, Enums::kPositionOffset_Bone, nullptr),
                                                PromptFinish::PromptFinishType_e(0));
    VK_LOG("boss", "F%u %s finish prompt", camlog::Frame(), LogName());
}

void CEO::PromptHide() {
    if (mhFinishObject != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhFinishObject, nullptr, kMsg_Deactivate, nullptr);
    }
    PromptFinish::KillPrompt(mhFinishPrompt);
    // Forget the handle once the prompt is killed, so that it no longer names a prompt that is
    // gone.
    mhFinishPrompt = kInvalidGameObjHandle;
}

void CEO::PromptDone() {
    if (mhFinishObject != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhFinishObject, nullptr, kMsg_Deactivate, nullptr);
    }
    // Found once by its CRC and kept. Without a CRC in the arguments there is no replacement, and
    // the remaining steps run without it.
    if (mhReplacement == kInvalidGameObjHandle && gpAPIGameObj != nullptr && mArgs.uiReplacementCRC != kPortalNone) {
        mhReplacement = gpAPIGameObj->FindGameObjFromCRC(258, mArgs.uiReplacementCRC);
    }
    if (mhReplacement != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
        // The replacement takes over the boss's position and axes before the boss is deactivated
        // below, so the change happens on the spot.
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &at, &pos);
        gpAPIGameObj->SetPos(mhReplacement, nullptr, &up, &at, &pos);
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    HUDManager::ShowHUDElement(kBossBarElement, false);
    SendActionList(CEOArgs::kOffFinishActions);
    VK_LOG("boss", "F%u %s finish done", camlog::Frame(), LogName());
}

// ---------------------------------------------------------------------------------------------
// Environment contacts

bool CEO::HandlePhysicPrimColWithEnv(const void* data, uint32_t size) {
    // The copies below read the full 48 bytes, so a shorter record is refused. A sender that gives
    // no size is taken at its word.
    if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < kEnvRecordBytes)) {
        VK_LOG("boss", "F%u %s environment contact refused: %u bytes", camlog::Frame(), LogName(), size);
        return false;
    }
    uint32_t w[12];
    // The record mixes integers and floats, so the same bytes are copied into both arrays. memcpy
    // makes no demand on the alignment of data.
    std::memcpy(w, data, sizeof w);
    float f[12];
    std::memcpy(f, data, sizeof f);
    const uint32_t material = w[5] & 0xFFFFu, flags = w[4];
    // Words 0 to 2 hold the normal and words 9 to 11 the contact point; the material is the lower
    // half of word 5.
    const BXVector3 point(f[9], f[10], f[11]), normal(f[0], f[1], f[2]);
    if (material == 13 && (flags & 0x1000000u) != 0 && point.SquaredLength() != 0.0f && gpAPILogic != nullptr &&
        FXEnvForceFieldManager::smhManagerHandle != kInvalidGameObjHandle) {
        BUVector3 up(0.0f, 1.0f, 0.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, nullptr, nullptr);
        // The nine floats fill 36 of the 40 bytes; the last four stay zero.
        uint8_t record[40] = {};
        const float values[9] = {point.x, point.y, point.z, normal.x, normal.y, normal.z, up.x, up.y, up.z};
        std::memcpy(record, values, sizeof values);
        gpAPILogic->SendMessage(FXEnvForceFieldManager::smhManagerHandle, nullptr, kMsg_ForceFieldHit, record);
    }
    // Only in the flight: once landed the timer is the landing clip's, and a floor contact then
    // would land it again every frame.
    if (GetCurrentState(kMainLayer) == kState_Stomp && mbStompFlying && f[1] > 0.5f && mfStateTimer < 5000.0f) {
        mfStateTimer = 5000.0f;
        // A flight step of 5 m ends below the floor it touched: the feet go back onto it.
        const BXVector3 own = OwnPos();
        // The boss is lifted to the contact height but never pulled down to it.
        if (own.y < point.y && gpAPIGameObj != nullptr) {
            const BUVector3 p = PortalBU(BXVector3(own.x, point.y, own.z));
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &p);
        }
        VK_LOG("boss", "F%u %s stomp landing contact", camlog::Frame(), LogName());
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stun states

// Whether a state's exit leads on to another state of the fight's layer: not the object's
// deactivation, which ends it in the root (0) or, through the engine, in Active (1), and not the
// cutscene or external-control states above the layer.
bool CEO::NextOnMainLayer(uint32_t next) { return next >= kState_Start && next != 0xFFFFu; }

void CEO::EnterGrabbed(uint32_t) {
    SendActionList(CEOArgs::kOffGrabbedActions);
    HideTentacle();
    if (LiveHandle(mhGrabbed) && AskLethal(mhGrabbed)) PostSelf(kMsg_CEOIgnoreGrabbed, nullptr, 0);
    DisableEvade();
    mfStateTimer = 0.0f;
    PlayAnimOn(58, 16, 0.0f, 0);
    TryPlayGrunt(kGrunt_Stunned);
    // Has to come before the tendrils and the vortex: both take the boss's position, which this
    // call may still change.
    PutOnGround(true);
    SetTendrilsActive(true);
    PlayTendrilSet(0, 24, 0.0f);
    const BXVector3 p = OwnPos();
    PostSelf(kMsg_CEOStartVortexFX, &p, 12);
    mbHeavyHitPending = 0;
    mbHurtReactions = 1;
}

// The stun runs in three steps: clip 58, then 59 until the timer passes 5 seconds, then 60, after
// which SetTransitionState picks what follows. The timer starts on entry and is not reset when 59
// begins, so the length of clip 58 counts towards the 5 seconds.
void CEO::UpdateGrabbed(float dt) {
    mfStateTimer += dt;
    if (AnimDone(58)) {
        SendActionList(CEOArgs::kOffGrabbedFirstActions);
        PlayAnim(59, 1, 0.2f);
        PlayTendrilSet(1, 1, 0.2f);
        PostSelf(kMsg_BossVortexPuff, nullptr, 0);
    } else if (mfStateTimer > 5.0f) {
        mbHurtReactions = 0;
        // Far below zero, so the branch for the 5 seconds does not fire again while clip 60 plays.
        mfStateTimer = -1000.0f;
        SendActionList(CEOArgs::kOffGrabbedLongActions);
        PlayAnim(60, 24, 0.2f);
        PlayTendrilSet(2, 24, 0.2f);
        SetDef(9);
    } else if (AnimDone(60)) {
        SendActionList(CEOArgs::kOffGrabbedOverActions);
        PostSelf(kMsg_BossVortexPuffEnd, nullptr, 0);
        SetTransitionState();
    }
}

void CEO::ExitGrabbed(uint32_t next) {
    mbHurtReactions = 1;
    if (LiveHandle(mhGrabbed)) SetGrabbedCollision(false);
    // Going on with the fight after this stun costs a phase, so phase 2 becomes 1 and phase 0
    // stays. The hit points are untouched, so the next damaging hit can raise the phase again
    // through HandlePhases.
    if (NextOnMainLayer(next) && muiPhase != 0) {
        --muiPhase;
        VK_LOG("boss", "F%u %s phase %u", camlog::Frame(), LogName(), muiPhase);
    }
    SetTendrilsActive(false);
    if (mbHeavyHitPending && mbHeavyHitValid) TryPlayGrunt(kGrunt_HeavyHitOver);
    mbHeavyHitPending = 0;
    AttackCols(false, 6);
    mHitHelper.Reset();
    EnableEvade();
}

void CEO::EnterTentacleSlammed(uint32_t) {
    SendActionList(CEOArgs::kOffSlammedActions);
    // Collision is taken off here just for a lethal grab, but the exit restores it whenever a
    // grabbed handle is there.
    if (LiveHandle(mhGrabbed) && AskLethal(mhGrabbed)) SetGrabbedCollision(true);
    DisableEvade();
    mfStateTimer = 0.0f;
    PlayAnimOn(63, 16, 0.0f, 0);
    TryPlayGrunt(kGrunt_Stunned);
    // The facing is kept, because HandleHit has just set the look-at point towards the tentacle.
    PutOnGround(false);
    mbHeavyHitPending = 0;
    mbHurtReactions = 1;
}

// The same clock as in UpdateGrabbed: clip 63, then 64 until 5 seconds after entry, then 65 and
// the transition.
void CEO::UpdateTentacleSlammed(float dt) {
    mfStateTimer += dt;
    if (AnimDone(63)) {
        PlayAnim(64, 1, 0.2f);
        PostSelf(kMsg_BossVortexPuff, nullptr, 0);
    } else if (mfStateTimer > 5.0f) {
        mbHurtReactions = 0;
        mfStateTimer = -1000.0f;
        PlayAnim(65, 24, 0.2f);
        SetDef(9);
    } else if (AnimDone(65)) {
        PostSelf(kMsg_BossVortexPuffEnd, nullptr, 0);
        SetTransitionState();
    }
}

void CEO::ExitTentacleSlammed(uint32_t) {
    mbHurtReactions = 1;
    SendActionList(CEOArgs::kOffSlammedLeftActions);
    if (LiveHandle(mhGrabbed)) SetGrabbedCollision(false);
    SetTendrilsActive(false);
    if (mbHeavyHitPending && mbHeavyHitValid) TryPlayGrunt(kGrunt_HeavyHitOver);
    mbHeavyHitPending = 0;
    AttackCols(false, 6);
    mHitHelper.Reset();
    EnableEvade();
}

// ---------------------------------------------------------------------------------------------
// The portal attack

void CEO::EnterGotoPortal(uint32_t) {
    EnvFlags(false, 0x20);
    PlayAnim(3, 1, 0.2f);
}
void CEO::UpdateGotoPortal(float dt) {
    if (LiveHandle(mhPortal) && gpAPIGameObj != nullptr) {
        BUVector3 p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(mhPortal, nullptr, nullptr, nullptr, nullptr, &p);
        TurnToward(dt, PortalBX(p));
    }
    // This is the way on to the mount, and it needs an active portal within a distance of 1; the
    // approach itself requests nothing else.
    if (CheckCloseToObject(1.0f)) SetNextState(kState_PortalMount);
}
void CEO::ExitGotoPortal(uint32_t) { EnvFlags(true, 0x20); }

void CEO::EnterPortalMount(uint32_t) {
    // Gravity and these contact flags stay off through the mount, the shot and the fall. Whichever
    // of the three exits leaves that chain puts them back, so a new state in the chain has to take
    // part in this handover.
    EnvFlags(false, 0x2001021);
    SetZeroGravity();
    if (LiveHandle(mhPortal) && gpAPIGameObj != nullptr) {
        BUVector3 at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(mhPortal, nullptr, nullptr, nullptr, &at, &pos);
        const BUVector3 up(0.0f, 1.0f, 0.0f);
        GOUtil::SafeSetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
    }
    mfStateTimer = 0.0f;
    PlayAnimOn(66, 16, 0.0f, 0);
    // The laser stays still during clip 66; UpdatePortalMount starts the tracking when that clip
    // is done.
    mbLaserTracking = false;
}
void CEO::UpdatePortalMount(float dt) {
    mfStateTimer += dt;
    if (mbLaserTracking) UpdateLaserTracking(dt);
    if (AnimDone(66)) {
        mbLaserTracking = true;
        SendActionList(CEOArgs::kOffMountActions);
        // The hero comments on the first mount, the boss on each later one.
        if (!mbPortalMountSeen) {
            mbPortalMountSeen = 1;
            TryPlayGruntHero(kHeroGrunt_FirstMount);
        } else {
            TryPlayGrunt(kGrunt_PortalMountAgain);
        }
        PlayAnim(67, 24, 0.2f);
    } else if (AnimDone(67)) {
        SetNextState(kState_PortalShoot);
    }
}
void CEO::ExitPortalMount(uint32_t next) {
    if (next == kState_PortalShoot) return;
    EnableGravity();
    EnvFlags(true, 0x2001021);
}

void CEO::EnterPortalShoot(uint32_t) {
    mfStateTimer = 0.0f;
    PlayAnim(68, 24, 0.2f);
    mbLaserTracking = true;
}
void CEO::UpdatePortalShoot(float dt) {
    mfStateTimer += dt;
    if (mbLaserTracking) {
        // A lethal answer ends the tracking for the following frames; the laser still makes this
        // frame's step.
        if (AskLethal(Target())) mbLaserTracking = false;
        UpdateLaserTracking(dt);
    }
    if (AnimDone(68)) {
        // From here CanBeHit accepts hits in this state and HandleHit turns them into
        // kState_PortalFall. Before clip 68 is over, the state refuses ordinary ones.
        mbPortalShootOpen = 1;
        SendActionList(CEOArgs::kOffShootOpenActions);
        PlayAnim(69, 1, 0.2f);
    } else if (mfStateTimer > 3.0f) {
        mfStateTimer = -1000.0f;
        TryPlayGrunt(kGrunt_PortalShootLong);
        PlayAnim(70, 24, 0.2f);
    } else if (AnimDone(70)) {
        SetNextState(kState_PortalJumpDown);
    }
}
void CEO::ExitPortalShoot(uint32_t next) {
    if (mbPortalShootOpen) SendActionList(CEOArgs::kOffShootLeftActions);
    // Closed before the early return below, or the boss would enter the fall with the shot still
    // open and each further hit would request the fall again.
    mbPortalShootOpen = 0;
    // The fall still needs gravity and contacts off; ExitPortalFall restores them.
    if (next == kState_PortalFall) return;
    EnableGravity();
    EnvFlags(true, 0x2001021);
}

void CEO::EnterPortalJumpDown(uint32_t) {
    PlayAnim(71, 24, 0.2f);
    TryPlayGrunt(kGrunt_PortalJumpDown);
}
void CEO::UpdatePortalJumpDown(float) {
    if (AnimDone(71)) SetTransitionState();
}

void CEO::EnterPortalFall(uint32_t) {
    EnvFlags(false, 0x20);
    SendActionList(CEOArgs::kOffPortalFallActions);
    // In this state the flag does not steer a laser. It stands for the first 2 seconds on the
    // ground, and the finishing input is ignored while it is set.
    mbLaserTracking = true;
    mbFinishDone = false;
    // Holds back both time limits while clip 72 plays; UpdatePortalFall sets the timer to 0 when
    // the clip is done.
    mfStateTimer = -1000.0f;
    PlayAnim(72, 24, 0.0f);
    TryPlayGrunt(kGrunt_PortalFall);
    mbHurtReactions = 0;
    // Once the first slot holds a prepared cue, later falls skip the lookup.
    if (mhPortalFallCues[0] == kPortalNone && gpAPIAudio != nullptr && gpAPIResource != nullptr) {
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t cue = gpAPIResource->FindResourceFromCRC(12, mArgs.uiFallCueCRC[i]);
            if (cue != kPortalNone) mhPortalFallCues[i] = gpAPIAudio->PrepareCue(kGameObjHandle_Self, nullptr, cue, 2, false, 0, kInvalidGameObjHandle, nullptr);
        }
    }
}

void CEO::UpdatePortalFall(float dt) {
    // 1, 2.
    mfStateTimer += dt;
    if (AnimDone(72)) {
        // The fall is over and the real count begins: at 2 seconds the hero speaks and the input
        // opens, at 5 seconds the boss starts to get up with clip 74.
        mfStateTimer = 0.0f;
        PlayAnim(73, 1, 0.0f);
        mbHurtReactions = 1;
    } else if (mbLaserTracking && mfStateTimer > 2.0f) {
        mbLaserTracking = false;
        TryPlayGruntHero(kHeroGrunt_FallLine);
    } else if (mfStateTimer > 5.0f) {
        mbHurtReactions = 0;
        mfStateTimer = -1000.0f;
        PlayAnim(74, 24, 0.2f);
        SetDef(9);
    }
    // 3.
    if (AnimDone(74)) {
        SendActionList(CEOArgs::kOffFallOverActions);
        SetTransitionState();
    }
    // 4. The finishing move.
    if (mArgs.uiReplacementCRC == kPortalNone || float(HitPoints()) > float(MaxHitPoints()) * 0.05f) return;
    if (!mbFinishPromptShown) {
        PostSelf(kMsg_BossPromptShow, nullptr, 0);
        TryPlayGruntHero(kHeroGrunt_FinishPrompt);
        mbFinishPromptShown = 1;
    }
    // mbFinishDone lets one press through, so holding the button does not post the message again
    // in the next frame.
    if (!mbLaserTracking && !mbFinishDone && gpAPIInput != nullptr && gpAPIInput->IsInputDown(kFinishInput, kFinishInputMask)) {
        mbFinishDone = true;
        PostSelf(kMsg_BossPromptDone, nullptr, 0);
    }
}

void CEO::ExitPortalFall(uint32_t next) {
    mbHurtReactions = 1;
    EnvFlags(true, 0x20);
    // A fall that leads on in the fight moves the phase. With four phases, phase 2 becomes 3 and
    // the phase actions are sent. From the last phase, 3, it drops to 2, and the health is set to
    // 15 percent of the maximum, 150 of 1000. A deactivation or cutscene changes neither.
    if (NextOnMainLayer(next)) {
        if (muiPhase + 1 < mFight.uiPhaseCount) {
            ++muiPhase;
            VK_LOG("boss", "F%u %s phase %u", camlog::Frame(), LogName(), muiPhase);
            SendActionList(CEOArgs::kOffPhaseActions);
        } else {
            if (muiPhase != 0) --muiPhase;
            mKnowledgeBank.muiHealth = FallHitPoints(MaxHitPoints());
            UpdateBossBar();
            VK_LOG("boss", "F%u %s phase %u hp %u/%u", camlog::Frame(), LogName(), muiPhase, HitPoints(), MaxHitPoints());
        }
    }
    // Just a prompt that was shown is hidden, and clearing the flag lets the next fall show it
    // again.
    if (mbFinishPromptShown) {
        PostSelf(kMsg_BossPromptHide, nullptr, 0);
        mbFinishPromptShown = 0;
    }
    EnableGravity();
    // Puts back what EnterPortalMount took away and the exits of the mount and the shot left off
    // on the way here.
    EnvFlags(true, 0x2001021);
    AttackCols(false, 6);
    mHitHelper.Reset();
}

// SetTransitionState queues this state behind a pending web shot. While it lasts, CanBeHit refuses
// everything but type 16.
void CEO::EnterStagedTentacle(uint32_t) {
    mfStateTimer = 0.0f;
    PlayAnim(0, 1, 0.2f);
    SendActionList(CEOArgs::kOffStagedActions);
}
