// HUD manager: language update and the string and window name hashes.
#include "Engine/Hud/HUDMgrBC.h"

#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Hud/HUDWindow.h"
#include "Platform/Os/Log.h"

void HUDMgrBC::UpdateActiveLanguage() {
    VK_LOG("passes", "HUDMgrBC::UpdateActiveLanguage");
    for (HUDWindow* r : mpRoots)
        if (r) r->UpdateActiveLanguage();
}

StringHandle HUDMgrBC::FindStringHandle(uint32_t crc) const {
    uint32_t h = kInvalidStringHandle;
    if (crc == 0xFFFFFFFFu || !mStrings.Find(crc, &h)) return kInvalidStringHandle;
    return h;
}

void HUDMgrBC::RemoveStringOfPackage(uint32_t crc, uint32_t package) {
    const StringHandle h = FindStringHandle(crc);
    if (h != kInvalidStringHandle && StringHandlePackage(h) == package) mStrings.Remove(crc);
}

HUDWndHandle HUDMgrBC::FindWindowHandle(uint32_t crc) const {
    uint32_t h = kInvalidHUDWndHandle;
    if (crc == 0xFFFFFFFFu || !mWindows.Find(crc, &h)) return kInvalidHUDWndHandle;
    return h;
}

void HUDMgrBC::RemoveWindowOfPackage(uint32_t crc, uint32_t package) {
    const HUDWndHandle h = FindWindowHandle(crc);
    if (h != kInvalidHUDWndHandle && !(h & 0x80000000u) && ((h >> 16) & 0xFFFu) == package) mWindows.Remove(crc);
}

HUDMgrBC* GetHUDMgr() { return gpHUDMgrPtr; }
