// Game classes in the logic sandbox: the movie player against the fake world's movies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/Misc/MoviePlayer.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/MovieBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// The frames of the lines that hold `part`.
std::vector<uint32_t> FramesOf(const sandbox::LogicSandbox& sb, const std::string& part) {
    // The second character onward holds the frame number: a line such as "F2 send ..." gives 2,
    // because stoul stops at the space. A matching line without digits there would throw.
    std::vector<uint32_t> frames;
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) != std::string::npos) frames.push_back(uint32_t(std::stoul(l.substr(1))));
    }
    return frames;
}

// Copies the request's bytes out, so the result outlives the local struct. The id is narrowed to
// one byte: 200 fits, but 256 would turn into 0.
std::vector<uint8_t> Request(uint32_t movieId, uint32_t requester) {
    PlayMovieData request{};
    request.hRequester = requester;
    request.uiMovieId = uint8_t(movieId);
    request.iMovieHandle = -1;
    for (int32_t& e : request.aiExtra) e = -1;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&request);
    return std::vector<uint8_t>(b, b + sizeof request);
}

TEST(SandboxGameClass, MoviePlayerTellsStartAndEndOfAFakeMovieOf30Frames) {
    struct Case {
        const char* name;
        uint32_t movieId;
        bool plays;
        bool ends;
    };
    // An id without an entry still gets its end notice, without a start notice, while an id out of
    // range gets neither.
    const Case cases[] = {{"movie of 30 frames", 0, true, true},
                          {"movie id without an entry", 7, false, true},
                          {"movie id out of range", 200, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("sandbox");
            sandbox::LogicSandbox sb(dir.Path());
            const sandbox::Obj player = sb.Spawn("MoviePlayer", tools::MoviePlayerBlock(tools::GameMovies()));
            const sandbox::Obj requester = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Requester"});
            sb.World().SetMovie("video\\Logo0", 30);
            sb.Step();
            sb.BeginFrame();
            sb.Send(player, kMsg_PlayMovie, Request(c.movieId, sb.Handle(requester)));
            // 45 steps outlast the 30 frames with room to spare, so a missing end notice is not
            // just a trace cut short.
            for (int i = 0; i < 45; ++i) sb.Step();
            const std::vector<uint32_t> started = FramesOf(sb, "send kMsg_MovieStarted -> Requester");
            const std::vector<uint32_t> ended = FramesOf(sb, "send kMsg_MovieEnded -> Requester");
            // Must be an ASSERT: it leaves the lambda before ended[0] is read from an empty list.
            ASSERT_EQ(ended.size(), c.ends ? 1u : 0u) << sb.TraceText();
            if (c.plays) {
                ASSERT_EQ(started.size(), 1u) << sb.TraceText();
                // The difference is unsigned, so an end before the start wraps to a huge number
                // and fails the upper bound.
                EXPECT_GE(ended[0] - started[0], 29u) << sb.TraceText();
                EXPECT_LE(ended[0] - started[0], 32u) << sb.TraceText();
            } else {
                EXPECT_TRUE(started.empty());
                if (c.ends) EXPECT_LE(ended[0], 3u) << "a movie without an entry ends at once";
            }
        });
    }
}

}  // namespace

namespace {

TEST(SandboxGameClass, ALogicObjectAnswersTheUniverseOfItsPackageOrItsParents) {
    struct Case {
        const char* name;
        uint32_t package;
        std::vector<uint16_t> parents;  // as the fake world's package list gives them
        uint32_t universe;              // 0xFFFFFFFF: the word is left untouched
    };
    // Package 21 has no universe of its own: it leads to 30, and 30 leads to 10, the root of
    // universe 0.
    const Case cases[] = {{"universe 1's root", 11, {}, 1},
                          {"universe 0's root", 10, {}, 0},
                          {"child of 11", 20, {11}, 1},
                          {"grandchild of 10", 21, {30}, 0},
                          {"no parents", 2, {}, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("sandbox");
            sandbox::LogicSandbox sb(dir.Path());
            // Both dependency lists are in place before the spawn, so the object finds them
            // whenever it looks.
            sb.World().Package(c.package).dependencies = c.parents;
            sb.World().Package(30).dependencies = {10};
            const sandbox::Obj o = sb.Spawn("SandboxLogic", {}, {.package = c.package});
            sb.Step();
            // Filled with 0xFF so that an untouched word differs from the valid answer 0.
            std::vector<uint8_t> word = {0xFF, 0xFF, 0xFF, 0xFF};
            sb.SendQuery(o, kMsg_GetUniverse, &word);
            // Lowest byte first: 01 00 00 00 gives 1. The casts come before the shifts, since a
            // byte of 0x80 or more shifted by 24 would overflow a signed int.
            const uint32_t got = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
                                 uint32_t(word[3]) << 24;
            EXPECT_EQ(got, c.universe) << sb.TraceText();
        });
    }
}

}  // namespace
