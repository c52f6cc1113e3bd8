// The arena's streamed sections.
#include "GameAssets/GameLogic/Main/Misc/DemoArenaSections.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"

namespace DemoArenaSections {
namespace {

// Registers two level sections with the streaming manager and switches the current one as a
// watched object crosses a border zone. Begin has to run first: it adds the sections, picks the
// first and stores the border zone's handle in a file-wide variable. OnZone then compares incoming
// zone messages with that handle and refuses them all while none is stored.
constexpr uint32_t kSectionZoneType = 262;
constexpr uint32_t kSectionObjType = 257;
GameObjHandle shBorderZone = kInvalidGameObjHandle;

void SendToStreaming(uint32_t message, void* data) {
    // The manager's handle is read at each send; while there is no manager the message is dropped,
    // not kept for later.
    const GameObjHandle manager = LevelStreamingManager::smhLevelStreamingManager;
    if (manager != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(manager, nullptr, message, data);
}

void AddSection(uint32_t id, uint32_t package, GameObjHandle control) {
    StreamedSection section;
    section.uiSectionId = id;
    section.hSectionControl = control;
    section.uiPackageCount = 1;
    section.aPackages[0].uiPackage = package;
    section.aPackages[0].ucFlags = StreamedSectionPackage::kFlag_Activate;
    SendToStreaming(kMsg_AddSection, &section);
}

void SetCurrent(uint32_t id) { SendToStreaming(kMsg_SetCurrentSection, &id); }

}  // namespace

GameObjHandle WatchPlacedZone(const char* watcherName, const char* zoneName, GameObjHandle watched,
                              GameObjHandle listener) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return kInvalidGameObjHandle;
    const GameObjHandle watcher = gpAPIGameObj->FindGameObjFromCRC(kSectionObjType, BUCRCGenerate(watcherName));
    const GameObjHandle zone = gpAPIGameObj->FindGameObjFromCRC(kSectionZoneType, BUCRCGenerate(zoneName));
    if (watcher == kInvalidGameObjHandle || zone == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    ZoneManager::Setup setup{};
    setup.hZone = zone;
    // The setup goes out with every listener slot empty; the one listener wanted is added after
    // the activation message.
    for (ZoneManager::ListenerData& l : setup.aListeners) {
        l.hListener = kInvalidGameObjHandle;
        l.cInside = 0;
        l.fInterval = 0.0f;
    }
    setup.hWatched = watched;
    setup.ucFlags = 0;
    gpAPILogic->SendMessage(watcher, nullptr, kMsg_Activate, &setup);
    ZoneManager::AddZoneListener(watcher, listener, nullptr, 0.0f);
    return zone;
}

void Begin(GameObjHandle control, GameObjHandle hero) {
    AddSection(kSouthSection, kSouthPackage, control);
    AddSection(kNorthSection, kNorthPackage, control);
    // Both sections are sent before this, so the id made current names one already added.
    SetCurrent(kSouthSection);
    // The border's placed watcher watches the hero and tells the control.
    shBorderZone = WatchPlacedZone(kBorderWatcher, kBorderZone, hero, control);
}

bool OnZone(uint32_t message, const void* data) {
    if (data == nullptr || shBorderZone == kInvalidGameObjHandle) return false;
    ZoneManager::NotifyListenerData notify{};
    // Copied out rather than cast, so the payload needs no alignment, but it has to hold a full
    // NotifyListenerData.
    std::memcpy(&notify, data, sizeof notify);
    if (notify.hZone != shBorderZone) return false;
    // Whatever is not kMsg_ZoneEntered counts as leaving, so the caller should pass on zone
    // messages only.
    SetCurrent(message == kMsg_ZoneEntered ? kNorthSection : kSouthSection);
    return true;
}

}  // namespace DemoArenaSections
