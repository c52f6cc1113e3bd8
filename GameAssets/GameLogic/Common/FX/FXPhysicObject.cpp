// Physics props used as effects and their spawner.
#include "GameAssets/GameLogic/Common/FX/FXPhysicObject.h"

#include <cmath>
#include <cstdio>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSColModelBC.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Runs physics props through an active and a fading state, and a spawner that throws copies of
// template props on a random interval. A prop takes its start pose and settings from its object
// and parameter block, gives them to the physics body, and then reacts to collisions, a lifetime
// timer and control messages. The spawner posts itself a spawn message, copies a template, tells
// the copy who spawned it, then aims and pushes it. When that copy's lifetime ends it reports
// back, which lowers the spawner's live count. In both classes muiState holds the state last asked
// for.
constexpr uint32_t kPhysObjMsgBlockChanged = 18;
constexpr uint32_t kPhysObjCueType = 12;
constexpr uint32_t kPhysObjEmitterType = 259;
// The CRCs from here to kPhysObjQueryFlag are messages taken by FXPhysicObject::HandleMessage; the
// names follow what that switch does with them.
constexpr uint32_t kPhysObjActivateAlt = 0x12F9733Cu;
constexpr uint32_t kPhysObjTakeStart = 0x254511E0u;
constexpr uint32_t kPhysObjFadeA = 0xBBF32970u;
constexpr uint32_t kPhysObjFadeB = 0xCC7C8382u;
constexpr uint32_t kPhysObjNoState = 0xA7583ED6u;
constexpr uint32_t kPhysObjPhysicsOn = 0x5712BD4Du;
constexpr uint32_t kPhysObjKill = 0x5A3955D7u;
constexpr uint32_t kPhysObjFollowPos = 0x32559C8Eu;
constexpr uint32_t kPhysObjFollowParams = 0xD6A2A2CFu;
constexpr uint32_t kPhysObjNoCROn = 0xE5C56F83u;
constexpr uint32_t kPhysObjNoCROff = 0x7AF45C34u;
constexpr uint32_t kPhysObjDisableColOn = 0x97814B59u;
constexpr uint32_t kPhysObjDisableColOff = 0x52E2B8E3u;
constexpr uint32_t kPhysObjSetMass = 0xB7ED1DABu;
constexpr uint32_t kPhysObjBlockGravity = 0xE3F435ADu;
constexpr uint32_t kPhysObjHoldSpin = 0xE22BC551u;
constexpr uint32_t kPhysObjSetDamping = 0xDFC05FDBu;
constexpr uint32_t kPhysObjSetVelocity = 0xC03F43DBu;
constexpr uint32_t kPhysObjQueryValue = 0xCA56E456u;
constexpr uint32_t kPhysObjQueryFlag = 0x7EC041D6u;
constexpr uint32_t kPhysObjFollowModuleType = 8;
constexpr uint32_t kPhysObjDamperModuleType = 7;
// Length of the downward ray that must hit something before a grinding sound may start.
constexpr float kPhysObjGroundRay = 2.0f;

// Scales Rand by 1/32767, so a draw of 16384 gives about 0.5. Without the utility API the answer
// is 0 and PhysObjRandom returns its first bound.
float PhysObjRand01() { return gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) * (1.0f / 32767.0f) : 0.0f; }
// The bounds may come in either order: from 6 to 2, a draw of 0.5 gives 4.
float PhysObjRandom(float a, float b) { return a + PhysObjRand01() * (b - a); }
float PhysObjLength(const BUVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// --- FXPhysicObject --------------------------------------------------------------------------

float FXPhysicObject::GrindFullScaleSpeed(float mass) {
    // The speed at which the grinding sound reaches full scale, falling in a straight line from
    // 7.0 at mass 100 to 1.6 at mass 1500. A mass of 800 gives 7.0 - 700 * 5.4 / 1400 = 4.3, so
    // heavy props sound at full scale at lower speeds.
    if (mass <= 100.0f) return 7.0f;
    if (mass >= 1500.0f) return 1.6f;
    return 7.0f - (mass - 100.0f) * 5.4f / 1400.0f;
}

void FXPhysicObject::PrimitiveFlags(uint32_t objFlags, uint32_t envFlags, bool collideObjects, bool extraBit,
                                    uint32_t* objOut, uint32_t* envOut) {
    // A primitive whose top bit is set keeps its own flags; the others get the defaults. With
    // objFlags and envFlags 0, collideObjects and extraBit on, the results are 0x205 and
    // 0x2000005.
    uint32_t obj = (objFlags & 0x80000000u) != 0 ? objFlags : (collideObjects ? 0x201u : 0u);
    uint32_t env = (envFlags & 0x80000000u) != 0 ? envFlags : 0x2000001u;
    if (extraBit) {
        obj |= 4u;
        env |= 4u;
    }
    *objOut = obj;
    *envOut = env;
}

FXPhysicObject::FXPhysicObject(void* paramData)
    : BaseLogic(2, paramData), mpBlock(paramData), muiFollowModule(0), muiDamperModule(0), muiStartState(kNoState),
      mvStartUp(0.0f, 1.0f, 0.0f), mvStartAt(0.0f, 0.0f, 1.0f), mvStartPos(0.0f, 0.0f, 0.0f), mhIdleCue(0xFFFFFFFFu),
      mhGrindCue(0xFFFFFFFFu), mvLinearVelocity(0.0f, 0.0f, 0.0f), mfSpeed(0.0f), mfPrevSpeed(0.0f),
      mvAngularVelocity(0.0f, 0.0f, 0.0f), mfAngularSpeed(0.0f), mfPrevAngularSpeed(0.0f), mhGrindSound(0),
      muiGrindVariable(0), muiIdleFrames(0), muiLastFrame(0xFFFFFFFFu), mfGrindFullSpeed(7.0f), mfFadeTimer(0.0f),
      mhIdleSound(0), mfHorizontalRadius(0.0f), mfSavedDamping(0.0f), mfFadeTime(0.0f), muiLifeTimer(kNoTimer),
      mhSpawner(kInvalidGameObjHandle), mucFlags(0), muiState(kNoState) {
    // The fade state needs no exit function: opacity is put back by Reset.
    SetStateFn(kState_Active, UpdateFn(&FXPhysicObject::UpdateActive), StateFn(&FXPhysicObject::EnterActive),
               StateFn(&FXPhysicObject::ExitActive));
    SetStateFn(kState_FadeOut, UpdateFn(&FXPhysicObject::UpdateFadeOut), StateFn(&FXPhysicObject::EnterFadeOut), nullptr);
    if (gpAPIGameObj != nullptr) {
        // The activity and pose found now are what Reset returns to, until kPhysObjTakeStart
        // records new ones.
        if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) muiStartState = kState_Active;
        BUVector3 side;
        // The side axis is asked for but not kept, because SetPos takes just up, at and position.
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &mvStartUp, &mvStartAt, &mvStartPos);
    }
    if (gpAPIPhysic != nullptr) {
        // The object owns both modules and kills them in its destructor; a handle of 0 means the
        // creation failed. Their contexts are 1 and 2.
        muiFollowModule = gpAPIPhysic->ModuleCreate(kGameObjHandle_Self, nullptr, static_cast<PSModuleTypes_e>(kPhysObjFollowModuleType));
        if (muiFollowModule != 0) gpAPIPhysic->ModuleSetContext(muiFollowModule, 1);
        muiDamperModule = gpAPIPhysic->ModuleCreate(kGameObjHandle_Self, nullptr, static_cast<PSModuleTypes_e>(kPhysObjDamperModuleType));
        if (muiDamperModule != 0) gpAPIPhysic->ModuleSetContext(muiDamperModule, 2);
    }
    const camparams::Reader block(mpBlock);
    // The word switches physics off, so a block that lacks it leaves physics on.
    if (block.U32(kOffPhysicsOff, 0) == 0) mucFlags |= kFlag_Physics;
    // Drawn once per object: Reset starts a new fade from the same length.
    mfFadeTime = PhysObjRandom(BlockFloat(kOffFadeMin, 0.0f, "fade"), BlockFloat(kOffFadeMax, 0.0f, "fade"));
    InitArgs();
}

// Releases what would outlive the object: the timer, the two modules and the sounds that are still
// running.
FXPhysicObject::~FXPhysicObject() {
    KillLifeTimer();
    if (gpAPIPhysic != nullptr) {
        if (muiFollowModule != 0) gpAPIPhysic->ModuleKill(muiFollowModule);
        if (muiDamperModule != 0) gpAPIPhysic->ModuleKill(muiDamperModule);
    }
    if (mhIdleSound != 0) FXUtil::StopSoundEvent(&mhIdleSound, 3);
    if (mhGrindSound != 0) FXUtil::StopSoundEvent(&mhGrindSound, 3);
}

float FXPhysicObject::BlockFloat(uint32_t offset, float fallback, const char* field) const {
    const camparams::Reader block(mpBlock);
    return fxlogic::Finite(block, offset, fallback, "physobj", field);
}

void FXPhysicObject::Init() {
    BaseLogic::Init();
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    // The body's own mass wins over the block's when it is a real mass.
    if (gpAPIPhysic != nullptr && HasBody()) {
        const float mass = gpAPIPhysic->GetMass(kGameObjHandle_Self, nullptr);
        const camparams::Reader block(mpBlock);
        // The size test guards the write below, which goes through the raw block pointer and not
        // through the reader.
        if (std::isfinite(mass) && mass > 2.0f && block.Size() >= kOffMass + 4) {
            // Dividing the byte offset by 4 makes it a float index. Later reads of kOffMass, as in
            // InitPhysic or kPhysObjSetMass, then give the body's mass.
            static_cast<float*>(mpBlock)[kOffMass / 4] = mass;
            // The constructor worked this speed out from the block's old mass, so it is computed
            // again.
            mfGrindFullSpeed = GrindFullScaleSpeed(mass);
        }
    }
}

void FXPhysicObject::PostInit() {
    BaseLogic::PostInit();
    Reset();
}

bool FXPhysicObject::HasBody() const {
    return gpAPIPhysic != nullptr && gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr) > 0;
}

void FXPhysicObject::GoTo(uint32_t state) {
    muiState = state;
    SetNextState(state);
}

// Forgets the handle as well, so a second call does nothing and EnterActive knows that it must
// create a new timer.
void FXPhysicObject::KillLifeTimer() {
    if (muiLifeTimer != kNoTimer && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiLifeTimer);
    muiLifeTimer = kNoTimer;
}

// Reads the settings that do not touch the body. It runs from the constructor, from Reset and when
// the block changes, so it must bear being repeated.
void FXPhysicObject::InitArgs() {
    const camparams::Reader block(mpBlock);
    if (gpAPIGameObj != nullptr) {
        uint32_t mask = 0x4000000u;
        if (block.U32(kOffGroupA, 0) != 0) mask |= 0x200000u;
        if (block.U32(kOffGroupB, 0) != 0) mask |= 0x2000u;
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, mask);
    }
    // A timer forgotten here would still fire later: kill it first.
    KillLifeTimer();
    if (gpAPIResource != nullptr) {
        mhIdleCue = gpAPIResource->FindResourceFromCRC(kPhysObjCueType, block.U32(kOffIdleCue, 0));
        mhGrindCue = gpAPIResource->FindResourceFromCRC(kPhysObjCueType, block.U32(kOffGrindCue, 0));
    }
    muiGrindVariable = block.U32(kOffGrindVariable, 0);
    mfGrindFullSpeed = GrindFullScaleSpeed(BlockFloat(kOffMass, 0.0f, "mass"));
}

// Fills out with primitive indices and returns how many; the caller's array must hold
// kMaxPrimitives. An empty list in the block means the whole body. Three listed CRCs of which one
// is unknown give two indices.
uint32_t FXPhysicObject::PrimitiveIndices(uint32_t* out) const {
    if (gpAPIPhysic == nullptr) return 0;
    const camparams::Reader block(mpBlock);
    uint32_t listed = 0;
    block.ArrayElement(kOffPrimitives, 0, 4, &listed);
    uint32_t n = 0;
    if (listed == 0) {
        const uint32_t all = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
        for (uint32_t i = 0; i < all && n < kMaxPrimitives; ++i) out[n++] = i;
        return n;
    }
    for (uint32_t i = 0; i < listed && n < kMaxPrimitives; ++i) {
        const uint32_t element = block.ArrayElement(kOffPrimitives, i, 4, nullptr);
        // An element outside the block ends the list, since those after it would lie outside too.
        if (element == 0) break;
        const int32_t index = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, block.U32(element, 0));
        if (index >= 0) out[n++] = uint32_t(index);
    }
    return n;
}

void FXPhysicObject::InitPhysic() {
    // HasBody is false without the physics API, so the calls below need no null test of their own.
    if ((mucFlags & kFlag_Physics) == 0 || !HasBody()) return;
    const camparams::Reader block(mpBlock);
    const float mass = BlockFloat(kOffMass, 0.0f, "mass");
    gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 0x82u);
    // Unless the block asks for its mass to be applied, the body gets mass 0. kPhysObjSetMass or
    // kPhysObjFollowPos can give it the real one later.
    gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, block.U32(kOffApplyMass, 0) != 0 ? mass : 0.0f);
    gpAPIPhysic->SetKeyColPrimID(kGameObjHandle_Self, nullptr, 0);
    const bool collideObjects = block.U32(kOffCollideObjects, 0) != 0;
    const bool extraBit = block.U32(kOffExtraBit, 0) != 0;
    uint32_t indices[kMaxPrimitives];
    const uint32_t count = PrimitiveIndices(indices);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t prim = indices[i];
        uint32_t obj = 0;
        uint32_t env = 0;
        PrimitiveFlags(gpAPIPhysic->ColPrimCollisionFlagsObjGet(kGameObjHandle_Self, nullptr, prim),
                       gpAPIPhysic->ColPrimCollisionFlagsEnvGet(kGameObjHandle_Self, nullptr, prim), collideObjects,
                       extraBit, &obj, &env);
        // Bit 0x10 is not among the default flags, so it can come only from a primitive that kept
        // its own. It takes off a group bit that InitArgs may have added, which is why InitArgs
        // has to run first.
        if ((env & 0x10u) != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, 0x200000u);
        // Flags are added to those present, not put in their place.
        gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, prim, env);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, prim, obj);
        if (!collideObjects) {
            gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, prim, 2u);
            // Must follow the add above: a primitive that kept its own flags could bring 0x100
            // back.
            gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, prim, 0x100u);
        }
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, prim, 0x51u);
    }
    BUBox box;
    if (gpAPIPhysic->CalculateBoundingBox(kGameObjHandle_Self, nullptr, box)) {
        const BUVector3 extent = box.vHalf;
        // Half the diagonal of the box seen from above: half extents of 3 and 4 give 5.
        mfHorizontalRadius = std::sqrt(extent.x * extent.x + extent.z * extent.z);
    }
    // Remembered so that kPhysObjSetDamping without a value can go back to it.
    mfSavedDamping = BlockFloat(kOffAngularDamping, 0.0f, "damping");
    PSPhysicParams params;
    // The present parameters are read first, so fields the block does not set keep their value.
    // Most reads below also use the present value as their fallback; angular damping falls back to
    // 0.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    params.fAngularDamping = mfSavedDamping;
    params.fFriction = BlockFloat(kOffFriction, params.fFriction, "friction");
    params.fLinearSleepSpeed = BlockFloat(kOffLinearSleep, params.fLinearSleepSpeed, "sleep");
    params.fAngularSleepSpeed = BlockFloat(kOffAngularSleep, params.fAngularSleepSpeed, "sleep");
    // The word at kOffBodyMass goes into the deactivation time and not into the mass.
    params.fDeactivationTime = BlockFloat(kOffBodyMass, params.fDeactivationTime, "mass");
    params.fLinearDamping = BlockFloat(kOffLinearDamping, params.fLinearDamping, "damping");
    params.fRestitutionWeight = BlockFloat(kOffLastParam, params.fRestitutionWeight, "weight");
    params.fRestitution = BlockFloat(kOffRestitution, params.fRestitution, "restitution");
    // Walks x, y and z as three floats in a row, matching three words in the block from
    // kOffGravity on.
    for (uint32_t k = 0; k < 3; ++k) (&params.vGravity.x)[k] = BlockFloat(kOffGravity + 4 * k, (&params.vGravity.x)[k], "gravity");
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
}

void FXPhysicObject::Reset() {
    mfFadeTimer = 0.0f;
    // A copy stays where its spawner put it. Only an object of the level goes back to its start
    // pose.
    if (gpAPIGameObj != nullptr && !fxlogic::IsCopy(kGameObjHandle_Self)) {
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mvStartUp, &mvStartAt, &mvStartPos);
    }
    GoTo(muiStartState);
    if (muiStartState == kState_Active) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        // A finished fade leaves the opacity near 0, so an object that starts active is made
        // opaque again.
        if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, 1.0f);
    }
    // InitArgs comes before InitPhysic because it adds the group bits that InitPhysic may remove.
    // It also kills the old lifetime timer; EnterActive makes the new one.
    InitArgs();
    InitPhysic();
    // Takes off the group bit that the collision handlers set on first contact.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, 8u);
    if (muiStartState == kState_Active) StartFXIdle();
}

void FXPhysicObject::StartFXIdle() {
    const GameObjHandle idle = mIdleEffect.Get();
    if (idle != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(idle, nullptr) && gpAPILogic != nullptr) {
        // The previous effect is told to stop before its handle is forgotten, or nothing could
        // reach it afterwards and two would run together.
        gpAPILogic->PostMessage(idle, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mIdleEffect.Forget();
    const camparams::Reader block(mpBlock);
    const uint32_t word = block.U32(kOffIdleEffect, 0);
    // The low 16 bits are an offset counted from the word itself, and 0 means no effect. A word of
    // 0x00010040 places the record 0x40 bytes after kOffIdleEffect.
    const uint32_t offset = word & 0xFFFFu;
    if (offset == 0 || gpAPIGameObj == nullptr) return;
    const uint32_t effect = kOffIdleEffect + offset;
    const uint32_t emitterCRC = block.U32(effect + 12, 0xFFFFFFFFu);
    // Both 0 and 0xFFFFFFFF stand for no emitter.
    if (emitterCRC == 0xFFFFFFFFu || emitterCRC == 0) return;
    const GameObjHandle emitter = gpAPIGameObj->FindGameObjFromCRC(kPhysObjEmitterType, emitterCRC);
    if (emitter == kInvalidGameObjHandle) return;
    const uint32_t bone = block.U32(effect + 16, 0xFFFFFFFFu);
    // A bone of 0xFFFFFFFF becomes bone 0. mIdleEffect goes along so that ExitActive and the next
    // start can find the effect again.
    FXUtil::StartFxEventParentAtBoneThreadSafe(kGameObjHandle_Self, nullptr, emitter, bone == 0xFFFFFFFFu ? 0 : bone,
                                               nullptr, nullptr, nullptr, false, true, &mIdleEffect);
}

void FXPhysicObject::EnterActive(uint32_t) {
    muiState = kState_Active;
    // Starts the sound only if none is held, so entering the state again does not lay a second one
    // over it.
    if (mhIdleSound == 0 && mhIdleCue != 0xFFFFFFFFu) {
        mhIdleSound = FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, mhIdleCue, 2, 0xFFFFFFFFu, false, 0, false, BUVector3(0.0f, 0.0f, 0.0f));
    }
    if (gpAPIGameObj == nullptr) return;
    if (muiLifeTimer == kNoTimer) {
        const uint32_t timer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
        // TimerCreate answers 0 on failure, which is stored as kNoTimer so that one test covers
        // both cases.
        muiLifeTimer = timer != 0 ? timer : kNoTimer;
    }
    const float lifeMax = BlockFloat(kOffLifetimeMax, 0.0f, "lifetime");
    // A maximum of 0 means no time limit: the timer exists but is never started here. With 4 and 8
    // in the block the lifetime is drawn between them.
    if (lifeMax != 0.0f && muiLifeTimer != kNoTimer) {
        gpAPIGameObj->TimerSetInterval(muiLifeTimer, PhysObjRandom(BlockFloat(kOffLifetimeMin, 0.0f, "lifetime"), lifeMax));
        gpAPIGameObj->TimerReset(muiLifeTimer);
        gpAPIGameObj->TimerStart(muiLifeTimer);
    }
}

void FXPhysicObject::UpdateActive(float) {}

void FXPhysicObject::ExitActive(uint32_t) {
    if (mhIdleSound != 0) FXUtil::StopSoundEvent(&mhIdleSound, 3);
    if (mhGrindSound != 0) FXUtil::StopSoundEvent(&mhGrindSound, 3);
    // Cleared together with the sound, or the next contact would believe that a grinding sound is
    // still running.
    mucFlags &= uint8_t(~kFlag_Grinding);
    const camparams::Reader block(mpBlock);
    // With this word set the idle effect plays on through the fade. Its handle is then kept, so a
    // later StartFXIdle can still stop it.
    if (block.U32(kOffKeepIdle, 0) == 0) {
        const GameObjHandle idle = mIdleEffect.Get();
        if (idle != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(idle, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
        }
        mIdleEffect.Forget();
    }
}

void FXPhysicObject::EnterFadeOut(uint32_t) {
    muiState = kState_FadeOut;
    // A fade time of 0 goes below zero on the first update with a positive dt, so the object ends
    // without a visible fade.
    mfFadeTimer = mfFadeTime;
    VK_LOG("fx", "F%u physobj %s fade", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
}

void FXPhysicObject::UpdateFadeOut(float dt) {
    mfFadeTimer -= dt;
    if (mfFadeTimer >= 0.0f) {
        // The remaining seconds, clamped: a fade longer than 1 s stays opaque until its last second.
        const float opacity = mfFadeTimer > 1.0f ? 1.0f : mfFadeTimer;
        if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, opacity);
        return;
    }
    EndOfLife();
}

// A copy is destroyed with its children. An object of the level is only deactivated, so that Reset
// can bring it back.
void FXPhysicObject::EndOfLife() {
    VK_LOG("fx", "F%u physobj %s dead", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
    if (gpAPIGameObj == nullptr) return;
    if (fxlogic::IsCopy(kGameObjHandle_Self)) {
        gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
        GoTo(kNoState);
        return;
    }
    // The state is changed before the deactivate message is sent, so code run by that message
    // already sees no state.
    GoTo(kNoState);
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, kMsg_Deactivate, nullptr);
}

// The first call starts the fade. A call that comes when the object is fading, or has no state,
// ends it at once.
void FXPhysicObject::LifetimeEnded() {
    if (muiState == kState_Active) {
        GoTo(kState_FadeOut);
    } else {
        EndOfLife();
    }
}

void FXPhysicObject::HandlePhysicPrimCollision(PhysicPrimCollision_MsgData* data) {
    // The touch is recorded before the tests below, so it counts even when the message carries no
    // data or no other object.
    mucFlags |= kFlag_Touched;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 8u);
    if (data == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle other = data->hOther;
    if (other == kInvalidGameObjHandle) return;
    // This lives on the stack, so the receiver may use it during the call but must not keep its
    // address.
    struct {
        uint32_t uiFirst;
        float fSoftness;
        float afVelocity[3];
    } softness = {0, 1.0f, {0.0f, 0.0f, 0.0f}};
    gpAPILogic->SendMessage(other, nullptr, kMsg_GetCollisionSoftness, &softness);
    // The relative speed along the normal is left to overriding classes.
}

void FXPhysicObject::HandlePhysicPrimCollisionWithEnv(PhysicPrimCollisionWithEnv_MsgData*) {
    mucFlags |= kFlag_Touched;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 8u);
}

// Decides from the change of speed between checks whether the prop is grinding along something,
// and starts, tunes or stops the sound. It is driven by contacts with the environment, not by the
// update.
void FXPhysicObject::SFXHandleEnvCollisionAudio() {
    if (gpAPIPhysic == nullptr) return;
    const uint32_t frame = fxlogic::Frame();
    // Several contacts can arrive in one frame. A second pass would copy the new speed over the
    // previous one and find no change.
    if (frame == muiLastFrame) return;
    muiLastFrame = frame;
    mfPrevSpeed = mfSpeed;
    mfPrevAngularSpeed = mfAngularSpeed;
    gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, mvLinearVelocity);
    gpAPIPhysic->GetAngularVelocity(kGameObjHandle_Self, nullptr, mvAngularVelocity);
    mfSpeed = PhysObjLength(mvLinearVelocity);
    mfAngularSpeed = PhysObjLength(mvAngularVelocity);
    // A non-finite speed would stay in mfPrevSpeed and spoil the next comparison as well.
    if (!std::isfinite(mfSpeed)) mfSpeed = 0.0f;
    const float change = std::fabs(mfSpeed - mfPrevSpeed);
    // Counts as grinding when the speed changed a little: below 0.005 the motion is too even, and
    // from 1.0 on the change is too abrupt.
    if (change >= 0.005f && change < 1.0f) {
        // At a full speed of 4.3, a speed of 2.15 gives 0.5, and the sound variable becomes 50.
        // Faster motion stays at 100.
        const float scale = mfGrindFullSpeed > 0.0f ? std::fmin(mfSpeed / mfGrindFullSpeed, 1.0f) : 1.0f;
        if (gpAPIAudio != nullptr && mhGrindSound != 0) gpAPIAudio->SetVariableAtHandle(mhGrindSound, muiGrindVariable, scale * 100.0f);
        // A new sound needs the ground ray as well, so a prop that brushes a wall with nothing
        // within reach below stays silent.
        if ((mucFlags & kFlag_Grinding) == 0 && gpAPIGameObj != nullptr) {
            BUVector3 side, up, at, pos;
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
            PSRayIntersectionOut out;
            const uint32_t hit = PhysicUtil::Raycast(BXVector3(pos.x, pos.y, pos.z), BXVector3(0.0f, -kPhysObjGroundRay, 0.0f), 0.0f,
                                                     0x2000001u, 0x2000001u, kGameObjHandle_Self, out);
            if (hit != 0) {
                mhGrindSound = FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, mhGrindCue, 2, 0xFFFFFFFFu, false, 0, false, BUVector3(0.0f, 0.0f, 0.0f));
                // The update further up ran before this sound existed, so its first value is set
                // here.
                if (gpAPIAudio != nullptr && mhGrindSound != 0) gpAPIAudio->SetVariableAtHandle(mhGrindSound, muiGrindVariable, scale * 100.0f);
                mucFlags |= kFlag_Grinding;
            }
        }
        muiIdleFrames = 0;
        return;
    }
    // The sound outlasts short pauses. The counter is tested before it is raised, so after
    // grinding it is the tenth quiet check in a row that stops it.
    if ((mucFlags & kFlag_Grinding) != 0 && muiIdleFrames > 8) {
        FXUtil::StopSoundEvent(&mhGrindSound, 3);
        mucFlags &= uint8_t(~kFlag_Grinding);
    }
    ++muiIdleFrames;
}

// Off removes exactly the bits that on adds, whoever set them.
void FXPhysicObject::EnableNoCRFlag(bool on) {
    if (gpAPIPhysic == nullptr) return;
    uint32_t indices[kMaxPrimitives];
    const uint32_t count = PrimitiveIndices(indices);
    for (uint32_t i = 0; i < count; ++i) {
        if (on) {
            gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, indices[i], 0x101u);
            gpAPIPhysic->ColPrimNoCRFlagsEnvAdd(kGameObjHandle_Self, nullptr, indices[i], 0x2000101u);
        } else {
            gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, indices[i], 0x101u);
            gpAPIPhysic->ColPrimNoCRFlagsEnvRemove(kGameObjHandle_Self, nullptr, indices[i], 0x2000101u);
        }
    }
}

// Works on the same bit that InitPhysic adds to props that do not collide with objects, so
// switching it off lifts that setting too.
void FXPhysicObject::DisableCollision(bool on) {
    if (gpAPIPhysic == nullptr) return;
    uint32_t indices[kMaxPrimitives];
    const uint32_t count = PrimitiveIndices(indices);
    for (uint32_t i = 0; i < count; ++i) {
        if (on) {
            gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, indices[i], 2u);
        } else {
            gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, indices[i], 2u);
        }
    }
}

void FXPhysicObject::HandleEnableFollowPos(bool on) {
    EnableNoCRFlag(on);
    const camparams::Reader block(mpBlock);
    if (gpAPIPhysic == nullptr) return;
    // InitPhysic gave such a body mass 0; it gets the block's mass here, both when following is
    // switched on and when it is switched off.
    if (block.U32(kOffApplyMass, 0) == 0) gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, BlockFloat(kOffMass, 0.0f, "mass"));
    if (!on) return;
    // The value 3 equals 1 | 2, the contexts the two modules received in the constructor.
    gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 3);
    if (gpAPIGameObj != nullptr && muiFollowModule != 0) {
        BUVector3 side, up, at, pos;
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
        // The first target is the present position, so the prop holds its place until
        // kPhysObjFollowParams sends another.
        PhysicUtil::SetFollowPositionParams(muiFollowModule, BXVector3(pos.x, pos.y, pos.z));
    }
}

int32_t FXPhysicObject::HandleMessage(uint32_t message, void* data) {
    const camparams::Reader block(mpBlock);
    switch (message) {
    case kMsg_PhysicPrimCollision:
        if (CanHandleColl()) HandlePhysicPrimCollision(static_cast<PhysicPrimCollision_MsgData*>(data));
        return 0;
    case PSColModelBC::kMsg_PhysicPrimCollisionWithEnv:
        if (CanHandleColl()) HandlePhysicPrimCollisionWithEnv(static_cast<PhysicPrimCollisionWithEnv_MsgData*>(data));
        // Called outside the CanHandleColl test, so the sound follows contacts that the handler
        // itself is not given.
        SFXHandleEnvCollisionAudio();
        return 0;
    case kMsg_Timer: {
        const Timer_MsgData* timer = static_cast<const Timer_MsgData*>(data);
        // Timer messages with another handle, or none, belong to the base class.
        if (timer == nullptr || muiLifeTimer == kNoTimer || timer->uiHandle != muiLifeTimer) return BaseLogic::HandleMessage(message, data);
        // The spawner is told when the lifetime runs out, before the fade, so the prop stops
        // counting as live while it is still visible.
        if (mhSpawner != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhSpawner, nullptr) && gpAPILogic != nullptr) {
            gpAPILogic->SendMessage(mhSpawner, nullptr, kMsg_UnregisterObject, nullptr);
        }
        // The timer is killed first; LifetimeEnded may destroy the object.
        KillLifeTimer();
        LifetimeEnded();
        return 2;
    }
    case kPhysObjMsgBlockChanged:
        InitArgs();
        return 0;
    case kMsg_Activate:
    case kPhysObjActivateAlt:
        StartFXIdle();
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        GoTo(kState_Active);
        return 1;
    case kMsg_LevelRespawned:  // kMsg_ResetObject
    case kMsg_Reset:
        // Copies do not survive a level respawn: their spawner starts over, and its counts with
        // it.
        if (fxlogic::IsCopy(kGameObjHandle_Self)) {
            if (gpAPIGameObj != nullptr) gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
            GoTo(kNoState);
        } else {
            Reset();
        }
        // Reset restores the pose but not the motion, so without this the prop would leave its
        // start position at its old speed.
        if ((mucFlags & kFlag_Physics) != 0 && gpAPIPhysic != nullptr) {
            const BUVector3 zero(0.0f, 0.0f, 0.0f);
            gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, zero);
            gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, zero);
        }
        return 1;
    case kPhysObjTakeStart:
        if (gpAPIGameObj != nullptr) {
            // Makes the present activity and pose the new start, so the Reset that follows keeps
            // the object where it is.
            muiStartState = gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr) ? uint32_t(kState_Active) : kNoState;
            BUVector3 side;
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &mvStartUp, &mvStartAt, &mvStartPos);
        }
        Reset();
        return 1;
    case kPhysObjFadeA:
    case kPhysObjFadeB:
        LifetimeEnded();
        return 1;
    case kPhysObjNoState:
        GoTo(kNoState);
        return 1;
    case kPhysObjPhysicsOn:
        // The flag has to be set first, because InitPhysic returns at once without it.
        mucFlags |= kFlag_Physics;
        InitPhysic();
        return 1;
    case kPhysObjKill:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
        return 1;
    case kMsg_SetSpawner:
        // The handle is copied out of the data, since SpawnObject passes the address of a local
        // variable.
        if (data != nullptr) mhSpawner = *static_cast<const GameObjHandle*>(data);
        return 1;
    case kPhysObjFollowPos:
        if (data != nullptr) HandleEnableFollowPos(*static_cast<const int8_t*>(data) != 0);
        return 1;
    case kPhysObjFollowParams:
        if (data != nullptr && gpAPIPhysic != nullptr) {
            const float* p = static_cast<const float*>(data);
            if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) {
                // Moves the follow target, then sets activation state 0, the same state a freshly
                // spawned copy gets.
                PhysicUtil::SetFollowPositionParams(muiFollowModule, BXVector3(p[0], p[1], p[2]));
                gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, static_cast<PSActivationState_e>(0));
            }
        }
        return 1;
    case kPhysObjNoCROn:
    case kPhysObjNoCROff:
        EnableNoCRFlag(message == kPhysObjNoCROn);
        return 1;
    case kPhysObjDisableColOn:
    case kPhysObjDisableColOff:
        DisableCollision(message == kPhysObjDisableColOn);
        return 1;
    case kPhysObjSetMass:
        if (data != nullptr && gpAPIPhysic != nullptr) {
            // 1 applies the block's mass and 0 takes it away; other values change nothing.
            const uint8_t on = *static_cast<const uint8_t*>(data);
            if (on == 1) gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, BlockFloat(kOffMass, 0.0f, "mass"));
            if (on == 0) gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
        }
        return 1;
    case kMsg_SetGravity:
        if (data != nullptr) {
            const float* g = static_cast<const float*>(data);
            if (std::isfinite(g[0]) && std::isfinite(g[1]) && std::isfinite(g[2])) {
                PhysicUtil::SetGravity(g[0], g[1], g[2]);
            } else {
                VK_LOG("fx", "F%u physobj %s refused gravity", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
            }
        }
        return 1;
    case kPhysObjBlockGravity:
        // A block without these words falls back to 0, -10, 0.
        PhysicUtil::SetGravity(BlockFloat(kOffGravity, 0.0f, "gravity"), BlockFloat(kOffGravity + 4, -10.0f, "gravity"),
                               BlockFloat(kOffGravity + 8, 0.0f, "gravity"));
        return 1;
    case kPhysObjHoldSpin:
    case kPhysObjSetDamping:
        if (gpAPIPhysic != nullptr) {
            PSPhysicParams params;
            gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
            if (message == kPhysObjHoldSpin) {
                // The block's damping is saved again before it is replaced by 1.0, so a later
                // kPhysObjSetDamping without a usable value restores it.
                mfSavedDamping = BlockFloat(kOffAngularDamping, 0.0f, "damping");
                params.fAngularDamping = 1.0f;
            } else {
                const float* d = static_cast<const float*>(data);
                params.fAngularDamping = d != nullptr && std::isfinite(*d) ? *d : mfSavedDamping;
            }
            gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
        }
        return 1;
    case kPhysObjSetVelocity:
        if (data != nullptr && gpAPIPhysic != nullptr) {
            const float* v = static_cast<const float*>(data);
            if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) {
                gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(v[0], v[1], v[2]));
            }
        }
        return 1;
    case kPhysObjQueryValue:
        // The answer is written into the sender's data, so data must point to a full 32-bit word
        // here, and to one byte for the flag query below.
        if (data != nullptr) *static_cast<uint32_t*>(data) = block.U32(kOffQueryValue, 0);
        return 1;
    case kPhysObjQueryFlag:
        if (data != nullptr) *static_cast<uint8_t*>(data) = block.U32(kOffQueryFlag, 0) != 0 ? 1 : 0;
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(FXPhysicObject)

// --- FXPhysicObjectSpawner -------------------------------------------------------------------

FXPhysicObjectSpawner::FXPhysicObjectSpawner(void* paramData)
    : BaseLogic(1, paramData), mpBlock(paramData), muiTimer(kNoTimer), mfCountdown(0.0f), muiTotal(0), muiLive(0),
      muiState(kNoState) {
    SetStateFn(kState_Spawning, UpdateFn(&FXPhysicObjectSpawner::UpdateSpawning), StateFn(&FXPhysicObjectSpawner::EnterSpawning),
               StateFn(&FXPhysicObjectSpawner::ExitSpawning));
}

FXPhysicObjectSpawner::~FXPhysicObjectSpawner() {
    if (muiTimer != kNoTimer && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
}

float FXPhysicObjectSpawner::Block(uint32_t offset, float fallback, const char* field) const {
    const camparams::Reader block(mpBlock);
    return fxlogic::Finite(block, offset, fallback, "physspawner", field);
}

void FXPhysicObjectSpawner::GoTo(uint32_t state) {
    muiState = state;
    SetNextState(state);
}

// Spawning begins straight from here, without waiting for an action. Reset runs first so that the
// first interval is drawn before the first update.
void FXPhysicObjectSpawner::Init() {
    BaseLogic::Init();
    if (gpAPIPhysic != nullptr) {
        const uint32_t prims = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
        for (uint32_t i = 0; i < prims; ++i) {
            gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, i, 0x2000121u);
            gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, 1u);
        }
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2000u);
    Reset();
    GoTo(kState_Spawning);
}

// Starts the counts afresh. Props already thrown live on and may still report back, which is why
// the unregister case never lowers the live count below 0.
void FXPhysicObjectSpawner::Reset() {
    if (muiTimer != kNoTimer && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
    muiTimer = kNoTimer;
    mfCountdown = PhysObjRandom(Block(kOffIntervalMin, 0.0f, "interval"), Block(kOffIntervalMax, 0.0f, "interval"));
    muiTotal = 0;
    muiLive = 0;
}

void FXPhysicObjectSpawner::EnterSpawning(uint32_t) {
    muiState = kState_Spawning;
    const float lifeMax = Block(kOffLifetimeMax, 0.0f, "lifetime");
    // A maximum lifetime of 0 means the timer never ends the spawner; the total limit or a stop
    // still can.
    if (lifeMax == 0.0f || gpAPIGameObj == nullptr) return;
    if (muiTimer == kNoTimer) {
        const uint32_t timer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
        muiTimer = timer != 0 ? timer : kNoTimer;
    }
    if (muiTimer == kNoTimer) return;
    gpAPIGameObj->TimerSetInterval(muiTimer, PhysObjRandom(Block(kOffLifetimeMin, 0.0f, "lifetime"), lifeMax));
    gpAPIGameObj->TimerStart(muiTimer);
}

void FXPhysicObjectSpawner::UpdateSpawning(float dt) {
    mfCountdown -= dt;
    if (mfCountdown >= 0.0f) return;
    // The new interval starts from zero and the overshoot is dropped, so a long frame leads to one
    // spawn and not to several.
    mfCountdown = PhysObjRandom(Block(kOffIntervalMin, 0.0f, "interval"), Block(kOffIntervalMax, 0.0f, "interval"));
    // Posted and not called directly, so the copy is made while messages are handled and not
    // inside the update.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_PhysicSpawnerSpawn, nullptr, 0, kPostQueue_Auto);
}

void FXPhysicObjectSpawner::ExitSpawning(uint32_t) {
    if (muiTimer != kNoTimer && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
    muiTimer = kNoTimer;
    if (gpAPIGameObj == nullptr) return;
    // As with the props, a copy is destroyed, while a spawner of the level is only switched off
    // and can be started again.
    if (fxlogic::IsCopy(kGameObjHandle_Self)) {
        gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
    } else {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    }
}

void FXPhysicObjectSpawner::SpawnObject() {
    // The spawn message was posted earlier, so the spawner may have been stopped before it
    // arrives.
    if (muiState != kState_Spawning || gpAPIGameObj == nullptr) return;
    const camparams::Reader block(mpBlock);
    // "Above max": a max of 2 lets a third prop in (level tuning relies on it).
    if (muiLive > block.U32(kOffMaxLive, 0)) return;
    // Counts attempts: one that fails below for lack of a template is counted as well.
    ++muiTotal;
    const uint32_t maxTotal = block.U32(kOffMaxTotal, 0);
    // With a limit of 5 the sixth attempt raises the total to 6 and ends the spawning. A limit of
    // 0 means no limit.
    if (maxTotal != 0 && muiTotal > maxTotal) {
        GoTo(kNoState);
        return;
    }
    // The listed count is trimmed to the groups that lie whole in the block, so the random pick
    // below cannot choose one outside it.
    uint32_t groups = 0;
    block.ArrayElement(kOffGroups, 0, kGroupBytes, &groups);
    while (groups > 0 && block.ArrayElement(kOffGroups, groups - 1, kGroupBytes, nullptr) == 0) --groups;
    if (groups == 0) return;
    // A draw of 17 among 5 groups picks group 2; without the utility API it is group 0.
    const uint32_t group = block.ArrayElement(kOffGroups, gpAPIUtil != nullptr ? uint32_t(gpAPIUtil->Rand()) % groups : 0, kGroupBytes, nullptr);
    // Each group carries its own template list at byte 36, trimmed and drawn from in the same way.
    uint32_t templates = 0;
    block.ArrayElement(group + 36, 0, 4, &templates);
    while (templates > 0 && block.ArrayElement(group + 36, templates - 1, 4, nullptr) == 0) --templates;
    if (templates == 0) return;
    const uint32_t entry = block.ArrayElement(group + 36, gpAPIUtil != nullptr ? uint32_t(gpAPIUtil->Rand()) % templates : 0, 4, nullptr);
    const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, block.U32(entry, 0));
    // Only physics objects are thrown.
    if (templ == kInvalidGameObjHandle || gpAPIPhysic == nullptr || gpAPIPhysic->ColPrimGetNb(templ, nullptr) == 0) {
        VK_LOG("fx", "F%u physspawner %s template is not a physics object", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
        return;
    }
    const GameObjHandle copy = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
    if (copy == kInvalidGameObjHandle) return;
    // Raised here and lowered by kMsg_UnregisterObject, which the prop sends when its lifetime
    // timer fires.
    ++muiLive;
    VK_LOG("fx", "F%u physspawner %s spawn %u (live %u)", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, muiTotal, muiLive);
    if (gpAPILogic != nullptr) {
        // The real handle is needed: kGameObjHandle_Self read by the copy would mean the copy.
        const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPILogic->SendMessage(copy, nullptr, kMsg_Activate, nullptr);
        GameObjHandle spawner = self;
        gpAPILogic->SendMessage(copy, nullptr, kMsg_SetSpawner, &spawner);
    }
    gpAPIGameObj->Activate(copy, nullptr, 1);
    gpAPIPhysic->SetBodyActivationState(copy, nullptr, static_cast<PSActivationState_e>(0));

    BUVector3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    const uint32_t bone = block.U32(group + 12, 0xFFFFFFFFu);
    // A group can name a bone as the throwing point. Otherwise the spawner's own pose is used.
    if (bone != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, &x, &y, &z, &pos);
    } else {
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &pos);
    }
    const float degToRad = 3.14159265f / 180.0f;
    const float yaw = PhysObjRandom(Block(group + 40, 0.0f, "yaw"), Block(group + 16, 0.0f, "yaw")) * degToRad;
    // Taking the angle from 90 makes the block's pitch count from the up axis: 0 throws straight
    // up, 90 along the at axis, and 30 turns by 60, giving 0.87 up and 0.5 at.
    const float pitch = PhysObjRandom(90.0f - Block(group + 44, 0.0f, "pitch"), 90.0f - Block(group + 20, 0.0f, "pitch")) * degToRad;
    // About the frame's Y axis: X and Z turn.
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const BUVector3 x1(x.x * cy - z.x * sy, x.y * cy - z.y * sy, x.z * cy - z.z * sy);
    const BUVector3 z1(x.x * sy + z.x * cy, x.y * sy + z.y * cy, x.z * sy + z.z * cy);
    // Then about its X axis: Y and Z turn (90 degrees lays the at axis onto the up axis).
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    // y2 and z2 become the copy's up and at axes, and z2 is also the direction of the throw.
    const BUVector3 y2(y.x * cp - z1.x * sp, y.y * cp - z1.y * sp, y.z * cp - z1.z * sp);
    const BUVector3 z2(y.x * sp + z1.x * cp, y.y * sp + z1.y * cp, y.z * sp + z1.z * cp);
    (void)x1;
    // The side axis is not passed, so x1 is not needed for the pose.
    gpAPIGameObj->SetPos(copy, nullptr, &y2, &z2, &pos);
    const float mass = gpAPIPhysic->GetMass(copy, nullptr);
    const float speed = PhysObjRandom(Block(group + 28, 0.0f, "speed"), Block(group + 32, 0.0f, "speed"));
    // Scaling by mass makes the speed independent of it: mass 50 and speed 6 give an impulse of
    // 300, which changes the velocity by 6. A non-finite mass gives no push.
    const float scale = std::isfinite(mass) ? mass * speed : 0.0f;
    const BUVector3 impulse(z2.x * scale, z2.y * scale, z2.z * scale);
    gpAPIPhysic->ApplyImpulse(copy, nullptr, impulse, 2, nullptr, 0);
    BUVector3 axis(MathUtil::RandNbrf(0.0f, 1.0f), MathUtil::RandNbrf(0.0f, 1.0f), MathUtil::RandNbrf(0.0f, 1.0f));
    const float length = PhysObjLength(axis);
    // A vector this short cannot be divided by its length, so the Z axis takes its place.
    axis = length < 0.000001f ? BUVector3(0.0f, 0.0f, 1.0f) : BUVector3(axis.x / length, axis.y / length, axis.z / length);
    const float spin = PhysObjRandom(Block(group + 48, 0.0f, "spin"), Block(group + 24, 0.0f, "spin"));
    gpAPIPhysic->SetAngularVelocity(copy, nullptr, BUVector3(axis.x * spin, axis.y * spin, axis.z * spin));

    uint32_t effects = 0;
    block.ArrayElement(kOffEffects, 0, kEffectBytes, &effects);
    // Bounded twice: by kMaxList against a huge count, and by the break at the first record
    // outside the block.
    for (uint32_t i = 0; i < effects && i < kMaxList; ++i) {
        const uint32_t effect = block.ArrayElement(kOffEffects, i, kEffectBytes, nullptr);
        if (effect == 0) break;
        const GameObjHandle emitter = gpAPIGameObj->FindGameObjFromCRC(kPhysObjEmitterType, block.U32(effect + 12, 0));
        if (emitter == kInvalidGameObjHandle) continue;
        // Started at the point of the throw in the world and not on the copy, so the effects stay
        // behind when the prop flies off.
        FXUtil::StartFxEventPosInWorldThreadSafe(emitter, &pos, nullptr, nullptr, false, true, nullptr);
    }
}

int32_t FXPhysicObjectSpawner::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_PhysicSpawnerStart:
        // Reset gives a restarted spawner fresh counts and a fresh interval, even if it was
        // already spawning.
        Reset();
        GoTo(kState_Spawning);
        break;
    case kAction_PhysicSpawnerStop:
        Reset();
        GoTo(kNoState);
        break;
    default:
        break;
    }
    // Both actions also go on to the base class, whose result is returned.
    return BaseLogic::HandleAction(data);
}

int32_t FXPhysicObjectSpawner::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Timer:
        // The handle is not compared, because this class creates a single timer. Leaving the state
        // kills it in ExitSpawning.
        GoTo(kNoState);
        return 3;
    case kPhysObjMsgBlockChanged:
        if (gpAPILogic != nullptr) {
            void* block = gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr);
            // If no block is returned the old pointer is kept.
            if (block != nullptr) mpBlock = block;
        }
        Reset();
        return 0;
    case kMsg_LevelRespawned:  // kMsg_ResetObject
        // A respawn ends the spawning and clears the counts; a new start has to come from the
        // start action.
        GoTo(kNoState);
        Reset();
        return 1;
    case kMsg_UnregisterObject:
        if (muiLive > 0) --muiLive;
        return 1;
    case kMsg_PhysicSpawnerSpawn:
        SpawnObject();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(FXPhysicObjectSpawner)
