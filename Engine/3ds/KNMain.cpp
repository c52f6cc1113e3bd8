// Start-up hook and entry function over the platform layer.
#include "Engine/KNMain.h"

#include <cstdio>

#include "BaseUtils/3ds/BUThreadDataMgrImp.h"
#include "BaseUtils/BUCrc.h"
#include "Engine/3ds/KNEngineMgrImp.h"
#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Memory/3ds/MMMemoryMgrImp.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Options.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Hid/Hid.h"
#include "Platform/Os/Fatal.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

// Divides the application's memory, then runs the engine from entry to exit. KNStartUp has to run
// first, because it starts the memory manager that KNMain allocates from and records the device
// memory range in the globals here. KNMain connects the sleep callbacks, prepares ROM access and
// input, runs the engine and then takes these down again. Start-up failures go to VK_FATAL, while
// KNMain returns 1 and leaves a text for KNStartUpError.
uintptr_t guiDeviceMemoryBaseAddress = 0;
uintptr_t guiDeviceMemoryEndAddress = 0;
uint32_t guiDeviceMemoryPhysicalAddress = 0;
void* spROMMem = nullptr;
MTThreadData spMTThreadDataData;

namespace {

constexpr size_t kDeviceMemorySize = 0x2000000;  // 32 MB

// Emptied on each entry to KNMain, so it stays empty after a normal run or an early close. Longer
// texts are cut to 511 characters.
char sMainError[512] = "";

bool CloseOrdered() { return platform::AppletIsCloseOrdered() || platform::AppletIsWokenByCancel(); }

}  // namespace

void KNStartUp() {
    size_t appMemory = platform::GetAppMemorySize();
    size_t reserved = platform::GetUsedAppMemory() + kDeviceMemorySize;
    // Checked before the subtraction, which is unsigned and would wrap to a huge size. With 64 MB
    // in total and 8 MB used, 40 MB are reserved and the heap gets 24 MB.
    if (appMemory <= reserved) VK_FATAL(0xD8A0A002u, "application memory too small for the heap");
    size_t heapSize = appMemory - reserved;
    if (!platform::SetHeapSize(heapSize)) VK_FATAL(0xD8A0A003u, "cannot reserve the application heap");
    if (!platform::SetDeviceMemorySize(kDeviceMemorySize)) VK_FATAL(0xD8A0A004u, "cannot reserve device memory");

    // The manager sits at the start of the heap; heap 1 is the first 1 MB after it, heap 0 the
    // rest, heap 2 the device memory.
    BUThreadDataMgrImp::SetTlsValue(&spMTThreadDataData);
    if (!MMMemoryMgrImp::StartUp()) VK_FATAL(0xD8A0A005u, "cannot start the memory manager");

    uint8_t* device = platform::GetDeviceMemoryAddress();
    guiDeviceMemoryBaseAddress = reinterpret_cast<uintptr_t>(device);
    // One past the last byte of device memory.
    guiDeviceMemoryEndAddress = guiDeviceMemoryBaseAddress + platform::GetDeviceMemorySize();
    guiDeviceMemoryPhysicalAddress = platform::GetPhysicalAddress(device);
    VK_LOG("engine", "start-up: heap %zu bytes, device memory %zu bytes", heapSize, kDeviceMemorySize);
}

int KNMain() {
    sMainError[0] = 0;
    spMTThreadDataData.muiHeapStackCount = 0;
    spMTThreadDataData.muiCurrentLogicCount = 0;
    BUThreadDataMgrImp::SetTlsValue(&spMTThreadDataData);
    gpMemoryMgr->InitMemThreadData();
    static_cast<MMMemoryMgrImp*>(gpMemoryMgr)->ForceActive();
    // Signalled before the callbacks are connected: a later signal could undo the clear made by a
    // sleep query.
    KNEngineMgrImp::smAwakeEvent.Signal();
    platform::AppletSetSleepQueryCallback(&KNEngineMgrImp::SleepCallBack, 0);
    platform::AppletSetAwakeCallback(&KNEngineMgrImp::AwakeCallBack, 0);
    // Enabled only after both callbacks are in place, so the first query finds its handler.
    platform::AppletEnable();

    // Leaves before the ROM memory is allocated, so there is none to free; a close order counts as
    // success.
    if (CloseOrdered()) {
        VK_LOG("engine", "close ordered before start: closing");
        return 0;
    }

    // "ROM:" is the host directory given with --rom (unless a caller mounted one already).
    // Its working memory (8 files, 8 directories, no cache) comes from device memory.
    spROMMem = gpMemoryMgr->Alloc(platform::RomGetRequiredMemorySize(8, 8, false), 32, kMemHeap_Device);
    // True only if this call did the mounting. A directory mounted by the caller is neither
    // replaced here nor unmounted at the end.
    const bool mounted = !platform::RomIsMounted() && !platform::GetOptions().romDir.empty() &&
                         platform::RomMount(platform::GetOptions().romDir.c_str());
    if (!platform::RomIsMounted()) {
        VK_LOG("engine", "no ROM: directory mounted");
        // Running without a directory is allowed; only one that was given and could not be mounted
        // ends the start.
        if (!platform::GetOptions().romDir.empty()) {
            std::snprintf(sMainError, sizeof(sMainError), "cannot mount '%s' as ROM: (not a directory)",
                          platform::GetOptions().romDir.c_str());
            gpMemoryMgr->Free(spROMMem);
            spROMMem = nullptr;
            return 1;
        }
    }
    platform::HidInitialize();
    // The game's demo levels read where the input script starts from the debug variables.
    const std::string& startArea = platform::HidScriptStartArea();
    // The area is passed on as the CRC of its name, with 0 for none.
    GLAPIDebug::SetDebugVar(kGLDebugVar_StartArea, startArea.empty() ? 0u : BUCRCGenerate(startArea.c_str()));
    const bool quickStart = platform::GetOptions().quickStart || platform::HidScriptQuickStart();
    GLAPIDebug::SetDebugVar(kGLDebugVar_QuickStart, quickStart ? 1u : 0u);
    MMMemoryMgrImp::GetWorkBuffer()->Init(0x100000);

    // The result is kept until the clean-up is done, as both the error text and the exit code
    // depend on it.
    bool ok = KNEngineMgr::Run();
    platform::HidFinalize();
    if (mounted) platform::RomUnmount();
    gpMemoryMgr->Free(spROMMem);
    spROMMem = nullptr;

    // The arenas stay reserved: static objects may still hold blocks in them.
    platform::AppletDisableSleep();
    // Disconnected so that later platform events no longer reach the engine manager.
    platform::AppletSetSleepQueryCallback(nullptr, 0);
    platform::AppletSetAwakeCallback(nullptr, 0);
    guiDeviceMemoryBaseAddress = 0;
    guiDeviceMemoryEndAddress = 0;
    guiDeviceMemoryPhysicalAddress = 0;

    if (CloseOrdered()) VK_LOG("engine", "closing the application");
    // Copied into the local buffer, so a failed mount and a failed run are read through the same
    // function.
    if (!ok) std::snprintf(sMainError, sizeof(sMainError), "%s", KNEngineMgr::GetStartUpError());
    return ok ? 0 : 1;
}

const char* KNStartUpError() { return sMainError; }
