// GOGameObjMgrBC: construction, type and active lists, names, copies, memory blocks and the
// post-physics animation list.
#include "Engine/GameObj/GOGameObjMgrBC.h"

#include <new>

#include "BaseUtils/BUScopedLock.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Procedural/ANProcedural.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOAutoDeactivationMgr.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/GameObj/GOZone.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZRefResourceArray.h"
#include "Platform/Os/Log.h"

// Keeps the engine's game objects in one linked list per type, with a slot array mirroring its
// order, and the registered ones also in an active list per type. Around these it maps name CRCs
// to handles, copies objects, lends memory blocks to logic code and runs animation after physics.
// Objects pass between the type lists and their package, which takes them back when it is
// unregistered. Names, memory blocks, requests and post-physics slots each have their own lock,
// while the list functions take none. The constructor sets up the object classes before any object
// is made, and the destructor frees whatever is still listed.
GOGameObjMgrBC::GOGameObjMgrBC()
    : maTypeLists{},
      mapActive{},
      mNames(kNameBuckets),
      mpMemoryBlocks(nullptr),
      mapPostPhysic{},
      mpAutoDeactivationMgr(nullptr),
      muiActivationCount(0),
      muiKillWrite(0),
      mauiKillCount{0, 0},
      mbInKillPass(false) {
    ANProcedural::spfnObjectPostPhysic = &GOGameObjMgrBC::ObjectPostPhysic;
    // The pools of the other object kinds are made here as those kinds join the engine.
    GOCamera::StaticInit();
    GOGameObj::StaticInit();
    GOLight::StaticInit();
    GOZone::StaticInit();
    GOSpline::StaticInit();
    GO3dObj::StaticInit();
    GOTimer::StaticInit();
    RZRefResourceArray::SetFindObjectArray(&GOGameObj::FindRefArrayByCRC);
    mpAutoDeactivationMgr = new (std::nothrow) GOAutoDeactivationMgr;
    if (!mpAutoDeactivationMgr) VK_LOG("gameobj", "no memory for the auto-deactivation manager");
}

GOGameObjMgrBC::~GOGameObjMgrBC() {
    // The hook is cleared only while it still points here, so a function installed by someone else
    // since then survives.
    if (ANProcedural::spfnObjectPostPhysic == &GOGameObjMgrBC::ObjectPostPhysic) ANProcedural::spfnObjectPostPhysic = nullptr;
    RZRefResourceArray::SetFindObjectArray(nullptr);
    delete mpAutoDeactivationMgr;
    mpAutoDeactivationMgr = nullptr;
    {
        // Blocks go before the objects because FreeBlock lowers the block count of the owner,
        // which must still exist.
        BUScopedLock<BUCriticalSection> lock(mMemoryLock);
        while (mpMemoryBlocks) FreeBlock(mpMemoryBlocks);
    }
    for (TypeList& list : maTypeLists) {
        // Takes the head until the list is empty. Each object is unlinked before its delete, so
        // the next head never points back to freed memory.
        while (GOGameObj* obj = list.pHead) {
            obj->SetActiveFlags(false, false);
            obj->Free();
            RemoveFromTypeList(obj);
            obj->RemoveFlags(kGOFlag_InGOMgrList);
            delete obj;
        }
    }
}

// --- Lists ---

bool GOGameObjMgrBC::HasTypeList(const GOGameObj* obj) {
    // The type index selects an entry in the per-type arrays, so a type outside this range must
    // never reach the list functions.
    if (obj->GetType() >= kGOType_GameObj && obj->GetType() < kGOType_Any) return true;
    VK_LOG("gameobj", "object 0x%08X has type %u, which has no list", obj->GetConstructorIdentifier(),
           unsigned(obj->GetType()));
    return false;
}

// Adds at the tail of both the linked list and the slot array, so the two hold the same order,
// which Validate checks. The object must not be in a list already, as its links are overwritten.
void GOGameObjMgrBC::AppendToTypeList(GOGameObj* obj) {
    TypeList& list = maTypeLists[obj->GetTypeIndex()];
    obj->mpPrev = list.pTail;
    obj->mpNext = nullptr;
    if (list.pTail) list.pTail->mpNext = obj;
    else list.pHead = obj;
    list.pTail = obj;
    ++list.uiCount;
    obj->muiListSlot = uint32_t(list.aSlots.size());
    list.aSlots.push_back(obj);
    // The stamp changes on every append and removal, which lets a reader that remembers it notice
    // that the list has changed.
    ++muiTypeListStamp;
}

// Expects an object that is in its type list: the neighbour links and muiListSlot are used without
// a test.
void GOGameObjMgrBC::RemoveFromTypeList(GOGameObj* obj) {
    TypeList& list = maTypeLists[obj->GetTypeIndex()];
    if (obj->mpPrev) obj->mpPrev->mpNext = obj->mpNext;
    else list.pHead = obj->mpNext;
    if (obj->mpNext) obj->mpNext->mpPrev = obj->mpPrev;
    else list.pTail = obj->mpPrev;
    obj->mpNext = obj->mpPrev = nullptr;
    --list.uiCount;
    // The slot is emptied, not erased, so the slot numbers kept by the other objects stay right.
    list.aSlots[obj->muiListSlot] = nullptr;
    ++muiTypeListStamp;
    if (list.uiCount == 0) {
        // Holes are squeezed out only when they outnumber the objects in an array of 64 slots or
        // more: 100 slots with 49 objects are compacted, with 50 they are not. This spreads the
        // cost over many removals.
        list.aSlots.clear();
    } else if (list.aSlots.size() >= 64 && list.aSlots.size() > 2 * size_t(list.uiCount)) {
        // Compacting in place works because n never passes the slot being read; each moved object
        // learns its new slot number.
        uint32_t n = 0;
        for (GOGameObj* o : list.aSlots) {
            if (o == nullptr) continue;
            o->muiListSlot = n;
            list.aSlots[n++] = o;
        }
        list.aSlots.resize(n);
    }
}

void GOGameObjMgrBC::Register(GOGameObj* obj) {
    if (!obj || !HasTypeList(obj)) return;
    AppendToTypeList(obj);
    // An object already running when it arrives registers itself here; the others are only listed.
    if (obj->IsRunning()) obj->Register();
    obj->SetInGOMgrList(true);
}

void GOGameObjMgrBC::RegisterActive(GOGameObj* obj) {
    GOGameObj*& head = mapActive[obj->GetTypeIndex()];
    // Only the head has no predecessor, so it needs its own test. Together the two conditions
    // catch an object already listed and make a repeated call harmless.
    if (head == obj || obj->mpPrevActive) return;
    obj->mpPrevActive = nullptr;
    obj->mpNextActive = head;
    if (head) head->mpPrevActive = obj;
    head = obj;
}

void GOGameObjMgrBC::UnregisterActive(GOGameObj* obj) {
    GOGameObj*& head = mapActive[obj->GetTypeIndex()];
    // The same membership test as in RegisterActive, reversed: an object that is not listed is
    // left alone.
    if (head != obj && !obj->mpPrevActive) return;
    if (obj->mpPrevActive) obj->mpPrevActive->mpNextActive = obj->mpNextActive;
    else head = obj->mpNextActive;
    if (obj->mpNextActive) obj->mpNextActive->mpPrevActive = obj->mpPrevActive;
    // Both links must be cleared, since a leftover mpPrevActive would make RegisterActive take the
    // object for a listed one.
    obj->mpNextActive = obj->mpPrevActive = nullptr;
}

void GOGameObjMgrBC::UnregisterAllPackageObjs(PKPackage* package) {
    if (!package) return;
    unsigned index = package->GetIndex();
    for (TypeList& list : maTypeLists) {
        for (GOGameObj* obj = list.pHead; obj;) {
            // The successor is saved first because RemoveFromTypeList clears the object's links.
            GOGameObj* next = obj->mpNext;
            if (obj->GetPackageIndex() == index) {
                RemoveFromTypeList(obj);
                obj->SetInGOMgrList(false);
                if (obj->IsRunning()) obj->Unregister();
                // A looping cue placed in the level ends with it.
                obj->FinishAllCues(true);
                package->AddGameObj(obj);
            }
            obj = next;
        }
    }
    BUScopedLock<BUCriticalSection> lock(mRequestLock);
    for (uint32_t a = 0; a < 2; ++a) {
        // Drops the package's kill requests by moving the rest forward in order; entries already
        // empty are kept. With A of this package, B of another and an empty entry, the array
        // becomes B, empty, and its length goes from 3 to 2.
        uint32_t kept = 0;
        for (uint32_t i = 0; i < mauiKillCount[a]; ++i) {
            GOGameObj* obj = mapKill[a][i];
            if (!obj || obj->GetPackageIndex() != index) mapKill[a][kept++] = obj;
        }
        // The array being processed keeps its length (its pass reads up to it); dropped
        // entries become empty there.
        if (mbInKillPass && a != muiKillWrite) {
            // In the same example during a kill pass the length stays 3 and the third entry is set
            // to null.
            for (uint32_t i = kept; i < mauiKillCount[a]; ++i) mapKill[a][i] = nullptr;
        } else {
            mauiKillCount[a] = kept;
        }
    }
}

// An object is paused when pauseBits shares a bit with its own mask and resumed otherwise: bits 1
// against mask 2 give 0 and resume it. Passing 0 resumes every listed object of the package.
void GOGameObjMgrBC::PauseAllPackageObjs(unsigned packageIndex, unsigned pauseBits) {
    for (TypeList& list : maTypeLists)
        for (GOGameObj* obj = list.pHead; obj; obj = obj->mpNext)
            if (obj->GetPackageIndex() == packageIndex) obj->SetPackagePaused((pauseBits & obj->GetPauseMask()) != 0);
}

// --- Names ---

void GOGameObjMgrBC::SetObjectHandle(unsigned type, unsigned crc, GameObjHandle handle) {
    (void)type;
    // The table is keyed by the CRC alone, so objects of different types with the same CRC compete
    // for one entry.
    BUScopedLock<BUCriticalSection> lock(mNameLock);
    if (!mNames.Set(crc, handle)) VK_LOG("gameobj", "name 0x%08X: no memory for the entry", crc);
}

GameObjHandle GOGameObjMgrBC::FindGameObjFromCRC(GameObjectTypes_e type, unsigned crc, bool check) {
    GameObjHandle h = kInvalidGameObjHandle;
    if (!mNames.Find(crc, &h)) return kInvalidGameObjHandle;
    // With check set, the handle must also resolve to an object of the wanted type; without it the
    // stored handle is returned untested.
    if (check && !GetObj(h, nullptr, nullptr, type)) return kInvalidGameObjHandle;
    return h;
}

GameObjHandle GOGameObjMgrBC::RemoveGameObjCRCEntry(unsigned type, unsigned crc) {
    (void)type;
    BUScopedLock<BUCriticalSection> lock(mNameLock);
    GameObjHandle h = kInvalidGameObjHandle;
    return mNames.Remove(crc, &h) ? h : kInvalidGameObjHandle;
}

// Removes the name only while it still belongs to the given handle, so an object that goes away
// cannot erase an entry since taken by another. Find and Remove share one lock to keep that true
// between them.
bool GOGameObjMgrBC::RemoveGameObjCRCEntryOf(unsigned crc, GameObjHandle handle) {
    BUScopedLock<BUCriticalSection> lock(mNameLock);
    GameObjHandle h = kInvalidGameObjHandle;
    if (!mNames.Find(crc, &h) || h != handle) return false;
    return mNames.Remove(crc);
}

// --- Copies ---

GOGameObj* GOGameObjMgrBC::Copy(GOGameObj* source, void* logicCopyContext, unsigned packageIndex, bool init,
                                bool copyFlag) {
    if (!source) return nullptr;
    PKPackage* package = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(packageIndex) : nullptr;
    if (!package) {
        VK_LOG("gameobj", "copy of 0x%08X refused: package %u does not exist", source->GetConstructorIdentifier(),
               packageIndex);
        return nullptr;
    }
    GOGameObj* copy = source->Copy(logicCopyContext, copyFlag, packageIndex, nullptr);
    if (!copy) return nullptr;
    // A copy without a type list could be neither listed nor found, so it is destroyed here,
    // before anything refers to it.
    if (!HasTypeList(copy)) {
        delete copy;
        return nullptr;
    }
    uint32_t packageState = package->GetStateFlags();
    // Copies for an active package enter the manager's lists at once; otherwise the package holds
    // the copy, as it does its own objects while they are not listed.
    if (packageState & kPackageState_Active) {
        AppendToTypeList(copy);
        copy->SetInGOMgrList(true);
    } else {
        package->AddGameObj(copy);
    }
    uint32_t f = source->GetFlags();
    // The source's active and in-range state is applied after the copy has been placed in a list
    // or package.
    copy->SetActiveFlags((f & kGOFlag_Active) != 0, (f & kGOFlag_InRange) != 0);
    if (init) {
        copy->Init();
        // While the package is still loading, PostInit is not called here.
        if (!(packageState & kPackageState_Loading)) copy->PostInit();
    }
    return copy;
}

// --- Memory for logic code ---

uint32_t GOGameObjMgrBC::MemoryAlloc(unsigned size, MemoryHeaps_e heap) {
    // The block belongs to the object whose logic is running now. Called outside logic code, or
    // with size 0, this returns 0, which stands for failure throughout.
    GLLogicInstance* logic = GLLogicMgrBC::GetCurrentLogicInstance();
    GOGameObj* owner = logic ? logic->GetOwner() : nullptr;
    if (!owner || size == 0) return 0;
    MemoryBlock* block = new (std::nothrow) MemoryBlock;
    if (!block) return 0;
    block->pData = MMGlobalAlloc(size, 16, heap);
    if (!block->pData) {
        delete block;
        VK_LOG("gameobj", "MemoryAlloc(%u): no memory", size);
        return 0;
    }
    block->uiSize = size;
    block->pOwner = owner;
    BUScopedLock<BUCriticalSection> lock(mMemoryLock);
    block->uiHandle = mMemoryHandles.Add(block);
    if (block->uiHandle == 0) {
        // The block was never linked or counted, so the lock can be dropped before the memory is
        // given back.
        lock.Release();
        MMGlobalFree(block->pData);
        delete block;
        VK_LOG("gameobj", "MemoryAlloc(%u): all %u blocks are in use", size, kMemoryBlockSlots);
        return 0;
    }
    // Count, list and handle change under one lock, so no other thread finds a block that is only
    // half entered.
    owner->AddMemoryBlockCount(1);
    block->pNext = mpMemoryBlocks;
    mpMemoryBlocks = block;
    return block->uiHandle;
}

// The caller must hold mMemoryLock. Walking by the address of the link makes removing the head the
// same as removing any other block.
void GOGameObjMgrBC::FreeBlock(MemoryBlock* block) {
    MemoryBlock** link = &mpMemoryBlocks;
    while (*link && *link != block) link = &(*link)->pNext;
    if (*link) *link = block->pNext;
    if (block->pOwner) block->pOwner->AddMemoryBlockCount(-1);
    mMemoryHandles.Remove(block->uiHandle);
    MMGlobalFree(block->pData);
    delete block;
}

void GOGameObjMgrBC::MemoryFree(uint32_t handle) {
    BUScopedLock<BUCriticalSection> lock(mMemoryLock);
    // A handle that no longer resolves is ignored, so freeing twice does nothing the second time.
    if (MemoryBlock* block = mMemoryHandles.Get(handle)) FreeBlock(block);
}

// The lock covers only the lookup: the returned pointer is good until the block is freed, and
// nothing here holds off a free on another thread.
void* GOGameObjMgrBC::MemoryGetData(uint32_t handle) {
    BUScopedLock<BUCriticalSection> lock(mMemoryLock);
    MemoryBlock* block = mMemoryHandles.Get(handle);
    return block ? block->pData : nullptr;
}

uint32_t GOGameObjMgrBC::MemoryGetSize(uint32_t handle) {
    BUScopedLock<BUCriticalSection> lock(mMemoryLock);
    MemoryBlock* block = mMemoryHandles.Get(handle);
    return block ? block->uiSize : 0;
}

void GOGameObjMgrBC::MemoryChangeOwner(uint32_t handle, GOGameObj* newOwner) {
    BUScopedLock<BUCriticalSection> lock(mMemoryLock);
    MemoryBlock* block = mMemoryHandles.Get(handle);
    // Giving a block to its present owner changes nothing, and a null owner is refused, so a block
    // always keeps an object to be counted on.
    if (!block || !newOwner || block->pOwner == newOwner) return;
    if (block->pOwner) block->pOwner->AddMemoryBlockCount(-1);
    block->pOwner = newOwner;
    newOwner->AddMemoryBlockCount(1);
}

void GOGameObjMgrBC::MemoryFreeFromGameObject(GOGameObj* obj) {
    BUScopedLock<BUCriticalSection> lock(mMemoryLock);
    for (MemoryBlock* block = mpMemoryBlocks; block;) {
        // Saved before FreeBlock deletes the block together with its link.
        MemoryBlock* next = block->pNext;
        if (block->pOwner == obj) FreeBlock(block);
        block = next;
    }
}

uint32_t GOGameObjMgrBC::GetMemoryBlockCount() {
    BUScopedLock<BUCriticalSection> lock(mMemoryLock);
    // Blocks in use are derived from the free handles, so there is no second counter to keep in
    // step.
    return kMemoryBlockSlots - mMemoryHandles.GetFreeCount();
}

// --- Post-physics animation ---

bool GOGameObjMgrBC::AddPostPhysicAnim(GO3dObjBC* obj) {
    BUScopedLock<BUCriticalSection> lock(mPostPhysicLock);
    for (GO3dObjBC*& slot : mapPostPhysic) {
        // Used slots are packed at the front, so the first empty one proves the object is not
        // listed. Adding it again counts as success; false means that all slots are taken.
        if (slot == obj) return true;
        if (!slot) {
            slot = obj;
            return true;
        }
    }
    return false;
}

bool GOGameObjMgrBC::RemovePostPhysicAnim(GO3dObjBC* obj) {
    BUScopedLock<BUCriticalSection> lock(mPostPhysicLock);
    for (uint32_t i = 0; i < kPostPhysicSlots && mapPostPhysic[i]; ++i) {
        if (mapPostPhysic[i] != obj) continue;
        // Later entries move down one place, so A, B, C without B becomes A, C. A gap would hide
        // the entries after it, as the loops stop at the first empty slot.
        for (uint32_t j = i; j + 1 < kPostPhysicSlots; ++j) mapPostPhysic[j] = mapPostPhysic[j + 1];
        mapPostPhysic[kPostPhysicSlots - 1] = nullptr;
        return true;
    }
    return false;
}

GO3dObjBC* GOGameObjMgrBC::GetPostPhysicAnim(uint32_t i) {
    BUScopedLock<BUCriticalSection> lock(mPostPhysicLock);
    return i < kPostPhysicSlots ? mapPostPhysic[i] : nullptr;
}

void GOGameObjMgrBC::UpdatePostPhysicAnim(float dt) {
    VK_LOG("passes", "GOGameObjMgrBC::UpdatePostPhysicAnim %.9g", dt);
    // A copy: a post-physics update may take its object off the list.
    GO3dObjBC* list[kPostPhysicSlots] = {};
    {
        BUScopedLock<BUCriticalSection> lock(mPostPhysicLock);
        for (uint32_t i = 0; i < kPostPhysicSlots; ++i) list[i] = mapPostPhysic[i];
    }
    constexpr uint32_t kRunMask = kGOFlag_Running | kGOFlag_AnyPause | kGOFlag_Dying;
    // The updates run without the lock, so they may add or remove objects; such changes take
    // effect in the next call.
    for (uint32_t i = 0; i < kPostPhysicSlots && list[i]; ++i) {
        GO3dObj* obj = list[i];
        ANAnimationHandler* handler = obj->GetAnimHandler();
        if (!handler) continue;
        // Masking all three flags and comparing with Running alone demands an object that runs and
        // is neither paused nor dying. The handler's pause override lets it through in the other
        // cases too.
        if ((obj->GetFlags() & kRunMask) != kGOFlag_Running && !handler->uiPauseOverride) continue;
        VK_LOG("gameobj", "post-physics animation of 0x%08X", obj->GetConstructorIdentifier());
        handler->PostPhysicUpdate(dt);
    }
}

bool GOGameObjMgrBC::ObjectPostPhysic(ANAnimationHandler* handler, bool add) {
    if (!handler || !gpGameObjMgrPtr) return false;
    GO3dObj* obj = nullptr;
    // A handler is matched to its object by searching the listed 3D objects, so one whose object
    // is still held by its package is not found and gives false.
    for (GOGameObj* o = gpGameObjMgrPtr->maTypeLists[GOTypeIndex(kGOType_3dObj)].pHead; o && !obj; o = o->mpNext) {
        if (static_cast<GO3dObj*>(o)->GetAnimHandler() == handler) obj = static_cast<GO3dObj*>(o);
    }
    if (!obj) return false;
    return add ? gpGameObjMgrPtr->AddPostPhysicAnim(obj) : gpGameObjMgrPtr->RemovePostPhysicAnim(obj);
}

// --- Checks ---

float GOGameObjMgrBC::PackageTimeScale(unsigned packageIndex) {
    // A scale of 1 leaves time unchanged, so objects without a valid package run at normal speed.
    if (packageIndex >= kMaxPackageIndex || !gpPackageMgrPtr) return 1.0f;
    PKPackage* package = gpPackageMgrPtr->GetPackage(packageIndex);
    return package ? package->GetTimeScale() : 1.0f;
}

bool GOGameObjMgrBC::Validate() const {
    for (uint32_t t = 0; t < kGOTypeCount; ++t) {
        const TypeList& list = maTypeLists[t];
        uint32_t n = 0;
        const GOGameObj* prev = nullptr;
        for (const GOGameObj* o = list.pHead; o; o = o->mpNext) {
            if (o->mpPrev != prev || o->GetTypeIndex() != t || !(o->GetFlags() & kGOFlag_InGOMgrList)) return false;
            // The count also bounds the walk: a list linked into a ring would never end, but fails
            // here once it exceeds uiCount.
            if (++n > list.uiCount) return false;
            prev = o;
        }
        if (prev != list.pTail || n != list.uiCount) return false;
        // The slot array holds the same objects in the same order.
        const GOGameObj* o = list.pHead;
        for (uint32_t i = 0; i < list.aSlots.size(); ++i) {
            if (list.aSlots[i] == nullptr) continue;
            // Empty slots are skipped, so the filled ones must match the linked list one by one;
            // objects left over afterwards fail the test below.
            if (list.aSlots[i] != o || o->muiListSlot != i) return false;
            o = o->mpNext;
        }
        if (o != nullptr) return false;
        prev = nullptr;
        n = 0;
        for (const GOGameObj* o = mapActive[t]; o; o = o->mpNextActive) {
            uint32_t f = o->GetFlags();
            if (o->mpPrevActive != prev || o->GetTypeIndex() != t) return false;
            // An active object must be registered and in the manager's list as well, which is why
            // uiCount bounds this walk too.
            if (!(f & kGOFlag_Registered) || !(f & kGOFlag_InGOMgrList)) return false;
            if (++n > list.uiCount) return false;
            prev = o;
        }
    }
    auto* self = const_cast<GOGameObjMgrBC*>(this);
    BUScopedLock<BUCriticalSection> lock(self->mRequestLock);
    // The counts are tested before the loop below uses one of them as an array bound.
    if (muiActivationCount > kMaxRequests || mauiKillCount[0] > kMaxRequests || mauiKillCount[1] > kMaxRequests)
        return false;
    for (uint32_t i = 0; i < muiActivationCount; ++i) {
        const GOGameObj* o = maActivation[i].pObject;
        if (!o) continue;
        // Exactly one request flag must be set, the one matching the queued entry: an object
        // flagged for both activation and deactivation fails.
        uint32_t want = (maActivation[i].uiWord & kGORequest_Activate) ? kGOFlag_ActivatePending : kGOFlag_DeactivatePending;
        if ((o->GetFlags() & kGOFlag_AnyRequest) != want) return false;
    }
    return sHandles.Validate();
}
