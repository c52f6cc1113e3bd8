// Portable part of the save-game service: request checks, buffers and the game list.
#include "Engine/SaveGame/SGSaveGameMgrBC.h"

#include <cstring>
#include <new>

#include "Platform/Os/Log.h"

// Holds the save-game state that needs no platform calls: the request check, the load and save
// buffers and the game list. CanAccept admits a request only while no operation is pending.
// Buffers are uint8_t arrays from new[], so each release goes through delete[] on that type and
// clears the matching pointer and size. InitGameInfo makes a list of empty slots, and
// ClearGameInfo frees the records later put in them.
SGSaveGameMgrBC::SGSaveGameMgrBC() = default;

SGSaveGameMgrBC::~SGSaveGameMgrBC() {
    ClearGameInfo();
    delete[] mpLoadedData;
    mpLoadedData = nullptr;
    delete[] mpSavingData;
    mpSavingData = nullptr;
}

bool SGSaveGameMgrBC::CanAccept(const char* name, bool needsName) {
    bool ok = mucPending.load(std::memory_order_acquire) == kSaveGameOp_None;
    if (ok && needsName) {
        // A null name counts as length 0 and is refused like an empty one; 16 characters pass, 17
        // do not.
        size_t length = name ? std::strlen(name) : 0;
        ok = length >= 1 && length <= kMaxNameLength;
    }
    if (!ok) {
        // While an operation runs its thread owns the result: a refusal then only answers 2.
        if (mucPending.load(std::memory_order_acquire) == kSaveGameOp_None) mResult.ucResult = kSaveGameResult_Failed;
        VK_LOG("savegame", "request for \"%s\" refused (%s)", name ? name : "",
               mucPending.load() != kSaveGameOp_None ? "another operation is pending" : "bad name");
    }
    return ok;
}

void* SGSaveGameMgrBC::GetLoadedGameData(unsigned* size) const {
    if (size) *size = mpLoadedData ? muiLoadedSize : 0;
    return mpLoadedData;
}

void SGSaveGameMgrBC::ReleaseGameData(void* data) {
    if (!data) return;
    // The members are compared and cleared before the delete, so neither keeps pointing at freed
    // memory.
    if (data == mpLoadedData) {
        mpLoadedData = nullptr;
        muiLoadedSize = 0;
    }
    if (data == mpSavingData) {
        mpSavingData = nullptr;
        muiSavingSize = 0;
    }
    delete[] static_cast<uint8_t*>(data);
}

// Size 0 still allocates one byte, and nothrow turns exhaustion into null instead of an exception.
void* SGSaveGameMgrBC::AllocSaveGameData(unsigned size) { return new (std::nothrow) uint8_t[size ? size : 1]; }

void SGSaveGameMgrBC::ReleaseCurrentSavingData() {
    delete[] mpSavingData;
    mpSavingData = nullptr;
    muiSavingSize = 0;
}

const SGGameInfo* SGSaveGameMgrBC::GetGameInfo(unsigned i) const {
    return i < muiGameCount && mppGameList ? mppGameList[i] : nullptr;
}

bool SGSaveGameMgrBC::IsGameDamaged(unsigned i) const {
    return i < muiGameCount && mpucGameDamaged && mpucGameDamaged[i] != 0;
}

bool SGSaveGameMgrBC::InitGameInfo(unsigned n) {
    ClearGameInfo();
    if (n == 0) return true;
    mppGameList = new (std::nothrow) SGGameInfo*[n];
    mpucGameDamaged = new (std::nothrow) uint8_t[n];
    // If either array is missing both are freed (delete[] accepts null), and the count stays 0
    // from ClearGameInfo.
    if (!mppGameList || !mpucGameDamaged) {
        delete[] mppGameList;
        delete[] mpucGameDamaged;
        mppGameList = nullptr;
        mpucGameDamaged = nullptr;
        return false;
    }
    for (unsigned i = 0; i < n; ++i) {
        mppGameList[i] = nullptr;
        mpucGameDamaged[i] = 0;
    }
    muiGameCount = n;
    return true;
}

void SGSaveGameMgrBC::ClearGameInfo() {
    if (mppGameList) {
        // Slots that were never filled are null, which delete ignores.
        for (unsigned i = 0; i < muiGameCount; ++i) delete mppGameList[i];
        delete[] mppGameList;
    }
    delete[] mpucGameDamaged;
    mppGameList = nullptr;
    mpucGameDamaged = nullptr;
    muiGameCount = 0;
}
