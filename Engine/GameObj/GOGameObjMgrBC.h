// GOGameObjMgrBC: the portable part of the game object manager: type and active lists, the name
// hash, handles and queries, copies, memory blocks for logic code, the post-physics animation
// list, and the activation and kill requests.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUHandle.h"
#include "BaseUtils/Containers/BUMTHash.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/GameObj/GOGameObjHandleTable.h"
#include "Engine/GameObj/GOHeldObjList.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "Engine/Memory/MMMemoryHeaps.h"

class GO3dObj;
// The portable layer of a 3D object (one class on this platform).
using GO3dObjBC = GO3dObj;
class ANAnimationHandler;
class GOAutoDeactivationMgr;
class GOGameObj;
class GOSpline;
struct BSplineDefinition;
class GLLogicInstance;
class PKPackage;
struct GetObjParams;

// Bits of an activation request word.
enum GOActivationRequest_e : uint32_t {
    kGORequest_Activate = 0x1,     // set: activate; clear: deactivate
    kGORequest_PauseSounds = 0x2,  // a deactivation also pauses the sound cues
};

// Everything runs on the main thread unless a declaration says otherwise. Package loading
// threads create objects, take handles and enter names while the main thread runs.
class GOGameObjMgrBC {
public:
    static constexpr uint32_t kMaxRequests = 1024;
    static constexpr uint32_t kMemoryBlockSlots = 2048;
    static constexpr uint32_t kPostPhysicSlots = 16;
    static constexpr uint32_t kNameBuckets = 109;
    // Package indices at or above this name no package slot.
    static constexpr uint32_t kMaxPackageIndex = 4096;

    // Empty lists and tables, the object pool, the auto-deactivation manager.
    GOGameObjMgrBC();
    // Frees every memory block, then unregisters, frees and deletes every listed object in
    // type order, then the auto-deactivation manager.
    ~GOGameObjMgrBC();
    GOGameObjMgrBC(const GOGameObjMgrBC&) = delete;
    GOGameObjMgrBC& operator=(const GOGameObjMgrBC&) = delete;

    // --- Lists ---
    // Appends a package's object to its type list, registers it when it runs, and marks it
    // listed.
    void Register(GOGameObj* obj);
    // Pushes the object on (removes it from) the active list of its type; nothing when it is
    // already there (not there).
    void RegisterActive(GOGameObj* obj);
    void UnregisterActive(GOGameObj* obj);
    // Gives every listed object of the package back to it (unregistered, unlisted) and drops
    // them from the kill requests.
    void UnregisterAllPackageObjs(PKPackage* package);
    // Sets every listed object of the package paused when its pause mask shares a bit with
    // pauseBits, else resumes it.
    void PauseAllPackageObjs(unsigned packageIndex, unsigned pauseBits);
    GOGameObj* GetFirstObj(uint32_t typeIndex) const { return maTypeLists[typeIndex].pHead; }
    uint32_t GetObjCount(uint32_t typeIndex) const { return maTypeLists[typeIndex].uiCount; }
    // A type list as an array in list order, null where an object has left (a walk over a whole
    // list reads it without following the links from object to object); `count` entries.
    // Valid while GetTypeListStamp() is unchanged.
    GOGameObj* const* GetTypeListSlots(uint32_t typeIndex, uint32_t& count) const {
        const std::vector<GOGameObj*>& slots = maTypeLists[typeIndex].aSlots;
        count = uint32_t(slots.size());
        return slots.data();
    }
    // Moves on whenever an object enters or leaves a type list.
    uint32_t GetTypeListStamp() const { return muiTypeListStamp; }
    GOGameObj* GetFirstActive(uint32_t typeIndex) const { return mapActive[typeIndex]; }

    // --- Names (any thread) ---
    // Enters or overwrites the handle under crc: the last object registered under a name wins.
    void SetObjectHandle(unsigned type, unsigned crc, GameObjHandle handle);
    // The handle under crc (-1 when none); with check, -1 also when it names no live object,
    // or (type not kGOType_Any) an object of another type.
    GameObjHandle FindGameObjFromCRC(GameObjectTypes_e type, unsigned crc, bool check);
    // Removes crc's entry; the handle it held, -1 when none.
    GameObjHandle RemoveGameObjCRCEntry(unsigned type, unsigned crc);
    // Removes crc's entry only when it still holds handle (an object's destructor); true when
    // removed.
    bool RemoveGameObjCRCEntryOf(unsigned crc, GameObjHandle handle);
    uint32_t GetNameCount() const { return mNames.GetCount(); }

    // --- Copies ---
    // A run-time copy of source for package packageIndex, listed when that package is in the
    // scene (else held by it), with the source's active bits; Init and PostInit when asked.
    // Null (logged) for a null source, a package index that names no package, or no memory.
    GOGameObj* Copy(GOGameObj* source, void* logicCopyContext, unsigned packageIndex, bool init, bool copyFlag);

    // A run-time spline from a definition for package packageIndex (identifier -1, then 0 from
    // the definition): held by the package with Init while the package loads, else listed
    // with Init and PostInit; not activated. Null (logged) without points, for a package index
    // that names no package, or when memory runs out.
    GOSpline* CreateDynamicGOSpline(const BSplineDefinition& definition, unsigned packageIndex);

    // --- Memory for logic code ---
    // A 16-byte aligned block owned by the running logic's object. 0 without a running logic
    // object, for size 0, when no memory is left or when the table is full. Any thread.
    uint32_t MemoryAlloc(unsigned size, MemoryHeaps_e heap);
    // Frees a block; a stale handle changes nothing. Any thread.
    void MemoryFree(uint32_t handle);
    // Data and size of a block; null and 0 for a stale handle. Any thread.
    void* MemoryGetData(uint32_t handle);
    uint32_t MemoryGetSize(uint32_t handle);
    // Gives the block to another object.
    void MemoryChangeOwner(uint32_t handle, GOGameObj* newOwner);
    // Frees every block the object owns (its destructor).
    void MemoryFreeFromGameObject(GOGameObj* obj);
    uint32_t GetMemoryBlockCount();

    // --- Post-physics animation (any thread) ---
    // True when listed (or already there); false when 16 objects are listed.
    bool AddPostPhysicAnim(GO3dObjBC* obj);
    // True when it was listed; later entries move down.
    bool RemovePostPhysicAnim(GO3dObjBC* obj);
    // Main loop, right after the physics step.
    void UpdatePostPhysicAnim(float dt);
    // The procedural slots' hook: puts the object owning handler on (or takes it off) the
    // post-physics list; false when no listed 3D object owns the handler.
    static bool ObjectPostPhysic(ANAnimationHandler* handler, bool add);
    // The listed entry i (null past the end).
    GO3dObjBC* GetPostPhysicAnim(uint32_t i);

    // --- Activation and kill requests ---
    // Queues an activation (kGORequest_Activate) or deactivation for the next request pass.
    // A pending request of the same kind makes this one a no-op; one of the other kind is
    // cancelled, so the newest wins. False (logged, nothing changed) when 1,024 requests are
    // queued. Any thread.
    bool PushObjActivateRequest(GOGameObj* obj, unsigned requestWord);
    // Queues the kill of a listed object; false for an unlisted object or when 1,024 kills are
    // queued (logged). Any thread.
    bool PushObjKillRequest(GOGameObj* obj);
    // Applies the queued activations in push order, including those pushed while it runs.
    void ProcessActivationRequests();
    // Unregisters every queued object, then deletes those that can be deleted and requeues
    // the others. Kills pushed while it runs wait for the next pass. The flag is not used.
    void ProcessKillRequests(bool firstPass);
    // The facade's rule: queues the request when the object already has one pending, or when
    // it is the object of the logic running in the logic or object update (and that logic's
    // package is not loading); otherwise applies it at once. True when queued or applied.
    bool RequestObjActivation(GOGameObj* obj, unsigned requestWord);
    // Drops every queued request naming the object and clears its pending bits (objects
    // deleted outside the kill pass). Any thread.
    void CancelRequests(GOGameObj* obj);
    // Entries of the activation array (cancelled ones included) and of the filling kill array.
    uint32_t GetActivationRequestCount();
    uint32_t GetKillRequestCount();
    // Live activation entries naming the object (0 or 1).
    uint32_t CountActivationRequests(const GOGameObj* obj);

    // --- Handles and queries (static: one table for the process) ---
    // Allocates a handle for the object; 0 when the table is full. Any thread.
    static GameObjHandle GetGameObjectHandle(GOGameObj* obj);
    // Frees a current handle; a stale one changes nothing. Any thread.
    static void ReleaseGameObjectHandle(GameObjHandle handle);
    // Resolves any handle value (object handles, the running logic's object, the query
    // handles, the held object); null when nothing matches. With params, the result (null too)
    // becomes its held object. Any thread; walks the lists without a lock.
    static GOGameObj* GetObj(GameObjHandle handle, GetObjParams* params, GOGameObj* previous,
                             GameObjectTypes_e type, bool unused = false, bool includeDying = false);
    // Resolves object handles and the three query handles.
    static GOGameObj* GetObjEx(GameObjHandle handle, GetObjParams* params, GOGameObj* previous,
                               GameObjectTypes_e type, bool unused = false, bool includeDying = false);

    static GOGameObjHandleTable sHandles;

    GOAutoDeactivationMgr* GetAutoDeactivationMgr() const { return mpAutoDeactivationMgr; }

    // The frame's instance and static lists of the 3D object pass.
    GOHeldObjList& GetInstanceList() { return mInstanceList; }
    GOHeldObjList& GetStaticList() { return mStaticList; }

    // Checks the type lists (links both ways, counts, types, listed flags), the active lists
    // (links, types, registered flags), the request arrays and the handle table.
    bool Validate() const;

protected:
    struct TypeList {
        GOGameObj* pHead;
        GOGameObj* pTail;
        uint32_t uiCount;
        // The list in order, each object at its muiListSlot; removal leaves a null entry,
        // compacted once the empty entries outnumber the objects.
        std::vector<GOGameObj*> aSlots;
    };
    struct ActivationRequest {
        GOGameObj* pObject;  // null: cancelled or already applied
        uint32_t uiWord;
    };
    struct MemoryBlock {
        uint32_t uiSize;
        void* pData;
        uint32_t uiHandle;
        GOGameObj* pOwner;
        MemoryBlock* pNext;
    };

    void AppendToTypeList(GOGameObj* obj);
    void RemoveFromTypeList(GOGameObj* obj);
    // The query walk of GetObjEx over this manager's lists, or over the object list of a
    // package whose objects are not in the scene.
    GOGameObj* Search(GetObjParams& params, GOGameObj* previous, GameObjectTypes_e type, bool includeDying,
                      PKPackage* packageList) const;
    // False (logged) for an object whose type has no list.
    static bool HasTypeList(const GOGameObj* obj);
    // Frees one block (under mMemoryLock).
    void FreeBlock(MemoryBlock* block);
    // Package time scale of an index: 1.0 for an index of 4,096 or more or an empty slot.
    static float PackageTimeScale(unsigned packageIndex);

    TypeList maTypeLists[kGOTypeCount];
    uint32_t muiTypeListStamp = 0;
    GOGameObj* mapActive[kGOTypeCount];

    BUMTHash<unsigned, GameObjHandle, 4096> mNames;
    // Makes the conditional remove one step against concurrent Set calls.
    BUCriticalSection mNameLock;

    BUHandle<MemoryBlock, kMemoryBlockSlots> mMemoryHandles;
    MemoryBlock* mpMemoryBlocks;
    BUCriticalSection mMemoryLock;

    BUCriticalSection mPostPhysicLock;
    GO3dObjBC* mapPostPhysic[kPostPhysicSlots];

    GOAutoDeactivationMgr* mpAutoDeactivationMgr;

    // Requests: one lock guards both arrays. Activations are applied in place; kills go
    // through two arrays, one filling while the other is processed.
    BUCriticalSection mRequestLock;
    uint32_t muiActivationCount;
    ActivationRequest maActivation[kMaxRequests];
    uint32_t muiKillWrite;
    uint32_t mauiKillCount[2];
    GOGameObj* mapKill[2][kMaxRequests];
    bool mbInKillPass;

    GOHeldObjList mInstanceList;
    GOHeldObjList mStaticList;
};
