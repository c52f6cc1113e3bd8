// Start-up hook and entry function over the platform layer.
#include "Engine/KNMain.h"

#include "Engine/KNEngineMgr.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Options.h"
#include "Platform/Os/Fatal.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/Memory.h"

uintptr_t guiDeviceMemoryBaseAddress = 0;
uintptr_t guiDeviceMemoryEndAddress = 0;
uint32_t guiDeviceMemoryPhysicalAddress = 0;
void* spROMMem = nullptr;

namespace {

constexpr size_t kDeviceMemorySize = 0x2000000;  // 32 MB

bool CloseOrdered() { return platform::AppletIsCloseOrdered() || platform::AppletIsWokenByCancel(); }

}  // namespace

void KNStartUp() {
    size_t appMemory = platform::GetAppMemorySize();
    size_t reserved = platform::GetUsedAppMemory() + kDeviceMemorySize;
    if (appMemory <= reserved) VK_FATAL(0xD8A0A002u, "application memory too small for the heap");
    size_t heapSize = appMemory - reserved;
    if (!platform::SetHeapSize(heapSize)) VK_FATAL(0xD8A0A003u, "cannot reserve the application heap");
    if (!platform::SetDeviceMemorySize(kDeviceMemorySize)) VK_FATAL(0xD8A0A004u, "cannot reserve device memory");

    // wired later: construct MMMemoryMgr at GetHeapAddress(), publish gpMemoryMgr, MMMemoryMgr::Init(after it, heapSize - its size)

    uint8_t* device = platform::GetDeviceMemoryAddress();
    guiDeviceMemoryBaseAddress = reinterpret_cast<uintptr_t>(device);
    guiDeviceMemoryEndAddress = guiDeviceMemoryBaseAddress + platform::GetDeviceMemorySize();
    guiDeviceMemoryPhysicalAddress = platform::GetPhysicalAddress(device);

    // wired later: MMMemoryMgr::InitHeaps(2 regions {rest of the heap, device memory}, heap table {0, 0, 1, 0xFFFFFFFF, 0})
    VK_LOG("engine", "start-up: heap %zu bytes, device memory %zu bytes", heapSize, kDeviceMemorySize);
}

int KNMain() {
    // wired later: prepare the static MTThreadData (counts zeroed), set it as the thread's TLS value, push heap 0
    // wired later: gpMemoryMgr->ForceActive()
    KNEngineMgrImp::smAwakeEvent.Signal();
    platform::AppletSetSleepQueryCallback(&KNEngineMgrImp::SleepCallBack, 0);
    platform::AppletSetAwakeCallback(&KNEngineMgrImp::AwakeCallBack, 0);
    platform::AppletEnable();

    if (CloseOrdered()) {
        VK_LOG("engine", "close ordered before start: closing");
        return 0;
    }

    // "ROM:" is the host directory given with --rom (unless a caller mounted one already).
    // Starting the input readers comes with the input service.
    const bool mounted = !platform::RomIsMounted() && !platform::GetOptions().romDir.empty() &&
                         platform::RomMount(platform::GetOptions().romDir.c_str());
    // wired later: MMWorkBuffer::Init(0x100000) for the main thread

    bool ok = KNEngineMgr::Run();
    if (mounted) platform::RomUnmount();

    // Finalising input and unmounting "ROM:" (freeing spROMMem) come with those services.
    platform::AppletDisableSleep();
    platform::AppletSetSleepQueryCallback(nullptr, 0);
    platform::AppletSetAwakeCallback(nullptr, 0);
    platform::SetDeviceMemorySize(0);
    guiDeviceMemoryBaseAddress = 0;
    guiDeviceMemoryEndAddress = 0;
    guiDeviceMemoryPhysicalAddress = 0;

    if (CloseOrdered()) VK_LOG("engine", "closing the application");
    return ok ? 0 : 1;
}
