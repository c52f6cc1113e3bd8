// The game's class registry: the 384 game classes in their lookup order, lookups by the CRC of
// the class name with lazily cached CRCs (also from several threads at once), classes not
// built yet, the demo and added classes after the game's, and factories out of memory.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLGetLogicFn.h"
#include "Engine/GameLogic/GLLogicNewDelete.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/VK3380/GLLogicFactories.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "Platform/Os/Log.h"

namespace {

// Checks the registry that maps a class name, by its CRC, to the factory that makes its objects.
// The tests read the entries by index for their order and kind, look names up, and watch the count
// of CRCs made to see the cache at work. The registry is shared by all tests of the process, so
// those that depend on a cold cache clear it first. NoFactory serves as the factory of a class
// added here, and LogLines catches what the registry and the factories report.
BaseObject* NoFactory(void*, uint32_t*, uint32_t*) { return nullptr; }

// Collects the lines of one log channel while alive.
class LogLines {
public:
    explicit LogLines(const char* channel) : mChannel(channel) {
        platform::LogSetEnabled(channel, true);
        // The sink gets this object's address, so the object must not be moved or copied while it
        // lives.
        platform::LogSetSink(&LogLines::Sink, this);
    }
    ~LogLines() {
        // The sink goes before the lines do, so no later log call reaches a dead object. It is set
        // to null and not to an earlier one, hence two collectors must not overlap.
        platform::LogSetSink(nullptr, nullptr);
        platform::LogSetEnabled(mChannel.c_str(), false);
    }
    std::vector<std::string> lines;

private:
    static void Sink(const char* channel, const char* line, void* user) {
        auto* self = static_cast<LogLines*>(user);
        // The sink may be called for other channels as well; their lines are dropped.
        if (self->mChannel == channel) self->lines.push_back(line);
    }
    std::string mChannel;
};

// A bad index fails the test but still returns a zeroed record, whose name is null.
GLLogicClassInfo At(uint32_t index) {
    GLLogicClassInfo info{};
    EXPECT_TRUE(GLLogicClassAt(index, &info));
    return info;
}

// The CRC is taken over the exact bytes, so a different case or one trailing blank already makes
// another name.
TEST(GLGetLogicFn, NamesAreComparedByTheirCRC) {
    struct Case {
        const char* name;
        GLInstanciateFn expected;
    };
    const Case cases[] = {
        {"SpawnerVersatile", nullptr},       // a game class not built yet: as unknown
        {"logger", nullptr},           // case matters
        {"", nullptr},         // CRC 0 names no class
        {"MoviePlayer", &GLInstanciateMoviePlayer},
        {"moviePlayer", nullptr},
        {"DemoStateCycler", &GLInstanciateDemoStateCycler},
        {"DemoStateCycler ", nullptr},
        {"NoSuchClass", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GLGetLogicFn(c.name), c.expected);
    }
    EXPECT_EQ(GLGetLogicFn(nullptr), nullptr);
}

TEST(GLGetLogicFn, TheGameClassesComeFirstInTheirOrderThenTheDemoClasses) {
    EXPECT_STREQ(At(0).szName, "ClickableHUDManager");
    EXPECT_STREQ(At(16).szName, "Logger");
    EXPECT_STREQ(At(20).szName, "ClickableHUD");
    EXPECT_STREQ(At(21).szName, "AmbianceZonesManager");
    EXPECT_STREQ(At(380).szName, "VKOEvadeTrailClone");
    EXPECT_STREQ(At(383).szName, "GroundWeapon");
    // Lookups go by CRC alone, so two game classes with the same one could not be told apart;
    // insert reports such a pair.
    std::set<uint32_t> crcs;
    uint32_t built = 0;
    for (uint32_t i = 0; i < kGameLogicClassCount; ++i) {
        const GLLogicClassInfo info = At(i);
        SCOPED_TRACE(info.szName);
        EXPECT_EQ(info.eKind, kLogicClass_Game);
        const uint32_t crc = BUCRCGenerate(info.szName);
        EXPECT_NE(crc, 0xFFFFFFFFu);
        EXPECT_TRUE(crcs.insert(crc).second);
        built += info.bBuilt ? 1 : 0;
    }
    EXPECT_GE(built, 1u);
    const GLLogicClassInfo firstDemo = At(kGameLogicClassCount);
    EXPECT_EQ(firstDemo.eKind, kLogicClass_Demo);
    EXPECT_TRUE(firstDemo.bBuilt);
    GLLogicClassInfo past{};
    // Indices run from 0 to the count less one, so the count itself must be refused.
    EXPECT_FALSE(GLLogicClassAt(GLLogicClassCount(), &past));
}

TEST(GLGetLogicFn, TheHerosThrowableIsAStandInAfterTheGameClasses) {
    for (const char* name : {"DemoThrowable"}) {
        SCOPED_TRACE(name);
        bool listed = false;
        for (uint32_t i = kGameLogicClassCount; i < GLLogicClassCount(); ++i) {
            const GLLogicClassInfo info = At(i);
            if (std::string(info.szName) != name) continue;
            listed = true;
            EXPECT_EQ(info.eKind, kLogicClass_Demo);
            EXPECT_TRUE(info.bBuilt);
        }
        EXPECT_TRUE(listed);
        // The name must be missing among the game's own classes, as those come first.
        for (uint32_t i = 0; i < kGameLogicClassCount; ++i) EXPECT_STRNE(At(i).szName, name);
    }
}

TEST(GLGetLogicFn, AddedClassesComeLastAndNamesStayUnique) {
    const uint32_t before = GLLogicClassCount();
    // The test does not take this class out again, so it stays registered for whatever runs later
    // in the process.
    EXPECT_TRUE(GLAddLogicClass("RegistryTestClass", &NoFactory));
    EXPECT_EQ(GLLogicClassCount(), before + 1);
    const GLLogicClassInfo added = At(before);
    EXPECT_STREQ(added.szName, "RegistryTestClass");
    EXPECT_EQ(added.eKind, kLogicClass_Added);
    EXPECT_EQ(GLGetLogicFn("RegistryTestClass"), &NoFactory);
    EXPECT_FALSE(GLAddLogicClass("RegistryTestClass", &NoFactory));
    // A name is refused whichever group holds it, demo or game, and the last check shows that the
    // refused call left the first factory in place.
    EXPECT_FALSE(GLAddLogicClass("DemoStateCycler", &NoFactory));
    EXPECT_FALSE(GLAddLogicClass("Logger", &NoFactory));  // a game class's place is kept
    EXPECT_EQ(GLGetLogicFn("DemoStateCycler"), &GLInstanciateDemoStateCycler);
}

TEST(GLGetLogicFn, TheFirstLookupOfTheLastNameFillsEveryCacheWord) {
    GLLogicRegistryForgetCRCs();
    const uint64_t start = GLLogicRegistryCRCCount();
    EXPECT_NE(GLGetLogicFn("GroundWeapon"), nullptr);  // the last entry, built
    // One CRC for the name asked for and one for each game class passed on the way to the last: 1
    // + 384 = 385.
    EXPECT_EQ(GLLogicRegistryCRCCount() - start, 1u + kGameLogicClassCount);
    for (const char* name : {"ClickableHUDManager", "MoviePlayer", "GroundWeapon", "Logger"}) {
        SCOPED_TRACE(name);
        const uint64_t before = GLLogicRegistryCRCCount();
        GLGetLogicFn(name);
        // Once the cache is filled, only the name asked for needs a CRC, wherever its class stands
        // in the list.
        EXPECT_EQ(GLLogicRegistryCRCCount() - before, 1u);
    }
    // An unknown name walks past the demo and added classes too, once; then one CRC.
    GLGetLogicFn("NoSuchClass");
    const uint64_t warm = GLLogicRegistryCRCCount();
    GLGetLogicFn("NoSuchClass");
    EXPECT_EQ(GLLogicRegistryCRCCount() - warm, 1u);
}

TEST(GLGetLogicFn, LookupsFromEightThreadsOnAColdCacheAgree) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < GLLogicClassCount(); ++i) names.push_back(At(i).szName);
    names.push_back("NoSuchClass");
    std::vector<GLInstanciateFn> expected;
    // The right answers are taken on one thread, before the cache is cleared for the rounds.
    for (const std::string& name : names) expected.push_back(GLGetLogicFn(name.c_str()));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        GLLogicRegistryForgetCRCs();
        std::vector<std::vector<GLInstanciateFn>> found(8);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < found.size(); ++t) {
            // t is captured by value, as the loop changes it while the threads run; the rest is
            // shared by reference.
            threads.emplace_back([&, t] {
                // Each thread walks the names from its own starting point.
                for (size_t k = 0; k < names.size(); ++k) {
                    // Starts 97 names apart (thread 2 at 194), so the threads fill different cache
                    // words at the same time.
                    const size_t i = (k + t * 97) % names.size();
                    // Each thread sizes and writes only its own inner vector. The outer one has
                    // its eight places already and does not move.
                    if (found[t].empty()) found[t].resize(names.size());
                    found[t][i] = GLGetLogicFn(names[i].c_str());
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (size_t t = 0; t < found.size(); ++t) EXPECT_EQ(found[t], expected) << "thread " << t;
    }
}

TEST(GLGetLogicFn, AClassNotBuiltIsReportedOncePerName) {
    // An earlier test looks up SpawnerVersatile too, and a class is reported only once; clearing
    // lets the report come again.
    GLLogicRegistryForgetCRCs();
    LogLines log("logic");
    GLGetLogicFn("SpawnerVersatile");
    GLGetLogicFn("SpawnerVersatile");
    GLGetLogicFn("FallingElevator");
    // Unknown names leave no line; the whole list is compared, so an extra one would fail.
    GLGetLogicFn("NoSuchClass");
    EXPECT_EQ(log.lines, std::vector<std::string>({"class SpawnerVersatile is not built: its objects get no logic",
                                                   "class FallingElevator is not built: its objects get no logic"}));
}

void* NoMemory(size_t) { return nullptr; }

TEST(GLGetLogicFn, AFactoryOutOfMemoryReturnsNullAndSaysSo) {
    LogLines log("logic");
    void* (*saved)(size_t) = gNewFn;
    gNewFn = &NoMemory;
    uint32_t out1 = 0;
    uint32_t out2 = 0;
    BaseObject* object = GLInstanciateMoviePlayer(nullptr, &out1, &out2);
    // Put back before any check, because a fatal one returns at once and would leave the failing
    // allocator in place for later tests.
    gNewFn = saved;
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    // rfind from position 0 matches only at the start, so what follows the bracket is left open.
    EXPECT_EQ(log.lines[0].rfind("no memory for a MoviePlayer (", 0), 0u) << log.lines[0];
}

}  // namespace
