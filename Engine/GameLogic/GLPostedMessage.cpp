// Posted messages: payload copies, delivery and the stall rule.
#include "Engine/GameLogic/GLPostedMessage.h"

#include <cstring>
#include <new>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Os/Log.h"

namespace {

// Carries a message from its posting to a later delivery. Build copies query and payload into one
// allocation and raises the pending count of the sender's object; Send or ReleaseSender lowers
// that count again. ShouldStall tells whether delivery has to wait for the sender's package, and
// must be asked before the sender is released, because it starts from the sender's handle.
BUPool<GLPostedMessage, 16> sMessagePool;

// Rounded up to a multiple of 16 so the payload behind the query keeps the alignment of the block:
// a record of 72 bytes would take 80.
constexpr size_t kQueryBytes = (sizeof(GetObjParams) + 15) & ~size_t(15);

// Package state flags read by the stall rule.
constexpr uint32_t kPackageActive = kPackageState_Active;
constexpr uint32_t kPackageUnloadRequested = kPackageState_UnloadRequested;
constexpr uint32_t kPackageLoading = kPackageState_Loading;
constexpr uint32_t kPackageLoadDone = kPackageState_LoadFinished;

// Passing the last result as previous continues a search over several objects; includeDying
// decides whether objects being deleted still count.
GOGameObj* Resolve(GameObjHandle handle, GetObjParams* query, GOGameObj* previous, bool includeDying) {
    return GOGameObjMgrBC::GetObj(handle, query, previous, kGOType_Any, false, includeDying);
}

}  // namespace

GLPostedMessage::GLPostedMessage()
    : mpNext(nullptr),
      mpPrev(nullptr),
      mhTarget(kInvalidGameObjHandle),
      mpQuery(nullptr),
      mpSender(nullptr),
      mhSenderObj(kInvalidGameObjHandle),
      muiMessage(0),
      mpData(nullptr),
      muiSize(0),
      mpBlock(nullptr) {}

GLPostedMessage::~GLPostedMessage() {
    // The query was built in place inside the block, so its destructor is called by hand and its
    // memory goes with the byte array.
    if (mpQuery != nullptr) mpQuery->~GetObjParams();
    delete[] static_cast<uint8_t*>(mpBlock);
}

void* GLPostedMessage::operator new(size_t size) { return sMessagePool.New(size); }
void GLPostedMessage::operator delete(void* p) { sMessagePool.Delete(p); }

void GLPostedMessage::StaticInit() {
    if (sMessagePool.GetTotalSlots() == 0) sMessagePool.StaticInit(512, 128);
}

bool GLPostedMessage::SelfPostWhileLeaving(GLLogicInstance* sender, GameObjHandle target) {
    GOGameObj* owner = sender != nullptr ? sender->GetOwner() : nullptr;
    if (owner == nullptr || gpPackageMgrPtr == nullptr) return false;
    // Both spellings of the sender's own object count: the reserved self handle and the object's
    // real handle.
    if (target != kGameObjHandle_Self && target != owner->GetHandle()) return false;
    const uint32_t index = owner->GetPackageIndex();
    PKPackage* package = index < PKPackageMgrBC::kMaxPackages ? gpPackageMgrPtr->GetPackage(index) : nullptr;
    if (package == nullptr) return false;
    const uint32_t state = package->GetStateFlags();
    return (state & kPackageUnloadRequested) != 0 && (state & kPackageActive) == 0;
}

bool GLPostedMessage::Build(GLLogicInstance* sender, GameObjHandle target, const GetObjParams* query,
                            uint32_t message, void* data, uint32_t size) {
    mpSender = sender;
    mhTarget = target;
    muiMessage = message;
    muiSize = size;
    // With a query, a payload of 20 bytes needs kQueryBytes + 20 and starts at kQueryBytes;
    // without one it starts at offset 0. A total of 0 allocates nothing.
    const size_t total = (query != nullptr ? kQueryBytes : 0) + size;
    uint8_t* block = nullptr;
    if (total != 0) {
        block = new (std::nothrow) uint8_t[total];
        if (block == nullptr) return false;
    }
    mpBlock = block;
    if (query != nullptr) {
        mpQuery = new (block) GetObjParams;
        *mpQuery = *query;
    }
    if (size != 0) {
        mpData = block + (query != nullptr ? kQueryBytes : 0);
        // A size without data gives the receiver a zeroed payload rather than a null pointer.
        if (data != nullptr) std::memcpy(mpData, data, size);
        else std::memset(mpData, 0, size);
    } else {
        // Nothing is copied here, so whatever the pointer refers to must still exist at delivery
        // if the receiver reads it.
        mpData = data;
    }
    GOGameObj* senderObj = sender != nullptr ? sender->GetOwner() : nullptr;
    if (senderObj != nullptr) {
        senderObj->IncPendingMessageCount();
        mhSenderObj = senderObj->GetHandle();
    }
    return true;
}

void GLPostedMessage::ReleaseSender() {
    if (mhSenderObj == kInvalidGameObjHandle) return;
    // Dying objects are included, since their count must drop too. If the object is gone, the
    // sender pointer is cleared so that Send does not push a logic instance that may no longer
    // exist.
    if (GOGameObj* senderObj = Resolve(mhSenderObj, nullptr, nullptr, true)) senderObj->DecPendingMessageCount();
    else mpSender = nullptr;
    // Makes a second call do nothing, so the count is lowered only once per message.
    mhSenderObj = kInvalidGameObjHandle;
}

uint32_t GLPostedMessage::suiDeliveringSize = GLPostedMessage::kUnknownSize;

void GLPostedMessage::Send() {
    // Comes before the cancel test, so a cancelled message lowers the count too, and before the
    // push, because it may clear mpSender.
    ReleaseSender();
    if (mhTarget == kInvalidGameObjHandle) return;
    // A handler may itself cause a delivery, so the outer size is kept and put back afterwards: a
    // 16-byte message sent inside a 64-byte one leaves 64 in place again.
    const uint32_t outerSize = SwapDeliveringSize(muiSize);

    GLLogicMgrBC::PushLogicInstance(mpSender);
    if (mhTarget == kGameObjHandle_Self) {
        GOGameObj* object = mpSender != nullptr ? mpSender->GetOwner() : nullptr;
        if (object != nullptr && object->GetLogicInstance() != nullptr) {
            object->GetLogicInstance()->SendMessage(muiMessage, mpData);
        }
    } else if (mhTarget == kGameObjHandle_Held) {
        // Uses the object held in the query copied at posting time; without a query nothing is
        // sent.
        GOGameObj* object = mpQuery != nullptr ? mpQuery->mpHeldObj : nullptr;
        if (object != nullptr && object->GetLogicInstance() != nullptr) {
            object->GetLogicInstance()->SendMessage(muiMessage, mpData);
        }
    } else {
        GOGameObj* previous = nullptr;
        // Each object found is passed back in to get the next match, until null ends the walk.
        // Objects without logic are stepped over.
        while ((previous = Resolve(mhTarget, mpQuery, previous, false)) != nullptr) {
            if (GLLogicInstance* logic = previous->GetLogicInstance()) logic->SendMessage(muiMessage, mpData);
        }
    }
    SwapDeliveringSize(outerSize);
    GLLogicMgrBC::PopLogicInstance();
}

bool GLPostedMessage::ShouldStall() {
    GOGameObj* senderObj = Resolve(mhSenderObj, nullptr, nullptr, false);
    if (senderObj == nullptr) return false;
    const uint32_t index = senderObj->GetPackageIndex();
    PKPackage* package = index < PKPackageMgrBC::kMaxPackages && gpPackageMgrPtr != nullptr
                             ? gpPackageMgrPtr->GetPackage(index)
                             : nullptr;
    if (package == nullptr) return false;
    const uint32_t state = package->GetStateFlags();
    // An active package never holds its messages back.
    if ((state & kPackageActive) != 0) return false;
    // An unload request with no load under way also lets the message go; with a load still
    // running, the tests below decide.
    if ((state & kPackageUnloadRequested) != 0 && (state & kPackageLoading) == 0) return false;
    // A query, or a load not yet finished, stalls without trying the target. Only a plain handle
    // after loading is looked up.
    if (mpQuery != nullptr || (state & kPackageLoadDone) == 0) return true;
    // The lookup runs with the sender as the running logic, as in Send, so a self handle means the
    // same object in both.
    GLLogicMgrBC::PushLogicInstance(mpSender);
    const bool found = Resolve(mhTarget, nullptr, nullptr, false) != nullptr;
    GLLogicMgrBC::PopLogicInstance();
    return !found;
}
