// Portable part of the save-game service: the request state, the game list and the buffers of
// the last load and of the save in progress.
#pragma once

#include <atomic>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/SaveGame/SGGameInfo.h"

// Results of the service's operations, delivered with every result message.
enum SaveGameResults_e : uint8_t {
    kSaveGameResult_Ok = 0,
    kSaveGameResult_Failed = 2,     // also a refused request
    kSaveGameResult_Damaged = 3,    // file too short for its header, or damaged data
    kSaveGameResult_NotFound = 7,   // the file or the archive's directory is missing
};

// State of the save medium, delivered with the result.
enum DeviceStates_e : uint8_t {
    kDeviceState_Ok = 0,
    kDeviceState_Unusable = 1,  // the medium cannot be mounted, read or written
    kDeviceState_Full = 6,
};

// Flags of a save request; this platform stores none.
enum SaveGameFlags_e : uint8_t {
    kSaveGameFlag_None = 0,
};

// Codes of the pending operation (0: none).
enum SaveGameOperations_e : uint8_t {
    kSaveGameOp_None = 0,
    kSaveGameOp_Save = 1,
    kSaveGameOp_Load = 2,
    kSaveGameOp_Delete = 3,
    kSaveGameOp_List = 6,
    kSaveGameOp_Exists = 10,
};

// The two-byte payload of every result message (messages 9, 10, 23, 26 and 85).
struct SaveGameResult_MsgData {
    uint8_t ucResult;       // SaveGameResults_e
    uint8_t ucDeviceState;  // DeviceStates_e
};

// The service's portable state. Requests and delivery run on the main thread; the operation
// itself runs on the service's thread (SGSaveGameMgrImp).
class SGSaveGameMgrBC {
public:
    // Longest accepted file name.
    static constexpr unsigned kMaxNameLength = 16;
    // Request answers.
    static constexpr int kRequestAccepted = 1;
    static constexpr int kRequestRefused = 2;

    SGSaveGameMgrBC();
    ~SGSaveGameMgrBC();
    SGSaveGameMgrBC(const SGSaveGameMgrBC&) = delete;
    SGSaveGameMgrBC& operator=(const SGSaveGameMgrBC&) = delete;

    // Registers the object whose logic receives the result messages (-1: none). Main thread.
    void SetLogicSaveGameMgr(GameObjHandle handle) { mhLogicSaveGameMgr = handle; }
    GameObjHandle GetLogicSaveGameMgr() const { return mhLogicSaveGameMgr; }

    // The data of the last successful load (without its 4-byte header) and its size; null when
    // none. The service keeps owning it until ReleaseGameData. Main thread.
    void* GetLoadedGameData(unsigned* size) const;
    // Frees a buffer of the service (loaded or allocated); forgets it when it is the loaded
    // data. Main thread, while no load is pending.
    void ReleaseGameData(void* data);
    // A heap buffer for the data of a save (handed back with SaveGame); null on exhaustion.
    // Main thread.
    void* AllocSaveGameData(unsigned size);
    // Frees the buffer of the last save. Main thread, while no save is pending.
    void ReleaseCurrentSavingData();

    // The game list of the last list operation: count and record i (null past the end).
    // Main thread, while no list is pending.
    unsigned GetGameCount() const { return muiGameCount; }
    const SGGameInfo* GetGameInfo(unsigned i) const;
    // True when record i is a file too short to be a save (it loads with result 3).
    bool IsGameDamaged(unsigned i) const;
    // Makes a zeroed list of n record pointers, none marked damaged (false on exhaustion);
    // frees the old list.
    bool InitGameInfo(unsigned n);
    // Frees every record and the list.
    void ClearGameInfo();

    // Bytes the save of n bytes of data takes: n + 5.
    static unsigned GetSaveGameTotalSize(unsigned n) { return n + 5; }

    // True while an operation is pending (from its request until its result is delivered).
    // The platform step does not answer a sleep query meanwhile. Main thread.
    bool IsBusy() const { return mucPending.load(std::memory_order_acquire) != kSaveGameOp_None; }
    uint8_t GetPendingOperation() const { return mucPending.load(std::memory_order_acquire); }
    // Result and medium state of the last operation (or refused request).
    uint8_t GetResult() const { return mResult.ucResult; }
    uint8_t GetDeviceState() const { return mResult.ucDeviceState; }

protected:
    // True when a request for the name may be accepted: nothing pending and, unless the
    // operation has no name, a name of 1 to 16 characters. Stores result 2 when refused.
    bool CanAccept(const char* name, bool needsName);

    SGGameInfo** mppGameList = nullptr;
    uint8_t* mpucGameDamaged = nullptr;  // one byte per record: 1 when the file is damaged
    unsigned muiGameCount = 0;
    GameObjHandle mhLogicSaveGameMgr = GameObjHandle(-1);
    uint8_t* mpLoadedData = nullptr;
    unsigned muiLoadedSize = 0;
    char mszCurrentFileName[260] = {};
    char mszSecondName[128] = {};
    uint8_t* mpSavingData = nullptr;
    unsigned muiSavingSize = 0;
    // Written by the main thread only; atomic because the platform step and tests read it.
    std::atomic<uint8_t> mucPending{kSaveGameOp_None};
    // Written by the service's thread before it returns its command to idle (release), read by
    // the main thread after it has seen the idle command (acquire).
    SaveGameResult_MsgData mResult = {kSaveGameResult_Ok, kDeviceState_Ok};
};
