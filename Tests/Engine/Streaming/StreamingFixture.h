// Shared set-up of the streaming tests: a ROM directory and a running stream manager, and a
// task hook that records (and can hold) the tasks the workers execute.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Streaming/STIOBuffer.h"
#include "Engine/Streaming/STIOTask.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"

namespace test {

// Records each task a worker is about to execute; while held, the worker waits in the hook.
class TaskRecorder {
public:
    struct Entry {
        STIOTask* task;
        uint8_t type;
        uint8_t priority;
        uint64_t offset;
    };

    void Install(STStreamMgr* mgr) { mgr->SetTaskHookForTest(&TaskRecorder::Hook, this); }
    static void Uninstall(STStreamMgr* mgr) { mgr->SetTaskHookForTest(nullptr, nullptr); }

    // Holds the worker in the hook from the next task on.
    void Hold() { Allow(mEntriesSize()); }
    // Lets the worker through the hook until `count` tasks in total have passed it.
    void Allow(size_t count) {
        std::lock_guard<std::mutex> lock(mMutex);
        mAllowed = count;
        mCond.notify_all();
    }
    void Release() { Allow(~size_t(0)); }
    // Waits until the worker has reached the hook count times in total.
    void WaitForCount(size_t count) {
        std::unique_lock<std::mutex> lock(mMutex);
        mCond.wait(lock, [&] { return mEntries.size() >= count; });
    }
    std::vector<Entry> Entries() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries.size();
    }

private:
    static void Hook(STIOTask* task, void* user) {
        TaskRecorder* self = static_cast<TaskRecorder*>(user);
        std::unique_lock<std::mutex> lock(self->mMutex);
        uint64_t offset = task->GetOffset();
        if (offset == STIOTask::kOffsetPending && task->GetBuffer()) offset = task->GetBuffer()->GetOffset();
        self->mEntries.push_back({task, task->GetType(), task->GetPriority(), offset});
        self->mCond.notify_all();
        size_t index = self->mEntries.size() - 1;
        self->mCond.wait(lock, [&] { return index < self->mAllowed; });
    }

    std::mutex mMutex;
    std::condition_variable mCond;
    std::vector<Entry> mEntries;
    size_t mAllowed = ~size_t(0);
    size_t mEntriesSize() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries.size();
    }
};

// File bytes that differ from block to block and from file to file (seeded).
inline std::vector<uint8_t> UniqueBytes(size_t size, uint32_t seed = 1) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) {
        uint64_t x = (uint64_t(i) + 1) * 0x9E3779B97F4A7C15ull ^ (uint64_t(seed) << 40);
        x ^= x >> 29;
        v[i] = uint8_t(x >> 24);
    }
    return v;
}

// A ROM directory with the stream manager running over it.
class StreamingTest : public ::testing::Test {
protected:
    StreamingTest() = default;

    STStreamMgr* Mgr() { return mMgr.Get(); }
    // Writes Data/<name> (read as "L:/<name>") with unique bytes of the given size.
    std::vector<uint8_t> WriteData(const std::string& name, size_t size, uint32_t seed = 1) {
        std::vector<uint8_t> bytes = UniqueBytes(size, seed);
        EXPECT_TRUE(mFiles.Write("Data/" + name, bytes));
        return bytes;
    }

    // Tasks a stream let go of may still hold their file for a moment after Close: waits
    // (yielding, bounded) until no file object is left.
    bool NoFilesLeft() {
        for (int i = 0; i < 2000000; ++i) {
            if (Mgr()->GetFileCount() == 0) return true;
            std::this_thread::yield();
        }
        return Mgr()->GetFileCount() == 0;
    }

    // Declared first: the workers (stopped with mMgr) may call the hook until then.
    TaskRecorder mRecorder;
    TempRomDir mFiles;
    StreamMgrScope mMgr;
};

}  // namespace test
