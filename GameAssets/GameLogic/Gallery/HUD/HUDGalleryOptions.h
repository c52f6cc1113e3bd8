// The gallery menu (object 0x694483CF): five entries on the shared menu bar (costumes, action
// figures, concept art, movies, credits). It owns the 60 shared gallery icons and the details
// panel, opens the pages and the credits, shows itself again when a page closes, saves once on
// the way out when a page changed a viewed or owned flag, and leaves the gallery (the gallery
// control then returns to the front end). Log channel gallery.
//
// States: 0 idle, 1 Opening (the bar opens), 2 Closing (the bar closes, a black transition),
// 3 Active (input), 4 Saving; every state advances the icons' blink.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGlobalsMenuData.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"

class HUDGalleryOptions : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Idle = 0,
        kState_Opening = 1,
        kState_Closing = 2,
        kState_Active = 3,
        kState_Saving = 4,
        kStateCount = 5
    };
    enum Entry_e : uint32_t {
        kEntry_Costumes = 0,
        kEntry_ActionFigures = 1,
        kEntry_ConceptArt = 2,
        kEntry_Movies = 3,
        kEntry_Credits = 4,
        kEntryCount = 5
    };
    static constexpr uint32_t kObjectCRC = 0x694483CFu;
    static constexpr uint32_t kTitleCRC = 0x57F03096u;
    static constexpr uint32_t kCreditsCRC = 0xFDCCB18Cu;
    static const uint32_t kEntryStringCRCs[kEntryCount];
    static const uint8_t kEntryMarkers[kEntryCount];
    // The page each of entries 0 to 3 opens.
    static const uint32_t kPageCRCs[kEntryCount - 1];
    static constexpr uint32_t kDefaultEntry = kEntry_ConceptArt;
    static constexpr uint32_t kPromptSelect = 0x20001u;
    static constexpr uint32_t kTransitionKind = 7;

    explicit HUDGalleryOptions(void* paramData);
    ~HUDGalleryOptions() override;
    void Init() override;
    void PostInit() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;

    void HandleInputEvent(InputEvent* event);
    // Opens the menu bar on `selected` (clamped to the entries).
    void SetHudGlobalOptions(uint32_t selected);
    void UpdateAnims(float dt);
    void Save();

    void ReturnToFrontScreen();
    void OpenCredits();
    void CloseMenu();
    void PendingSelectAndInactivate();

    // Read access for tests.
    uint32_t GetSelected() const { return muiSelected; }
    uint8_t GetSaveOnExit() const { return mucSaveOnExit; }
    bool HasPendingCall() const { return mpPendingCall != nullptr; }

private:
    using PendingCall = void (HUDGalleryOptions::*)();

    void EnterOpening(uint32_t previous);
    void EnterClosing(uint32_t previous);
    void EnterActive(uint32_t previous);
    void ExitActive(uint32_t next);
    void EnterSaving(uint32_t previous);
    void RunPending();
    void DeactivateMenuBar() const;
    void SetButtonsAndBar(uint32_t mask, uint32_t message);

    PendingCall mpPendingCall;
    GameObjHandle mhMenuBar;
    uint32_t muiSelected;
    uint32_t muiCount;
    uint32_t muiInputMask;
    uint8_t mucSaveOnExit;
    bool mbInputRegistered;
};
