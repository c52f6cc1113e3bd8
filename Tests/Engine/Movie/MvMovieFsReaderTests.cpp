// The movie file reader over the streaming layer: packets assembled across ring blocks, the
// looping ring, positions, and a whole movie demultiplexed and decoded through it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Engine/Movie/MVMovieBuffers.h"
#include "Engine/Movie/MvMovieFsReader.h"
#include "Engine/Streaming/STIOStream.h"
#include "Platform/Movie/MovieBackend.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/moviewriter/MovieWriter.h"

namespace {

// Writes files to a temporary directory, streams them back through MvMovieFsReader and compares
// what it hands out with the bytes written. Fill and Packet call UpdateStreaming in a loop, since
// a packet may not be in the ring yet when it is asked for. A read takes the packet at the
// position, then advances with FsReaderPacketAddBytesRead. The last test leaves these steps to a
// movie backend, which reads through the reader's callbacks.
class MovieReaderTest : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last: the directory outlives the streaming scope below.
    test::TempRomDir mFiles;
    test::StreamMgrScope mMgr;
};

// Lets the reader stream until its buffers are filled (bounded).
bool Fill(MvMovieFsReader& r) {
    for (int i = 0; i < 200000; ++i) {
        r.UpdateStreaming();
        // Failure is tested before the filled state, so a failed reader gives false even if its
        // buffers count as filled.
        if (r.HasFailed()) return false;
        if (r.IsAllBuffersFilled()) return true;
        std::this_thread::yield();
    }
    return false;
}

// The packet at the position, waiting for the ring (bounded).
bool Packet(MvMovieFsReader& r, const uint8_t** data) {
    for (int i = 0; i < 200000; ++i) {
        if (r.FsReaderGetPacketPtr(data)) return true;
        r.UpdateStreaming();
        if (r.HasFailed()) return false;
        std::this_thread::yield();
    }
    return false;
}

TEST_F(MovieReaderTest, PacketsAreAssembledAcrossBlocksAndPositionsAreChecked) {
    const std::vector<uint8_t> bytes = test::PatternBytes(3 * MVMovieBuffers::kBlockSize + 500);
    ASSERT_TRUE(mFiles.Write("Clip.moflex", bytes));
    MvMovieFsReader r(false, nullptr);
    ASSERT_TRUE(r.Open("D:/Clip.moflex"));
    ASSERT_TRUE(Fill(r));
    EXPECT_EQ(r.FsReaderGetSize(), bytes.size());
    struct Case {
        const char* name;
        uint32_t position, packet;
    };
    const Case cases[] = {
        {"start", 0, 4096},
        {"spanning blocks 0 and 1", MVMovieBuffers::kBlockSize - 100, 4096},
        {"kept bytes and a larger packet", MVMovieBuffers::kBlockSize + 1000, 9000},
        {"spanning blocks 2 and 3", 3 * MVMovieBuffers::kBlockSize - 7, 4096},
        {"tail shorter than a packet", uint32_t(bytes.size()) - 300, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(r.FsReaderSetPosition(c.position));
        r.FsReaderSetPacketSize(c.packet);
        const uint8_t* data = nullptr;
        ASSERT_TRUE(Packet(r, &data));
        // Near the end fewer bytes remain than a packet holds: from 3 * kBlockSize - 7 there are
        // 507 left, so n is 507, not 4096. Only those are compared and consumed.
        const uint32_t n = std::min<uint32_t>(c.packet, uint32_t(bytes.size()) - c.position);
        EXPECT_EQ(0, std::memcmp(data, bytes.data() + c.position, n));
        r.FsReaderPacketAddBytesRead(n);
        EXPECT_EQ(r.FsReaderGetPosition(), c.position + n);
    }
    // The last case started 300 bytes before the end and consumed 300, so the position now equals
    // the file size. That position may be set again, one past it may not.
    EXPECT_TRUE(r.FsReaderIsEndOfData());
    const uint8_t* data = nullptr;
    EXPECT_FALSE(r.FsReaderGetPacketPtr(&data));
    EXPECT_TRUE(r.FsReaderSetPosition(uint32_t(bytes.size())));
    EXPECT_FALSE(r.FsReaderSetPosition(uint32_t(bytes.size()) + 1));
}

TEST_F(MovieReaderTest, LoopingRingRestartsAtTheStart) {
    const std::vector<uint8_t> bytes = test::PatternBytes(MVMovieBuffers::kBlockSize + 5000);
    ASSERT_TRUE(mFiles.Write("Loop.moflex", bytes));
    MvMovieFsReader r(true, nullptr);
    ASSERT_TRUE(r.Open("D:/Loop.moflex"));
    ASSERT_TRUE(Fill(r));
    // Two rounds through the file: the blocks after its end hold its start again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(r.FsReaderSetPosition(0));
        while (!r.FsReaderIsEndOfData()) {
            const uint8_t* data = nullptr;
            const uint32_t at = r.FsReaderGetPosition();
            ASSERT_TRUE(Packet(r, &data)) << at;
            const uint32_t n = std::min<uint32_t>(4096, uint32_t(bytes.size()) - at);
            ASSERT_EQ(0, std::memcmp(data, bytes.data() + at, n)) << at;
            r.FsReaderPacketAddBytesRead(n);
        }
    }
    // The looping ring goes on with the file's start after its last byte, so it must not raise the
    // end flag.
    EXPECT_FALSE(r.GetBuffers()->GetFlags() & StreamRingBuffer::kFlag_EndReached);
}

TEST_F(MovieReaderTest, MissingFileFailsWithoutData) {
    MvMovieFsReader r(false, nullptr);
    // The result of Open is not asserted: whether the failure shows here or later while streaming,
    // Fill must return false.
    r.Open("D:/Missing.moflex");
    EXPECT_FALSE(Fill(r));
    const uint8_t* data = nullptr;
    EXPECT_FALSE(r.FsReaderGetPacketPtr(&data));
}

TEST_F(MovieReaderTest, DemoMovieDecodesThroughTheReader) {
    for (bool nut : {false, true}) {
        SCOPED_TRACE(nut ? "nut" : "matroska");
        tools::MovieDesc desc;
        ASSERT_TRUE(tools::DemoMovieDesc("DemoMovie", desc));
        desc.bNut = nut;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(tools::WriteMovie(desc, bytes, error)) << error;
        const std::string name = nut ? "DemoMovieNut.moflex" : "DemoMovie.moflex";
        ASSERT_TRUE(mFiles.Write(name, bytes));
        MvMovieFsReader r(false, nullptr);
        ASSERT_TRUE(r.Open(("D:/" + name).c_str()));
        ASSERT_TRUE(Fill(r));
        // Declared after r, so destroyed before it: the backend reads through the callbacks r
        // supplies.
        std::unique_ptr<platform::MovieBackend> b(platform::CreateMovieBackend(platform::kMovieBackend_FFmpeg));
        ASSERT_TRUE(b->Open(r.GetCallbacks()));
        ASSERT_TRUE(b->CreateVideoDecoder(0, 6));
        uint32_t pictures = 0;
        bool end = false;
        std::vector<uint8_t> rgb(256 * 144 * 3);
        while (!end) {
            end = b->ReadPacket() == platform::kMovieRead_EndOfFile;
            platform::MovieFrame f;
            while (b->PeekFrame(0, f)) {
                ASSERT_TRUE(b->UnpackFrame(&f));
                b->PopFrame(0);
            }
            // The null frame flushes the decoder, so pictures it still holds come out in the loop
            // below before the outer loop ends.
            if (end) ASSERT_TRUE(b->UnpackFrame(nullptr));
            platform::MovieYuvImage img;
            while (b->GetPicture(img)) {
                platform::MovieYuvToRgb(img, rgb.data(), 256 * 3);
                uint32_t x, y;
                // The last digit's top-middle cell: lit for every digit but 1 and 4.
                const bool lit = tools::MovieCounterCell(desc, pictures, 3, 1, 0, x, y);
                // Three bytes a pixel, 256 pixels a row: x = 10, y = 2 gives byte (2 * 256 + 10) *
                // 3 = 1566. The first channel is enough to tell lit from dark.
                EXPECT_EQ(lit, rgb[(size_t(y) * 256 + x) * 3] > 128) << pictures;
                ++pictures;
                b->PopPicture();
            }
            // Only stream 0 has a decoder here. Frames of the other streams are dropped each round
            // so that their queues do not grow.
            for (uint32_t s = 1; s < b->GetStreamCount(); ++s)
                while (b->GetQueuedFrameCount(s)) b->PopFrame(s);
        }
        EXPECT_EQ(pictures, 120u);
    }
}

}  // namespace
