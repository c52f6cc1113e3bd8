// The GPU flush record: ranges in order with their emulated addresses, the bound, the clear
// and concurrent flushes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Os/Memory.h"

namespace {

using namespace platform;

// Each test feeds ranges to GpuUpdateBuffer and reads them back through GpuGetFlushedRanges and
// GpuGetFlushCount, the first giving the ranges still kept, the second the number of flushes since
// the last clear. The record is shared by the whole process, so the fixture clears it before and
// after each test. Device memory is made only when none exists yet and is left in place
// afterwards.
class GpuFlushRecord : public ::testing::Test {
protected:
    void SetUp() override {
        // Memory set by an earlier test may have another size, which is why the last-byte case
        // asks GetDeviceMemorySize() and does not assume 1 MiB.
        if (!GetDeviceMemoryAddress()) {
            ASSERT_TRUE(SetDeviceMemorySize(1 << 20));
        }
        GpuClearFlushedRanges();
    }
    void TearDown() override { GpuClearFlushedRanges(); }
};

TEST_F(GpuFlushRecord, RecordsRangesWithTheirAddresses) {
    uint8_t* device = GetDeviceMemoryAddress();
    int host = 0;
    struct Case {
        const char* name;
        const void* p;
        size_t length;
        uint32_t address;
    };
    const Case cases[] = {
        {"start of device memory", device, 64, kDeviceMemoryPhysicalBase},
        {"inside device memory", device + 0x1230, 16, kDeviceMemoryPhysicalBase + 0x1230},
        {"last byte of device memory", device + GetDeviceMemorySize() - 1, 1,
         kDeviceMemoryPhysicalBase + uint32_t(GetDeviceMemorySize() - 1)},
        {"host memory", &host, sizeof host, 0},
        {"null", nullptr, 0, 0},
    };
    for (const Case& c : cases) GpuUpdateBuffer(c.p, c.length);
    GpuFlushedRange out[8];
    // Stops the test on a mismatch, because the loop below pairs out[i] with cases[i]. An address
    // outside device memory, or null, is still recorded, with address 0.
    ASSERT_EQ(GpuGetFlushedRanges(out, 8), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(out[i].pData, cases[i].p);
        EXPECT_EQ(out[i].uiLength, cases[i].length);
        EXPECT_EQ(out[i].uiPhysicalAddress, cases[i].address);
    }
    EXPECT_EQ(GpuGetFlushCount(), std::size(cases));
    // The result is the number of entries copied, so room for 2 gives 2 of the 5; without a
    // destination it is 0.
    EXPECT_EQ(GpuGetFlushedRanges(out, 2), 2u);
    EXPECT_EQ(GpuGetFlushedRanges(nullptr, 8), 0u);
}

TEST_F(GpuFlushRecord, KeepsTheLatestWhenFullAndClears) {
    uint8_t* device = GetDeviceMemoryAddress();
    const size_t extra = 10;
    // The length doubles as a serial number: the first 10 flushes, with lengths 1 to 10, are
    // pushed out, so the oldest one left has length 11.
    for (size_t i = 0; i < kGpuFlushRecordCapacity + extra; ++i) GpuUpdateBuffer(device + i, i + 1);
    // Four places more than the record holds, so the count returned shows the record's own bound
    // and not the buffer's.
    std::vector<GpuFlushedRange> out(kGpuFlushRecordCapacity + 4);
    ASSERT_EQ(GpuGetFlushedRanges(out.data(), out.size()), kGpuFlushRecordCapacity);
    EXPECT_EQ(out[0].uiLength, extra + 1);  // the oldest kept
    EXPECT_EQ(out[kGpuFlushRecordCapacity - 1].uiLength, kGpuFlushRecordCapacity + extra);
    EXPECT_EQ(GpuGetFlushCount(), kGpuFlushRecordCapacity + extra);
    GpuClearFlushedRanges();
    EXPECT_EQ(GpuGetFlushedRanges(out.data(), out.size()), 0u);
    EXPECT_EQ(GpuGetFlushCount(), 0u);
}

TEST_F(GpuFlushRecord, ConcurrentFlushesAreAllCounted) {
    uint8_t* device = GetDeviceMemoryAddress();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([device, t] {
            // Thread t covers offsets t * 1000 to t * 1000 + 999, so the last range ends at 4003,
            // inside device memory.
            for (int i = 0; i < 1000; ++i) GpuUpdateBuffer(device + t * 1000 + i, 4);
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(GpuGetFlushCount(), 4000u);
    GpuFlushedRange out[kGpuFlushRecordCapacity];
    ASSERT_EQ(GpuGetFlushedRanges(out, kGpuFlushRecordCapacity), kGpuFlushRecordCapacity);
    // Every range flushed lies in device memory, so a zero address would be an entry that was not
    // filled in.
    for (const GpuFlushedRange& r : out) EXPECT_NE(r.uiPhysicalAddress, 0u);
}

}  // namespace
