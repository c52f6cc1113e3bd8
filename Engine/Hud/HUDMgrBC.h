// Portable part of the HUD manager: the name hashes that packages fill (string rows and
// windows by name CRC) and the language update. The HUD framework builds on it.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUMTHash.h"
#include "Engine/Hud/HUDHandles.h"

// Base of the HUD manager. Main thread, except the hashes, which any thread may use (one
// lock per bucket): package loading threads fill them.
class HUDMgrBC {
public:
    HUDMgrBC() = default;
    ~HUDMgrBC() = default;
    HUDMgrBC(const HUDMgrBC&) = delete;
    HUDMgrBC& operator=(const HUDMgrBC&) = delete;

    // Called in the frame in which a language change completed: the screens reload their texts.
    void UpdateActiveLanguage();

    // String rows by name CRC: an existing CRC takes the new handle. False without memory.
    bool SetStringHandle(uint32_t crc, StringHandle handle) { return mStrings.Set(crc, handle); }
    // The handle of a row CRC; -1 for CRC 0xFFFFFFFF or an unknown one.
    StringHandle FindStringHandle(uint32_t crc) const;
    // Removes a row CRC while it still names a string of that package.
    void RemoveStringOfPackage(uint32_t crc, uint32_t package);

    // Windows by name CRC, the same way.
    bool SetWindowHandle(uint32_t crc, HUDWndHandle handle) { return mWindows.Set(crc, handle); }
    HUDWndHandle FindWindowHandle(uint32_t crc) const;
    void RemoveWindowOfPackage(uint32_t crc, uint32_t package);

    uint32_t GetStringCount() const { return mStrings.GetCount(); }
    uint32_t GetWindowCount() const { return mWindows.GetCount(); }

private:
    BUMTHash<uint32_t, uint32_t, 4096> mStrings;
    BUMTHash<uint32_t, uint32_t, 4096> mWindows;
};

// The HUD manager when one exists (null before the engine constructs it, and in tests that
// do without it).
HUDMgrBC* GetHUDMgr();
