// The movie player in the logic sandbox against the fake world's movies: queued requests,
// skips, flushes, refusals and the handles held while a movie plays.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/MovieBlocks.h"
#include "Tests/Tools/GameSandbox/SandboxTraceRun.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxScript.h"

namespace {

// A script line sending a request {requester, skippable after, id, flags} at `frame`.
std::string Request(uint32_t frame, const char* message, const char* requester, uint32_t id, uint32_t flags = 0,
                    float skippableAfter = 0.0f) {
    uint32_t bits;
    std::memcpy(&bits, &skippableAfter, sizeof bits);
    char line[256];
    std::snprintf(line, sizeof line, "%u send %s %s %02x%02x%02x%02x %02x%02x0000 ffffffff ffffffffffffffffffffffffffffffff\n",
                  frame, message, requester, bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF, bits >> 24, id, flags);
    return line;
}

// The movies of the block: 0 (30 frames), 1 (20 frames), 6 (no file in the world).
std::vector<uint8_t> Block() {
    std::vector<tools::MovieEntry> movies(3);
    movies[0].id = 0;
    movies[0].file = "Logo0";
    movies[1].id = 1;
    movies[1].file = "Logo1";
    movies[2].id = 6;
    movies[2].file = "Missing";
    movies[0].endActions = {{BUCRCGenerate("B"), kAction_Activate, {}}};
    movies[0].stopActions = {{BUCRCGenerate("A"), kAction_Activate, {}}};
    return tools::MoviePlayerBlock(movies);
}

using MovieRun = sandboxtest::TraceRun;

// Runs `script` for `frames` frames against a player with the test block and requesters A and B;
// `check` reads the trace in the child process.
template <class Check>
void RunPlayer(const std::string& script, uint32_t frames, Check check) {
    test::RunInChildProcess([&] {
        testsupport::TestTempDir dir("movieplayer");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj player = sb.Spawn("MoviePlayer", Block());
        sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "A"});
        sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "B"});
        std::vector<sandbox::ScriptLine> lines;
        std::string error;
        ASSERT_TRUE(sandbox::ParseScript("0 movie video\\Logo0 30\n0 movie video\\Logo1 20\n" + script, &lines, &error)) << error;
        sandbox::ScriptRunner runner(sb, player);
        runner.RunFrame(lines, 0);
        for (uint32_t f = 1; f <= frames; ++f) {
            sb.BeginFrame();
            runner.RunFrame(lines, f);
            ASSERT_TRUE(sb.Step(1.0f / 30.0f));
        }
        MovieRun run{sb.Trace()};
        check(run);
    });
}

// Every handle a playing movie holds is given back: flags, masks, statuses and HUD actions.
void ExpectAllGivenBack(const MovieRun& r) {
    EXPECT_EQ(r.Count("busy 1 on"), r.Count("busy 1 off")) << r.Text();
    EXPECT_EQ(r.Count("pause 3 on"), r.Count("pause 3 off")) << r.Text();
    EXPECT_EQ(r.Count("disable-render 0 on"), r.Count("disable-render 0 off")) << r.Text();
    EXPECT_EQ(r.Count("hide @30"), r.Count("forced action removed")) << r.Text();
    EXPECT_EQ(r.Count("music pause @20"), r.Count("music none")) << r.Text();
    EXPECT_EQ(r.Count("call GLAPIMovie.GetNewMovieHandle"), r.Count("call GLAPIMovie.ReleaseMovieHandle")) << r.Text();
}

TEST(SandboxMoviePlayer, EdgeCases) {
    struct Case {
        const char* name;
        std::string script;
        uint32_t frames;
        void (*check)(const MovieRun&);
    };
    const Case cases[] = {
        {"two requests play back to back, stereo after the second",
         Request(1, "kMsg_PlayMovie", "@A", 0) + Request(1, "kMsg_PlayMovie", "@B", 1), 70,
         [](const MovieRun& r) {
             EXPECT_EQ(r.Count("[gamemovie]") > 0, true);
             EXPECT_EQ(r.Frame("start 1"), r.Frame("end 0 skipped 0") + 3) << r.Text();
             EXPECT_EQ(r.Count("SetStereoActive 1"), 1u) << r.Text();
             EXPECT_GT(r.Frame("SetStereoActive 1"), r.Frame("end 1 skipped 0")) << r.Text();
             EXPECT_EQ(r.Count("send kMsg_MovieEnded -> A"), 1u);
             EXPECT_EQ(r.Count("send kMsg_MovieEnded -> B"), 1u);
             ExpectAllGivenBack(r);
         }},
        {"input 3 skips the first of two with a fade; the second plays",
         Request(1, "kMsg_PlayMovie", "@A", 0) + Request(1, "kMsg_PlayMovie", "@B", 1) + "15 input 3 1\n16 input 3 0\n", 70,
         [](const MovieRun& r) {
             EXPECT_EQ(r.Frame("skip one"), 15) << r.Text();
             EXPECT_EQ(r.Count("SetBackgroundVolume 0,0.5"), 1u) << "the fade halves the volume midway\n" << r.Text();
             EXPECT_GE(r.Frame("end 0 skipped 1"), 22) << r.Text();
             EXPECT_LE(r.Frame("end 0 skipped 1"), 25) << r.Text();
             EXPECT_EQ(r.Count("end 1 skipped 0"), 1u) << r.Text();
             EXPECT_EQ(r.Count("send kMsg_MovieEnded -> A 0000000001000000"), 1u) << r.Text();
             EXPECT_EQ(r.Count("send kMsg_DoAction -> A"), 1u) << "the stop actions\n" << r.Text();
             EXPECT_EQ(r.Count("send kMsg_DoAction -> B"), 1u) << "the end actions\n" << r.Text();
             ExpectAllGivenBack(r);
         }},
        {"input 4 skips the whole queue, every requester told skipped",
         Request(1, "kMsg_PlayMovie", "@A", 0) + Request(1, "kMsg_PlayMovie", "@B", 1) + "15 input 4 1\n16 input 4 0\n", 70,
         [](const MovieRun& r) {
             EXPECT_EQ(r.Frame("skip all"), 15) << r.Text();
             EXPECT_EQ(r.Count("send kMsg_MovieEnded -> A 0000000001000000"), 1u) << r.Text();
             EXPECT_EQ(r.Count("send kMsg_MovieEnded -> B 0100000001000000"), 1u) << r.Text();
             EXPECT_EQ(r.Count("start 1"), 0u) << r.Text();
             ExpectAllGivenBack(r);
         }},
        {"skips are ignored for 10 frames",
         Request(1, "kMsg_PlayMovie", "@A", 0) + "5 input 3 1\n6 input 3 0\n", 40,
         [](const MovieRun& r) {
             EXPECT_EQ(r.Count("skip one"), 0u) << r.Text();
             EXPECT_EQ(r.Count("end 0 skipped 0"), 1u) << r.Text();
         }},
        {"skips are ignored before skippableAfter",
         Request(1, "kMsg_PlayMovie", "@A", 0, 0, 0.8f) + "20 input 3 1\n21 input 3 0\n", 40,
         [](const MovieRun& r) {
             EXPECT_EQ(r.Count("skip one"), 0u) << r.Text();
             EXPECT_EQ(r.Count("end 0 skipped 0"), 1u) << r.Text();
         }},
        {"flag 1 leaves the audio statuses alone",
         Request(1, "kMsg_PlayMovie", "@A", 0, 1), 40,
         [](const MovieRun& r) {
             EXPECT_EQ(r.Count("music pause"), 0u) << r.Text();
             EXPECT_EQ(r.Count("sound mode 2"), 0u) << r.Text();
             EXPECT_EQ(r.Count("pause 3 on"), 0u) << r.Text();
             EXPECT_EQ(r.Count("end 0 skipped 0"), 1u) << r.Text();
             ExpectAllGivenBack(r);
         }},
        {"a flush sends no actions and tells no requester",
         Request(1, "kMsg_PlayMovie", "@A", 0) + Request(1, "kMsg_PlayMovie", "@B", 1) + "10 send kMsg_FlushMovies\n", 40,
         [](const MovieRun& r) {
             EXPECT_EQ(r.Count("send kMsg_MovieEnded -> A"), 0u) << r.Text();
             EXPECT_EQ(r.Count("send kMsg_MovieEnded -> B"), 0u) << r.Text();
             EXPECT_EQ(r.Count("kMsg_DoAction"), 0u) << r.Text();
             EXPECT_EQ(r.Count("start 1"), 0u) << r.Text();
             ExpectAllGivenBack(r);
         }},
        {"the ninth request ends at once",
         Request(1, "kMsg_PlayMovie", "@A", 0) + Request(1, "kMsg_PlayMovie", "@A", 0) + Request(1, "kMsg_PlayMovie", "@A", 0) +
             Request(1, "kMsg_PlayMovie", "@A", 0) + Request(1, "kMsg_PlayMovie", "@A", 0) + Request(1, "kMsg_PlayMovie", "@A", 0) +
             Request(1, "kMsg_PlayMovie", "@A", 0) + Request(1, "kMsg_PlayMovie", "@A", 0) + Request(1, "kMsg_PlayMovie", "@B", 1),
         3,
         [](const MovieRun& r) {
             EXPECT_EQ(r.Frame("send kMsg_MovieEnded -> B 0100000000000000"), 1) << r.Text();
             EXPECT_EQ(r.Count("queue full"), 1u) << r.Text();
         }},
        {"id 13 is dropped silently",
         Request(1, "kMsg_PlayMovie", "@A", 13), 5,
         [](const MovieRun& r) {
             EXPECT_EQ(r.Count("send kMsg_MovieEnded -> A"), 0u) << r.Text();
             EXPECT_EQ(r.Count("GetNewMovieHandle"), 0u) << r.Text();
         }},
        {"an id missing from the block ends the request",
         Request(1, "kMsg_PlayMovie", "@A", 5), 5,
         [](const MovieRun& r) {
             EXPECT_EQ(r.Count("send kMsg_MovieEnded -> A 0500000000000000"), 1u) << r.Text();
             EXPECT_EQ(r.Count("PrepareMovie"), 0u) << r.Text();
         }},
        {"a refused prepare ends the request",
         Request(1, "kMsg_PlayMovie", "@A", 6), 5,
         [](const MovieRun& r) {
             EXPECT_EQ(r.Count("send kMsg_MovieEnded -> A 0600000000000000"), 1u) << r.Text();
             ExpectAllGivenBack(r);
         }},
        {"a respawn reset gives the movie handles back",
         Request(1, "kMsg_PlayMovie", "@A", 0) + Request(1, "kMsg_PrepareMovie", "@B", 1) + "8 send kMsg_RespawnReset\n", 12,
         [](const MovieRun& r) {
             EXPECT_EQ(r.Count("call GLAPIMovie.GetNewMovieHandle"), 2u) << r.Text();
             EXPECT_EQ(r.Count("call GLAPIMovie.ReleaseMovieHandle"), 2u) << r.Text();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPlayer(c.script, c.frames, c.check);
    }
}

}  // namespace
