// The enemies' animation lists: counts per class, the table's own consistency, one list built per
// class and shared after, the telling entries, entries a set clears, the guard swap both ways, a
// rebuild after FreeMemory and an animation not loaded. On the logic sandbox (the lists are engine
// memory, allocated inside an object's logic); animation lookups answer the CRC itself.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kNotLoaded = 0x0BA65480u;  // ELG_031: answered as not loaded

// Calls made inside the logic of a spawned object (its package owns the memory).
struct ListRun {
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj owner;
    explicit ListRun(const char* name) : dir(name), sb(dir.Path()) {
        owner = sb.Spawn("DemoEnemy", {}, sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        // Answering with the CRC itself lets the tests compare an entry with the CRC of its
        // animation's name, with no assets loaded. It is installed before Start so that lookups
        // made while starting get the same answer.
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // The size is tested first because both values are indexed; lookups of other resource
            // types get no answer from here.
            if (c.values.size() < 2 || c.values[0].i != AnimationModule::kAnimResourceType) return std::nullopt;
            const uint32_t crc = uint32_t(c.values[1].i);
            // The not-loaded answer is the same 0xFFFFFFFF that an entry without an animation
            // holds.
            return sandbox::Value::Int(crc == kNotLoaded ? 0xFFFFFFFFu : crc);
        });
        EXPECT_TRUE(sb.Start());
        sb.Step();
        // Drops lists that the start and first step may have built, so that lookup counts and
        // "built" lines begin from nothing.
        AnimationModule::FreeMemory();
    }
    template <class F>
    void Inside(F fn) {
        // If the logic can't be entered, fn doesn't run. An ASSERT failing inside fn returns from
        // fn alone, so LeaveLogic still follows.
        ASSERT_TRUE(sb.EnterLogic(owner) != nullptr);
        fn();
        sb.LeaveLogic();
    }
};

uint32_t Crc(const char* name) { return BUCRCGenerate(name); }

}  // namespace

// A class without a list counts zero, and so does a number far outside the table such as 1000, so
// any class value may be asked for.
TEST(EnemyAnimList, CountsPerClass) {
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0, 0},    {6, 0},    {18, 0},   {19, 0},   {22, 0},   {40, 0},   {1000, 0}, {1, 174},  {2, 175},  {3, 174},
        {4, 174},  {8, 174},  {5, 137},  {15, 137}, {7, 174},  {9, 176},  {10, 178}, {12, 175}, {13, 179}, {14, 122},
        {17, 120}, {20, 194}, {39, 194}, {23, 189}, {24, 174}, {30, 174}, {26, 179}, {29, 120},
    };
    for (const auto& [cls, count] : rows) EXPECT_EQ(AnimationModule::GetAnimCountPerType(cls), count) << "class " << cls;
}

TEST(EnemyAnimList, EachSetNamesAnEntryOnceAndANamedRowCarriesItsNamesCrc) {
    uint32_t n = 0;
    const AnimationModule::Row* rows = AnimationModule::Rows(&n);
    // Without this floor an empty table would pass, as the loop would check nothing.
    ASSERT_GT(n, 900u);
    // Keyed by set and entry together: different sets may fill the same entry, but one set may not
    // fill it twice.
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (uint32_t i = 0; i < n; ++i) {
        const AnimationModule::Row& r = rows[i];
        EXPECT_TRUE(seen.insert({r.eSet, r.uiEntry}).second) << AnimationModule::SetName(r.eSet) << " " << r.uiEntry;
        // 194 is the largest count in CountsPerClass, held by classes 20 and 39, so 193 is the
        // highest usable entry.
        EXPECT_LT(r.uiEntry, 194u);
        // A row with an empty name has only its CRC, and there is nothing to check that against.
        if (r.szName[0] != '\0') EXPECT_EQ(r.uiCRC, Crc(r.szName)) << r.szName;
    }
}

TEST(EnemyAnimListSandbox, BuiltOncePerClassSharedAfterAndTheTellingEntries) {
    test::RunInChildProcess([] {
        ListRun run("enemy-animlist");
        run.Inside([&] {
            uint32_t count = 0;
            // Zeroed before each measured Init, so the count belongs to that call alone.
            AnimationModule::suiLookups = 0;
            const uint32_t* gunner = AnimationModule::Init(4, &count, "G1");
            ASSERT_NE(gunner, nullptr);
            EXPECT_EQ(count, 174u);
            // A lower bound and not the exact number, because a list entry doesn't have to cost a
            // lookup.
            EXPECT_GT(AnimationModule::suiLookups, 100u);
            // A second enemy of the class: the same list, no lookup.
            AnimationModule::suiLookups = 0;
            uint32_t count2 = 0;
            // The same pointer, not merely equal contents: the list is shared by the class.
            EXPECT_EQ(AnimationModule::Init(4, &count2, "G2"), gunner);
            EXPECT_EQ(count2, 174u);
            EXPECT_EQ(AnimationModule::suiLookups, 0u);
            // Class 8 runs the same sets on a list of its own.
            const uint32_t* other = AnimationModule::Init(8, &count, "G3");
            ASSERT_NE(other, nullptr);
            EXPECT_NE(other, gunner);
            // Equal values behind different pointers: lists are kept per class even when two
            // classes use the same sets.
            EXPECT_EQ(other[148], gunner[148]);
            EXPECT_EQ(other[148], Crc("EGX_148"));

            struct Entry {
                uint32_t cls, index, value;
            };
            // An index doesn't have to match the number in the animation's name: entry 183 of
            // class 23 holds EGH_174. A value of 0xFFFFFFFF means no animation, whether the entry
            // was left empty or, as with entry 31 of class 1, the lookup found nothing loaded.
            const Entry entries[] = {
                {1, 0, 0xB01EB52Eu},       {1, 8, 0xFFFFFFFFu},        {1, 151, 0xFFFFFFFFu},      {1, 172, Crc("EAG_172")},
                {1, 31, 0xFFFFFFFFu},  // not loaded
                {7, 9, 0xA7B6863Fu},       {7, 13, 0xA7B6863Fu},       {7, 30, 0xA7B6863Fu},       {7, 23, 0xFFFFFFFFu},
                {20, 0, 0x89D21609u},      {20, 46, 0x0EF70F0Cu},      {23, 0, 0x4B30DD15u},       {23, 46, 0x4B30DD15u},
                {23, 183, Crc("EGH_174")}, {2, 174, Crc("EBA_174")},   {2, 0, Crc("EBA_000")},     {2, 131, Crc("ELM_131")},
                {17, 22, 0xFFFFFFFFu},     {17, 105, Crc("ECR_105")},  {9, 175, Crc("ESX_175")},   {14, 119, 0xFFFFFFFFu},
            };
            for (const Entry& e : entries) {
                uint32_t c = 0;
                const uint32_t* list = AnimationModule::Init(e.cls, &c);
                // Read through Entry with the count Init gave, since the lists differ in length
                // from class to class.
                EXPECT_EQ(AnimationModule::Entry(list, c, e.index), e.value) << "class " << e.cls << " entry " << e.index;
            }
            // Beyond the count, and a class without a list.
            uint32_t c = 0;
            const uint32_t* hatchling = AnimationModule::Init(14, &c);
            // Class 14 has 122 entries, so 150 is past its end; Entry answers "no animation" and
            // doesn't read beyond the list.
            EXPECT_EQ(AnimationModule::Entry(hatchling, c, 150), 0xFFFFFFFFu);
            EXPECT_EQ(AnimationModule::Init(40, &c), nullptr);
            // c still held 122 from class 14, so the zero shows that Init writes the count even
            // when it returns no list.
            EXPECT_EQ(c, 0u);
            EXPECT_EQ(AnimationModule::Init(6, &c), nullptr);
            // What Init gives for a class without a list can be passed straight to Entry.
            EXPECT_EQ(AnimationModule::Entry(nullptr, 0, 0), 0xFFFFFFFFu);
        });
        const std::string trace = run.sb.TraceText();
        // The third argument of Init names the enemy in the trace, which tells the call that built
        // a list from the one that shared it.
        EXPECT_NE(trace.find("G1 animlist class 4 count 174 built"), std::string::npos) << trace;
        EXPECT_NE(trace.find("G2 animlist class 4 count 174 shared"), std::string::npos);
        EXPECT_NE(trace.find("G3 animlist class 8 count 174 built"), std::string::npos);
    });
}

TEST(EnemyAnimListSandbox, GuardSwapBothWaysAndARebuildAfterFreeMemory) {
    test::RunInChildProcess([] {
        ListRun run("enemy-animlist-swap");
        run.Inside([&] {
            uint32_t c = 0;
            // Init returns a const list, but the swap writes into it. The list belongs to the
            // class, so a swap shows to every holder of the pointer.
            uint32_t* blocker = const_cast<uint32_t*>(AnimationModule::Init(7, &c));
            ASSERT_NE(blocker, nullptr);
            AnimationModule::SwapRangedRifleShieldAnimsGuardBreak(blocker, false);
            std::set<uint32_t> hurts;
            for (uint32_t i = 9; i <= 13; ++i) hurts.insert(blocker[i]);
            // Five distinct values in entries 9 to 13: with the guard swapped out, each hurt entry
            // has its own animation.
            EXPECT_EQ(hurts.size(), 5u);
            EXPECT_EQ(hurts.count(0xA7B6863Fu), 0u);
            EXPECT_EQ(blocker[30], Crc("EGB_030"));
            EXPECT_EQ(blocker[14], Crc("EGB_014"));
            AnimationModule::SwapRangedRifleShieldAnimsGuardBreak(blocker, true);
            // Swapped back, the five hurt entries and entry 30 share one animation again, while
            // entry 14 changes to a different one of its own.
            for (uint32_t i : {9u, 10u, 11u, 12u, 13u, 30u}) EXPECT_EQ(blocker[i], 0xA7B6863Fu) << i;
            EXPECT_EQ(blocker[14], Crc("EGI_014"));

            AnimationModule::FreeMemory();
            // The pointers must be null and not just freed, because Init shares whatever list it
            // still finds valid.
            for (uint32_t* p : AnimationModule::smphAnimationList) EXPECT_EQ(p, nullptr);
            AnimationModule::suiLookups = 0;
            const uint32_t* again = AnimationModule::Init(7, &c);
            ASSERT_NE(again, nullptr);
            // The lookups run again, so the list was really built anew and not handed back from
            // the old block.
            EXPECT_GT(AnimationModule::suiLookups, 100u);
            EXPECT_EQ(again[9], 0xA7B6863Fu);

            // A list freed with its owner before the owner's destructor frees the lists: neither
            // the rebuild nor FreeMemory reads the freed block (the sanitizer builds catch a read).
            gpAPIUtil->MemoryFree(AnimationModule::smauiAnimationListHandle[7]);
            // At this point the stored pointer for class 7 refers to a block that is already
            // freed.
            AnimationModule::FreeMemory();
            EXPECT_EQ(AnimationModule::smphAnimationList[7], nullptr);
            EXPECT_NE(AnimationModule::Init(7, &c), nullptr) << "built anew";
            // The block is freed again by its handle, this time with no FreeMemory after it, so
            // Init itself meets the leftover entry and has to build a new list.
            gpAPIUtil->MemoryFree(AnimationModule::smauiAnimationListHandle[7]);
            EXPECT_NE(AnimationModule::Init(7, &c), nullptr) << "a freed list is not shared";
        });
    });
}
