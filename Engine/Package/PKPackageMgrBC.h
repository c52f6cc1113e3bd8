// PKPackageMgrBC: knows every package the game can load (the package list), loads packages
// with their dependencies first, one at a time, counts references and deletes unused packages.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUMTHash.h"
#include "Engine/Hud/HUDHandles.h"
#include "Engine/Loading/LDLoader.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageInfo.h"

class GOGameObj;
class PKPackage;
class PKPackageBC;

class PKPackageMgrBC : public LDLoader {
public:
    static constexpr uint32_t kMaxPackages = 4096;
    static constexpr uint32_t kMainPackage = 1;
    static constexpr uint32_t kNoRequester = 0xFFFFFFFFu;

    // Registers for the package list chunk (56); slot 1 is "L:/Main.pak" without dependencies.
    // Tells the stream manager, when there is one, to ask it whether a package loads
    // (IsLoadPending). Main thread.
    PKPackageMgrBC();
    // Takes the question back from the stream manager, then deletes every loaded package and
    // every information record. Main thread.
    ~PKPackageMgrBC() override;

    // Package list chunk: runs LoadPackagesInfo; false when an entry is unreadable. Package
    // loading thread.
    bool LoadChunk(LDChunk& chunk, BUStream& stream, PKPackage* package) override;
    // One information record per entry; bad entries (index, dependency count or index, name
    // length, carrier name too short for its directory) are skipped with a diagnostic. Only the
    // main package may carry the list: elsewhere it is refused whole (logged, skipped). The
    // record of a package that exists (loading or loaded) is never replaced. False when the
    // list is damaged (an entry too short, a sub-chunk past the list's end).
    bool LoadPackagesInfo(LDChunk& chunk, BUStream& stream, PKPackage* package);

    // Creates (dependencies first) and queues a package, or revives / adds a reference to an
    // existing one. Null for an index of 4,096 or more, without information, or whose
    // dependencies form a cycle. Main thread.
    PKPackage* LoadPackage(uint32_t index, uint32_t requester, uint32_t loadFlags, LoadingPriorities_e priority);
    // Asks a loaded package (not loading, 0x200 or 0x10000) to activate or deactivate; false
    // otherwise. Main thread.
    bool ActivatePackage(uint32_t index, bool on);
    // Drops one reference of a package not already marked; at zero marks it and drops one
    // reference of each dependency the same way. Main thread.
    void UnloadPackage(uint32_t index);
    // Unloads every loaded dependent first, then drops all the package's references.
    void ForceUnloadPackage(uint32_t index);
    // Adds a reference to an existing package; a marked one is unmarked with its dependencies.
    void UnkillPackage(uint32_t index);
    void SetPackageLoadFlags(uint32_t index, uint32_t flags);
    // True when b is a dependency of a at any depth.
    bool IsChildOf(uint32_t a, uint32_t b) const;
    // Each loaded package picks its language column again (optionally waiting for loads).
    void UpdateActiveLanguage(bool wait);
    // Puts the string tables read aside by a language change in place. Main thread.
    void SwapPendingStringTables();
    // The text of a string handle's sub-string; empty (never null) for a stale or bad handle.
    // Main thread.
    const char16_t* GetLocalizedString(StringHandle handle, uint32_t sub) const;
    // Environment names: an existing CRC takes the new handle. Any thread.
    void SetEnvironmentHandle(uint32_t crc, uint32_t handle) { mEnvironmentNames.Set(crc, handle); }
    // The handle of an environment name; -1 when unknown.
    uint32_t FindEnvironmentHandle(uint32_t crc) const;
    // Removes a name while it still names an environment of that package.
    void RemoveEnvironmentOfPackage(uint32_t crc, uint32_t package);
    // The HUD framework destroyed a window of a package: its slot is cleared. Main thread.
    void NotifyHUDRemovedFromPackage(uint32_t package, uint32_t window);
    // Lets the HUD manager and the text manager find package windows and strings through the
    // package manager (call once both managers exist). Main thread.
    static void RegisterHUDHooks();
    // Removes the package's entries from the environment name hash.
    void RemoveCRCFromPak(uint32_t package);

    // Takes an object of a deleted package that could not be deleted yet; Update deletes it
    // once it can be. Main thread.
    void AddGOToDelete(GOGameObj* obj);
    // Kills and deletes every deferred object that can be deleted (all of them when forced).
    // Main thread.
    void UpdateGOToDelete(bool all);
    GOGameObj* GetFirstGOToDelete() const { return pGOToDelete; }

    // Starts the next queued load once the previous one ended (and, unless forced, once the
    // resources of removed packages are deleted). Main thread.
    void ProcessLoadQueue(bool force);
    // Per frame: package updates, deletion passes, then the load queue. Main thread.
    void Update(float frameTime, bool force);
    // Unloads everything at engine termination. False when a package's stream was flagged in
    // use with no loader holding it (logged; the package is deleted all the same). Main thread.
    bool Free();

    PKPackage* GetPackage(uint32_t index) const {
        return index < kMaxPackages ? pPackages[index].load(std::memory_order_acquire) : nullptr;
    }
    // The record of a package index, or null. A record is replaced only while no package of
    // its index exists, under the slot lock; so a package's own record stays valid while it
    // lives. Any thread.
    const PKPackageInfo* GetPackageInfo(uint32_t index) const {
        return index < kMaxPackages ? pInfos[index].load(std::memory_order_acquire) : nullptr;
    }
    // The package whose load was started last and has not finished. Any thread.
    PKPackage* GetLoadingPackage() const { return pLoading.load(std::memory_order_acquire); }
    // True while a package loads (the package currently loading is set) or waits in the load
    // queue: priority-0 streaming work waits meanwhile. Any thread.
    bool IsLoadPending() const {
        return pLoading.load(std::memory_order_acquire) != nullptr || uiQueueCount.load(std::memory_order_acquire) != 0;
    }
    PKPackageBC* GetFirstLoaded() const;
    // Stores a package in its slot (a package header naming its own index).
    void SetPackageSlot(uint32_t index, PKPackage* package);

    // How InstallPackageFromMemory leaves a package.
    enum InstallStates_e : uint8_t {
        kInstall_Loading,  // its chunks read, its load not finished (as its loading thread leaves it)
        kInstall_Loaded,   // loaded and post-initialised, not in the scene
        kInstall_Active,   // loaded, post-initialised and in the scene
    };
    // Installs a package from a package file's bytes in memory, on the calling thread, without a
    // loading thread or the load queue: for tools and tests that make their packages in memory.
    // The bytes are read as a load reads a package file (the file header, the top-level chunks
    // through the registered loaders, the streamed data area's table; damage fails the install);
    // no bytes (size 0) install a package without contents. The package takes the free slot
    // `index` in the given state. It is not in the loaded list: the manager neither updates,
    // unloads nor counts it; RemoveInstalledPackage deletes it (Free and the destructor delete those
    // left).
    // Null, with a "package" log line, for index 0 or 4,096 and more, a taken slot, or bytes that
    // do not read whole. Main thread.
    PKPackage* InstallPackageFromMemory(uint32_t index, const uint8_t* bytes, size_t size, InstallStates_e state);
    // Empties the slot of a package made by InstallPackageFromMemory and deletes it; false (and
    // nothing done) when the slot holds no installed package. Main thread.
    bool RemoveInstalledPackage(uint32_t index);
    uint32_t GetQueueCount() const { return uiQueueCount.load(std::memory_order_acquire); }

    // The slot lock shared with the discardable data loader.
    void LockSlots() { mSlotCS.Enter(); }
    void UnlockSlots() { mSlotCS.Leave(); }

    // Checks the package graph: list and slots agree, marked packages hold no reference,
    // queued packages are flagged, dependencies of live packages are loaded, no cycle. Null when
    // sound, else a description. Main thread.
    const char* Validate() const;

    // From now on every load of package `index` starts no earlier than `frames` engine frames
    // after it was asked for, whoever asks (0: no delay). Counted in engine frames, so a run on
    // the frame clock is repeatable. At most kMaxLoadDelays packages; false when full. Main
    // thread.
    static constexpr uint32_t kMaxLoadDelays = 8;
    bool SetLoadDelay(uint32_t index, uint32_t frames);
    uint32_t GetLoadDelay(uint32_t index) const;
    // Whether the queued load of `index` must still wait at engine frame `frame`.
    bool IsLoadDelayed(uint32_t index, uint32_t frame) const;

    // Makes package loads fail as though their files could not be opened (tests). Main thread.
    static void SetLoadFailsForTest(bool fails);
    static bool IsLoadFailingForTest();

private:
    bool HasCycleFrom(uint32_t index, uint8_t* state) const;
    // True, with the pair in *from and *missing, when index or a package it depends on (at any
    // depth) depends on a package the list does not hold. visited: kMaxPackages zeroed bytes.
    bool FindUnlistedDependency(uint32_t index, uint8_t* visited, uint32_t* from, uint32_t* missing) const;
    PKPackage* LoadPackageLocked(uint32_t index, uint32_t requester, uint32_t loadFlags, LoadingPriorities_e priority);
    PKPackage* LoadPackageInternal(uint32_t index, uint32_t requester, uint32_t loadFlags, LoadingPriorities_e priority);
    void ForceUnloadInternal(uint32_t index, uint8_t* visited);
    bool IsChildOfInternal(uint32_t a, uint32_t b, uint8_t* visited) const;
    void Unlink(PKPackage* package);
    void RemoveFromQueue(PKPackage* package);
    void DeletePackage(PKPackage* package);

    // Delayed loads: the package, the delay and the engine frame its pending load was asked at
    // (0xFFFFFFFF: none pending).
    struct LoadDelay {
        uint32_t uiIndex;
        uint32_t uiFrames;
        uint32_t uiAskedFrame;
    };
    LoadDelay* FindLoadDelay(uint32_t index);
    const LoadDelay* FindLoadDelay(uint32_t index) const;
    LoadDelay mDelays[kMaxLoadDelays] = {};
    uint32_t uiDelayCount = 0;

    PKPackage* pFirstLoaded;
    std::atomic<PKPackage*> pPackages[kMaxPackages];
    std::atomic<PKPackageInfo*> pInfos[kMaxPackages];
    // Each created package is queued at most once, so the queue never holds more than the slots.
    // Written on the main thread, read by the stream workers.
    std::atomic<uint32_t> uiQueueCount;
    PKPackage* pQueue[kMaxPackages];
    std::atomic<PKPackage*> pLoading;
    BUCriticalSection mSlotCS;
    // Guards the loaded list's links against the loading thread's language walk; only the main
    // thread changes the list, so its own walks need no lock.
    BUCriticalSection mLoadedCS;
    GOGameObj* pGOToDelete = nullptr;  // deferred deletion list, linked through the objects' next
    PKPackage* pInstalled[kMaxPackages] = {};  // packages installed from memory, by slot
    // The package DeletePackage is destroying (main thread): it has left the table, but the
    // windows its objects' logic destroys on the way still have their slots cleared in it.
    PKPackage* mpDeleting = nullptr;
    BUMTHash<uint32_t, uint32_t, 4096> mEnvironmentNames;
};
