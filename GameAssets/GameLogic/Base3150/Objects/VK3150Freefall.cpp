// The 3150 hero's free fall: start and end, the four states, one movement step per physics
// step (spline frame, steering, collision probes, corridor clamp, placement, environment
// damage) and the free-fall messages.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GODeactivableDistances.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

namespace ff = freefall3150;

constexpr uint32_t kBlockType = 21;
// Stands for "none" in several places here: a resource that was not found, no hurt animation
// chosen yet, and no frame in which wall damage was dealt.
constexpr uint32_t kNoneWord = 0xFFFFFFFFu;
constexpr uint32_t kInputBoost = 56;
constexpr uint32_t kAnimIdle = 190;
constexpr uint32_t kAnimBoost = 189;
constexpr uint32_t kAnimHurt = 205;
constexpr uint32_t kAnimIntro = 212;
// The lean entries by stick direction: none, left, right, up, down.
constexpr uint32_t kLeanAnims[5] = {190, 191, 192, 193, 194};
constexpr uint32_t kCameraPriority = 17;
constexpr uint32_t kRunCameraSlot = 6;
constexpr uint32_t kCameraLayer = 1;
constexpr float kRayLength = 300.0f;
constexpr float kLookAhead = 15.0f;
constexpr float kIntroLength = 2.0f;  // the intro without its animation ends with the speed ramp
// Masks of the free-fall rays: the level's walls and the solid objects in the shaft.
constexpr uint32_t kRayObjMask = 0x2000001;
constexpr uint32_t kRayEnvMask = 0x2020001;

// A range test, so the free-fall states must stay contiguous in the enum, from
// kState_FreefallIdleMove to kState_FreefallIntro. The exit handlers and EndFreefall use it to
// tell a change within the fall from a change that leaves it.
bool IsFreefallState(uint32_t s) { return s >= VK3150::kState_FreefallIdleMove && s <= VK3150::kState_FreefallIntro; }
// The engine calls take BUVector3 while the maths here runs on BXVector3, hence this pair of
// converters. Between two BXVector3 values the * operator is the dot product; with a float it
// scales.
BXVector3 X3(const BUVector3& v) { return BXVector3(v.x, v.y, v.z); }
BUVector3 U3(const BXVector3& v) { return BUVector3(v.x, v.y, v.z); }

}  // namespace

// One switch shared by every hero of this class. It picks the wanted-speed function and is also
// handed to LateralStep, so both halves of the steering stay on the same version.
bool VK3150::smbUseFreefallGridVersion2Point0 = true;

// Copies the raw message payload into the start record. A null pointer or fewer than 68 bytes is
// refused with out untouched; a longer payload is accepted and its tail ignored.
bool VK3150::ReadFreefallStartData(const void* data, uint32_t size, FreefallStartData* out) {
    if (data == nullptr || out == nullptr || size < kFreefallStartDataSize) return false;
    static_assert(sizeof(FreefallStartData) == kFreefallStartDataSize, "the start record is 68 bytes");
    std::memcpy(out, data, kFreefallStartDataSize);
    for (float& f : out->afReference) {
        // The reference vector becomes the up axis that the spline frame is built from, so a NaN
        // or infinity here would spread into the hero's position. Such a component is replaced by
        // 0.
        if (!std::isfinite(f)) f = 0.0f;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Messages

bool VK3150::HandleFreefallMessage(uint32_t message, void* data, int32_t* result) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
    // A missing or empty payload reads as 0, so a flag message sent without data clears its flag.
    auto byteArg = [&]() { return data != nullptr && size >= 1 ? *static_cast<const uint8_t*>(data) : uint8_t(0); };
    auto setFlag = [&](uint8_t flag) {
        if (byteArg() != 0) mucFreefallFlags |= flag;
        else mucFreefallFlags &= uint8_t(~flag);
    };
    *result = 1;
    switch (message) {
        case kMsg_StartFreefall: {
            FreefallStartData start;
            if (!ReadFreefallStartData(data, size, &start)) {
                VK_LOG("hero", "F%u %s freefall start refused: %u bytes", camlog::Frame(), LogName(), size);
                return true;
            }
            // A second start during a fall is dropped before mFreefallStart is overwritten. The
            // running fall still needs its own record to unregister its cameras and to notify its
            // trigger when it ends.
            if ((GetCachedStateFlags() & kPlayerStateFlag_FreeFall) != 0 || mbInFreefall) return true;
            // The record has to be stored first: BeginFreefall takes no arguments and reads the
            // spline, cameras and start flags from this member.
            mFreefallStart = start;
            BeginFreefall();
            return true;
        }
        case kMsg_EndFreefall:
            // This only marks the fall as ending and notifies the trigger. The hero leaves the
            // state when CommonUpdateFreefall next sees kFF_Ending, and EndFreefall then restores
            // the rest.
            BeforeEndFreefall();
            return true;
        case kMsg_GetFreefallLateralOffset:
            // The query messages answer by writing into the sender's buffer. A buffer that is too
            // small stays as it was, although the message still counts as handled.
            if (data != nullptr && size >= 8) {
                const float xy[2] = {mFreefallLateral.vOffset.x, mFreefallLateral.vOffset.y};
                std::memcpy(data, xy, 8);
            }
            return true;
        case kMsg_GetFreefallGridWidth:
            if (data != nullptr && size >= 4) {
                // Column spacing times column count: 5 columns spaced 2 apart give a width of 10.
                // It reads the grid of the current fall, so an override from the start record is
                // included.
                const float w = mFreefallGrid.fSpacingX * float(mFreefallGrid.uiColumns);
                std::memcpy(data, &w, 4);
            }
            return true;
        case kMsg_IsHeroDashing:
            if (data != nullptr && size >= 1) *static_cast<uint8_t*>(data) = GetCurrentState(0) == kState_FreefallBoostMove;
            return true;
        case kMsg_GetFreefallSpline:
            if (data != nullptr && size >= 4) std::memcpy(data, &mFreefallStart.hSpline, 4);
            return true;
        case kMsg_SetFreefallAnimFlag:
            // Permission for the boost by input. A start record with flag 0x02 boosts whatever
            // this flag says.
            setFlag(kFF_BoostAllowed);
            return true;
        case kMsg_SetFreefallInputFlag:
            // A nonzero byte sets kFF_NoPrePhys, which stops the whole movement step, not just the
            // steering: progress, fall time and placement stand still until a zero byte arrives.
            setFlag(kFF_NoPrePhys);
            return true;
        case kMsg_SetFreefallFollowFlag:
            // While set, each movement step takes the progress from the point of the spline
            // nearest to the body instead of trusting the accumulated value.
            setFlag(kFF_FollowPosition);
            return true;
        case kMsg_FreefallDeath: {
            KillHeroData kill;
            kill.fDelay = 0.25f;
            kill.uiKind = 2;
            kill.ucKeepCamera = 1;
            kill.uiTransitionParamsCRC = GameManager::kDefaultDeathParamsCRC;
            GameManager::KillHero(&kill);
            return true;
        }
        case kMsg_StartFreefallBoostFX:
            return true;  // the boost trail is data of the hero's package; none in the demo
        case kMsg_Respawn:
            // A respawn in the middle of a fall ends it: gravity, shadow, cameras and sounds
            // come back before the hero stands again.
            if (mbInFreefall) {
                BeforeEndFreefall();
                // EndFreefall calls BeforeEndFreefall itself; the repeated call does nothing
                // because kFF_Ending is already set, so the trigger is notified once.
                EndFreefall(kHeroState_Idle);
            }
            *result = 0;
            return false;  // the rest of the hero's respawn handling follows
        default:
            *result = 0;
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Start and end

void VK3150::InitializeCurrentFreefallData() {
    // 1. The block (the default parameter-block resource) and the grid.
    const void* block = nullptr;
    if (gpAPIResource != nullptr) {
        const uint32_t r = gpAPIResource->FindResourceFromCRC(kBlockType, kFreefallBlockCRC);
        // If the resource system, the resource or its data is missing, block stays null and
        // ReadBlock is called with null.
        GLParamBlock* pb = r != kNoneWord ? gpAPIResource->GetParamBlock(r) : nullptr;
        block = pb != nullptr ? pb->GetData() : nullptr;
    }
    mFreefallBlock = ff::ReadBlock(block);
    mFreefallGrid = mFreefallBlock.grid;
    // The grid is a copy of the block's, so an override from the start record changes this fall
    // and leaves mFreefallBlock as read. The block's own grid is still passed to MakeGrid as its
    // last argument.
    if (mFreefallStart.aucGridOverride[0] != 0) {
        mFreefallGrid = ff::MakeGrid(mFreefallStart.auiCounts[0], mFreefallStart.auiCounts[1], mFreefallStart.afSpacing[0],
                                 mFreefallStart.afSpacing[1], mFreefallBlock.grid);
    }
    // 2.
    mFreefallLateral = ff::Lateral();
    mfFreefallSpeed = mfFreefallBoost = 0.0f;
    // Progress is a fraction of the spline's length, not a distance: the movement step adds metres
    // divided by mfFreefallLength to it.
    mfFreefallProgress = 0.0f;
    mafFreefallLean[0] = mafFreefallLean[1] = 0.0f;
    mvFreefallReference = BXVector3(0.0f, -1.0f, 0.0f);
    mFreefallNode = ff::NodeData();
    // 3.
    const GameObjHandle spline = mFreefallStart.hSpline;
    mfFreefallLength = gpAPIBSpline != nullptr ? gpAPIBSpline->GetLength(spline, nullptr) : 0.0f;
    // With a start object the fall begins at the spline point nearest to it; without one the
    // progress stays 0, the start of the spline.
    if (mFreefallStart.hStartPosition != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPIBSpline != nullptr) {
        BUVector3 p(0, 0, 0);
        gpAPIGameObj->GetPos(mFreefallStart.hStartPosition, nullptr, nullptr, nullptr, nullptr, &p);
        mfFreefallProgress = gpAPIBSpline->GetNearestPoint(spline, nullptr, 0, p, nullptr, nullptr);
    }
    // 4. No velocity, no gravity: the code places the body.
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
        // Gravity would pull the body off the spline between steps. The old value is not kept;
        // EndFreefall sets gravity again from GetGravityTuning.
        params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    }
    // 5.
    FreefallInterpolateDataFromSpline();
}

// Fills mFreefallNode with the corridor and speed data for the current progress by blending the
// two spline nodes around it. The default node, whose up axis is the start record's reference, is
// used when there is no spline interface, no node at or beyond the progress, or a node whose data
// cannot be read. Call it again whenever the progress has changed.
void VK3150::FreefallInterpolateDataFromSpline() {
    const GameObjHandle spline = mFreefallStart.hSpline;
    ff::NodeData def;
    def.vUp = X3(BUVector3(mFreefallStart.afReference[0], mFreefallStart.afReference[1], mFreefallStart.afReference[2]));
    mvFreefallReference = def.vUp;
    if (gpAPIBSpline == nullptr) {
        mFreefallNode = def;
        return;
    }
    const uint32_t count = gpAPIBSpline->GetNodeCount(spline, nullptr);
    // Starts at 1 because each node is paired with the one before it; a spline with fewer than two
    // nodes skips the loop and gets the default.
    for (uint32_t k = 1; k < count; ++k) {
        const float pk = gpAPIBSpline->GetNodePosInSpline(spline, nullptr, k);
        // Stops at the first node at or past the progress. With nodes at 0, 0.4 and 1.0 and a
        // progress of 0.55, node 1 is passed over and nodes 1 and 2 are blended.
        if (pk < mfFreefallProgress) continue;
        const float pa = gpAPIBSpline->GetNodePosInSpline(spline, nullptr, k - 1);
        ff::NodeData a, b;
        if (!ff::ReadNodeData(gpAPIBSpline->GetNodeData(spline, nullptr, k - 1), &a) ||
            !ff::ReadNodeData(gpAPIBSpline->GetNodeData(spline, nullptr, k), &b)) {
            break;
        }
        mFreefallNode = ff::LerpNode(a, b, ff::NodeFraction(mfFreefallProgress, pa, pk));
        return;
    }
    mFreefallNode = def;
}

// Gives the moving frame at progress t: p is the point on the spline, z the unit direction of the
// fall, and x and y the sideways axes in which mFreefallLateral.vOffset is measured. It depends on
// mvFreefallReference, so FreefallInterpolateDataFromSpline has to run first.
void VK3150::FreefallSplineFrame(float t, BXVector3* p, BXVector3* x, BXVector3* y, BXVector3* z) const {
    BUVector3 pos(0, 0, 0), tan(0, -1, 0);
    // Keeps t off both ends of the spline. A NaN comes out as kTiny, since fmax returns its other
    // operand.
    const float tc = std::fmin(std::fmax(t, ff::kTiny), ff::kProgressMax);
    if (gpAPIBSpline != nullptr) gpAPIBSpline->GetPos(mFreefallStart.hSpline, nullptr, tc, &pos, &tan, nullptr);
    BXVector3 T = X3(tan);
    // A tangent too short to normalize is replaced by straight down, so z has unit length in
    // either case.
    if (T.SquaredLength() > ff::kTiny) T.Normalize();
    else T = BXVector3(0.0f, -1.0f, 0.0f);
    *p = X3(pos);
    *z = T;
    ff::SplineFrame(T, mvFreefallReference, x, y);
}

// Takes over the body for a fall described by mFreefallStart. What it changes here (movement
// sounds, deactivation distances, shadow, marker, wing material, camera, key primitive) is undone
// by BeforeEndFreefall and EndFreefall, so a new change needs its counterpart there.
void VK3150::BeginFreefall() {
    // 1.
    mMouvementSoundModule.SetModuleState(0xFFFF);
    InitializeCurrentFreefallData();
    // From here the pre-physics handler may run the movement step and the end functions will act;
    // they return at once while this is false.
    mbInFreefall = true;
    muiFreefallUpdates = 0;
    muiFreefallDamageFrame = kNoneWord;
    mbFreefallDeath = false;
    mbFreefallHurtInput = false;
    muiFreefallHurtAnim = kNoneWord;
    // The body is placed by code every step: it keeps stepping however far the camera lags.
    if (gpAPIGameObj != nullptr) {
        // The distances are saved before the physics one is raised, because EndFreefall writes
        // this saved copy back.
        gpAPIGameObj->GetAutoDeactivationDistances(kGameObjHandle_Self, nullptr, mFreefallSavedDistances);
        GODeactivableDistances far = mFreefallSavedDistances;
        far.fPhysic = 1.0e30f;
        gpAPIGameObj->AutoDeactivationAddDeactivableObjects(kGameObjHandle_Self, nullptr, far);
    }
    // 2. No shadow while falling.
    if (gpAPI3dObj != nullptr) {
        Shadow3dObjParams shadow;
        gpAPI3dObj->Shadow3dObjParamsGet(kGameObjHandle_Self, nullptr, shadow);
        shadow.bCasts = 0;
        gpAPI3dObj->Shadow3dObjParamsSet(kGameObjHandle_Self, nullptr, shadow);
    }
    // 3. The landing marker.
    if (gpAPIGameObj != nullptr) {
        mhFreefallMarker = gpAPIGameObj->FindGameObjFromCRC(258, 0x80FB2155u);
        // The handle is kept for the whole fall: CommonUpdateFreefall moves the marker and
        // BeforeEndFreefall switches it off. Without a marker both skip that work.
        if (mhFreefallMarker != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhFreefallMarker, nullptr, 1);
    }
    // 4.
    if ((mFreefallStart.uiStartFlags & 0x04) != 0) {
        // With start flag 0x04 the hero is not moved to the spline. His present place is turned
        // into a progress and a sideways offset instead, so the first step continues from where he
        // is.
        mfFreefallTime = 0.0f;
        BUVector3 here(0, 0, 0);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &here);
        if (gpAPIBSpline != nullptr) {
            // Replaces the progress that InitializeCurrentFreefallData took from the start object.
            mfFreefallProgress = gpAPIBSpline->GetNearestPoint(mFreefallStart.hSpline, nullptr, 0, here, nullptr, nullptr);
        }
        // The node data still belongs to the earlier progress, so it is read again before the
        // frame is built.
        FreefallInterpolateDataFromSpline();
        BXVector3 p, x, y, z;
        FreefallSplineFrame(mfFreefallProgress, &p, &x, &y, &z);
        // The offset is the part of rel along x and y. With x = (1,0,0), y = (0,0,1) and the hero
        // at (2,0,1) from p, it is (2,1); a part along the fall direction would be dropped.
        const BXVector3 rel = X3(here) - p;
        mFreefallLateral.vOffset = BXVector2(rel * x, rel * y);
    } else {
        mfFreefallTime = 0.0f;
        BXVector3 p, x, y, z;
        FreefallSplineFrame(mfFreefallProgress, &p, &x, &y, &z);
        if (gpAPIGameObj != nullptr) {
            const BUVector3 pos = U3(p);
            // Otherwise the hero is put right on the spline, which matches the zero offset left by
            // InitializeCurrentFreefallData.
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
        }
    }
    // 5. Free fall's flags: the boost is allowed from the start.
    mucFreefallFlags = kFF_BoostAllowed;
    // Start flag 0x40 skips the intro. The flags are assigned before this request because entering
    // the intro adds kFF_IntroSlow to them; assigning them afterwards could wipe it out.
    RequestState((mFreefallStart.uiStartFlags & 0x40) != 0 ? kState_FreefallIdleMove : kState_FreefallIntro);
    ActivateWingMaterial(true);
    RegisterFreefallCamera(mFreefallStart.hCamera, true);
    // 6.
    if (gpAPIPhysic != nullptr) {
        // The body's key primitive is remembered so that EndFreefall can put it back.
        miFreefallKeyPrim = gpAPIPhysic->GetKeyColPrimID(kGameObjHandle_Self, nullptr);
        gpAPIPhysic->SetKeyColPrimID(kGameObjHandle_Self, nullptr, 0xFFFFFFFFu);
    }
    VK_LOG("hero", "F%u %s freefall begin spline %s", camlog::Frame(), LogName(), camlog::Name(mFreefallStart.hSpline).szText);
}

void VK3150::RegisterFreefallCamera(GameObjHandle camera, bool on) {
    const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
    if (manager == kInvalidGameObjHandle) return;
    // An invalid handle matches mFreefallStart.hCamera only when the fall has no camera of its
    // own. A missing intro camera in a fall that does have one therefore changes nothing.
    if (camera == kInvalidGameObjHandle) {
        // A fall without a camera of its own keeps the hero's run camera on him, so that the
        // player does not watch the empty place he fell from.
        if (camera == mFreefallStart.hCamera && GetCameraRecord(kRunCameraSlot).hCamera != kInvalidGameObjHandle) {
            if (on) CameraManager::RegisterCamera(manager, GetCameraRecord(kRunCameraSlot));
            else CameraManager::UnregisterCamera(manager, GetCameraRecord(kRunCameraSlot));
        }
        return;
    }
    if (on) CameraManager::RegisterCamera(manager, camera, kCameraPriority, kCameraLayer, 2, 0.0f);
    else CameraManager::UnregisterCamera(manager, camera);
}

// The first half of the ending: shadow back, marker off, trigger told. kFF_Ending makes it run
// once per fall, while gravity, cameras and the state itself wait for EndFreefall.
void VK3150::BeforeEndFreefall() {
    if ((mucFreefallFlags & kFF_Ending) != 0 || !mbInFreefall) return;
    mucFreefallFlags |= kFF_Ending;
    if (gpAPI3dObj != nullptr) {
        Shadow3dObjParams shadow;
        gpAPI3dObj->Shadow3dObjParamsGet(kGameObjHandle_Self, nullptr, shadow);
        shadow.bCasts = 1;
        gpAPI3dObj->Shadow3dObjParamsSet(kGameObjHandle_Self, nullptr, shadow);
    }
    if (mhFreefallMarker != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhFreefallMarker, nullptr, 0);
    VK_LOG("hero", "F%u %s freefall end spline %s", camlog::Frame(), LogName(), camlog::Name(mFreefallStart.hSpline).szText);
    const GameObjHandle trigger = mFreefallStart.hTrigger;
    // The trigger may have been killed during the fall, so it is checked before the message is
    // posted. The payload is the spline's handle, which tells the receiver which fall has
    // finished.
    if (trigger != kInvalidGameObjHandle && gpAPILogic != nullptr && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(trigger, nullptr)) {
        GameObjHandle spline = mFreefallStart.hSpline;
        gpAPILogic->PostMessage(trigger, nullptr, kMsg_FreefallEnded, &spline, 4, kPostQueue_Auto);
    }
}

// The second half of the ending, reached from the exit handlers and from a respawn. It gives the
// body back to the normal movement and is a no-op when no fall is running or when next is another
// free-fall state.
void VK3150::EndFreefall(uint32_t next) {
    if (!mbInFreefall) return;
    if (next != 0xFFFF && IsFreefallState(next)) return;
    // Must come before mbInFreefall is cleared, since BeforeEndFreefall returns early without it.
    // It covers falls left by another route than kMsg_EndFreefall.
    BeforeEndFreefall();
    mbInFreefall = false;
    ActivateWingMaterial(false);
    mMouvementSoundModule.SetModuleState(0);
    RegisterFreefallCamera(mFreefallStart.hCamera, false);
    // Both cameras are unregistered whichever state the fall ended in, because the intro may have
    // been cut short.
    RegisterFreefallCamera(mFreefallStart.hIntroCamera, false);
    // Cleared after BeforeEndFreefall, which has just set kFF_Ending; a leftover flag would block
    // the next ending.
    mucFreefallFlags = 0;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AutoDeactivationAddDeactivableObjects(kGameObjHandle_Self, nullptr, mFreefallSavedDistances);
    // The body falls again, faces along its front with the world up, keeps its key primitive.
    if (gpAPIGameObj != nullptr) {
        BUVector3 front(0, 0, 1);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &front, nullptr);
        // Dropping the vertical part stands the hero upright: a front of (0.6,-0.8,0) becomes
        // (0.6,0,0) and then (1,0,0). If he was facing straight down nothing horizontal remains,
        // and his orientation is left alone.
        front.y = 0.0f;
        if (front.LengthSq() > ff::kTiny) {
            front.Normalize();
            const BUVector3 up(0.0f, 1.0f, 0.0f);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, nullptr);
        }
    }
    if (gpAPIPhysic != nullptr) {
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
        params.vGravity = BUVector3(0.0f, -GetGravityTuning(), 0.0f);
        gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
        gpAPIPhysic->SetKeyColPrimID(kGameObjHandle_Self, nullptr, uint32_t(miFreefallKeyPrim));
    }
}

// ---------------------------------------------------------------------------------------------
// States

void VK3150::EnterFreefallIntro(uint32_t) {
    PlayOwnAnim(kAnimIntro, 24);
    // While this flag is set in the intro state, the movement step multiplies the fall speed by
    // IntroSpeedFactor.
    mucFreefallFlags |= kFF_IntroSlow;
    // The intro's camera; without one the fall's takes over at the intro's first update (after
    // the state change has let go of the hero's state camera).
    if (mFreefallStart.hIntroCamera != kInvalidGameObjHandle) RegisterFreefallCamera(mFreefallStart.hIntroCamera, true);
    mbFreefallIntroCameraDue = mFreefallStart.hIntroCamera == kInvalidGameObjHandle;
}

// CommonUpdateFreefall is not run here, so an end requested during the intro is acted on once the
// idle state updates. The fall time tested below is advanced by the movement step, not by this
// update.
void VK3150::UpdateFreefallIntro(float) {
    if (mbFreefallIntroCameraDue) {
        mbFreefallIntroCameraDue = false;
        RegisterFreefallCamera(mFreefallStart.hCamera, true);
    }
    // Without its animation (or its speed-burst event) the intro ends with the speed ramp.
    if (OwnAnim(kAnimIntro) == kNoAnim && mfFreefallTime >= kIntroLength) RequestState(kState_FreefallIdleMove);
}

void VK3150::ExitFreefallIntro(uint32_t next) {
    mucFreefallFlags &= uint8_t(~kFF_IntroSlow);
    if (mFreefallStart.hIntroCamera != kInvalidGameObjHandle) RegisterFreefallCamera(mFreefallStart.hIntroCamera, false);
    // Done before the check below, so that when the intro leaves the fall altogether, EndFreefall
    // unregisters this camera again. In the reverse order it would stay registered.
    RegisterFreefallCamera(mFreefallStart.hCamera, true);
    if (!IsFreefallState(next)) EndFreefall(next);
}

void VK3150::EnterFreefallIdleMove(uint32_t previous) {
    PlayOwnAnim(kAnimIdle, 1);
    // Index 0 of kLeanAnims is the idle animation just started, so the two have to be set
    // together.
    muiFreefallLeanAnim = 0;
    if (previous == kState_FreefallBoostMove) FreefallEnableBoostFX(false);
}

void VK3150::UpdateFreefallIdleMove(float dt) {
    // False means the fall is ending or has reached the end of the spline; requesting another
    // free-fall state now would compete with the way out.
    if (!CommonUpdateFreefall(dt)) return;
    const bool boostHeld = gpAPIInput != nullptr && gpAPIInput->GetInput(kInputBoost, muiInputChannel) >= 0.1f;
    // Start flag 0x02 forces the boost; otherwise both the input and kFF_BoostAllowed are needed.
    // Run-start phase 2 holds back either kind.
    if (mucRunStartPhase != 2 && ((mFreefallStart.uiStartFlags & 0x02) != 0 || (boostHeld && (mucFreefallFlags & kFF_BoostAllowed) != 0))) {
        RequestState(kState_FreefallBoostMove);
        return;
    }
    // The lean animation of the stick (in the hero's frame).
    float x = 0.0f, y = 0.0f;
    GetAnalogInput(&x, &y, kInputMoveX, kInputMoveY);
    uint32_t lean = 0;
    if (std::fabs(x) > 0.1f || std::fabs(y) > 0.1f) {
        // The stronger axis wins, and a tie goes to left or right. A stick of (-0.5, 0.3) gives 1,
        // animation 191; (0.05, 0.6) gives 3, animation 193. With both axes within 0.1 the index
        // stays 0.
        lean = std::fabs(x) >= std::fabs(y) ? (x > 0.0f ? 2 : 1) : (y > 0.0f ? 3 : 4);
    }
    // Plays on a change only, so a held stick does not start the same animation at every update.
    if (lean != muiFreefallLeanAnim) {
        muiFreefallLeanAnim = lean;
        PlayOwnAnim(kLeanAnims[lean], 1);
    }
}

void VK3150::ExitFreefallIdleMove(uint32_t next) {
    if (!IsFreefallState(next)) EndFreefall(next);
}

void VK3150::EnterFreefallBoostMove(uint32_t) {
    FreefallEnableBoostFX(true);
    PlayOwnAnim(kAnimBoost, 1);
}

void VK3150::UpdateFreefallBoostMove(float dt) {
    if (!CommonUpdateFreefall(dt)) return;
    float x = 0.0f, y = 0.0f;
    GetAnalogInput(&x, &y, kInputMoveX, kInputMoveY);
    mafFreefallLean[0] = MathUtil::DoLinearInterpolation(4.0f, mafFreefallLean[0], std::fmax(-1.0f, std::fmin(1.0f, x)), dt);
    // The vertical stick is negated, so the second lean value has the opposite sign to the stick.
    // Both are clamped to -1..1 before being eased.
    mafFreefallLean[1] = MathUtil::DoLinearInterpolation(4.0f, mafFreefallLean[1], std::fmax(-1.0f, std::fmin(1.0f, -y)), dt);
    const bool boostHeld = gpAPIInput != nullptr && gpAPIInput->GetInput(kInputBoost, muiInputChannel) >= 0.1f;
    // The mirror of the test in the idle state: a forced boost never drops back here, and a boost
    // by input ends when the input falls below 0.1 or the permission is withdrawn.
    if ((mFreefallStart.uiStartFlags & 0x02) == 0 && (!boostHeld || (mucFreefallFlags & kFF_BoostAllowed) == 0)) {
        RequestState(kState_FreefallIdleMove);
    }
}

void VK3150::ExitFreefallBoostMove(uint32_t next) {
    FreefallEnableBoostFX(false);
    if (!IsFreefallState(next)) EndFreefall(next);
}

void VK3150::FreefallEnableBoostFX(bool on) {
    // Once the ending has begun, the calls made by the exit handlers do nothing.
    if ((mucFreefallFlags & kFF_Ending) != 0) return;
    VK_LOG("hero", "F%u %s freefall boost %s", camlog::Frame(), LogName(), on ? "on" : "off");
}

void VK3150::EnterFreefallHurt(uint32_t) {
    TryPlayGrunt(29, 0);
    FreefallEnableBoostFX(false);
    // The hit handler normally sets the animation beforehand; if none is set, the hero's own hurt
    // entry is looked up.
    const uint32_t anim = muiFreefallHurtAnim != kNoneWord ? muiFreefallHurtAnim : OwnAnim(kAnimHurt);
    if (anim != kNoAnim) maAnimTrees[0].Play(kNode_Body, anim, 24, 16, 0.2f, 0.0f, 1.0f, 1.0f, 3);
    // The animation really played is stored, because HandleFreefallAnimEnd compares the ended one
    // with it to know when the hurt state is over.
    muiFreefallHurtAnim = anim;
    mbFreefallHurtInput = false;
    if (anim == kNoAnim) {
        // Nothing to wait for: back to the fall at once (or the death the hit caused).
        if (mbFreefallDeath && gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_FreefallDeath, nullptr, 0, kPostQueue_Auto);
        else RequestState(kState_FreefallIdleMove);
    }
}

void VK3150::ExitFreefallHurt(uint32_t next) {
    muiFreefallHurtAnim = kNoneWord;
    if (!IsFreefallState(next)) EndFreefall(next);
}

// Turns the end of an animation into the next state and returns true only when it used the event.
// An animation that belongs to neither the intro nor the hurt state is left to the caller.
bool VK3150::HandleFreefallAnimEnd(uint32_t ended) {
    const uint32_t state = GetCurrentState(0);
    if (state == kState_FreefallIntro && ended == OwnAnim(kAnimIntro)) {
        RequestState(kState_FreefallIdleMove);
        return true;
    }
    if (state == kState_FreefallHurt && (ended == muiFreefallHurtAnim || ended == OwnAnim(kAnimHurt))) {
        muiFreefallHurtAnim = kNoneWord;
        // The death flag was set when the hit was taken; death waits until here so that the hurt
        // animation can finish. It goes through a message to the hero himself, and no new state is
        // requested.
        if (mbFreefallDeath && gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_FreefallDeath, nullptr, 0, kPostQueue_Auto);
        else RequestState(kState_FreefallIdleMove);
        return true;
    }
    return false;
}

// The part shared by the idle and boost updates. It returns false when the caller must do nothing
// more, and that covers both stages of the ending: posting the end message and then leaving the
// state.
bool VK3150::CommonUpdateFreefall(float dt) {
    // 1.
    if ((mucFreefallFlags & kFF_Ending) != 0) {
        const uint32_t next = GetPendingState();
        // Idle is requested only if nothing is pending or the pending state is still a free-fall
        // one. A state outside the fall that something else has asked for is kept.
        if (next == 0xFFFF || (GetPlayerStateFlags(next) & kPlayerStateFlag_FreeFall) != 0) RequestState(kHeroState_Idle);
        return false;
    }
    // 2.
    if (mfFreefallProgress >= ff::kProgressMax) {
        // Posts the end message instead of changing state here. Its handler sets kFF_Ending, and
        // the branch above leaves the fall at a later update.
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_EndFreefall, nullptr, 0, kPostQueue_Auto);
        return false;
    }
    // 3. The landing marker 3 back from what lies under the hero.
    SetAudioVariable(4, dt);
    UpdateRunningStartStatus(dt);
    // The first update after the start is skipped: the counter is still 0 then and is raised as
    // part of this test.
    if (muiFreefallUpdates++ != 0 && mhFreefallMarker != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
        BUVector3 side, up, at, pos;
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, 0, &side, &up, &at, &pos);
        BXVector3 axis = X3(at);
        if (axis.SquaredLength() > ff::kTiny) axis.Normalize();
        else axis = BXVector3(0.0f, -1.0f, 0.0f);
        PSRayIntersectionOut out;
        if (PhysicUtil::Raycast(X3(pos), axis * kRayLength, 0.0f, kRayObjMask, kRayEnvMask, mhSelf, out) != 0) {
            // Moves back along the ray, toward the hero. Falling straight down from height 200
            // onto something at 80, the marker lands at 83. Without a hit within 300 it keeps its
            // last place.
            const BUVector3 mark = U3(X3(out.vPoint) - axis * 3.0f);
            gpAPIGameObj->SetPos(mhFreefallMarker, nullptr, nullptr, nullptr, &mark);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Hits

void VK3150::HandleFreefallHit(HitData* hit, HitDataResult* result) {
    const uint32_t state = GetCurrentState(0);
    // Hits count only in the idle and boost states. A hero who is already in the hurt state or
    // still in the intro takes none, and result is left unwritten for an ignored hit.
    if (hit == nullptr || (state != kState_FreefallIdleMove && state != kState_FreefallBoostMove) ||
        (mucFreefallFlags & kFF_Ending) != 0) {
        return;
    }
    if (gpAPILogic != nullptr) {
        GameObjHandle attacker = hit->hAttacker;
        gpAPILogic->SendMessage(mhSelf, nullptr, kMsg_HeroHitNotify, &attacker);
    }
    muiFreefallHurtAnim = OwnAnim(kAnimHurt);
    mucFreefallHurtRecovery = hit->iDamage == 0 ? 1 : 0;
    // A hit of type 1 costs damage without interrupting the fall.
    if (hit->uiType != 1) RequestState(kState_FreefallHurt);
    if (ReceiveDamage(hit)) mbFreefallDeath = true;
    if (result != nullptr) result->ucCode = HitDataResult::kCode_Taken;
    VK_LOG("hero", "F%u %s freefall hit count %d", camlog::Frame(), LogName(), hit->iDamage);
}

// ---------------------------------------------------------------------------------------------
// Physics

void VK3150::HandlePSRedirectorPreUpdate(void* data) {
    // Both conditions are needed for the free-fall step. Outside it, the base movement runs only
    // for states numbered below the free-fall ones, so it never moves a hero who is in a free-fall
    // state.
    if ((GetCachedStateFlags() & kPlayerStateFlag_FreeFall) == 0 || !mbInFreefall) {
        if (GetCurrentState(0) < kState_FreefallIdleMove) BaseHeroVK::HandlePSRedirectorPreUpdate(data);
        return;
    }
    HandleFreefallPrePhysUpdate(data);
}

void VK3150::HandleFreefallPrePhysUpdate(void* data) {
    if ((mucFreefallFlags & kFF_NoPrePhys) != 0) return;
    PSRedirector_Base_MsgData msg;
    if (data != nullptr) std::memcpy(&msg, data, sizeof msg);
    // A non-finite step is treated as 0, since it would otherwise end up in the progress and the
    // fall time.
    float dt = std::isfinite(msg.fStep) ? msg.fStep : 0.0f;
    if (gpAPIEngine != nullptr) dt *= gpAPIEngine->GetTimeScale();
    // At the end of the spline the hero is no longer moved; CommonUpdateFreefall takes care of the
    // ending from there.
    if (mfFreefallProgress < ff::kProgressMax) ManageFreefallMoveVelocity(dt);
}

void VK3150::HandlePSRedirectorUpdate(void* data) {
    if ((GetCachedStateFlags() & kPlayerStateFlag_FreeFall) == 0) {
        if (GetCurrentState(0) < kState_FreefallIdleMove) BaseHeroVK::HandlePSRedirectorUpdate(data);
        return;
    }
    HandleFreefallPhysUpdate(data);
}

void VK3150::HandleFreefallPhysUpdate(void* data) {
    if (data == nullptr) return;
    auto* msg = static_cast<PSRedirector_Update_MsgData*>(data);
    // The other body's object: the second one when the first is the hero.
    const GameObjHandle other = msg->hObjA == mhSelf ? msg->hObjB : msg->hObjA;
    // Contacts without a second object, or of the hero with himself, leave the message's result as
    // it came.
    if (other == kInvalidGameObjHandle || other == mhSelf) return;
    msg->cResult = 1;
}

// Converts the stick into the sideways axes of the fall. The stick is carried into the world by
// the camera's axes and then projected, so a push to the right follows what the player sees
// however the spline is turned.
BXVector2 VK3150::GetFreefallInputInSplineFrame() {
    float x = 0.0f, y = 0.0f;
    GetAnalogInput(&x, &y, kInputMoveX, kInputMoveY);
    const float len = std::sqrt(x * x + y * y);
    // Keeps a diagonal from steering harder than a straight push: (1,1) becomes about (0.71,0.71),
    // while shorter inputs keep their length.
    if (len > 1.0f) x /= len, y /= len;
    // The camera holder's right and up axes carry the stick into the world.
    BUVector3 right(1, 0, 0), up(0, 1, 0), heroFront(0, 0, 1);
    const GameObjHandle holder = PlayerData::GetCameraHolderID(muiUniverse);
    if (gpAPIGameObj != nullptr) {
        // Without a camera holder the world's X and Y axes set above are used.
        if (holder != kInvalidGameObjHandle) gpAPIGameObj->GetPos(holder, nullptr, &right, &up, nullptr, nullptr);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &heroFront, nullptr);
    }
    const BXVector3 wx = X3(right) * x, wy = X3(up) * y;
    const BXVector3 s = mvFreefallReference.Cross(X3(heroFront));
    // With reference (0,0,1) and front (0,-1,0), s is (1,0,0). A camera with right (1,0,0) and up
    // (0,0,1) then passes a stick of (0.5,0.2) through unchanged.
    return BXVector2(wx * s + wy * s, wx * mvFreefallReference + wy * mvFreefallReference);
}

// One movement step. The order matters: node data and frame are taken at the current progress, the
// new offset is computed, probed and clamped in that frame, the body is placed, and only then does
// the progress advance for the next step.
void VK3150::ManageFreefallMoveVelocity(float dt) {
    // 1.
    float dtPhys = dt, dtEngine = dt;
    if (gpAPIGameObj != nullptr && !gpAPIGameObj->GetScaleWithEngine(kGameObjHandle_Self, nullptr) && gpAPIEngine != nullptr) {
        const float ts = gpAPIEngine->GetTimeScale();
        // The caller has already multiplied dt by the time scale; for an object that does not
        // scale with the engine this takes it out again. A step of 0.02 at scale 0.5 arrives as
        // 0.01 and becomes 0.02. A scale near 0 is not divided by.
        if (ts > ff::kTiny) dtPhys = dt / ts, dtEngine = dt / ts;
    }
    mfFreefallTime += dt;
    // 2.
    const uint32_t state = GetCurrentState(0);
    BXVector2 input(0.0f, 0.0f);
    // In the intro, and in the hurt state until mbFreefallHurtInput is set, the input stays zero,
    // but the lateral motion is still computed.
    if (state == kState_FreefallIdleMove || state == kState_FreefallBoostMove || (state == kState_FreefallHurt && mbFreefallHurtInput)) {
        input = GetFreefallInputInSplineFrame();
    }
    // The limit is 0.2 squared, which saves the square root: a stick at 0.25 gives 0.0625 and ends
    // the running start. This precedes the IsRunningStartActive calls below, so the steering
    // already counts in this step.
    if (mucRunStartPhase == 3 && input.x * input.x + input.y * input.y > 0.04f) EndRunningStart();
    // 3.
    FreefallInterpolateDataFromSpline();
    BXVector3 p, x, y, z;
    FreefallSplineFrame(mfFreefallProgress, &p, &x, &y, &z);
    // 4.
    const bool version2 = smbUseFreefallGridVersion2Point0;
    const BXVector2 wanted =
        version2 ? ff::FreefallUpdateWantedLateralSpeedVersion2Point0(ff::Statics(), mFreefallLateral, mFreefallGrid, mFreefallBlock, input, dtEngine, IsRunningStartActive())
                 : ff::FreefallUpdateWantedLateralSpeedVersion1Point0(mFreefallLateral, mFreefallGrid, mFreefallBlock, input, dtEngine, IsRunningStartActive());
    // 5.
    float speed = mFreefallNode.fSpeed;
    const float target = state == kState_FreefallBoostMove ? mFreefallBlock.fBoostTarget : 0.0f;
    // The boost is a separate speed on top of the node's. Its target drops to 0 outside the boost
    // state, so the extra speed fades instead of stopping at once.
    mfFreefallBoost = MathUtil::DoLinearInterpolation(mFreefallBlock.fBoostRate, mfFreefallBoost, target, dtPhys);
    speed += mfFreefallBoost;
    if (state == kState_FreefallIntro && (mucFreefallFlags & kFF_IntroSlow) != 0) speed *= ff::IntroSpeedFactor(mfFreefallTime);
    mfFreefallSpeed = speed;
    // 6.
    if (gpAPIBSpline != nullptr) mfFreefallLength = gpAPIBSpline->GetLength(mFreefallStart.hSpline, nullptr);
    mfFreefallProgress = std::fmin(std::fmax(mfFreefallProgress, 0.0f), ff::kProgressMax);
    // 7.–8.
    BXVector2 next = mFreefallLateral.vOffset + ff::LateralStep(mFreefallLateral, wanted, dtEngine, version2);
    // A fall started from the hero's own place (0x04 without 0x20) is drawn to the spline during
    // its first 2 seconds. At 1.0 s the factor is 0.5. It acts on the offset earlier steps have
    // already shrunk, so the approach is faster than a straight line.
    if ((mFreefallStart.uiStartFlags & 0x24) == 0x04 && mfFreefallTime < 2.0f) {
        next = next * (1.0f - std::fmin(std::fmax(mfFreefallTime * 0.5f, 0.0f), 1.0f));
    }
    // 9.
    next = FreefallDoCollisionTestsAndResponse(next, p, x, y, z);
    // 10.
    BUVector3 before(0, 0, 0);
    // Read before placement, as it serves as the start of the damage ray and as the place from
    // which kFF_FollowPosition takes the progress.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &before);
    FreefallValidateAndApplyNewPosition(mfFreefallProgress, next);
    BXVector3 q, qx, qy, qz;
    FreefallSplineFrame(mfFreefallProgress, &q, &qx, &qy, &qz);
    // Uses the stored offset rather than next, because the placement may have clamped it to the
    // corridor.
    const BXVector3 placed = q + qx * mFreefallLateral.vOffset.x + qy * mFreefallLateral.vOffset.y;
    FreefallCheckForEnvironmentCollisionHurt(X3(before), placed);
    // 11.
    if ((mucFreefallFlags & kFF_FollowPosition) != 0 && gpAPIBSpline != nullptr) {
        mfFreefallProgress = gpAPIBSpline->GetNearestPoint(mFreefallStart.hSpline, nullptr, 0, before, nullptr, nullptr);
    }
    // 12.
    if (mfFreefallLength > ff::kTiny) mfFreefallProgress += speed * dtPhys / mfFreefallLength;
    // At speed 30 over a step of 0.02 on a spline 600 long, 0.6 / 600 = 0.001 was added. The cap
    // is the value that CommonUpdateFreefall and the pre-physics handler test for the end.
    mfFreefallProgress = std::fmin(mfFreefallProgress, ff::kProgressMax);
    VK_LOG("hero", "F%u %s freefall t %.4f off %.3f %.3f speed %.3f", camlog::Frame(), LogName(), double(mfFreefallProgress),
           double(mFreefallLateral.vOffset.x), double(mFreefallLateral.vOffset.y), double(speed));
}

// Returns the wanted offset corrected for what the rays meet, and stops the lateral motion on an
// axis that was pushed back. F stands for the hero now and G for where he would be, both moved
// ahead along the fall.
BXVector2 VK3150::FreefallDoCollisionTestsAndResponse(const BXVector2& offset, const BXVector3& p, const BXVector3& x,
                                                      const BXVector3& y, const BXVector3& z) {
    const float radius = 0.5f, halfHeight = 0.9f;
    // The probes run 1.4 ahead of the spline point, so an obstacle is met before the body reaches
    // it.
    const float a = radius + halfHeight;
    // 1.–2. A point ahead of the hero at its current offset, pushed off what the ray meets.
    BXVector3 F = p + x * mFreefallLateral.vOffset.x + y * mFreefallLateral.vOffset.y + z * a;
    BUVector3 here(0, 0, 0);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &here);
    PSRayIntersectionOut out;
    const BXVector3 toF = F - X3(here);
    if (PhysicUtil::Raycast(X3(here), toF, 0.0f, kRayObjMask, kRayEnvMask, mhSelf, out) != 0) {
        const BXVector3 n = X3(out.vNormal);
        // Only the part of the normal across the fall is used, so F keeps its depth. If the ray is
        // 2 long and hits at 0.75, F is moved by that part times 0.5 + 0.25 * 2 = 1.0.
        F = F + (n - z * (n * z)) * (radius + (1.0f - out.fFraction) * toF.Length());
    }
    // 3. Two probes from F toward the new point, each with its pair of side vectors.
    const BXVector3 G = p + x * offset.x + y * offset.y + z * a;
    float best[2] = {0.0f, 0.0f};
    for (int probe = 0; probe < 2; ++probe) {
        const BXVector3 side1 = (probe == 0 ? x : y) * radius, side2 = -side1;
        const BXVector3 m = G - F;
        // The sign tells whether the move goes toward side1, and so which of the two rays leads.
        const float k = m * side1;
        PSRayIntersectionOut outA, outB;
        // The leading ray starts at F and covers the move plus the radius; the other starts at G
        // and checks the radius on the far side. Moving 0.2 toward side1, ray A is 0.7 long from F
        // and ray B 0.5 long from G. Moving the other way swaps the roles.
        const BXVector3 aFrom = k > 0.0f ? F : G, aVec = k > 0.0f ? m + side1 : side1;
        const BXVector3 bFrom = k > 0.0f ? G : F, bVec = k > 0.0f ? side2 : m + side2;
        const bool hitA = PhysicUtil::Raycast(aFrom, aVec, 0.0f, kRayObjMask, kRayEnvMask, mhSelf, outA) != 0;
        const bool hitB = PhysicUtil::Raycast(bFrom, bVec, 0.0f, kRayObjMask, kRayEnvMask, mhSelf, outB) != 0;
        BXVector3 c(0.0f, 0.0f, 0.0f);
        // The leading ray has priority, and the other counts only if it missed. The correction is
        // the part of the ray beyond the hit, reversed: a ray of 0.7 that hits at 0.8 gives -0.14
        // along it.
        if (hitA && (k > 0.0f || !hitB)) c = aVec * (outA.fFraction - 1.0f);
        else if (hitB) c = bVec * (outB.fFraction - 1.0f);
        // Removes the part along the fall, so a wall can shift the hero sideways but never slow or
        // speed up his descent here.
        c = c - z * (c * z);
        const float cx = c * x, cy = c * y;
        // 4. The larger correction per axis (the second probe on a tie).
        if (std::fabs(cx) >= std::fabs(best[0])) best[0] = cx;
        if (std::fabs(cy) >= std::fabs(best[1])) best[1] = cy;
    }
    for (int axis = 0; axis < 2; ++axis) {
        // A correction of opposite sign to the axis's motion means he was steering into the
        // obstacle. Clearing that axis keeps the next step from pushing on, while the other axis
        // stays free to slide along the wall.
        if (mFreefallLateral.afFactor[axis] * best[axis] < -ff::kTiny) {
            mFreefallLateral.afFactor[axis] = 0.0f;
            mFreefallLateral.aucMoveStatus[axis] = 0;
        }
    }
    return BXVector2(offset.x + best[0], offset.y + best[1]);
}

// Stores the clamped offset, hands the position to the follow module and turns the hero. vOffset
// is final after this call, and callers must read it back from mFreefallLateral.
void VK3150::FreefallValidateAndApplyNewPosition(float t, const BXVector2& offset) {
    // 1.
    float r = 0.5f;
    if (gpAPI3dObj != nullptr) {
        BUVector3 c(0, 0, 0);
        float rr = 0.0f;
        gpAPI3dObj->GetBSphere(kGameObjHandle_Self, nullptr, &c, &rr);
        // The radius used for the corridor comes from the hero's bounding sphere; 0.5 stays in
        // force if that is missing, zero or not finite.
        if (std::isfinite(rr) && rr > 0.0f) r = rr;
    }
    BXVector3 p, x, y, z;
    FreefallSplineFrame(t, &p, &x, &y, &z);
    // 2.
    mFreefallLateral.vOffset = ff::ClampToCorridor(offset, mFreefallNode, r, mFreefallLateral.afFactor);
    // 3.
    const BXVector3 pos = p + x * mFreefallLateral.vOffset.x + y * mFreefallLateral.vOffset.y;
    // The body is moved by giving the follow module in slot 3 a target, so it still travels
    // through the physics step instead of jumping.
    if (gpAPIPhysic != nullptr && maPhysicModules[3] != 0) {
        PSFollowPositionParams follow;
        follow.vTarget = U3(pos);
        follow.vDirection = BUVector3(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->ModuleSetParams(maPhysicModules[3], &follow);
    }
    // 4. Facing a point 15 m ahead on the spline.
    BXVector3 forward = z;
    // On a spline 600 long the look-ahead is 0.025, so it applies while t is below 0.975. Closer
    // to the end he faces along the tangent.
    if (mfFreefallLength > ff::kTiny && t + kLookAhead / mfFreefallLength < 1.0f && gpAPIBSpline != nullptr) {
        BUVector3 ahead(0, 0, 0);
        gpAPIBSpline->GetPos(mFreefallStart.hSpline, nullptr, t + kLookAhead / mfFreefallLength, &ahead, nullptr, nullptr);
        forward = X3(ahead) - pos;
        if (forward.SquaredLength() > ff::kTiny * ff::kTiny) forward.Normalize();
        else forward = BXVector3(0.0f, 0.0f, 1.0f);
    }
    BXVector3 side = mFreefallNode.vUp.Cross(z);
    // If the node's up axis is parallel to the fall the cross product vanishes, and the frame's
    // own x axis takes its place.
    if (side.SquaredLength() > ff::kTiny) side.Normalize();
    else side = x;
    // Built from forward rather than z, so up is perpendicular to the direction he really faces,
    // which can differ from the tangent.
    const BXVector3 up = forward.Cross(side);
    if (gpAPIGameObj != nullptr) {
        const BUVector3 u = U3(up), f = U3(forward);
        // The position argument is null on purpose: only the orientation is set here, and the
        // place is left to the follow module.
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &u, &f, nullptr);
    }
}

// Casts a ray along this step's move and, if something is in the way, posts a hit from the hero to
// himself.
void VK3150::FreefallCheckForEnvironmentCollisionHurt(const BXVector3& from, const BXVector3& to) {
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    // Several physics steps can fall into one engine frame; this limits the damage to one hit per
    // frame.
    if (frame == muiFreefallDamageFrame) return;
    const BXVector3 move = to - from;
    if (move.SquaredLength() <= ff::kTiny) return;
    PSRayIntersectionOut out;
    if (PhysicUtil::Raycast(from, move, 0.0f, kRayObjMask, kRayEnvMask, mhSelf, out, 0x41) == 0) return;
    HitData hit;
    // Differs from 1, the type for which HandleFreefallHit does not request the hurt state.
    hit.uiType = 2;
    hit.uiEffect = 1;
    hit.fForce = 1.0f;
    hit.iDamage = int32_t(mFreefallBlock.uiDamage);
    hit.hAttacker = mhSelf;
    hit.hSource = kInvalidGameObjHandle;
    uint8_t bytes[HitData::kWireSize];
    hit.ToBytes(bytes);
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_HitData, bytes, sizeof bytes, kPostQueue_Auto);
    // Recorded only after a hit, so a step that met nothing does not stop a later step of the same
    // frame from testing.
    muiFreefallDamageFrame = frame;
    VK_LOG("hero", "F%u %s freefall wall damage %u", camlog::Frame(), LogName(), mFreefallBlock.uiDamage);
}
