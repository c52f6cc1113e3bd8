// The command decoder and the command-list requests it follows: write positions, saved-list
// calls, external blocks and overflow at a buffer's end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Gpu/GpuCmdDecoder.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuMemory.h"

namespace {

using namespace platform;

// Recorder is a sink that turns the decoder's callbacks into vectors, which the tests compare with
// the expected writes, events and errors. Most of the tests build command lists with NewList, fill
// them with value and header word pairs, then decode them by name or run them. Lists, their
// statistics and the command executor are global, so the fixture deletes the lists around each
// test and zeroes the statistics first. A called list has to be filled and flushed before another
// list can refer to its requests.
struct Recorder : GpuCmdSink {
    void OnRegWrite(const GpuRegWrite& w) override { writes.push_back(w); }
    void OnRequest(uint32_t list, uint32_t, const GpuRequestInfo& r, unsigned depth) override {
        events.push_back("request " + std::to_string(list) + " kind " + std::to_string(r.kind) + " depth " +
                         std::to_string(depth));
    }
    void OnCallEnd(unsigned depth) override { events.push_back("end " + std::to_string(depth)); }
    void OnError(const char* what, uint32_t) override { errors.push_back(what); }
    std::vector<GpuRegWrite> writes;
    std::vector<std::string> events;
    std::vector<std::string> errors;
};

class GpuCmdDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        GpuDeleteAllCmdlists();
        GpuResetListStats();
    }
    void TearDown() override { GpuDeleteAllCmdlists(); }
    // The new list stays bound, so the writes that follow a call go into it. EXPECT is used here
    // because ASSERT works only in functions that return void.
    static uint32_t NewList(uint32_t bytes = 256, uint32_t requests = 8) {
        uint32_t name = 0;
        GpuGenCmdlists(1, &name);
        GpuBindCmdlist(name);
        EXPECT_TRUE(GpuCmdlistStorage(bytes, requests));
        return name;
    }
};

TEST_F(GpuCmdDecoderTest, CommandsDecodeToMaskedWrites) {
    // A command is a value word, then a header: register in the low 16 bits, byte mask in bits 16
    // to 19, number of further values from bit 20, and bit 31 for consecutive registers.
    // 0x803F02C1 thus has 3 further values and writes 0x02C1 to 0x02C4. Commands take an even
    // number of words, so those 5 words need a filler, and {1, 0x001F00E8, 2} is refused for
    // lacking one.
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        std::vector<GpuRegWrite> writes;
        bool ok;
    } cases[] = {
        {"one word", {7, 0x000F0111}, {{0x0111, 0xF, 7}}, true},
        {"byte mask", {0x100, 0x0002025E}, {{0x025E, 0x2, 0x100}}, true},
        {"no byte enabled", {0, 0x00200080, 0, 0}, {{0x0080, 0, 0}, {0x0080, 0, 0}, {0x0080, 0, 0}}, true},
        {"consecutive with filler", {1, 0x803F02C1, 2, 3, 4, 0},
         {{0x02C1, 0xF, 1}, {0x02C2, 0xF, 2}, {0x02C3, 0xF, 3}, {0x02C4, 0xF, 4}}, true},
        {"same register, even count", {1, 0x001F00E8, 2}, {}, false},
        {"two commands", {1, 0x000F0110, 2, 0x00010245}, {{0x0110, 0xF, 1}, {0x0245, 0x1, 2}}, true},
        {"parameters past the end", {1, 0x007F00E8, 2, 3}, {}, false},
        {"odd word left", {1, 0x000F0110, 5}, {{0x0110, 0xF, 1}}, false},
        {"empty", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        EXPECT_EQ(GpuDecodeCommands(c.words.data(), uint32_t(c.words.size()), r), c.ok);
        // Writes decoded before an error are kept, as in the odd word case, but a command that
        // runs past the end gives none of its own.
        EXPECT_EQ(r.writes, c.writes);
        EXPECT_EQ(r.errors.empty(), c.ok);
    }
}

TEST_F(GpuCmdDecoderTest, MaskedWritesKeepTheOtherBytes) {
    // Bit n of the mask takes byte n, counted from the lowest, from the new value. Mask 0xB takes
    // bytes 0, 1 and 3 and keeps 0xBB, which gives 0x11BB3344.
    EXPECT_EQ(GpuApplyRegWrite(0xAABBCCDD, {0, 0xF, 0x11223344}), 0x11223344u);
    EXPECT_EQ(GpuApplyRegWrite(0xAABBCCDD, {0, 0x0, 0x11223344}), 0xAABBCCDDu);
    EXPECT_EQ(GpuApplyRegWrite(0xAABBCCDD, {0, 0x2, 0x11223344}), 0xAABB33DDu);
    EXPECT_EQ(GpuApplyRegWrite(0xAABBCCDD, {0, 0xB, 0x11223344}), 0x11BB3344u);
}

TEST_F(GpuCmdDecoderTest, WritePositionIsAHostPointerMovedWithinTheBuffer) {
    NewList(64, 4);
    const uintptr_t start = GpuGetCmdlistParameter(kGpuCmdlistParam_BufferStart);
    uint32_t count = 0;
    EXPECT_EQ(start, reinterpret_cast<uintptr_t>(GpuGetCmdlistWords(GpuGetBoundCmdlist(), &count)));
    EXPECT_EQ(GpuGetCmdlistParameter(kGpuCmdlistParam_WritePosition), start);
    // Words stored straight through the pointer count as used only once
    // GpuMoveCommandbufferPointer has moved the write position over them.
    uint32_t* p = reinterpret_cast<uint32_t*>(start);
    p[0] = 1;
    p[1] = 0x000F0111;
    EXPECT_TRUE(GpuMoveCommandbufferPointer(8));
    EXPECT_EQ(GpuGetCmdlistParameter(kGpuCmdlistParam_UsedBufferBytes), 8u);
    EXPECT_EQ(GpuGetCmdlistParameter(kGpuCmdlistParam_WritePosition), start + 8);
    // The cases build on each other, starting at 8 used bytes: +56 reaches 64, +4 would be 68, -2
    // is not a multiple of 4, -8 goes back to 56, and -64 would end at -8. A refused move leaves
    // the position where it was.
    struct Case {
        const char* name;
        int32_t bytes;
        bool ok;
    } cases[] = {
        {"to the end", 56, true}, {"one word past the end", 4, false}, {"not whole words", -2, false},
        {"back by a command", -8, true}, {"before the buffer", -64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t overflows = GpuGetListStats().overflows;
        EXPECT_EQ(GpuMoveCommandbufferPointer(c.bytes), c.ok);
        // Every refused move adds one overflow, also when it goes backwards or is misaligned.
        EXPECT_EQ(GpuGetListStats().overflows, overflows + (c.ok ? 0 : 1));
    }
    // The flush turns the 56 bytes into a request, so the position can no longer go back into
    // them.
    EXPECT_TRUE(GpuFlush3DCommand());
    EXPECT_EQ(GpuGetCmdlistParameter(kGpuCmdlistParam_UsedRequests), 1u);
    EXPECT_FALSE(GpuMoveCommandbufferPointer(-8)) << "flushed words stay";
    const uint32_t words[2] = {1, 0x000F0110};
    EXPECT_TRUE(GpuCmdlistWrite(words, 2)) << "the last 8 bytes";
    EXPECT_FALSE(GpuCmdlistWrite(words, 2)) << "the buffer is full";
    EXPECT_FALSE(GpuMoveCommandbufferPointer(4)) << "the buffer is full";
    // With no list bound, parameters read as 0 and moves are refused.
    GpuBindCmdlist(0);
    EXPECT_EQ(GpuGetCmdlistParameter(kGpuCmdlistParam_BufferStart), 0u);
    EXPECT_FALSE(GpuMoveCommandbufferPointer(4));
}

TEST_F(GpuCmdDecoderTest, SavedListCallsAreFollowedInOrder) {
    const uint32_t inner = NewList();
    const uint32_t a[2] = {2, 0x000F0302};
    ASSERT_TRUE(GpuCmdlistWrite(a, 2));
    ASSERT_TRUE(GpuFlush3DCommand());
    const uint32_t outer = NewList();
    const uint32_t b[2] = {1, 0x000F0301};
    const uint32_t c[2] = {3, 0x000F0303};
    ASSERT_TRUE(GpuCmdlistWrite(b, 2));
    // The words of b were not flushed: the call closes them into a span of their own first, so
    // they run before the called list.
    ASSERT_TRUE(GpuUseSavedCmdlist(inner, 0, 8, 0, 1, 0, false));
    ASSERT_TRUE(GpuCmdlistWrite(c, 2));
    ASSERT_TRUE(GpuFlush3DCommand());
    // One request for b, one for the call and one for c; the called list's own request is not
    // counted here.
    EXPECT_EQ(GpuGetCmdlistParameter(kGpuCmdlistParam_UsedRequests), 3u) << "span, call, span";
    Recorder r;
    ASSERT_TRUE(GpuDecodeCmdlist(outer, r));
    EXPECT_EQ(r.writes, (std::vector<GpuRegWrite>{{0x0301, 0xF, 1}, {0x0302, 0xF, 2}, {0x0303, 0xF, 3}}));
    const std::string o = std::to_string(outer), i = std::to_string(inner);
    // Kind 0 is a span and kind 4 a call. Requests of the called list carry depth 1, while the end
    // of the call is reported with the caller's depth, 0.
    EXPECT_EQ(r.events, (std::vector<std::string>{"request " + o + " kind 0 depth 0", "request " + o + " kind 4 depth 0",
                                                  "request " + i + " kind 0 depth 1", "end 0",
                                                  "request " + o + " kind 0 depth 0"}));
    // Decoding neither runs the list nor counts anything, so the numbers below come from this run:
    // two spans of the outer list and one of the inner.
    GpuRunCmdlist();
    EXPECT_EQ(GpuGetListStats().savedCalls, 1u);
    EXPECT_EQ(GpuGetListStats().spans3D, 3u);
    EXPECT_EQ(GpuGetListStats().refused, 0u);
}

TEST_F(GpuCmdDecoderTest, BadSavedListCallsAreRefused) {
    const uint32_t other = NewList();
    const uint32_t w[2] = {2, 0x000F0302};
    ASSERT_TRUE(GpuCmdlistWrite(w, 2));
    ASSERT_TRUE(GpuFlush3DCommand());
    // Room for two requests only, so that the queue can be filled below. This list is also the
    // bound one, which makes naming it in a call a call to itself.
    const uint32_t self = NewList(256, 2);
    struct Case {
        const char* name;
        uint32_t list, first, count;
        bool copy;
    } cases[] = {
        {"itself", self, 0, 0, false}, {"unknown list", 99, 0, 1, false}, {"past its requests", other, 0, 2, false},
        {"copying", other, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(GpuUseSavedCmdlist(c.list, 0, 0, c.first, c.count, 0, c.copy));
    }
    // Because a call first closes the open words into a span, this write makes the next call take
    // two places instead of one.
    ASSERT_TRUE(GpuCmdlistWrite(w, 2));
    ASSERT_TRUE(GpuUseSavedCmdlist(other, 0, 8, 0, 1, 0, false)) << "span and call take both places";
    EXPECT_FALSE(GpuUseSavedCmdlist(other, 0, 8, 0, 1, 0, false)) << "the queue is full";
    // A called list deleted afterwards is reported by the decoder.
    GpuDeleteCmdlists(1, &other);
    Recorder r;
    // The call refers to the list by name and kept no copy of its words, so the deletion makes
    // decoding fail, with one error.
    EXPECT_FALSE(GpuDecodeCmdlist(self, r));
    EXPECT_EQ(r.errors.size(), 1u);
}

TEST_F(GpuCmdDecoderTest, ExternalBlocksAndCopiedBlocks) {
    uint32_t* block = reinterpret_cast<uint32_t*>(GpuGetVramStartAddr(kGpuArea_VramA));
    const uint32_t words[4] = {9, 0x000F0309, 8, 0x000F0308};
    std::memcpy(block, words, sizeof(words));
    const uint32_t list = NewList();
    // Only the first 8 of the 16 bytes are taken, so this adds the write of 9 alone.
    ASSERT_TRUE(GpuAdd3DCommand(words, 8, true)) << "copied into the span";
    // The block stays in VRAM and becomes a request of its own, after the span with the copied
    // words.
    ASSERT_TRUE(GpuAdd3DCommand(block, 16, false)) << "run where it lies";
    EXPECT_FALSE(GpuAdd3DCommand(words, 16, false)) << "host memory the GPU cannot see";
    // 12 bytes are three words, one and a half commands.
    EXPECT_FALSE(GpuAdd3DCommand(words, 12, true)) << "not whole commands";
    Recorder r;
    ASSERT_TRUE(GpuDecodeCmdlist(list, r));
    EXPECT_EQ(r.writes, (std::vector<GpuRegWrite>{{0x0309, 0xF, 9}, {0x0309, 0xF, 9}, {0x0308, 0xF, 8}}));
    GpuRequestInfo info;
    // Request 0 is the span with the copied words, so the block is request 1, and it is recorded
    // by its physical address.
    ASSERT_TRUE(GpuGetCmdlistRequestInfo(list, 1, &info));
    EXPECT_EQ(info.kind, kGpuRequest_3DBlock);
    EXPECT_EQ(info.blockPhysical, kVramAPhysicalBase);
    GpuRunCmdlist();
    EXPECT_EQ(GpuGetListStats().blocks3D, 1u);
}

TEST_F(GpuCmdDecoderTest, AnExecutorReceivesTheWritesOfRunSpansInOrder) {
    const uint32_t inner = NewList();
    const uint32_t a[2] = {2, 0x000F0302};
    ASSERT_TRUE(GpuCmdlistWrite(a, 2));
    ASSERT_TRUE(GpuFlush3DCommand());
    // Binds a second list, so the words and the call below go into it and not into the list being
    // called.
    NewList();
    const uint32_t b[2] = {1, 0x000F0301};
    ASSERT_TRUE(GpuCmdlistWrite(b, 2));
    ASSERT_TRUE(GpuUseSavedCmdlist(inner, 0, 8, 0, 1, 0, false));
    Recorder r;
    GpuSetCommandExecutor(&r);
    EXPECT_EQ(GpuGetCommandExecutor(), &r);
    GpuRunCmdlist();
    // The executor is held as a pointer to the local r, so it is removed before r goes out of
    // scope.
    GpuSetCommandExecutor(nullptr);
    EXPECT_EQ(r.writes, (std::vector<GpuRegWrite>{{0x0301, 0xF, 1}, {0x0302, 0xF, 2}}));
    // Without an executor the words are only counted; a list runs its new requests only.
    const uint32_t c[2] = {3, 0x000F0303};
    ASSERT_TRUE(GpuCmdlistWrite(c, 2));
    ASSERT_TRUE(GpuFlush3DCommand());
    GpuRunCmdlist();
    EXPECT_EQ(r.writes.size(), 2u);
    // Two spans from the first run, one of them in the called list, and one from the second.
    EXPECT_EQ(GpuGetListStats().spans3D, 3u);
}

TEST_F(GpuCmdDecoderTest, RegisterNames) {
    EXPECT_STREQ(GpuRegisterName(0x0111), "FRAMEBUFFER_FLUSH");
    EXPECT_STREQ(GpuRegisterName(0x02C0), "VSH_FLOATUNIFORM_INDEX");
    EXPECT_STREQ(GpuRegisterName(0x0207), "ATTRIBBUFFER_CONFIG1");
    EXPECT_STREQ(GpuRegisterName(0x0169), "LIGHT_CONFIG");
    // A register without a name gives an empty string, not null, which EXPECT_STREQ would tell
    // apart.
    EXPECT_STREQ(GpuRegisterName(0x0300), "");
}

}  // namespace
