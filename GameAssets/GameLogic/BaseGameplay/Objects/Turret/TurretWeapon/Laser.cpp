// The laser weapon.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/Laser.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/UpdateFrequencyParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretMath.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Misc/ExternTimer.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kCueType = 12;
constexpr uint32_t kEnvMask = 0x2000001u, kHeroObjMask = 0x80u, kExcludedMask = 0x400u;
constexpr uint32_t kTimerFlags = ExternTimer::kFlag_RespawnGroup | ExternTimer::kFlag_Post;
}  // namespace

uint32_t LaserParams::ClampSkip(int32_t frames) {
    if (frames < 0) return 0;
    return uint32_t(frames > kMaxSkipFrames ? kMaxSkipFrames : frames);
}

LaserParams LaserParams::Read(const void* data) {
    const trigger::Block b(data);
    LaserParams p;
    p.uiHitDefinitionCRC = b.U32(kOffHitDefinition, tentacle::kNone);
    p.uiMuzzleBoneCRC = b.U32(kOffMuzzleBone, tentacle::kNone);
    p.uiBeamBoneCRC = b.U32(kOffBeamBone, tentacle::kNone);
    p.uiSkipFrames = ClampSkip(b.S32(kOffSkipFrames));
    p.fExtraLength = b.F32(kOffExtraLength);
    if (!std::isfinite(p.fExtraLength)) p.fExtraLength = 0.0f;
    p.bFastUpdate = b.Flag(kOffFastUpdate);
    return p;
}

Laser::Laser(void* paramData) : BaseCannon(kStateCount, paramData), mLaserParams(LaserParams::Read(paramData)) {
    if (!mbCopy) return;
    const trigger::Block def(tentacle::FindBlock(mLaserParams.uiHitDefinitionCRC));
    if (def.U32(4) == kHitDefinitionType) mbHitDefinition = HitDefinition::FromBlock(def.Begin(), def.Size(), &mHitDefinition);
    if (gpAPI3dObj != nullptr) {
        const trigger::Block visual(tentacle::BlockOf(gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr)));
        if (visual.U32(4) == LaserVisualData::kBlockType) mLaserVisual = visual;
    }
}

Laser::~Laser() {
    if (!mbCopy) return;
    FXUtil::StopEmitterEvent(&mhStartFX);
    FXUtil::StopEmitterEvent(&mhBeamFX);
    FXUtil::StopSoundEvent(&mhStartSound, 3);
    if (tentacle::Alive(mhHitFX)) FXUtil::StopEmitterEvent(&mhHitFX);
}

void Laser::Init() {
    BaseCannon::Init();
    if (!mbCopy) return;
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    mbFastUpdate = mLaserParams.bFastUpdate;
    muiSkipFrames = mLaserParams.uiSkipFrames;
    mfExtraLength = mLaserParams.fExtraLength;
    DrawSkipCountdown();
    if (gpAPI3dObj != nullptr) {
        muiMuzzleBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mLaserParams.uiMuzzleBoneCRC);
        muiBeamBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mLaserParams.uiBeamBoneCRC);
    }
    const trigger::Block& v = mLaserVisual;
    mSetA = ResolveSet(v.U32(LaserVisualData::kOffSetA + 8, tentacle::kNone), v.U32(LaserVisualData::kOffSetA, tentacle::kNone),
                       v.U32(LaserVisualData::kOffSetA + 4, tentacle::kNone));
    mSetB = ResolveSet(v.U32(LaserVisualData::kOffSetB, tentacle::kNone), v.U32(LaserVisualData::kOffSetB + 4, tentacle::kNone),
                       v.U32(LaserVisualData::kOffSetB + 8, tentacle::kNone));
    InitUpdateFrequency();
}

Laser::MatAnimSet Laser::ResolveSet(uint32_t materialCRC, uint32_t firstCRC, uint32_t secondCRC) const {
    MatAnimSet set;
    if (materialCRC == tentacle::kNone || firstCRC == tentacle::kNone || secondCRC == tentacle::kNone || gpAPI3dObj == nullptr) {
        return set;
    }
    set.iMaterial = gpAPI3dObj->FindMaterialIndexFromCRC(kGameObjHandle_Self, nullptr, materialCRC);
    if (set.iMaterial < 0) return set;
    set.hFirst = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, uint32_t(set.iMaterial), firstCRC);
    set.hSecond = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, uint32_t(set.iMaterial), secondCRC);
    return set;
}

// Three distance steps: near lasers every update, farther ones less often (more often when fast).
void Laser::InitUpdateFrequency() {
    if (gpAPILogic == nullptr) return;
    UpdateFrequencyCurve c;
    c.fNearDistance = 15.0f;
    c.fNearDelay = 0.0f;
    c.fMiddleDistance = 20.0f;
    c.fMiddleDelay = mbFastUpdate ? 0.05f : 0.25f;
    c.fFarDistance = 30.0f;
    c.fFarDelay = mbFastUpdate ? 0.1f : 0.25f;
    c.fMaxDistance = 0.0f;
    UpdateFrequencyParams p;
    p.mVisible = c;
    p.mHidden = c;
    gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, p);
}

// A random phase, so that the lasers of a level spread their tests over different updates.
void Laser::DrawSkipCountdown() {
    muiSkipCountdown = 0;
    if (muiSkipFrames != 0 && gpAPIUtil != nullptr) muiSkipCountdown = gpAPIUtil->Rand() % muiSkipFrames;
}

void Laser::SetOptimisation(bool fast, int32_t skipFrames, float extraLength) {
    mbFastUpdate = fast;
    muiSkipFrames = LaserParams::ClampSkip(skipFrames);
    mfExtraLength = std::isfinite(extraLength) ? extraLength : 0.0f;
    DrawSkipCountdown();
}

void Laser::SetOwnerData(const CannonOwnerData& data) {
    if (mLaserVisual.Present() && gpAPIResource != nullptr) {
        mhStartCue = gpAPIResource->FindResourceFromCRC(kCueType, mLaserVisual.U32(LaserVisualData::kOffStartCue, tentacle::kNone));
        mhStartFXObj = tentacle::Find(tentacle::kEmitterType, mLaserVisual.U32(LaserVisualData::kOffStartFX, tentacle::kNone));
        const uint32_t beam = data.ucOwnerMode != 0 ? LaserVisualData::kOffOwnerBeamFX : LaserVisualData::kOffBeamFX;
        mhBeamFXObj = tentacle::Find(tentacle::kEmitterType, mLaserVisual.U32(beam, tentacle::kNone));
    }
    BaseCannon::SetOwnerData(data);
}

void Laser::Muzzle(BUVector3& position, BUVector3& facing) const {
    position = BUVector3(0.0f, 0.0f, 0.0f);
    facing = BUVector3(0.0f, 0.0f, 1.0f);
    if (muiMuzzleBone != kNoBone && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, muiMuzzleBone, nullptr, nullptr, &facing, &position);
    } else if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &facing, &position);
    }
}

void Laser::StartAttack() {
    BaseCannon::StartAttack();
    if (mhStartFXObj != kInvalidGameObjHandle) {
        mhStartFX = FXUtil::StartFxEventPosAtObject(mhSelf, nullptr, mhStartFXObj, muiMuzzleBone, false, nullptr, nullptr,
                                                    nullptr, false, true);
    } else if (mhStartCue != kNoHandle) {
        mhStartSound = FXUtil::StartSoundEvent(mhSelf, nullptr, mhStartCue, 1, kNoHandle, false, muiMuzzleBone, false,
                                               BUVector3(0.0f, 0.0f, 0.0f));
    }
    if (mhBeamFXObj != kInvalidGameObjHandle) {
        mhBeamFX = FXUtil::StartFxEventPosAtObject(mhSelf, nullptr, mhBeamFXObj, muiBeamBone, false, nullptr, nullptr, nullptr,
                                                   false, false);
    }
    mbHeroInBeam = false;
    mvBeamNormal = BUVector3(0.0f, 1.0f, 0.0f);
    if (mOwnerData.ucOwnerMode == 0 || !mbFastUpdate) SetMaxLength();
    SetLength(mfMaxLength);
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_LaserUpdateVFX, nullptr, 0, kPostQueue_Auto);
    if (gpAPI3dObj != nullptr) {
        if (mSetA.Valid() && !mbTurningRed) {
            gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(mSetA.iMaterial), mSetA.hFirst, 1,
                                         kInvalidGameObjHandle, nullptr);
        }
        if (mSetB.Valid()) {
            gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(mSetB.iMaterial), mSetB.hFirst, 0, mhSelf, nullptr);
        }
        const uint32_t trails = gpAPI3dObj->MotionTrailGetCount(kGameObjHandle_Self, nullptr);
        for (uint32_t i = 0; i < trails; ++i) {
            gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, true, i);
            gpAPI3dObj->MotionTrailSetPause(kGameObjHandle_Self, nullptr, false, i);
        }
    }
}

// The beam's full length: one ray of 60 units against the environment.
void Laser::SetMaxLength() {
    BUVector3 pos, facing;
    Muzzle(pos, facing);
    PSRayIntersectionIn in;
    in.vOrigin = pos;
    in.vDelta = facing * kRayLength;
    in.uiEnvMask = kEnvMask;
    PSRayIntersectionOut out;
    if (gpAPIPhysic != nullptr && gpAPIPhysic->RayIntersect(in, out) != 0 && out.iResult != 0) {
        mfMaxLength = out.fFraction * kRayLength;
        mvBeamNormal = out.vNormal;
    }
}

void Laser::UpdateWeapon(float) {
    // An unseen laser does not hurt.
    if (gpAPI3dObj == nullptr || gpAPICamera == nullptr ||
        !gpAPI3dObj->IsVisibleInCam(kGameObjHandle_Self, nullptr, gpAPICamera->GetRenderCam(0), nullptr)) {
        return;
    }
    if (muiSkipCountdown != 0) {
        --muiSkipCountdown;
        UpdateVFXPos(&mvBeamNormal);
        return;
    }
    muiSkipCountdown = muiSkipFrames;
    BUVector3 pos, facing;
    Muzzle(pos, facing);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (mOwnerData.ucOwnerMode != 0 && mbFastUpdate) {
        PSRayIntersectionIn in;
        in.vOrigin = pos;
        in.vDelta = facing * mfMaxLength;
        in.uiObjMask = kHeroObjMask;
        in.uiEnvMask = kEnvMask;
        in.uiExcludedMask = kExcludedMask;
        in.hIgnored = mOwnerData.hOwner;
        PSRayIntersectionOut out;
        if (gpAPIPhysic != nullptr && gpAPIPhysic->RayIntersect(in, out) != 0 && out.iResult != 0) {
            if (out.hObject == hero && hero != kInvalidGameObjHandle) ApplyDamageToHero(out.vPoint);
            SetLength(mfExtraLength + out.fFraction * mfMaxLength);
            UpdateVFXPos(&out.vNormal);
        } else {
            SetLength(mfMaxLength);
            UpdateVFXPos(nullptr);
        }
        return;
    }
    PSRayIntersectionVsGOIn in;
    in.uiTag = PSRayIntersectionVsGOIn::kTagBeam;
    in.vOrigin = pos;
    in.vDelta = facing * mfMaxLength;
    in.uiObjMask = kHeroObjMask;
    in.uiExcludedMask = kExcludedMask;
    PSRayIntersectionVsGOOut out;
    out.uiTag = PSRayIntersectionVsGOOut::kTagBeam;
    const bool hit = hero != kInvalidGameObjHandle && gpAPIPhysic != nullptr &&
                     gpAPIPhysic->RayIntersectVsGameObject(hero, nullptr, in, out) != 0 && out.ucResult != 0;
    float length = mfMaxLength;
    if (hit) {
        length = mfExtraLength + out.fFraction * mfMaxLength;
        ApplyDamageToHero(out.vPoint);
    }
    if (hit == mbHeroInBeam) {
        UpdateVFXPos(&mvBeamNormal);
        return;
    }
    SetLength(length);
    UpdateVFXPos(hit ? &out.vNormal : &mvBeamNormal);
    mbHeroInBeam = hit;
}

void Laser::ApplyDamageToHero(const BUVector3& point) {
    if (!mbHitDefinition) return;
    HitData hit = DefinitionHit(mHitDefinition, point);
    HitTarget(hit);
}

void Laser::SetLength(float length) {
    if (muiBeamBone != kNoBone && gpAPI3dObj != nullptr) {
        BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
        gpAPI3dObj->BoneGetLocalPos(kGameObjHandle_Self, nullptr, muiBeamBone, nullptr, &up, &at, &pos);
        pos.z = length;
        gpAPI3dObj->BoneSetLocalPos(kGameObjHandle_Self, nullptr, muiBeamBone, &up, &at, &pos);
    }
    if (length != mfLength) VK_LOG("turret", "F%u laser %s length %.2f", camlog::Frame(), mszName, double(length));
    mfLength = length;
}

void Laser::UpdateVFXPos(const BUVector3* normal) {
    if (gpAPIGameObj == nullptr) return;
    if (tentacle::Alive(mhBeamFX)) {
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        if (muiBeamBone != kNoBone && gpAPI3dObj != nullptr) {
            gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, muiBeamBone, nullptr, nullptr, nullptr, &pos);
        } else {
            BUVector3 facing;
            Muzzle(pos, facing);
        }
        if (normal != nullptr && normal->LengthSq() > 0.0f) {
            const bool upY = normal->x == 0.0f && normal->y == 1.0f && normal->z == 0.0f;
            const BUVector3 reference = upY ? BUVector3(0.0f, 0.0f, 1.0f) : BUVector3(0.0f, 1.0f, 0.0f);
            gpAPIGameObj->SetPosAt(mhBeamFX, nullptr, normal, &reference, &pos);
        } else {
            gpAPIGameObj->SetPos(mhBeamFX, nullptr, nullptr, nullptr, &pos);
        }
    }
    if (tentacle::Alive(mhStartFX)) {
        BUVector3 pos, facing;
        Muzzle(pos, facing);
        if (pos.x != 0.0f || pos.y != 0.0f || pos.z != 0.0f) gpAPIGameObj->SetPos(mhStartFX, nullptr, nullptr, nullptr, &pos);
    }
}

void Laser::StartLaserTurnRed(float seconds) {
    VK_LOG("turret", "F%u laser %s red in %.2f", camlog::Frame(), mszName, double(seconds));
    if (!mSetA.Valid() || gpAPI3dObj == nullptr) return;
    mbTurningRed = true;
    const uint32_t material = uint32_t(mSetA.iMaterial);
    gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, material, mSetA.hSecond, 0, kInvalidGameObjHandle, nullptr);
    const float duration = gpAPI3dObj->MaterialAnimGetDuration(kGameObjHandle_Self, nullptr, material);
    const float scale = turret::SpeedScaleToLast(duration, seconds);
    if (scale > 0.0f) {
        gpAPI3dObj->MaterialAnimSetSpeedScale(kGameObjHandle_Self, nullptr, material, scale);
    } else {
        // No time left: the animation's red end at once.
        gpAPI3dObj->MaterialAnimSetTime(kGameObjHandle_Self, nullptr, material, std::isfinite(duration) ? duration : 0.0f);
    }
}

float Laser::GetHitInterval() {
    float interval = 0.0f;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_GetHitInterval, &interval);
    return std::isfinite(interval) && interval > 0.0f ? interval : 0.0f;
}

void Laser::HandleHitResult(const HitDataResult* result) {
    if (result != nullptr && result->ucCode == HitDataResult::kCode_Taken && !tentacle::Alive(mhHitFX) &&
        mLaserVisual.Has(LaserVisualData::kOffHitFX, 2)) {
        uint16_t offset = 0;
        std::memcpy(&offset, mLaserVisual.Begin() + LaserVisualData::kOffHitFX, 2);
        const uint32_t at = LaserVisualData::kOffHitFX + offset;
        ParamDescBlocks::FXPlayArgs args{};
        const GameObjHandle hero = PlayerData::GetObjControlled();
        if (offset != 0 && mLaserVisual.Has(at, ParamDescBlocks::FXPlayArgs::kSize) &&
            ParamDescBlocks::FXPlayArgs::Read(mLaserVisual.Begin() + at, ParamDescBlocks::FXPlayArgs::kSize, args) &&
            hero != kInvalidGameObjHandle) {
            const uint32_t bone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(hero, nullptr, args.uiBoneCRC) : kNoBone;
            mhHitFX = FXUtil::StartFxEventParentAtBone(hero, nullptr, tentacle::Find(tentacle::kEmitterType, args.uiTemplateCRC),
                                                       bone == kNoBone ? 0 : bone, nullptr, nullptr, nullptr, false, false);
            ExternTimerSetupData setup;
            setup.uiFlags = kTimerFlags;
            setup.uiMessage = kMsg_LaserStopHitFX;
            setup.fDelay = GetHitInterval();
            setup.hTarget = mhSelf;
            ExternTimer::Start(setup);
        }
    }
    BaseCannon::HandleHitResult(result);
}

void Laser::StopAttack() {
    BaseCannon::StopAttack();
    mbTurningRed = false;
    SetLength(0.0f);
    FXUtil::StopEmitterEvent(&mhStartFX);
    FXUtil::StopEmitterEvent(&mhBeamFX);
    FXUtil::StopSoundEvent(&mhStartSound, 3);
    if (gpAPI3dObj == nullptr) return;
    if (mSetB.Valid()) gpAPI3dObj->MaterialAnimStop(kGameObjHandle_Self, nullptr, uint32_t(mSetB.iMaterial));
    const uint32_t trails = gpAPI3dObj->MotionTrailGetCount(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < trails; ++i) gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, false, i);
}

int32_t Laser::HandleMessage(uint32_t message, void* data) {
    // A posted payload shorter than its record is refused (a sent one has no size).
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    auto fits = [size, data](uint32_t need) { return data != nullptr && (size == 0xFFFFFFFFu || size >= need); };
    switch (message) {
    case kMsg_MaterialAnimEnded:
        if (fits(8) && mSetB.Valid() && mSetB.hSecond != kNoHandle && gpAPI3dObj != nullptr) {
            uint32_t anim = 0;
            std::memcpy(&anim, data, 4);
            if (anim == mSetB.hFirst) {
                gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, uint32_t(mSetB.iMaterial), mSetB.hSecond, 1,
                                             kInvalidGameObjHandle, nullptr);
            }
        }
        return BaseCannon::HandleMessage(message, data);
    case kMsg_LaserUpdateVFX:
        UpdateVFXPos(nullptr);
        return 1;
    case kMsg_LaserTurnRed: {
        float seconds = 0.0f;
        if (!fits(4)) return 1;
        std::memcpy(&seconds, data, 4);
        if (std::isfinite(seconds)) StartLaserTurnRed(seconds);
        return 1;
    }
    case kMsg_LaserGetLength: {
        if (data == nullptr) return 0;
        float length = mfLength > 0.0f ? mfLength : 0.0f;
        if (muiBeamBone != kNoBone && gpAPI3dObj != nullptr) {
            BUVector3 pos(0.0f, 0.0f, 0.0f);
            gpAPI3dObj->BoneGetLocalPos(kGameObjHandle_Self, nullptr, muiBeamBone, nullptr, nullptr, nullptr, &pos);
            length = pos.z;
        }
        std::memcpy(data, &length, 4);
        return 1;
    }
    case kMsg_LaserOptimisation: {
        if (!fits(12)) return 1;
        const auto* bytes = static_cast<const uint8_t*>(data);
        int32_t skip = 0;
        float extra = 0.0f;
        std::memcpy(&skip, bytes + 4, 4);
        std::memcpy(&extra, bytes + 8, 4);
        SetOptimisation(bytes[0] != 0, skip, extra);
        return 1;
    }
    case kMsg_LaserStopHitFX:
        FXUtil::StopEmitterEvent(&mhHitFX);
        return 1;
    default:
        return BaseCannon::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(Laser)
