// Zone watchers.
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"

#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Watches zones through watcher objects and tells listeners when something goes in or out.
// RegisterZone copies a template object and sends the copy its Setup; SetUp stores it and requests
// the active state, whose UpdateActive does the checking. The other static calls turn their
// arguments into messages that HandleMessage applies inside the watcher, so they need the handle
// RegisterZone returned. The inside flag in mucFlags is the watcher's last known answer, while a
// slot's cInside is what that listener was last told; after a change, a report goes to the
// listeners whose cInside differs.
GameObjHandle ZoneManager::smhZoneManager = kInvalidGameObjHandle;

namespace {

constexpr uint32_t kWatcherStateCount = 2;
constexpr uint32_t kState_Active = 1;
constexpr uint32_t kGameObjType = 257;
constexpr uint32_t kWatcherGroup = 4;
constexpr GameObjHandle kQueryFirst = 0x80000002u;
constexpr GameObjHandle kQueryEach = 0x80000004u;

// Defines an empty slot: the scans test hListener alone, and starting each added or freed slot
// from here keeps an old query, interval or inside state from reaching the next listener.
ZoneManager::ListenerData FreeListener() {
    ZoneManager::ListenerData l{};
    l.hListener = kInvalidGameObjHandle;
    l.cInside = 0;
    l.Query = GetObjParams();
    l.Query.muiFlags = 0x7F;
    l.fInterval = 0.0f;
    return l;
}

// The object's name for the log; objects whose name is not kept show their name's CRC.
struct ObjName {
    char szText[32];
    explicit ObjName(GameObjHandle h) {
        const char* name = gpAPIGameObj != nullptr ? gpAPIGameObj->GetObjName(h, nullptr) : nullptr;
        if (name != nullptr && name[0] != 0) {
            std::snprintf(szText, sizeof szText, "%s", name);
        } else {
            const uint32_t crc = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObjCRC(h, nullptr) : 0xFFFFFFFFu;
            std::snprintf(szText, sizeof szText, "crc:%08X", crc);
        }
    }
};

bool SameQuery(const GetObjParams& a, const GetObjParams& b) {
    return a.muiFlags == b.muiFlags && a.mvPoint.x == b.mvPoint.x && a.mvPoint.y == b.mvPoint.y &&
           a.mvPoint.z == b.mvPoint.z && a.mfRadius == b.mfRadius && a.muiIdentifier == b.muiIdentifier &&
           a.muiIdentifierMask == b.muiIdentifierMask && a.muiPackageIndex == b.muiPackageIndex;
}

}  // namespace

ZoneManager::ZoneManager(void* paramData)
    : BaseObject(kWatcherStateCount, paramData, false),
      mhZone(kInvalidGameObjHandle),
      muiPackage(0),
      mhWatched(kInvalidGameObjHandle),
      mucFlags(0),
      mfRadius(0.0f),
      mvCenter(0.0f, 0.0f, 0.0f),
      mafTimers{} {
    for (ListenerData& l : maListeners) l = FreeListener();
    SetStateFn(kState_Active, UpdateFn(&ZoneManager::UpdateActive), nullptr, nullptr);
    if (smhZoneManager == kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        smhZoneManager = gpAPIGameObj->FindGameObjFromCRC(kGameObjType, kTemplateCRC);
    }
}

ZoneManager::~ZoneManager() {
    // Copies run this destructor too, so only the object whose handle is the cached one may clear
    // it. RegisterZone then looks the template up again.
    if (gpAPIGameObj != nullptr && smhZoneManager == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smhZoneManager = kInvalidGameObjHandle;
    }
}

GameObjHandle ZoneManager::RegisterZone(GameObjHandle zone, GameObjHandle watched, GetObjParams* query, bool useBSphere) {
    if (zone == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return kInvalidGameObjHandle;
    if (smhZoneManager == kInvalidGameObjHandle) smhZoneManager = gpAPIGameObj->FindGameObjFromCRC(kGameObjType, kTemplateCRC);
    if (smhZoneManager == kInvalidGameObjHandle) {
        VK_LOG("zone", "no watcher template: zone %s is not watched", ObjName(zone).szText);
        return kInvalidGameObjHandle;
    }
    Setup setup{};
    setup.hZone = zone;
    setup.uiPackage = 0;
    // Value-initialised slots would hold handle 0, which does not count as free, so each must be
    // set to the empty form before the watcher takes them over.
    for (ListenerData& l : setup.aListeners) l = FreeListener();
    setup.hWatched = watched;
    setup.WatchedQuery = query != nullptr ? *query : GetObjParams();
    setup.ucFlags = useBSphere ? kFlag_UseBSphere : 0;
    const GameObjHandle watcher = gpAPIGameObj->Copy(smhZoneManager, nullptr, nullptr, 0);
    if (watcher == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    gpAPILogic->SendMessage(watcher, nullptr, kMsg_Activate, &setup);
    return watcher;
}

void ZoneManager::RemoveZone(GameObjHandle watcher) {
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(watcher, nullptr, kMsg_RemoveZone, nullptr);
}

void ZoneManager::ResetZoneEntry(GameObjHandle watcher) {
    if (gpAPILogic != nullptr)
        gpAPILogic->PostMessage(watcher, nullptr, kMsg_ResetZoneEntry, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
}

void ZoneManager::AddZoneListener(GameObjHandle watcher, GameObjHandle listener, GetObjParams* query, float interval) {
    if (gpAPILogic == nullptr) return;
    // Self means whichever object is running. It is turned into a real handle here because the
    // handler runs in the watcher, where Self would name the watcher.
    if (listener == kGameObjHandle_Self && gpAPIGameObj != nullptr) listener = gpAPIGameObj->GetGameObj(listener, nullptr);
    AddListenerData data{listener, query, interval};
    gpAPILogic->SendMessage(watcher, nullptr, kMsg_AddZoneListener, &data);
}

void ZoneManager::RemoveZoneListener(GameObjHandle watcher, GameObjHandle listener, GetObjParams* query) {
    if (gpAPILogic == nullptr) return;
    RemoveListenerData data{listener, query};
    gpAPILogic->SendMessage(watcher, nullptr, kMsg_RemoveZoneListener, &data);
}

void ZoneManager::SetUp(const Setup& setup) {
    mhZone = setup.hZone;
    for (uint32_t i = 0; i < kMaxListeners; ++i) maListeners[i] = setup.aListeners[i];
    mhWatched = setup.hWatched;
    mWatchedQuery = setup.WatchedQuery;
    mucFlags = setup.ucFlags & (kFlag_Inside | kFlag_UseBSphere);
    // Taken from the zone itself, so mhZone must be set first; setup.uiPackage is not used.
    // UpdateActive kills the watcher when it finds this package no longer loaded.
    muiPackage = gpAPIGameObj != nullptr ? gpAPIGameObj->GetPackage(mhZone, nullptr) : 0;
    // With the sphere flag the watcher is moved to the centre that GetBSphere gives for the zone;
    // IsInside still asks the zone, not the sphere.
    if ((mucFlags & kFlag_UseBSphere) && gpAPIZone != nullptr && gpAPIGameObj != nullptr) {
        gpAPIZone->GetBSphere(mhZone, nullptr, &mvCenter, &mfRadius);
        mucFlags = uint8_t(mucFlags & ~kFlag_Inside);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &mvCenter);
    }
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kWatcherGroup);
    }
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    SetNextState(kState_Active);
}

int32_t ZoneManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate && data != nullptr) {
        Setup setup;
        std::memcpy(static_cast<void*>(&setup), data, sizeof setup);
        SetUp(setup);
        return 1;
    }
    if (message == kMsg_RemoveZone) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return 1;
    }
    if (message == kMsg_ResetZoneEntry) {
        // Forgetting both the flag and what each listener was told makes an object that is still
        // inside count as a new entry at the next due check.
        mucFlags = uint8_t(mucFlags & ~kFlag_Inside);
        for (ListenerData& l : maListeners) {
            if (l.hListener != kInvalidGameObjHandle) l.cInside = 0;
        }
        return 1;
    }
    if (message == kMsg_AddZoneListener && data != nullptr) {
        AddListenerData add;
        std::memcpy(&add, data, sizeof add);
        for (const ListenerData& l : maListeners) {
            // A handle already listed is answered with 1 but keeps its old query and interval; to
            // change them, remove the listener first.
            if (l.hListener == add.hListener) return 1;
        }
        for (uint32_t i = 0; i < kMaxListeners; ++i) {
            if (maListeners[i].hListener != kInvalidGameObjHandle) continue;
            maListeners[i] = FreeListener();
            // The slot starts with cInside 0. A listener added while the flag already says inside
            // is therefore skipped at the next exit and first hears of the following entry, unless
            // kMsg_ResetZoneEntry comes before.
            maListeners[i].hListener = add.hListener;
            if (add.pQuery != nullptr) maListeners[i].Query = *add.pQuery;
            maListeners[i].fInterval = add.fInterval;
            mafTimers[i] = 0.0f;
            return 1;
        }
        VK_LOG("zone", "zone %s: a sixth listener is refused", ObjName(mhZone).szText);
        return 0;
    }
    if (message == kMsg_RemoveZoneListener && data != nullptr) {
        RemoveListenerData remove;
        std::memcpy(&remove, data, sizeof remove);
        for (ListenerData& l : maListeners) {
            if (l.hListener != remove.hListener) continue;
            if (remove.pQuery == nullptr || SameQuery(*remove.pQuery, l.Query)) {
                l = FreeListener();
                break;
            }
        }
        return 1;
    }
    if (message == kMsg_IsZoneListener && data != nullptr) {
        IsListenerData query;
        std::memcpy(&query, data, sizeof query);
        query.ucAnswer = 0;
        for (const ListenerData& l : maListeners) {
            if (l.hListener == query.hListener) query.ucAnswer = 1;
        }
        // The answer goes back into the sender's own struct, so that memory must still be valid
        // when the message is handled.
        std::memcpy(data, &query, sizeof query);
        return 1;
    }
    return BaseObject::HandleMessage(message, data);
}

bool ZoneManager::IsInside(GameObjHandle object) {
    if (gpAPIGameObj == nullptr || gpAPIZone == nullptr) return false;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    // Only the object's position is tested, so a large object counts as inside once that one point
    // is in the zone.
    gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, nullptr, &pos);
    return gpAPIZone->IsPointInZone(mhZone, nullptr, pos);
}

bool ZoneManager::CheckForStatusChange(GameObjHandle* who) {
    const bool inside = (mucFlags & kFlag_Inside) != 0;
    if (mhWatched != kQueryEach) {
        // A killed target ends the watch: the watcher posts itself the removal message and reports
        // no change, so no exit is sent.
        if (gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(mhWatched, nullptr)) {
            if (gpAPILogic != nullptr)
                gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_RemoveZone, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
            return false;
        }
        *who = mhWatched;
        return IsInside(mhWatched) != inside;
    }
    // Each match of the query in turn; the first whose answer differs is the change.
    GetObjParams query = mWatchedQuery;
    // gpAPIGameObj is used unchecked on this path because UpdateActive returns early when it is
    // null; another caller would need the same test.
    GameObjHandle object = gpAPIGameObj->GetGameObj(kQueryFirst, &query);
    for (uint32_t guard = 0; object != kInvalidGameObjHandle && guard < 8192; ++guard) {
        if (IsInside(object) != inside) {
            *who = object;
            return true;
        }
        object = gpAPIGameObj->GetGameObj(0x80000003u, &query);
    }
    return false;
}

void ZoneManager::Post(GameObjHandle target, GetObjParams* query, uint32_t message) {
    if (gpAPILogic == nullptr) return;
    NotifyListenerData data{mhZone, gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                            : kInvalidGameObjHandle};
    gpAPILogic->PostMessage(target, query, message, &data, sizeof data, EngineStates_e(0xFFFFFFFFu));
}

void ZoneManager::UpdateActive(float dt) {
    bool due = false;
    for (uint32_t i = 0; i < kMaxListeners; ++i) {
        ListenerData& l = maListeners[i];
        if (l.hListener == kInvalidGameObjHandle) continue;
        // A set top bit marks a query handle rather than one object, so there is no single object
        // to test with IsKilled.
        const bool concrete = (l.hListener & 0x80000000u) == 0;
        if (concrete && (gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(l.hListener, nullptr))) {
            l = FreeListener();
            continue;
        }
        mafTimers[i] += dt;
        // Time past the interval is dropped: with an interval of 0.25 and steps of 0.1 the timer
        // fires at about 0.3 and restarts from 0. An interval of 0 is due at each update.
        if (mafTimers[i] >= l.fInterval) {
            mafTimers[i] = 0.0f;
            due = true;
        }
    }
    // With no listener due, nothing below runs, so a watcher without listeners neither checks the
    // zone nor notices an unloaded package.
    if (!due) return;
    if (gpAPIPackage != nullptr && !gpAPIPackage->IsLoaded(muiPackage)) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    if (mhWatched == kQueryEach) {
        GetObjParams query = mWatchedQuery;
        if (gpAPIGameObj == nullptr || gpAPIGameObj->GetGameObj(kQueryFirst, &query) == kInvalidGameObjHandle) return;
    }
    GameObjHandle who = kInvalidGameObjHandle;
    if (!CheckForStatusChange(&who)) return;
    // CheckForStatusChange returns true only when the answer differs from the flag, so flipping
    // the flag gives the new state.
    mucFlags = uint8_t(mucFlags ^ kFlag_Inside);
    const bool inside = (mucFlags & kFlag_Inside) != 0;
    VK_LOG("zone", "%s %s %s", inside ? "entered" : "exited", ObjName(mhZone).szText, ObjName(who).szText);
    for (ListenerData& l : maListeners) {
        // Listeners that were not due are told as well, since one due slot runs the check for all.
        // Those already told this state are skipped.
        if (l.hListener == kInvalidGameObjHandle || (l.cInside != 0) == inside) continue;
        const bool isQuery = (l.hListener & 0x80000000u) != 0;
        Post(l.hListener, isQuery ? &l.Query : nullptr, inside ? kMsg_ZoneEntered : kMsg_ZoneExited);
        l.cInside = inside ? 1 : 0;
    }
}

GL_LOGIC_FACTORY(ZoneManager)
