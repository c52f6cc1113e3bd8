// Portable part of the HUD manager: the name hashes that packages fill (string rows and
// windows by name CRC) and the language update. The HUD framework builds on it.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUArray.h"
#include "BaseUtils/Containers/BUMTHash.h"
#include "Engine/Hud/HUDHandles.h"

// Base of the HUD manager. Main thread, except the hashes, which any thread may use (one
// lock per bucket): package loading threads fill them.
class HUDWindow;

// Window types of CreateWin.
enum HUDWndTypes_e : uint32_t { kHUDWnd_Plain = 0, kHUDWnd_Text = 1, kHUDWnd_2D = 2, kHUDWnd_3D = 3 };

// The package manager's side of package windows: the window of a package index and window
// index (null when missing), and the notice that the HUD destroyed one.
struct HUDPackageHooks {
    HUDWindow* (*find)(void* ctx, uint32_t package, uint32_t index) = nullptr;
    void (*removed)(void* ctx, uint32_t package, uint32_t index) = nullptr;
    void* ctx = nullptr;
};

class GOLight;

class HUDMgrBC {
public:
    static constexpr uint32_t kSlotCount = 1024;
    static constexpr uint32_t kMaxHits = 100;

    HUDMgrBC();
    ~HUDMgrBC();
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

    // Screen pixel sizes (0 upper, 1 lower), written by the graphics manager.
    void SetScreenSize(uint32_t screen, uint32_t width, uint32_t height);
    uint32_t GetScreenWidth(uint32_t screen) const { return muiScreenW[screen ? 1 : 0]; }
    uint32_t GetScreenHeight(uint32_t screen) const { return muiScreenH[screen ? 1 : 0]; }
    void SetPackageHooks(const HUDPackageHooks& hooks) { mPackageHooks = hooks; }

    // The window of a handle; null for -1, a free or reused slot, a slot of 1,024 or more, a
    // missing package or window.
    HUDWindow* GetWin(HUDWndHandle h) const;
    // A hidden, enabled run-time window under the parent; null for an unresolvable parent, a
    // type outside 0 to 3, or when all slots are in use.
    HUDWindow* CreateWin(uint32_t type, HUDWndHandle parent, uint32_t priority, uint32_t ownerPackage);
    // A deep copy of the source (parts, parameters, resources, children) under the parent; it
    // starts hidden. Null when the window cannot be created.
    HUDWindow* CopyWin(HUDWindow* source, HUDWndHandle parent);
    // Destroys the window and its descendants of the same package; 0 for null, else 1.
    int DestroyWin(HUDWindow* w);
    void DestroyWinFromPackage(uint32_t package);
    void DestroyWinFromPackageHierarchy(uint32_t package, HUDWindow* w);
    // Removes a package's entries from both name maps.
    void RemoveCRCFromPak(uint32_t package);
    // The topmost active hit-testable window at a point given in fractions of the screen.
    HUDWindow* HitTest(float x, float y, uint32_t screen);
    HUDWindow* GetRoot(uint32_t screen) const { return mpRoots[screen ? 1 : 0]; }
    // The window whose 2D, 3D and text attributes hold the default values: what an attribute
    // query answers for a window without that attribute. It belongs to no tree.
    HUDWindow* GetDefaultWindow() const { return mpDefaultWnd; }
    uint32_t GetFreeSlots() const { return muiFreeSlots; }
    // The package owning a window: the creator of a run-time window, else the handle's package.
    static uint32_t GetOwnerPackage(const HUDWindow* w);

    // The lights that light objects shown in 3D windows (lights with the HUD-light flag), held
    // while registered; a light is listed once. Under the manager's lock (lights register on
    // loading threads too).
    void AddHudLight(GOLight* light);
    void RemoveHudLight(GOLight* light);
    uint32_t GetHudLightCount() const;

protected:
    mutable BUCriticalSection mHudLightLock;
    BUArray<GOLight*> mHudLights;

private:
    struct Slot {
        uint32_t uiSerial = 1;
        HUDWindow* pWindow = nullptr;
    };
    HUDWindow* mpRoots[2] = {};
    HUDWindow* mpDefaultWnd = nullptr;
    Slot mSlots[kSlotCount];
    uint32_t muiFreeSlots = kSlotCount;
    uint32_t muiScreenW[2] = {};
    uint32_t muiScreenH[2] = {};
    HUDPackageHooks mPackageHooks;

    BUMTHash<uint32_t, uint32_t, 4096> mStrings;
    BUMTHash<uint32_t, uint32_t, 4096> mWindows;
};

// The HUD manager when one exists (null before the engine constructs it, and in tests that
// do without it).
HUDMgrBC* GetHUDMgr();
