// The emulated GPU address space: host pointers to physical addresses and back.
#include <gtest/gtest.h>

#include <cstdint>

#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Os/Memory.h"

namespace {

using namespace platform;

// Checks the translation between host pointers and emulated physical addresses in both directions,
// mainly at the edges of the two VRAM banks and of device memory. Going to physical, 0 means that
// the pointer belongs to no bank; going back, null means that the range is not wholly backed. Both
// directions depend on the device memory that the fixture sets up and releases around each test.
class GpuMemoryTest : public ::testing::Test {
protected:
    // The size is set here each time because the edge cases below are written out for exactly 1
    // MiB.
    void SetUp() override { ASSERT_TRUE(SetDeviceMemorySize(1 << 20)); }
    void TearDown() override { SetDeviceMemorySize(0); }
};

TEST_F(GpuMemoryTest, PointersMapToTheirBankOrToNothing) {
    uint8_t* a = GpuGetVramStartAddr(kGpuArea_VramA);
    uint8_t* b = GpuGetVramStartAddr(kGpuArea_VramB);
    uint8_t* device = GetDeviceMemoryAddress();
    int onStack = 0;
    struct Case {
        const char* name;
        const void* p;
        uint32_t physical;
    };
    // Each region is tried at its first byte, its last byte and, where another bank does not
    // follow, one past it. The end address itself already belongs to nothing.
    const Case cases[] = {
        {"VRAM A start", a, kVramAPhysicalBase},
        {"VRAM A last byte", a + kVramBankSize - 1, kVramAPhysicalBase + kVramBankSize - 1},
        {"VRAM B start", b, kVramBPhysicalBase},
        {"VRAM B last byte", b + kVramBankSize - 1, kVramBPhysicalBase + kVramBankSize - 1},
        {"one past VRAM B", b + kVramBankSize, 0},
        {"device memory start", device, kDeviceMemoryPhysicalBase},
        {"device memory last byte", device + (1 << 20) - 1, kDeviceMemoryPhysicalBase + (1 << 20) - 1},
        {"one past device memory", device + (1 << 20), 0},
        {"a stack variable", &onStack, 0},
        {"null", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GpuGetPhysicalAddr(c.p), c.physical);
    }
    // This adjacency is what lets a range that starts in bank A and ends in bank B have one host
    // pointer in the next test.
    EXPECT_EQ(b, a + kVramBankSize) << "the banks are adjacent in host memory too";
    EXPECT_EQ(GpuGetVramEndAddr(kGpuArea_VramA), b);
    EXPECT_EQ(GpuGetVramStartAddr(kGpuArea_Main), nullptr);
}

TEST_F(GpuMemoryTest, PhysicalRangesMapBackOnlyWhenWhollyInside) {
    uint8_t* a = GpuGetVramStartAddr(kGpuArea_VramA);
    uint8_t* device = GetDeviceMemoryAddress();
    struct Case {
        const char* name;
        uint32_t physical, length;
        const uint8_t* host;
    };
    // A range may end exactly at the end of a bank: 16 bytes from 16 before the end fit, 17 do
    // not. An empty range still needs a start inside memory. With length 0xFFFFFFFF, start plus
    // length wraps in 32 bits to one below the start, so comparing that sum with the end would
    // wrongly accept it.
    const Case cases[] = {
        {"VRAM A start", kVramAPhysicalBase, 16, a},
        {"across the banks", kVramBPhysicalBase - 8, 16, a + kVramBankSize - 8},
        {"last 16 bytes of VRAM B", kVramBPhysicalBase + kVramBankSize - 16, 16, a + 2 * kVramBankSize - 16},
        {"past the end of VRAM B", kVramBPhysicalBase + kVramBankSize - 16, 17, nullptr},
        {"just below VRAM A", kVramAPhysicalBase - 1, 1, nullptr},
        {"empty range at VRAM's end", kVramBPhysicalBase + kVramBankSize, 0, nullptr},
        {"device memory", kDeviceMemoryPhysicalBase + 64, 64, device + 64},
        {"past device memory", kDeviceMemoryPhysicalBase + (1 << 20) - 4, 8, nullptr},
        {"length wrapping the space", kVramAPhysicalBase, 0xFFFFFFFFu, nullptr},
        {"address 0", 0, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GpuGetHostAddr(c.physical, c.length), c.host);
    }
}

}  // namespace
