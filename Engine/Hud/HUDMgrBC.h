// Portable part of the HUD manager.
#pragma once

// Base of the HUD manager. Main thread.
class HUDMgrBC {
public:
    HUDMgrBC() = default;
    ~HUDMgrBC() = default;
    HUDMgrBC(const HUDMgrBC&) = delete;
    HUDMgrBC& operator=(const HUDMgrBC&) = delete;

    // Called in the frame in which a language change completed: the screens reload their texts.
    void UpdateActiveLanguage();
};
