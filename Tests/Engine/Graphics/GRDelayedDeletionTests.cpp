// Delayed deletion timing and list handling, the resource thread's signal, screenshot slots.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Graphics/GRDelayedDeletion.h"
#include "Engine/Graphics/GRGraphicsMgrBase.h"
#include "Engine/Graphics/GRScreenshotTexture.h"
#include "Engine/Graphics/GRTextureImp.h"
#include "Engine/Resources/RZRefResourceArray.h"
#include "Engine/Resources/RZRefResourceProcessRequestThread.h"

namespace {

// A manager whose render frame counter the test advances.
class TestMgr : public GRGraphicsMgrBase {
public:
    // Writes the counter directly, so a test can jump to any frame without rendering; deletion
    // stamps and ages are both measured against it.
    void SetFrame(uint32_t f) { muiRenderFrameCounter.store(f); }
};

// Ids in the order their destructors ran. It is shared by the whole file, so a test that reads it
// clears it first.
std::vector<int> gDeleted;
// The array that Target() puts into each request. It has to be set before a Tracked that was given
// a thread is destroyed.
RZRefResourceArrayRef* gTarget = nullptr;

// A request on an object's reference array (the thread is never started, so it only queues).
RZRefResource Target() {
    RZRefResource r;
    r.uiType = RZRefResource::kType_Object;
    r.pTarget = gTarget;
    return r;
}

// Records its deletion; optionally queues a request for the resource thread from its destructor.
class Tracked : public GRDelayedDeletion {
public:
    // Without a thread the destructor only records the id.
    Tracked(int id, RZRefResourceProcessRequestThread* t = nullptr) : miId(id), mpThread(t) {}
    ~Tracked() override {
        gDeleted.push_back(miId);
        // This runs inside the deletion pass, because the pass is what calls the destructor. That
        // lets a test see how requests made in the middle of a pass are signalled.
        if (mpThread) mpThread->PushRequest(Target(), RZRefResourceProcessRequestThread::kOp_Unload, kResPriority_Normal);
    }

private:
    int miId;
    RZRefResourceProcessRequestThread* mpThread;
};

}  // namespace

// An object stamped at frame 10 must survive passes with a delay of 2 until its age exceeds 2: at
// frame 12 the age is 2 and it stays, at 13 it is 3 and it goes.
TEST(GRDelayedDeletion, DeletedByThePassAtStampPlusThree) {
    gDeleted.clear();
    TestMgr m;
    m.SetFrame(10);
    (new Tracked(1))->RequestDelayedDeletion(m);
    const struct Step {
        uint32_t frame;
        bool alive;
    } steps[] = {{10, true}, {11, true}, {12, true}, {13, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frame);
        m.SetFrame(s.frame);
        m.UpdateDelayedDeletion(2, nullptr);
        EXPECT_EQ(gDeleted.empty(), s.alive);
    }
    EXPECT_EQ(m.GetDelayedDeletionCount(), 0u);
}

// Removes the first, a middle and the last entry in a single pass, the three places where
// unlinking can break a list. The second pass then walks what is left, which fails if a link was
// damaged.
TEST(GRDelayedDeletion, HeadMiddleAndLastInOnePassKeepAWellFormedList) {
    gDeleted.clear();
    TestMgr m;
    // Newest first in the list: stamps 5 (id 5) .. 1 (id 1); ids 1, 3 and 5 are old.
    const uint32_t stamps[5] = {0, 4, 0, 4, 0};
    // Ids 1, 3 and 5 are stamped 0, ids 2 and 4 are stamped 4. New entries go to the front, so the
    // list reads 5, 4, 3, 2, 1.
    for (int id = 1; id <= 5; ++id) {
        m.SetFrame(stamps[id - 1]);
        (new Tracked(id))->RequestDelayedDeletion(m);
    }
    m.SetFrame(4);
    m.UpdateDelayedDeletion(2, nullptr);
    // At frame 4 the odd ids have age 4 and the even ones age 0. The order 5, 3, 1 shows that the
    // pass walks from the newest entry to the oldest.
    EXPECT_EQ(gDeleted, (std::vector<int>{5, 3, 1}));
    ASSERT_EQ(m.GetDelayedDeletionCount(), 2u);
    m.SetFrame(7);
    // Stamp 4 at frame 7 gives age 3, so both survivors go, again newest first.
    m.UpdateDelayedDeletion(2, nullptr);
    EXPECT_EQ(gDeleted, (std::vector<int>{5, 3, 1, 4, 2}));
    EXPECT_EQ(m.GetDelayedDeletionCount(), 0u);
}

TEST(GRDelayedDeletion, RequestsQueuedByDestructorsSignalOnceAfterThePass) {
    gDeleted.clear();
    gTarget = new RZRefResourceArrayRef();
    {
    // Lives in an inner block so that its destructor runs before the test gives up its own
    // reference to gTarget. Declared ahead of the manager, it is also destroyed after it.
    RZRefResourceProcessRequestThread thread;  // not started: requests stay queued
    TestMgr m;
    m.SetFrame(0);
    for (int id = 0; id < 3; ++id) (new Tracked(id, &thread))->RequestDelayedDeletion(m);
    // Baseline for the checks below, which compare differences and not absolute counts.
    const uint32_t before = thread.GetSignalCount();
    m.SetFrame(1);
    m.UpdateDelayedDeletion(2, &thread);
    EXPECT_EQ(thread.GetSignalCount(), before);  // nothing deleted, nothing queued
    m.SetFrame(3);
    // Age 3 deletes all three objects, and each destructor queues one request. The pass holds
    // their signals back and gives a single one at its end, so the count rises by 1 and not by 3.
    m.UpdateDelayedDeletion(2, &thread);
    EXPECT_EQ(gDeleted.size(), 3u);
    EXPECT_EQ(thread.GetQueuedCount(), 3u);
    EXPECT_EQ(thread.GetSignalCount(), before + 1);
    // Signals flow again after the pass.
    thread.PushRequest(Target(), RZRefResourceProcessRequestThread::kOp_Unload, kResPriority_Normal);
    // A push outside a pass signals at once. If the pass left signals held back, this count would
    // stay at before + 1.
    EXPECT_EQ(thread.GetSignalCount(), before + 2);
    }
    // The thread's destructor dropped the queued requests' counts.
    gTarget->ReleaseRef();
    gTarget = nullptr;
}

TEST(GRScreenshots, SlotsFillReuseAndRelease) {
    TestMgr m;
    // Rows are 256 pixels of 4 bytes, so the height follows from the size: 8192 / 1024 = 8.
    std::vector<unsigned char> pixels(256 * 8 * 4);
    // A pattern that changes from byte to byte, so that a copied byte can be compared; byte 100
    // holds 700 mod 256 = 188.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    // The handle is the slot index, and the lowest free slot is taken first. With all 32 taken,
    // the next add gets kNoScreenshot.
    for (unsigned i = 0; i < 32; ++i) ASSERT_EQ(m.AddNewScreenshot(pixels.data(), unsigned(pixels.size())), i);
    EXPECT_EQ(m.AddNewScreenshot(pixels.data(), unsigned(pixels.size())), kNoScreenshot);
    // The pixels were copied.
    const GRTextureImp* t = m.GetScreenshot(3)->GetTexture();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->GetData(), nullptr);
    EXPECT_NE(static_cast<const void*>(t->GetData()), static_cast<const void*>(pixels.data()));
    EXPECT_EQ(t->GetData()[100], pixels[100]);
    EXPECT_EQ(t->GetHeader().uiWidth, 256);
    EXPECT_EQ(t->GetHeader().uiHeight, 8);
    EXPECT_EQ(t->GetDataSize(), pixels.size());

    m.SetFrame(1);
    // The slot is emptied at once, while its texture waits in the delayed deletion list with stamp
    // 1.
    m.ReleaseScreenshot(5);
    EXPECT_EQ(m.GetScreenshot(5), nullptr);
    EXPECT_EQ(m.GetDelayedDeletionCount(), 1u);
    m.ReleaseScreenshot(5);  // twice: deleted once
    // The first index past the 32 slots; like kNoScreenshot it must be ignored.
    m.ReleaseScreenshot(32);
    m.ReleaseScreenshot(kNoScreenshot);
    EXPECT_EQ(m.GetDelayedDeletionCount(), 1u);
    // Slot 5 can be filled again although its former texture is still waiting for deletion.
    EXPECT_EQ(m.AddNewScreenshot(pixels.data(), unsigned(pixels.size())), 5u);
    // Stamp 1 reaches age 3 here, so the pass deletes the texture released above.
    m.SetFrame(4);
    m.UpdateDelayedDeletion(2, nullptr);
    EXPECT_EQ(m.GetDelayedDeletionCount(), 0u);
    for (unsigned i = 0; i < 32; ++i) m.ReleaseScreenshot(i);
    m.SetFrame(10);
    m.UpdateDelayedDeletion(2, nullptr);
    EXPECT_EQ(m.GetDelayedDeletionCount(), 0u);
}

TEST(GRScreenshots, BadSizesAreRefused) {
    TestMgr m;
    // As large as the tallest case, so that no size in the table reaches past the buffer. 1032 is
    // a multiple of 8, which leaves the height limit as the only reason to refuse that case.
    std::vector<unsigned char> pixels(256 * 1032 * 4);
    struct Case {
        const char* name;
        const unsigned char* p;
        unsigned size;
        ScreenshotHandle expected;
    } const cases[] = {
        {"null pixels", nullptr, 256 * 8 * 4, kNoScreenshot},
        {"zero bytes", pixels.data(), 0, kNoScreenshot},
        {"not a whole row", pixels.data(), 256 * 8 * 4 + 4, kNoScreenshot},
        {"height not a multiple of 8", pixels.data(), 256 * 12 * 4, kNoScreenshot},
        {"taller than 1024", pixels.data(), 256 * 1032 * 4, kNoScreenshot},
        {"the 256 x 512 target", pixels.data(), 256 * 512 * 4, 0},
    };
    // All cases share one manager. The last one getting handle 0 also shows that the refusals
    // before it took no slot.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.AddNewScreenshot(c.p, c.size), c.expected);
    }
    m.ReleaseScreenshot(0);
    m.SetFrame(3);
    m.UpdateDelayedDeletion(2, nullptr);
}

// Releasing a screenshot that is in use only marks it; the last UnuseScreenshot then frees the
// slot and queues the deletion.
TEST(GRScreenshots, ReleaseWaitsForTheLastUse) {
    TestMgr m;
    std::vector<unsigned char> pixels(256 * 8 * 4, 9);
    const ScreenshotHandle h = m.AddNewScreenshot(pixels.data(), unsigned(pixels.size()));
    ASSERT_EQ(h, 0u);
    GRTexture* shown = m.UseScreenshot(h);
    ASSERT_NE(shown, nullptr);
    m.ReleaseScreenshot(h);
    // Still shown: the slot and its texture stay, no new use is granted.
    EXPECT_NE(m.GetScreenshot(h), nullptr);
    EXPECT_EQ(m.GetDelayedDeletionCount(), 0u);
    EXPECT_EQ(m.UseScreenshot(h), nullptr);
    // Slot 0 is still occupied by the released screenshot, so the new one goes to slot 1.
    EXPECT_EQ(m.AddNewScreenshot(pixels.data(), unsigned(pixels.size())), 1u);
    // The only use ends here, which completes the release asked for earlier.
    m.UnuseScreenshot(h);
    EXPECT_EQ(m.GetScreenshot(h), nullptr);
    EXPECT_EQ(m.GetDelayedDeletionCount(), 1u);
    // The slot is already empty; a repeated call must not queue a second deletion.
    m.UnuseScreenshot(h);  // no use left: nothing
    m.ReleaseScreenshot(1);
    m.SetFrame(3);
    m.UpdateDelayedDeletion(2, nullptr);
    EXPECT_EQ(m.GetDelayedDeletionCount(), 0u);
}
