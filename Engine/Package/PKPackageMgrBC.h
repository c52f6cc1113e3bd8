// Portable part of the package manager: package information, the load queue, the loaded list.
#pragma once

#include <cstdint>

#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageInfo.h"

// Loads packages on request (dependencies first), one at a time in request order, updates the
// loaded ones each frame and frees them all at termination. Main thread unless noted.
class PKPackageMgrBC {
public:
    static constexpr unsigned kMaxPackages = 4096;
    static constexpr unsigned kMaxQueued = 255;
    static constexpr unsigned kMainPackage = 1;

    // Creates the information record of the main package, "L:/Main.pak".
    PKPackageMgrBC();
    // Deletes every package and information record.
    ~PKPackageMgrBC();
    PKPackageMgrBC(const PKPackageMgrBC&) = delete;
    PKPackageMgrBC& operator=(const PKPackageMgrBC&) = delete;

    // Requests a package (its dependencies first) or adds a reference to it. Null for an index
    // of 4096 or more or one without information.
    PKPackage* LoadPackage(unsigned index, uint32_t requester, unsigned loadFlags, LoadingPriorities_e priority);
    // Asks a loaded package that is not loading to activate or deactivate; false otherwise.
    bool ActivatePackage(unsigned index, bool on);
    // Starts the next queued load once the current one has ended.
    void ProcessLoadQueue(bool force);
    // Per-frame update of every loaded package, then the load queue.
    void Update(float dt, bool force);
    // Lets every loaded package pick its texts for the active language; with wait, first waits
    // (10 ms steps) while a package is still loading. Main thread or the discardable data loader.
    void UpdateActiveLanguage(bool wait);
    // Deactivates and deletes every package (dependents before their dependencies).
    void Free();

    // The package of an index, null when none.
    PKPackage* GetPackage(unsigned index) const { return index < kMaxPackages ? mpPackages[index] : nullptr; }
    // The information record of an index, null when none.
    const PKPackageInfo* GetPackageInfo(unsigned index) const { return index < kMaxPackages ? mpInfos[index] : nullptr; }
    // Puts a package made by the caller into a slot and the loaded list; the manager deletes it
    // with the others. Nothing for an index of 4096 or more or a slot that is taken.
    void SetPackageSlot(unsigned index, PKPackage* package);
    // The package whose load runs now, null when none.
    PKPackage* GetLoadingPackage() const { return mpLoadingPackage; }

    // Makes the next package loads fail (tests). Main thread.
    static void SetLoadFailsForTest(bool fails);

private:
    bool HasDependents(const PKPackage* package) const;
    void Unlink(PKPackage* package);

    PKPackage* mpFirstPackage = nullptr;
    PKPackage* mpPackages[kMaxPackages] = {};
    PKPackageInfo* mpInfos[kMaxPackages] = {};
    uint8_t muiQueueCount = 0;
    PKPackage* mpQueue[kMaxQueued] = {};
    PKPackage* mpLoadingPackage = nullptr;
};
