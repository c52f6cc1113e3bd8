// GOGameObj: construction, flags, activation and registration, kills, copies and destruction.
#include "Engine/GameObj/GOGameObj.h"

#include <cfloat>
#include <cmath>

#include "Engine/Audio/ADCue.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/GameObj/GOAutoDeactivationMgr.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/SBSoftBodyMgr.h"
#include "Engine/Resources/RZRefResourceArray.h"
#include "Platform/Os/Log.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/Graphics/GRCameraMgr.h"

// Keeps a game object's state in one atomic flags word and carries changes of it to the systems
// that run the object. When Active and InRange become both set, or stop being so,
// UpdateRegistration calls Register or Unregister, but only for an object in the manager's lists.
// Register joins the active list, logic and physics and requests streamed data; Unregister undoes
// the same joins. Kill only marks and queues, so the object outlives the call, and the destructor
// then takes its parts down in a fixed order. Copy shares the parameter block and resource array
// by reference count but builds a logic instance and a body of the copy's own.
BU_POOLED_CLASS_DEFINE(GOGameObj, 32);

namespace {

// A stored distance of 0 means never.
float NeverIfZero(float d) { return d == 0.0f ? FLT_MAX : d; }

// Null when there is no manager, so callers test the result before using it.
GOAutoDeactivationMgr* AutoDeactivationMgr() {
    return gpGameObjMgrPtr ? gpGameObjMgrPtr->GetAutoDeactivationMgr() : nullptr;
}

}  // namespace

void GOGameObj::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    // The result is stored rather than true, so a failed first chunk is tried again by the next
    // call.
    sbDone = sPool.StaticInit(512, 64);
}

namespace {

// The first stamp of a new object: 2^32 past the previous object's.
uint64_t NewStateStamp() {
    static std::atomic<uint64_t> sNext{0};
    // fetch_add returns the value before the addition, so the step is added again: the first
    // object gets 2^32, the second 2 x 2^32. TouchState adds 1 per change, which leaves each
    // object 2^32 values before it would reach the next one's range. Relaxed order is enough
    // because only uniqueness matters.
    return sNext.fetch_add(uint64_t(1) << 32, std::memory_order_relaxed) + (uint64_t(1) << 32);
}

}  // namespace

// The identifier given here is stored as the constructor id only; muiIdentifier stays 0 until
// SetIdentifier. With both distances at FLT_MAX the new object takes no part in auto-deactivation.
GOGameObj::GOGameObj(uint32_t identifier, GameObjectTypes_e type)
    : mpNext(nullptr),
      mpPrev(nullptr),
      muiFlags(0),
      musType(type),
      mfTimeScale(1.0f),
      mpLogicInstance(nullptr),
      mpPhysic(nullptr),
      mhHandle(kInvalidGameObjHandle),
      mucBoneIndex(kNoBone),
      mucBoneSpare(0),
      musPackageIndex(kNoPackage),
      muiPauseMask(0xFFFFFFFFu),
      muiIdentifier(0),
      muiIdentifierMask(0),
      mpCues(nullptr),
      mpNextActive(nullptr),
      mpPrevActive(nullptr),
      mpRefResources(nullptr),
      miDiscardableLoadCount(0),
      mfDeactivationDistance(FLT_MAX),
      mfPhysicDistance(FLT_MAX),
      mpFirstChild(nullptr),
      mpParent(nullptr),
      mpNextSibling(nullptr),
      mpPrimGroup(nullptr),
      musNbPhysicPrim(0),
      musPhysicPrimSpare(0),
      muiMemBlockCount(0),
      musPendingMsgCount(0),
      mpTimers(nullptr),
      mvScale(1.0f, 1.0f, 1.0f),
      mvSoundPos(0.0f, 0.0f, 0.0f),
      muiNameCRC(kNoNameCRC),
      muiConstructorId(identifier),
      mhCopiedFrom(kInvalidGameObjHandle),
      mpParamBlock(nullptr),
      muiListSlot(0),
      muiStateStamp(NewStateStamp()) {
    mFrame.mMatrix.SetIdentity();
    mFrame.mLocalMatrix.SetIdentity();
}

GOGameObj::~GOGameObj() {
    // Requests still queued would name a deleted object.
    if ((GetFlags() & (kGOFlag_AnyRequest | kGOFlag_Dying)) && gpGameObjMgrPtr) gpGameObjMgrPtr->CancelRequests(this);
    DeleteLogic();
    if (gpSoftBodyMgrPtr) gpSoftBodyMgrPtr->RemoveAllSpringSystemsOfGO(this);
    // Must come before the body is deleted, because leaving the parent also clears a physic flag
    // on this object's body.
    Unlink();
    if (muiMemBlockCount != 0 && gpGameObjMgrPtr) gpGameObjMgrPtr->MemoryFreeFromGameObject(this);
    delete mpPhysic;
    mpPhysic = nullptr;
    ReleasePhysicPrims(mpPrimGroup && mpPrimGroup->IsRegistered());
    // A virtual call in a destructor stops at this class: an override of Free in a subclass does
    // not run from here.
    Free();
    ReleaseRefResources();
    if (mpParamBlock && gpParamBlockMgrPtr) gpParamBlockMgrPtr->Release(mpParamBlock);
    mpParamBlock = nullptr;
    // Reads the cache instead of calling GetHandle, which would allocate a handle for an object
    // that is going away.
    GameObjHandle h = GetCachedHandle();
    if (h != kInvalidGameObjHandle && h != 0) {
        // The name entry may meanwhile name a newer object of the same name: leave that one.
        if (muiNameCRC != kNoNameCRC && gpGameObjMgrPtr) gpGameObjMgrPtr->RemoveGameObjCRCEntryOf(muiNameCRC, h);
        GOGameObjMgrBC::ReleaseGameObjectHandle(h);
    }
}

bool GOGameObj::LoadParamBlock(LDChunk& chunk, BUStream& stream) {
    if (!gpParamBlockMgrPtr) return false;
    GLParamBlock* block = nullptr;
    if (!gpParamBlockMgrPtr->Load(chunk, stream, false, false, block)) return false;
    // The old block is released only after the new one has loaded, so a failed load leaves the
    // object with the block it had.
    if (mpParamBlock) gpParamBlockMgrPtr->Release(mpParamBlock);
    mpParamBlock = block;
    return true;
}

GameObjHandle GOGameObj::AllocateHandle() {
    GameObjHandle h = GOGameObjMgrBC::GetGameObjectHandle(this);
    if (h == 0) {
        VK_LOG("gameobj", "no free handle for object 0x%08X", muiConstructorId);
        return 0;
    }
    GameObjHandle expected = kInvalidGameObjHandle;
    // Two threads can both find no handle in GetHandle and get here together. The exchange lets
    // one of them store its handle; for the other it fails and writes the stored handle into
    // expected, so both return the same one.
    if (!mhHandle.compare_exchange_strong(expected, h, std::memory_order_acq_rel)) {
        // Another thread cached one first: give ours back.
        GOGameObjMgrBC::ReleaseGameObjectHandle(h);
        return expected;
    }
    return h;
}

void GOGameObj::Init() {
    if (GetFlags() & kGOFlag_InitDone) return;
    // Set before the logic runs, so an Init reached again from inside it returns at once. A logic
    // instance attached after this point gets no Init through this method.
    AddFlags(kGOFlag_InitDone);
    if (mpLogicInstance) mpLogicInstance->Init();
}

void GOGameObj::PostInit() {
    if (GetFlags() & kGOFlag_PostInitDone) return;
    AddFlags(kGOFlag_PostInitDone);
    if (mpLogicInstance) mpLogicInstance->PostInit();
}

void GOGameObj::SetFlags(uint32_t flags) {
    uint32_t old = muiFlags.load(std::memory_order_acquire);
    uint32_t want;
    do {
        // The kept bits are InRange, NotifyUpdateFrame, DiscardableByFlag and InitDone. With old
        // 0x81 and flags 0x10 the result is 0x90: InRange survives and Active is lost. Other bits,
        // such as InGOMgrList and Registered, must be passed in to survive. A failed exchange
        // reloads old, so the word is worked out again from the current value. No registration
        // follows from this call.
        want = (flags & ~kGOFlag_KeptBySetFlags) | (old & kGOFlag_KeptBySetFlags);
    } while (!muiFlags.compare_exchange_weak(old, want, std::memory_order_acq_rel));
}

void GOGameObj::UpdateRegistration(bool wasRunning) {
    // The caller samples wasRunning before it changes the flags. Setting Active while InRange is
    // still clear gives false on both sides, so nothing happens until the second bit arrives.
    bool running = IsRunning();
    if (!(GetFlags() & kGOFlag_InGOMgrList) || running == wasRunning) return;
    if (running) Register();
    else Unregister();
}

void GOGameObj::SetActiveFlags(bool active, bool inRange) {
    bool wasRunning = IsRunning();
    uint32_t set = (active ? uint32_t(kGOFlag_Active) : 0u) | (inRange ? uint32_t(kGOFlag_InRange) : 0u);
    uint32_t old = muiFlags.load(std::memory_order_acquire);
    // Both bits change in one exchange, so no reader sees a half-made state. From 0x81, a call
    // with (true, false) leaves 0x01: the object stops running and is unregistered, with its logic
    // states kept.
    while (!muiFlags.compare_exchange_weak(old, (old & ~kGOFlag_Running) | set, std::memory_order_acq_rel)) {
    }
    UpdateRegistration(wasRunning);
}

void GOGameObj::Activate() {
    // Each bit is handled as its own transition. From flags 0 this block sets 0x80, which is not
    // yet running, and the next block reaches 0x81 and registers once. If Active was already set,
    // this block alone registers the object and the cues are left as they are.
    if (!(GetFlags() & kGOFlag_InRange)) {
        bool wasRunning = IsRunning();
        AddFlags(kGOFlag_InRange);
        UpdateRegistration(wasRunning);
        ResetDeactivableState();
    }
    if (!(GetFlags() & kGOFlag_Active)) {
        bool wasRunning = IsRunning();
        AddFlags(kGOFlag_Running);
        UpdateRegistration(wasRunning);
        for (ADCue* c = mpCues; c; c = c->mpNextOfOwner) c->Pause(false, 0.0f, ADCue::kFlag_PausedWithOwner);
    }
}

void GOGameObj::DeActivate(bool pauseSounds) {
    if (!(GetFlags() & kGOFlag_Active)) return;
    bool wasRunning = IsRunning();
    // Clearing both bits, not just Active, makes Unregister see neither, so the logic is taken out
    // without the deferral that auto-deactivation gets.
    RemoveFlags(kGOFlag_Running);
    UpdateRegistration(wasRunning);
    if (pauseSounds)
        for (ADCue* c = mpCues; c; c = c->mpNextOfOwner) c->Pause(true, 0.0f, ADCue::kFlag_PausedWithOwner);
}

void GOGameObj::Register() {
    if (gpGameObjMgrPtr) gpGameObjMgrPtr->RegisterActive(this);
    if (mpLogicInstance && gpLogicMgrPtr) gpLogicMgrPtr->Register(mpLogicInstance);
    if (mpPhysic && gpPhysicMgrPtr) gpPhysicMgrPtr->Register(static_cast<PSCollidable*>(mpPhysic), true);
    if (mpPrimGroup && gpPhysicMgrPtr) gpPhysicMgrPtr->RegisterPrimGroup(mpPrimGroup, true);
    // A counted request, balanced by the release in Unregister, so the two calls must stay paired.
    if (mpRefResources) LoadUsedResourcesDiscardableData(false, 1, true);
    AddFlags(kGOFlag_Registered);
}

void GOGameObj::Unregister() {
    // Cleared before the first system is left, as Register sets it after the last one is joined:
    // the flag stands only while the object is in all of them.
    RemoveFlags(kGOFlag_Registered);
    if (mpRefResources) UnloadUsedResourcesDiscardableData(false);
    if (gpGameObjMgrPtr) gpGameObjMgrPtr->UnregisterActive(this);
    if (mpLogicInstance && gpLogicMgrPtr) {
        // Still active but out of range: auto-deactivation took it out, keep its states.
        bool defer = (GetFlags() & kGOFlag_Running) == kGOFlag_Active;
        // The test reads the flags as they are now, so callers must change them before
        // unregistering. 0x01 (active, out of range) defers; 0, as DeActivate leaves it, does not.
        gpLogicMgrPtr->Unregister(mpLogicInstance, defer);
    }
    // The group stays with the object so that a later Register finds it again; the
    // destructor deletes it.
    if (mpPhysic && gpPhysicMgrPtr) gpPhysicMgrPtr->Unregister(static_cast<PSCollidable*>(mpPhysic));
    if (mpPrimGroup && gpPhysicMgrPtr) gpPhysicMgrPtr->UnregisterPrimGroup(mpPrimGroup);
}

PSObjColPrim* GOGameObj::GetPhysicPrim(unsigned index) {
    return mpPhysic ? mpPhysic->GetColModel().GetPrim(index) : nullptr;
}

void GOGameObj::Kill() {
    // fetch_or returns the word from before the call, so only the caller that actually sets the
    // bit queues a request, even when several kill the object at once.
    uint32_t old = muiFlags.fetch_or(kGOFlag_Dying, std::memory_order_acq_rel);
    // An object its package still holds is not queued: the package deletes it as dying.
    if (!(old & kGOFlag_Dying) && (old & kGOFlag_InGOMgrList) && gpGameObjMgrPtr &&
        !gpGameObjMgrPtr->PushObjKillRequest(this)) {
        // No room for the request: the object stays alive, and a later Kill tries again.
        RemoveFlags(kGOFlag_Dying);
        return;
    }
    if (mpLogicInstance) mpLogicInstance->SetFlagBits(kLogicFlag_Killed);
}

void GOGameObj::KillWithChildren() {
    // Reads the sibling link after the child's kill, which works because Kill queues the object
    // and does not unlink or delete it.
    for (GOGameObj* c = mpFirstChild; c; c = c->mpNextSibling) c->KillWithChildren();
    Kill();
}

bool GOGameObj::IsDeactivable() const { return mfDeactivationDistance < FLT_MAX || mfPhysicDistance < FLT_MAX; }

void GOGameObj::SetInGOMgrList(bool listed) {
    if (listed) AddFlags(kGOFlag_InGOMgrList);
    else RemoveFlags(kGOFlag_InGOMgrList);
    // The flag is changed before this point whatever the distances are. This call does not
    // register the object with the running systems.
    if (!IsDeactivable()) return;
    if (GOAutoDeactivationMgr* ad = AutoDeactivationMgr()) {
        if (listed) ad->AddDeactivableGameObject(this);
        else ad->RemoveDeactivableGameObject(this);
    }
}

void GOGameObj::SetDeactivableDistances(const GODeactivableDistances& d) {
    // Distances of 0 and 50 become FLT_MAX and 50, so the object takes part; 0 and 0 become
    // FLT_MAX twice and it is taken out. An object not yet listed only stores them, and
    // SetInGOMgrList acts on them later.
    mfDeactivationDistance = NeverIfZero(d.fDeactivation);
    mfPhysicDistance = NeverIfZero(d.fPhysic);
    if (!(GetFlags() & kGOFlag_InGOMgrList)) return;
    if (GOAutoDeactivationMgr* ad = AutoDeactivationMgr()) {
        if (IsDeactivable()) ad->AddDeactivableGameObject(this);
        else ad->RemoveDeactivableGameObject(this);
    }
}

void GOGameObj::ResetDeactivableState() {
    if (!IsDeactivable() || !(GetFlags() & kGOFlag_InGOMgrList)) return;
    if (GOAutoDeactivationMgr* ad = AutoDeactivationMgr()) ad->ResetDeactivableGameObject(this);
}

void GOGameObj::SetPackagePaused(bool paused) {
    bool was = (GetFlags() & kGOFlag_PackagePaused) != 0;
    // Only a real change goes on, so the cues are not paused or resumed twice for the same state.
    // Active, InRange and the registration are not touched.
    if (was == paused) return;
    if (paused) AddFlags(kGOFlag_PackagePaused);
    else RemoveFlags(kGOFlag_PackagePaused);
    for (ADCue* c = mpCues; c; c = c->mpNextOfOwner) c->Pause(paused, 0.0f, ADCue::kFlag_PausedWithOwner);
}

bool GOGameObj::CanBeDeleted() const {
    return !(GetFlags() & kGOFlag_Held) && GetPendingMessageCount() == 0;
}

void GOGameObj::NotifyUpdateFrame() {}

void GOGameObj::Free() {
    FreeTimers();
    // The object's cues stay where it was and end (their owner is gone).
    while (ADCue* c = mpCues) {
        // The list head moves on and the link is cleared before the cue is detached, so the loop
        // never depends on a cue that may have ended.
        mpCues = c->mpNextOfOwner;
        c->mpNextOfOwner = nullptr;
        c->DetachFromOwner();
    }
}

void GOGameObj::ReleasePhysicPrims(bool unregister) {
    if (!mpPrimGroup) return;
    if (unregister && gpPhysicMgrPtr) gpPhysicMgrPtr->UnregisterPrimGroup(mpPrimGroup);
    delete mpPrimGroup;
    mpPrimGroup = nullptr;
}

void GOGameObj::SetPhysic(PSRigidBodyGO* body) {
    // Setting the body the object already has must not delete it; only its owner is set again.
    if (mpPhysic != body) delete mpPhysic;
    mpPhysic = body;
    if (body) body->SetOwner(this);
}

void GOGameObj::SetLogicInstance(GLLogicInstance* logic) {
    mpLogicInstance = logic;
    if (logic) logic->SetOwner(this);
}

void GOGameObj::DeleteLogic() {
    musPhysicPrimSpare = 0;
    delete mpLogicInstance;
    mpLogicInstance = nullptr;
}

float GOGameObj::AdjustDeltaT(float dt, float globalTimeScale, float packageTimeScale) const {
    float r = dt * mfTimeScale;
    uint32_t f = GetFlags();
    if (!(f & kGOFlag_NoPackageTimeScale)) r *= packageTimeScale;
    // Takes the global scale back out of a dt that already contains it. With dt 0.01, own scale 1,
    // package scale 0.5 and global scale 0.5, the result is 0.005, or 0.01 with this flag. The
    // global scale must not be 0 when the flag is set.
    if (f & kGOFlag_NoGlobalTimeScale) r /= globalTimeScale;
    return r;
}

void GOGameObj::Update(float dt) {
    // The body follows its parent here once objects carry bodies.
    UpdateSounds();
    if (mpTimers) UpdateTimers(dt);
}

void GOGameObj::UpdateSounds() {
    // Without cues the sound position is not refreshed here.
    if (!mpCues) return;
    UpdateSoundPos();
    DropFinishedCues();
}

// The copy does not take over flags, name, identifier, scale, time scale or children. A target
// passed in keeps its own values for these.
GOGameObj* GOGameObj::Copy(void* logicCopyContext, bool copyFlag, unsigned packageIndex, GOGameObj* target) {
    (void)copyFlag;
    if (!target) {
        target = new GOGameObj(muiConstructorId, kGOType_GameObj);
        if (!target) {
            VK_LOG("gameobj", "copy of 0x%08X: no memory for the object", muiConstructorId);
            return nullptr;
        }
    }
    target->musPackageIndex = uint16_t(packageIndex);
    target->mFrame.mLocalMatrix = mFrame.mLocalMatrix;
    // A new target has no parent yet, so this makes its world matrix equal to the local one; the
    // parent branch below computes it again.
    target->UpdateFrame();
    target->muiPauseMask = muiPauseMask;
    if (mFrame.mpParent) {
        target->mFrame.mpParent = mFrame.mpParent;
        if (mpParent) mpParent->AddGOChild(target);
        // Place the copy under its parent now rather than at the parent's next move.
        target->UpdateFrame();
    }
    if (mpLogicInstance) {
        GLLogicInstance* logic = new GLLogicInstance;
        if (logic) {
            logic->Copy(*mpLogicInstance, logicCopyContext);
            // The owner is set before Constructor runs, so the logic can already reach its object
            // from there.
            target->SetLogicInstance(logic);
            logic->Constructor();
        } else {
            VK_LOG("gameobj", "copy of 0x%08X: no memory for the logic instance", muiConstructorId);
        }
    }
    // The parameter block is shared: one more reference for the copy.
    if (mpParamBlock != target->mpParamBlock) {
        // Releasing first is sound because the test above has ruled out that both objects hold the
        // same block.
        if (target->mpParamBlock && gpParamBlockMgrPtr) gpParamBlockMgrPtr->Release(target->mpParamBlock);
        target->mpParamBlock = mpParamBlock;
        if (mpParamBlock) mpParamBlock->AddRef();
    }
    // The referenced-resource array is shared too.
    if (mpRefResources != target->mpRefResources) {
        target->ReleaseRefResources();
        target->mpRefResources = mpRefResources;
        if (mpRefResources) mpRefResources->AddRef();
    }
    // The copy gets a body of its own built from the source's: the same primitives, mass,
    // centre of mass and physics parameters, placed where the copy stands.
    if (mpPhysic && !target->mpPhysic) {
        PSRigidBodyGO* body = new PSRigidBodyGO;  // from the body pool
        if (body) {
            mpPhysic->Copy(body);
            target->SetPhysic(body);
            // Needs the owner set by SetPhysic and the frame updated above, since the body takes
            // its place from the object.
            body->ResetTransform();
        } else {
            VK_LOG("gameobj", "copy of 0x%08X: no memory for the body", muiConstructorId);
        }
    }
    target->mhCopiedFrom = GetCachedHandle();
    target->mfDeactivationDistance = NeverIfZero(mfDeactivationDistance);
    target->mfPhysicDistance = NeverIfZero(mfPhysicDistance);
    // The distances have just changed, so a target already listed joins or leaves
    // auto-deactivation here; an unlisted one does so in SetInGOMgrList.
    if (target->GetFlags() & kGOFlag_InGOMgrList) {
        if (GOAutoDeactivationMgr* ad = AutoDeactivationMgr()) {
            if (target->IsDeactivable()) ad->AddDeactivableGameObject(target);
            else ad->RemoveDeactivableGameObject(target);
        }
    }
    return target;
}

void GOGameObj::ComputeClippingDistance(float& out) const {
    if (!gpCameraMgrPtr) return;
    // A negative value means no camera has been measured yet; squared distances cannot be
    // negative.
    float best = -1.0f;
    for (unsigned i = 0; i < 2; ++i) {
        const GOCamera* cam = gpCameraMgrPtr->GetRenderGameCamera(i);
        if (!cam) break;
        const float t = std::tan(cam->GetFieldOfView() * 0.5f);
        // Compares squares and takes one root at the end. A camera 10 units away with half-angle
        // tangent 1 gives 100; one 16 units away with tangent 0.5 gives 256 x 0.25 = 64. The
        // farther but narrower view wins, and out becomes 8.
        const float d = (cam->GetWorldMatrix().GetPosition() - GetWorldMatrix().GetPosition()).LengthSq() * t * t;
        if (best < 0.0f || d < best) best = d;
    }
    if (best >= 0.0f) out = std::sqrt(best);
}
