// Posted and delayed messages: queue selection, payload copies, the clocks, cancelling, the
// senders' pending counts, the stall rule for packages that are loaded but not active, and the
// hand-over of the messages a package held while it loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "API/BaseObject.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GLPostedDelayedMessage.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/LogRecorder.h"
#include "Support/LogicTestEnv.h"

namespace {

// All mailboxes write here, so the entries show the order of delivery across objects.
std::vector<std::string> gMail;
bool gAgain = true;         // kMsg_Again reposts itself while set
uint32_t gAgainQueue = 0;  // to this queue

constexpr uint32_t kMsg_Note = 40;     // payload: int; logged
constexpr uint32_t kMsg_Repost = 41;   // reposts kMsg_Note (payload 99) to itself on queue -1
constexpr uint32_t kMsg_Again = 42;    // reposts itself on gAgainQueue while gAgain is set

// Each message is logged as its number and its value, for example "got 40 7"; a message without
// payload logs -1. Two of the messages also post from inside the handler, which is how the tests
// reach the case of a post made while a queue is being delivered.
class Mailbox : public BaseObject {
public:
    explicit Mailbox(void* data) : BaseObject(1, data, false) {}
    int32_t HandleMessage(uint32_t message, void* data) override {
        // A payload, when there is one, is read as an int, so every message sent here must carry
        // one or null.
        const int value = data != nullptr ? *static_cast<int*>(data) : -1;
        gMail.push_back("got " + std::to_string(message) + " " + std::to_string(value));
        if (message == kMsg_Again) {
            if (gAgain) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Again, nullptr, 0, EngineStates_e(gAgainQueue));
            return 1;
        }
        if (message == kMsg_Repost) {
            // This local is gone when the handler returns, long before the message is delivered.
            // Posting it with its size makes the queue keep a copy.
            int payload = 99;
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Note, &payload, sizeof(payload),
                                    EngineStates_e(0xFFFFFFFFu));
        }
        // Each message handled this far overwrites the last value, so a test sees the sender of
        // the latest one. kMsg_Again returns earlier and leaves it unchanged.
        mSender = gpAPILogic->GetSender();
        return 1;
    }
    GameObjHandle mSender = 0;
};

GL_LOGIC_FACTORY(Mailbox)

class PostedMessageTest : public ::testing::Test {
protected:
    // The log is cleared after both objects exist, so anything they might log while being made is
    // not counted.
    void SetUp() override {
        GLAddLogicClass("Mailbox", &GLInstanciateMailbox);
        mSender = mEnv.MakeObject("Sender", "Mailbox");
        mTarget = mEnv.MakeObject("Target", "Mailbox");
        gMail.clear();
    }
    // The packages sit in the global manager, so the slots noted by Package are emptied while the
    // environment still exists.
    void TearDown() override {
        for (uint32_t index : mSlots) gpPackageMgrPtr->RemoveInstalledPackage(index);
        gMail.clear();
    }

    // Posts from the sender's logic, as its game code would.
    void Post(int value, int32_t queue, GameObjHandle target = 0, const GetObjParams* query = nullptr) {
        // Makes the sender the running logic for the length of the post. The push and the pop must
        // stay paired, or later posts would run under the wrong instance.
        GLLogicMgrBC::PushLogicInstance(mSender->GetLogicInstance());
        // A target of 0 is replaced by mTarget, so this helper cannot post to nobody; the tests
        // that need handle 0 call the manager themselves.
        mEnv.Logic().PostMessage(mSender->GetLogicInstance(), target ? target : mTarget->GetHandle(), query, kMsg_Note,
                                 &value, sizeof(value), queue);
        GLLogicMgrBC::PopLogicInstance();
    }
    void PostDelayed(int value, uint32_t frames, MsgTimeDelayTypes_e clock, float delay, uint32_t mask = 0,
                     GameObjHandle target = 0) {
        // The sender is given as an argument and no logic instance is pushed. A target of 0 means
        // mTarget here too.
        mEnv.Logic().PostDelayedMessage(mSender->GetLogicInstance(), target ? target : mTarget->GetHandle(), nullptr,
                                        kMsg_Note, &value, sizeof(value), frames, clock, delay, mask);
    }
    // A package installed in slot `index` in the given state; an unload request is added as the
    // package manager adds it.
    PKPackage* Package(uint32_t index, PKPackageMgrBC::InstallStates_e state, bool unloadRequested = false) {
        // The slot gets a package without any data; only its state matters to the message rules.
        // The index is noted for TearDown, so each slot should be used once per test.
        PKPackage* p = gpPackageMgrPtr->InstallPackageFromMemory(index, nullptr, 0, state);
        EXPECT_NE(p, nullptr);
        if (p && unloadRequested) p->AddStateFlags(kPackageState_UnloadRequested);
        mSlots.push_back(index);
        return p;
    }
    // The swap empties the log, so the next check sees only what was delivered after this call.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(gMail);
        return out;
    }

    test::LogicTestEnv mEnv;
    GOGameObj* mSender = nullptr;
    GOGameObj* mTarget = nullptr;
    std::vector<uint32_t> mSlots;
};

TEST_F(PostedMessageTest, AutomaticQueueIsTheOneDeliveredNext) {
    GLLogicMgr& logic = mEnv.Logic();
    EXPECT_EQ(logic.GetCurrentQueue(), 0u);
    // Queue -1 asks for the queue that is delivered next. That is 0 at the start, moves to 1 and 2
    // as each queue is processed, and goes back to 0 after queue 2.
    Post(1, -1);
    EXPECT_EQ(logic.GetQueueCount(0), 1u);
    logic.ProcessPostedMessages(0);
    EXPECT_EQ(Take(), std::vector<std::string>({"got 40 1"}));
    EXPECT_EQ(logic.GetCurrentQueue(), 1u);
    logic.ProcessPostedMessages(1);
    Post(2, -1);  // between the queue-1 and queue-2 points: delivered at queue 2
    EXPECT_EQ(logic.GetQueueCount(2), 1u);
    logic.ProcessPostedMessages(2);
    EXPECT_EQ(Take(), std::vector<std::string>({"got 40 2"}));
    EXPECT_EQ(logic.GetCurrentQueue(), 0u);
    // A queue named by the caller is kept: the pass of queue 0 leaves this message alone, and it
    // comes out with queue 1.
    Post(3, 1);
    logic.ProcessPostedMessages(0);
    EXPECT_TRUE(Take().empty());
    logic.ProcessPostedMessages(1);
    EXPECT_EQ(Take(), std::vector<std::string>({"got 40 3"}));
    EXPECT_TRUE(logic.Validate());
}

TEST_F(PostedMessageTest, APostDuringADeliveryJoinsThatDelivery) {
    int payload = 5;
    GLLogicMgrBC::PushLogicInstance(mSender->GetLogicInstance());
    mEnv.Logic().PostMessage(mSender->GetLogicInstance(), mTarget->GetHandle(), nullptr, kMsg_Repost, &payload,
                             sizeof(payload), 0);
    GLLogicMgrBC::PopLogicInstance();
    // The handler of kMsg_Repost posts while queue 0 is being delivered, and the automatic choice
    // still names that queue, so a single pass gives both entries.
    mEnv.Logic().ProcessPostedMessages(0);
    EXPECT_EQ(Take(), std::vector<std::string>({"got 41 5", "got 40 99"}));
    // The target posted the last message to itself from its handler, so it is its own sender and
    // not mSender.
    EXPECT_EQ(static_cast<Mailbox*>(mTarget->GetLogicInstance()->GetLogicObj())->mSender, mTarget->GetHandle());
}

TEST_F(PostedMessageTest, AMessageRepostingItselfCannotHoldThePass) {
    test::LogRecorder log({"logic"});
    for (uint32_t queue = 0; queue < GLLogicMgrBC::kQueueCount; ++queue) {
        SCOPED_TRACE(queue);
        gAgainQueue = queue;
        GLLogicMgrBC::PushLogicInstance(mSender->GetLogicInstance());
        mEnv.Logic().PostMessage(mSender->GetLogicInstance(), mTarget->GetHandle(), nullptr, kMsg_Again, nullptr, 0,
                                 int32_t(queue));
        GLLogicMgrBC::PopLogicInstance();
        // Each pass delivers the one waiting message and then at most kMaxFollowUpsPerPass posts
        // made by handlers. The post that exceeds the limit stays queued, so the second pass
        // starts from it and reaches the same total.
        for (int pass = 0; pass < 2; ++pass) {
            mEnv.Logic().ProcessPostedMessages(queue);
            EXPECT_EQ(Take().size(), size_t(1 + GLLogicMgrBC::kMaxFollowUpsPerPass));
            EXPECT_EQ(mEnv.Logic().GetQueueCount(queue), 1u);  // waits for the queue's next pass
        }
        // Both passes hit the limit, but the log has a single entry for the queue, so a message
        // that never stops does not flood it.
        EXPECT_EQ(log.Count("queue " + std::to_string(queue) + ": handlers keep posting"), 1);
        // With reposting off, one more pass delivers the leftover message and empties the queue.
        // The flag is global and has to be set again for the next queue.
        gAgain = false;
        mEnv.Logic().ProcessPostedMessages(queue);
        gAgain = true;
        EXPECT_EQ(mEnv.Logic().GetQueueCount(queue), 0u);
        Take();
    }
    EXPECT_TRUE(mEnv.Logic().Validate());
}

TEST_F(PostedMessageTest, PayloadIsCopiedUnlessItsSizeIsZero) {
    int value = 7;
    mEnv.Logic().PostMessage(nullptr, mTarget->GetHandle(), nullptr, kMsg_Note, &value, sizeof(value), 0);
    // With a size of 0 the pointer itself is queued. The handler then reads what the variable
    // holds at delivery, 80 and not 8, so the variable must live until then. The first message
    // keeps 7, because its 4 bytes were copied at the post.
    int light = 8;
    mEnv.Logic().PostMessage(nullptr, mTarget->GetHandle(), nullptr, kMsg_Note, &light, 0, 0);
    value = 70;
    light = 80;
    mEnv.Logic().ProcessPostedMessages(0);
    EXPECT_EQ(Take(), std::vector<std::string>({"got 40 7", "got 40 80"}));
}

TEST_F(PostedMessageTest, QueriesSelectEveryMatch) {
    GetObjParams query;
    query.muiFlags = kGetObj_Identifier | 0x01;
    query.muiIdentifier = mTarget->GetIdentifier();
    // The query takes the place of a fixed target. Since the message copies it, the caller may
    // change or drop its own query straight after the post.
    Post(4, 2, kGameObjHandle_NextAfter, &query);
    query.muiIdentifier = 12345;  // the message holds its own copy
    mEnv.Logic().ProcessPostedMessages(2);
    EXPECT_EQ(Take(), std::vector<std::string>({"got 40 4"}));
}

TEST_F(PostedMessageTest, DelayedClocksWithTheTimeScale) {
    struct Case {
        const char* name;
        MsgTimeDelayTypes_e clock;
        // Waiting n frames means delivery at pass n + 1, because the first pass after the post
        // counts as frame 0: 0 frames give pass 1, and 3 frames give pass 4.
        uint32_t frames;
        // Not used by kMsgTimeDelay_None, which is why a delay of 5.0 still arrives at pass 1. On
        // the other clocks both the frames and the time must be over: 0.05 has run out at pass 1,
        // but 4 frames hold the message until pass 5.
        float delay;
        // The unscaled clocks divide it out again. At 0.5 a time step of 0.1 counts as 0.2, so
        // 0.25 is over at pass 2; a measured 0.2 counts as 0.4, so 0.7 is over at pass 2 as well.
        float timeScale;
        uint32_t deliveredAtPass;  // 1-based pass of the delayed messages
    };
    // Each pass: time step 0.1, measured time 0.2.
    const Case cases[] = {
        {"frames only, 0 frames: the next pass", kMsgTimeDelay_None, 0, 5.0f, 1.0f, 1},
        {"frames only, 3 frames", kMsgTimeDelay_None, 3, 0.0f, 1.0f, 4},
        {"time step", kMsgTimeDelay_FrameTime, 0, 0.25f, 1.0f, 3},
        {"measured time", kMsgTimeDelay_MeasuredTime, 0, 0.25f, 1.0f, 2},
        {"time step without the scale 0.5 counts twice as fast", kMsgTimeDelay_UnscaledFrameTime, 0, 0.25f, 0.5f, 2},
        {"measured time without the scale 0.5", kMsgTimeDelay_UnscaledMeasuredTime, 0, 0.7f, 0.5f, 2},
        {"time step with frames still to wait", kMsgTimeDelay_FrameTime, 4, 0.05f, 1.0f, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected pass is also the payload, so the log check confirms the value along with
        // the time.
        PostDelayed(int(c.deliveredAtPass), c.frames, c.clock, c.delay);
        uint32_t pass = 0;
        // The limit of 20 passes ends the loop if the message never comes; the pass check then
        // fails instead of hanging.
        while (gMail.empty() && pass < 20) {
            mEnv.Frame(0.1f, 0.2f, c.timeScale);
            ++pass;
        }
        EXPECT_EQ(pass, c.deliveredAtPass);
        EXPECT_EQ(Take(), std::vector<std::string>({"got 40 " + std::to_string(c.deliveredAtPass)}));
        EXPECT_EQ(mEnv.Logic().GetDelayedCount(), 0u);
    }
}

TEST_F(PostedMessageTest, CancelByMaskAndPendingCounts) {
    // With steps of 0.1 a delay of 0.15 is over at the second frame. A message is cancelled when
    // its mask shares a bit with the given one: 0x4 and 0x6 both contain 0x4, while a mask of 0
    // shares no bit with anything.
    PostDelayed(1, 0, kMsgTimeDelay_FrameTime, 0.15f, 0x4);
    PostDelayed(2, 0, kMsgTimeDelay_FrameTime, 0.15f, 0x0);
    PostDelayed(3, 0, kMsgTimeDelay_FrameTime, 0.15f, 0x6);
    EXPECT_EQ(mSender->GetPendingMessageCount(), 3u);
    mEnv.Logic().CancelPostedDelayedMessages(0);  // cancels nothing
    mEnv.Logic().CancelPostedDelayedMessages(0x4);
    mEnv.Frame(0.1f);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(mEnv.Logic().GetDelayedCount(), 3u);  // cancelled ones wait until they fall due
    // The sender's count follows the messages in the list, cancelled or not, and falls only when
    // they leave it.
    EXPECT_EQ(mSender->GetPendingMessageCount(), 3u);
    mEnv.Frame(0.1f);
    // All three leave the list in this frame, but only the one that was not cancelled reaches its
    // handler.
    EXPECT_EQ(Take(), std::vector<std::string>({"got 40 2"}));
    EXPECT_EQ(mEnv.Logic().GetDelayedCount(), 0u);
    EXPECT_EQ(mSender->GetPendingMessageCount(), 0u);
}

TEST_F(PostedMessageTest, ADelayedMessageToNobodyStillLowersTheSendersCount) {
    // Called directly because the helper would replace handle 0 by mTarget. The message asks for 5
    // frames, yet it is dropped at the first pass, since there is nobody to wait for.
    mEnv.Logic().PostDelayedMessage(mSender->GetLogicInstance(), 0, nullptr, kMsg_Note, nullptr, 0, 5,
                                    kMsgTimeDelay_None, 0.0f, 0);
    Post(6, 0);
    EXPECT_EQ(mSender->GetPendingMessageCount(), 2u);
    // An object with pending messages may not be deleted, so a dropped message that did not lower
    // the count would keep its sender forever.
    EXPECT_FALSE(mSender->CanBeDeleted());
    mEnv.Frame();
    EXPECT_EQ(mEnv.Logic().GetDelayedCount(), 0u);
    EXPECT_EQ(mSender->GetPendingMessageCount(), 0u);
    EXPECT_TRUE(mSender->CanBeDeleted());
    EXPECT_EQ(Take(), std::vector<std::string>({"got 40 6"}));
}

TEST_F(PostedMessageTest, PendingCountsLetTheSendersPackageUnload) {
    // An object still held by its package posts; the package must wait until it is delivered.
    PKPackage* package = Package(31, PKPackageMgrBC::kInstall_Active);
    // The object is put together by hand: the object and its logic must each be told of the other,
    // and the slot index must match the package that holds it. The pending count reaches the
    // package through these links.
    GOGameObj* held = new GOGameObj(1, kGOType_GameObj);
    GLLogicInstance* logic = new GLLogicInstance;
    held->SetLogicInstance(logic);
    logic->SetOwner(held);
    held->SetPackageIndex(31);
    package->AddGameObj(held);
    EXPECT_FALSE(package->AnyPostMessagePending());
    int value = 3;
    // Due after 1 frame, so it is delivered at the second pass. The next message goes to nobody
    // and leaves at the first, which makes the count go from 2 to 1 to 0.
    mEnv.Logic().PostDelayedMessage(logic, mTarget->GetHandle(), nullptr, kMsg_Note, &value, sizeof(value), 1,
                                    kMsgTimeDelay_None, 0.0f, 0);
    mEnv.Logic().PostDelayedMessage(logic, 0, nullptr, kMsg_Note, &value, sizeof(value), 0, kMsgTimeDelay_None,
                                    0.0f, 0);
    EXPECT_EQ(held->GetPendingMessageCount(), 2u);
    EXPECT_TRUE(package->AnyPostMessagePending());
    mEnv.Frame();
    EXPECT_EQ(held->GetPendingMessageCount(), 1u);  // the one to nobody was dropped
    mEnv.Frame();
    EXPECT_EQ(held->GetPendingMessageCount(), 0u);
    EXPECT_FALSE(package->AnyPostMessagePending());
    EXPECT_EQ(Take(), std::vector<std::string>({"got 40 3"}));
}

TEST_F(PostedMessageTest, AnObjectOfAPackageBeingUnloadedPostsNothingToItself) {
    // A per-frame poll that reposts itself would otherwise keep its package from being deleted.
    struct Case {
        const char* name;
        PKPackageMgrBC::InstallStates_e state;
        bool unloadRequested;
        bool toItself;
        uint32_t queued;
    };
    const Case cases[] = {
        {"leaving, to itself", PKPackageMgrBC::kInstall_Loaded, true, true, 0},
        {"leaving, to another object", PKPackageMgrBC::kInstall_Loaded, true, false, 1},
        {"loaded and staying, to itself", PKPackageMgrBC::kInstall_Loaded, false, true, 1},
        {"active, to itself", PKPackageMgrBC::kInstall_Active, false, true, 1},
    };
    uint32_t index = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PKPackage* package = Package(index, c.state, c.unloadRequested);
        ASSERT_NE(package, nullptr);
        // Each case gets a new slot, so the sender belongs only to the package whose state is
        // being tried.
        mSender->SetPackageIndex(uint16_t(index++));
        // The post is refused only if the sender's package is asked to unload and the target is
        // the sender itself. A post from the same package to another object is still queued.
        Post(1, 0, c.toItself ? mSender->GetHandle() : mTarget->GetHandle());
        EXPECT_EQ(mEnv.Logic().GetQueueCount(0), c.queued);
        // A refused post must not raise the count either, because no delivery would ever lower it
        // again.
        EXPECT_EQ(mSender->GetPendingMessageCount(), c.queued);
        // Empties the queue, so the next case counts from 0.
        mEnv.Logic().ProcessPostedMessages(0);
        Take();
    }
}

TEST_F(PostedMessageTest, APostedDelayedMessageAfterThePassComesNextFrame) {
    mEnv.Frame();
    // The pass of the frame before is over, so a message that is due at once has to wait for the
    // next frame's pass.
    PostDelayed(9, 0, kMsgTimeDelay_None, 0.0f);
    mEnv.Frame();
    EXPECT_EQ(Take(), std::vector<std::string>({"got 40 9"}));
}

TEST_F(PostedMessageTest, StallRules) {
    // What counts is the state of the sender's package. A loading package always holds its
    // messages back. A loaded but inactive one lets a message go only to a single existing target,
    // unless its unload was requested: then nothing is held, as the package may never become
    // active.
    struct Case {
        const char* name;
        PKPackageMgrBC::InstallStates_e state;
        bool unloadRequested;
        bool query;
        bool targetExists;
        bool stalled;
    };
    const PKPackageMgrBC::InstallStates_e active = PKPackageMgrBC::kInstall_Active;
    const PKPackageMgrBC::InstallStates_e loaded = PKPackageMgrBC::kInstall_Loaded;
    const PKPackageMgrBC::InstallStates_e loading = PKPackageMgrBC::kInstall_Loading;
    const Case cases[] = {
        {"active package", active, false, true, true, false},
        {"loaded, inactive, single existing target", loaded, false, false, true, false},
        {"loaded, inactive, with a query", loaded, false, true, true, true},
        {"loaded, inactive, target gone", loaded, false, false, false, true},
        {"still loading", loading, false, false, true, true},
        {"unload requested, not loading", loaded, true, true, true, false},
        {"unload requested while loading", loading, true, false, true, true},
    };
    uint32_t index = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PKPackage* package = Package(index, c.state, c.unloadRequested);
        mSender->SetPackageIndex(uint16_t(index++));
        GetObjParams query;
        query.muiFlags = kGetObj_Identifier;
        query.muiIdentifier = mTarget->GetIdentifier();
        // A handle whose object no longer exists.
        GOGameObj* gone = new GOGameObj(1, kGOType_GameObj);
        // The handle is read while the object lives and used after its deletion, which gives a
        // target that can no longer be found.
        const GameObjHandle goneHandle = gone->GetHandle();
        delete gone;
        const GameObjHandle target = c.targetExists ? mTarget->GetHandle() : goneHandle;
        Post(1, 0, c.query ? kGameObjHandle_First : target, c.query ? &query : nullptr);
        mEnv.Logic().ProcessPostedMessages(0);
        // A stalled message stays in its queue for a later pass, while one that is not stalled
        // leaves it.
        EXPECT_EQ(mEnv.Logic().GetQueueCount(0), c.stalled ? 1u : 0u);
        const bool delivered = !gMail.empty();
        EXPECT_EQ(delivered, !c.stalled && c.targetExists);
        Take();
        if (c.stalled) {
            // Once the package is active the message goes (or is consumed without a target).
            package->AddStateFlags(kPackageState_Active);
            mEnv.Logic().ProcessPostedMessages(0);
            EXPECT_EQ(mEnv.Logic().GetQueueCount(0), 0u);
            // A message whose target is gone is used up without reaching a handler, so the queue
            // empties but the log stays empty.
            EXPECT_EQ(!gMail.empty(), c.targetExists);
            Take();
        }
        // Holds for every case, including the one without a target: however a message leaves the
        // queue, it must lower its sender's count.
        EXPECT_EQ(mSender->GetPendingMessageCount(), 0u);
    }
}

TEST_F(PostedMessageTest, LoadingThreadsPostToQueueZeroAndHoldTheirDelayedMessages) {
    PKPackage* package = Package(30, PKPackageMgrBC::kInstall_Loading);
    mSender->SetPackageIndex(30);
    // Moves the automatic choice on to queue 1, so that the next post landing in queue 0 can only
    // come from the loading rule.
    mEnv.Logic().ProcessPostedMessages(0);
    EXPECT_EQ(mEnv.Logic().GetCurrentQueue(), 1u);
    Post(1, -1);  // the sender's logic runs and its package loads: queue 0
    EXPECT_EQ(mEnv.Logic().GetQueueCount(0), 1u);

    // The list is set per thread. It is saved here and put back after the post, so that this
    // thread's later delayed messages go to the usual list again.
    GLMessageList* main = GLLogicMgrBC::GetThreadDelayedList();
    GLLogicMgrBC::SetThreadDelayedList(&package->GetPendingDelayedMessages());
    for (int i = 0; i < 5; ++i) mEnv.Frame();  // frame counter 5
    PostDelayed(2, 3, kMsgTimeDelay_None, 0.0f);  // due at frame 8 counted from frame 5
    GLLogicMgrBC::SetThreadDelayedList(main);
    // The message is in the package's list, so the manager does not count it and its passes do not
    // touch it.
    EXPECT_EQ(mEnv.Logic().GetDelayedCount(), 0u);
    ASSERT_EQ(package->GetPendingDelayedMessages().uiCount, 1u);
    auto* held = static_cast<GLPostedDelayedMessage*>(package->GetPendingDelayedMessages().pHead);
    EXPECT_EQ(held->GetMinFrame() - held->GetPostFrame(), 3u);

    // The hand-over keeps the length of the wait, not the old due frame: 8 - 5 = 3 frames, counted
    // from frame 20, gives 23. With the old value of 8 the message would be due at once.
    mEnv.Logic().HandOverDelayedMessages(package->GetPendingDelayedMessages(), 20);
    EXPECT_EQ(mEnv.Logic().GetDelayedCount(), 1u);
    // The old pointer shows the new due frame, so the message itself was moved to the manager's
    // list and not copied.
    EXPECT_EQ(held->GetMinFrame(), 23u);
    EXPECT_TRUE(package->GetPendingDelayedMessages().IsEmpty());
    package->AddStateFlags(kPackageState_Active);
    // Frame 22 is one too early and 23 is the due frame. Only the last log entry is compared, so
    // messages delivered before do not matter.
    mEnv.Logic().ProcessPostedDelayedMessages(0.1f, 0.1f, 1.0f, 22);
    EXPECT_TRUE(gMail.empty() || gMail.back() != "got 40 2");
    mEnv.Logic().ProcessPostedDelayedMessages(0.1f, 0.1f, 1.0f, 23);
    EXPECT_EQ(gMail.back(), "got 40 2");
}

}  // namespace
