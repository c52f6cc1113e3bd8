// Portable part of the save-game service. For now it holds no state: save, load, delete,
// existence and list operations arrive with the service's own work.
#pragma once

// Base of the save-game service. Main thread.
class SGSaveGameMgrBC {
public:
    SGSaveGameMgrBC() = default;
    ~SGSaveGameMgrBC() = default;
    SGSaveGameMgrBC(const SGSaveGameMgrBC&) = delete;
    SGSaveGameMgrBC& operator=(const SGSaveGameMgrBC&) = delete;
};
