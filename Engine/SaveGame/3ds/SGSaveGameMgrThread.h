// The save-game service's worker thread: runs one storage operation per command.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUSemaphore.h"
#include "BaseUtils/BUThread.h"

class SGSaveGameMgrImp;

// Thread commands; kCommand_Idle while the thread waits for work.
enum SaveGameCommands_e : uint8_t {
    kSaveGameCommand_Save = 0,
    kSaveGameCommand_Load = 1,
    kSaveGameCommand_Delete = 2,
    kSaveGameCommand_Exists = 3,
    kSaveGameCommand_List = 4,
    kSaveGameCommand_Quit = 5,
    kSaveGameCommand_Idle = 6,
};

// "SaveGameMgrThread". The main thread writes the command only while the thread is idle and
// then releases the semaphore; the thread stores the result and then returns the command to
// idle (release), so the main thread may read the result once it sees idle (acquire).
class SGSaveGameMgrThread : public BUThread {
public:
    explicit SGSaveGameMgrThread(SGSaveGameMgrImp* owner) : mpOwner(owner) {}

    // Waits for commands until the quit request is set. On the thread.
    int MainThreadEntryFn() override;

    // Hands a command to the thread. Main thread, while the thread is idle.
    void Post(SaveGameCommands_e command);
    // The current command (kSaveGameCommand_Idle when the last one has finished). Any thread.
    uint8_t GetCommand() const { return mucCommand.load(std::memory_order_acquire); }
    // Wakes the thread without a command so that it sees its quit request. Any thread.
    void Wake() { mSemaphore.Release(); }

private:
    std::atomic<uint8_t> mucCommand{kSaveGameCommand_Idle};
    BUSemaphore mSemaphore{0, 0x7FFF};
    SGSaveGameMgrImp* mpOwner;
};
