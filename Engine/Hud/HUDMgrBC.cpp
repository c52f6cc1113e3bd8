// HUD manager: language update and the string and window name hashes.
#include "Engine/Hud/HUDMgrBC.h"

#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Hud/HUDWindow.h"
#include "BaseUtils/BUScopedLock.h"
#include "Platform/Os/Log.h"

// Forwards a language change to both screen roots, looks up and removes names in the hashes that
// map CRCs to string and window handles, and keeps the list of HUD lights. Both package removals
// look the name up first through the find functions. A root can be null when its allocation
// failed. The light methods share one array and touch it only while holding mHudLightLock.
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
    // Another package may have taken over the CRC since, so the entry goes only while its handle
    // still belongs to this one.
    if (h != kInvalidStringHandle && StringHandlePackage(h) == package) mStrings.Remove(crc);
}

HUDWndHandle HUDMgrBC::FindWindowHandle(uint32_t crc) const {
    uint32_t h = kInvalidHUDWndHandle;
    if (crc == 0xFFFFFFFFu || !mWindows.Find(crc, &h)) return kInvalidHUDWndHandle;
    return h;
}

void HUDMgrBC::RemoveWindowOfPackage(uint32_t crc, uint32_t package) {
    const HUDWndHandle h = FindWindowHandle(crc);
    // Run-time handles carry a slot number in these bits: 0x80030001 would otherwise pass for
    // package 3.
    if (h != kInvalidHUDWndHandle && !(h & 0x80000000u) && ((h >> 16) & 0xFFFu) == package) mWindows.Remove(crc);
}

HUDMgrBC* GetHUDMgr() { return gpHUDMgrPtr; }

void HUDMgrBC::AddHudLight(GOLight* light) {
    if (!light) return;
    BUScopedLock<BUCriticalSection> lock(mHudLightLock);
    const uint32_t n = mHudLights.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (mHudLights.GetData()[i] == light) return;
    }
    if (!mHudLights.SetCount(n + 1)) {
        VK_LOG("memory", "HUD: no memory for HUD light %u", n + 1);
        return;
    }
    mHudLights.GetData()[n] = light;
}

void HUDMgrBC::RemoveHudLight(GOLight* light) {
    BUScopedLock<BUCriticalSection> lock(mHudLightLock);
    GOLight** d = mHudLights.GetData();
    const uint32_t n = mHudLights.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (d[i] != light) continue;
        // Closes the gap by shifting, which keeps the order of the remaining lights.
        for (uint32_t k = i + 1; k < n; ++k) d[k - 1] = d[k];
        mHudLights.SetCount(n - 1);
        return;
    }
}

uint32_t HUDMgrBC::GetHudLightCount() const {
    BUScopedLock<BUCriticalSection> lock(mHudLightLock);
    return mHudLights.GetCount();
}
