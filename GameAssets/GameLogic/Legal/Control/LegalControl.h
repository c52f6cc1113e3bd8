// The boot level's control at power-on: loads the front end's packages without a loading screen
// while the legal pages run, tells the pages (kMsg_LegalReady, every frame) once package 999 is
// loaded, and when the pages answer kMsg_LegalReady activates package 2, hides its loading
// window and deactivates itself.
//
// Package 999 counts as loaded once it is loaded, activated (the start-up control activates it
// after the logos) or refused (a package that fails to load goes on as loaded), or when its
// record has no load but the world holds it loaded (the package script loaded it): else the pages
// would never end. The first frame it counts as loaded writes one frontend line.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class LegalControl : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Loading = 0, kStateCount = 1 };
    static constexpr uint32_t kScreenCRC = 0x4208123Eu;
    static constexpr uint32_t kAnyType = 264;
    static constexpr uint32_t kLoadingWindow = 0xB5E0223Fu;
    static constexpr uint32_t kWatchedPackage = 999;
    static constexpr uint32_t kFrontPackage = 2;
    static constexpr uint32_t kFlagsPackage = 4093;
    static constexpr uint32_t kDataFlags = 0x40;
    static constexpr uint32_t kActivateFlags = 2;

    explicit LegalControl(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

    // True when the level record counts as loaded for the hand-over.
    static bool CountsAsLoaded(uint32_t state);

private:
    void EnterLoading(uint32_t previous);
    void UpdateLoading(float dt);
    void StartGame();

    HUD mLoadingWindow;
    bool mbReportedMissing;
    bool mbReportedLoaded;  // the frontend line once package 999 first counts as loaded
    bool mbStarted;
};
