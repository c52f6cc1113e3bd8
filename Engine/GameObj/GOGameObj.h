// GOGameObj: the base of every game object (plain objects, 3D objects, emitters, lights,
// cameras, zones, splines): place in the scene, parenting, flags, identity, time scale, logic,
// physics primitives and registration with the running systems.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUFrame.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GODeactivableDistances.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/GameObj/GameObjectTypes.h"

class GRClippableObj;
class ADCue;
class BUStream;
class LDChunk;
class GLLogicInstance;
class GLParamBlock;
class GOTimer;
class PSPrimGroup;
class PSObjColPrim;
class PSRigidBodyGO;
class RZRefResourceArrayRef;

// Bits of the flags word.
enum GOGameObjFlags_e : uint32_t {
    kGOFlag_Active = 0x00000001,            // switched on by level data or game code
    kGOFlag_Paused = 0x00000002,            // game-defined pause; updates skip the object
    kGOFlag_PackagePaused = 0x00000004,     // set by SetPackagePaused
    kGOFlag_NoPackageTimeScale = 0x00000010,
    kGOFlag_NoGlobalTimeScale = 0x00000040,  // the frame time is divided by the global scale
    kGOFlag_InRange = 0x00000080,           // cleared by auto-deactivation when too far away
    kGOFlag_Held = 0x00000100,              // held for this frame's instance or static update
    kGOFlag_ActivatePending = 0x00000200,
    kGOFlag_DeactivatePending = 0x00000400,
    kGOFlag_NotifyUpdateFrame = 0x00100000,
    kGOFlag_InGOMgrList = 0x01000000,       // in the manager's type lists (not held by a package)
    kGOFlag_DiscardableByFlag = 0x02000000,
    kGOFlag_Registered = 0x04000000,
    kGOFlag_SphereOnWall = 0x08000000,
    kGOFlag_Dying = 0x20000000,             // a kill request was queued
    kGOFlag_InitDone = 0x40000000,
    kGOFlag_PostInitDone = 0x80000000,

    kGOFlag_Running = kGOFlag_Active | kGOFlag_InRange,
    kGOFlag_AnyPause = kGOFlag_Paused | kGOFlag_PackagePaused,
    kGOFlag_AnyRequest = kGOFlag_ActivatePending | kGOFlag_DeactivatePending,
    // Bits SetFlags never changes.
    kGOFlag_KeptBySetFlags = 0x42100080,
};

// One game object. Owned by the game object manager (or by its package while the package holds
// it). Belongs to the main thread, except while a package loading thread builds it.
class GOGameObj {
    BU_POOLED_CLASS(GOGameObj, 32)

public:
    static constexpr uint8_t kNoBone = 255;
    static constexpr uint16_t kNoPackage = 0xFFFF;
    static constexpr uint32_t kNoNameCRC = 0xFFFFFFFFu;

    // Makes the class pool's first chunk (512 objects, then chunks of 64). Once; later calls do
    // nothing. Main thread, before the first object is made.
    static void StaticInit();

    // Identity matrices, time scale 1, no bone, no package, pause mask -1, no handle, no name,
    // not copied, distances "never", scale 1; everything else 0 or null.
    GOGameObj(uint32_t identifier, GameObjectTypes_e type);
    // Deletes the logic and the physics primitives, leaves the parent and frees the children,
    // frees the object's memory blocks, removes its name entry (only when the entry still
    // names this object) and releases its handle.
    virtual ~GOGameObj();
    GOGameObj(const GOGameObj&) = delete;
    GOGameObj& operator=(const GOGameObj&) = delete;

    // Copies this object into `target` (a new plain object when null) for the package
    // `packageIndex`: local matrix, pause mask, parent link, logic, distances; the copy's
    // copied-from handle is this object's cached handle. Null when no object can be allocated.
    // Subclasses copy their own fields first and then call the base. Main thread.
    virtual GOGameObj* Copy(void* logicCopyContext, bool copyFlag, unsigned packageIndex, GOGameObj* target);
    // False while the object is held for an instance or static update, or its logic has
    // posted or delayed messages not yet sent.
    virtual bool CanBeDeleted() const;
    // Resolves the CRCs of the referenced resources (nothing without them).
    virtual void ResolveCRC();
    // Deletes every timer and finishes the sound cues (the manager's destructor).
    virtual void Free();
    // Leaves the running systems: the active list, the logic update list, physics. The
    // primitive group is only unregistered; it stays with the object until its destructor.
    virtual void Unregister();
    // Joins the active list of its type, the logic update list and physics.
    virtual void Register();
    // Called after each frame update when kGOFlag_NotifyUpdateFrame is set. Empty here.
    virtual void NotifyUpdateFrame();
    // The object's clipping part when it is culled by the renderer (3D objects, emitters).
    virtual GRClippableObj* GetClippable() { return nullptr; }
    // Distance to the nearest of render game cameras 0 and 1 (stopping at the first empty
    // one), scaled by the tangent of half its field of view; out unchanged without one.
    void ComputeClippingDistance(float& out) const;

    // The object's handle, allocated on first use and cached (0 when the table is full; a
    // later call tries again). Any thread.
    GameObjHandle GetHandle() {
        const GameObjHandle h = mhHandle.load(std::memory_order_acquire);
        return h != kInvalidGameObjHandle && h != 0 ? h : AllocateHandle();
    }
    // Runs the logic's Init (PostInit) once; the flag is set even without logic.
    void Init();
    void PostInit();

    // Replaces the flags word, keeping the bits of kGOFlag_KeptBySetFlags. Atomic.
    void SetFlags(uint32_t flags);
    uint32_t GetFlags() const { return muiFlags.load(std::memory_order_acquire); }
    // Sets or clears bits atomically (no bit is protected here).
    void AddFlags(uint32_t bits) { muiFlags.fetch_or(bits, std::memory_order_acq_rel); }
    void RemoveFlags(uint32_t bits) { muiFlags.fetch_and(~bits, std::memory_order_acq_rel); }
    bool IsRunning() const { return (GetFlags() & kGOFlag_Running) == kGOFlag_Running; }
    bool IsDying() const { return (GetFlags() & kGOFlag_Dying) != 0; }

    // Activation (main thread). SetActiveFlags writes the active and in-range bits and
    // registers or unregisters a listed object on the transition of both.
    void SetActiveFlags(bool active, bool inRange);
    // Sets in range and active (registering on the transition) and resumes the sound cues.
    void Activate();
    // Clears active and in range (unregistering on the transition); pauses the cues when asked.
    void DeActivate(bool pauseSounds);
    // Marks the object dying and queues its kill (once); tells its logic that it dies.
    void Kill();
    // Kills the children (recursively, first child first) and then this object.
    void KillWithChildren();
    // Sets or clears kGOFlag_InGOMgrList and joins or leaves auto-deactivation accordingly.
    void SetInGOMgrList(bool listed);
    void SetDeactivableDistances(const GODeactivableDistances& distances);
    // Restarts the object's auto-deactivation test (when it takes part).
    void ResetDeactivableState();
    // Pauses or resumes the object for its package's pause bits.
    void SetPackagePaused(bool paused);

    // Scene graph (main thread; a loading thread while it builds the object).
    // world = local x parent transform, then every child in turn.
    void UpdateFrame();
    // Copies the rotation rows and/or the translation of m into the local matrix and updates
    // the frames, the sound position (a position given) and the body (ResetPhysicPlacement).
    void SetPos(const BUMatrix& m, bool rotation, bool position, bool keepKeyPhysics);
    // Body flag: rotation and position are re-read by two separate resets.
    static constexpr uint32_t kBodyFlag_SeparateResets = 0x4;
    // After a placement: the body re-reads its rotation and/or position from the object, is
    // marked changed, and a new position marks it placed (kept clear with keepKeyPhysics for a
    // body with a key primitive). Nothing without a body.
    void ResetPhysicPlacement(bool rotation, bool position, bool keepKeyPhysics);
    // ORs physic flags into the object's body (nothing without a body).
    void AddPhysicFlags(uint32_t flags);
    // Moves the sound position to the object and places each of its cues (at the object, or at
    // the cue's bone), handing the body's velocity to Doppler cues; then the children's.
    void UpdateSoundPos();
    // Places one cue of this object as UpdateSoundPos does. A bone flag naming no bone of the
    // object is dropped (one `audio` line): the cue stays at the object's origin. Main thread.
    void PlaceCue(ADCue& cue) const;
    // Unlinks the finished cues from the object's list.
    void DropFinishedCues();
    // Empties the cue list: each cue ends (kCueEnd_OwnerGone) when all is set, when a voice of it
    // still sounds or when it is preparing, prepared or paused; otherwise only its
    // silent voices finish. The cues lose their owner either way.
    void FinishAllCues(bool all);
    // Head of the object's cue list (cues chained through their owner link).
    ADCue*& CueListHead() { return mpCues; }
    // For the per-owner instance limit: the cue of this object, of the same cue resource as
    // newCue, that gives way, by the resource's replace mode (flags bits 3-4): 0 the first other
    // playing cue (else as 1); 1 the lowest level; 2 the lowest priority; 3 none. newCue itself
    // when nothing gives way.
    ADCue* SelectReplaceCue(ADCue* newCue);
    // The handle of a cue of that cue resource playing on this object, -1 when none.
    uint32_t GetAudioHandle(uint32_t cueResource) const;
    const BUVector3& GetSoundPos() const { return mvSoundPos; }
    // Hangs child below this object (leaving its previous parent) and updates its frame.
    void AddChild(GOGameObj* child);
    // Links child into this object's child list (no frame change).
    void AddGOChild(GOGameObj* child);
    // Leaves the parent, keeping the current world placement as the local matrix. The body is no
    // longer held by the parent (physic flag 0x400000 cleared); its key position follows, unless
    // the straight move there (tested with physic flag 0x200) crosses the level, so that the next
    // step's anti-tunnelling test brings a child released inside a wall back out.
    void LeaveParent();
    // Leaves the parent and detaches every child (destructors); this object's and the children's
    // bodies lose physic flag 0x400000.
    void Unlink();

    // Per frame (main thread): sound positions (finished cues leave the list) and timers of a
    // plain object, light or camera.
    void Update(float dt);
    void UpdateTimers(float dt);
    // The sound part of Update: cue positions follow the object, finished cues leave the list.
    void UpdateSounds();
    // dt x own scale, x the package scale unless ignored, / the global scale when asked.
    float AdjustDeltaT(float dt, float globalTimeScale, float packageTimeScale) const;

    // Timers (see GOGameObjTimers.cpp).
    GOTimer* CreateTimer(unsigned id);

    // Physics body, owned by the object (deleted with it); SetPhysic makes the object its
    // owner and deletes a body it had before.
    PSRigidBodyGO* GetPhysic() const { return mpPhysic; }
    void SetPhysic(PSRigidBodyGO* body);
    // The physics primitive of that index of the object's body, or null (no body, no such
    // primitive).
    PSObjColPrim* GetPhysicPrim(unsigned index);

    // Physics primitives. The group is owned by the object.
    void SetPrimGroup(PSPrimGroup* group) { mpPrimGroup = group; }
    PSPrimGroup* GetPrimGroup() const { return mpPrimGroup; }
    uint16_t GetNbPhysicPrim() const { return musNbPhysicPrim; }
    void SetNbPhysicPrim(uint16_t n) { musNbPhysicPrim = n; }
    // Optionally unregisters the group, then deletes it.
    void ReleasePhysicPrims(bool unregister);

    // Logic. The instance is owned by the object.
    GLLogicInstance* GetLogicInstance() const { return mpLogicInstance; }
    void SetLogicInstance(GLLogicInstance* logic);
    // Deletes the logic instance.
    void DeleteLogic();

    // Referenced resources (GOGameObjResources.cpp). Reads a reference list chunk (5020) into
    // a new shared array (the previous one is released); false on a bad chunk. Loading thread.
    bool LoadRefResourceArray(LDChunk& chunk, BUStream& stream);
    // Requests the streamed data of the referenced resources: by flag (once, flag
    // kGOFlag_DiscardableByFlag) or counted; queued to the request thread or immediate.
    // Nothing without an array. Any thread that owns the object.
    void LoadUsedResourcesDiscardableData(bool byFlag, int priority, bool queued);
    // Releases one such request (by flag only while the flag is set); queued.
    void UnloadUsedResourcesDiscardableData(bool byFlag);
    // True without an array, else whether everything it references that holds a request is
    // loaded.
    bool IsUsedResourcesDiscardableDataLoaded();
    RZRefResourceArrayRef* GetRefResources() const { return mpRefResources; }
    int32_t GetDiscardableLoadCount() const { return miDiscardableLoadCount.load(std::memory_order_acquire); }
    // The shared array of the object with a name CRC (any type) with one lifetime count
    // taken; null when none. Reference arrays of resources resolve object references here.
    static RZRefResourceArrayRef* FindRefArrayByCRC(uint32_t crc);

    // Reads the object's parameter-block chunk (shared by identifier), replacing a block it
    // had; false when the chunk is not a parameter block. Loading thread.
    bool LoadParamBlock(LDChunk& chunk, BUStream& stream);
    GLParamBlock* GetParamBlock() const { return mpParamBlock; }

    // Messages this object's logic posted or delayed that are not sent yet. Any thread.
    void IncPendingMessageCount() { musPendingMsgCount.fetch_add(1, std::memory_order_acq_rel); }
    void DecPendingMessageCount() { musPendingMsgCount.fetch_sub(1, std::memory_order_acq_rel); }
    uint32_t GetPendingMessageCount() const { return musPendingMsgCount.load(std::memory_order_acquire); }

    // Identity.
    GameObjectTypes_e GetType() const { return GameObjectTypes_e(musType); }
    uint32_t GetTypeIndex() const { return GOTypeIndex(musType); }
    uint32_t GetIdentifier() const { return muiIdentifier; }
    void SetIdentifier(uint32_t id) { muiIdentifier = id; }
    uint32_t GetIdentifierMask() const { return muiIdentifierMask; }
    void SetIdentifierMask(uint32_t mask) { muiIdentifierMask = mask; }
    uint32_t GetConstructorIdentifier() const { return muiConstructorId; }
    uint32_t GetNameCRC() const { return muiNameCRC; }
    void SetNameCRC(uint32_t crc) { muiNameCRC = crc; }
    uint16_t GetPackageIndex() const { return musPackageIndex; }
    void SetPackageIndex(uint16_t index) { musPackageIndex = index; }
    uint32_t GetPauseMask() const { return muiPauseMask; }
    void SetPauseMask(uint32_t mask) { muiPauseMask = mask; }
    GameObjHandle GetCopiedFrom() const { return mhCopiedFrom; }
    // The cached handle without allocating one (-1 when none was asked for).
    GameObjHandle GetCachedHandle() const { return mhHandle.load(std::memory_order_acquire); }
    float GetTimeScale() const { return mfTimeScale; }
    void SetTimeScale(float scale) { mfTimeScale = scale; }
    const BUVector3& GetScale() const { return mvScale; }
    void SetScale(const BUVector3& scale) { mvScale = scale; }
    float GetDeactivationDistance() const { return mfDeactivationDistance; }
    float GetPhysicDistance() const { return mfPhysicDistance; }
    // True when either distance is below "never": the object takes part in auto-deactivation.
    bool IsDeactivable() const;

    // Placement.
    const BUMatrix& GetWorldMatrix() const { return mFrame.mMatrix; }
    const BUMatrix& GetLocalMatrix() const { return mFrame.mLocalMatrix; }
    BUVector3 GetWorldPosition() const { return mFrame.mMatrix.GetPosition(); }
    // Writable frame: counts as a change of the object's state (see GetStateStamp).
    BUFrame& GetFrame() {
        TouchState();
        return mFrame;
    }
    // A value that moves on with every change of the object's frame (and, for cameras, of
    // their projection settings) and that no other object ever holds: a cache of values
    // derived from them keyed on (object, stamp) needs one compare to know it is current.
    uint64_t GetStateStamp() const { return muiStateStamp.load(std::memory_order_relaxed); }
    void TouchState() { muiStateStamp.fetch_add(1, std::memory_order_relaxed); }
    uint8_t GetBoneIndex() const { return mucBoneIndex; }
    void SetBoneIndex(uint8_t bone) { mucBoneIndex = bone; }
    GOGameObj* GetParent() const { return mpParent; }
    GOGameObj* GetFirstChild() const { return mpFirstChild; }
    GOGameObj* GetNextSibling() const { return mpNextSibling; }

    // Active-list links (manager).
    GOGameObj* GetNextActive() const { return mpNextActive; }

    // Per-object memory blocks of the manager owned by this object (manager, under its lock).
    uint32_t GetMemoryBlockCount() const { return muiMemBlockCount; }
    void AddMemoryBlockCount(int delta) { muiMemBlockCount = uint32_t(int(muiMemBlockCount) + delta); }

    // Type-list links: the manager's type list, or the package's object list while the
    // package holds the object. Public for the intrusive list template and the package.
    GOGameObj* mpNext;
    GOGameObj* mpPrev;

protected:
    friend class GOGameObjMgrBC;

    // The Register/Unregister transition of SetActiveFlags and Activate, given the running
    // state before the change.
    void UpdateRegistration(bool wasRunning);
    // GetHandle's first use: takes a handle from the table and caches it.
    GameObjHandle AllocateHandle();
    // Deletes every timer of the object, releasing its handle.
    void FreeTimers();
    // Sets 3D flag 0x100000 on a 3D object and its 3D descendants.
    static void MarkDrawnThroughOther(GOGameObj* obj);
    // The body's part of leaving a parent: flags, transform and key position.
    void ReleaseBodyFromParent();
    // Gives back the streamed-data requests the object still holds and its shared array
    // (destructor).
    void ReleaseRefResources();
    // Takes child out of this object's child list (its own links are left as they are).
    void RemoveChildLink(GOGameObj* child);

    std::atomic<uint32_t> muiFlags;
    // Beside the list links and the flags: a query walk reads the three together.
    uint16_t musType;
    float mfTimeScale;
    GLLogicInstance* mpLogicInstance;
    PSRigidBodyGO* mpPhysic;
    std::atomic<GameObjHandle> mhHandle;
    BUFrame mFrame;
    uint8_t mucBoneIndex;
    uint8_t mucBoneSpare;
    uint16_t musPackageIndex;
    uint32_t muiPauseMask;
    uint32_t muiIdentifier;
    uint32_t muiIdentifierMask;
    ADCue* mpCues;
    GOGameObj* mpNextActive;
    GOGameObj* mpPrevActive;
    RZRefResourceArrayRef* mpRefResources;
    std::atomic<int32_t> miDiscardableLoadCount;
    float mfDeactivationDistance;
    float mfPhysicDistance;
    GOGameObj* mpFirstChild;
    GOGameObj* mpParent;
    GOGameObj* mpNextSibling;
    PSPrimGroup* mpPrimGroup;
    uint16_t musNbPhysicPrim;
    uint16_t musPhysicPrimSpare;  // cleared when the logic is deleted
    uint32_t muiMemBlockCount;
    std::atomic<uint16_t> musPendingMsgCount;
    GOTimer* mpTimers;
    BUVector3 mvScale;
    BUVector3 mvSoundPos;
    uint32_t muiNameCRC;
    uint32_t muiConstructorId;
    GameObjHandle mhCopiedFrom;
    GLParamBlock* mpParamBlock;
    // Index in the manager's slot array of its type list while listed there (manager).
    uint32_t muiListSlot;
    // Objects take stamps 2^32 apart, each moving on by one per change.
    std::atomic<uint64_t> muiStateStamp;
};
