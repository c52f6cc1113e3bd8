// Recordings over several platform lists: the free-byte threshold, folding, appending by
// reference, the shrink at the flip and the limit of four lists.
#include "GRCmdTestEnv.h"

namespace {

using platform::GpuGetListStats;

// One marker command per list: register 0x0300 + n = n.
void Marker(uint32_t n) {
    // A command is its value followed by its header, which has the byte mask at bit 16 and the
    // register below it. Marker(1) writes 1 and 0x000F0301, eight bytes, into whichever list is
    // bound.
    const uint32_t words[2] = {n, 0x000F0300u + n};
    ASSERT_TRUE(platform::GpuCmdlistWrite(words, 2));
}

std::vector<uint16_t> MarkerRegs(const RegRecorder& r) {
    std::vector<uint16_t> regs;
    for (const auto& w : r.writes) {
        // Both ends are excluded, so markers 1 to 15 are seen and a marker 0 would be dropped.
        if (w.reg > 0x0300 && w.reg < 0x0310) regs.push_back(w.reg);
    }
    return regs;
}

TEST_F(CmdBufferTest, StorageIsRoundedToUnitsPerList) {
    // Bytes round up to units of 4,096 and requests to units of 128. 0x3FC00 bytes are 63.75 units
    // and take 64; 129 requests take two.
    struct Case {
        const char* name;
        uint32_t bytes, requests;
        uint8_t sizeUnits, requestUnits;
    } cases[] = {
        {"main frame", 0x20000, 1024, 32, 8},
        {"upper HUD", 0x20000, 128, 32, 1},
        {"main camera", 0x3FC00, 512, 64, 4},
        {"one byte over a unit", 4097, 129, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRCmdBuffer* b = gpCmdBufferMgrPtr->CreateCmdBuffer(c.bytes, c.requests, true);
        // Each parity has a list object of its own, and both get the full size.
        for (unsigned p = 0; p < 2; ++p) {
            const GRCmdList& l = b->GetCmdList(p);
            EXPECT_EQ(l.GetSizeUnits(), c.sizeUnits);
            EXPECT_EQ(l.GetRequestUnits(), c.requestUnits);
            EXPECT_EQ(l.GetListCount(), 1);
            platform::GpuCmdlistInfo info;
            ASSERT_TRUE(platform::GpuGetCmdlistInfo(l.GetCmdList(0), &info));
            EXPECT_EQ(info.bufferBytes, uint32_t(c.sizeUnits) << 12);
            EXPECT_EQ(info.maxRequests, uint32_t(c.requestUnits) << 7);
            EXPECT_EQ(platform::GpuGetCmdlistRunMode(l.GetCmdList(0)), 0x300u);
        }
        EXPECT_EQ(b->GetParity(), 0);
    }
}

TEST_F(CmdBufferTest, ThresholdTakesANewListAtTwoThousandFortyEightFreeBytes) {
    // The comparison includes the limit, so exactly 2,048 free bytes already take a new list.
    // Positions move in whole words, which makes 2,052 the smallest amount that stays.
    struct Case {
        const char* name;
        uint32_t free;
        bool newList;
    } cases[] = {
        {"2,044 free", 2044, true},
        {"2,048 free", 2048, true},
        {"2,052 free (the next position a word can leave)", 2052, false},
        {"4,096 free", 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRCmdBuffer* b = Begin(8192, 128);
        GRCmdList& l = b->GetCurrentCmdList();
        FillTo(8192, c.free);
        const uint32_t first = l.GetCurrentCmdList();
        l.CheckThreshold();
        EXPECT_EQ(l.GetCurrentIndex(), c.newList ? 1 : 0);
        EXPECT_EQ(l.GetListCount(), c.newList ? 2 : 1);
        EXPECT_EQ(GRCmdList::smuiBoundCmdList, l.GetCurrentCmdList()) << "the current list stays bound";
        if (c.newList) {
            EXPECT_NE(l.GetCurrentCmdList(), first);
            EXPECT_EQ(Used(), 0u);
            platform::GpuCmdlistInfo info;
            ASSERT_TRUE(platform::GpuGetCmdlistInfo(first, &info));
            EXPECT_EQ(info.requestCount, 1u) << "the full list's words were flushed";
            EXPECT_NE(l.GetStartAddr(1), 0u);
        }
        gpCmdBufferMgrPtr->DestroyCmdBuffer(b);
    }
}

TEST_F(CmdBufferTest, FoldedListsRunInOrderThroughListZero) {
    GRCmdBuffer* b = Begin(8192, 128);
    GRCmdList& l = b->GetCurrentCmdList();
    for (uint32_t n = 1; n <= 3; ++n) {
        Marker(n);
        if (n < 3) {
            // Leaves exactly the threshold free, so the check below moves on to a new list. The
            // third list gets no filler, and each list ends up with one marker.
            FillTo(8192, 2048);
            l.CheckThreshold();
        }
    }
    ASSERT_EQ(l.GetCurrentIndex(), 2);
    const uint32_t updates = GpuGetListStats().bufferUpdates;
    l.Fold();
    EXPECT_TRUE(l.IsFolded());
    EXPECT_EQ(GpuGetListStats().bufferUpdates, updates + 3) << "every list's data written back";
    RegRecorder r;
    ASSERT_TRUE(platform::GpuDecodeCmdlist(l.GetCmdList(0), r));
    EXPECT_EQ(MarkerRegs(r), (std::vector<uint16_t>{0x0301, 0x0302, 0x0303}));
    // Running list 0 runs the other two through their calls.
    const platform::GpuListStats before = GpuGetListStats();
    // Only list 0 is bound and run. Its folded data leads to lists 1 and 2, which gives two saved
    // calls and three spans, one for each list.
    GRCmdList::Bind(l.GetCmdList(0));
    platform::GpuRunCmdlist();
    EXPECT_EQ(GpuGetListStats().savedCalls, before.savedCalls + 2);
    EXPECT_EQ(GpuGetListStats().spans3D, before.spans3D + 3);
    EXPECT_EQ(GpuGetListStats().refused, before.refused);
    // A new recording keeps the lists but starts again at list 0 with every used list empty.
    l.ClearCmdList();
    // Clearing keeps the storage for the next recording. Each list that was used has to be
    // emptied, or its old words would stay in front of the new ones.
    EXPECT_FALSE(l.IsFolded());
    EXPECT_EQ(l.GetCurrentIndex(), 0);
    EXPECT_EQ(l.GetListCount(), 3);
    for (unsigned i = 0; i < 3; ++i) {
        platform::GpuCmdlistInfo info;
        ASSERT_TRUE(platform::GpuGetCmdlistInfo(l.GetCmdList(i), &info));
        EXPECT_EQ(info.usedBytes, 0u);
        EXPECT_EQ(info.requestCount, 0u);
    }
}

TEST_F(CmdBufferTest, FoldingOneListChainsNothing) {
    GRCmdBuffer* b = Begin(8192, 128);
    Marker(1);
    const platform::GpuListStats before = GpuGetListStats();
    b->GetCurrentCmdList().Fold();
    EXPECT_EQ(GpuGetListStats().bufferUpdates, before.bufferUpdates + 1);
    platform::GpuCmdlistInfo info;
    ASSERT_TRUE(platform::GpuGetCmdlistInfo(b->GetCurrentCmdList().GetCmdList(0), &info));
    EXPECT_EQ(info.requestCount, 1u) << "one span, no call";
}

TEST_F(CmdBufferTest, AppendChainsAFoldedRecordingByReference) {
    GRCmdBuffer* camera = Begin(8192, 128);
    Marker(5);
    camera->EndRecording();
    GRCmdBuffer* frame = Begin(8192, 128);
    // The new recording starts with its default states pending. Cleaning the cache keeps them out
    // of the word count checked at the end.
    frame->GetCache().Clean();
    Marker(1);
    frame->Append(camera);
    Marker(2);
    frame->EndRecording();
    RegRecorder r;
    ASSERT_TRUE(platform::GpuDecodeCmdlist(frame->GetCurrentCmdList().GetCmdList(0), r));
    EXPECT_EQ(MarkerRegs(r), (std::vector<uint16_t>{0x0301, 0x0305, 0x0302}));
    // The second span of 3D commands is the camera's: the decoder follows the saved-list call
    // before it goes on with the frame's own second span.
    EXPECT_EQ(r.kinds, (std::vector<platform::GpuRequestKind>{platform::kGpuRequest_3DCommands,
                                                              platform::kGpuRequest_SavedList,
                                                              platform::kGpuRequest_3DCommands,
                                                              platform::kGpuRequest_3DCommands}));
    uint32_t words = 0;
    platform::GpuGetCmdlistWords(frame->GetCurrentCmdList().GetCmdList(0), &words);
    EXPECT_LT(words, 16u) << "the camera's words were not copied";
}

TEST_F(CmdBufferTest, FlipShrinksOneSurplusListPerParityEveryThousandTwentyFourFrames) {
    // A flip may shrink when the frame number modulo 1,024 is 0 or 1. The parity swaps on every
    // flip, so two frames in a row reach both parities. Frame 2,049 gives 1 and shrinks; 2,050
    // gives 2 and does not.
    struct Case {
        const char* name;
        uint32_t frame;
        uint8_t listsAfter;
    } cases[] = {
        {"frame 0", 0, 2}, {"frame 1", 1, 2}, {"frame 2", 2, 3}, {"frame 1023", 1023, 3},
        {"frame 1024", 1024, 2}, {"frame 1025", 1025, 2}, {"frame 2049", 2049, 2}, {"frame 2050", 2050, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRCmdBuffer* b = Begin(8192, 128);
        GRCmdList& other = b->GetCmdList(1);
        // The recording was begun on parity 0, so the list of the other parity has to be bound by
        // hand before it can be filled.
        GRCmdList::Bind(other.GetCurrentCmdList());
        for (int i = 0; i < 2; ++i) {
            FillTo(8192, 2048);
            other.CheckThreshold();
        }
        ASSERT_EQ(other.GetListCount(), 3);
        gpCmdBufferMgrPtr->Flip(true, c.frame);
        EXPECT_EQ(b->GetParity(), 1);
        EXPECT_EQ(other.GetListCount(), c.listsAfter);
        EXPECT_EQ(b->GetCmdList(0).GetListCount(), 1) << "the old parity is left alone";
        gpCmdBufferMgrPtr->DestroyCmdBuffer(b);
    }
    // The last list is never removed.
    GRCmdBuffer* b = Begin(8192, 128);
    // All four frame numbers are multiples of 1,024, so each parity comes up for a shrink twice.
    for (uint32_t f = 0; f < 4; ++f) gpCmdBufferMgrPtr->Flip(true, 1024 * f);
    EXPECT_EQ(b->GetCmdList(0).GetListCount(), 1);
    EXPECT_EQ(b->GetCmdList(1).GetListCount(), 1);
}

TEST_F(CmdBufferTest, FlipRunsOrStopsTheActiveBuffer) {
    GRCmdBuffer* b = Begin(8192, 128);
    Marker(1);
    b->GetCurrentCmdList().Fold();
    const platform::GpuListStats before = GpuGetListStats();
    // This flip runs the list folded on parity 0 and moves to parity 1. The second flip is told
    // not to run, counts a stop instead and moves back, which is why list 0 of parity 0 is bound
    // at the end.
    gpCmdBufferMgrPtr->Flip(true, 7);
    EXPECT_EQ(GpuGetListStats().runs, before.runs + 1);
    EXPECT_EQ(GpuGetListStats().spans3D, before.spans3D + 1);
    gpCmdBufferMgrPtr->Flip(false, 8);
    EXPECT_EQ(GpuGetListStats().runs, before.runs + 1);
    EXPECT_EQ(GpuGetListStats().stops, before.stops + 1);
    EXPECT_EQ(GRCmdList::smuiBoundCmdList, b->GetCmdList(0).GetCmdList(0)) << "the new parity's list 0";
}

TEST_F(CmdBufferTest, AFifthListIsAFatalError) {
    GRCmdBuffer* b = Begin(8192, 128);
    GRCmdList& l = b->GetCurrentCmdList();
    for (int i = 0; i < 3; ++i) {
        FillTo(8192, 2048);
        l.CheckThreshold();
    }
    ASSERT_EQ(l.GetListCount(), 4);
    FillTo(8192, 4096);
    l.CheckThreshold();
    EXPECT_EQ(l.GetListCount(), 4) << "room left: no new list needed";
    FillTo(8192, 2048);
    // The death test makes the call in a child process, so the abort leaves this process and its
    // four lists as they were.
    EXPECT_DEATH(l.CheckThreshold(), "fifth command list");
}

// Each of the largest writes, made when the list has just more than the threshold free,
// stays inside the buffer.
TEST_F(CmdBufferTest, LargestWritesFitAtTheWorstPosition) {
    // Static storage lets the lambdas below use the arrays without a capture; a lambda with a
    // capture would not convert to the function pointer in Case.
    static float values[128], deltas[128], constants[4 * 100];
    // free: one word more than the margin the write's own threshold check keeps.
    struct Case {
        // The ordinary margin gives 2,048 + 4 = 2,052, and the state flush keeps a larger one,
        // 2,080 + 4 = 2,084. The 85 constants take 8 + 24 x 85 = 2,048 bytes, exactly the ordinary
        // threshold, so one more in the same piece would no longer be covered by it.
        const char* name;
        uint32_t free;
        uint32_t bytes;
        void (*write)(GRCmdBuffer*);
    } cases[] = {
        {"state flush, every group dirty, twelve fixed attributes", 2084, GRCmdBuffer::kMaxDirtyStateBytes,
         [](GRCmdBuffer* b) {
             // Invalidate comes first because it resets fields as well as marking every group.
             // After it the fields can be assigned directly, since all their bits are already set.
             GRCmdCache& c = b->GetCache();
             c.Invalidate();
             c.muiFixedMask = 0xFFF;
             for (unsigned i = 0; i < 12; ++i) c.muiFixedValue[i] = 0x01020304u * (i + 1);
             c.muiTexCube = 1;
             b->SetMainFrame(true);
             b->WriteDirtyStates(false);
         }},
        {"85 vertex-shader constants", 2052, 8 + 24 * 85, [](GRCmdBuffer* b) { b->SetVShaderConstantF(0, constants, 85); }},
        {"100 vertex-shader constants in two pieces", 2052, 8 + 24 * 85 + 8 + 24 * 15,
         [](GRCmdBuffer* b) { b->SetVShaderConstantF(0, constants, 100); }},
        {"fog table", 2052, 528, [](GRCmdBuffer* b) { b->SetFogLUT(values, deltas); }},
        {"draw", 2052, 80, [](GRCmdBuffer*) { GRCmdBufferMgr::DrawElements(false); }},
        {"draw after the largest flush", 2084, GRCmdBuffer::kMaxDirtyStateBytes + 80,
         [](GRCmdBuffer* b) {
             GRCmdCache& c = b->GetCache();
             c.Invalidate();
             c.muiFixedMask = 0xFFF;
             c.muiTexCube = 1;
             b->SetMainFrame(true);
             GRCmdBufferMgr::DrawElements(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRCmdBuffer* b = Begin(8192, 128);
        FillTo(8192, c.free);
        // Taken after the filling, so that only the write under test can move the counters.
        const platform::GpuListStats stats = GpuGetListStats();
        const uint32_t before = Used();
        c.write(b);
        EXPECT_EQ(GpuGetListStats().overflows, stats.overflows);
        EXPECT_EQ(GpuGetListStats().refused, stats.refused);
        EXPECT_LE(Used(), 8192u);
        // The exact size can be checked only if the write stayed in list 0. After a change of
        // list, Used counts the new list alone, and the full size serves as an upper bound.
        if (b->GetCurrentCmdList().GetCurrentIndex() == 0) {
            EXPECT_EQ(Used() - before, c.bytes);
        } else {
            EXPECT_LE(Used(), c.bytes);
        }
        gpCmdBufferMgrPtr->DestroyCmdBuffer(b);
    }
    // A block larger than the threshold (a shader program upload) asks for its own size.
    GRCmdBuffer* b = Begin(8192, 128);
    FillTo(8192, 2700);
    b->GetCurrentCmdList().CheckThreshold(2688);
    EXPECT_EQ(b->GetCurrentCmdList().GetCurrentIndex(), 0) << "2,700 free bytes hold 2,688";
    // A size passed in is compared in the same way as the default threshold: 2,688 free bytes
    // would just hold the block, yet a new list is taken.
    FillTo(8192, 2688);
    b->GetCurrentCmdList().CheckThreshold(2688);
    EXPECT_EQ(b->GetCurrentCmdList().GetCurrentIndex(), 1);
}

TEST_F(CmdBufferTest, TheLargestStateFlushIsTwoThousandEightyBytes) {
    GRCmdBuffer* b = Begin(8192, 128);
    GRCmdCache& c = b->GetCache();
    c.Invalidate();
    c.muiFixedMask = 0xFFF;
    c.muiTexCube = 1;
    b->SetMainFrame(true);
    const uint32_t before = Used();
    b->WriteDirtyStates(false);
    // An exact comparison keeps the constant in step with the group writers. A write added to any
    // group makes this fail until kMaxDirtyStateBytes grows too, and the flush's room in a nearly
    // full list depends on that figure.
    EXPECT_EQ(Used() - before, GRCmdBuffer::kMaxDirtyStateBytes);
    EXPECT_TRUE(c.IsClean());
}

}  // namespace
