// Zone watchers: a watcher object (a copy of the template placed in the permanent package)
// watches whether an object, or any object of a query, is inside a zone and tells up to five
// listeners, each checked at its own interval, with kMsg_ZoneEntered / kMsg_ZoneExited. Main
// thread; everything a watcher reports is posted.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GOGameObjHandle.h"

class ZoneManager : public BaseObject {
public:
    static constexpr uint32_t kMaxListeners = 5;
    static constexpr uint32_t kTemplateCRC = 0x54BC2E4Cu;
    static constexpr uint8_t kFlag_Inside = 1;
    static constexpr uint8_t kFlag_UseBSphere = 2;

    struct ListenerData {
        GameObjHandle hListener;  // -1 free
        int8_t cInside;
        GetObjParams Query;
        float fInterval;
    };
    // The payload of kMsg_Activate to a new watcher.
    struct Setup {
        GameObjHandle hZone;
        uint32_t uiPackage;
        ListenerData aListeners[kMaxListeners];
        GameObjHandle hWatched;
        GetObjParams WatchedQuery;
        uint8_t ucFlags;
    };
    struct AddListenerData {
        GameObjHandle hListener;
        GetObjParams* pQuery;
        float fInterval;
    };
    struct RemoveListenerData {
        GameObjHandle hListener;
        GetObjParams* pQuery;
    };
    struct IsListenerData {
        GameObjHandle hListener;
        uint8_t ucAnswer;
    };
    struct NotifyListenerData {
        GameObjHandle hZone;
        GameObjHandle hWatcher;
    };

    explicit ZoneManager(void* paramData);
    ~ZoneManager() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    static GameObjHandle RegisterZone(GameObjHandle zone, GameObjHandle watched, GetObjParams* query, bool useBSphere);
    static void RemoveZone(GameObjHandle watcher);
    static void ResetZoneEntry(GameObjHandle watcher);
    static void AddZoneListener(GameObjHandle watcher, GameObjHandle listener, GetObjParams* query, float interval);
    static void RemoveZoneListener(GameObjHandle watcher, GameObjHandle listener, GetObjParams* query);

    static GameObjHandle smhZoneManager;

private:
    void SetUp(const Setup& setup);
    void UpdateActive(float dt);
    // 1 when the inside state of the watched object(s) changed; `who` gets the object.
    bool CheckForStatusChange(GameObjHandle* who);
    bool IsInside(GameObjHandle object);
    void Post(GameObjHandle target, GetObjParams* query, uint32_t message);

    GameObjHandle mhZone;
    uint32_t muiPackage;
    ListenerData maListeners[kMaxListeners];
    GameObjHandle mhWatched;
    GetObjParams mWatchedQuery;
    uint8_t mucFlags;
    float mfRadius;
    BUVector3 mvCenter;
    float mafTimers[kMaxListeners];
};
