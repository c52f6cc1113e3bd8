// Package languages and string tables: column choice, tables of other languages, lookups out
// of range, corrupt chunks 18 and 25, and a language change while the main thread reads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Languages.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Package/PKStringTables.h"
#include "Support/ChunkBytes.h"
#include "Support/LogRecorder.h"
#include "Support/PackageTestEnv.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

using testsupport::ChunkBytes;

// A table's languageMask is a set of bits over the columns of the language map, not over language
// ids. These two constants fit the map {1, 2}, which puts English at column 0 and French at column
// 1; another map order would need other bits.
constexpr uint32_t kEnglishMask = 0x1;  // column 0
constexpr uint32_t kFrenchMask = 0x2;   // column 1

// Row 0, "Greeting", holds one sub-string and row 1, "Subtitle", holds two, so a table has three
// in total. The tests address rows and sub-strings by these positions and depend on the total: a
// declared total of 2 is too low by one.
tools::PakStringTable Table(const std::string& name, uint32_t mask, const std::u16string& greeting) {
    tools::PakStringTable t;
    t.name = name;
    t.languageMask = mask;
    t.rows.push_back({"Greeting", {greeting}, {{0.5f, 1.5f}}});
    t.rows.push_back({"Subtitle", {u"one", u"two"}, {{0.0f, 1.0f}, {1.0f, 2.5f}}});
    return t;
}

// The value -1 for declared goes with the libraries that are expected to load;
// CorruptChunksAreRefused passes 0 with one table, to get a library holding more tables than it
// announces.
std::vector<uint8_t> Library(const std::vector<tools::PakStringTable>& tables, uint16_t version = 4,
                             int64_t declared = -1) {
    tools::PakWriter w;
    tools::WriteStringTableLibrary(w, tables, version, declared);
    return w.Data();
}

std::vector<uint8_t> LanguageMap(const std::vector<uint32_t>& columns) {
    tools::PakWriter w;
    tools::WriteLanguageMap(w, columns);
    return w.Data();
}

// A HUD manager for the string hash, and a language chosen for the packages.
struct Scene {
    // The members already exist when this body runs. The hash registry and the language are global
    // state, so both are set before a test loads a chunk, which is when the column is chosen and
    // the row names are entered in the hash. The 5 given to Preload comes back as the first part
    // of the string handles.
    explicit Scene(int language) : env(false) {
        gpHUDMgrPtr = &hud;
        PKPackageBC::SetLanguageForTest(language);
        package.Preload(5, 0xFFFFFFFFu, 0, kLoadingPriority_2);
    }
    // A table set still waiting to be swapped in is taken over while the package and the HUD
    // manager are both alive.
    ~Scene() {
        package.SwapPendingStringTables();
        // The forced language is static and would carry over into later tests; -1 takes it back.
        PKPackageBC::SetLanguageForTest(-1);
    }
    // Members are destroyed in reverse order: the package goes first, while the HUD manager that
    // gpHUDMgrPtr names still exists, and the environment goes last. Keep this order when adding
    // members.
    test::PackageTestEnv env;
    HUDMgrImp hud;
    PKPackage package;
};

// Declare it before the Scene, so that its destructor runs after the Scene's. The global pointer
// then stays set while the package is torn down and is null once the test ends.
struct ResetHud {
    ~ResetHud() { gpHUDMgrPtr = nullptr; }
};

TEST(PKStringTables, LanguageMapPicksTheColumn) {
    struct Case {
        const char* name;
        int language;
        std::vector<uint32_t> columns;
        uint32_t column;
    };
    // The columns hold language ids and the expected result is an index into them. French against
    // {2, 1, 2} matches columns 0 and 2 and gives 2. German against {2, 1, 3} matches nothing, so
    // the column of English, 1, is taken; against {2, 3} there is no English either and column 0
    // remains.
    const Case cases[] = {
        {"the console language is listed", kLanguage_French, {1, 2, 3}, 1},
        {"the last equal column wins", kLanguage_French, {2, 1, 2}, 2},
        {"14 reads as English", kLanguage_English, {2, 14}, 1},
        {"15 reads as French", kLanguage_French, {1, 15}, 1},
        {"a missing language falls back to English", kLanguage_German, {2, 1, 3}, 1},
        {"without English the first column", kLanguage_German, {2, 3}, 0},
        {"an empty map", kLanguage_German, {}, 0},
        {"32 columns", kLanguage_Dutch, std::vector<uint32_t>(32, 8), 31},
    };
    ResetHud reset;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(c.language);
        ChunkBytes bytes(LanguageMap(c.columns));
        ASSERT_TRUE(s.package.LoadLanguageMap(bytes.Chunk(), bytes.Stream()));
        EXPECT_EQ(s.package.GetActiveLanguageColumn(), c.column);
        // The mask has one bit for the active column, so column 31 uses the top bit of the 32-bit
        // word. An empty map still gives column 0 and mask 1, although its column count is 0.
        EXPECT_EQ(s.package.GetActiveLanguageMask(), 1u << c.column);
        EXPECT_EQ(s.package.GetLanguageColumnCount(), uint32_t(c.columns.size()));
    }
}

TEST(PKStringTables, TablesOfTheActiveLanguageAndLookups) {
    ResetHud reset;
    Scene s(kLanguage_French);
    ChunkBytes map(LanguageMap({1, 2}));
    // The map is loaded ahead of the library because the table masks are compared with the active
    // column. Here that is column 1, mask 0x2: MenuEn (0x1) has no bit in common with it and is
    // dropped, while MenuFr (0x2) and Names (all bits) are kept.
    ASSERT_TRUE(s.package.LoadLanguageMap(map.Chunk(), map.Stream()));
    ChunkBytes lib(Library({Table("MenuEn", kEnglishMask, u"Hello"), Table("MenuFr", kFrenchMask, u"Bonjour"),
                            Table("Names", 0xFFFFFFFFu, u"Ada")}));
    ASSERT_TRUE(s.package.LoadStringTableLibrary(lib.Chunk(), lib.Stream()));
    const PKStringTables* t = s.package.GetStringTables();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetTableCount(), 2u) << "the English table is skipped and takes no record";
    // Table indices count the kept tables only, so MenuFr is table 0 and Names is table 1,
    // although they are second and third in the chunk.
    EXPECT_EQ(std::u16string(s.package.GetLocalizedString(0, 0, 0)), u"Bonjour");
    EXPECT_EQ(std::u16string(s.package.GetLocalizedString(1, 0, 0)), u"Ada");
    EXPECT_EQ(std::u16string(s.package.GetLocalizedString(0, 1, 1)), u"two");
    // The hash names the row of the last table that lists it.
    const StringHandle h = s.hud.FindStringHandle(tools::PakCrc("Subtitle"));
    // Both kept tables have a "Subtitle" row. The handle is made of package 5, table 1 (Names, the
    // later one) and row 1.
    EXPECT_EQ(h, MakeStringHandle(5, 1, 1));
    EXPECT_EQ(s.hud.FindStringHandle(0xFFFFFFFFu), kInvalidStringHandle);

    struct Lookup {
        const char* name;
        uint32_t table, row, sub;
        uint32_t count;
        bool times;
        float start, end;
    };
    // The sub-string count depends on table and row alone, so a sub-string past the row still
    // reports 2. The all-ones row covers indices where adding one would wrap to 0 and slip under a
    // bound.
    const Lookup lookups[] = {
        {"first sub-string", 0, 1, 0, 2, true, 0.0f, 1.0f},
        {"last sub-string", 0, 1, 1, 2, true, 1.0f, 2.5f},
        {"sub-string past the row", 0, 1, 2, 2, false, 0.0f, 0.0f},
        {"row past the table", 0, 2, 0, 0, false, 0.0f, 0.0f},
        {"table past the set", 2, 0, 0, 0, false, 0.0f, 0.0f},
        {"all ones", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, false, 0.0f, 0.0f},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.name);
        const char16_t* text = s.package.GetLocalizedString(l.table, l.row, l.sub);
        // A lookup out of range still returns a readable pointer, to an empty string, so callers
        // may read the first character without a null check.
        ASSERT_NE(text, nullptr);
        if (!l.times) {
            EXPECT_EQ(text[0], 0);
        }
        EXPECT_EQ(s.package.GetSubStringCount(l.table, l.row), l.count);
        // Starting from 9 shows that a failed lookup writes both outputs: they must come back as
        // 0, not keep the caller's old values.
        float start = 9.0f, end = 9.0f;
        EXPECT_EQ(s.package.GetSubStringTimes(l.table, l.row, l.sub, start, end), l.times);
        EXPECT_EQ(start, l.start);
        EXPECT_EQ(end, l.end);
    }
}

TEST(PKStringTables, CorruptChunksAreRefused) {
    struct Case {
        const char* name;
        tools::PakStringTable table;
        uint16_t version;
        int64_t declared;
        bool ok;
        uint32_t tables;
    };
    auto base = [] { return Table("Menu", 0xFFFFFFFFu, u"Hi"); };
    // Takes a fresh sound table and applies one change to it, so a refusal can be traced to that
    // single field.
    auto with = [&](auto f) {
        tools::PakStringTable t = base();
        f(t);
        return t;
    };
    // A refusal returns false and keeps no table. Two kinds of input are passed over without being
    // an error: an old library version returns true with no tables, and a table of another version
    // returns true and keeps its place in the count, but its lookups give the empty string.
    const Case cases[] = {
        {"sound", base(), 4, -1, true, 1},
        {"more rows than the payload holds", with([](auto& t) { t.declaredRows = 1000; }), 4, -1, false, 0},
        {"a row count of all ones", with([](auto& t) { t.declaredRows = 0xFFFFFFFF; }), 4, -1, false, 0},
        {"a total below the rows' sub-strings", with([](auto& t) { t.declaredTotal = 2; }), 4, -1, false, 0},
        {"a total beyond the payload", with([](auto& t) { t.declaredTotal = 0x10000000; }), 4, -1, false, 0},
        {"a text offset past the text", with([](auto& t) { t.offsetBump = 40; }), 4, -1, false, 0},
        {"text of an odd size", with([](auto& t) { t.oddText = true; }), 4, -1, false, 0},
        {"no text sub-chunk", with([](auto& t) { t.noText = true; }), 4, -1, false, 0},
        {"a table of another version stays empty", with([](auto& t) { t.tableVersion = 3; }), 4, -1, true, 1},
        {"more tables than the count", base(), 4, 0, false, 0},
        {"a library of version 3 is closed unread", base(), 3, -1, true, 0},
        {"a library of version 2 is closed unread", base(), 2, -1, true, 0},
    };
    ResetHud reset;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(kLanguage_English);
        ChunkBytes lib(Library({c.table}, c.version, c.declared));
        EXPECT_EQ(s.package.LoadStringTableLibrary(lib.Chunk(), lib.Stream()), c.ok);
        const PKStringTables* t = s.package.GetStringTables();
        // The set may be null when nothing was loaded, which counts as zero tables here.
        EXPECT_EQ(t ? t->GetTableCount() : 0u, c.tables);
        // 'H' is the first letter of "Hi" and is expected only when the table was kept and its
        // version was read; otherwise the lookup must give the terminating 0.
        EXPECT_EQ(s.package.GetLocalizedString(0, 0, 0)[0], c.tables && c.table.tableVersion == 4 ? u'H' : 0);
    }
    {
        SCOPED_TRACE("truncated library");
        Scene s(kLanguage_English);
        std::vector<uint8_t> bytes = Library({base()});
        // The outer header keeps its size: the last sub-chunk runs past the data.
        bytes.resize(bytes.size() - 6);
        ChunkBytes lib(bytes);
        EXPECT_FALSE(s.package.LoadStringTableLibrary(lib.Chunk(), lib.Stream()));
        EXPECT_EQ(s.package.GetStringTables(), nullptr);
    }
    {
        SCOPED_TRACE("seventeen tables of one language");
        Scene s(kLanguage_English);
        std::vector<tools::PakStringTable> many;
        // With all mask bits set no table can be skipped for its language, so all seventeen claim
        // a place in the set and the whole library is refused.
        for (int i = 0; i < 17; ++i) many.push_back(Table("T" + std::to_string(i), 0xFFFFFFFFu, u"x"));
        ChunkBytes lib(Library(many));
        EXPECT_FALSE(s.package.LoadStringTableLibrary(lib.Chunk(), lib.Stream()));
    }
    {
        SCOPED_TRACE("a language map of 33 columns");
        Scene s(kLanguage_English);
        ChunkBytes map(LanguageMap(std::vector<uint32_t>(33, 1)));
        // Column 32 would have no bit in the 32-bit mask. The refused map leaves the default
        // choice in place: column 0, mask 1.
        EXPECT_FALSE(s.package.LoadLanguageMap(map.Chunk(), map.Stream()));
        EXPECT_EQ(s.package.GetActiveLanguageMask(), 1u);
    }
}

// The writer's timed sub-strings read back as written: every row's count, and each sub-string's
// text and times to the bit (a line without an end time keeps its -1, a row may have none).
TEST(PKStringTables, TimedSubStringsReadBackAsWritten) {
    tools::PakStringTable t;
    t.name = "Timed";
    // The second sub-string ends at -1, which must come back as it is, neither clamped nor
    // replaced by the next start of 2.5.
    t.rows.push_back({"Speech", {u"One", u"Two", u"Three"}, {{0.0f, 1.25f}, {1.25f, -1.0f}, {2.5f, 3.75f}}});
    t.rows.push_back({"Single", {u"Only"}, {{0.1f, 0.2f}}});
    t.rows.push_back({"Empty", {}, {}});
    tools::PakStringRow many{"Many", {}, {}};
    for (int i = 0; i < 40; ++i) {
        // The letter wraps after 26 entries, so sub-strings 0 and 26 both read "line A"; their
        // times still tell them apart.
        many.subs.push_back(u"line " + std::u16string(1, char16_t(u'A' + i % 26)));
        many.times.push_back({0.1f * float(i), 0.1f * float(i) + 0.05f});
    }
    t.rows.push_back(many);
    ResetHud reset;
    Scene s(kLanguage_English);
    ChunkBytes lib(Library({t}));
    ASSERT_TRUE(s.package.LoadStringTableLibrary(lib.Chunk(), lib.Stream()));
    for (uint32_t r = 0; r < t.rows.size(); ++r) {
        const tools::PakStringRow& row = t.rows[r];
        SCOPED_TRACE(row.name);
        // The count is asserted before the loop because the loop indexes with it. For the "Empty"
        // row it is 0 and no sub-string is looked up.
        ASSERT_EQ(s.package.GetSubStringCount(0, r), row.subs.size());
        for (uint32_t i = 0; i < row.subs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::u16string(s.package.GetLocalizedString(0, r, i)), row.subs[i]);
            float start = 9.0f, end = 9.0f;
            ASSERT_TRUE(s.package.GetSubStringTimes(0, r, i, start, end));
            EXPECT_EQ(start, row.times[i].first);
            EXPECT_EQ(end, row.times[i].second);
        }
    }
}

// A row whose sub-string count runs past the table's sub-string records is refused with one
// line: no table of the library is kept.
TEST(PKStringTables, SubStringCountPastItsBlockIsRefusedWithOneLine) {
    // The bump is added to the sub-string count of the last row, "Subtitle". Its own 2 fit after
    // the one of "Greeting"; with 1 added it claims 3 where only 2 records are left.
    struct Case {
        const char* name;
        uint32_t bump;
        bool ok;
    } const cases[] = {{"as written", 0, true}, {"one past", 1, false}, {"far past", 0x40000000u, false}};
    ResetHud reset;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakStringTable t = Table("Menu", 0xFFFFFFFFu, u"Hi");
        t.lastRowBump = c.bump;
        Scene s(kLanguage_English);
        // Created after the Scene and before the load, so that the lines counted below come from
        // reading the library and not from setting up the package.
        test::LogRecorder log({"string"});
        ChunkBytes lib(Library({t}));
        EXPECT_EQ(s.package.LoadStringTableLibrary(lib.Chunk(), lib.Stream()), c.ok);
        EXPECT_EQ(s.package.GetSubStringCount(0, 1), c.ok ? 2u : 0u);
        EXPECT_EQ(log.Count("is corrupt"), c.ok ? 0 : 1);
        EXPECT_EQ(log.Lines("string").size(), 1u) << "one line: the table read, or its refusal";
    }
}

TEST(PKStringTables, LanguageChangeWhileTheMainThreadReads) {
    // The HUD manager is declared ahead of the environment so that it outlives the packages loaded
    // there; the reset object between them clears the global pointer before the manager goes.
    HUDMgrImp hud;
    gpHUDMgrPtr = &hud;
    ResetHud reset;
    test::PackageTestEnv env(true);
    PKPackageBC::SetLanguageForTest(kLanguage_English);
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 1, "test", "strings");
    tools::WritePackageList(w, {});
    tools::WriteLanguageMap(w, {1, 2});
    tools::WriteStringTableLibrary(w, {Table("MenuEn", kEnglishMask, u"Hello"), Table("MenuFr", kFrenchMask, u"Bonjour")});
    tools::WriteStreamedDataStart(w);
    ASSERT_TRUE(env.Rom().Write("Data/Main.pak", w.Data()));
    PKPackage* main = env.Packages().LoadPackage(1, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
    ASSERT_NE(main, nullptr);
    // Waiting for either flag lets a failed load end the wait as well; the next assertion tells
    // the two apart.
    ASSERT_TRUE(env.RunUntil([&] { return (main->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed)) != 0; }));
    ASSERT_FALSE(main->GetStateFlags() & kPackageState_Failed);
    const StringHandle h = hud.FindStringHandle(tools::PakCrc("Greeting"));
    ASSERT_NE(h, kInvalidStringHandle);
    EXPECT_EQ(std::u16string(env.Packages().GetLocalizedString(h, 0)), u"Hello");

    // Another thread switches the language back and forth and reads the tables again; the main
    // thread keeps reading and swaps the new tables in between.
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; i < 20; ++i) {
            // Even passes choose French and odd ones English, so the last pass, 19, leaves
            // English. The switch to French after the loop is therefore a real change and fixes
            // the state checked at the end.
            PKPackageBC::SetLanguageForTest(i % 2 ? kLanguage_English : kLanguage_French);
            env.Packages().UpdateActiveLanguage(true);
        }
        PKPackageBC::SetLanguageForTest(kLanguage_French);
        env.Packages().UpdateActiveLanguage(true);
        done.store(true);
    });
    uint32_t reads = 0;
    while (!done.load()) {
        // The text is copied before the swap below replaces the tables it may point into. Swaps
        // happen on this thread only, so a set is not exchanged in the middle of a read; both
        // languages are valid answers, but no mixture or empty text is.
        const std::u16string text = env.Packages().GetLocalizedString(hud.FindStringHandle(tools::PakCrc("Greeting")), 0);
        EXPECT_TRUE(text == u"Hello" || text == u"Bonjour");
        env.Packages().SwapPendingStringTables();
        ++reads;
    }
    changer.join();
    // The last update may have finished after the loop's final swap, so its tables can still be
    // pending and have to be taken over once more.
    env.Packages().SwapPendingStringTables();
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(main->GetActiveLanguageColumn(), 1u);
    // MenuEn and MenuFr each become table 0 when their language is active, and "Greeting" is row 0
    // in both, so the handle fetched under English also finds the French text.
    EXPECT_EQ(hud.FindStringHandle(tools::PakCrc("Greeting")), h) << "the row keeps its handle";
    EXPECT_EQ(std::u16string(env.Packages().GetLocalizedString(h, 0)), u"Bonjour");
    PKPackageBC::SetLanguageForTest(-1);
}

}  // namespace
