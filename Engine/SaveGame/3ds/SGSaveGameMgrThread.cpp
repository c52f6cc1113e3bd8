// The save-game worker thread's loop.
#include "Engine/SaveGame/3ds/SGSaveGameMgrThread.h"

#include "Engine/SaveGame/3ds/SGSaveGameMgrImp.h"

// Each pass waits on the semaphore, runs the posted command through the owner and only then stores
// idle. Post stores the command before releasing the semaphore; in the other order the thread
// could wake, see idle and miss the command.
int SGSaveGameMgrThread::MainThreadEntryFn() {
    while (!IsQuitRequested()) {
        mSemaphore.WaitFor(~0u);
        uint8_t command = mucCommand.load(std::memory_order_acquire);
        if (command == kSaveGameCommand_Idle) continue;  // woken to see the quit request
        if (command == kSaveGameCommand_Quit) RequestQuit();
        mpOwner->RunCommand(command);
        mucCommand.store(kSaveGameCommand_Idle, std::memory_order_release);
    }
    return 0;
}

void SGSaveGameMgrThread::Post(SaveGameCommands_e command) {
    mucCommand.store(command, std::memory_order_release);
    mSemaphore.Release();
}
