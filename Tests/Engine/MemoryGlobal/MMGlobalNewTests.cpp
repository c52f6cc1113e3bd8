// The global operator new and delete forwarding to the engine's memory manager (its own
// program: once installed, forwarding stays on for the rest of the process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "BaseUtils/3ds/BUThreadDataMgrImp.h"
#include "BaseUtils/BUThread.h"
#include "Engine/Memory/MMBuffer.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Platform/Os/Memory.h"

namespace {

MTThreadData sMainRecord;

MMMemoryMgr* EnsureStarted() {
    if (MMMemoryMgr* m = MMGetGlobalAllocator()) return m;
    BUThreadDataMgrImp::SetTlsValue(&sMainRecord);
    platform::SetAppMemorySize(96u * 1024u * 1024u);
    MMMemoryMgr* m = MMMemoryMgr::StartUp();
    if (m) m->InitMemThreadData();
    return m;
}

class Idle : public BUThread {
public:
    int MainThreadEntryFn() override { return 0; }
};

}  // namespace

TEST(MMGlobalNew, ForwardsOnceStartedAndFreesOlderBlocksThroughTheCLibrary) {
    int* before = new int(7);
    std::string* text = new std::string(200, 'x');
    MMMemoryMgr* m = EnsureStarted();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(gpMemoryMgr, m);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m), platform::GetHeapAddress());
    EXPECT_FALSE(m->Owns(before));

    int* after = new int(8);
    EXPECT_TRUE(m->Owns(after));
    auto* arr = new (std::nothrow) uint8_t[5000];
    EXPECT_TRUE(m->Owns(arr));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(arr) % 16, 0u);
    struct alignas(128) Wide {
        char c[10];
    };
    Wide* w = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 128, 0u);
    delete w;
    delete[] arr;
    delete after;
    delete before;  // allocated before start-up: back to the C library
    delete text;
    const char* problem = "";
    EXPECT_TRUE(m->Validate(&problem)) << problem;
}

TEST(MMGlobalNew, ThreadHeapStackSelectsTheHeap) {
    MMMemoryMgr* m = EnsureStarted();
    ASSERT_NE(m, nullptr);
    MMMemoryMgr::PushHeap(kMemHeap_Device);
    auto* p = new uint8_t[64];
    EXPECT_NE(platform::GetPhysicalAddress(p), 0u);  // device memory
    delete[] p;
    MMMemoryMgr::PushHeap(kMemHeap_None);
    EXPECT_EQ(new (std::nothrow) uint8_t[64], nullptr);
    MMMemoryMgr::PopHeap();
    MMMemoryMgr::PopHeap();
    p = new uint8_t[64];
    EXPECT_EQ(platform::GetPhysicalAddress(p), 0u);
    delete[] p;
}

TEST(MMGlobalNew, ForceActiveLeavesNoState) {
    MMMemoryMgr* m = EnsureStarted();
    ASSERT_NE(m, nullptr);
    m->GetQuarantine().SetEnabled(false);  // frees of the test framework change no count meanwhile
    uint32_t used[3] = {m->GetHeapStats(0).uiUsed, m->GetHeapStats(1).uiUsed, m->GetHeapStats(2).uiUsed};
    m->ForceActive();
    m->PostInitHeap();
    for (int h = 0; h < 3; ++h) EXPECT_EQ(m->GetHeapStats(h).uiUsed, used[h]) << h;
    m->GetQuarantine().SetEnabled(true);
}

TEST(MMGlobalNewDeathTest, FailedThreadStackAllocationIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            EnsureStarted();
            MMMemoryMgr::PushHeap(kMemHeap_None);  // every allocation of this thread fails
            Idle t;
            t.Create(0, 0x1000, "nostack");
        },
        "FATAL ERROR");
}

TEST(MMGlobalNew, LinearBufferWithoutMemoryGivesNull) {
    ASSERT_NE(EnsureStarted(), nullptr);
    // Heap 4 gives nothing: no first page, and Get answers null instead of writing a page
    // record at null.
    MMBuffer none(0x1000, 0x4000, kMemHeap_None);
    EXPECT_EQ(none.GetFirstPageSize(), 0u);
    EXPECT_EQ(none.Get(16), nullptr);
    EXPECT_EQ(none.GetPageCount(), 1u);
    none.Reset();
    EXPECT_EQ(none.Get(16), nullptr);
    // Device memory serves a buffer of its own.
    MMBuffer device(0x20000, 0x80000, kMemHeap_Device);
    void* p = device.Get(100);
    EXPECT_NE(platform::GetPhysicalAddress(p), 0u);
}
