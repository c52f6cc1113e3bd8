// The spike tentacle.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/SpikeTentacle.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIEmitter.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/GOEmitterTypes.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingConflictManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
using tentacle::Alive;
using tentacle::Find;
using tentacle::k3dObjType;
using tentacle::kAnimType;
using tentacle::kAnyType;
using tentacle::kEmitterType;
using tentacle::kParamBlockType;
// Runs a spike that thrusts out, stands in the way, hurts on contact and is beaten by web hits.
// The usual path is Hidden, Anticipation, Thrust, BlockPath, Retract and Hidden again, moved on by
// SetWantedState, timer 0 and HandleAnimEnd. HandleHit makes the detour through Hurt and, at the
// last hit, sends it to Slam or Retract. muiWantedState (0 down, 3 up) holds the wish while an
// animation finishes, and mucFlags records which effects, aim and targeting are on, so that
// switching them twice does nothing.
constexpr uint32_t kAimNode = 0xE13A28AFu;
constexpr uint32_t kProcAimNode = 0x10FA13F8u;
constexpr float kAimAngle = 0.7853982f;  // each aim animation's largest angle, pi/4
constexpr uint32_t kWebTargetGroup = 0x20;
constexpr uint32_t kWebShotTargetType = 4, kWebShotPriority = 3;
constexpr uint32_t kComboFlagAltFX = 0x10000;

// The animation CRCs of the three sets (0 for none).
constexpr uint32_t kSet0[SpikeTentacle::kAnimCount] = {0x137B9E00u, 0x623352B6u, 0x824B5941u, 0x6CA9E0C0u,
                                                       0x128A3C27u, 0xEBFE0BF9u, 0xDFD6155Au, 0x7706B6DEu,
                                                       0x24CE61EEu, 0xCA3B0317u, 0x5FDD1BF0u, 0xFC2BD68Bu};
// The last five slots are 0 and stay kNone, so this set has no aim animations; the constructor
// leaves kFlag_ProcAim off for it.
constexpr uint32_t kSet1[SpikeTentacle::kAnimCount] = {0x137B9E00u, 0x0798DDB3u, 0x824B5941u, 0x6140FE34u,
                                                       0xFC3B07B5u, 0xD8AF42D3u, 0x0F0EEDA3u, 0, 0, 0, 0, 0};
// Differs from kSet0 in its eighth slot alone, which is empty here.
constexpr uint32_t kSetOther[SpikeTentacle::kAnimCount] = {0x137B9E00u, 0x623352B6u, 0x824B5941u, 0x6CA9E0C0u,
                                                           0x128A3C27u, 0xEBFE0BF9u, 0xDFD6155Au, 0,
                                                           0x24CE61EEu, 0xCA3B0317u, 0x5FDD1BF0u, 0xFC2BD68Bu};

float Dot(const BUVector3& a, const BUVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
BXVector3 Scaled(const BUVector3& v, float s) { return BXVector3(v.x * s, v.y * s, v.z * s); }
BXVector3 Sum(const BUVector3& a, const BUVector3& b) { return BXVector3(a.x + b.x, a.y + b.y, a.z + b.z); }
float Dist2(const BUVector3& a, const BUVector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}
}  // namespace

SpikeTentacle::SpikeTentacle(void* paramData) : BaseTentacle(kStateCount, paramData), mFX(nullptr) {
    SetStateFn(kState_Thrust, UpdateFn(&SpikeTentacle::UpdateThrust), StateFn(&SpikeTentacle::EnterThrust), nullptr);
    SetStateFn(kState_BlockPath, UpdateFn(&SpikeTentacle::UpdateBlockPath), StateFn(&SpikeTentacle::EnterBlockPath),
               StateFn(&SpikeTentacle::ExitBlockPath));
    SetStateFn(kState_Retract, UpdateFn(&SpikeTentacle::UpdateRetract), StateFn(&SpikeTentacle::EnterRetract),
               StateFn(&SpikeTentacle::ExitRetract));
    SetStateFn(kState_Hurt, nullptr, StateFn(&SpikeTentacle::EnterHurt), nullptr);
    SetStateFn(kState_Slam, UpdateFn(&SpikeTentacle::UpdateSlam), StateFn(&SpikeTentacle::EnterSlam), nullptr);

    const uint32_t set = mBlock.U32(kOffAnimSet);
    const uint32_t* crcs = set == 0 ? kSet0 : set == 1 ? kSet1 : kSetOther;
    const bool webTarget = mBlock.Flag(kOffWebTarget);
    for (uint32_t i = 0; i < kAnimCount; ++i) {
        const bool aim = i >= kAnim_Aim0;
        // The aim animations are looked up just for a web target; for other spikes their slots
        // stay kNone, as do slots with CRC 0.
        maAnims[i] = crcs[i] != 0 && (!aim || webTarget) ? TentacleFindResource(kAnimType, crcs[i]) : tentacle::kNone;
    }
    if (webTarget && set != 1) mucFlags |= kFlag_ProcAim;
    mpAnims = maAnims;
    muiAnimCount = kAnimCount;

    // HandleHit compares this with the cosine between the spike's at axis and the hit's direction.
    // With an angle of 2.0 the limit is about -0.42, so a unit direction has to be at least 2.0
    // radians away from the axis, that is, come against it.
    mfCosHitAngle = std::cos(TentacleDesign::Float(mDesign, TentacleDesign::kOffHitAngle, 0.0f));
    if (gpAPI3dObj != nullptr) muiSpikeBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kSpikeBoneCRC);
    mSpikePosition.Init(mhSelf, muiSpikeBone, nullptr, Enums::kPositionOffset_World, nullptr);
    if ((mucFlags & kFlag_ProcAim) != 0) {
        // The aim record: looping, no resource of its own; each slot the first animation of its
        // aim resource (a slot left empty keeps its pi/2); turned about the spike bone.
        mAimRecord.uiFlags = 1;
        for (uint32_t i = 0; i < 4; ++i) {
            const ResourceHandle res = maAnims[kAnim_Aim0 + i];
            ResourceHandle first = tentacle::kNone;
            if (res != tentacle::kNone && gpAPIAnimation != nullptr &&
                gpAPIAnimation->AnimCueResourceGetAnims(res, 1, &first) == 1 && first != tentacle::kNone) {
                mAimRecord.aAnims[i].hAnim = first;
                mAimRecord.aAnims[i].fMaxAngle = kAimAngle;
            }
        }
        mAimRecord.uiOriginBone = muiSpikeBone;
        mAimRecord.uiOriginMode = AnimCueProcAutoAdd::kOrigin_BonePlusOffset;
    }
    if (gpAPIPhysic != nullptr) miAimPrim = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, kAimPrimCRC);
    if (webTarget && gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kWebTargetGroup);

    // A nonzero value asks for an effect point in that slot. InitFXPosition sets it to 0 when no
    // surface is found there.
    for (uint32_t i = 0; i < 3; ++i) {
        mauiFXPoint[i] = mBlock.U32(kOffFXPoints + 4 * i);
        mahVortex[i] = mahGround[i] = kInvalidGameObjHandle;
    }
    // The ranges are kept squared, so that UpdateBlockPath can compare them with Dist2 directly: a
    // range of 8 is stored as 64.
    const auto sq = [this](uint32_t off) {
        const float d = TentacleDesign::Float(mDesign, off, 0.0f);
        return d * d;
    };
    mfAimOn2 = sq(TentacleDesign::kOffAimOn);
    mfAimOff2 = sq(TentacleDesign::kOffAimOff);
    mfAimAnimOn2 = sq(TentacleDesign::kOffAimAnimOn);
    mfAimAnimOff2 = sq(TentacleDesign::kOffAimAnimOff);

    if (gpAPIResource != nullptr) {
        // The block's data has to be loaded before mFX is pointed at it, and the template lookups
        // below read mFX, so this must come first. The destructor unloads it again.
        mhFXBlock = gpAPIResource->FindResourceFromCRC(kParamBlockType, kFXBlockCRC);
        if (mhFXBlock != tentacle::kNone) {
            gpAPIResource->LoadDiscardableData(mhFXBlock);
            mFX = trigger::Block(tentacle::BlockOf(mhFXBlock));
        }
    }
    const bool big = mBlock.Flag(kOffBigVortex);
    mhForceFieldTemplate = Find(kAnyType, mFX.U32(big ? kFxOffForceFieldBig : kFxOffForceField, tentacle::kNone));
    if (mBlock.Flag(kOffGroundFX)) {
        const uint32_t small = mFX.U32(kFxOffGround, tentacle::kNone);
        // The big ground effect also stands in when the block names no small one.
        mhGroundTemplate = Find(kEmitterType, big || small == tentacle::kNone ? mFX.U32(kFxOffGroundBig, tentacle::kNone) : small);
    }
    mhHitTemplate = Find(kEmitterType, mFX.U32(kFxOffHit, tentacle::kNone));
    mhAimTemplate = Find(kEmitterType, mFX.U32(kFxOffAim, tentacle::kNone));
    mhWebTemplate = Find(k3dObjType, mFX.U32(kFxOffWeb, tentacle::kNone));
    mhWebFinalTemplate = Find(k3dObjType, mFX.U32(kFxOffWebFinal, tentacle::kNone));

    // At most ten bones: a longer list is cut before any lookup.
    for (GameObjHandle& h : mahForceField) h = kInvalidGameObjHandle;
    {
        const uint32_t count = tentacle::CrcCount(mDesign, TentacleDesign::kOffForceFieldBones);
        const uint32_t n = count < kMaxForceFieldBones ? count : kMaxForceFieldBones;
        for (uint32_t i = 0; i < n && gpAPI3dObj != nullptr; ++i) {
            const uint32_t crc = tentacle::CrcAt(mDesign, TentacleDesign::kOffForceFieldBones, i);
            const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, crc);
            // 255 means the bone was not found. Found bones are packed together, so of three CRCs
            // with the middle one missing two entries remain, and muiForceFieldBoneCount is the
            // bound to loop to.
            if (bone != 255) mauiForceFieldBones[muiForceFieldBoneCount++] = bone;
        }
    }
    // The same values as in SetWantedState: 0 to be down, 3 to be standing.
    muiWantedState = mBlock.Flag(kOffStartHidden) ? 0 : 3;
    if (gpAPIGameObj != nullptr) {
        // Timer id 1 is what HandleTimer answers by rearming the hits. It is set up here but not
        // started; HandleCollision starts it after hitting the hero.
        muiContactTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 1);
        if (muiContactTimer != 0) gpAPIGameObj->TimerSetInterval(muiContactTimer, kContactRearm);
    }
}

SpikeTentacle::~SpikeTentacle() {
    RegisterPathBlock(false);
    for (uint32_t i = 0; i < 3; ++i) {
        FXUtil::StopEmitterEvent(&mahVortex[i]);
        FXUtil::StopEmitterEvent(&mahGround[i]);
    }
    for (GameObjHandle& h : mahForceField) FXUtil::StopEmitterEvent(&h);
    KillWebshotFX();
    StopAimFX();
    if (mhFXBlock != tentacle::kNone && gpAPIResource != nullptr) gpAPIResource->UnloadDiscardableData(mhFXBlock);
    if (muiContactTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiContactTimer);
}

const char* SpikeTentacle::StateName(uint32_t state) const {
    switch (state) {
    case kState_Thrust: return "Thrust";
    case kState_BlockPath: return "BlockPath";
    case kState_Retract: return "Retract";
    case kState_Hurt: return "Hurt";
    case kState_Slam: return "Slam";
    default: return BaseTentacle::StateName(state);
    }
}

// Acts on a change alone, with mbPathRegistered as the record, so Reset, EnterRetract and the
// destructor can all call it with false whether or not the spike was registered.
void SpikeTentacle::RegisterPathBlock(bool on) {
    if (!mBlock.Flag(kOffBlocksPath) || on == mbPathRegistered) return;
    mbPathRegistered = on;
    PathfindingConflictRegisteredObject record;
    record.hObject = mhSelf;
    if (on) {
        PathfindingConflictManager::RegisterObject(record);
    } else {
        PathfindingConflictManager::UnregisterObject(record);
    }
}

// A spike that starts hidden drops its effects and leaves the rest to the base. One that starts
// standing goes straight to BlockPath, with no anticipation or thrust.
void SpikeTentacle::Reset() {
    RegisterPathBlock(false);
    if (mBlock.Flag(kOffStartHidden)) {
        ActivateForceField(false);
        StopAimFX();
        KillWebshotFX();
        BaseTentacle::Reset();
    } else {
        muiWantedState = 3;
        // EnterBlockPath doesn't refill the hits when it comes from Hurt, so a reset during Hurt
        // needs this line to get the full count.
        muiHitsLeft = mDesign.U32(TentacleDesign::kOffHitsToBeat);
        GoTo(kState_BlockPath);
    }
    if (muiContactTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerReset(muiContactTimer);
}

void SpikeTentacle::InitPhysic() {
    BaseTentacle::InitPhysic();
    if (!HasPhysic()) return;
    SetAttackPrimitives();
    {
        // The primitives listed in the design lose object collision flag 0x80. Empty entries and
        // CRCs that match no primitive are passed over.
        const uint32_t n = tentacle::CrcCount(mDesign, TentacleDesign::kOffNoObjColPrims);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t crc = tentacle::CrcAt(mDesign, TentacleDesign::kOffNoObjColPrims, i);
            if (crc == tentacle::kNone) continue;
            const int32_t index = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, crc);
            if (index >= 0) gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, uint32_t(index), 0x80);
        }
    }
    // The aim primitive starts with flag 1 off; RegisterTargetting puts it on for as long as the
    // spike is a target.
    if (miAimPrim >= 0) gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(miAimPrim), 1);
}

// Judged by the next state, so a change already asked for counts. In Thrust or Retract just the
// wish is stored, and HandleAnimEnd reads it when the animation is over: a retract request during
// a thrust lets the thrust finish first.
void SpikeTentacle::SetWantedState(uint32_t s) {
    if (s == muiWantedState) return;
    muiWantedState = s;
    const uint32_t n = GetNextState();
    if (s == 0) {
        if (n == kState_Anticipation) {
            StopVortexFX(false);
            GoTo(kState_Hidden);
        } else if (n == kState_BlockPath) {
            GoTo(kState_Retract);
        }
    } else if (s == 3) {
        if (n == kState_Hidden) {
            GoTo(kState_Anticipation);
        } else if (n == kState_Anticipation) {
            GoTo(kState_Thrust);
        }
    }
}

// Finds the surfaces the spike passes through by casting one ray per wanted slot along its own up
// axis, and stores position and axes in maPoints for the vortex, ground and puff effects. It has
// to run before those are started.
void SpikeTentacle::InitFXPosition() {
    if (mVortex.muiFlags & VortexHelper::kFlag_Fixed) return;
    BUVector3 right, up, at, pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, &up, &at, &pos);
    // Lift is the ray's start and reach its signed length along up. Slot 0 looks from 5 down to
    // -1, slot 1 from 5 up to 17, slot 2 from 15 down to 4.8.
    static constexpr float kLift[3] = {5.0f, 5.0f, 15.0f};
    static constexpr float kReach[3] = {-6.0f, 12.0f, -10.2f};
    static constexpr float kFieldUp[3] = {1.0f, -1.0f, 1.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        if (mauiFXPoint[i] == 0 || gpAPIPhysic == nullptr) continue;
        PSRayIntersectionIn in;
        in.vOrigin = Sum(pos, Scaled(up, kLift[i]));
        in.vDelta = Scaled(up, kReach[i]);
        in.uiFlags = 1;
        in.uiEnvMask = FXUtil::kGroundEnvMask;
        in.hIgnored = mhSelf;
        PSRayIntersectionOut out;
        if (gpAPIPhysic->RayIntersect(in, out) == 0) {
            // A slot whose ray meets nothing is switched off, and later calls don't try it again.
            mauiFXPoint[i] = 0;
            continue;
        }
        maPoints[i].position = out.vPoint;
        // The swirl lies on the surface that was hit, following its normal, while the force field
        // axes follow the tentacle's own up, reversed for slot 1.
        maPoints[i].vortex.FromUpAndWantedAt(BXVector3(out.vNormal), BXVector3(at));
        maPoints[i].forceField.FromUpAndWantedAt(Scaled(up, kFieldUp[i]), BXVector3(at));
    }
    // With kFlag_FixOnInit the first placement is final: the next call returns at the top and the
    // points stay where they are.
    if (mVortex.muiFlags & VortexHelper::kFlag_FixOnInit) mVortex.muiFlags |= VortexHelper::kFlag_Fixed;
    // The hero's state flags decide whether the alternative effects are used. flags starts at 0,
    // so without a hero kFlag_AltFX is left as it was. Nothing here clears the flag once it is
    // set.
    if (GetUniverse() == 0 && gpAPILogic != nullptr) {
        const GameObjHandle hero = trigger::ControlledHero();
        uint32_t flags = 0;
        if (hero != kInvalidGameObjHandle) gpAPILogic->SendMessage(hero, nullptr, kMsg_GetPlayerStateFlags, &flags);
        if (flags & kComboFlagAltFX) mucFlags |= kFlag_AltFX;
    }
}

void SpikeTentacle::StartVortexFX(VortexFX_e kind) {
    // Asking for the kind that is already running changes nothing, so the swirl goes on unbroken
    // when EnterBlockPath asks for the one EnterThrust started.
    if (kind == mVortex.muiState || kind >= kVortexFX_None) return;
    for (uint32_t i = 0; i < 3; ++i) {
        if (mauiFXPoint[i] == 0) continue;
        // The old effect is stopped before its handle is overwritten; otherwise nothing could stop
        // it any more.
        FXUtil::StopEmitterEvent(&mahVortex[i]);
        mahVortex[i] = FXUtil::StartFxEventPosInWorld(mVortex.Template(kind), &maPoints[i].position,
                                                      &maPoints[i].vortex.row[1], &maPoints[i].vortex.row[2], false, false);
        AdjustFXClipDistance(mahVortex[i]);
    }
    mVortex.muiState = kind;
    VK_LOG("tentacle", "F%u %s vortex %u", camlog::Frame(), mszName, uint32_t(kind));
}

// Kill removes the objects at once, otherwise the emitters are told to stop. Either way the kind
// goes back to kVortexFX_None, without which StartVortexFX would refuse to start the same kind
// again.
void SpikeTentacle::StopVortexFX(bool kill) {
    for (GameObjHandle& h : mahVortex) {
        if (kill) {
            if (Alive(h)) gpAPIGameObj->Kill(h, nullptr);
            h = kInvalidGameObjHandle;
        } else {
            FXUtil::StopEmitterEvent(&h);
        }
    }
    if (mVortex.muiState != kVortexFX_None) VK_LOG("tentacle", "F%u %s vortex stop", camlog::Frame(), mszName);
    mVortex.muiState = kVortexFX_None;
}

// Sets up the puffs for one thrust or retract. It notes the squared distance from the tip's start
// to each point, and whether the move goes along the surface normal (1) or against it (0); 2 marks
// an unused slot. For a floor point a thrust upward gives 1 and a retract gives 0.
void SpikeTentacle::PrepareFXInfoForMove(const BXVector3& tipStart, const BXVector3& moveDirection) {
    mvTipStart = tipStart;
    for (uint32_t i = 0; i < 3; ++i) {
        mafPointDist2[i] = 0.0f;
        maDebrisPlayed[i] = 0;
        maDebrisKind[i] = 2;
        if (mauiFXPoint[i] == 0) continue;
        mafPointDist2[i] = Dist2(tipStart, maPoints[i].position);
        maDebrisKind[i] = Dot(moveDirection, maPoints[i].vortex.row[1]) > 0.0f ? 1 : 0;
    }
}

void SpikeTentacle::UpdateFX() {
    const BXVector3 tip = SpikeBonePos();
    for (uint32_t i = 0; i < 3; ++i) {
        if (mauiFXPoint[i] == 0 || maDebrisPlayed[i] != 0) continue;
        // The tip counts as through the surface once it has moved farther from its start than the
        // point lies. For a point 3 away the stored value is 9, so a tip that has moved 3.1 (9.61)
        // sets off the puff. maDebrisPlayed limits this to one puff per point and move.
        if (!(Dist2(mvTipStart, tip) > mafPointDist2[i])) continue;
        maDebrisPlayed[i] = 1;
        const GameObjHandle puff = mVortex.PuffTemplate(maDebrisKind[i] == 1 ? 1 : 2);
        const GameObjHandle h = FXUtil::StartFxEventPosInWorld(puff, &maPoints[i].position, &maPoints[i].vortex.row[1],
                                                               &maPoints[i].vortex.row[2], false, false);
        AdjustFXClipDistance(h);
        VK_LOG("tentacle", "F%u %s puff %u", camlog::Frame(), mszName, maDebrisKind[i] == 1 ? 1u : 2u);
    }
}

// Changes the fade distances of an effect that has just been started, and does nothing unless bit
// 0 of mucSpare or kFlag_AltFX is set. Bit 0 goes first and sets the near distances; otherwise the
// far ones come from the effects block. The parameters are read, changed and written back, so the
// other values are kept.
void SpikeTentacle::AdjustFXClipDistance(const GameObjHandle& effect) const {
    if (gpAPIEmitter == nullptr || effect == kInvalidGameObjHandle) return;
    if ((mucSpare & 1) == 0 && (mucFlags & kFlag_AltFX) == 0) return;
    const uint32_t n = gpAPIEmitter->GetEmissionCount(effect, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        EmissionParams p;
        gpAPIEmitter->GetEmissionParams(effect, nullptr, i, p);
        if (mucSpare & 1) {
            p.fNearDistance = VortexHelper::kClipNear;
            p.fNearFade = VortexHelper::kClipNearFade;
        } else {
            p.fFarFade = mFX.F32(kFxOffParamA);
            p.fFarDistance = mFX.F32(kFxOffParamB);
        }
        gpAPIEmitter->SetEmissionParams(effect, nullptr, i, p);
    }
}

// Switches the field effects and the physics activation together, so turning the field off also
// disables the body. If the field is already in the wanted state nothing is touched, the
// activation included.
void SpikeTentacle::ActivateForceField(bool on) {
    if (on == ((mucFlags & kFlag_ForceField) != 0)) return;
    for (uint32_t i = 0; i < muiForceFieldBoneCount; ++i) {
        if (on) {
            if (!Alive(mahForceField[i]) && mhForceFieldTemplate != kInvalidGameObjHandle) {
                mahForceField[i] = FXUtil::StartFxEventParentAtBone(mhSelf, nullptr, mhForceFieldTemplate,
                                                                    mauiForceFieldBones[i], nullptr, nullptr, nullptr,
                                                                    false, false);
                AdjustFXClipDistance(mahForceField[i]);
            }
        } else {
            FXUtil::StopEmitterEvent(&mahForceField[i]);
        }
    }
    if (mhGroundTemplate != kInvalidGameObjHandle) {
        for (uint32_t i = 0; i < 3; ++i) {
            // Ground effects need a slot value of exactly 1, whereas the vortex and puffs take any
            // nonzero value.
            if (mauiFXPoint[i] != 1) continue;
            if (on) {
                mahGround[i] = FXUtil::StartFxEventPosInWorld(mhGroundTemplate, &maPoints[i].position,
                                                              &maPoints[i].forceField.row[1],
                                                              &maPoints[i].forceField.row[2], false, false);
            } else {
                FXUtil::StopEmitterEvent(&mahGround[i]);
            }
        }
    }
    SetActivation(on ? kPSActivationState_Active : kPSActivationState_Disabled);
    mucFlags = on ? uint8_t(mucFlags | kFlag_ForceField) : uint8_t(mucFlags & ~kFlag_ForceField);
}

// Makes the spike a web shot target and puts flag 1 on its aim primitive, or undoes both.
// kFlag_Targeted keeps the calls paired, so ExitBlockPath may ask again after HandleHit has
// already withdrawn the target.
void SpikeTentacle::RegisterTargetting(bool on) {
    if (!mBlock.Flag(kOffWebTarget) || on == ((mucFlags & kFlag_Targeted) != 0)) return;
    if (on) {
        mTargeting.RegisterTarget(mSpikePosition, kWebShotTargetType, kWebShotPriority);
        if (miAimPrim >= 0 && gpAPIPhysic != nullptr) gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(miAimPrim), 1);
        mucFlags |= kFlag_Targeted;
    } else {
        mTargeting.UnregisterTarget(kWebShotTargetType);
        if (miAimPrim >= 0 && gpAPIPhysic != nullptr) gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(miAimPrim), 1);
        mucFlags &= uint8_t(~kFlag_Targeted);
    }
}

// With procedural aim and a running idle cue the animation goes to the aim node and leaves the
// idle playing; otherwise it is played through Play. muiIdleCue decides, so EnterBlockPath has to
// set it before calling this.
void SpikeTentacle::PlayAimAnim(ResourceHandle anim, uint32_t flags, uint8_t transition, float time) {
    if (anim == tentacle::kNone) return;
    if ((mucFlags & kFlag_ProcAim) != 0 && muiIdleCue != tentacle::kNone) {
        mAnim.Play(kAimNode, anim, flags, transition, time, 0.0f, 1.0f, 1.0f, 3);
    } else {
        Play(anim, flags, transition, time);
    }
}

void SpikeTentacle::FadeAim(float target, float time) { mAnim.BlenderSetFade(kAimBlenderCRC, target, time, 0); }

// At most one web object is held: the last one is killed first. The copy is hung on the spike bone
// before it is activated.
void SpikeTentacle::CreateWebshotFX(GameObjHandle templ) {
    KillWebshotFX();
    if (templ == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    mhWebObject = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
    if (mhWebObject == kInvalidGameObjHandle) return;
    if (gpAPI3dObj != nullptr) gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, mhWebObject, nullptr, muiSpikeBone);
    gpAPIGameObj->Activate(mhWebObject, nullptr, 1);
}

void SpikeTentacle::KillWebshotFX() {
    if (Alive(mhWebObject)) gpAPIGameObj->Kill(mhWebObject, nullptr);
    mhWebObject = kInvalidGameObjHandle;
}

void SpikeTentacle::StartAimFX() {
    // Thrust and BlockPath both ask for this effect; the Alive test keeps the second call from
    // starting another and losing the first handle.
    if (!mBlock.Flag(kOffWebTarget) || Alive(mhAimFX)) return;
    mhAimFX = FXUtil::StartFxEventParentAtBone(mhSelf, nullptr, mhAimTemplate, muiSpikeBone, nullptr, nullptr, nullptr,
                                               false, false);
}

void SpikeTentacle::StopAimFX() { FXUtil::StopEmitterEvent(&mhAimFX); }

BXVector3 SpikeTentacle::SpikeBonePos(BXVector3* at) const {
    // Zero when the bone is not found (the facade then leaves them as they are).
    BUVector3 side{}, up{}, a{}, pos{};
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(mhSelf, nullptr, muiSpikeBone, &side, &up, &a, &pos);
    if (at != nullptr) *at = a;
    return pos;
}

// The hero is asked by message which of its bones to aim at, and the position of that bone is
// returned.
BXVector3 SpikeTentacle::HeroBonePos(GameObjHandle hero) const {
    uint32_t bone = 255;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_GetTargetBone, &bone);
    BUVector3 side, up, at, pos;
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(hero, nullptr, bone, &side, &up, &at, &pos);
    return pos;
}

// InitFXPosition comes first, because the vortex, the ground effects and PrepareFXInfoForMove read
// the points it finds.
void SpikeTentacle::EnterThrust(uint32_t) {
    mBlock.SendList(kOffOnThrust);
    InitFXPosition();
    StartVortexFX(kVortexFX_1);
    ActivateForceField(true);
    StartAimFX();
    BUVector3 right, up, at, pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, &up, &at, &pos);
    // The tip is measured before the thrust animation is started, as UpdateFX measures the
    // distance travelled from here.
    PrepareFXInfoForMove(SpikeBonePos(), up);
    // ActivateForceField leaves the activation alone when the field is already on, so it is set
    // here as well.
    SetActivation(kPSActivationState_Active);
    Play(maAnims[kAnim_Thrust], 0x18, 2, 0.2f);
}

void SpikeTentacle::UpdateThrust(float) { UpdateFX(); }
void SpikeTentacle::UpdateRetract(float) { UpdateFX(); }
void SpikeTentacle::UpdateSlam(float) {}

// Coming from Hurt this resumes the stand: idle cue, aim weight and hits left are kept. From other
// states it starts afresh, with the aim faded out and the full number of hits.
void SpikeTentacle::EnterBlockPath(uint32_t previous) {
    InitFXPosition();
    StartVortexFX(kVortexFX_1);
    ActivateForceField(true);
    StartAimFX();
    SetActivation(kPSActivationState_Active);
    if ((mucFlags & kFlag_ProcAim) != 0 && previous != kState_Hurt) {
        muiIdleCue = mAnim.Play(kAnimNode, maAnims[kAnim_Idle], 1, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        // The aim follows the hero's target bone.
        const GameObjHandle hero = trigger::ControlledHero();
        uint32_t bone = 255;
        if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_GetTargetBone, &bone);
        mAimRecord.mTarget.hObject = hero;
        mAimRecord.mTarget.uiBone = bone;
        if (gpAPIAnimation != nullptr) {
            // The cue query is reused with its id changed to the procedural aim node, so the
            // record plays there.
            AnimCueGetParams at = mAnim.GetCueQuery();
            at.uiId = kProcAimNode;
            gpAPIAnimation->AnimCuePlay(mAnim.GetObject(), nullptr, at, &mAimRecord);
        }
        // The aim starts with no weight. That matches kFlag_AimFadedIn, which ExitBlockPath has
        // cleared, and UpdateBlockPath fades it in when the hero is near.
        FadeAim(0.0f, 0.0f);
    }
    PlayAimAnim(maAnims[(mucFlags & kFlag_CloseAim) ? kAnim_AimClose : kAnim_AimFar], 1, 0, 0.0f);
    RegisterTargetting(true);
    // Refilling after Hurt would undo the hit just taken: with 3 to beat, the first hit leaves 2,
    // and the spike must come back with 2.
    if (previous != kState_Hurt) muiHitsLeft = mDesign.U32(TentacleDesign::kOffHitsToBeat);
}

// Measures distance and direction from the spike tip to the hero's target bone, and from them
// switches the aim weight and the close or far animation. It runs just for web targets, with a
// hero present and the spawn status at 2.
void SpikeTentacle::UpdateBlockPath(float) {
    if (!mBlock.Flag(kOffWebTarget) || GameManager::smuiSpawnStatus != 2) return;
    const GameObjHandle hero = trigger::ControlledHero();
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BUVector3 x, y, z, pos;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &pos);
    const BUVector3 facing = mBlock.U32(kOffAnimSet) == 1 ? y : x;
    const BXVector3 tip = SpikeBonePos();
    const BXVector3 target = HeroBonePos(hero);
    const float d2 = Dist2(tip, target);
    const float d = std::sqrt(d2);
    // The cosine between the facing axis and the way to the hero. At almost no distance it is
    // taken as 1, straight ahead, which avoids dividing by zero.
    const float c = d > 1e-6f ? Dot(BXVector3((target.x - tip.x) / d, (target.y - tip.y) / d, (target.z - tip.z) / d), facing) : 1.0f;
    if (mucFlags & kFlag_ProcAim) {
        // Fading in needs the near range and an angle of at most 90 degrees; fading out waits for
        // the off range or more than 120 degrees (cosine below -0.5). With ranges of 10 and 12, a
        // hero at 11 leaves the aim as it is, so it doesn't flicker at the border.
        if ((mucFlags & kFlag_AimFadedIn) == 0 && d2 <= mfAimOn2 && c >= 0.0f) {
            FadeAim(1.0f, 0.5f);
            mucFlags |= kFlag_AimFadedIn;
        } else if ((mucFlags & kFlag_AimFadedIn) != 0 && !(d2 <= mfAimOff2 && c >= -0.5f)) {
            FadeAim(0.0f, 0.5f);
            mucFlags &= uint8_t(~kFlag_AimFadedIn);
        }
    }
    // The same two-threshold scheme with its own ranges. It stands outside the test above because
    // spikes without procedural aim change animation too.
    if ((mucFlags & kFlag_CloseAim) == 0 && d2 <= mfAimAnimOn2 && c >= 0.0f) {
        mucFlags |= kFlag_CloseAim;
        PlayAimAnim(maAnims[kAnim_AimClose], 1, 2, 0.3f);
    } else if ((mucFlags & kFlag_CloseAim) != 0 && !(d2 <= mfAimAnimOff2 && c >= -0.5f)) {
        mucFlags &= uint8_t(~kFlag_CloseAim);
        PlayAimAnim(maAnims[kAnim_AimFar], 1, 2, 0.3f);
    }
}

void SpikeTentacle::ExitBlockPath(uint32_t next) {
    // Hurt is a short break in the stand, so targeting, aim flags and idle cue are kept for the
    // return. Any other exit gives them up, and clearing the cue sends later animations through
    // Play again.
    if (next == kState_Hurt) return;
    RegisterTargetting(false);
    mucFlags &= uint8_t(~(kFlag_AimFadedIn | kFlag_CloseAim));
    muiIdleCue = tentacle::kNone;
}

void SpikeTentacle::EnterRetract(uint32_t) {
    mBlock.SendList(kOffOnRetract);
    // The path is given free as the retract begins, not when the spike is gone.
    RegisterPathBlock(false);
    InitFXPosition();
    StartVortexFX(kVortexFX_1);
    ActivateForceField(true);
    BUVector3 right, up, at, pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, &up, &at, &pos);
    // The move direction is reversed, so a surface crossed outward in the thrust now gets the
    // other puff.
    PrepareFXInfoForMove(SpikeBonePos(), Scaled(up, -1.0f));
    SetActivation(kPSActivationState_Active);
    Play(maAnims[kAnim_Retract], 0x18, 2, 0.2f);
}

// The aim effect and the web object ride down with the spike and are removed once the retract is
// over.
void SpikeTentacle::ExitRetract(uint32_t) {
    StopAimFX();
    KillWebshotFX();
}

void SpikeTentacle::EnterHurt(uint32_t) { PlayAimAnim(maAnims[kAnim_Hurt], 0x18, 2, 0.2f); }

void SpikeTentacle::EnterSlam(uint32_t) {
    mBlock.SendList(kOffOnSlam);
    // Lets the slam hit what an earlier contact has already hit.
    RearmHits();
    Play(maAnims[kAnim_Slam], 0x18, 2, 0.2f);
}

// Both the resource and the state have to match, so the late end of an animation that was broken
// off moves nothing on.
void SpikeTentacle::HandleAnimEnd(AnimCueEnd_MsgData* message) {
    if (message == nullptr) return;
    const ResourceHandle ended = message->hResource;
    const uint32_t state = GetCurrentState();
    if (ended == maAnims[kAnim_Thrust] && state == kState_Thrust) {
        if (gpAPILogic != nullptr) {
            gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, kMsg_TentacleRegisterPathBlock, nullptr,
                                         EngineStates_e(2));
        }
        mBlock.SendList(kOffOnThrustEnd);
        // The wish may have changed while the thrust was playing, so it is read now: stand if
        // still wanted, otherwise go straight back down.
        if (muiWantedState == 3) GoTo(kState_BlockPath);
        if (muiWantedState == 0) GoTo(kState_Retract);
    } else if (ended == maAnims[kAnim_Retract] && state == kState_Retract) {
        mBlock.SendList(kOffOnRetractEnd);
        if (muiWantedState == 0) {
            if (gpAPILogic != nullptr) {
                gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_TentacleRetracted, nullptr, 0, kPostQueue_Auto);
            }
            GoTo(kState_Hidden);
        } else if (muiWantedState == 3) {
            // An emerge request during the retract brings the spike out again at once, without
            // hiding or anticipation.
            GoTo(kState_Thrust);
        }
    } else if (ended == maAnims[kAnim_Hurt] && state == kState_Hurt) {
        if (muiWantedState == 3) GoTo(kState_BlockPath);
    } else if (ended == maAnims[kAnim_Slam] && state == kState_Slam) {
        GoTo(kState_Retract);
    }
}

int32_t SpikeTentacle::HandleTimer(Timer_MsgData* message) {
    if (message == nullptr) return 2;
    if (message->uiId == 0) {
        if (GetCurrentState() == kState_Anticipation) GoTo(kState_Thrust);
    } else if (message->uiId == 1) {
        RearmHits();
    }
    return 2;
}

void SpikeTentacle::HandleCollision(PhysicPrimCollision_MsgData* contact) {
    if (contact == nullptr || gpAPIGameObj == nullptr) return;
    const GameObjHandle hero = trigger::ControlledHero();
    // Once the hero has been hit, further contacts are dropped until the hits are rearmed, during
    // Slam even those with other objects.
    if (hero != kInvalidGameObjHandle && mHits.WasHit(hero)) return;
    if (contact->hOther != hero || hero == kInvalidGameObjHandle) {
        if (GetCurrentState() == kState_Slam) HandleObjectCollision(contact);
        return;
    }
    if ((gpAPIGameObj->GetGroupMask(hero, nullptr) & HitHelperBase::kHittableGroup) == 0) return;
    mHits.mhDefaultHitFX = mhHitTemplate;
    const BXVector3 heroBone = HeroBonePos(hero);
    BXVector3 dir(0.0f, 0.0f, 0.0f);
    bool found = false;
    const GameObjHandle origin = Find(kAnyType, mBlock.U32(kOffPushOrigin, tentacle::kNone));
    if (origin != kInvalidGameObjHandle) {
        BUVector3 x, y, z, pos;
        gpAPIGameObj->GetPos(origin, nullptr, &x, &y, &z, &pos);
        // The push goes level from the origin object to the hero's bone and is scaled to length 1:
        // an offset of (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). With no level offset there
        // is no direction, and the contact point decides below.
        BXVector3 d(heroBone.x - pos.x, 0.0f, heroBone.z - pos.z);
        const float len = std::sqrt(d.x * d.x + d.z * d.z);
        if (len > 0.0f && gpAPIPhysic != nullptr) {
            d = BXVector3(d.x / len, 0.0f, d.z / len);
            PSRayIntersectionVsGOIn in;
            in.vOrigin = heroBone;
            in.vDelta = d;
            PSRayIntersectionVsGOOut out;
            // A ray of length 1 from the hero along the push is tested against the tentacle
            // itself. If it meets the tentacle, the push would drive the hero into it, so this
            // direction is not used.
            if (gpAPIPhysic->RayIntersectVsGameObject(kGameObjHandle_Self, nullptr, in, out) == 0) {
                dir = d;
                found = true;
            }
        }
    }
    if (!found) dir = PushDirection(BXVector3(contact->vPoint), heroBone);
    HitDefinition def;
    TentacleDesign::Hit(mDesign, TentacleDesign::kOffContactHit, def);
    PostHit(hero, def, BXVector3(contact->vPoint), dir);
    if (muiContactTimer != 0) {
        // Reset before start gives the full interval from this hit on, after which HandleTimer
        // lets the hero be hit again.
        gpAPIGameObj->TimerReset(muiContactTimer);
        gpAPIGameObj->TimerStart(muiContactTimer);
    }
}

// Called during Slam for things other than the hero. It applies the slam hit from the design
// instead of the contact hit, and pushes away from the contact point by the other object's
// position.
void SpikeTentacle::HandleObjectCollision(PhysicPrimCollision_MsgData* contact) {
    const GameObjHandle other = contact->hOther;
    if (mHits.WasHit(other) || (gpAPIGameObj->GetGroupMask(other, nullptr) & HitHelperBase::kHittableGroup) == 0) return;
    mHits.mhDefaultHitFX = mhHitTemplate;
    BUVector3 x, y, z, pos;
    gpAPIGameObj->GetPos(other, nullptr, &x, &y, &z, &pos);
    HitDefinition def;
    TentacleDesign::Hit(mDesign, TentacleDesign::kOffSlamHit, def);
    PostHit(other, def, BXVector3(contact->vPoint), PushDirection(BXVector3(contact->vPoint), BXVector3(pos)));
}

// Counts a web hit if the spike is standing or hurt, has hits left, and the hit passes the range
// and direction tests. A hit that counts leads to Hurt, and the last one ends the stand.
void SpikeTentacle::HandleHit(const HitData& hit) {
    const uint32_t n = GetNextState();
    if (hit.uiType != kWebHitType || (n != kState_BlockPath && n != kState_Hurt) || muiHitsLeft == 0) return;
    if (miAimPrim >= 0 && gpAPIPhysic != nullptr) {
        BUVector3 dim(0.0f, 0.0f, 0.0f), centre(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->ColPrimGetDim(kGameObjHandle_Self, nullptr, uint32_t(miAimPrim), dim);
        gpAPIPhysic->ColPrimGetWorldPos(kGameObjHandle_Self, nullptr, uint32_t(miAimPrim), centre);
        // The hit's origin must lie within sqrt(2) times the aim primitive's x size of its centre.
        // For a size of 5 that is about 7.07, compared as 50 squared. Without an aim primitive the
        // range isn't tested.
        const float reach = 1.41421356f * dim.x;
        const BXVector3 origin(hit.afOrigin[0], hit.afOrigin[1], hit.afOrigin[2]);
        if (!(Dist2(origin, centre) <= reach * reach)) return;
    }
    BXVector3 at;
    SpikeBonePos(&at);
    const BXVector3 dir(hit.afDirection[0], hit.afDirection[1], hit.afDirection[2]);
    if (!(Dot(at, dir) <= mfCosHitAngle)) return;
    --muiHitsLeft;
    VK_LOG("tentacle", "F%u %s web hit %u", camlog::Frame(), mszName, muiHitsLeft);
    if (muiHitsLeft == 0) {
        StopAimFX();
        CreateWebshotFX(mhWebFinalTemplate);
        // The last hit can come during Hurt, where ExitBlockPath isn't run on leaving, so
        // targeting, aim flags and idle cue are given up here.
        RegisterTargetting(false);
        mucFlags &= uint8_t(~(kFlag_AimFadedIn | kFlag_CloseAim));
        muiIdleCue = tentacle::kNone;
        // Set directly, because SetWantedState(0) would send a standing spike to Retract, and one
        // that blocks the path has to slam first.
        muiWantedState = 0;
        GoTo(mBlock.Flag(kOffBlocksPath) ? kState_Slam : kState_Retract);
        return;
    }
    // A web object already copied from the ordinary template stays on through further hits; a new
    // one is made if it is gone or came from another template.
    const bool haveWeb = Alive(mhWebObject) && gpAPIGameObj->GetSourceGameObj(mhWebObject, nullptr) == mhWebTemplate;
    if (!haveWeb) CreateWebshotFX(mhWebTemplate);
    if (GetCurrentState() == kState_Hurt) {
        // A further hit during Hurt replays the animation without a change of state.
        PlayAimAnim(maAnims[kAnim_Hurt], 0x18, 2, 0.2f);
    } else {
        GoTo(kState_Hurt);
    }
}

// Concerns spikes with the alternative effects that are past Anticipation. Switching off also
// disables the physics through ActivateForceField, and the swirl is killed at once instead of
// fading out.
void SpikeTentacle::HandleAutoActivation(bool on) {
    const uint32_t n = GetNextState();
    if ((mucFlags & kFlag_AltFX) == 0 || n == kState_Hidden || n == kState_Anticipation) return;
    ActivateForceField(on);
    if (on) {
        StartVortexFX(kVortexFX_1);
    } else {
        StopVortexFX(true);
    }
}

int32_t SpikeTentacle::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_TentacleEmerge:
        SetWantedState(3);
        return 1;
    case kMsg_HitData: {
        // The size goes along with the data, so that the hit record is read with the message's
        // real length known.
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
        if (data != nullptr) HandleHit(HitData::FromBytes(data, size));
        return 1;
    }
    case kMsg_TentacleOneHitLeft:
        // The next web hit that counts will be the last, whatever the design's number.
        muiHitsLeft = 1;
        return 1;
    case kMsg_TentacleRegisterPathBlock:
        RegisterPathBlock(true);
        return 1;
    case kMsg_TentacleRetracted:
        // This message was posted, so the spike may have been called out again by now. The field
        // is switched off and the closing swirl started just if it is still hidden or on its way
        // there.
        if (GetNextState() == kState_Hidden) {
            ActivateForceField(false);
            StartVortexFX(kVortexFX_2);
        }
        return 1;
    default:
        return BaseTentacle::HandleMessage(message, data);
    }
}

int32_t SpikeTentacle::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    switch (a.uiAction) {
    // Emerge and retract actions go through SetWantedState like the emerge message, so repeating a
    // request that is already in force has no effect.
    case kAction_TentacleEmerge:
        SetWantedState(3);
        return 1;
    case kAction_TentacleRetract:
        SetWantedState(0);
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(SpikeTentacle)
