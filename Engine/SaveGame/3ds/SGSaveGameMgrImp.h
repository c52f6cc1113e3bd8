// Platform part of the save-game service, the class the engine manager constructs: the
// requests, the worker thread and the storage operations on "data:".
#pragma once

#include <cstdint>

#include "Engine/SaveGame/SGSaveGameMgrBC.h"
#include "Engine/SaveGame/3ds/SGSaveGameMgrThread.h"
#include "Platform/Fs/FsResult.h"

// The arguments of a save (20 bytes on the console).
struct SGSaveRequest {
    const char* pszText;  // the second string given to SaveGame; not stored on this platform
    uint32_t uiHeader;    // written as the file's first 4 bytes
    const void* pData;
    uint32_t uiLength;
    uint8_t ucFlags;      // SaveGameFlags_e; not used on this platform
};

// The save-game service. Requests, delivery, Terminate and destruction on the main thread;
// operations on "SaveGameMgrThread", each inside KNEngineMgrImp::smSaveGameCS.
class SGSaveGameMgrImp : public SGSaveGameMgrBC {
public:
    // Starts "SaveGameMgrThread" (priority 10, 16 KB plus the extra stack). Main thread.
    SGSaveGameMgrImp();
    // Frees the list and the buffers, stops and joins the thread. Main thread.
    ~SGSaveGameMgrImp();

    // Requests; each returns kRequestAccepted (1), or kRequestRefused (2) and no message to
    // follow, while another operation is pending or for a name that is empty or longer than 16
    // characters (result 2 is stored then, unless a pending operation owns the result). The
    // result arrives in a later Update. Main thread.
    // Save: the service takes ownership of data (from AllocSaveGameData).
    int SaveGame(const char* name, const char* text, unsigned headerValue, const void* data, unsigned length,
                 SaveGameFlags_e flags);
    // Load: the previous loaded data is released once the request is accepted.
    int LoadGame(const char* name);
    int DeleteGame(const char* name);
    int SaveGameExists(const char* name);
    // List: the game list is cleared once the request is accepted. It holds the regular files
    // among the first 16 entries of "data:" in name order, and the game's own file (the name of
    // the last save, load or existence request) wherever it sorts; entries left past the first
    // 16 are logged. A file too short to be a save (4 bytes or less, or whose header cannot be
    // read) is listed and marked damaged (IsGameDamaged).
    int RefreshGameList(bool unused);

    // 0 when "data:" has at least size free bytes, else 2 (also when the query fails); stored
    // as the result. Main thread.
    uint8_t HasEnoughRoomFor(unsigned size);

    // Save-game pass of the main loop: when an operation is pending and the thread is idle,
    // clears the pending code and sends the operation's result message (9 save, 10 load,
    // 23 delete, 26 list, 85 existence) with a SaveGameResult_MsgData to the registered logic
    // save-game manager. Main thread.
    void Update(float dt);
    // Waits (10 ms steps) until the thread is idle, stops it, then commits and unmounts "data:".
    // Main thread, at engine termination.
    void Terminate();

    // Result and medium state of a platform result. Only file-system results are told apart:
    // 130-179 and 280-339 give 2 with state 1, 390-399 give 3, 100-129 give 7, 200-219 give 2
    // with state 6, everything else 2 with state 0; success gives 0. Any thread.
    static uint8_t GetSavegameResultFromNNResult(platform::FsResult result, uint8_t* deviceState);

    // Runs one thread command inside smSaveGameCS and stores its result. Service thread.
    void RunCommand(uint8_t command);

    // True while "data:" is mounted. Any thread.
    bool IsMounted() const { return mbMounted.load(std::memory_order_acquire); }
    // The thread's current command (tests). Any thread.
    uint8_t GetThreadCommand() const { return mThread.GetCommand(); }

private:
    int Accept(uint8_t operation, SaveGameCommands_e command, const char* name);
    void SetResult(platform::FsResult result);
    void SetResult(uint8_t result, uint8_t deviceState);
    bool BuildPath(char* out, unsigned size) const;
    uint8_t Mount();
    void DoSave();
    void DoLoad();
    void DoDelete();
    void DoExists();
    void DoList();

    SGSaveGameMgrThread mThread;
    SGSaveRequest* mpSaveRequest = nullptr;
    std::atomic<uint8_t> mbMounted{0};
    // Where the service's thread is in its command: 0 not in one, 1 waiting for the save lock,
    // 2 running it. Written by the service thread, read by the main thread's wait.
    std::atomic<uint8_t> mucThreadStage{0};
    // The game's own save file: the name of the last save, load or existence request (empty
    // before one). Written on the main thread while nothing is pending.
    char mszGameFileName[sizeof(mszCurrentFileName)] = {};
};

// Static storage of the service and its published pointer (null while it does not exist).
extern unsigned char guiSaveGameMgrBuf[];
extern SGSaveGameMgrImp* gpSaveGameMgrPtr;
