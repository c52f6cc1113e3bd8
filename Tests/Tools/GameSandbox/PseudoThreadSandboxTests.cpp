// Pseudo threads on their manager object in the logic sandbox: handles, stale handles, the full
// table, the end notice and pausable entries while the manager's package is paused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Misc/PseudoThread.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Counts its calls in *data; finishes with the result stored after the count once it reaches
// the count limit.
struct Counter {
    int calls = 0;
    // The default limit lies far above the handful of calls a test makes, so a counter built
    // without arguments returns 0 throughout and stays in the table.
    int finishAfter = 1000000;
    int result = 0;
};

// The raw pointer is written on each call, so the Counter must outlive its table entry. Returning
// 0 keeps the entry running; a nonzero result ends it.
int CountCalls(float, void* data) {
    Counter* c = static_cast<Counter*>(data);
    ++c->calls;
    return c->calls >= c->finishAfter ? c->result : 0;
}

int Forever(float, void*) { return 0; }

// Counts trace lines that contain the text, so two matches within one line still add only 1.
uint32_t CountOf(const sandbox::LogicSandbox& sb, const std::string& part) {
    uint32_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1u : 0u;
    return n;
}

TEST(PseudoThreadTable, HandlesCarrySlotAndSerialAndStaleHandlesKillNothing) {
    test::RunInChildProcess([] {
        Counter a;
        const uint32_t first = PseudoThread::RunSimpleFunction(&CountCalls, &a, kInvalidGameObjHandle, false);
        // The low bits hold the serial, the type bits lie above them and the top eight bits give
        // the slot, so this first handle is slot 0, type 0, serial 1.
        EXPECT_EQ(first & PseudoThread::kSerialMask, 1u) << "serial 1";
        EXPECT_EQ(first & PseudoThread::kTypeMask, 0u) << "type 0";
        EXPECT_EQ(first >> 24, 0u) << "slot 0";
        const uint32_t second = PseudoThread::RunSimpleFunction(&CountCalls, &a, kInvalidGameObjHandle, false);
        EXPECT_EQ(second >> 24, 1u);
        EXPECT_EQ(second & PseudoThread::kSerialMask, 2u);
        EXPECT_EQ(PseudoThread::KillThread(first), 1u);
        // Slot 0 is free again but the serial has moved on, which is what makes this handle differ
        // from the first one although both name the same slot.
        const uint32_t reused = PseudoThread::RunSimpleFunction(&CountCalls, &a, kInvalidGameObjHandle, false);
        EXPECT_EQ(reused >> 24, 0u) << "the lowest free slot";
        EXPECT_NE(reused, first);
        struct Case {
            const char* name;
            uint32_t handle;
        };
        // Each of these must fail without touching the live entry in slot 0; the count of 2 after
        // the loop confirms that nothing was removed.
        const Case refused[] = {{"stale handle of a reused slot", first},
                                {"-1", 0xFFFFFFFFu},
                                {"another entry type", reused | 0x400000u}};
        for (const Case& c : refused) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(PseudoThread::KillThread(c.handle), 0u);
        }
        EXPECT_EQ(PseudoThread::smuiSimpleFunctionCount, 2u);
        EXPECT_EQ(PseudoThread::KillThread(reused), 1u);
        EXPECT_EQ(PseudoThread::KillThread(reused), 0u) << "killed once";
        // Empties the table, since the loop below needs all 256 slots free.
        EXPECT_EQ(PseudoThread::KillThread(second), 1u);
        // 256 live entries fill the table; the 257th is refused.
        for (uint32_t i = 0; i < PseudoThread::kMaxSimpleFunctions; ++i) {
            ASSERT_NE(PseudoThread::RunSimpleFunction(&Forever, nullptr, kInvalidGameObjHandle, true), 0xFFFFFFFFu) << i;
        }
        EXPECT_EQ(PseudoThread::RunSimpleFunction(&Forever, nullptr, kInvalidGameObjHandle, true), 0xFFFFFFFFu);
        EXPECT_EQ(PseudoThread::smuiSimpleFunctionCount, 256u);
    });
}

TEST(PseudoThreadManager, RunsFunctionsNotifiesOnceAndSkipsPausableOnesWhilePaused) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pseudothread");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj manager = sb.Spawn("PseudoThread");
        const sandbox::Obj listener = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Listener"});
        // The functions are registered only after this step, once the manager has its handle and
        // has published it in the static.
        sb.Step();
        ASSERT_NE(sb.Handle(manager), 0xFFFFFFFFu);
        EXPECT_EQ(PseudoThread::smhPseudoThreadObj, sb.Handle(manager));

        // Calls 1 and 2 return 0, and call 3 returns 7 and ends the entry.
        Counter finishing{0, 3, 7};
        Counter pausable;
        Counter steady;
        PseudoThread::RunSimpleFunction(&CountCalls, &finishing, sb.Handle(listener), false);
        PseudoThread::RunSimpleFunction(&CountCalls, &pausable, kInvalidGameObjHandle, true);
        PseudoThread::RunSimpleFunction(&CountCalls, &steady, kInvalidGameObjHandle, false);
        for (int i = 0; i < 5; ++i) sb.Step();
        EXPECT_EQ(finishing.calls, 3) << "finished after its third call";
        // The last four payload bytes are the result 7 in little-endian order. Five steps ran, so
        // a count of 1 also shows that the notice is not repeated after the end.
        EXPECT_EQ(CountOf(sb, "send kMsg_PseudoThreadDone -> Listener 0000000007000000"), 1u) << sb.TraceText();
        EXPECT_EQ(pausable.calls, 5);
        EXPECT_EQ(steady.calls, 5);
        // The finished entry has left the table; the pausable and steady ones remain.
        EXPECT_EQ(PseudoThread::smuiSimpleFunctionCount, 2u);

        sb.World().Package(2).uiPausedMask = 1;
        for (int i = 0; i < 4; ++i) sb.Step();
        EXPECT_EQ(pausable.calls, 5) << "skipped while the package is paused";
        // The steady entry was registered as not pausable, so it gets its four calls during the
        // pause: 5 + 4 = 9.
        EXPECT_EQ(steady.calls, 9);
        sb.World().Package(2).uiPausedMask = 0;
        sb.Step();
        // Only one call is added after the pause: the four skipped steps are not made up.
        EXPECT_EQ(pausable.calls, 6);
    });
}

}  // namespace
