// Logic-code resources: the class name and the shared state table.
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/Resources/RZLogicCode.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

// Loads logic-code entries through a one-entry library and checks the class name and the state
// table that users of one resource share. The name must end in a terminator whatever the bytes
// are, and a body of the wrong size must fail the whole library. The first non-zero request for
// states fixes the table's size, so the order of the GetStatePointers calls matters.
constexpr uint32_t kLogicLib = 8;

class RZLogicCodeTest : public ::testing::Test {
protected:
    RZLogicCode* Load(const tools::PakResource& entry, bool loads = true) {
        tools::PakWriter w;
        tools::WriteLibrary(w, kLogicLib, {entry});
        EXPECT_EQ(mEnv.LoadChunkBytes(w.Data(), 2), loads);
        RZResource* r = mEnv.Resources().GetResourceByCRC(1, tools::PakCrc(entry.name));
        // The lookup's reference is given back at once, so callers get a borrowed pointer that
        // lives as long as mEnv keeps the library loaded. They must not release it.
        if (r != nullptr) r->Release();
        return static_cast<RZLogicCode*>(r);
    }

    test::PackageTestEnv mEnv{false};
};

TEST_F(RZLogicCodeTest, ClassNameIsTerminatedWhateverTheFileHolds) {
    tools::PakResource entry = tools::LogicResource("Unterminated");
    entry.body.assign(60, 'x');
    RZLogicCode* code = Load(entry);
    ASSERT_NE(code, nullptr);
    // All 60 bytes were 'x'; the last one gives way to the terminator, leaving 59.
    EXPECT_EQ(std::strlen(code->GetClassName()), 59u);

    // A body shorter or longer than the 60-byte name is damage: its library fails.
    for (const size_t size : {size_t(20), size_t(61), size_t(64)}) {
        SCOPED_TRACE(testing::Message() << "body of " << size << " bytes");
        tools::PakResource damaged = tools::LogicResource("Damaged" + std::to_string(size));
        damaged.body.resize(size);
        Load(damaged, false);
    }
}

TEST_F(RZLogicCodeTest, SharedTableIsMadeOnceAndALargerCountIsRefused) {
    RZLogicCode* code = Load(tools::LogicResource("Walker"));
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(code->GetClassName(), "Walker");
    // Asking for 0 states before the table exists returns null and does not fix the size at 0, as
    // the next request for 5 succeeds.
    EXPECT_EQ(code->GetStatePointers(0), nullptr);
    BaseObjectState* table = code->GetStatePointers(5);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(code->GetStateCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(table[i].pUpdate, nullptr);
        EXPECT_EQ(table[i].uiParent, 0xFFFFu);
    }
    EXPECT_EQ(code->GetStatePointers(5), table);
    EXPECT_EQ(code->GetStatePointers(3), table);
    // A request up to the first count shares the table; one above it gets null, and the count
    // stays at 5.
    EXPECT_EQ(code->GetStatePointers(6), nullptr);
    EXPECT_EQ(code->GetStateCount(), 5u);
}

TEST_F(RZLogicCodeTest, EventPointersRoundTrip) {
    RZLogicCode* code = Load(tools::LogicResource("Events"));
    ASSERT_NE(code, nullptr);
    BaseObjectUpdateFn update = nullptr;
    BaseObjectStateFn enter = nullptr;
    // Outputs the caller does not want may be passed as null.
    code->GetStateEventPointers(&update, nullptr, &enter, nullptr, nullptr, nullptr);
    EXPECT_EQ(update, nullptr);
    EXPECT_EQ(enter, nullptr);
    EXPECT_EQ(code->GetBeforeEvents().pUpdate, nullptr);
    EXPECT_EQ(code->GetAfterEvents().pExit, nullptr);
}

}  // namespace
