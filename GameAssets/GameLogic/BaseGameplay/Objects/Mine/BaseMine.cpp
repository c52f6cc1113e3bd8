// The mine base.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/BaseMine.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "Platform/Os/Log.h"

namespace {
// Runs the common part of a mine: reads its parameter blocks, looks for a target, and turns a
// contact, an explode message or a web shot into one area explosion. Init reads the object block
// and remembers whether the mine was placed active; PostInit attaches the shield and calls Reset,
// which a respawn message calls again. Activate switches the targeting entry, the object and the
// shield together. Explode sets a flag that blocks a second blast until Reset clears it. Detection
// keeps its result in mhTarget and muiTargetBone. Design numbers that are not finite become 0, so
// later distance and area arithmetic stays finite.
float Finite(float f) { return std::isfinite(f) ? f : 0.0f; }

// The nested block a 16-bit self-relative offset at `field` names, when `bytes` of it lie inside
// the enclosing block.
const uint8_t* Nested(const trigger::Block& b, uint32_t field, uint32_t bytes) {
    if (!b.Has(field, 2)) return nullptr;
    uint16_t offset = 0;
    std::memcpy(&offset, b.Begin() + field, 2);
    // The offset counts from the field itself, not from the start of the block: a field at 20
    // holding 100 names a block at 120. A stored 0 means there is no nested block.
    const uint32_t at = field + offset;
    if (offset == 0 || !b.Has(at, bytes)) return nullptr;
    return b.Begin() + at;
}
}  // namespace

// Reads the design block. A negative or non-finite radius becomes 0 and is reported through
// badRadius, which may be null; the caller does the logging because only it knows the mine's name.
MineDesignArgs MineDesignArgs::Read(const void* data, bool* badRadius) {
    const trigger::Block b(data);
    MineDesignArgs d;
    const float radius = b.F32(kOffDetectionRadius);
    const bool bad = !std::isfinite(radius) || radius < 0.0f;
    if (badRadius != nullptr) *badRadius = bad;
    d.fDetectionRadius = bad ? 0.0f : radius;
    const uint32_t hitBytes = uint32_t(HitDefinition::kHeaderSize + HitDefinition::kFieldsSize);
    // The hit definition is filled only when its header and fields lie wholly inside the block;
    // otherwise it keeps its default values, which still pass through the finite checks below.
    if (const uint8_t* hit = Nested(b, kOffExplosionHit, hitBytes)) HitDefinition::FromBlock(hit, hitBytes, &d.oExplosionHit);
    d.oExplosionHit.fForce = Finite(d.oExplosionHit.fForce);
    d.oExplosionHit.fAreaStartRadius = Finite(d.oExplosionHit.fAreaStartRadius);
    d.oExplosionHit.fAreaRadius = Finite(d.oExplosionHit.fAreaRadius);
    d.oExplosionHit.fAreaDuration = Finite(d.oExplosionHit.fAreaDuration);
    d.bWebShotExplodes = b.Flag(kOffWebShotExplodes);
    d.bDetectAI = b.Flag(kOffDetectAI);
    d.fHomingMaxSpeed = Finite(b.F32(kOffHomingMaxSpeed));
    d.fHomingAccelTime = Finite(b.F32(kOffHomingAccelTime));
    d.fHomingDelay = Finite(b.F32(kOffHomingDelay));
    return d;
}

// Each missing CRC reads as kNone, so an effect, sound or shield the block does not name stays
// distinguishable from a real CRC.
MineObjectArgs MineObjectArgs::Read(const void* data) {
    const trigger::Block b(data);
    MineObjectArgs o;
    o.uiActivateFXCRC = b.U32(kOffActivateFX, tentacle::kNone);
    o.uiExplodeFXCRC = b.U32(kOffExplodeFX, tentacle::kNone);
    o.uiOpenFXCRC = b.U32(kOffOpenFX, tentacle::kNone);
    o.uiWebShotShieldCRC = b.U32(kOffWebShotShield, tentacle::kNone);
    o.uiIdleSoundCRC = b.U32(kOffIdleSound, tentacle::kNone);
    o.uiHomingSoundCRC = b.U32(kOffHomingSound, tentacle::kNone);
    o.uiSoundSpeedVarCRC = b.U32(kOffSoundSpeedVar, tentacle::kNone);
    return o;
}

BaseMine::BaseMine(uint32_t stateCount, void* paramBlock)
    : BaseLogic(stateCount, paramBlock), mAnimation(0, kGameObjHandle_Self) {
    // The handle is resolved once and kept, since the ray, area and targeting records and posted
    // messages carry mhSelf, while direct calls on the object use kGameObjHandle_Self.
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(mhSelf).szText);
}

BaseMine::~BaseMine() = default;

// Loads the design block by CRC. With no CRC or no such block mDesign keeps its defaults and
// mbHasDesign stays as it was. It has to run before PostInit, where bWebShotExplodes decides
// whether a shield is made.
void BaseMine::InitDesignParam(uint32_t crc) {
    if (crc == tentacle::kNone) return;
    const void* block = tentacle::FindBlock(crc);
    if (block == nullptr) return;
    bool badRadius = false;
    mDesign = MineDesignArgs::Read(block, &badRadius);
    mbHasDesign = true;
    if (badRadius) VK_LOG("mine", "%s detection radius not usable: 0", mszName);
    trigger::AddGroups(0x20);
}

void BaseMine::Init() {
    BaseLogic::Init();
    // The object block hangs on the geometry; a geometry resource that carries none is matched
    // with the parameter-block resource of the geometry's own name.
    const ResourceHandle geometry = gpAPI3dObj != nullptr ? gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr) : tentacle::kNone;
    trigger::Block block(tentacle::BlockOf(geometry));
    // The word at offset 4 is the block's type. A block of another type is treated like a missing
    // one, so the lookup by the geometry's name runs in both cases.
    if ((!block.Present() || block.U32(4) != MineObjectArgs::kTypeCRC) && gpAPIResource != nullptr && geometry != tentacle::kNone) {
        block = trigger::Block(tentacle::FindBlock(gpAPIResource->GetResourceCRC(geometry)));
    }
    if (!block.Present() || block.U32(4) != MineObjectArgs::kTypeCRC) {
        VK_LOG("mine", "%s no object block: removed", mszName);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        // Returning here leaves mbHasObjectBlock unset. The kill does not take effect at once, so
        // PostInit can still be called and tests that flag before it builds anything.
        return;
    }
    mObject = MineObjectArgs::Read(block.Begin());
    mbHasObjectBlock = true;
    const uint32_t freqBytes = ParamDescBlocks::UpdateFrequencyArgs::kSize;
    if (const uint8_t* freq = Nested(block, MineObjectArgs::kOffUpdateFrequency, freqBytes)) {
        ParamDescBlocks::UpdateFrequencyArgs args;
        if (ParamDescBlocks::UpdateFrequencyArgs::Read(freq, freqBytes, args)) {
            GOUtil::ApplyUpdateFreqParams(kGameObjHandle_Self, nullptr, args);
        }
    }
    InitPhysic();
    trigger::AddGroups(0x28000);
    // Records the state the mine was placed in. Activate does not touch kFlag_Active, so a mine
    // that was switched on or off by an action, or has exploded, goes back to this placed state on
    // Reset.
    const bool active = gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr);
    mucFlags = active ? uint8_t(mucFlags | kFlag_Active) : uint8_t(mucFlags & ~kFlag_Active);
}

// The shield has to exist before Reset, because Reset ends in Activate, which switches the shield
// along with the mine.
void BaseMine::PostInit() {
    if (!mbHasObjectBlock) return;
    InitWebshotShield();
    Reset();
}

void BaseMine::InitPhysic() {}

// Makes a shield only for a mine that web shots do not set off. The source object is copied and
// the copy attached to muiAttachBone, so each mine switches its own shield. On any failure the
// handle stays invalid and the other methods skip it.
void BaseMine::InitWebshotShield() {
    mhWebShotShield = kInvalidGameObjHandle;
    if (mDesign.bWebShotExplodes || gpAPIGameObj == nullptr || gpAPI3dObj == nullptr) return;
    const GameObjHandle source = tentacle::Find(tentacle::k3dObjType, mObject.uiWebShotShieldCRC);
    if (source == kInvalidGameObjHandle) return;
    mhWebShotShield = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
    if (mhWebShotShield == kInvalidGameObjHandle) return;
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), origin(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(mhWebShotShield, nullptr, &up, &front, &origin);
    gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, mhWebShotShield, nullptr, muiAttachBone);
}

// Brings the mine back to its placed state at start and on respawn. The target is forgotten and
// the exploded flag cleared, so the mine can go off again.
void BaseMine::Reset() {
    InitAutoDeactivate();
    mhTarget = kInvalidGameObjHandle;
    muiTargetBone = kNoBone;
    mucFlags &= uint8_t(~kFlag_Exploded);
    Activate((mucFlags & kFlag_Active) != 0);
}

void BaseMine::InitAutoDeactivate() { GOUtil::AddDistanceDeactivation(); }

// Switches the mine as a whole. Switching on also starts the activation effect and requests
// muiActiveState; switching off requests no state, so the current one stays set.
void BaseMine::Activate(bool on) {
    if (on) {
        BUVector3 centre(0.0f, 0.0f, 0.0f);
        float radius = 0.0f;
        if (gpAPI3dObj != nullptr) gpAPI3dObj->GetBSphere(kGameObjHandle_Self, nullptr, &centre, &radius);
        const BUVector3 pos = Position();
        // The targeting entry follows the object plus this offset, so shots are aimed at the
        // middle of the bounding sphere. With the mine at (10, 0, 4) and the centre at (10, 1.5,
        // 4) the offset is (0, 1.5, 0).
        const BXVector3 offset(centre.x - pos.x, centre.y - pos.y, centre.z - pos.z);
        const PositionHelper position(mhSelf, &offset, Enums::kPositionOffset_Object, nullptr);
        mTargeting.RegisterTarget(position, kWebShotTargetType, kWebShotPriority);
        trigger::ActivateSelf(true);
        if (mhWebShotShield != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhWebShotShield, nullptr, 1);
        FXUtil::StartFxEventPosInWorldThreadSafe(FindEmitter(mObject.uiActivateFXCRC), &centre, nullptr, nullptr, false, false,
                                                 nullptr);
        GoTo(muiActiveState);
        return;
    }
    mTargeting.UnregisterTarget(kWebShotTargetType);
    trigger::ActivateSelf(false);
    if (mhWebShotShield != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhWebShotShield, nullptr, 0);
}

// Returns the controlled hero and, if asked, his aim bone. Only universes 0 and 1 are accepted;
// any other value gives the invalid handle and kNoBone, so the per-universe lookup is not made
// with a bad index.
GameObjHandle BaseMine::ControlledHero(uint32_t* bone) {
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    if (bone != nullptr) *bone = u < 2 ? PlayerData::GetHeroAimBone(u) : kNoBone;
    return u < 2 ? trigger::ControlledHero() : kInvalidGameObjHandle;
}

// Returns true while a target is found. The hero comes first; the AI query runs only when he is
// out of range or out of sight and the design allows it.
bool BaseMine::UpdateTargetDetection() {
    if (GameManager::smuiSpawnStatus != 2) return false;
    uint32_t bone = kNoBone;
    const GameObjHandle hero = ControlledHero(&bone);
    const BUVector3 pos = Position();
    const float r2 = mDesign.fDetectionRadius * mDesign.fDetectionRadius;
    // Squared lengths avoid a root: with radius 5 the distance squared must be below 25, so
    // exactly 5 is outside and a radius of 0 finds no hero. The sight test stands last so that its
    // ray is cast only for a hero in range.
    if (hero != kInvalidGameObjHandle && (BoneWorldPos(hero, bone) - pos).LengthSq() < r2 && CanSeeTarget()) {
        if (mhTarget == kInvalidGameObjHandle) {
            mhTarget = ControlledHero(&muiTargetBone);
            VK_LOG("mine", "F%u %s target %s", camlog::Frame(), mszName, camlog::Name(mhTarget).szText);
        }
        return true;
    }
    if (!mDesign.bDetectAI || gpAPIGameObj == nullptr) return false;
    GetObjParams query;
    query.muiFlags = 0x201102;
    query.muiIdentifier = kGroupAI;
    query.mvPoint = pos;
    query.mfRadius = mDesign.fDetectionRadius;
    // The query overwrites mhTarget on each call, so the old handle is kept to log a target only
    // when it changes.
    const GameObjHandle previous = mhTarget;
    mhTarget = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query);
    if (mhTarget != previous && mhTarget != kInvalidGameObjHandle) {
        VK_LOG("mine", "F%u %s target %s", camlog::Frame(), mszName, camlog::Name(mhTarget).szText);
    }
    if (mhTarget == kInvalidGameObjHandle || !tentacle::Alive(mhTarget)) {
        mhTarget = kInvalidGameObjHandle;
        return false;
    }
    // Bone 0 is the fallback; the target may write its own bone through the pointer while it
    // handles the message.
    muiTargetBone = 0;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhTarget, nullptr, kMsg_GetTargetBone, &muiTargetBone);
    return true;
}

// Casts the sight ray at most once per kSightFrames span and otherwise answers from kFlag_InSight.
// mbSightTested forces the first cast, when no stored answer exists yet. The unsigned frame
// difference stays right when the counter wraps.
bool BaseMine::CanSeeTarget() {
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    if (mbSightTested && frame - muiLastSightCheck <= kSightFrames) return (mucFlags & kFlag_InSight) != 0;
    mbSightTested = true;
    muiLastSightCheck = frame;
    uint32_t bone = kNoBone;
    const GameObjHandle hero = ControlledHero(&bone);
    BUVector3 up(0.0f, 1.0f, 0.0f), pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, nullptr, &pos);
    PSRayIntersectionIn in;
    // The ray starts one up vector away from the mine's position, along the mine's own up axis, so
    // a tilted mine looks out from its own top side.
    in.vOrigin = pos + up;
    in.vDelta = BoneWorldPos(hero, bone) - in.vOrigin;
    in.fRadius = 0.0f;
    in.uiFlags = 64;
    in.uiObjMask = 1;
    in.uiEnvMask = 0x2000001;
    in.uiDisableMask = 0;
    in.uiExcludedMask = 288;
    in.hIgnored = mhSelf;
    in.uiEnvExcludedMask = 0;
    in.hRequester = mhSelf;
    in.uiUser = 0;
    PSRayIntersectionOut out;
    // The ray ends inside the hero: reaching his own body is seeing him, not a wall in the way.
    const bool hit = gpAPIPhysic != nullptr && gpAPIPhysic->RayIntersect(in, out) != 0 && out.iResult != 0 &&
                     !(hero != kInvalidGameObjHandle && out.hObject == hero);
    mucFlags = hit ? uint8_t(mucFlags & ~kFlag_InSight) : uint8_t(mucFlags | kFlag_InSight);
    return !hit;
}

// A contact only posts the explode message, so the blast runs when that message is handled and not
// inside the contact handling. Contact with the projectile group is ignored; projectiles act
// through hit messages instead.
void BaseMine::HandlePhysicPrimCol(PhysicPrimCollision_MsgData* contact) {
    if (contact == nullptr || GroupIdOf(contact->hOther) == kGroupProjectile) return;
    PostSelf(kMsg_Explode);
}

void BaseMine::HandleWebShotHit() {
    if (mDesign.bWebShotExplodes) Explode();
}

void BaseMine::Explode() {
    if ((mucFlags & kFlag_Exploded) != 0) return;
    // Set before the area hit is issued, so a repeated request ends at the test above. Two
    // contacts that each post kMsg_Explode give one explosion.
    mucFlags |= kFlag_Exploded;
    VK_LOG("mine", "F%u %s explode", camlog::Frame(), mszName);
    const HitDefinition& hit = mDesign.oExplosionHit;
    AoeDataIn aoe;
    aoe.cast.hRequester = mhSelf;
    aoe.cast.hIgnored = mhSelf;
    aoe.cast.vCentre = Position();
    aoe.cast.fRadius = hit.fAreaRadius;
    aoe.cast.uiObjMask = 1;
    aoe.fStartRadius = hit.fAreaStartRadius;
    aoe.fDuration = hit.fAreaDuration;
    aoe.uiType = 7;
    aoe.uiSubtype = hit.uiSubtype;
    aoe.uiSubtypeParam = hit.uiSubtypeParam;
    aoe.fForce = hit.fForce;
    aoe.uiMinDamage = hit.uiDamage;
    aoe.uiMaxDamage = 0;
    aoe.uiHitFlags = 2;
    AoeManager::ExecuteAoe(aoe);
    mTargeting.UnregisterTarget(kWebShotTargetType);
    // The object's position stands in for the centre if the bounding sphere cannot be asked for.
    BUVector3 centre = Position();
    float radius = 0.0f;
    if (gpAPI3dObj != nullptr) gpAPI3dObj->GetBSphere(kGameObjHandle_Self, nullptr, &centre, &radius);
    FXUtil::StartFxEventPosInWorldThreadSafe(FindEmitter(mObject.uiExplodeFXCRC), &centre, nullptr, nullptr, false, false, nullptr);
    // Comes last, after the position and sphere have been read and the effect started. The
    // exploded flag stays set, so kAction_MineActivate is refused until a respawn.
    Activate(false);
}

int32_t BaseMine::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_PhysicPrimCollision: {
        // A posted contact shorter than its record is refused.
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
        if (size != 0xFFFFFFFFu && size < sizeof(PhysicPrimCollision_MsgData)) return 0;
        HandlePhysicPrimCol(static_cast<PhysicPrimCollision_MsgData*>(data));
        return BaseLogic::HandleMessage(message, data);
    }
    case kMsg_AutoDeactivationChanged:
        // The shield is an object of its own, so it is switched here to match the first byte of
        // the message: nonzero shows it, zero hides it.
        if (mhWebShotShield != kInvalidGameObjHandle && gpAPIGameObj != nullptr && data != nullptr) {
            gpAPIGameObj->Activate(mhWebShotShield, nullptr, *static_cast<const uint8_t*>(data) != 0 ? 1 : 0);
        }
        return 1;
    case kMsg_Explode:
        Explode();
        return BaseLogic::HandleMessage(message, data);
    case kMsg_Respawned:
        Reset();
        return 1;
    case kMsg_HitData: {
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
        uint32_t type = 0;
        // Only the leading type word is needed, so a record of four bytes is enough. A shorter one
        // leaves the type 0, which counts as no web shot, and the base class still receives the
        // message.
        if (data != nullptr && (size == 0xFFFFFFFFu || size >= 4)) std::memcpy(&type, data, 4);
        if (type == 12 || type == 13) HandleWebShotHit();
        return BaseLogic::HandleMessage(message, data);
    }
    default:
        if (FXUtil::RunRequest(message, data)) return 1;
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t BaseMine::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return BaseLogic::HandleAction(data);
    const bool active = gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr);
    switch (a.uiAction) {
    case kAction_MineActivate:
        // An action that would change nothing, or would revive an exploded mine, returns 0 and is
        // not passed on to the base class.
        if (active || (mucFlags & kFlag_Exploded) != 0) return 0;
        Activate(true);
        return 1;
    case kAction_MineDeactivate:
        if (!active) return 0;
        Activate(false);
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

// The text lives in one shared buffer, so it holds only until the next call; copy it to keep it.
const char* BaseMine::StateName(uint32_t state) const {
    static char text[16];
    std::snprintf(text, sizeof text, "%u", state);
    return text;
}

void BaseMine::GoTo(uint32_t state) {
    const uint32_t current = GetCurrentState();
    // Logs only a real change, so asking again for the current or already pending state writes
    // nothing. The request itself is still passed on below.
    if (state != current && GetNextState() != state) {
        // The old name is copied because StateName reuses its buffer; without the copy both names
        // in the log line would show the new state.
        char from[24];
        std::snprintf(from, sizeof from, "%s", current == 0xFFFFu ? "-" : StateName(current));
        VK_LOG("mine", "F%u %s state %s -> %s", camlog::Frame(), mszName, from, StateName(state));
    }
    SetNextState(state);
}

void BaseMine::PostSelf(uint32_t message) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, message, nullptr, 0, kPostQueue_Auto);
}

BUVector3 BaseMine::Position() const {
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    return pos;
}

BUVector3 BaseMine::BoneWorldPos(GameObjHandle object, uint32_t bone) const {
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (object == kInvalidGameObjHandle) return pos;
    GOUtil::SafeBoneGetWorldPos(object, nullptr, bone, nullptr, nullptr, nullptr, &pos);
    // Without a bone (a hero that names none) the middle of the body is aimed at, not the feet:
    // a sight ray to the feet would graze the ground.
    if (bone == kNoBone && gpAPI3dObj != nullptr) {
        BUVector3 centre(0.0f, 0.0f, 0.0f);
        float radius = 0.0f;
        gpAPI3dObj->GetBSphere(object, nullptr, &centre, &radius);
        // A radius of 0 means no usable sphere came back, so the position from the bone lookup is
        // kept.
        if (radius > 0.0f) pos = centre;
    }
    return pos;
}

GameObjHandle BaseMine::FindEmitter(uint32_t crc) const { return tentacle::Find(tentacle::kEmitterType, crc); }

uint32_t BaseMine::GroupIdOf(GameObjHandle object) const {
    return gpAPIGameObj != nullptr && object != kInvalidGameObjHandle ? gpAPIGameObj->GetGroupId(object, nullptr) : 0;
}
