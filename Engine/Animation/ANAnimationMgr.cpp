// The animation manager: tree handles, built-in trees, procedural resources, the animation
// pass (deferred slot stops and recorded operations) and the manager calls.
#include "Engine/Animation/ANAnimationMgr.h"

#include "Engine/GameObj/GO3dObjSourceInfo.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Animation/AnimType/ANAnimSlot.h"
#include "Engine/Animation/Procedural/ANProceduralAutoAdd.h"
#include "Engine/Animation/RZAnimProc.h"
#include "Engine/Animation/TreeStruct/ANTree.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Runs tree animation for 3D objects through one manager: it hands out tree handles, keeps the
// built-in trees and procedural resources, and lets callers play, stop and tune cues and blenders.
// The setter calls first find the object's animation handler, then either act through
// gANMgrTreeOps or, when Queued says so, store the request with OperationAdd. AnimUpdateStart
// opens the pass by turning recording on and reserving a list for slot stops. AnimUpdateEnd runs
// the listed stops first and then closes the stack with APICallbackAnim, which feeds recorded
// requests back into the same manager calls. The two must be paired on one thread, because the
// list comes from that thread's work buffer.
alignas(16) unsigned char guiAnimationMgrBuf[sizeof(ANAnimationMgr)];
ANAnimationMgr* gpAnimationMgrPtr = nullptr;

void (*ANAnimationMgr::spfnCutsceneUpdate)(float) = nullptr;
void (*ANAnimationMgr::spfnCutscenePostUpdate)() = nullptr;

namespace {

// The tree-handle table, built by the static initialiser: every serial 1, all slots free.
BUHandle<ANTree, ANAnimationMgr::kMaxTrees> sTreeHandles;

// Built-in tree descriptions: a blender with two cues, a blender with one cue.
const TreeBuilder kDefaultTreeBuilders[2] = {{{1, 2, 2, 0, 0, 0, 0, 0}}, {{1, 2, 0, 0, 0, 0, 0, 0}}};

// Animation type to procedural resource index (-1: none).
int ProcIndexOf(uint32_t type) {
    // Types 4 to 13 map to 0 to 9, then 15 and 16 follow on as 10 and 11, so type 14 gives -1. The
    // result indexes mapProcRes directly, which therefore needs at least 12 entries; a new type
    // needs both a new index here and room there.
    if (type >= 4 && type <= 13) return int(type - 4);
    if (type == 15) return 10;
    if (type == 16) return 11;
    return -1;
}

// Gives null on a thread without thread data, so callers test the result before using it. The
// buffer belongs to the calling thread, and a block taken from it has to be given back on that
// same thread.
MMWorkBuffer* ThreadWork() {
    MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
    return td ? &td->mWorkBuffer : nullptr;
}

// Size of the native record a queued call may carry (0: refused), and the size word it needs.
size_t QueuedRecordSize(uint32_t tag, uint32_t& minSizeWord) {
    // The returned size is what OperationAdd copies, while minSizeWord is the smallest uiSize it
    // accepts. A tag that is not listed yields 0 and is refused, so a new kind of record can be
    // recorded only after it gets a case here.
    switch (tag) {
    case kTag_BlenderFadeParams: minSizeWord = 20; return sizeof(BlenderFadeParams);
    case kTag_AnimCuePlayParams: minSizeWord = 48; return sizeof(AnimCuePlayParams);
    case kTag_AnimCueSyncPlayParams: minSizeWord = 64; return sizeof(AnimCueSyncPlayParams);
    case kTag_AnimPoseTransition: minSizeWord = 72; return sizeof(AnimPoseTransitionParams);
    case kTag_AnimBoneTransition: minSizeWord = 108; return sizeof(AnimBoneTransitionParams);
    // Procedural controllers: the size word is the record's length (shorter versions too).
    case kTag_ProcBoneTrack: case kTag_ProcMultiBoneTrack: minSizeWord = 92; return sizeof(AnimCueProcBoneTrack);
    case kTag_ProcIK: minSizeWord = 88; return sizeof(AnimCueProcIK);
    case kTag_ProcBanking: minSizeWord = 72; return sizeof(AnimCueProcBanking);
    case kTag_ProcAutoAdd: minSizeWord = 136; return sizeof(AnimCueProcAutoAdd);
    case kTag_ProcAutoAddInertia: minSizeWord = 72; return sizeof(AnimCueProcAutoAddInertia);
    case kTag_ProcUser: minSizeWord = 48; return sizeof(AnimCueProcUser);
    default: minSizeWord = 0; return 0;
    }
}

// Whether a queued record's size word is its length (procedural records), so that a shorter
// version is copied only as far as it goes.
bool QueuedRecordSizeIsLength(uint32_t tag) {
    // Keep this list in step with the procedural cases of QueuedRecordSize. A tag missing here
    // would be copied at its full native size, reading past the end of a shorter record.
    switch (tag) {
    case kTag_ProcBoneTrack: case kTag_ProcMultiBoneTrack: case kTag_ProcIK: case kTag_ProcBanking:
    case kTag_ProcAutoAdd: case kTag_ProcAutoAddInertia: case kTag_ProcUser: return true;
    default: return false;
    }
}
// Size of the stack buffer in which OperationAdd pads short records; a native record larger than
// this is refused there.
constexpr size_t kMaxQueuedRecord = 256;

constexpr uint32_t kMainScratchBytes = 256 * 1024;
constexpr uint32_t kMaxArrayEntries = 1024;  // bones of a skeleton, with room to spare

}  // namespace

ANAnimationMgr::ANAnimationMgr() { VK_LOG("engine", "construct ANAnimationMgr"); }

// Gives back the reference that Init and GetAnimProcRes took with Get before deleting each
// resource. mpOwnScratch is set only when Init itself supplied the work buffer's storage, so
// storage set up by someone else is left alone.
ANAnimationMgr::~ANAnimationMgr() {
    for (RZAnimTree*& t : mapDefaultTrees) {
        if (!t) continue;
        t->Release();
        delete t;
        t = nullptr;
    }
    for (RZAnimProc*& r : mapProcRes) {
        if (!r) continue;
        r->Release();
        delete r;
        r = nullptr;
    }
    // The storage came from the engine's heap, which goes with the engine: the thread keeps none.
    if (mpOwnScratch) mpOwnScratch->Release();
    VK_LOG("engine", "destroy ANAnimationMgr");
}

bool ANAnimationMgr::Init() {
    VK_LOG("engine", "init ANAnimationMgr");
    bool ok = true;
    RZAnimTree::StaticInit();
    // The pass's scratch comes from this (the main) thread's work buffer: give it storage when
    // nobody did.
    if (MMWorkBuffer* work = ThreadWork(); work && work->GetSize() == 0 && work->Init(kMainScratchBytes)) {
        mpOwnScratch = work;
    }
    for (unsigned i = 0; i < 2; ++i) {
        // A tree that already exists is kept, so calling Init again builds only what failed
        // before. One failure makes the result false but does not stop the other tree from being
        // tried.
        if (mapDefaultTrees[i]) continue;
        RZAnimTree* t = new RZAnimTree(RZResource::kAnonymousCRC);
        if (!t || !t->InitializeFromBuilder(kDefaultTreeBuilders[i])) {
            VK_LOG("anim", "built-in tree %u could not be built", i);
            delete t;
            ok = false;
            continue;
        }
        t->Get();
        mapDefaultTrees[i] = t;
    }
    return ok;
}

// --- The animation pass ---

void ANAnimationMgr::AnimUpdateStart(float dt) {
    // The cutscene callback runs before this function turns on recording and opens the stop list.
    // Its counterpart in AnimUpdateEnd runs after both are closed, so the two callbacks bracket
    // the pass.
    if (spfnCutsceneUpdate) spfnCutsceneUpdate(dt);
    // Cached so that recording an operation does not ask the log system each time. AnimUpdateEnd
    // reads it again just before the replay.
    mbLogOps = platform::LogEnabled("anim");
    (void)mStack.TurnOn(kMaxOperations, kOperationData);
    MMWorkBuffer* work = ThreadWork();
    // AnimUpdateEnd frees this block with the same byte expression; change both together. The
    // entries are not initialised, which is fine because the counter decides how many of them are
    // read.
    void* block = work ? work->Get(uint32_t(kDeferredStops * sizeof(DeferredStop))) : nullptr;
    if (!block) {
        // Without a list the stops run at once, as outside the pass.
        static bool sReported = false;
        if (!sReported) VK_LOG("anim", "deferred-stop list: no room, slot stops act at once");
        sReported = true;
        mpDeferredStops = nullptr;
        // A negative count means that no list is open, and StopAnim then acts at once. Recording
        // on mStack is not affected by this and stays as it was turned on.
        miDeferredCount = -1;
        return;
    }
    mpDeferredStops = static_cast<DeferredStop*>(block);
    miDeferredCount = 0;
}

void ANAnimationMgr::AnimUpdateEnd() {
    // Swapping in -1 closes the list before any stop runs, so a StopAnim call made from inside a
    // Stop acts at once instead of adding to the list being walked. If the list was never opened,
    // n is -1 and the loop does nothing.
    const int32_t n = __atomic_exchange_n(&miDeferredCount, -1, __ATOMIC_ACQ_REL);
    // StopAnim raises the counter even when the list is full, so n can exceed the entries written.
    // With room for N stops, N + 3 calls leave n at N + 3 while only N entries hold data.
    const int32_t kept = n > int32_t(kDeferredStops) ? int32_t(kDeferredStops) : n;
    for (int32_t i = 0; i < kept; ++i) {
        DeferredStop& d = mpDeferredStops[i];
        VK_LOG("anim", "deferred stop %d of %d", i + 1, kept);
        // The list owns its slots: each is stopped with the handler it was queued with and then
        // deleted. Recorded operations are replayed only afterwards, so they meet a state in which
        // these stops have already taken effect.
        d.pSlot->Stop(*d.pHandler);
        delete d.pSlot;
    }
    if (mpDeferredStops) {
        // Has to run after the loop, which still reads the entries from this block.
        if (MMWorkBuffer* work = ThreadWork()) work->Free(uint32_t(kDeferredStops * sizeof(DeferredStop)), mpDeferredStops);
        mpDeferredStops = nullptr;
    }
    mbLogOps = platform::LogEnabled("anim");
    mStack.TurnOff(APICallbackAnim);
    if (spfnCutscenePostUpdate) spfnCutscenePostUpdate();
}

// Takes ownership of the slot: it is deleted either here or in AnimUpdateEnd, so the caller must
// not use it after the call. When the stop is deferred, the handler's address is kept as well, and
// the handler must live until the pass ends.
void ANAnimationMgr::StopAnim(ANAnimationHandler& handler, ANAnimSlot* slot) {
    if (!slot) return;
    if (__atomic_load_n(&miDeferredCount, __ATOMIC_ACQUIRE) < 0 || !mpDeferredStops) {
        slot->Stop(handler);
        delete slot;
        return;
    }
    // The atomic increment gives each concurrent caller its own entry without a lock. The first
    // call turns 0 into 1 and writes entry 0, the second writes entry 1. The entry is filled after
    // the count is raised, so the callers must have finished before AnimUpdateEnd reads the list.
    const int32_t n = __atomic_add_fetch(&miDeferredCount, 1, __ATOMIC_ACQ_REL);
    if (n > int32_t(kDeferredStops)) {
        // The list is full: the stop runs now rather than write past the list.
        VK_LOG("anim", "deferred-stop list full (%u): slot stopped at once", kDeferredStops);
        slot->Stop(handler);
        delete slot;
        return;
    }
    mpDeferredStops[n - 1] = {slot, &handler};
}

// --- Tree handles ---

void ANAnimationMgr::TreeRegister(ANTree* tree) {
    if (!tree) return;
    // A full table gives handle 0, which never resolves.
    tree->mHandle = sTreeHandles.Add(tree);
}

void ANAnimationMgr::TreeUnregister(ANTree* tree) {
    if (!tree) return;
    // The entry is removed only if it still leads to this very tree. That protects another tree's
    // entry when the handle is stale or is the 0 given by a full table. Resetting the handle to
    // 0xFFFFFFFF makes a second call harmless.
    if (tree->mHandle != 0xFFFFFFFFu && sTreeHandles.Get(tree->mHandle) == tree) (void)sTreeHandles.Remove(tree->mHandle);
    tree->mHandle = 0xFFFFFFFFu;
}

ANTree* ANAnimationMgr::TreeGetFromHandle(AnimTreeHandle handle) { return sTreeHandles.Get(handle); }

// --- Procedural resources ---

RZAnimProc* ANAnimationMgr::GetAnimProcRes(uint32_t animationType) {
    const int i = ProcIndexOf(animationType);
    if (i < 0) return nullptr;
    if (!mapProcRes[i]) {
        RZAnimProc* r = new (std::nothrow) RZAnimProc(animationType);
        if (!r) return nullptr;
        r->Get();
        mapProcRes[i] = r;
    }
    return mapProcRes[i];
}

// --- Object resolution ---

GO3dObj* ANAnimationMgr::ResolveObj(GameObjHandle h, GetObjParams* p) {
    // The held handle means something only together with query parameters, so without them it
    // resolves to null before the object manager is asked. The type is checked again below because
    // the cast to GO3dObj is unchecked.
    GOGameObj* o = h == kGameObjHandle_Held && !p ? nullptr
                                                   : GOGameObjMgrBC::GetObj(h, p, nullptr, kGOType_3dObj, false, false);
    return o && o->GetType() == kGOType_3dObj ? static_cast<GO3dObj*>(o) : nullptr;
}

// Common gate of the manager calls: a null object, one with either of the two refused flag bits,
// or one without a handler gives null. needTree is false only where a missing tree is acceptable,
// as when the first tree is about to be set. The last parameter is ignored.
ANAnimationHandler* ANAnimationMgr::ValidateAnimHandler(GO3dObj* obj, bool needTree, bool) {
    if (!obj || (obj->Get3dFlags() & (0x4u | 0x4000000u))) return nullptr;
    ANAnimationHandler* h = gANMgrTreeOps.HandlerOf(*obj);
    if (!h || (needTree && !gANMgrTreeOps.HasTree(*h))) return nullptr;
    return h;
}

// Looks the cue up at once and never records, so during the pass it does not see the effect of
// operations still waiting in the stack. The caller may pass access to keep the located position;
// otherwise a local one is filled and dropped.
ANAnimCue* ANAnimationMgr::AnimCueGet(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel, bool needSlot,
                                      ANOperationFastAccess* access) {
    ANAnimationHandler* handler = ValidateAnimHandler(ResolveObj(h, p), true);
    if (!handler) return nullptr;
    ANOperationFastAccess local;
    return gANMgrTreeOps.ValidateAnimCue(*handler, sel, access ? *access : local, needSlot);
}

// Blender counterpart of AnimCueGet, with the same immediate lookup and optional access.
ANBlender* ANAnimationMgr::BlenderGet(GameObjHandle h, GetObjParams* p, const BlenderGetParams& sel,
                                      ANOperationFastAccess* access) {
    ANAnimationHandler* handler = ValidateAnimHandler(ResolveObj(h, p), true);
    if (!handler) return nullptr;
    ANOperationFastAccess local;
    return gANMgrTreeOps.ValidateBlender(*handler, sel, access ? *access : local);
}

// --- Recording ---

bool ANAnimationMgr::Queued(GO3dObj* obj) const {
    // Both conditions are needed: an object without kFlag_Queueable is changed directly even while
    // recording is on. obj is not tested for null, so callers validate it first.
    return (obj->GetFlags() & kFlag_Queueable) && mStack.OperationCheck() == 1;
}

// Turns a manager call into a node that APICallbackAnim can replay later. The object is stored by
// handle, not by pointer, so one that disappears before the replay is simply skipped. The result
// is 0 when the record is refused or the stack does not take the node.
uint32_t ANAnimationMgr::OperationAdd(GO3dObj* obj, ANOperations_e op, const AnimCueParams* select, uint32_t value,
                                      float number, const AnimCueParams* data) {
    // Filled in place in the stack when the calling thread owns it, else here and then added.
    ANOperationNode local;
    ANOperationNode* reserved = mStack.Reserve();
    ANOperationNode& n = reserved ? *reserved : local;
    // Every field is stored once (a whole-record assignment here is built on the stack and
    // read back at once, which stalls).
    n.ucOperation = op;
    n.uiValue = value;
    n.uiZero = 0;
    n.fNumber = number;
    n.pData = nullptr;
    n.pArray = nullptr;
    n.hObject = obj->GetHandle();
    // Without a recognised selection the three words below become 0xFFFFFFFF. That matches neither
    // tag in APICallbackAnim, which then leaves both of its selections as constructed.
    const bool selected = select && (select->uiTag == kTag_AnimCueGetParams || select->uiTag == kTag_BlenderGetParams);
    // Both selections share their layout: tag, size, tree, id.
    const AnimCueGetParams* sel = static_cast<const AnimCueGetParams*>(select);
    n.uiSelTag = selected ? sel->uiTag : 0xFFFFFFFFu;
    n.hSelTree = selected ? sel->hTree : 0xFFFFFFFFu;
    n.uiSelId = selected ? sel->uiId : 0xFFFFFFFFu;
    // A reserved node already sits in the stack and only needs Commit, which is counted as
    // success. A local node goes through Add, whose result is passed on.
    const auto add = [&](const void* d, uint32_t dLen, const void* a, uint32_t aLen) {
        if (!reserved) return mStack.Add(n, d, dLen, a, aLen);
        mStack.Commit(n, d, dLen, a, aLen);
        return 1;
    };
    if (!data) {
        const int added = add(nullptr, 0, nullptr, 0);
        if (added && mbLogOps) platform::Log("anim", "deferred op %u obj=%08X recorded", unsigned(op), n.hObject);
        return uint32_t(added);
    }
    // This tag returns before any Commit or Add, so nothing is recorded, and the caller gets the
    // tag itself instead of a count.
    if (data->uiTag == kTag_AnimProcInertia) return data->uiTag;
    uint32_t minSize = 0;
    const size_t size = QueuedRecordSize(data->uiTag, minSize);
    const bool lengthWord = QueuedRecordSizeIsLength(data->uiTag);
    // Records with a length word must fit between the minimum and the native size; the others are
    // held only to the minimum. For kTag_ProcIK a size word of 87 is refused and 88 is accepted.
    // For kTag_BlenderFadeParams 19 is refused and any value from 20 up passes. The last test
    // keeps the copy within the padding buffer.
    if (size == 0 || data->uiSize < minSize || (lengthWord && data->uiSize > size) || size > kMaxQueuedRecord) {
        VK_LOG("anim", "deferred op %u obj=%08X refused: record tag %08X size %u cannot be copied", unsigned(op),
               n.hObject, data->uiTag, data->uiSize);
        return 0;
    }
    const void* array = nullptr;
    uint32_t arrayLen = 0;
    // These two records point to an array outside themselves, which must be copied too because the
    // caller's may be gone by the replay. Three excluded entries, for example, add 12 bytes. With
    // a null pointer, a zero count or more than kMaxArrayEntries, no array is attached, and the
    // play replay then sets the count to 0.
    if (data->uiTag == kTag_AnimBoneTransition) {
        const AnimBoneTransitionParams* b = static_cast<const AnimBoneTransitionParams*>(data);
        if (b->pOverrides && b->uiOverrideCount && b->uiOverrideCount <= kMaxArrayEntries) {
            array = b->pOverrides;
            arrayLen = uint32_t(b->uiOverrideCount * sizeof(ANBoneOverride));
        }
    } else if (data->uiTag == kTag_AnimPoseTransition) {
        const AnimPoseTransitionParams* t = static_cast<const AnimPoseTransitionParams*>(data);
        if (t->puiExcluded && t->uiExcludedCount && t->uiExcludedCount <= kMaxArrayEntries) {
            array = t->puiExcluded;
            arrayLen = t->uiExcludedCount * 4u;
        }
    }
    // A shorter procedural record is copied as far as it goes into a zeroed native record.
    alignas(8) unsigned char padded[kMaxQueuedRecord];
    const void* copy = data;
    if (lengthWord) {
        // uiSize was bounded by the native size above, so neither call runs past the buffer. A
        // kTag_ProcUser record of 48 bytes has those 48 copied and the rest of the native record
        // zeroed, so fields the caller did not have read as 0. The size word keeps the caller's
        // shorter length.
        std::memcpy(padded, data, data->uiSize);
        std::memset(padded + data->uiSize, 0, size - data->uiSize);
        copy = padded;
    }
    // copy may point to the local padding buffer, so the stack must have taken its own copy of the
    // bytes before this returns.
    const int added = add(copy, uint32_t(size), array, arrayLen);
    if (added && mbLogOps) platform::Log("anim", "deferred op %u obj=%08X recorded", unsigned(op), n.hObject);
    return uint32_t(added);
}

// --- Manager calls ---

void ANAnimationMgr::ApplyPosedToObject(void* user, ANAnimationHandler& h) {
    GO3dObj* o = static_cast<GO3dObj*>(user);
    GO3dObjSourceInfo* src = o ? o->GetSourceInfo() : nullptr;
    const BUMatrix* local = h.GetBoneLocal();
    if (!src || !src->pHierarchy || !src->pFrames || !local) return;
    // The smaller count bounds the loop, as the two skeletons may differ: with 40 bones in the
    // hierarchy and 32 in the handler, frames 0 to 31 are written and the others keep their
    // matrices. The hierarchy is updated once, after all the local matrices are in place.
    const uint32_t n = src->pHierarchy->GetBoneCount() < h.GetBoneCount() ? src->pHierarchy->GetBoneCount() : h.GetBoneCount();
    for (uint32_t b = 0; b < n; ++b) src->pFrames[b].mLocalMatrix = local[b];
    if (n) o->UpdateHierarchy(0, false);
}

// Refuses an object that already has a handler, so an existing one is never replaced, and one
// whose skeleton is missing or static. The handler keeps raw pointers to the object and its world
// matrix, so it must not outlive the object.
ANAnimationHandler* ANAnimationMgr::CreateAnimHandler(GO3dObj* obj) {
    if (!obj || (obj->Get3dFlags() & (0x4u | 0x4000000u)) || gANMgrTreeOps.HandlerOf(*obj)) return nullptr;
    RZHierarchy* skeleton = obj->GetHierarchy();
    if (!skeleton || skeleton->IsStatic()) return nullptr;
    ANAnimationHandler* h = new (std::nothrow) ANAnimationHandler();
    if (!h) return nullptr;
    h->SetSkeleton(skeleton, obj->GetGeometry());
    // The slots' messages (cue ends, events) go to the object's logic at once.
    h->pMessageUser = obj;
    // The lambdas capture nothing, which lets them convert to plain function pointers; the object
    // arrives through the user argument instead. A message for an object without a logic instance
    // is dropped.
    h->pfnMessage = [](void* user, uint32_t message, const void* data, uint32_t) {
        GO3dObj* o = static_cast<GO3dObj*>(user);
        if (GLLogicInstance* logic = o->GetLogicInstance()) (void)logic->SendMessage(message, const_cast<void*>(data));
    };
    h->pfnPosed = &ANAnimationMgr::ApplyPosedToObject;
    h->pPosedUser = obj;
    // Bone world matrices (procedural targets, tails, cutscene queries) follow the object's place.
    h->pOwnerLocal = &obj->GetWorldMatrix();
    // The body's primitives hung on bones follow the bones.
    h->pfnBonesMoved = [](void* user) {
        if (PSRigidBodyGO* body = static_cast<GO3dObj*>(user)->GetPhysic()) body->UpdateMovedColPrims();
    };
    // The handler is handed over only once its callbacks and pointers are set, so the object never
    // holds a half-wired one.
    obj->AdoptAnimHandler(h);
    obj->SetAnimated(true);
    VK_LOG("anim", "obj=%08X gets an animation handler (%u bones, tree handle %08X)", obj->GetHandle(),
           h->GetBoneCount(), h->mHandle);
    return h;
}

uint32_t ANAnimationMgr::TreeInitializeFromResourceID(GO3dObj* obj, ResourceHandle res) {
    // A skinned object asked for its first tree gets its handler here.
    if (obj && !ValidateAnimHandler(obj, false)) (void)CreateAnimHandler(obj);
    ANAnimationHandler* h = ValidateAnimHandler(obj, false);
    if (!h) return 0;
    if (Queued(obj)) return OperationAdd(obj, kANOp_TreeInitializeFromResourceID, nullptr, res, 0.0f, nullptr);
    RZResource* r = gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByHandle(res) : nullptr;
    if (!r) return 0;
    const uint32_t result = gANMgrTreeOps.InitializeFromBlendTreeID(*h, *r);
    // Balances the reference that came with the lookup, and only after the tree has been
    // initialised from the resource.
    r->Release();
    return result;
}

uint32_t ANAnimationMgr::AnimCuePlay(GO3dObj* obj, const AnimCueGetParams& sel, AnimCuePlayParams* params) {
    return AnimCuePlayProc(obj, sel, params, 1);
}

// Returns 0xFFFFFFFF both on failure and when the play was recorded, so a caller cannot tell the
// two apart and gets no cue id during the pass.
uint32_t ANAnimationMgr::AnimCuePlayProc(GO3dObj* obj, const AnimCueGetParams& sel, AnimCuePlayParams* params,
                                         uint32_t update) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h || !params) return 0xFFFFFFFFu;
    ANOperationFastAccess access;
    // Unlike the other recording calls, the selection is checked before anything is recorded, so a
    // bad one never reaches the stack. The replay comes back through here and checks again, since
    // the tree may have changed in between.
    if (!gANMgrTreeOps.ValidateAnimCue(*h, sel, access, false)) return 0xFFFFFFFFu;
    if (Queued(obj)) {
        // Only update 1 is recorded, because the replay passes 1; with another value the request
        // is dropped while recording is on.
        if (update == 1) (void)OperationAdd(obj, kANOp_AnimCuePlay, &sel, 0, 0.0f, params);
        return 0xFFFFFFFFu;
    }
    return gANMgrTreeOps.AnimCuePlay(*h, access, params, update);
}

void ANAnimationMgr::AnimCueStop(GO3dObj* obj, const AnimCueGetParams& sel) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h) return;
    // While recording, the selection is stored unchecked and is resolved only at the replay. A cue
    // that no longer exists by then is ignored without a report. The setters below follow the same
    // pattern.
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_AnimCueStop, &sel, 0, 0.0f, nullptr);
        return;
    }
    ANOperationFastAccess access;
    if (gANMgrTreeOps.ValidateAnimCue(*h, sel, access, false)) gANMgrTreeOps.AnimCueStop(*h, access);
}

void ANAnimationMgr::AnimCuePause(GO3dObj* obj, const AnimCueGetParams& sel, bool pause) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h) return;
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_AnimCuePause, &sel, pause ? 1u : 0u, 0.0f, nullptr);
        return;
    }
    ANOperationFastAccess access;
    if (ANAnimCue* c = gANMgrTreeOps.ValidateAnimCue(*h, sel, access, false))
        gANMgrTreeOps.SlotSetPlayState(*c, pause ? 4u : 0u);
}

void ANAnimationMgr::AnimCueSetAddFactor(GO3dObj* obj, const AnimCueGetParams& sel, float factor) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h) return;
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_AnimCueSetAddFactor, &sel, 0, factor, nullptr);
        return;
    }
    ANOperationFastAccess access;
    ANAnimCue* c = gANMgrTreeOps.ValidateAnimCue(*h, sel, access, true);
    float old = 0.0f;
    // The current value is read first because the validation takes both the requested and the old
    // factor. If the slot cannot supply it, nothing is written.
    if (c && gANMgrTreeOps.SlotGet(*c, kANSlot_AddFactor, old))
        gANMgrTreeOps.SlotSet(*c, kANSlot_AddFactor, ANValidation::ValidateAdditiveFactor(factor, old));
}

void ANAnimationMgr::AnimCueSetTime(GO3dObj* obj, const AnimCueGetParams& sel, float time) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h) return;
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_AnimCueSetTime, &sel, 0, time, nullptr);
        return;
    }
    ANOperationFastAccess access;
    // The handler flag is raised only when a cue with a slot was found, and before the time
    // changes. The time is stored as given, without the validation that speed and add factor go
    // through.
    if (ANAnimCue* c = gANMgrTreeOps.ValidateAnimCue(*h, sel, access, true)) {
        gANMgrTreeOps.SetHandlerFlags(*h, 0x4);
        gANMgrTreeOps.SlotSet(*c, kANSlot_Time, time);
    }
}

void ANAnimationMgr::AnimCueSetSpeed(GO3dObj* obj, const AnimCueGetParams& sel, float speed) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h) return;
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_AnimCueSetSpeed, &sel, 0, speed, nullptr);
        return;
    }
    ANOperationFastAccess access;
    ANAnimCue* c = gANMgrTreeOps.ValidateAnimCue(*h, sel, access, true);
    float old = 1.0f;
    // Works as in AnimCueSetAddFactor: no readable old speed, no change.
    if (c && gANMgrTreeOps.SlotGet(*c, kANSlot_Speed, old))
        gANMgrTreeOps.SlotSet(*c, kANSlot_Speed, ANValidation::ValidateSpeed(speed, old));
}

uint32_t ANAnimationMgr::BlenderSetUpdateChildren(GO3dObj* obj, const BlenderGetParams& sel, uint32_t mask) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h) return 0;
    // Here and in the blender calls below, 1 after recording means only that the request was
    // passed on. It does not say that the blender exists or that the stack took the operation.
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_BlenderSetUpdateChildren, &sel, mask, 0.0f, nullptr);
        return 1;
    }
    ANOperationFastAccess access;
    ANBlender* b = gANMgrTreeOps.ValidateBlender(*h, sel, access);
    if (!b) return 0;
    gANMgrTreeOps.BlenderSetUpdateChildren(*h, *b, mask);
    return 1;
}

uint32_t ANAnimationMgr::BlenderSetMoveChildren(GO3dObj* obj, const BlenderGetParams& sel, uint32_t mask) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h) return 0;
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_BlenderSetMoveChildren, &sel, mask, 0.0f, nullptr);
        return 1;
    }
    ANOperationFastAccess access;
    ANBlender* b = gANMgrTreeOps.ValidateBlender(*h, sel, access);
    if (!b) return 0;
    // Replaces bits 8 to 15 and keeps the rest: flags 0x0A03 with mask 0x05FF become 0x0503, the
    // mask's low byte being ignored.
    gANMgrTreeOps.BlenderSetFlags(*b, (gANMgrTreeOps.BlenderGetFlags(*b) & ~0xFF00u) | (mask & 0xFF00u));
    const uint32_t children = gANMgrTreeOps.BlenderChildCount(*b);
    // Bit 8 + i belongs to child i, so mask 0x0500 turns movement on for children 0 and 2 and off
    // for the others. The field has eight bits, hence the limit of 8 children.
    for (uint32_t i = 0; i < children && i < 8; ++i) (void)gANMgrTreeOps.BlenderSetChildMove(*b, i, (mask >> (8 + i)) & 1u);
    return 1;
}

uint32_t ANAnimationMgr::BlenderSetBlendMode(GO3dObj* obj, const BlenderGetParams& sel, uint32_t mode) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h) return 0;
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_BlenderSetBlendMode, &sel, mode, 0.0f, nullptr);
        return 1;
    }
    ANOperationFastAccess access;
    ANBlender* b = gANMgrTreeOps.ValidateBlender(*h, sel, access);
    if (!b) return 0;
    // The mode must already sit in bits 21 to 23. Flags 0x600300 with mode 0x200000 become
    // 0x200300, while a mode of 1 would just clear the field.
    gANMgrTreeOps.BlenderSetFlags(*b, (gANMgrTreeOps.BlenderGetFlags(*b) & ~0xE00000u) | (mode & 0xE00000u));
    return 1;
}

uint32_t ANAnimationMgr::BlenderSetFade(GO3dObj* obj, const BlenderGetParams& sel, BlenderFadeParams* fade) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h || !fade) return 0;
    // The recorded path works on a copy of the fade, so the caller's record need not outlive the
    // call. The direct path hands over the caller's own record.
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_BlenderSetFade, &sel, 0, 0.0f, fade);
        return 1;
    }
    ANOperationFastAccess access;
    ANBlender* b = gANMgrTreeOps.ValidateBlender(*h, sel, access);
    if (!b) return 0;
    gANMgrTreeOps.BlenderSetFade(*h, *b, fade);
    return 1;
}

void ANAnimationMgr::AnimCueSetAddFade(GO3dObj* obj, const AnimCueGetParams& sel, AnimFade* fade) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h || !fade) return;
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_AnimCueSetAddFade, &sel, 0, 0.0f, fade);
        return;
    }
    ANOperationFastAccess access;
    // The cue pointer serves only as a test here; the position found is passed on in access.
    if (gANMgrTreeOps.ValidateAnimCue(*h, sel, access, false)) gANMgrTreeOps.AnimCueSetAddFade(*h, access, fade);
}

void ANAnimationMgr::AnimCueChangeFlags(GO3dObj* obj, const AnimCueGetParams& sel, uint32_t flags) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h) return;
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_AnimCueChangeFlags, &sel, flags, 0.0f, nullptr);
        return;
    }
    ANOperationFastAccess access;
    // The flags are validated only when applied, so a recorded operation carries the raw value and
    // is validated on replay.
    if (ANAnimCue* c = gANMgrTreeOps.ValidateAnimCue(*h, sel, access, true))
        gANMgrTreeOps.SlotSetFlags(*c, ANValidation::ValidateAnimFlags(flags));
}

void ANAnimationMgr::AnimCueUpdateTarget(GO3dObj* obj, const AnimCueGetParams& sel, AnimCuePlayParams* params,
                                         uint32_t update) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h || !params) return;
    if (Queued(obj)) {
        if (update == 1) (void)OperationAdd(obj, kANOp_AnimCueUpdateTarget, &sel, 0, 0.0f, params);
        return;
    }
    ANOperationFastAccess access;
    // A slot is required here, whereas AnimCuePlayProc accepts a cue without one: a target can be
    // updated only on something already there.
    if (gANMgrTreeOps.ValidateAnimCue(*h, sel, access, true))
        gANMgrTreeOps.AnimCueUpdateTarget(*h, access, params, update);
}

void ANAnimationMgr::AnimCueAllStop(GO3dObj* obj, const AnimCueGetParams& sel) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h) return;
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_AnimCueAllStop, &sel, 0, 0.0f, nullptr);
        return;
    }
    // The selection goes on whole instead of being resolved to a single cue first.
    gANMgrTreeOps.AnimCueAllStop(*h, sel);
}

float ANAnimationMgr::AnimCueAllSetSpeed(GO3dObj* obj, const AnimCueGetParams& sel, float speed) {
    ANAnimationHandler* h = ValidateAnimHandler(obj, true);
    if (!h) return 0.0f;
    // A recorded call returns 0.0f, the same value as for an object without a usable handler; the
    // real result is known only at the replay, which discards it.
    if (Queued(obj)) {
        (void)OperationAdd(obj, kANOp_AnimCueAllSetSpeed, &sel, 0, speed, nullptr);
        return 0.0f;
    }
    return gANMgrTreeOps.AnimCueAllSetSpeed(*h, sel, speed);
}

// --- Replay ---

void APICallbackAnim(ANOperationNode* node) {
    ANAnimationMgr* mgr = gpAnimationMgrPtr;
    if (!node || !mgr) return;
    const GameObjHandle handle = node->hObject;
    if (handle == kGameObjHandle_Held) return;
    // A recorded handle is an object's own (never a query value, which resolves to nothing
    // without query parameters): the table slot, unless the object is dying, as GetObjEx gives.
    GOGameObj* o = (handle & 0x80000000u) != 0 ? nullptr : GOGameObjMgrBC::sHandles.Get(handle);
    // The object may have begun to die after the operation was recorded; its operations are then
    // dropped silently. The type is checked before the unchecked cast.
    if (o != nullptr && o->IsDying()) o = nullptr;
    if (!o || o->GetType() != kGOType_3dObj) return;
    GO3dObj* obj = static_cast<GO3dObj*>(o);
    AnimCueGetParams cue;
    BlenderGetParams blender;
    if (node->uiSelTag == kTag_AnimCueGetParams) {
        cue.hTree = node->hSelTree;
        cue.uiId = node->uiSelId;
    } else if (node->uiSelTag == kTag_BlenderGetParams) {
        blender.hTree = node->hSelTree;
        blender.uiId = node->uiSelId;
    }
    const unsigned op = node->ucOperation;
    const bool needsRecord = op == kANOp_AnimCuePlay || op == kANOp_BlenderSetFade || op == kANOp_AnimCueSetAddFade ||
                             op == kANOp_AnimCueUpdateTarget;
    // These four operations get their arguments from the copied record, and the play case reads
    // its tag straight away, so a node without one must stop here.
    if (needsRecord && !node->pData) {
        VK_LOG("anim", "deferred op %u obj=%08X dropped: its record was not copied", op, handle);
        return;
    }
    if (mgr->LogsOperations()) platform::Log("anim", "deferred op %u obj=%08X replayed", op, handle);
    switch (op) {
    case kANOp_TreeInitializeFromResourceID: mgr->TreeInitializeFromResourceID(obj, node->uiValue); break;
    case kANOp_AnimCuePlay: {
        AnimCuePlayParams* copy = static_cast<AnimCuePlayParams*>(node->pData);
        // The copy points to the copied array, never to the caller's.
        if (copy->uiTag == kTag_AnimBoneTransition) {
            AnimBoneTransitionParams* b = static_cast<AnimBoneTransitionParams*>(copy);
            b->pOverrides = static_cast<const ANBoneOverride*>(node->pArray);
            if (!node->pArray) b->uiOverrideCount = 0;
        } else if (copy->uiTag == kTag_AnimPoseTransition) {
            AnimPoseTransitionParams* t = static_cast<AnimPoseTransitionParams*>(copy);
            t->puiExcluded = static_cast<const uint32_t*>(node->pArray);
            if (!node->pArray) t->uiExcludedCount = 0;
        }
        (void)mgr->AnimCuePlayProc(obj, cue, copy, 1);
        break;
    }
    case kANOp_AnimCueStop: mgr->AnimCueStop(obj, cue); break;
    // Reverses the encoding in AnimCuePause, which stores 1 for pause and 0 for resume.
    case kANOp_AnimCuePause: mgr->AnimCuePause(obj, cue, node->uiValue == 1); break;
    case kANOp_AnimCueSetAddFactor: mgr->AnimCueSetAddFactor(obj, cue, node->fNumber); break;
    case kANOp_AnimCueSetTime: mgr->AnimCueSetTime(obj, cue, node->fNumber); break;
    case kANOp_AnimCueSetSpeed: mgr->AnimCueSetSpeed(obj, cue, node->fNumber); break;
    case kANOp_BlenderSetUpdateChildren: mgr->BlenderSetUpdateChildren(obj, blender, node->uiValue); break;
    case kANOp_BlenderSetMoveChildren: mgr->BlenderSetMoveChildren(obj, blender, node->uiValue); break;
    case kANOp_BlenderSetBlendMode: mgr->BlenderSetBlendMode(obj, blender, node->uiValue); break;
    case kANOp_BlenderSetFade:
        mgr->BlenderSetFade(obj, blender, static_cast<BlenderFadeParams*>(node->pData));
        break;
    case kANOp_AnimCueSetAddFade: mgr->AnimCueSetAddFade(obj, cue, static_cast<AnimFade*>(node->pData)); break;
    case kANOp_AnimCueChangeFlags: mgr->AnimCueChangeFlags(obj, cue, node->uiValue); break;
    case kANOp_AnimCueUpdateTarget:
        // The final 1 matches the only update value that AnimCueUpdateTarget records.
        mgr->AnimCueUpdateTarget(obj, cue, static_cast<AnimCuePlayParams*>(node->pData), 1);
        break;
    case kANOp_AnimCueAllStop: mgr->AnimCueAllStop(obj, cue); break;
    case kANOp_AnimCueAllSetSpeed: (void)mgr->AnimCueAllSetSpeed(obj, cue, node->fNumber); break;
    default: break;
    }
}
