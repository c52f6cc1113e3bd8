// PKPackageBC: one package file loaded into memory: its state, its loading, the chunks it
// reads itself, and its activation.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/GameLogic/GLMessageList.h"
#include "Engine/Hud/HUDHandles.h"

class BUStream;
class GOGameObj;
class LDChunk;
class MMWorkBuffer;
class PKPackageLoadingThread;
class PKStringTables;
class HUDWindow;
struct HUDWndLoadParam;
class PKEnvironment;
class GROctree;
class PSCollisionMap;
class NMNavMeshMap;
class GRLightGrid;
class STIOStream;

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
    kPackageState_CamMaskChanged = 0x20000
};

class PKPackageBC {
public:
    // Load flags.
    enum : uint32_t {
        kLoad_Cacheable = 0x1,
        kLoad_HiResTextures = 0x4,
        kLoad_MemoryLocked = 0x20,  // the package facade's lock on its code memory; nothing reads it
        kLoad_MayFail = 0x40,
        kLoad_NoFile = 0x80
    };
    static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
    static constexpr uint32_t kTextSize = 128;
    static constexpr uint32_t kMaxParentRecords = 1024;

    // A child object to attach to a parent (found by CRC) after loading.
    struct ParentRecord {
        uint32_t hChild;
        uint32_t uiParentCRC;
        uint32_t uiBoneCRC;
    };

    PKPackageBC();
    // Kills and deletes the objects it holds (those that cannot be deleted yet go to the package
    // manager's deferred deletion list), drops the package's resource references and name CRCs,
    // closes and deletes the stream and frees the parent records. Main thread.
    virtual ~PKPackageBC();
    PKPackageBC(const PKPackageBC&) = delete;
    PKPackageBC& operator=(const PKPackageBC&) = delete;

    // Records index, requester, load flags and priority; sets flag 0x4. Main thread.
    void Preload(uint32_t index, uint32_t requester, uint32_t loadFlags, LoadingPriorities_e priority);
    // Sets flag 0x10 and starts the loading thread. Main thread.
    void StartLoad();
    // Opens the file, walks its chunks, waits for its streamed data (loading thread). With load
    // flag 0x80 no file is opened or read.
    void Load();
    // The top-level chunk walk (loading thread), after the file header and the whole chunk tree
    // were checked (CheckStructure): no reader sees a damaged file. The in-memory flag reads each
    // payload into a buffer first.
    void LoadChunks(BUStream& stream, bool inMemory);
    // Chunk 61, opened: with the stream manager's offline cache on, its payload is read and
    // dropped through the calling thread's work buffer (ReadThroughChunk); otherwise skipped.
    // False when the stream fails. Loading thread.
    static bool ReadOfflineCacheChunk(LDChunk& chunk, BUStream& stream);
    // Reads the rest of the chunk's payload into blocks of the work buffer, at most
    // kReadThroughPiece bytes each (less when the buffer has less room), each given back before
    // the next is taken; when the buffer refuses a block (or there is none), the rest is
    // skipped. False when the stream fails. Any thread, with its own work buffer.
    static bool ReadThroughChunk(LDChunk& chunk, BUStream& stream, MMWorkBuffer* buffer);
    static constexpr uint32_t kReadThroughPiece = 0x20000;
    // Switches the 1 ms pause between top-level chunks (which yields to the main thread) off
    // for callers without one (the fuzz targets). Before any load.
    static void SetChunkPauseForTest(bool on);
    // Requests the post-load: the resource and graphics managers take the package.
    virtual void PostLoad();
    // True when every dependency's streamed data that must load has arrived. visited: package
    // indices already looked at (a local set when null).
    bool IsAllDiscardableDataLoaded(std::atomic<uint8_t>* visited = nullptr) const;

    // Activation wanted on or off; takes effect in the next Update. Main thread.
    void Activate(bool on);
    // Per-frame activation, deactivation and post-initialisation. Main thread.
    void UpdateBC();
    // Deactivation as Update does it.
    void CleanUp();
    // Stores a changed pause mask; an active package pauses or resumes its registered objects
    // with it. Main thread.
    void Pause(uint32_t mask);
    uint32_t GetPausedMask() const { return uiPausedMask; }
    // True when a loaded package lists this one among its dependencies.
    bool HasDependentPackage() const;
    // True when an object the package still holds has posted messages waiting.
    bool AnyPostMessagePending() const;
    // Appends a parent record; false for a parent CRC of 0 or all ones, or when the 1,024
    // records are used up (logged).
    bool AddParentInfoForGO(uint32_t child, uint32_t parentCrc, uint32_t boneCrc);
    // Attaches each recorded child to the object its parent CRC names (left unparented when
    // none does) and frees the records. Main thread, or the loading thread after the objects.
    void ProcessParentInfoForGO();
    uint32_t GetParentRecordCount() const { return uiParentCount; }

    // Languages and string tables (PKPackageStrings.cpp). Chunk 25: picks the active column
    // from the engine's language; false (refused) for more than 32 columns. Loading thread.
    bool LoadLanguageMap(LDChunk& chunk, BUStream& stream);
    // Picks the column again from the engine's language and reads the string tables again
    // from the package file into a set kept aside until the main thread swaps it in. Any
    // thread but the main thread's readers (the loader thread, or the main thread itself).
    void UpdateActiveLanguage();
    // Chunk 18: reads the tables of the active language into a new set; the set is used at
    // once when the package has none yet, else kept aside. False for a corrupt library.
    bool LoadStringTableLibrary(LDChunk& chunk, BUStream& stream);
    // Puts a set read aside in place and frees the old one. Main thread.
    void SwapPendingStringTables();
    // Text lookups (main thread): an empty string, 0 or false out of range.
    const char16_t* GetLocalizedString(uint32_t table, uint32_t row, uint32_t sub) const;
    uint32_t GetSubStringCount(uint32_t table, uint32_t row) const;
    bool GetSubStringTimes(uint32_t table, uint32_t row, uint32_t sub, float& start, float& end) const;
    // The tables in use (null before chunk 18); main thread.
    const PKStringTables* GetStringTables() const { return pStrings.load(std::memory_order_acquire); }
    bool HasPendingStringTables();
    // Makes the packages pick columns for this language instead of the engine's (tests; -1
    // gives the engine's back). Any thread.
    static void SetLanguageForTest(int language);
    uint32_t GetLanguageColumnCount() const { return uiLanguageColumnCount; }
    uint32_t GetActiveLanguageColumn() const { return uiActiveColumn; }
    uint8_t GetLanguageColumn(uint32_t i) const { return i < 32 ? uiLanguageColumns[i] : 0; }

    // Environments (PKPackageEnvironments.cpp). Chunk 48: the count, then one environment
    // chunk each; an environment beyond the count is read and deleted. False when corrupt.
    // Loading thread.
    bool LoadEnvironments(LDChunk& chunk, BUStream& stream);
    // One environment chunk: refused by its header's language, it is skipped and stays empty;
    // else its CRC names its handle in the package manager's hash and its parts are read.
    bool LoadEnvironment(LDChunk& chunk, BUStream& stream, PKEnvironment& env, uint32_t index);
    // Chunk 46, the light grids of environment 0; refused without a chunk 48 before it.
    bool LoadEnvironmentLightGrids(LDChunk& chunk, BUStream& stream);
    // Stores the environment's wanted parts; an active package switches the changed parts at
    // once. Nothing for an index out of range or an unchanged mask. Main thread.
    void ActivateEnvironment(uint32_t index, uint32_t mask);
    // Stores the render camera mask in every environment's octree and its registered
    // occluders, and as the package's; an inactive package sets flag 0x20000 so that its
    // objects take the mask when they register. Main thread.
    void SetRenderCamMask(uint32_t mask);
    uint32_t GetRenderCamMask() const { return uiRenderCamMask; }
    // Gives the foliage manager the OR of the environments' octree masks. Main thread.
    void SetFoliageRenderCamMask();
    void RegisterOccluder(uint32_t env, uint32_t occluder);
    void UnregisterOccluder(uint32_t env, uint32_t occluder);
    // Lookups: null or -1 out of range.
    uint32_t GetEnvironmentCount() const { return uiEnvironmentCount; }
    PKEnvironment* GetEnvironment(uint32_t index) const;
    GROctree* GetRenderOctree(uint32_t env) const;
    PSCollisionMap* GetCollisionMap(uint32_t env) const;
    NMNavMeshMap* GetNavMeshMap(uint32_t env) const;
    GRLightGrid* GetLightGrid(uint32_t env, uint32_t grid) const;
    int FindOccluderIndexFromCRC(uint32_t env, uint32_t crc) const;
    int FindLightGridIndexFromCRC(uint32_t env, uint32_t crc) const;
    // The navigation mesh index of a CRC in environment env: 0xFFFFFFFF when env is out of
    // range, the CRC is 0xFFFFFFFF or the environment has no navigation mesh.
    // Material index of environment env's collision map for a CRC; -1 for a bad environment,
    // the CRC 0xFFFFFFFF or an environment without a map.
    int FindColMatIndexFromCRC(uint32_t env, uint32_t crc) const;
    uint32_t FindNavMeshIndexFromCRC(uint32_t env, uint32_t crc) const;
    // Takes the environments' names out of the package manager's hash (those still naming
    // this package).
    void ForgetEnvironmentNames();

    // HUD window library (PKPackageHUD.cpp). Chunk 19: one window per entry of the active
    // language, the variant made for its screen's shape; false for a corrupt library (a
    // truncated record or part). Loading thread.
    bool LoadHUDWindowsLib(LDChunk& chunk, BUStream& stream);
    // Builds (or updates) one window from a window sub-chunk; null when the variant is
    // refused (index not below the capacity, other screen shape, unknown or missing part: the
    // half-built window is destroyed). corrupt: set for a record or part too short.
    HUDWindow* LoadHUDWindow(LDChunk& chunk, BUStream& stream, HUDWndHandle handle, uint32_t crc, const char* name,
                             bool& corrupt);
    // Base parameters from a base record (136 bytes; the last value 0.0 for a 132-byte one).
    static void InitParams(HUDWndLoadParam* params, const uint8_t* record, HUDWndHandle handle);
    uint32_t GetHUDWindowCapacity() const { return uiHUDCapacity; }
    uint32_t GetHUDWindowCount() const { return uiHUDLoaded; }
    HUDWindow* GetHUDWindow(uint32_t index) const { return index < uiHUDCapacity ? ppHUDWindows[index] : nullptr; }
    // The HUD framework destroyed the window: its slot is cleared (nothing deleted). Main
    // thread.
    void ClearHUDWindowSlot(uint32_t index);

    // Walks the whole chunk tree of a file of `size` bytes (LDWalkPakTree) from the stream's
    // start before any reader sees it, then returns to where the stream stood: damage in a part
    // no reader would look at (a string table of another language, an unused HUD variant, the
    // streamed data area) marks the file corrupt all the same. False when it did. Loading thread.
    bool CheckStructure(BUStream& stream, uint64_t size);
    // Records the first damage found in the file (the chunk being read, the offset of the damage
    // and what is wrong) and logs it as the load's one error line; the load then fails (flag
    // 0x100). Later calls are ignored. Loading thread.
    void MarkCorrupt(uint32_t chunkType, uint64_t offset, const char* what);
    bool IsCorrupt() const { return bCorrupt.load(std::memory_order_acquire); }
    // The error line of a failed load ("" while none): what start-up reports when the main
    // package fails. Valid once the loading thread has set flag 0x100.
    const char* GetLoadError() const { return szLoadError; }

    void LockStream() { mStreamCS.Enter(); }
    void UnlockStream() { mStreamCS.Leave(); }

    uint32_t GetStateFlags() const { return uiState.load(std::memory_order_acquire); }
    void AddStateFlags(uint32_t f) { uiState.fetch_or(f, std::memory_order_acq_rel); }
    void ClearStateFlags(uint32_t f) { uiState.fetch_and(~f, std::memory_order_acq_rel); }
    uint32_t GetIndex() const { return uiIndex; }
    uint32_t GetLoadFlags() const { return uiLoadFlags.load(std::memory_order_acquire); }
    void AddLoadFlags(uint32_t f) { uiLoadFlags.fetch_or(f, std::memory_order_acq_rel); }
    // The discardable data loader's hold on the package's stream: flag 0x20 with a count of its
    // holders. Begin under the manager's slot lock (on a package not marked); End when done.
    void BeginStreamUse() {
        iStreamUsers.fetch_add(1);
        AddStateFlags(kPackageState_StreamInUse);
    }
    void EndStreamUse() {
        ClearStateFlags(kPackageState_StreamInUse);
        // The last touch of the package: termination may delete it as soon as the count drops.
        iStreamUsers.fetch_sub(1);
    }
    // True while a loader holds the stream; flag 0x20 without a holder is stray, and nothing
    // would clear it.
    bool IsStreamHeld() const { return iStreamUsers.load() > 0; }
    uint32_t GetLoadingPriority() const { return uiPriority.load(std::memory_order_acquire); }
    void SetLoadingPriority(uint32_t p) { uiPriority.store(uint8_t(p), std::memory_order_release); }
    STIOStream* GetStream() { return pStream; }
    uint32_t GetActiveLanguageMask() const { return uiActiveLanguageMask; }
    float GetLoadElapsedTime() const { return fLoadElapsed.load(std::memory_order_acquire); }
    void SetLoadElapsedTime(float t) { fLoadElapsed.store(t, std::memory_order_release); }
    // True on the package's own loading thread.
    bool IsLoadingThread() const;
    const char* GetUserTime() const { return szUserTime; }
    const char* GetInfo() const { return szInfo; }
    float GetLoadTime() const { return fLoadTime; }
    uint32_t GetRequester() const { return hRequester; }

    // Game objects the package made and still holds (not in the manager's lists): appended
    // through the objects' type-list links. Loading thread, or the main thread.
    void AddGameObj(GOGameObj* obj);
    GOGameObj* GetFirstGameObj() const { return pFirstGameObj; }
    // After the object chunk (loading thread): resolves the references of the package's
    // resources, then the objects' CRCs, and runs the
    // constructor of each object's logic instance.
    void PostGameObjLoadChunk();
    // Hands every held object to the game object manager (objects killed before activation
    // are terminated and deleted instead). Main thread, at activation.
    void RegisterGameObjs();
    // Delayed messages posted by the package's objects while it loaded; handed to the logic
    // manager at post-initialisation.
    GLMessageList& GetPendingDelayedMessages() { return mPendingDelayed; }
    // The package time scale (1.0 unless set): multiplies its objects' frame time.
    float GetTimeScale() const { return fTimeScale; }
    void SetTimeScale(float scale) { fTimeScale = scale; }

    // Package reference count (atomic; 1 at creation).
    int AddReference() { return iRefCount.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int DropReference() { return iRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int GetReferenceCount() const { return iRefCount.load(std::memory_order_acquire); }

    PKPackageBC* pNextLoaded;  // list of loaded packages (package manager)

protected:
    friend class PKPackageLoadingThread;
    // Opens the package file and walks its chunks; false (flag 0x100 set) when the open or a
    // read fails. Loading thread.
    bool OpenAndReadFile(const char* name, uint32_t mode);
    bool ReadHeaderChunk(LDChunk& chunk, BUStream& stream);
    bool ReadTextsChunk(LDChunk& chunk, BUStream& stream);
    bool HandleChunk(LDChunk& chunk, BUStream& stream, bool* stop);
    // Checks the file's leading header against the stream: false (the package is marked
    // corrupt) for a file shorter than the header or a size word that is neither 0 (not given)
    // nor the bytes after the header.
    bool CheckFileHeader(const LDChunk& header, BUStream& stream);
    // Fails the load (flag 0x100) with an error line that names the file. Loading thread.
    void FailLoad(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    uint8_t mChunk37[16];
    uint8_t uiLanguageColumns[32];
    uint32_t uiActiveLanguageMask;
    uint32_t uiRenderCamMask;
    std::atomic<uint32_t> uiState;
    std::atomic<uint32_t> uiLoadFlags;
    std::atomic<int32_t> iStreamUsers{0};
    std::atomic<uint8_t> uiPriority;
    STIOStream* pStream;
    uint32_t uiIndex;
    char szFileName[kTextSize];  // copied at Load: the information record is not read again
    char szLoadError[320];
    char szUserTime[kTextSize];
    char szInfo[kTextSize];
    uint32_t hRequester;
    uint32_t uiPausedMask;
    uint64_t uiStringTablePos;
    std::atomic<float> fLoadElapsed;
    std::atomic<int32_t> iRefCount;
    float fTimeScale;
    float fLoadTime;
    ParentRecord* pParents;
    GOGameObj* pFirstGameObj = nullptr;
    GOGameObj* pLastGameObj = nullptr;
    GLMessageList mPendingDelayed;
    uint32_t uiParentCount;
    PKPackageLoadingThread* pLoadingThread;
    std::atomic<uint32_t> uiLoadingThreadId;
    std::atomic<bool> bCorrupt;
    BUCriticalSection mStreamCS;
    HUDWindow** ppHUDWindows = nullptr;
    uint32_t uiHUDCapacity = 0;
    uint32_t uiHUDLoaded = 0;
    std::vector<uint32_t> mHUDNames;  // window names the library entered in the HUD manager's hash
    PKEnvironment* pEnvironments = nullptr;
    uint32_t uiEnvironmentCount = 0;
    uint32_t uiLanguageColumnCount = 0;
    uint32_t uiActiveColumn = 0;
    std::atomic<PKStringTables*> pStrings{nullptr};
    PKStringTables* pPendingStrings = nullptr;  // under mStringsCS
    BUCriticalSection mStringsCS;

private:
    // Stores a new set: in use at once when there is none, else aside.
    void PublishStringTables(PKStringTables* set);
    // Picks the active column from the engine's language over all 32 entries (last equal,
    // else first English, else 0).
    void PickLanguageColumn();
    // Reads chunk 18 again from the package file at its remembered position.
    void ReloadStringTables();
    // Frees both sets and takes their rows out of the HUD manager's hash (destructor).
    void FreeStringTables();
    // Resolves the windows' references and requests the streamed data of visible ones.
    void ResolveHUDWindows();
    // Sets or clears the windows' active flag. Main thread.
    void ActivateHUDWindows(bool on);
    // Destroys the windows and takes their names out of the HUD manager's hash.
    void FreeHUDWindows();
    // Switches every environment's parts on (its wanted mask) or off. Main thread.
    void ApplyEnvironments(bool on);
    // Switches everything off and frees the environments (destructor).
    void FreeEnvironments();
};
