// What the game reads of the save-game manager before that manager exists in the game: the
// object that takes save requests (none until it is created), the auto-save switch and the
// cheat lock, and the request record. The manager sets these when it starts. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

// The payload of kMsg_SaveGameSaveRequest.
struct SaveGameMgrMsgParameters {
    GameObjHandle hRequester = kInvalidGameObjHandle;
    uint32_t uiDeviceMode = 0;
};

struct SaveGameManagerLink {
    static inline GameObjHandle smhSaveManager = kInvalidGameObjHandle;
    static inline bool smbAutoSave = true;
    static inline bool smbSaveDisabledByCheat = false;
};
