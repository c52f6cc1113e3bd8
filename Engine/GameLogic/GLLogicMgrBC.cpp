// The logic manager's portable part: update list, notifications, current-logic stack,
// post-logic list, message posting and delivery, and the facade tables.
#include "Engine/GameLogic/GLLogicMgrBC.h"

#include <new>

#include "API/BaseObject.h"
#include "BaseUtils/BUScopedLock.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLPostedDelayedMessage.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Os/Log.h"

using Lock = BUScopedLock<BUCriticalSection>;

namespace {

constexpr uint32_t kPostLogicInitial = 128;
// Added each time the list is full, so it goes from 128 entries to 160, then 192.
constexpr uint32_t kPostLogicGrowth = 32;
// Game object flags that make an object run: listed, active and in range.
constexpr uint32_t kObjRuns = kGOFlag_InGOMgrList | kGOFlag_Running;
constexpr uint32_t kLogicStackDepth = MTThreadData::kLogicStackDepth;
// The calling thread's record; null for a thread that could not get one (nothing is pushed then).
MTThreadData* ThreadData() { return MTThreadMgr::GetCurrentThreadData(); }

// Entries recorded on a stack whose count also counts pushes that did not fit.
uint32_t Recorded(const MTThreadData* data) {
    // Keeps array indices in range: with the count two past kLogicStackDepth, the result is still
    // kLogicStackDepth.
    return data->muiCurrentLogicCount < kLogicStackDepth ? data->muiCurrentLogicCount : kLogicStackDepth;
}

}  // namespace

GLLogicMgrBC::GLLogicMgrBC()
    : mpUpdateFirst(nullptr),
      mpUpdateLast(nullptr),
      muiUpdateCount(0),
      mpPostLogic(nullptr),
      muiPostLogicCount(0),
      muiPostLogicCapacity(0),
      muiCurrentQueue(0),
      muiQueueBoundLogged(0),
      muiFrameCounter(0) {
    // The position here is the index into both mapAPI and mapAPIStruct, so moving an entry changes
    // what each index means. A list shorter than kAPICount would leave null pointers that the
    // loops below dereference.
    GLBaseAPI* const order[kAPICount] = {
        &mAPIGameObj,
        &mAPIDebug,
        &mAPIInput,
        &mAPILogic,
        &mAPIHUD,
        &mAPICamera,
        &mAPIPhysic,
        &mAPIAudio,
        &mAPI3dObj,
        &mAPIUtil,
        &mAPIString,
        &mAPIEmitter,
        &mAPIPackage,
        &mAPIEnvironment,
        &mAPINavMesh,
        &mAPIResource,
        &mAPIEngine,
        &mAPIWindows,
        &mAPIXBOX360,
        &mAPIGraphics,
        &mAPILight,
        &mAPISaveGame,
        &mAPIMovie,
        &mAPINetwork,
        &mAPIWII,
        &mAPIOnline,
        &mAPIBSpline,
        &mAPIZone,
        &mAPICurve,
        &mAPISoftBody,
        &mAPIMoveRecognition,
        &mAPIAnimation,
        &mAPIDataMining,
        &mAPIContent,
        &mAPIPS3,
        &mAPICutscene,
        &mAPI3DS};
    for (uint32_t i = 0; i < kAPICount; ++i) {
        mapAPI[i] = order[i];
        mapAPIStruct[i] = order[i]->GetAPIStruct();
    }
    // A separate pass, so both tables are complete before the first Init runs.
    for (uint32_t i = 0; i < kAPICount; ++i) mapAPI[i]->Init();

    mpPostLogic = new (std::nothrow) PostLogicEntry[kPostLogicInitial];
    // If the allocation failed the capacity stays 0, and the first AddPostLogicUpdate tries again
    // with 32 entries.
    if (mpPostLogic != nullptr) muiPostLogicCapacity = kPostLogicInitial;

    GLLogicInstance::StaticInit();
    GLParamBlock::StaticInit();
    GLPostedMessage::StaticInit();
    GLPostedDelayedMessage::StaticInit();

    // The list pointer is kept per thread, so this affects only the thread that constructs the
    // manager.
    SetThreadDelayedList(&mDelayed);
}

GLLogicMgrBC::~GLLogicMgrBC() {
    // Clears the pointer only while it still refers to this manager's list, so a list set by
    // someone else is left in place.
    if (GetThreadDelayedList() == &mDelayed) SetThreadDelayedList(nullptr);
    // Queued messages are not delivered; their storage is returned.
    for (GLMessageList& list : mQueues) {
        while (GLPostedMessage* message = list.PopFront()) delete message;
    }
    while (GLPostedMessage* message = mDelayed.PopFront()) delete message;
    // The list does not own its instances: they are dropped from it, not deleted.
    mpUpdateFirst = mpUpdateLast = nullptr;
    muiUpdateCount = 0;
    delete[] mpPostLogic;
    mpPostLogic = nullptr;
    muiPostLogicCount = muiPostLogicCapacity = 0;
}

void GLLogicMgrBC::Register(GLLogicInstance* instance) {
    Lock lock(mUpdateLock);
    // Read before the instance's own Register call so that it tells whether the instance was
    // already linked. Linking it twice would break the list and the count.
    const bool wasRegistered = (instance->GetFlags() & kLogicFlag_Registered) != 0;
    instance->Register();
    if (wasRegistered) return;
    instance->SetNext(nullptr);
    instance->SetPrev(mpUpdateLast);
    if (mpUpdateLast != nullptr) mpUpdateLast->SetNext(instance);
    else mpUpdateFirst = instance;
    mpUpdateLast = instance;
    ++muiUpdateCount;
}

void GLLogicMgrBC::Unregister(GLLogicInstance* instance, bool defer) {
    Lock lock(mUpdateLock);
    const bool wasRegistered = (instance->GetFlags() & kLogicFlag_Registered) != 0;
    instance->Unregister(defer);
    // An instance that was not on the list must not be unlinked, as its null neighbours would
    // reset both ends of the list.
    if (wasRegistered) UnlinkInstance(instance);
}

// The caller holds mUpdateLock and has made sure the instance is linked. A missing neighbour means
// the instance is at that end, so the list's first or last pointer moves instead.
void GLLogicMgrBC::UnlinkInstance(GLLogicInstance* instance) {
    if (instance->GetPrev() != nullptr) instance->GetPrev()->SetNext(instance->GetNext());
    else mpUpdateFirst = instance->GetNext();
    if (instance->GetNext() != nullptr) instance->GetNext()->SetPrev(instance->GetPrev());
    else mpUpdateLast = instance->GetPrev();
    instance->SetNext(nullptr);
    instance->SetPrev(nullptr);
    --muiUpdateCount;
}

// Marks the running logic as having a transition to handle and puts it on the update list if its
// object is able to run.
void GLLogicMgrBC::NotifyObjStateChange() {
    GLLogicInstance* instance = GetCurrentLogicInstance();
    if (instance == nullptr) {
        VK_LOG("logic", "NotifyObjStateChange without a running logic, ignored");
        return;
    }
    // A module is driven by the instance that owns it, so the mark goes to the outermost owner; a
    // module inside a module climbs two steps.
    while (instance->GetLogicObj() != nullptr && instance->GetLogicObj()->IsModule() &&
           instance->GetOwnerInstance() != nullptr) {
        instance = instance->GetOwnerInstance();
    }
    Lock lock(mUpdateLock);
    // Set before the checks below, so the mark remains even when the instance is not registered
    // now.
    instance->SetFlagBits(kLogicFlag_TransitionPending);
    const uint32_t flags = instance->GetFlags();
    if ((flags & (kLogicFlag_Registered | kLogicFlag_Destructing)) != 0) return;
    GOGameObj* owner = instance->GetOwner();
    if (owner == nullptr) return;
    const uint32_t objFlags = owner->GetFlags();
    if ((objFlags & kObjRuns) != kObjRuns) return;
    // Register takes mUpdateLock again on the same thread, so this lock has to allow nested
    // locking.
    Register(instance);
}

void GLLogicMgrBC::PushLogicInstance(GLLogicInstance* instance) {
    MTThreadData* data = ThreadData();
    if (data == nullptr) return;
    // The count goes on counting past a full stack, so that the pop of an unrecorded push is
    // balanced and leaves the recorded entries (and the sender) intact.
    if (data->muiCurrentLogicCount < kLogicStackDepth) {
        data->mapCurrentLogic[data->muiCurrentLogicCount] = instance;
    } else {
        VK_LOG("logic", "current-logic stack full (%u): push of %p not recorded", data->muiCurrentLogicCount,
               static_cast<void*>(instance));
    }
    ++data->muiCurrentLogicCount;
}

void GLLogicMgrBC::PopLogicInstance() {
    MTThreadData* data = ThreadData();
    if (data == nullptr) return;
    if (data->muiCurrentLogicCount == 0) {
        VK_LOG("logic", "current-logic stack empty: pop ignored");
        return;
    }
    --data->muiCurrentLogicCount;
}

// Counts pushes that were not recorded too, so the result can exceed kLogicStackDepth.
uint32_t GLLogicMgrBC::GetLogicStackDepth() {
    const MTThreadData* data = ThreadData();
    return data != nullptr ? data->muiCurrentLogicCount : 0;
}

// Once the stack has overflowed this is the last recorded instance, not the one pushed last.
GLLogicInstance* GLLogicMgrBC::GetCurrentLogicInstance() {
    const MTThreadData* data = ThreadData();
    if (data == nullptr || data->muiCurrentLogicCount == 0) return nullptr;
    return data->mapCurrentLogic[Recorded(data) - 1];
}

// The bottom entry is the outermost logic on this thread, however deep the nested calls have gone.
GLLogicInstance* GLLogicMgrBC::GetFirstLogicInstance() {
    const MTThreadData* data = ThreadData();
    return data != nullptr && data->muiCurrentLogicCount != 0 ? data->mapCurrentLogic[0] : nullptr;
}

GLMessageList* GLLogicMgrBC::GetThreadDelayedList() {
    const MTThreadData* data = ThreadData();
    return data != nullptr ? static_cast<GLMessageList*>(data->mpDelayedMessageList) : nullptr;
}

void GLLogicMgrBC::SetThreadDelayedList(GLMessageList* list) {
    if (MTThreadData* data = ThreadData()) data->mpDelayedMessageList = list;
}

PKPackage* GLLogicMgrBC::GetPackageOf(const GOGameObj* object) {
    if (object == nullptr || gpPackageMgrPtr == nullptr) return nullptr;
    return gpPackageMgrPtr->GetPackage(object->GetPackageIndex());
}

PKPackage* GLLogicMgrBC::GetPackageOf(const GLLogicInstance* instance) {
    return instance != nullptr ? GetPackageOf(instance->GetOwner()) : nullptr;
}

bool GLLogicMgrBC::IsPackageLoading(const PKPackage* package) {
    return package != nullptr && (package->GetStateFlags() & kPackageState_Loading) != 0;
}

// Judged by the outermost logic, so nested calls into objects of other packages do not change the
// answer. The main package never counts.
bool GLLogicMgrBC::IsInPackageLoadingThread() {
    const PKPackage* package = GetPackageOf(GetFirstLogicInstance());
    return package != nullptr && package->GetIndex() != PKPackageMgrBC::kMainPackage && IsPackageLoading(package);
}

// The sender is the entry below the top: with A pushed and then B, B is current and A's owner is
// returned. A single entry has no sender and gives the invalid handle.
GameObjHandle GLLogicMgrBC::GetSender() {
    const MTThreadData* data = ThreadData();
    GLLogicInstance* sender = data != nullptr && Recorded(data) >= 2 ? data->mapCurrentLogic[Recorded(data) - 2] : nullptr;
    if (sender == nullptr || sender->GetOwner() == nullptr) return kInvalidGameObjHandle;
    return sender->GetOwner()->GetHandle();
}

void GLLogicMgrBC::AddPostLogicUpdate(GLLogicInstance* instance, float dt) {
    Lock lock(mPostLogicLock);
    if (muiPostLogicCount == muiPostLogicCapacity) {
        const uint32_t capacity = muiPostLogicCapacity + kPostLogicGrowth;
        auto* grown = new (std::nothrow) PostLogicEntry[capacity];
        if (grown == nullptr) {
            VK_LOG("logic", "post-logic list cannot grow past %u entries, update dropped", muiPostLogicCapacity);
            return;
        }
        // Copied before the old array is freed. If the larger array cannot be allocated, the old
        // one stays in use and only the new entry is lost.
        for (uint32_t i = 0; i < muiPostLogicCount; ++i) grown[i] = mpPostLogic[i];
        delete[] mpPostLogic;
        mpPostLogic = grown;
        muiPostLogicCapacity = capacity;
    }
    mpPostLogic[muiPostLogicCount++] = {instance, dt};
}

// Count and array are read again on each turn, so an entry added by a callback still runs in this
// pass, even if the array was moved to grow. Instances are held as plain pointers and must stay
// alive until the pass is over.
void GLLogicMgrBC::ProcessPostLogicUpdates() {
    VK_LOG("passes", "GLLogicMgrBC::ProcessPostLogicUpdates");
    for (uint32_t i = 0; i < muiPostLogicCount; ++i) {
        mpPostLogic[i].pInstance->UpdatePostLogicState(mpPostLogic[i].fDt);
    }
    muiPostLogicCount = 0;
}

// Checks that the back links, registered flags, last pointer and count of the update list agree,
// then checks the message lists. The inner scope releases mUpdateLock before mMessageLock is
// taken, so the two are not held together here.
bool GLLogicMgrBC::Validate() const {
    {
        Lock lock(mUpdateLock);
        uint32_t count = 0;
        const GLLogicInstance* prev = nullptr;
        for (const GLLogicInstance* it = mpUpdateFirst; it != nullptr; it = it->GetNext()) {
            if (it->GetPrev() != prev || (it->GetFlags() & kLogicFlag_Registered) == 0) return false;
            // Also ends the walk if the links form a loop.
            if (++count > muiUpdateCount) return false;
            prev = it;
        }
        if (prev != mpUpdateLast || count != muiUpdateCount) return false;
    }
    Lock lock(mMessageLock);
    for (const GLMessageList& list : mQueues) {
        if (!list.Validate()) return false;
    }
    return mDelayed.Validate() && muiCurrentQueue < kQueueCount;
}
