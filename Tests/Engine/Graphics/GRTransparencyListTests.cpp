// Transparency lists: far-to-near order (a total order with keys that are not numbers last),
// runs of one kind drawn between one begin and end, and the capacity.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Engine/Graphics/3ds/GRTransparencyList.h"

namespace {

// Global because the handlers are plain function pointers and cannot carry a pointer to the
// fixture. SetUp clears it, so each fixture test reads only its own calls.
std::vector<std::string> gTLLog;

// Logs the entry's tag and ignores the camera, so this handler needs none when a test renders with
// null.
void TLTestDraw(const TransSortEntry& e, GRCamera*) { gTLLog.push_back(std::to_string(e.uiWord)); }
void TLTestBegin() { gTLLog.push_back("begin"); }
void TLTestEnd() { gTLLog.push_back("end"); }

// Installs logging handlers for every kind and puts the real ones back afterwards.
class GRTransparencyListTest : public ::testing::Test {
protected:
    // The real handlers must be saved before they are overwritten, since TearDown has no other
    // source for them. Kinds run from 0 to 4.
    void SetUp() override {
        gTLLog.clear();
        for (unsigned k = 0; k < 5; ++k) {
            mSaved[k] = {GRTransparencyList::spfnDrawEntry[k], GRTransparencyList::spfnBeginRun[k],
                         GRTransparencyList::spfnEndRun[k]};
            GRTransparencyList::spfnDrawEntry[k] = &TLTestDraw;
            GRTransparencyList::spfnBeginRun[k] = &TLTestBegin;
            GRTransparencyList::spfnEndRun[k] = &TLTestEnd;
        }
    }
    // The handler tables are static and outlive the fixture, so without this later tests in the
    // same process would still call the logging functions. gtest also runs it after a failed
    // ASSERT in the test body.
    void TearDown() override {
        for (unsigned k = 0; k < 5; ++k) {
            GRTransparencyList::spfnDrawEntry[k] = mSaved[k].draw;
            GRTransparencyList::spfnBeginRun[k] = mSaved[k].begin;
            GRTransparencyList::spfnEndRun[k] = mSaved[k].end;
        }
    }
    // The tag travels in uiWord, which is what the draw handler logs, so the log shows which entry
    // was drawn.
    static TransSortEntry Entry(uint8_t kind, float key, uint32_t tag) {
        TransSortEntry e;
        e.ucKind = kind;
        e.fDepthKey = key;
        e.uiWord = tag;
        return e;
    }
    struct Saved {
        void (*draw)(const TransSortEntry&, GRCamera*);
        void (*begin)();
        void (*end)();
    } mSaved[5];
};

// Plain comparisons with NaN are all false, so a comparator built on them alone would call NaN
// equal to every number and give the sort an inconsistent order. Here NaN equals only NaN and
// follows even negative infinity.
TEST(GRTransparencyCompare, IsATotalOrderWithNaNLast) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float a, b;
        int expected;
    };
    const Case cases[] = {
        {"farther first", 5, 1, -1},   {"nearer after", 1, 5, 1},       {"equal", 2, 2, 0},
        {"zeros equal", 0.0f, -0.0f, 0}, {"infinity farthest", inf, 1e30f, -1},
        {"NaN after number", nan, 1, 1}, {"number before NaN", -inf, nan, -1}, {"NaN equals NaN", nan, nan, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransSortEntry x, y;
        x.fDepthKey = c.a;
        y.fDepthKey = c.b;
        const TransSortEntry* px = &x;
        const TransSortEntry* py = &y;
        EXPECT_EQ(GRTransparencyList::CompareTransSortEntries(&px, &py), c.expected);
        // Swapping the arguments must flip the sign, which a sort relies on.
        EXPECT_EQ(GRTransparencyList::CompareTransSortEntries(&py, &px), -c.expected);
    }
}

// Tags are numbered in the expected draw order, while the entries are added shuffled. A change of
// kind closes the current run and opens the next, so six entries of four kinds give four begin and
// end pairs.
TEST_F(GRTransparencyListTest, DrawsFarToNearAndBatchesRunsOfOneKind) {
    GRTransparencyList l;
    ASSERT_TRUE(l.Begin(16));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Keys: emitters at 9 and 8 form one run, then a 3D object at 7, then octree prims at 6
    // and 5, then a NaN key (nearest).
    l.Add(Entry(2, 7, 3));
    l.Add(Entry(0, 5, 5));
    l.Add(Entry(3, 8, 2));
    l.Add(Entry(4, nan, 6));
    l.Add(Entry(3, 9, 1));
    l.Add(Entry(0, 6, 4));
    l.Render(nullptr);
    const std::vector<std::string> expected = {"begin", "1", "2", "end", "begin", "3", "end",
                                               "begin", "4", "5", "end", "begin", "6", "end"};
    EXPECT_EQ(gTLLog, expected);
    l.End();
}

TEST_F(GRTransparencyListTest, ManyNaNKeysSortWithoutLosingEntries) {
    GRTransparencyList l;
    ASSERT_TRUE(l.Begin(512));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every third key is NaN, starting with entry 0: 167 NaN keys mixed with 333 numbers. The tag
    // equals the index, so the key can be worked out again from the log.
    for (uint32_t i = 0; i < 500; ++i) l.Add(Entry(2, (i % 3) ? float(i) : nan, i));
    l.Render(nullptr);
    // 500 draws plus one begin and one end. This is an ASSERT because the loop below parses the
    // log as numbers.
    ASSERT_EQ(gTLLog.size(), 502u);  // one run
    float last = std::numeric_limits<float>::infinity();
    bool inNaN = false;
    // Skips the begin and end entries at the two ends of the log.
    for (size_t k = 1; k + 1 < gTLLog.size(); ++k) {
        const uint32_t i = uint32_t(std::stoul(gTLLog[k]));
        if (i % 3 == 0) {
            inNaN = true;
            continue;
        }
        // Once a NaN key has been drawn, no number may follow.
        EXPECT_FALSE(inNaN) << "number after a NaN key";
        EXPECT_LE(float(i), last);
        last = float(i);
    }
    l.End();
}

// A full list refuses the third entry and keeps its count of 2. The first list is never rendered,
// so the empty log speaks for the empty list alone, which must not even log a begin and end pair.
TEST_F(GRTransparencyListTest, FullListDropsEntriesAndEmptyListDrawsNothing) {
    GRTransparencyList l;
    ASSERT_TRUE(l.Begin(2));
    EXPECT_TRUE(l.Add(Entry(3, 1, 1)));
    EXPECT_TRUE(l.Add(Entry(3, 2, 2)));
    EXPECT_FALSE(l.Add(Entry(3, 3, 3)));
    EXPECT_EQ(l.GetCount(), 2u);
    GRTransparencyList empty;
    ASSERT_TRUE(empty.Begin(4));
    empty.Render(nullptr);
    EXPECT_TRUE(gTLLog.empty());
    empty.End();
    l.End();
}

}  // namespace
