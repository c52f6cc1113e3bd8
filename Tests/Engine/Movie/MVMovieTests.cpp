// The movie player's state machine over the fake back end (ready, started, failed and ended
// messages, pause requests, file names, the end's three frames), the manager's slots, deferred
// release and HOME menu with its decoding thread, and the movie table's entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/GameLogic/GLAPIMovie.h"
#include "Engine/Movie/MVMovie.h"
#include "Engine/Movie/MVMovieMgr.h"
#include "Engine/Movie/MvMovieDecoder.h"
#include "Platform/Movie/MovieBackend.h"
#include "Platform/Os/Clock.h"
#include "Support/LogRecorder.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/moviewriter/MovieWriter.h"

namespace {

using platform::FakeMovieConfig;

// One message as Record received it, stamped with the value of gFrame at that moment, so a test
// can check on which frame it came as well as in which order.
struct Message {
    uint32_t owner, message, handle;
    bool posted;
    uint32_t frame;
};

// Both the player and the decoder read this counter through Frame(), and it moves only when a test
// moves it. It is atomic because decoding may run on the manager's own thread.
std::atomic<uint32_t> gFrame{1000};
uint32_t Frame() { return gFrame.load(); }
// Points at the running fixture's list. While it is null, Record drops what it is given, so
// nothing is written to a list that is gone.
std::vector<Message>* gMessages = nullptr;

void Record(uint32_t owner, uint32_t message, uint32_t handle, bool posted) {
    if (gMessages) gMessages->push_back({owner, message, handle, posted, gFrame.load()});
}

// Stands in for the manager's nap: it ignores the length and only yields, so waits cost almost no
// real time.
void NoNap(unsigned) { std::this_thread::yield(); }

class MovieTest : public ::testing::Test {
protected:
    // The back end, the counters and the message hook are process-wide settings, so they are put
    // in place before a test builds its first movie and undone in the destructor.
    MovieTest() {
        EXPECT_TRUE(mFiles.Write("Fake.moflex", std::vector<uint8_t>(5000, 7)));
        EXPECT_TRUE(mFiles.Write("Shout.MOFLEX", std::vector<uint8_t>(5000, 7)));
        platform::SetMovieBackendKind(platform::kMovieBackend_Fake);
        MvMovieDecoder::SetFrameCounterFn(&Frame);
        MVMovie::SetFrameCounterFn(&Frame);
        MVMovie::SetMessageFn(&Record);
        gMessages = &mMessages;
        FakeMovieConfig config;
        // At 30 pictures a second these 20 last about two thirds of a second, so a test that steps
        // to the end needs few frames. Tests that must stay in playback longer set 120.
        config.uiFrameCount = 20;
        platform::SetFakeMovieConfig(config);
    }
    ~MovieTest() override {
        // Cleared first, since mMessages is destroyed right after this body and Record must not
        // reach it any more.
        gMessages = nullptr;
        MVMovie::SetMessageFn(nullptr);
        MVMovie::SetFrameCounterFn(nullptr);
        MvMovieDecoder::SetFrameCounterFn(nullptr);
        MVMovieMgr::SetNapFn(nullptr);
        platform::SetMovieBackendKind(platform::kMovieBackend_FFmpeg);
        platform::SetFakeMovieConfig(FakeMovieConfig());
    }
    static MovieParams Params(const char* name, uint32_t owner = 0x1234) {
        MovieParams p;
        std::snprintf(p.szFileName, sizeof p.szFileName, "%s", name);
        p.hOwner = owner;
        return p;
    }
    // Decoding passes until the decoder has nothing left to do (the stream workers fill the
    // reader meanwhile), then one engine frame.
    static void Step(MVMovie& m) {
        // The bound turns a decoder that never settles into a failed expectation later on instead
        // of a hang. A movie without a decoder leaves at once and only gets its update.
        for (int i = 0; i < 200000; ++i) {
            MvMovieDecoder* d = m.GetDecoder();
            if (!d) break;
            const int r = m.ExecuteDecoding();
            const int32_t f = d->GetFlags();
            // A pass without work counts as settled only when the streams are ready or the decoder
            // has finished. Before that it may just mean that the reader still waits for file
            // data.
            if (!r && ((f & MvMovieDecoder::kFlag_StreamsReady) || (f & MvMovieDecoder::kFlag_Finished))) break;
            std::this_thread::yield();
        }
        // The counter moves before Update, so messages sent from the update carry the new frame's
        // number.
        ++gFrame;
        m.Update(1.0f / 30.0f);
    }
    std::vector<uint32_t> Ids() const {
        std::vector<uint32_t> ids;
        for (const Message& m : mMessages) ids.push_back(m.message);
        return ids;
    }

    // Members are destroyed in reverse order, so the stream manager goes away before the directory
    // whose files it reads.
    test::TempRomDir mFiles;
    test::StreamMgrScope mStreams;
    std::vector<Message> mMessages;
};

TEST_F(MovieTest, PreparedMovieIsReadyOnceThenStartsOneFrameAfterPlaybackBegins) {
    MVMovie m(3);
    m.Prepare(Params("Fake"));
    // More steps than the movie needs to get ready, so that a ready message repeated on later
    // frames would show up in the list.
    for (int i = 0; i < 10; ++i) Step(m);
    ASSERT_EQ(Ids(), std::vector<uint32_t>({kMsg_MovieReady}));
    EXPECT_EQ(mMessages[0].handle, 3u);
    EXPECT_EQ(mMessages[0].owner, 0x1234u);
    EXPECT_TRUE(m.GetStateFlags() & MVMovie::kFlag_Starting);
    EXPECT_GT(m.GetMovieDuration(), 0.0f);
    m.PlayPrepared();
    Step(m);
    EXPECT_TRUE(m.GetStateFlags() & MVMovie::kFlag_Playing);
    // The frame on which playback was first seen. The started message must not come on it but on
    // the next one: if this is 1012, the message carries 1013.
    const uint32_t began = gFrame.load();
    Step(m);
    ASSERT_EQ(Ids(), std::vector<uint32_t>({kMsg_MovieReady, kMsg_MovieStarted}));
    EXPECT_TRUE(mMessages[1].posted);
    EXPECT_EQ(mMessages[1].frame, began + 1);
}

TEST_F(MovieTest, PauseAndUnPauseInOneFrameCancel) {
    MVMovie m(1);
    m.Play(Params("Fake"));
    for (int i = 0; i < 4; ++i) Step(m);
    ASSERT_TRUE(m.GetStateFlags() & MVMovie::kFlag_Playing);
    // Both requests are made before the same step, so the update sees them together and must leave
    // neither the paused state nor a pending request behind.
    m.GLPause();
    m.GLUnPause();
    Step(m);
    EXPECT_EQ(m.GetStateFlags() & (MVMovie::kFlag_Paused | MVMovie::kFlag_PauseRequest | MVMovie::kFlag_UnPauseRequest), 0u);
    // A pause alone holds the clock; an un-pause lets it run again.
    m.GLPause();
    Step(m);
    EXPECT_TRUE(m.GetStateFlags() & MVMovie::kFlag_Paused);
    // Read after the pause took effect. The comparison is exact because a held clock must not move
    // at all, not even by rounding.
    const float t = m.GetMovieTime();
    Step(m);
    EXPECT_EQ(m.GetMovieTime(), t);
    m.GLUnPause();
    Step(m);
    EXPECT_FALSE(m.GetStateFlags() & MVMovie::kFlag_Paused);
    // The step above clears the flag; the time is compared only after one more, which gives the
    // clock a whole frame to run.
    Step(m);
    EXPECT_GT(m.GetMovieTime(), t);
}

TEST_F(MovieTest, FileNamesGetTheDriveAndOneExtension) {
    struct Row {
        const char* name;
        // What the full path must end with. A name without an extension gets one, while an
        // extension already there is kept in its own case, so the check for it must ignore case.
        const char* tail;
    } rows[] = {{"Fake", "/Fake.moflex"}, {"Shout.MOFLEX", "/Shout.MOFLEX"}, {"Fake.moflex", "/Fake.moflex"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MVMovie m(2);
        m.Play(Params(r.name));
        const std::string path = m.GetPath();
        // Guards the substr below: for a path shorter than the tail the unsigned subtraction would
        // wrap and substr would throw.
        ASSERT_GE(path.size(), std::strlen(r.tail));
        EXPECT_EQ(path.substr(path.size() - std::strlen(r.tail)), r.tail);
        EXPECT_EQ(path.find(".moflex.moflex"), std::string::npos);
        EXPECT_EQ(path.find(".MOFLEX.moflex"), std::string::npos);
        EXPECT_EQ(path.find(':'), std::string::npos) << path;  // the drive was translated
        EXPECT_EQ(path.find('\\'), std::string::npos) << path;
    }
}

TEST_F(MovieTest, EndMessageComesOnceAndTheTextureStaysThreeFrames) {
    MVMovie m(1);
    m.Play(Params("Fake"));
    uint32_t endFrame = 0;
    // The 0 in endFrame doubles as "not seen yet", which works because the counter starts at 1000
    // and is never set to 0 here.
    for (int i = 0; i < 200 && !endFrame; ++i) {
        Step(m);
        if (m.GetStateFlags() & MVMovie::kFlag_Ended) endFrame = gFrame.load();
    }
    ASSERT_NE(endFrame, 0u);
    ASSERT_NE(m.GetTexture(), nullptr);
    ASSERT_NE(m.GetQuad(), nullptr);
    // The decoder outlives the end by a few frames. With the end on frame 1010, frame 1013 still
    // keeps it, as 1013 - 3 does not pass 1010, and frame 1014 frees it.
    while (m.GetDecoder()) {
        Step(m);
        // Asked again because the step just made may be the one that freed the decoder, and the
        // texture goes with it.
        if (m.GetDecoder()) EXPECT_NE(m.GetTexture(), nullptr);
    }
    // Freed at the first frame whose counter minus 3 passes the end frame.
    EXPECT_EQ(gFrame.load(), endFrame + 4);
    EXPECT_EQ(m.GetTexture(), nullptr);
    EXPECT_EQ(m.GetStateFlags() & (MVMovie::kFlag_Playing | MVMovie::kFlag_Ended), 0u);
    EXPECT_EQ(Ids(), std::vector<uint32_t>({kMsg_MovieStarted, kMsg_MovieEnded}));
}

TEST_F(MovieTest, MoviesThatCannotStartReportFailedThenEnded) {
    struct Row {
        const char* what;
        bool hasVideo;
        const char* name;
        uint32_t texture;
    } rows[] = {{"no video stream", false, "Fake", 0xFFFFFFFFu},
                {"missing file", true, "Missing", 0xFFFFFFFFu},
                {"texture resource", true, "Fake", 5u}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The rows share the fixture's list, so it is emptied for each one; otherwise the second
        // row would see the first row's messages too.
        mMessages.clear();
        FakeMovieConfig config;
        config.bHasVideo = r.hasVideo;
        platform::SetFakeMovieConfig(config);
        MVMovie m(4);
        MovieParams p = Params(r.name);
        p.hTexture = r.texture;
        m.Play(p);
        // Ten steps leave room for messages after the first pair, so the exact list also shows
        // that neither failed nor ended is sent twice.
        for (int i = 0; i < 10; ++i) Step(m);
        EXPECT_EQ(Ids(), std::vector<uint32_t>({kMsg_MovieFailed, kMsg_MovieEnded}));
        EXPECT_EQ(m.GetDecoder(), nullptr);
        EXPECT_EQ(m.GetStateFlags() & (MVMovie::kFlag_Starting | MVMovie::kFlag_Playing), 0u);
    }
}

// Real movies damaged the ways a file can be: each reports the failure (115) before its end (14),
// within bounded time; the undamaged movie ends with 14 alone.
TEST_F(MovieTest, DamagedMoviesReportFailedBeforeEnded) {
    // The damage has to be met by a real parser, so this test leaves the fake back end chosen by
    // the fixture.
    platform::SetMovieBackendKind(platform::kMovieBackend_FFmpeg);
    tools::MovieDesc desc;
    ASSERT_TRUE(tools::DemoMovieDesc("DemoMovie", desc));
    std::vector<uint8_t> good;
    std::string error;
    ASSERT_TRUE(tools::WriteMovie(desc, good, error)) << error;
    // The video track's number (TrackNumber element, the first in the file).
    size_t track = 0;
    // Looks for the element's id, a size byte of 0x81 for one byte of content, and the value 1.
    // The result is the index of the value itself, so withTrack changes one byte and no length.
    // Index 0 means not found.
    for (size_t i = 0; i + 2 < good.size() && !track; ++i) {
        if (good[i] == 0xD7 && good[i + 1] == 0x81 && good[i + 2] == 0x01) track = i + 2;
    }
    ASSERT_NE(track, 0u);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        int damaged;  // 1: 115 before 14; 0: 14 alone; -1: either (only the end is required)
        int frames;   // the end comes within this many frames
    };
    // The clusters (element 0x1F43B675) in reverse order: the movie still ends.
    std::vector<size_t> clusters;
    // Collects the offset of each match in ascending order; the pieces between neighbouring
    // offsets are what gets reordered below.
    for (size_t i = 0; i + 4 <= good.size(); ++i) {
        if (good[i] == 0x1F && good[i + 1] == 0x43 && good[i + 2] == 0xB6 && good[i + 3] == 0x75) clusters.push_back(i);
    }
    ASSERT_GE(clusters.size(), 2u);
    // All that precedes the first cluster stays in front, so the file still opens normally and
    // only the order of the media data is wrong.
    std::vector<uint8_t> reversed(good.begin(), good.begin() + long(clusters[0]));
    // The decrement inside the condition lets an unsigned index count down to 0: with 3 clusters
    // the body sees 2, 1 and 0.
    for (size_t k = clusters.size(); k-- > 0;) {
        // The last cluster reaches to the end of the file, so whatever follows it moves along with
        // it and no byte is lost.
        const size_t end = k + 1 < clusters.size() ? clusters[k + 1] : good.size();
        reversed.insert(reversed.end(), good.begin() + long(clusters[k]), good.begin() + long(end));
    }
    // Works on a copy of the good file, so each row carries one kind of damage and the rows cannot
    // influence each other.
    auto withTrack = [&](uint8_t n) {
        std::vector<uint8_t> b = good;
        b[track] = n;
        return b;
    };
    // The audio track's sampling frequency (an 8-byte float).
    size_t rate = 0;
    // The size byte 0x88 announces 8 bytes of content, and rate is the index of the first of them.
    for (size_t i = 0; i + 10 < good.size() && !rate; ++i) {
        if (good[i] == 0xB5 && good[i + 1] == 0x88) rate = i + 2;
    }
    ASSERT_NE(rate, 0u);
    auto withRate = [&](uint64_t bits) {
        std::vector<uint8_t> b = good;
        // The file stores the number with its highest byte first: i = 0 shifts by 56 and writes
        // the top byte, i = 7 shifts by 0 and writes the lowest.
        for (int i = 0; i < 8; ++i) b[rate + size_t(i)] = uint8_t(bits >> (56 - 8 * i));
        return b;
    };
    std::vector<uint8_t> flipped = good;
    // Inverting all eight bits changes every byte it touches, whatever its value. The first third
    // stays intact, so the damage is met after the movie has opened.
    for (size_t i = good.size() / 3; i < good.size() * 2 / 3; i += 7) flipped[i] ^= 0xFF;
    // The 64-bit patterns are doubles: a quiet NaN, plus infinity, and -22050, whose leading 0xC
    // carries the sign bit.
    const Row rows[] = {
        {"sound", good, 0, 200},
        {"video blocks name track 0", withTrack(0), 1, 90},
        {"video blocks name track 77", withTrack(77), 1, 90},
        {"cut at 11,816 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 11816), 1, 200},
        {"every 7th byte of the middle third flipped", flipped, 1, 200},
        {"audio sample rate NaN", withRate(0x7FF8000000000000ull), 1, 10},
        {"audio sample rate infinite", withRate(0x7FF0000000000000ull), 1, 10},
        {"audio sample rate negative", withRate(0xC0D5888000000000ull), 1, 10},
        {"clusters in reverse order", reversed, -1, 300},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        mMessages.clear();
        test::LogRecorder log({});  // no channel enabled: the failure's line is written anyway
        ASSERT_TRUE(mFiles.Write("Damaged.moflex", r.bytes));
        MVMovie m(3);
        m.Play(Params("Damaged"));
        int frames = 0;
        // The second condition forces at least one step, even if Play itself has not created a
        // decoder yet.
        while (m.GetDecoder() || frames == 0) {
            Step(m);
            if (++frames > r.frames) break;
        }
        std::vector<uint32_t> ids = Ids();
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.back(), uint32_t(kMsg_MovieEnded)) << "within " << r.frames << " frames";
        // The failure has to stand directly before the end. The size test comes first because
        // size() - 2 would wrap for a list with one entry.
        const bool failed = ids.size() >= 2 && ids[ids.size() - 2] == uint32_t(kMsg_MovieFailed);
        if (r.damaged >= 0) EXPECT_EQ(failed, r.damaged == 1);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), uint32_t(kMsg_MovieEnded)), 1);
        // A failure is logged in exactly one line naming the file, and a movie that ends normally
        // writes none.
        EXPECT_EQ(log.Count("Damaged.moflex: "), failed ? 1 : 0);
        // Wait for the slot to free before the next file is written.
        for (int i = 0; i < 10 && m.GetDecoder(); ++i) Step(m);
    }
}

TEST_F(MovieTest, PlayDuringPlaybackStopsTheRunningMovieFirst) {
    MVMovie m(1);
    m.Play(Params("Fake"));
    for (int i = 0; i < 4; ++i) Step(m);
    ASSERT_TRUE(m.GetStateFlags() & MVMovie::kFlag_Playing);
    // A second Play does not switch at once. It leaves a stop request on the running movie, and
    // the new file starts in a later step when that one is gone, so the play count reaches 2 only
    // then.
    m.Play(Params("Shout.MOFLEX"));
    EXPECT_TRUE(m.GetStateFlags() & MVMovie::kFlag_StopRequest);
    for (int i = 0; i < 20; ++i) Step(m);
    EXPECT_EQ(m.GetPlayCount(), 2u);
    EXPECT_TRUE(m.GetStateFlags() & MVMovie::kFlag_Playing);
    EXPECT_NE(std::string(m.GetPath()).find("Shout.MOFLEX"), std::string::npos);
}

// --- manager ---

TEST_F(MovieTest, ManagerHandsOutSevenHandlesBesideTheBuiltInMovie) {
    MVMovieMgr mgr;
    EXPECT_NE(mgr.GetMovie(0), nullptr);
    // Slot 0 is filled when the manager is built, so the first new handle is 1 and the seventh is
    // 7; with eight slots taken the next request gives -1.
    EXPECT_EQ(mgr.AddNewMovie(), 1);
    for (int i = 2; i < 8; ++i) EXPECT_EQ(mgr.AddNewMovie(), i);
    EXPECT_EQ(mgr.AddNewMovie(), -1);
    mgr.ReleaseMovieHandle(3);
    EXPECT_EQ(mgr.GetMovie(3), nullptr);
    // None of these three may change anything: 0 is the built-in movie, 0xFFFFFFFF is the -1 of a
    // failed AddNewMovie, and 8 is one past the last slot.
    mgr.ReleaseMovieHandle(0);
    mgr.ReleaseMovieHandle(0xFFFFFFFFu);
    mgr.ReleaseMovieHandle(8);
    EXPECT_NE(mgr.GetMovie(0), nullptr);
    // The slot freed above is the only empty one, so its number is handed out again.
    EXPECT_EQ(mgr.AddNewMovie(), 3);
}

TEST_F(MovieTest, ReleasingAPlayingMovieFreesTheSlotOnlyAfterItStopped) {
    MVMovieMgr::SetNapFn(&NoNap);
    MVMovieMgr mgr;
    const int h = mgr.AddNewMovie();
    ASSERT_EQ(h, 1);
    MVMovie* m = mgr.GetMovie(1);
    m->Play(Params("Fake"));
    // Init is not called here, so there is no decoding thread and the lambda runs the manager's
    // passes itself before each update. A pass counts as settled only when the movie is no longer
    // busy, too.
    auto frame = [&] {
        for (int i = 0; i < 200000; ++i) {
            mgr.ExecuteDecoding();
            MvMovieDecoder* d = m->GetDecoder();
            if (!d || (!m->IsDecodingBusy() && (d->GetFlags() & (MvMovieDecoder::kFlag_StreamsReady |
                                                                 MvMovieDecoder::kFlag_Finished))))
                break;
            std::this_thread::yield();
        }
        ++gFrame;
        mgr.Update(1.0f / 30.0f);
    };
    for (int i = 0; i < 4; ++i) frame();
    ASSERT_TRUE(m->GetStateFlags() & MVMovie::kFlag_Playing);
    mgr.ReleaseMovieHandle(1);
    // The release is only noted: the movie stays in its slot, so the pointer m remains usable
    // while it shuts down.
    EXPECT_EQ(mgr.GetMovie(1), m);
    int frames = 0;
    while (mgr.GetMovie(1) && frames < 50) {
        // As long as the slot is occupied, the movie either still carries the release mark or has
        // already left playback.
        EXPECT_TRUE((m->GetStateFlags() & MVMovie::kFlag_Release) || !(m->GetStateFlags() & MVMovie::kFlag_Playing));
        frame();
        ++frames;
    }
    EXPECT_EQ(mgr.GetMovie(1), nullptr);
    EXPECT_GT(frames, 1);
}

TEST_F(MovieTest, HomeMenuBlocksTheDecodingThreadAndTheMovieResumes) {
    MVMovieMgr::SetNapFn(&NoNap);
    MVMovieMgr mgr;
    ASSERT_TRUE(mgr.Init());
    MVMovie* m = mgr.GetMovie(0);
    FakeMovieConfig config;
    // 120 pictures last 4 seconds, so the movie is still running when the 30 frames after the menu
    // are over. The setting has to come before Play.
    config.uiFrameCount = 120;
    platform::SetFakeMovieConfig(config);
    m->Play(Params("Fake"));
    // Bounded by a number of yields, and it asks once more at the end, so the caller learns
    // whether the condition was met or the bound ran out.
    auto waitFor = [&](auto done) {
        for (int i = 0; i < 200000 && !done(); ++i) std::this_thread::yield();
        return done();
    };
    // The manager's thread decodes here, so the main thread only moves the frame and yields to let
    // that thread get on.
    for (int i = 0; i < 2000 && !(m->GetStateFlags() & MVMovie::kFlag_Playing); ++i) {
        ++gFrame;
        mgr.Update(1.0f / 30.0f);
        for (int k = 0; k < 1000; ++k) std::this_thread::yield();
    }
    ASSERT_TRUE(m->GetStateFlags() & MVMovie::kFlag_Playing);
    mgr.EnterHomeMenu();
    // Both counts are read once EnterHomeMenu has returned, so any later growth happened while the
    // menu was open.
    const uint32_t passes = mgr.GetPassCount();
    const uint32_t converted = m->GetDecoder()->GetConvertedCount();
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    // Blocked on the first slot's lock: at most the pass under way completes.
    EXPECT_LE(mgr.GetPassCount(), passes + 1);
    EXPECT_EQ(m->GetDecoder()->GetConvertedCount(), converted);
    mgr.LeaveHomeMenu();
    // One pass may have been under way when the menu opened. Exceeding the old count by three
    // therefore needs passes that started after the menu closed.
    EXPECT_TRUE(waitFor([&] { return mgr.GetPassCount() > passes + 2; }));
    for (int i = 0; i < 30; ++i) {
        ++gFrame;
        mgr.Update(1.0f / 30.0f);
        waitFor([&] { return !m->IsDecodingBusy(); });
    }
    ASSERT_NE(m->GetDecoder(), nullptr);
    EXPECT_GT(m->GetDecoder()->GetConvertedCount(), converted);
}

TEST_F(MovieTest, IdleDecodingThreadSleepsUntilAMovieStarts) {
    MVMovieMgr mgr;
    // Read before Init starts the thread; read later, the thread's first pass might already be
    // counted and the wait below would run out.
    const uint32_t before = mgr.GetPassCount();
    ASSERT_TRUE(mgr.Init());
    auto waitFor = [&](auto done) {
        for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    // One pass finds no active movie; then the thread sleeps, however long nothing starts.
    ASSERT_TRUE(waitFor([&] { return mgr.GetPassCount() > before; }));
    const uint32_t idle = mgr.GetPassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(mgr.GetPassCount(), idle);
    // A started movie wakes it at the frame's update, and it decodes until the movie plays.
    MVMovie* m = mgr.GetMovie(0);
    m->Play(Params("Fake"));
    for (int i = 0; i < 2000 && !(m->GetStateFlags() & MVMovie::kFlag_Playing); ++i) {
        ++gFrame;
        mgr.Update(1.0f / 30.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(m->GetStateFlags() & MVMovie::kFlag_Playing);
    EXPECT_GT(mgr.GetPassCount(), idle);
}

// --- table ---

TEST_F(MovieTest, TableFirstVersionRecordPlaysWithDefaults) {
    MovieParams caller;
    // The fill makes unset fields recognisable: a first-version caller never wrote the later ones,
    // so any 0xAB pattern in the result means bytes were copied from beyond the size it stated.
    std::memset(static_cast<void*>(&caller), 0xAB, sizeof caller);
    caller.uiSize = MovieParams::kFirstVersionSize;
    std::snprintf(caller.szFileName, sizeof caller.szFileName, "Fake");
    caller.hOwner = 0x55;
    const MovieParams p = GLAPIMovieParams(caller);
    // The copy reports the size of the full record and not the caller's, since its later fields
    // have been filled with defaults.
    EXPECT_EQ(p.uiSize, 164u);
    EXPECT_STREQ(p.szFileName, "Fake");
    EXPECT_EQ(p.hOwner, 0x55u);
    EXPECT_EQ(p.iSoundtrackStream, -1);
    EXPECT_EQ(p.hTexture, 0xFFFFFFFFu);
    EXPECT_EQ(p.hSubtitle, 0xFFFFFFFFu);
    EXPECT_EQ(p.uiSubtitleArg, 0u);
    EXPECT_EQ(p.uiFlags, 0u);
    EXPECT_EQ(p.ucKept, 1);
    EXPECT_EQ(p.ucScreen, 0);
    EXPECT_EQ(p.fKept, 1.5f);
    // A size word larger than the record copies no more than the record.
    caller.uiSize = 4000;
    EXPECT_EQ(GLAPIMovieParams(caller).uiSize, 164u);

    MVMovieMgr mgr;
    // The table's functions find the manager through this pointer. It must be cleared before mgr
    // goes out of scope, or the next test would reach a destroyed manager.
    gpMovieMgr = &mgr;
    caller.uiSize = MovieParams::kFirstVersionSize;
    EXPECT_EQ(GLAPIMovie::PlayMovie(0, caller), 1);
    MVMovie* m = mgr.GetMovie(0);
    for (int i = 0; i < 6; ++i) Step(*m);
    EXPECT_TRUE(GLAPIMovie::IsMoviePlaying(0));
    EXPECT_EQ(m->GetParams().ucScreen, 0);
    EXPECT_EQ(m->GetParams().iSoundtrackStream, -1);
    GLAPIMovie::PauseMovie(0);
    Step(*m);
    EXPECT_TRUE(m->GetStateFlags() & MVMovie::kFlag_Paused);
    EXPECT_FALSE(GLAPIMovie::IsMoviePaused(0));
    EXPECT_GT(GLAPIMovie::GetMovieDuration(0), 0.0f);
    EXPECT_EQ(GLAPIMovie::GetAudioMovieDuration(0), 0.0f);
    gpMovieMgr = nullptr;
}

TEST_F(MovieTest, TableHandleEightSelectsNothing) {
    MVMovieMgr mgr;
    gpMovieMgr = &mgr;
    const MovieParams p = Params("Fake");
    // Handles run from 0 to 7, so 8 is the first one out of range. Queries answer false or 0, and
    // commands do nothing.
    EXPECT_FALSE(GLAPIMovie::IsMoviePlaying(8));
    EXPECT_EQ(GLAPIMovie::PlayMovie(8, p), 0);
    EXPECT_EQ(GLAPIMovie::PrepareMovie(8, p), 0);
    EXPECT_EQ(GLAPIMovie::PlayPreparedMovie(8), 0);
    EXPECT_EQ(GLAPIMovie::GetMovieTime(8), 0.0f);
    EXPECT_EQ(GLAPIMovie::GetMovieDuration(8), 0.0f);
    GLAPIMovie::StopMovie(8);
    GLAPIMovie::SetBackgroundVolume(8, 0.5f);
    // Slot 2 is a valid number without a movie in it, and is answered like a number out of range.
    EXPECT_EQ(GLAPIMovie::PlayMovie(2, p), 0) << "empty slot";
    EXPECT_EQ(GLAPIMovie::GetNewMovieHandle(), 1);
    EXPECT_EQ(GLAPIMovie::PlayMovie(1, p), 1);
    // This movie has had no update since PlayMovie, and its slot is empty right after the release;
    // a movie in playback keeps its slot until it has stopped.
    GLAPIMovie::ReleaseMovieHandle(1);
    EXPECT_EQ(mgr.GetMovie(1), nullptr);
    gpMovieMgr = nullptr;
    // With no manager set the answer is -1, the same as when all slots are taken.
    EXPECT_EQ(GLAPIMovie::GetNewMovieHandle(), -1);
}

}  // namespace

// --- frame clock ---

namespace {

// A clock that follows the frames: the decoding thread works in lock-step with them.
class FrameFollowingClock : public platform::ManualClock {
public:
    bool FollowsFrames() const override { return true; }
};

// What one frame showed: the messages so far, the pictures converted and the one shown.
struct FrameTrace {
    uint32_t frame;
    size_t messages;
    uint32_t converted;
    uint32_t flags;
    float time;
    // Compares the float time exactly on purpose: the runs have to agree bit for bit, not just
    // closely.
    bool operator==(const FrameTrace& o) const {
        return frame == o.frame && messages == o.messages && converted == o.converted && flags == o.flags &&
               time == o.time;
    }
};

}  // namespace

// The same scripted play and stop, run with the host loaded differently each time (busy threads,
// the main thread held back before the flip): the frames of the ready, started and ended
// messages and what each frame saw are the same in every run.
TEST_F(MovieTest, FrameClockStopEndsOnTheSameFrameHoweverBusyTheHost) {
    // Long enough that the stop at frame 40 comes well before the movie would end by itself.
    FakeMovieConfig config;
    config.uiFrameCount = 120;
    platform::SetFakeMovieConfig(config);
    FrameFollowingClock clock;
    // Installed before the first manager exists and removed after the last one is gone, as the
    // clock is a local of this test.
    platform::SetClock(&clock);
    struct Load {
        const char* name;
        int busyThreads;
        int mainDelayUs;  // the main thread's host delay before each flip
    } loads[] = {{"idle host", 0, 0}, {"two busy threads", 2, 0}, {"main thread slow", 0, 3000},
                 {"busy threads, main slow", 3, 1500}, {"busy threads, main fast", 4, 0}};
    std::vector<std::vector<Message>> messages;
    std::vector<std::vector<FrameTrace>> traces;
    for (const Load& load : loads) {
        SCOPED_TRACE(load.name);
        mMessages.clear();
        std::atomic<bool> stop{false};
        std::vector<std::thread> busy;
        for (int i = 0; i < load.busyThreads; ++i)
            busy.emplace_back([&stop] {
                // Volatile keeps the increments in the loop, so the thread really occupies a core
                // until stop is set.
                volatile uint64_t spin = 0;
                while (!stop.load()) spin = spin + 1;
            });
        std::vector<FrameTrace> trace;
        {
            // The inner scope destroys the manager, and its thread, while the load is still
            // running, so the shutdown is exercised under load as well.
            MVMovieMgr mgr;
            ASSERT_TRUE(mgr.Init());
            gpMovieMgr = &mgr;  // the flip's wait settles through it
            const int handle = mgr.AddNewMovie();
            ASSERT_GT(handle, 0);
            MVMovie* m = mgr.GetMovie(unsigned(handle));
            m->Prepare(Params("Fake"));
            // Every run starts from the same number, which makes the frames in messages and traces
            // comparable between runs.
            gFrame.store(1000);
            for (int frame = 0; frame < 120; ++frame) {
                ++gFrame;
                if (frame == 6) m->PlayPrepared();
                if (frame == 40) m->Stop();  // the script's skip
                mgr.Update(1.0f / 30.0f);
                // Falls between the update and the flip, where a slow main thread gives the
                // decoding thread extra time to run ahead.
                if (load.mainDelayUs) platform::HostSleepMicroseconds(load.mainDelayUs);
                m->MoviePreVSync(1.0f / 30.0f);
                MvMovieDecoder* d = m->GetDecoder();
                // Taken after the flip's hook, and without a decoder the count is recorded as 0,
                // so the frame on which the decoder disappears is compared too.
                trace.push_back({gFrame.load(), mMessages.size(), d ? d->GetConvertedCount() : 0u, m->GetStateFlags(),
                                 m->GetMovieTime()});
            }
            gpMovieMgr = nullptr;
        }
        stop.store(true);
        for (std::thread& t : busy) t.join();
        messages.push_back(mMessages);
        traces.push_back(trace);
    }
    platform::SetClock(nullptr);
    // The first run: ready, started, then the end a fixed number of frames after the stop.
    ASSERT_EQ(Ids(), std::vector<uint32_t>({kMsg_MovieReady, kMsg_MovieStarted, kMsg_MovieEnded}));
    // Frame index 40 runs with the counter at 1041, so the stop is asked for there and the end
    // message follows one frame later, at 1042.
    EXPECT_EQ(messages[0][2].frame, 1000u + 41u + 1u);
    // Run 0 is the reference. Ids() above read the list of the last run, and this loop ties that
    // run and the others to the first.
    for (size_t run = 1; run < messages.size(); ++run) {
        SCOPED_TRACE(loads[run].name);
        ASSERT_EQ(messages[run].size(), messages[0].size());
        for (size_t i = 0; i < messages[0].size(); ++i) {
            EXPECT_EQ(messages[run][i].message, messages[0][i].message);
            EXPECT_EQ(messages[run][i].frame, messages[0][i].frame) << "message " << messages[0][i].message;
        }
        EXPECT_TRUE(traces[run] == traces[0]);
    }
}
