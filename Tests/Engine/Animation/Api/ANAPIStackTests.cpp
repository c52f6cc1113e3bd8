// The deferred operation stack: insertion order, copies of records and arrays, the strict
// data-capacity test, the record capacity, storage given back in reverse order.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Engine/Animation/ANAPIStack.h"
#include "Engine/Memory/MMWorkBuffer.h"

namespace {

// Checks a stack that records operations while it is on and hands them to a callback when it is
// turned off. Each test turns it on over a work buffer, adds nodes with optional record and array
// data, and then inspects the stored or replayed nodes. The tests cover copying, both capacity
// limits, records from a second thread and the return of storage. The replayed list is global
// because the callback is a plain function with no user argument.
std::vector<ANOperationNode> sStackReplayed;
// Copies the node but not the data behind its pointers, so that data is read only before the work
// buffer is used again.
void StackReplay(ANOperationNode* n) { sStackReplayed.push_back(*n); }

class ANAPIStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list outlives each test, so records of the previous one have to be cleared.
        sStackReplayed.clear();
        ASSERT_TRUE(mWork.Init(64 * 1024));
    }
    MMWorkBuffer mWork;
};

TEST_F(ANAPIStackTest, RecordsReplayInInsertionOrderWithCopiedData) {
    ANAPIStack s;
    EXPECT_EQ(s.OperationCheck(), 0);
    ASSERT_TRUE(s.TurnOn(256, 0x3000, &mWork));
    EXPECT_EQ(s.OperationCheck(), 1);
    uint32_t record[12] = {0xD4E50005u, 48, 7};
    uint32_t array[3] = {4, 5, 6};
    for (uint8_t op = 1; op <= 3; ++op) {
        ANOperationNode n;
        n.ucOperation = op;
        n.uiValue = op * 10u;
        n.pData = record;  // the caller's pointers are never kept
        record[2] = op;
        // Only operation 2 passes a record; all three pass the array. Operations 1 and 3 therefore
        // show that an array without a record is dropped, and that the pointer set in the node is
        // replaced by null.
        EXPECT_EQ(s.Add(n, op == 2 ? record : nullptr, 48, array, 12), 1);
    }
    record[2] = 99;
    array[0] = 99;
    s.TurnOff(StackReplay);
    EXPECT_EQ(s.OperationCheck(), 0);
    ASSERT_EQ(sStackReplayed.size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sStackReplayed[i].ucOperation, i + 1);
        EXPECT_EQ(sStackReplayed[i].uiValue, (i + 1) * 10u);
    }
    EXPECT_EQ(sStackReplayed[0].pData, nullptr);
    EXPECT_EQ(sStackReplayed[0].pArray, nullptr) << "an array goes only with a record";
    ASSERT_NE(sStackReplayed[1].pData, nullptr);
    EXPECT_NE(sStackReplayed[1].pData, static_cast<void*>(record));
    ASSERT_NE(sStackReplayed[1].pArray, nullptr);
    EXPECT_EQ(mWork.GetTop(), 0u) << "storage given back";
}

TEST_F(ANAPIStackTest, CopiedValuesSurviveTheCaller) {
    ANAPIStack s;
    ASSERT_TRUE(s.TurnOn(4, 256, &mWork));
    std::vector<uint32_t>* array = new std::vector<uint32_t>{11, 22, 33};
    uint32_t record[4] = {1, 2, 3, 4};
    ANOperationNode n;
    n.ucOperation = 2;
    s.Add(n, record, sizeof record, array->data(), 12);
    // Frees the source before the stored copy is read, so a stack that kept the pointer would be
    // reading dead memory.
    delete array;
    record[0] = 0;
    const ANOperationNode* r = s.GetRecord(0);
    ASSERT_TRUE(r && r->pData && r->pArray);
    EXPECT_EQ(static_cast<uint32_t*>(r->pData)[0], 1u);
    EXPECT_EQ(static_cast<uint32_t*>(r->pArray)[2], 33u);
    // A null callback is accepted: the records are dropped without a replay.
    s.TurnOff(nullptr);
}

TEST_F(ANAPIStackTest, DataMustStayStrictlyBelowTheCapacity) {
    struct Case {
        const char* name;
        unsigned used;
        bool copied;
    } const cases[] = {
        {"one byte short of the end: not copied", 0x3000 - 48, false},
        {"leaves room: copied", 0x3000 - 56, true},
        {"full: not copied", 0x3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ANAPIStack s;
        ASSERT_TRUE(s.TurnOn(256, 0x3000, &mWork));
        s.SetDataUsedForTest(c.used);
        uint8_t record[48] = {};
        ANOperationNode n;
        n.ucOperation = 2;
        EXPECT_EQ(s.Add(n, record, 48, nullptr, 0), 1) << "the operation is recorded either way";
        // A record that finds no room leaves a null pointer in its node, so whoever replays it
        // must expect null.
        EXPECT_EQ(s.GetRecord(0)->pData != nullptr, c.copied);
        s.TurnOff(StackReplay);
    }
    EXPECT_EQ(mWork.GetTop(), 0u);
}

TEST_F(ANAPIStackTest, RecordBeyondTheCapacityIsDropped) {
    ANAPIStack s;
    ASSERT_TRUE(s.TurnOn(256, 0x3000, &mWork));
    ANOperationNode n;
    n.ucOperation = 3;
    for (unsigned i = 0; i < 256; ++i) {
        n.uiValue = i;
        ASSERT_EQ(s.Add(n, nullptr, 0, nullptr, 0), 1);
    }
    n.uiValue = 256;
    // The 257th record is refused, and the last replayed value of 255 shows that it did not
    // overwrite an earlier one.
    EXPECT_EQ(s.Add(n, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(s.GetCount(), 256u);
    s.TurnOff(StackReplay);
    ASSERT_EQ(sStackReplayed.size(), 256u);
    EXPECT_EQ(sStackReplayed.back().uiValue, 255u);
}

// Records added by another thread replay after the owner's records that thread saw and before
// the owner's later ones; their area holds a quarter of the capacity.
TEST_F(ANAPIStackTest, OtherThreadsRecordsKeepTheOrderOfAdding) {
    ANAPIStack s;
    ASSERT_TRUE(s.TurnOn(8, 256, &mWork));
    const auto add = [&s](uint32_t value) {
        ANOperationNode n;
        n.ucOperation = 2;
        n.uiValue = value;
        // Lives only for this call, so the values checked after the replay must come from the
        // stack's copy.
        uint32_t record[4] = {value, value, value, value};
        return s.Add(n, record, sizeof record, nullptr, 0);
    };
    const auto addOnOtherThread = [&](uint32_t value) {
        int added = -1;
        std::thread t([&] { added = add(value); });
        // Joining at once makes the order of adding certain and makes the write to added visible
        // here.
        t.join();
        return added;
    };
    EXPECT_EQ(addOnOtherThread(100), 1);
    EXPECT_EQ(add(1), 1);
    EXPECT_EQ(add(2), 1);
    EXPECT_EQ(addOnOtherThread(101), 1);
    EXPECT_EQ(add(3), 1);
    // The owner has used just 3 of its 8 records, so the refusal comes from the separate limit of
    // 2. The total is then 3 + 2 = 5.
    EXPECT_EQ(addOnOtherThread(102), 0) << "the other threads' area (8 / 4 records) is full";
    EXPECT_EQ(s.GetCount(), 5u);
    s.TurnOff(StackReplay);
    std::vector<uint32_t> order;
    for (const ANOperationNode& n : sStackReplayed) {
        order.push_back(n.uiValue);
        ASSERT_NE(n.pData, nullptr);
        EXPECT_EQ(static_cast<const uint32_t*>(n.pData)[3], n.uiValue) << "each keeps its own copy";
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{100, 1, 2, 101, 3}));
    EXPECT_EQ(mWork.GetTop(), 0u);
}

TEST_F(ANAPIStackTest, EmptyTurnOffGivesStorageBackAndCallsNothing) {
    ANAPIStack s;
    const uint32_t top = mWork.GetTop();
    ASSERT_TRUE(s.TurnOn(256, 0x3000, &mWork));
    EXPECT_GT(mWork.GetTop(), top);
    s.TurnOff(StackReplay);
    EXPECT_TRUE(sStackReplayed.empty());
    EXPECT_EQ(mWork.GetTop(), top);
    // Off: Add records nothing.
    ANOperationNode n;
    // Returns 0 as a full stack does, so the result alone does not tell the two cases apart.
    EXPECT_EQ(s.Add(n, nullptr, 0, nullptr, 0), 0);
    // Without room the stack stays off.
    MMWorkBuffer small;
    ASSERT_TRUE(small.Init(1024));
    // The data area alone needs 12288 bytes and the buffer has 1024. A failed start must leave
    // nothing taken from it.
    EXPECT_FALSE(s.TurnOn(256, 0x3000, &small));
    EXPECT_EQ(s.OperationCheck(), 0);
    EXPECT_EQ(small.GetTop(), 0u);
}

}  // namespace
