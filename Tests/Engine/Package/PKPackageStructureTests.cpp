// A package is checked whole when it loads: damage in parts no reader looks at for the language
// and screen in use (a string table of another language, an unused HUD variant) fails the load
// in every language, and a library entry whose parts are not read exactly (a body of another
// size, bytes left in a reference list, a part after the body) fails it instead of loading an
// empty resource. Each load fails with one error line naming the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Languages.h"
#include "Engine/Loading/LDPakTree.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Support/LogRecorder.h"
#include "Support/PackageTestEnv.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

// Named, so that the suite's unity build keeps these helpers apart from its other files'.
namespace pkstructure {

constexpr uint32_t kLogicLibrary = 8;
constexpr uint32_t kTrailLibrary = 36;
constexpr uint32_t kResourcesListLibrary = 58;
constexpr uint32_t kStringTableLibrary = 18;
constexpr uint32_t kHUDWindowLibrary = 19;

struct LoadResult {
    bool failed = false;
    std::string error;   // the package's error line
    int errorLines = 0;  // lines of the package channel saying the load failed
};

// Loads bytes as package 2 ("L:/Level.pak") through the package manager, on its loading thread,
// with the console language given (English or French).
LoadResult LoadLevel(const std::vector<uint8_t>& bytes, int language = kLanguage_English) {
    LoadResult r;
    test::LogRecorder log({"package"});
    test::PackageTestEnv env(true);
    PKPackageBC::SetLanguageForTest(language);
    EXPECT_TRUE(env.LoadPackageList({{2, "Level", {}}}));
    EXPECT_TRUE(env.Rom().Write("Data/Level.pak", bytes));
    PKPackage* p = env.Packages().LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
    if (!p) {
        ADD_FAILURE() << "package 2 not created";
        PKPackageBC::SetLanguageForTest(-1);
        return r;
    }
    EXPECT_TRUE(env.RunUntil(
        [&] { return (p->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed)) != 0; }));
    r.failed = (p->GetStateFlags() & kPackageState_Failed) != 0;
    r.error = p->GetLoadError();
    r.errorLines = log.Count("load failed (flag 0x100)");
    env.Packages().UnloadPackage(2);
    EXPECT_TRUE(env.RunUntil([&] { return env.Packages().GetPackage(2) == nullptr; }));
    PKPackageBC::SetLanguageForTest(-1);
    return r;
}

void ExpectLoads(const std::vector<uint8_t>& bytes, int language = kLanguage_English) {
    const LoadResult r = LoadLevel(bytes, language);
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.errorLines, 0);
}

void ExpectFails(const std::vector<uint8_t>& bytes, const char* error, int language = kLanguage_English) {
    const LoadResult r = LoadLevel(bytes, language);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.errorLines, 1);
    EXPECT_NE(r.error.find("\"L:/Level.pak\" is corrupt at offset 0x"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(error), std::string::npos) << r.error;
}

// Every chunk of a package as the engine's tree walk meets it.
std::vector<LDPakTreeEntry> Tree(const std::vector<uint8_t>& bytes) {
    std::vector<LDPakTreeEntry> entries;
    BUMemStream s;
    s.Open(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), BUStream::kAcc_Read);
    EXPECT_EQ(LDWalkPakTree(
                  s, bytes.size(),
                  [](const LDPakTreeEntry& e, void* user) { static_cast<std::vector<LDPakTreeEntry>*>(user)->push_back(e); },
                  &entries, nullptr),
              kPakTree_Ok);
    return entries;
}

// Header offset of the chunk reached from the top-level chunk of type `top` by the path of
// (type, nth of that type among its siblings) steps; npos when there is none.
size_t Find(const std::vector<uint8_t>& bytes, uint32_t top, const std::vector<std::pair<uint32_t, int>>& path) {
    const std::vector<LDPakTreeEntry> tree = Tree(bytes);
    size_t i = 0;
    while (i < tree.size() && !(tree[i].depth == 0 && tree[i].type == top)) ++i;
    for (const auto& [type, nth] : path) {
        if (i >= tree.size()) return std::string::npos;
        const uint32_t depth = tree[i].depth + 1;
        int seen = 0;
        size_t j = i + 1;
        for (; j < tree.size() && tree[j].depth >= depth; ++j) {
            if (tree[j].depth == depth && tree[j].type == type && seen++ == nth) break;
        }
        if (j >= tree.size() || tree[j].depth < depth) return std::string::npos;
        i = j;
    }
    return i < tree.size() ? size_t(tree[i].offset) : std::string::npos;
}

uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The chunk's size word made one larger (runs past its parent) or all ones.
std::vector<uint8_t> SizeWord(const std::vector<uint8_t>& good, size_t at, bool allOnes) {
    std::vector<uint8_t> b = good;
    const uint32_t v = allOnes ? 0xFFFFFFFFu : GetU32(good, at + 8) + 1;
    for (int i = 0; i < 4; ++i) b[at + 8 + i] = uint8_t(v >> (8 * i));
    return b;
}

tools::PakStringTable Table(const std::string& name, uint32_t mask, const std::u16string& greeting) {
    tools::PakStringTable t;
    t.name = name;
    t.languageMask = mask;
    t.rows.push_back({"Greeting", {greeting}, {{0.5f, 1.5f}}});
    return t;
}

TEST(PKPackageStructure, StringTableOfAnotherLanguageIsChecked) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 2, "test", "strings");
    tools::WriteLanguageMap(w, {kLanguage_English, kLanguage_French});
    tools::WriteStringTableLibrary(w, {Table("MenuEn", 0x1, u"Hello"), Table("MenuFr", 0x2, u"Bonjour")});
    tools::WriteStreamedDataStart(w);
    const std::vector<uint8_t> good = w.Data();
    for (const int language : {kLanguage_English, kLanguage_French}) {
        SCOPED_TRACE(language == kLanguage_English ? "English" : "French");
        {
            SCOPED_TRACE("sound");
            ExpectLoads(good, language);
        }
        // The first block of each language's table, and the table itself, run past their parent.
        for (const int table : {0, 1}) {
            const size_t block = Find(good, kStringTableLibrary, {{2, table}, {1, 0}});
            const size_t whole = Find(good, kStringTableLibrary, {{2, table}});
            ASSERT_NE(block, std::string::npos);
            ASSERT_NE(whole, std::string::npos);
            for (const bool allOnes : {false, true}) {
                SCOPED_TRACE(testing::Message() << (table == 0 ? "English" : "French") << " table"
                                                << (allOnes ? ", all ones" : ", one more"));
                ExpectFails(SizeWord(good, block, allOnes), "in chunk 2: ", language);
                ExpectFails(SizeWord(good, whole, allOnes), "in chunk ", language);
            }
        }
    }
}

tools::PakHUDWindow Variant(uint32_t flags) {
    tools::PakHUDWindow v;
    v.flags = flags;
    v.screen = 1;  // the lower screen takes the narrow variant: the wide one (0x10) is unused
    v.text = true;
    return v;
}

TEST(PKPackageStructure, UnusedHUDVariantIsChecked) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 2, "test", "hud");
    tools::WriteHUDWindowLib(w, {{"Title", 0xFFFFFFFFu, {Variant(0x11), Variant(0x1)}, {}},
                                 {"Other", 0x2, {Variant(0x1)}, {}}});
    tools::WriteStreamedDataStart(w);
    const std::vector<uint8_t> good = w.Data();
    {
        SCOPED_TRACE("sound");
        ExpectLoads(good);
    }
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, int>> path;
        const char* error;
    };
    const Case cases[] = {
        {"record of the unused wide variant", {{2, 0}, {3, 0}, {4, 0}, {1, 0}}, "in chunk 4: "},
        {"text part of the unused wide variant", {{2, 0}, {3, 0}, {4, 0}, {1603, 0}}, "in chunk 4: "},
        {"record of a window for another language", {{2, 1}, {3, 0}, {4, 0}, {1, 0}}, "in chunk 4: "},
    };
    {
        // Three stray bytes after the window's last reference: its sizes grown to match.
        SCOPED_TRACE("stray bytes in a window's reference list");
        tools::PakWriter hud;
        hud.FileHeader();
        tools::WritePackageHeader(hud, 2, "test", "hud");
        tools::WriteHUDWindowLib(hud, {{"Title", 0xFFFFFFFFu, {Variant(0x1)}, {{4, tools::PakCrc("Tex")}}}});
        tools::WriteStreamedDataStart(hud);
        std::vector<uint8_t> b = hud.Data();
        const size_t list = Find(b, kHUDWindowLibrary, {{2, 0}, {5020, 0}});
        ASSERT_NE(list, std::string::npos);
        const size_t end = list + 12 + GetU32(b, list + 8);
        b.insert(b.begin() + long(end), 3, 0);
        for (const size_t at : {size_t(0), Find(hud.Data(), kHUDWindowLibrary, {}),
                                Find(hud.Data(), kHUDWindowLibrary, {{2, 0}}), list}) {
            const uint32_t v = GetU32(b, at + 8) + 3;
            for (int i = 0; i < 4; ++i) b[at + 8 + i] = uint8_t(v >> (8 * i));
        }
        ExpectLoads(hud.Data());
        ExpectFails(b, "in chunk 5020: window reference list not read exactly");
    }
    for (const Case& c : cases) {
        const size_t at = Find(good, kHUDWindowLibrary, c.path);
        ASSERT_NE(at, std::string::npos) << c.name;
        for (const bool allOnes : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (allOnes ? ", all ones" : ", one more"));
            ExpectFails(SizeWord(good, at, allOnes), c.error);
        }
    }
}

// A package holding one library chunk, as written.
std::vector<uint8_t> LibraryPackage(uint32_t chunkType, const std::vector<tools::PakResource>& entries) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 2, "test", "library");
    tools::WriteLibrary(w, chunkType, entries);
    tools::WriteStreamedDataStart(w);
    return w.Data();
}

tools::PakResource Sized(tools::PakResource r, size_t size) {
    r.body.resize(size);
    return r;
}

// A resource list (library 58) entry: its reference list with `stray` bytes after the last
// reference, then a body chunk when one is given.
std::vector<uint8_t> ResourcesListPackage(size_t stray, bool body) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 2, "test", "lists");
    tools::WriteLibrary(w, kLogicLibrary, {tools::LogicResource("Door")});
    w.Begin(kResourcesListLibrary, 1);
    w.Begin(0, 1);
    w.U32(1);
    w.End();
    w.Begin(5005, 1);
    tools::PakResource list;
    list.name = "DoorList";
    tools::WriteResourceHeader(w, list);
    w.Begin(5020, 1);
    w.U32(1);
    w.U32(tools::PakCrc("Door"));
    w.Zeros(stray);
    w.End();
    if (body) w.Chunk(5001, 1, "x", 1);
    w.End();
    w.End();
    tools::WriteStreamedDataStart(w);
    return w.Data();
}

TEST(PKPackageStructure, LibraryEntriesAreReadExactly) {
    tools::PakResource trail;
    trail.name = "Trail";
    trail.body = tools::TrailBody(tools::PakTrail());
    ASSERT_EQ(trail.body.size(), 312u);
    tools::PakResource logic = tools::LogicResource("Door");
    ASSERT_EQ(logic.body.size(), 60u);
    {
        SCOPED_TRACE("sound");
        ExpectLoads(LibraryPackage(kTrailLibrary, {trail}));
        ExpectLoads(LibraryPackage(kLogicLibrary, {logic}));
        ExpectLoads(ResourcesListPackage(0, false));
    }
    // A logic entry whose body is followed by another (empty) sub-chunk.
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 2, "test", "library");
    w.Begin(kLogicLibrary, 1);
    w.Begin(0, 1);
    w.U32(1);
    w.End();
    w.Begin(5005, 1);
    tools::WriteResourceHeader(w, logic);
    w.Chunk(5001, 1, logic.body.data(), logic.body.size());
    w.Chunk(5001, 1, nullptr, 0);
    w.End();
    w.End();
    tools::WriteStreamedDataStart(w);
    const std::vector<uint8_t> afterBody = w.Data();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const Case cases[] = {
        {"trail body of 0 bytes", LibraryPackage(kTrailLibrary, {Sized(trail, 0)}), "resource body unreadable"},
        {"trail body of 311 bytes", LibraryPackage(kTrailLibrary, {Sized(trail, 311)}), "resource body unreadable"},
        {"trail body of 313 bytes", LibraryPackage(kTrailLibrary, {Sized(trail, 313)}), "not read exactly"},
        {"logic body with a stray byte", LibraryPackage(kLogicLibrary, {Sized(logic, 61)}), "not read exactly"},
        {"logic body of 59 bytes", LibraryPackage(kLogicLibrary, {Sized(logic, 59)}), "resource body unreadable"},
        {"a part after a logic body", afterBody, "stray data after the resource body"},
        {"reference list with 3 stray bytes", ResourcesListPackage(3, false), "reference list not read exactly"},
        {"resource list with a body", ResourcesListPackage(0, true), "not read exactly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFails(c.bytes, c.error);
    }
}

}  // namespace pkstructure
