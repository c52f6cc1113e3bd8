// A package: one package file loaded, its state flags and its place in the loaded list.
#pragma once

#include <atomic>
#include <cstdint>

class GOGameObj;

// Loading priorities of packages: 0 is the most urgent.
enum LoadingPriorities_e : uint8_t {
    kLoadingPriority_0 = 0,
    kLoadingPriority_1 = 1,
    kLoadingPriority_2 = 2,
    kLoadingPriority_3 = 3,
};

// Bits of a package's state word.
enum PackageStates_e : uint32_t {
    kPackageState_Active = 0x1,
    kPackageState_UnloadRequested = 0x2,
    kPackageState_Loading = 0x4,
    kPackageState_ActivationWanted = 0x8,
    kPackageState_ThreadStarted = 0x10,
    kPackageState_StreamInUse = 0x20,
    kPackageState_Failed = 0x100,
    kPackageState_Loaded = 0x200,
    kPackageState_WaitingStreamedData = 0x400,
    kPackageState_InitObjects = 0x1000,
    kPackageState_PostLoadRequested = 0x2000,
    kPackageState_LoadFinished = 0x4000,
    kPackageState_ChunksRead = 0x8000,
    kPackageState_PostInitDone = 0x10000,
    kPackageState_CamMaskChanged = 0x20000,
};

// One package. Created and destroyed by the package manager on the main thread; its state word
// is also read by other threads, so it is atomic.
class PKPackage {
public:
    PKPackage() = default;
    // Deletes the game objects the package still holds.
    ~PKPackage();
    PKPackage(const PKPackage&) = delete;
    PKPackage& operator=(const PKPackage&) = delete;

    // Records what is to be loaded and marks the package queued (kPackageState_Loading).
    void Preload(unsigned index, uint32_t requester, unsigned loadFlags, LoadingPriorities_e priority);
    // Starts loading the file. Until package files are read, the load ends at once: loaded, or
    // failed when asked to fail.
    void StartLoad(const char* fileName, bool fail);
    // Asks for activation or deactivation; the package's Update carries it out.
    void Activate(bool on);
    // Per-frame update of a loaded package. Main thread.
    void Update();
    // Picks the texts of the engine's active language.
    void UpdateActiveLanguage();

    uint32_t GetStateFlags() const { return muiStateFlags.load(std::memory_order_acquire); }
    void AddStateFlags(uint32_t bits) { muiStateFlags.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearStateFlags(uint32_t bits) { muiStateFlags.fetch_and(~bits, std::memory_order_acq_rel); }
    unsigned GetIndex() const { return muiIndex; }
    LoadingPriorities_e GetLoadingPriority() const { return LoadingPriorities_e(muiLoadingPriority); }

    // Takes a game object whose objects are not in the scene: appended to the package's object
    // list through the object's type-list links. Main thread, or the loading thread.
    void AddGameObj(GOGameObj* obj);
    // First object the package holds (null when none).
    GOGameObj* GetFirstGameObj() const { return mpFirstGameObj; }
    // The package time scale, 1.0 unless set: multiplies its objects' frame time.
    float GetTimeScale() const { return mfTimeScale; }
    void SetTimeScale(float scale) { mfTimeScale = scale; }

    // Next package in the manager's loaded list (request order).
    PKPackage* mpNext = nullptr;

private:
    std::atomic<uint32_t> muiStateFlags{0};
    uint32_t muiLoadFlags = 0;
    unsigned muiIndex = 0xFFFFFFFFu;
    uint32_t muiRequester = 0xFFFFFFFFu;
    uint8_t muiLoadingPriority = kLoadingPriority_2;
    GOGameObj* mpFirstGameObj = nullptr;
    GOGameObj* mpLastGameObj = nullptr;
    float mfTimeScale = 1.0f;
};
