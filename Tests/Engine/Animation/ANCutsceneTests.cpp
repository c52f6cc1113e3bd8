// Cutscenes: the resource (resident part, chunk table, streamed chunks, audio sub-chunks), the
// sound tracks' queue and stream ring, the player, objects and manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANCutSceneSoundtrack.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZCutScene.h"
#include "Engine/Resources/TexResTestEnv.h"
#include "Tools/Lib/animwriter/CutsceneWriter.h"

namespace {

constexpr uint32_t kCutSceneLib = 27;

// Refresh requests seen since the last reset. RefreshHook zeroes the count when it is built, and a
// test that runs several cases under one hook must zero it again for each case.
int gRefreshes = 0;
void CountRefresh(RZCutScene*) { ++gRefreshes; }

// Counts refresh requests instead of queuing them while a test runs.
struct RefreshHook {
    // The member initializer of saved runs before this body, although saved is declared below, so
    // the previous hook is already stored when CountRefresh takes its place. Moving that
    // assignment into the body after the hook is set would save CountRefresh itself, and the
    // destructor would then restore nothing.
    RefreshHook() {
        gRefreshes = 0;
        RZCutScene::spfnQueueRefresh = CountRefresh;
    }
    ~RefreshHook() { RZCutScene::spfnQueueRefresh = saved; }
    void (*saved)(RZCutScene*) = RZCutScene::spfnQueueRefresh;
};

// Builds a repeatable pattern: byte i is seed + 7 * i, wrapped to 8 bits. A test can therefore
// work out a byte of a loaded block by hand; Bytes(18, 2) starts 2, 9, 16.
std::vector<uint8_t> Bytes(uint32_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (uint32_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

// Two objects over `chunks` one-second chunks, blocks of 16 + chunk bytes.
tools::CutsceneLayout Layout(uint32_t chunks, uint16_t tableVersion = 4) {
    tools::CutsceneLayout s;
    s.duration = float(chunks);
    s.tableVersion = tableVersion;
    // The second object's part starts half a second late by default, so tests can tell a start at
    // the cutscene's beginning from one in the middle.
    s.objects = {{"Walker", "", "", "", 0.0f, float(chunks)}, {"Camera", "", "", "", 0.5f, float(chunks)}};
    for (uint32_t c = 0; c < chunks; ++c) {
        tools::CutsceneChunkLayout k;
        k.start = float(c);
        k.end = float(c + 1);
        // Sizes and first bytes differ by object and chunk, so a block taken from the wrong place
        // shows up. For chunk 2 the first object gets 18 bytes starting with 2, the second 22
        // bytes starting with 102. Some tests compute byte positions from these sizes and must
        // change with them.
        k.blocks = {Bytes(16 + c, uint8_t(c)), Bytes(20 + c, uint8_t(100 + c))};
        s.chunks.push_back(k);
    }
    s.endPoses = {Bytes(8, 1), Bytes(12, 2)};
    return s;
}

// A resource loaded from a library and its streamed data kept in memory.
struct Loaded {
    // The environment is declared first and so destroyed last, which keeps the resource alive
    // while the destructor below unloads its streamed data.
    test::TexResEnv env;
    std::vector<uint8_t> streamed;
    RZCutScene* res = nullptr;
    bool bodyOk = false;
    // Writes the layout in its two forms, the resident body and the streamed data, and passes them
    // to the constructor below. Tests of damaged input call that one directly with bytes of their
    // own.
    explicit Loaded(const tools::CutsceneLayout& s) : Loaded(tools::CutsceneBody(s), tools::CutsceneStreamed(s)) {}
    Loaded(const std::vector<uint8_t>& body, std::vector<uint8_t> data) : streamed(std::move(data)) {
        bodyOk = env.LoadOne(kCutSceneLib, "Intro", 1, body);
        res = env.Find<RZCutScene>(kRes_CutScene, "Intro");
    }
    // Does the first load of the streamed data: both the enclosing chunk header and its first
    // sub-chunk header are read before the resource gets the stream. Tests that damage the
    // streamed bytes for this step must do so before calling it.
    bool LoadData() {
        BUMemStream s;
        s.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
        LDChunk c, first;
        if (!c.Read(s) || !c.ReadSub(first, s)) return false;
        return res->LoadDiscardableData(c, s, 0);
    }
    // Plays the loader's part. The refresh hook merely counts, so requested chunks are neither
    // loaded nor freed until a test calls this. It opens a new stream over the whole data, and its
    // result is false when a chunk was refused.
    bool Refresh() {
        BUMemStream s;
        s.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
        return res->RefreshFrom(s, 0);
    }
    ~Loaded() {
        // The resource is null when the library did not load, and then there is nothing to unload.
        if (res) res->UnloadDiscardableData();
    }
};

}  // namespace

TEST(RZCutScene, ResidentAndChunkTable) {
    RefreshHook hook;
    struct Case {
        const char* name;
        uint16_t tableVersion;
        uint32_t chunks;
    };
    for (const Case& c : {Case{"version 4 table", 4, 3}, Case{"version 3 table derives start times", 3, 4}}) {
        SCOPED_TRACE(c.name);
        // One hook spans both cases, so the count from the first would otherwise carry over into
        // the expectations of the second.
        gRefreshes = 0;
        Loaded l(Layout(c.chunks, c.tableVersion));
        ASSERT_TRUE(l.bodyOk);
        ASSERT_NE(l.res, nullptr);
        EXPECT_EQ(l.res->GetObjectCount(), 2u);
        EXPECT_EQ(l.res->GetObject(0)->uiName, tools::CutsceneCrc("Walker"));
        EXPECT_FLOAT_EQ(l.res->GetObject(1)->fStart, 0.5f);
        ASSERT_TRUE(l.LoadData());
        ASSERT_EQ(l.res->GetChunkCount(), c.chunks);
        // Tables before version 4 keep the audio inside the animated chunks, while version 4 gives
        // it chunks of its own. AudioSubChunks builds its layouts by the same split.
        EXPECT_EQ(l.res->AudioInChunks(), c.tableVersion < 4);
        for (uint32_t i = 0; i < c.chunks; ++i) {
            EXPECT_FLOAT_EQ(l.res->GetChunk(i)->fStart, float(i));
            EXPECT_FLOAT_EQ(l.res->GetChunk(i)->fEnd, float(i + 1));
        }
        // Chunk 0 is resident and held by the resource; the others wait for requests.
        EXPECT_EQ(l.res->GetChunk(0)->uiState.load(), RZCutSceneChunk::kState_Loaded);
        EXPECT_EQ(l.res->GetStateFlags() & RZCutScene::kState_FirstChunkHold, RZCutScene::kState_FirstChunkHold);
        uint32_t size = 0;
        // The arguments are object, then chunk. The second object's block in chunk 0 has 20 + 0
        // bytes and starts with the seed 100 + 0.
        const uint8_t* d = l.res->GetAnimData(1, 0, &size);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(size, 20u);
        EXPECT_EQ(d[0], 100);
        // Chunk 1 has not been requested, so its data is absent even though its table entry was
        // checked above.
        EXPECT_EQ(l.res->GetAnimData(0, 1, &size), nullptr);
        ASSERT_TRUE(l.res->HasEndPoses());
        EXPECT_EQ(l.res->GetEndPose(1)->uiSize, 12u);
        // A request loads chunk 2 at the next refresh; its removal frees it.
        l.res->RequestChunk(2);
        // The first reference on chunk 2 takes its count from 0 to 1, and that crossing asks for
        // one refresh.
        EXPECT_EQ(gRefreshes, 1);
        ASSERT_TRUE(l.Refresh());
        d = l.res->GetAnimData(0, 2, &size);
        ASSERT_NE(d, nullptr);
        // The first object's block in chunk 2 has 16 + 2 bytes and was written with seed 2, so its
        // byte 1 is 2 + 7 = 9.
        EXPECT_EQ(size, 18u);
        EXPECT_EQ(d[1], uint8_t(2 + 7));
        l.res->RemoveChunk(2);
        ASSERT_TRUE(l.Refresh());
        EXPECT_EQ(l.res->GetAnimData(0, 2, &size), nullptr);
        EXPECT_EQ(l.res->GetChunk(2)->uiState.load(), RZCutSceneChunk::kState_Unloaded);
        // Out-of-range requests are ignored.
        l.res->RequestChunk(c.chunks);
        l.res->RemoveChunk(99);
        // The two are the request and the removal of chunk 2. The calls with indices beyond the
        // table added none.
        EXPECT_EQ(gRefreshes, 2);
    }
}

TEST(RZCutScene, ZeroObjectsLoadNoChunks) {
    RefreshHook hook;
    // The three chunks stay in the written data while the object and end-pose lists are emptied,
    // so the count of 0 below comes from the missing objects and not from missing chunks.
    tools::CutsceneLayout s = Layout(3);
    s.objects.clear();
    s.endPoses.clear();
    Loaded l(s);
    ASSERT_TRUE(l.bodyOk);
    ASSERT_TRUE(l.LoadData());
    EXPECT_EQ(l.res->GetChunkCount(), 0u);
    // With no chunk table, even index 0 is out of range, so the request is dropped without asking
    // for a refresh.
    l.res->RequestChunk(0);
    EXPECT_EQ(gRefreshes, 0);
}

TEST(RZCutScene, FirstChunkHold) {
    RefreshHook hook;
    Loaded l(Layout(3));
    ASSERT_TRUE(l.LoadData());
    // The request takes over the resource's hold: the count stays 1.
    l.res->RequestChunk(0);
    // The hold already counts as one reference. If the request added its own on top, the count
    // would be 2 and the single removal below would leave the chunk loaded.
    EXPECT_EQ(l.res->GetChunk(0)->iRefs.load(), 1);
    EXPECT_EQ(l.res->GetStateFlags() & RZCutScene::kState_FirstChunkHold, 0u);
    EXPECT_EQ(gRefreshes, 0);
    l.res->RemoveChunk(0);
    EXPECT_EQ(l.res->GetChunk(0)->iRefs.load(), 0);
    // The takeover asked for nothing because the count never crossed zero. This removal takes it
    // from 1 to 0 and so brings the first refresh request.
    EXPECT_EQ(gRefreshes, 1);
    ASSERT_TRUE(l.Refresh());
    EXPECT_EQ(l.res->GetChunk(0)->uiState.load(), RZCutSceneChunk::kState_Unloaded);
    // A further removal leaves the count at 0; a preload holds it again.
    l.res->RemoveChunk(0);
    EXPECT_EQ(l.res->GetChunk(0)->iRefs.load(), 0);
    l.res->PreloadFirstChunk();
    EXPECT_EQ(l.res->GetChunk(0)->iRefs.load(), 1);
    ASSERT_TRUE(l.Refresh());
    EXPECT_EQ(l.res->GetChunk(0)->uiState.load(), RZCutSceneChunk::kState_Loaded);
}

TEST(RZCutScene, TracksAndGameTracks) {
    RefreshHook hook;
    tools::CutsceneLayout s = Layout(2);
    s.streamSizes = {4096};
    // The first two cues carry flags 0 and the third flags 1. Only the first names a stream,
    // stream 0; all ones in that place means the cue uses none.
    s.cues = {{0, 0, 0.5f, "Line", "", ""}, {0, 0xFFFFFFFFu, 1.0f, "Music", "", ""},
              {1, 0xFFFFFFFFu, 1.5f, "Bell", "", ""}};
    Loaded l(s);
    ASSERT_TRUE(l.bodyOk);
    // One track comes from the single stream size, and the two cues without a stream get a track
    // each: 1 + 2 = 3. Their tracks are numbered after the streams, so the cues land on tracks 1
    // and 2, whose stream size is 0.
    EXPECT_EQ(l.res->GetDataTrackCount(), 3u);
    EXPECT_EQ(l.res->GetPlayCue(1)->uiTrack, 1u);
    EXPECT_EQ(l.res->GetPlayCue(2)->uiTrack, 2u);
    EXPECT_EQ(l.res->GetPlayCue(2)->uiFlags, 1u);
    EXPECT_EQ(l.res->GetStreamSize(0), 4096u);
    EXPECT_EQ(l.res->GetStreamSize(1), 0u);
    EXPECT_EQ(l.res->GetStreamSize(2), 0u);
    CutsceneSoundtrackParams p[6];
    // The handles 100 to 105 identify the game tracks. Six are offered and four are kept, so the
    // last one kept has handle 103.
    for (uint32_t i = 0; i < 6; ++i) p[i].hCue = 100 + i;
    l.res->SetGameLogicSoundtracksParams(6, p);
    EXPECT_EQ(l.res->GetGameTrackCount(), 4u);
    EXPECT_EQ(l.res->GetGameTrack(3).hCue, 103u);
    ASSERT_TRUE(l.LoadData());
    l.res->InitSoundtracks();
    // The game tracks follow the data tracks: 3 + 4 = 7. Track 3 is thus the first game track and
    // track 6 the fourth, whose pending cue is 103.
    EXPECT_EQ(l.res->GetUsedTrackCount(), 7u);
    EXPECT_EQ(l.res->GetTrack(0)->GetFlags() & ANCutSceneSoundtrackBC::kFlag_Streaming, 1u);
    EXPECT_EQ(l.res->GetTrack(0)->GetNodeCount(), 2u);
    EXPECT_EQ(l.res->GetTrack(1)->GetFlags(), 0u);
    EXPECT_EQ(l.res->GetTrack(3)->GetQueuedCount(), 1u);
    EXPECT_EQ(l.res->GetTrack(6)->GetPending().hCue, 103u);
}

TEST(RZCutScene, VersionThreeHeader) {
    tools::CutsceneLayout s = Layout(2);
    s.headerVersion = 3;
    s.streamSizes = {0};
    // The cue is given flags 7, yet a version 3 header reads back as flags 0, while the time of
    // 0.25 comes through unchanged.
    s.cues = {{7, 0, 0.25f, "Line", "", ""}};
    Loaded l(s);
    ASSERT_TRUE(l.bodyOk);
    ASSERT_EQ(l.res->GetPlayCueCount(), 1u);
    EXPECT_EQ(l.res->GetPlayCue(0)->uiFlags, 0u);
    EXPECT_FLOAT_EQ(l.res->GetPlayCue(0)->fTime, 0.25f);
}

// Streamed audio: a play-cue payload and its stream data reach the track; damaged sub-chunks are
// refused with the chunk.
TEST(RZCutScene, AudioSubChunks) {
    RefreshHook hook;
    struct Case {
        const char* name;
        uint16_t tableVersion;
        uint32_t track;       // of the sub-chunks
        uint32_t cueIndex;    // written index (all ones: found by the cursor)
        uint32_t payloadCut;  // bytes cut from the play-cue payload
        uint32_t dataBytes;   // stream data
        uint32_t languageMask;
        bool ok;
        // What track 0 holds after the refresh. In the oversized case (5000 bytes against a node
        // of 4096) one cue is still queued, because the play-cue comes before its data and was
        // accepted before the chunk was refused.
        uint32_t queued, ready;
    };
    const Case cases[] = {
        {"indexed play-cue and data", 4, 0, 0, 0, 1000, 0xFFFFFFFFu, true, 1, 1000},
        {"cue found by the cursor, version 3 table", 3, 0, 0xFFFFFFFFu, 0, 1000, 0xFFFFFFFFu, true, 1, 1000},
        {"another language is skipped", 4, 0, 0, 0, 1000, 0, true, 0, 0},
        {"track beyond the count", 4, 5, 0, 0, 1000, 0xFFFFFFFFu, false, 0, 0},
        {"play-cue index beyond the table", 4, 0, 9, 0, 1000, 0xFFFFFFFFu, false, 0, 0},
        {"payload shorter than its header", 4, 0, 0, 100, 1000, 0xFFFFFFFFu, false, 0, 0},
        {"stream data larger than the node", 4, 0, 0, 0, 5000, 0xFFFFFFFFu, false, 1, 0},
        {"empty stream data", 4, 0, 0, 0, 0, 0xFFFFFFFFu, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::CutsceneLayout s = Layout(3, c.tableVersion);
        s.streamSizes = {4096};
        s.cues = {{0, 0, 1.2f, "Line", "", ""}};
        // The third argument is the byte count the cue announces for its stream, kept equal to the
        // data really sent. The payload is shortened afterwards, so the damaged case still has the
        // field values of a good one.
        std::vector<uint8_t> payload = tools::CutscenePlayCuePayload(32000, 1, c.dataBytes, 32000, "Hello", 3);
        payload.resize(payload.size() - c.payloadCut);
        tools::CutsceneAudioLayout cue;
        cue.track = c.track;
        cue.cueIndex = c.cueIndex;
        cue.languageMask = c.languageMask;
        cue.bytes = payload;
        tools::CutsceneAudioLayout data;
        data.playCue = false;
        data.track = c.track;
        data.languageMask = c.languageMask;
        data.bytes = Bytes(c.dataBytes, 5);
        if (c.tableVersion >= 4) {
            // An audio-only chunk between the animated ones.
            tools::CutsceneChunkLayout a;
            // Inserting at position 1 shifts the later animated chunks by one, so chunk 1 is the
            // one with audio in both table versions and the request below needs no case of its
            // own.
            a.start = 1.0f;
            a.end = 2.0f;
            a.animated = false;
            a.audio = {cue, data};
            s.chunks.insert(s.chunks.begin() + 1, a);
        } else {
            s.chunks[1].audio = {cue, data};
        }
        Loaded l(s);
        ASSERT_TRUE(l.bodyOk);
        ASSERT_TRUE(l.LoadData());
        // The tracks must be set up before chunk 1 arrives, since loading that chunk queues its
        // cue and stores its data on track 0.
        l.res->InitSoundtracks();
        l.res->RequestChunk(1);
        EXPECT_EQ(l.Refresh(), c.ok);
        EXPECT_EQ(l.res->IsDamaged(), !c.ok);
        // A refused chunk ends up unloaded as a whole, although its animation or an earlier
        // sub-chunk may have been readable.
        EXPECT_EQ(l.res->GetChunk(1)->uiState.load(),
                  c.ok ? RZCutSceneChunk::kState_Loaded : RZCutSceneChunk::kState_Unloaded);
        ANCutSceneSoundtrack* t = l.res->GetTrack(0);
        EXPECT_EQ(t->GetQueuedCount(), c.queued);
        EXPECT_EQ(t->GetReadyBytes(), c.ready);
    }
}

TEST(RZCutScene, DamagedResidentData) {
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
    };
    tools::CutsceneLayout bad = Layout(2);
    bad.streamSizes = {0};
    // The cue names stream 3 while the layout has a single one, so the damage lies in a reference
    // and not in the length of the data.
    bad.cues = {{0, 3, 0.0f, "Line", "", ""}};
    std::vector<uint8_t> shortObjects = tools::CutsceneBody(Layout(2));
    shortObjects.resize(shortObjects.size() - 4);
    const Case cases[] = {
        {"play-cue on a track beyond the count", tools::CutsceneBody(bad)},
        {"object table cut short", shortObjects},
        {"no header", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l(c.body, {});
        ASSERT_NE(l.res, nullptr);
        // The first case has a good object table and the second has no cues at all, so the zero
        // objects in the first case show that one damaged part empties the whole resident data.
        // The resource itself is still found.
        EXPECT_EQ(l.res->GetObjectCount(), 0u);
        EXPECT_EQ(l.res->GetPlayCueCount(), 0u);
    }
}

TEST(RZCutScene, DamagedStreamedChunk) {
    RefreshHook hook;
    tools::CutsceneLayout s = Layout(3);
    Loaded l(s);
    // Chunk 2's first block header says another type: the chunk is refused.
    const std::vector<size_t> at = tools::CutsceneChunkPositions(s);
    // The written copy is changed after the resident part has loaded. The first load still
    // succeeds because it brings in chunk 0 and does not reach the data of chunk 2.
    l.streamed[at[2]] = 0x55;
    ASSERT_TRUE(l.LoadData());
    l.res->RequestChunk(1);
    l.res->RequestChunk(2);
    // One refresh handles both requests. Its result is false because of chunk 2, but chunk 1 is
    // loaded all the same, so a refused chunk does not undo a good one.
    EXPECT_FALSE(l.Refresh());
    EXPECT_EQ(l.res->GetChunk(1)->uiState.load(), RZCutSceneChunk::kState_Loaded);
    EXPECT_EQ(l.res->GetChunk(2)->uiState.load(), RZCutSceneChunk::kState_Unloaded);
    EXPECT_TRUE(l.res->IsDamaged());
}

// A key block whose size word runs into the next chunk is refused: in the first chunk the data
// fails to load, in a streamed chunk that chunk stays unloaded and the resource damaged.
TEST(RZCutScene, BlockRunningIntoTheNextChunk) {
    RefreshHook hook;
    tools::CutsceneLayout s = Layout(3);
    const std::vector<size_t> at = tools::CutsceneChunkPositions(s);
    // Adds one to the size word at the given position. The word may lie at any byte offset, so it
    // is copied out and back with memcpy instead of being read through a pointer cast.
    auto grow = [](std::vector<uint8_t>& b, size_t sizeWord) {
        uint32_t v = 0;
        std::memcpy(&v, &b[sizeWord], 4);
        ++v;
        std::memcpy(&b[sizeWord], &v, 4);
    };
    {
        SCOPED_TRACE("first chunk");
        Loaded l(s);
        // Chunk 0 ends where chunk 1 begins, at at[1]. Going back 20 data bytes and a 12-byte
        // block header reaches the start of that header, whose size word sits at offset 8. The
        // size becomes 21, one byte into chunk 1.
        grow(l.streamed, at[1] - 20 - 12 + 8);  // chunk 0's last block: 20 bytes
        EXPECT_FALSE(l.LoadData());
        EXPECT_TRUE(l.res->IsDamaged());
    }
    {
        SCOPED_TRACE("streamed chunk");
        Loaded l(s);
        // The same steps back from chunk 2's start, with 20 + 1 data bytes for the second object
        // in chunk 1; the size becomes 22. Chunk 0 is untouched, so the first load must succeed
        // here.
        grow(l.streamed, at[2] - 21 - 12 + 8);  // chunk 1's last block: 21 bytes
        ASSERT_TRUE(l.LoadData());
        l.res->RequestChunk(1);
        EXPECT_FALSE(l.Refresh());
        EXPECT_EQ(l.res->GetChunk(1)->uiState.load(), RZCutSceneChunk::kState_Unloaded);
        EXPECT_TRUE(l.res->IsDamaged());
    }
}

// A chunk that starts past the end of the data has not arrived: it stays requested and unloaded
// without damage, and loads from a later refresh over the whole data. A refresh with no count
// crossing zero since the last one touches nothing.
TEST(RZCutScene, ChunkPastTheEndOfTheDataWaits) {
    RefreshHook hook;
    tools::CutsceneLayout s = Layout(4);
    Loaded l(s);
    const std::vector<size_t> at = tools::CutsceneChunkPositions(s);
    ASSERT_TRUE(l.LoadData());
    l.res->RequestChunk(2);
    l.res->RequestChunk(3);
    BUMemStream part;
    // The stream is cut exactly where chunk 3 begins, so chunks 0 to 2 are complete and chunk 3
    // has no bytes at all. A cut inside chunk 3 would be another case.
    part.Open(l.streamed.data(), uint32_t(at[3]), BUStream::kAcc_Read);
    EXPECT_TRUE(l.res->RefreshFrom(part, 0));
    EXPECT_EQ(l.res->GetChunk(2)->uiState.load(), RZCutSceneChunk::kState_Loaded);
    EXPECT_EQ(l.res->GetChunk(3)->uiState.load(), RZCutSceneChunk::kState_Unloaded);
    // The reference outlives the refresh that found no data. That is why the next refresh, over
    // the whole data, loads chunk 3 without a new request.
    EXPECT_EQ(l.res->GetChunk(3)->iRefs.load(), 1);
    EXPECT_FALSE(l.res->IsDamaged());
    EXPECT_TRUE(l.Refresh());
    EXPECT_EQ(l.res->GetChunk(3)->uiState.load(), RZCutSceneChunk::kState_Loaded);
    const uint64_t resident = l.res->GetResidentBytes();
    EXPECT_TRUE(l.Refresh());
    EXPECT_EQ(l.res->GetResidentBytes(), resident);
    l.res->RemoveChunk(2);
    EXPECT_TRUE(l.Refresh());
    EXPECT_EQ(l.res->GetChunk(2)->uiState.load(), RZCutSceneChunk::kState_Unloaded);
    EXPECT_LT(l.res->GetResidentBytes(), resident);
}

// ---- player, objects, manager ----

#include "Engine/Animation/ANCutScene.h"
#include "Engine/Animation/ANCutsceneMgr.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Support/LogRecorder.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Support/LogicTestEnv.h"

namespace {

// One message to the owner as Deliver saw it. The object stays all ones for messages that are
// neither an object's start nor its stop.
struct Sent {
    uint32_t id;
    GameObjHandle object;  // 116 / 117
    CutsceneHandle cutscene;
};
std::vector<Sent> gSent;
// The object put into the start messages in place of the cutscene's own; all ones means no
// replacement. UseTestHooks resets it, so a test must set it after building its CutEnv.
GameObjHandle gSubstitute = 0xFFFFFFFFu;
// Whether the owner answers the prepared message by asking to play. When false, the cutscene stays
// prepared until PlayPrepared is called.
bool gPlayNow = true;

// Stands in for the owning object. It records the messages in order and answers two of them by
// writing into the payload: a start message can get another object, and a prepared message gets
// its fifth word set to 1, which starts the play. The start is recorded after the replacement, so
// the record holds the object really used.
int Deliver(GameObjHandle, uint32_t id, void* payload, uint32_t, bool) {
    uint32_t* w = static_cast<uint32_t*>(payload);
    Sent s{id, 0xFFFFFFFFu, w[3]};
    if (id == kMsg_CutsceneObjStart) {
        auto* m = static_cast<CutSceneObjectStart_MsgData*>(payload);
        if (gSubstitute != 0xFFFFFFFFu) m->hObject = gSubstitute;
        s.object = m->hObject;
    }
    // The object is read from the message and not from gSubstitute, so a stop that names the
    // substitute proves that the cutscene kept the answer given at the start.
    if (id == kMsg_CutsceneObjStop) s.object = static_cast<CutSceneObjectStop_MsgData*>(payload)->hObject;
    if (id == kMsg_CutscenePrepared && gPlayNow) w[4] = 1;
    gSent.push_back(s);
    return 1;
}
GameObjHandle Owner(GameObjHandle h) { return h == 0xFFFFFFFFu || h == 0x80000006u ? 0xFFFFFFFFu : h; }
// Small handles such as the 100 and 101 used here resolve to themselves, and anything from 0x10000
// up counts as no object.
GameObjHandle Object(GameObjHandle h) { return h < 0x10000 ? h : 0xFFFFFFFFu; }
void NoData(RZCutScene*, bool) {}

// The recording hooks, with the given object resolver; the records emptied.
void UseTestHooks(GameObjHandle (*object)(GameObjHandle)) {
    gSent.clear();
    gSubstitute = 0xFFFFFFFFu;
    gPlayNow = true;
    ANCutScene::spfnDeliver = Deliver;
    ANCutScene::spfnResolveOwner = Owner;
    ANCutScene::spfnResolveObject = object;
    ANCutScene::spfnDataRequest = NoData;
}

size_t Count(uint32_t id) {
    size_t n = 0;
    for (const Sent& s : gSent) n += s.id == id;
    return n;
}

// A cutscene of `chunks` one-second chunks whose two objects (handles 100, 101) have animations;
// the second starts at `secondStart`.
tools::CutsceneLayout PlayerLayout(uint32_t chunks, float secondStart = 0.5f, float firstEnd = -1.0f) {
    tools::CutsceneLayout s = Layout(chunks);
    s.objects[0].anim = "WalkerCut";
    s.objects[1].anim = "CameraCut";
    s.objects[1].start = secondStart;
    // A negative end keeps the one from Layout, which is the cutscene's full length.
    if (firstEnd >= 0.0f) s.objects[0].end = firstEnd;
    return s;
}

// The resource loaded and marked present, a manager, and hooks recording the owner's messages.
struct CutEnv {
    // The order of the members matters when the environment goes: the destructor body deletes the
    // manager, then the resource unloads its data, and the counting refresh hook is taken out
    // last.
    RefreshHook hook;
    Loaded l;
    ANCutsceneMgr* mgr = nullptr;
    uint32_t top = 0;
    explicit CutEnv(const tools::CutsceneLayout& s) : l(s) {
        UseTestHooks(Object);
        EXPECT_TRUE(l.LoadData());
        l.res->SetFlags(RZResource::kFlag_DataPresent);
        for (uint32_t i = 0; i < l.res->GetObjectCount(); ++i) l.res->GetObject(i)->hObject = 100 + i;
        MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
        // The work buffer belongs to the thread and can still be set up from an earlier test, so
        // it is initialized only when it has no size.
        if (td->mWorkBuffer.GetSize() == 0) EXPECT_TRUE(td->mWorkBuffer.Init(256 * 1024));
        // Taken before the manager exists, so the destructor can tell whether the manager and its
        // cutscenes gave back all the scratch memory they took.
        top = td->mWorkBuffer.GetTop();
        mgr = new ANCutsceneMgr();
        gpCutsceneMgrPtr = mgr;
    }
    ~CutEnv() {
        delete mgr;
        gpCutsceneMgrPtr = nullptr;
        EXPECT_EQ(MTThreadMgr::GetCurrentThreadData()->mWorkBuffer.GetTop(), top) << "scratch given back";
        saved.Restore();
    }
    // The owner is a plain number that Owner passes through; no game object stands behind it.
    CutscenePlayParams Params(GameObjHandle owner = 7) {
        CutscenePlayParams p;
        p.hResource = l.res->GetHandle();
        p.hOwner = owner;
        return p;
    }
    // One frame: the pass, then the loader's refresh when `load`.
    void Frame(float dt, bool load = true) {
        // The loader's turn comes after both halves of the pass, so a chunk requested in this
        // frame can be used in the next one at the earliest. With load false, requested chunks
        // keep waiting.
        mgr->Update(dt);
        mgr->PostUpdate();
        if (load) l.Refresh();
    }
    ANCutScene* Cut(CutsceneHandle h) { return mgr->Find(h); }
    struct Saved {
        decltype(ANCutScene::spfnDeliver) deliver = ANCutScene::spfnDeliver;
        decltype(ANCutScene::spfnResolveOwner) owner = ANCutScene::spfnResolveOwner;
        decltype(ANCutScene::spfnResolveObject) object = ANCutScene::spfnResolveObject;
        decltype(ANCutScene::spfnDataRequest) data = ANCutScene::spfnDataRequest;
        void Restore() {
            ANCutScene::spfnDeliver = deliver;
            ANCutScene::spfnResolveOwner = owner;
            ANCutScene::spfnResolveObject = object;
            ANCutScene::spfnDataRequest = data;
        }
    } saved;
};

// Prepares and runs frames until the cutscene plays (at most 5 frames).
CutsceneHandle StartPlaying(CutEnv& e, CutscenePlayParams p) {
    const CutsceneHandle h = e.mgr->Prepare(&p);
    // Steps of 0.0001 s add at most 0.0005 s over five frames, which stays inside the 1e-3
    // tolerance of the clock checks that follow. The loop also ends when the handle finds no
    // cutscene, so callers check the status themselves.
    for (int i = 0; i < 5 && e.Cut(h) && e.Cut(h)->GetStatus() != kCutsceneStatus_Playing; ++i) e.Frame(0.0001f);
    return h;
}

}  // namespace

TEST(ANCutScene, PlaysToTheEndAndHandsBack) {
    CutEnv e(PlayerLayout(4));
    CutscenePlayParams p = e.Params();
    const CutsceneHandle h = StartPlaying(e, p);
    ASSERT_NE(e.Cut(h), nullptr);
    ASSERT_EQ(e.Cut(h)->GetStatus(), kCutsceneStatus_Playing);
    ASSERT_FALSE(gSent.empty());
    EXPECT_EQ(gSent[0].id, kMsg_CutscenePrepared);
    // The window covers 2.5 s ahead; chunks behind the clock are released.
    EXPECT_TRUE(e.Cut(h)->IsRequested(2));
    for (int f = 0; f < 25; ++f) e.Frame(0.1f);
    ASSERT_NE(e.Cut(h), nullptr);
    // After 25 steps of 0.1 the clock is at 2.5. Chunks 0 and 1 end at 1.0 and 2.0 and lie behind
    // it, while chunk 3 starts at 3.0, inside the window that reaches 5.0.
    EXPECT_NEAR(e.Cut(h)->GetTime(), 2.5f, 1e-3f);
    EXPECT_FALSE(e.Cut(h)->IsRequested(0));
    EXPECT_FALSE(e.Cut(h)->IsRequested(1));
    EXPECT_TRUE(e.Cut(h)->IsRequested(3));
    EXPECT_EQ(e.l.res->GetChunk(0)->uiState.load(), RZCutSceneChunk::kState_Unloaded);
    EXPECT_EQ(Count(kMsg_CutsceneObjStart), 2u);
    EXPECT_EQ(Count(kMsg_CutsceneAllLoaded), 1u);
    for (int f = 0; f < 30 && e.Cut(h); ++f) e.Frame(0.1f);
    EXPECT_EQ(e.Cut(h), nullptr) << "deleted once done";
    EXPECT_EQ(Count(kMsg_CutsceneObjStop), 2u);
    EXPECT_EQ(Count(kMsg_CutsceneEnd), 1u);
    EXPECT_EQ(Count(kMsg_CutsceneReleased), 1u);
    // 117 comes before 22, 22 before 143.
    size_t stop = 0, end = 0, rel = 0;
    // Later matches overwrite earlier ones, so stop ends up at the second of the two object stops.
    // The comparison below therefore says that both objects were stopped before the end message.
    for (size_t i = 0; i < gSent.size(); ++i) {
        if (gSent[i].id == kMsg_CutsceneObjStop) stop = i;
        if (gSent[i].id == kMsg_CutsceneEnd) end = i;
        if (gSent[i].id == kMsg_CutsceneReleased) rel = i;
    }
    EXPECT_LT(stop, end);
    EXPECT_LT(end, rel);
    // This covers chunk 0 too: the play's request took over the resource's own hold, so releasing
    // the request leaves nothing behind.
    EXPECT_EQ(e.l.res->GetResidentBytes(), 0u) << "every chunk released";
}

TEST(ANCutScene, MissingChunkHoldsTheClock) {
    CutEnv e(PlayerLayout(6));
    // The start-up frames do run the loader, and the 2.5 s window at time 0 reaches chunks 0, 1
    // and 2. That is why the clock can run to 3.0 after the loader stops.
    const CutsceneHandle h = StartPlaying(e, e.Params());
    ASSERT_EQ(e.Cut(h)->GetStatus(), kCutsceneStatus_Playing);
    // The loader stops: chunk 3 is requested but never arrives.
    for (int f = 0; f < 40; ++f) e.Frame(0.1f, false);
    EXPECT_FLOAT_EQ(e.Cut(h)->GetTime(), 3.0f) << "the time stops at chunk 2's end";
    // The 40 steps add up to 4 s, so the cutscene stands still for about ten frames, yet the owner
    // hears of the stall once and not in each frame.
    EXPECT_EQ(Count(kMsg_CutsceneLoading), 1u);
    EXPECT_EQ(Count(kMsg_CutsceneLoaded), 0u);
    // Read while the clock still stands, because the check after the resuming frame compares
    // against the time carried until then.
    const float carry = e.Cut(h)->GetCarry();
    EXPECT_GT(carry, 0.0f);
    e.l.Refresh();
    e.Frame(0.1f);
    EXPECT_EQ(Count(kMsg_CutsceneLoaded), 1u);
    EXPECT_NEAR(e.Cut(h)->GetTime(), 3.0f + carry, 1e-4f) << "the carried time catches up";
    for (int f = 0; f < 5; ++f) e.Frame(0.1f);
    EXPECT_EQ(Count(kMsg_CutsceneLoading), 1u);
    EXPECT_EQ(Count(kMsg_CutsceneLoaded), 1u);
}

TEST(ANCutScene, DamagedChunkStopsCleanly) {
    tools::CutsceneLayout s = PlayerLayout(6);
    CutEnv e(s);
    // Chunk 4 starts at 4.0 s and enters the window when the clock is near 1.5 s. The 30 frames
    // below cover 3 s, so the cutscene has to end because of the refused chunk and not by reaching
    // it.
    e.l.streamed[tools::CutsceneChunkPositions(s)[4]] = 0x55;
    const CutsceneHandle h = StartPlaying(e, e.Params());
    for (int f = 0; f < 30 && e.Cut(h); ++f) e.Frame(0.1f);
    EXPECT_EQ(e.Cut(h), nullptr);
    EXPECT_EQ(Count(kMsg_CutsceneObjStop), 2u);
    EXPECT_EQ(Count(kMsg_CutsceneEnd), 1u);
    EXPECT_EQ(Count(kMsg_CutsceneReleased), 1u);
}

TEST(ANCutScene, DelayedSkip) {
    CutEnv e(PlayerLayout(6));
    const CutsceneHandle h = StartPlaying(e, e.Params());
    CutsceneSkipParams sp;
    sp.hCutscene = h;
    sp.fDelay = 1.5f;
    e.mgr->Skip(&sp);
    for (int f = 0; f < 14; ++f) e.Frame(0.1f);
    ASSERT_NE(e.Cut(h), nullptr);
    EXPECT_EQ(e.Cut(h)->GetStatus(), kCutsceneStatus_Playing) << "1.4 s of steps";
    // The fifteenth step completes the delay of 1.5 s. PostUpdate is held back so that the skipped
    // status and the jump to the duration of 6 s can be seen before the objects are stopped.
    e.mgr->Update(0.1f);
    EXPECT_EQ(e.Cut(h)->GetStatus(), kCutsceneStatus_Skipped);
    EXPECT_FLOAT_EQ(e.Cut(h)->GetTime(), 6.0f);
    e.mgr->PostUpdate();
    EXPECT_EQ(Count(kMsg_CutsceneObjStop), 2u);
    EXPECT_EQ(Count(kMsg_CutsceneEnd), 1u);
}

// A skip before the second object's part began still ends the cutscene (both objects done).
TEST(ANCutScene, SkipFinishesUnstartedObjects) {
    CutEnv e(PlayerLayout(6, 4.0f));
    const CutsceneHandle h = StartPlaying(e, e.Params());
    // Half a second in, the first object is playing and the second, due at 4.0 s, is still
    // waiting.
    for (int f = 0; f < 5; ++f) e.Frame(0.1f);
    EXPECT_EQ(Count(kMsg_CutsceneObjStart), 1u);
    CutsceneSkipParams sp;
    sp.hCutscene = h;
    e.mgr->Skip(&sp);
    for (int f = 0; f < 10 && e.Cut(h); ++f) e.Frame(0.1f);
    EXPECT_EQ(Count(kMsg_CutsceneObjStart), 1u);
    // Stops pair with starts: the object that never began gets neither message, but it counts as
    // done, otherwise the cutscene would never send its end.
    EXPECT_EQ(Count(kMsg_CutsceneObjStop), 1u);
    EXPECT_EQ(Count(kMsg_CutsceneEnd), 1u);
    EXPECT_EQ(Count(kMsg_CutsceneReleased), 1u);
    EXPECT_EQ(e.Cut(h), nullptr);
}

TEST(ANCutScene, PauseBits) {
    CutEnv e(PlayerLayout(4));
    const CutsceneHandle h = StartPlaying(e, e.Params());
    e.Frame(0.1f);
    const float t = e.Cut(h)->GetTime();
    e.mgr->Pause(h, true, 1);
    e.mgr->Pause(h, true, 2);
    // Two separate bits hold the pause. Clearing bit 1 leaves bit 2 set, so the cutscene stays
    // paused until that one is cleared as well.
    e.mgr->Pause(h, false, 1);
    EXPECT_EQ(e.Cut(h)->GetStatus(), kCutsceneStatus_Paused);
    e.Frame(0.1f);
    EXPECT_FLOAT_EQ(e.Cut(h)->GetTime(), t) << "the clock holds while paused";
    e.mgr->Pause(h, false, 2);
    EXPECT_EQ(e.Cut(h)->GetStatus(), kCutsceneStatus_Playing);
}

TEST(ANCutSceneObject, Parts) {
    struct Case {
        const char* name;
        float secondStart, firstEnd, dt;
        GameObjHandle substitute;
    };
    const Case cases[] = {
        {"end beyond the duration stops at the duration", 0.5f, 10.0f, 0.25f, 0xFFFFFFFFu},
        {"an early end stops the part there", 0.5f, 1.0f, 0.25f, 0xFFFFFFFFu},
        {"first frame own step", 0.55f, -1.0f, 0.3f, 0xFFFFFFFFu},
        {"substituted object", 0.5f, -1.0f, 0.25f, 555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutEnv e(PlayerLayout(4, c.secondStart, c.firstEnd));
        // Set after the environment, whose constructor clears it, and before the start, because
        // the first object gets its start message while StartPlaying runs.
        gSubstitute = c.substitute;
        const CutsceneHandle h = StartPlaying(e, e.Params());
        ANCutScene* cut = e.Cut(h);
        ASSERT_NE(cut, nullptr);
        ANCutSceneObject* second = nullptr;  // newest first: object 1 heads the list
        for (ANCutSceneObject* o = cut->GetFirstObject(); o; o = o->pNext) {
            if (o->GetIndex() == 1) second = o;
        }
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->Pause(true), 0) << "pausing a waiting object does nothing";
        EXPECT_EQ(second->GetState(), ANCutSceneObject::kState_Waiting);
        float stopTime = -1.0f;
        for (int f = 0; f < 30 && e.Cut(h); ++f) {
            // The two halves of the frame are called separately, so the object's step can be read
            // after the clock has moved and before the stop messages go out.
            e.mgr->Update(c.dt);
            if (second->GetState() == ANCutSceneObject::kState_Playing && second->GetOwnStep() > 0.0f) {
                // The step is measured from the start of the part, not from the last frame. With a
                // start at 0.55 and steps of 0.3, the clock reaches about 0.6 in the second frame,
                // so the object moves by about 0.05 and not by 0.3.
                EXPECT_NEAR(second->GetOwnStep(), cut->GetTime() - c.secondStart, 1e-5f);
            }
            const GameObjHandle first = c.substitute != 0xFFFFFFFFu ? c.substitute : 100;
            const size_t before = gSent.size();
            // The time is taken before PostUpdate because that call can delete the cutscene, after
            // which cut must not be used. The loop condition looks the handle up again for the
            // same reason.
            const float t = cut->GetTime();
            e.mgr->PostUpdate();
            for (size_t i = before; i < gSent.size(); ++i) {
                if (gSent[i].id == kMsg_CutsceneObjStop && gSent[i].object == first && stopTime < 0.0f) stopTime = t;
            }
            e.l.Refresh();
        }
        // An end of 10 is cut to the duration of 4, an end of 1 stands, and a negative one means
        // the full 4. The stop is seen in the first frame at or past that time, hence the
        // allowance of one step.
        const float expected = c.firstEnd >= 0.0f && c.firstEnd < 4.0f ? c.firstEnd : 4.0f;
        EXPECT_GE(stopTime, expected);
        EXPECT_LT(stopTime, expected + c.dt);
        if (c.substitute != 0xFFFFFFFFu) {
            size_t named = 0;
            for (const Sent& s : gSent) named += s.id == kMsg_CutsceneObjStop && s.object == c.substitute;
            // Both objects received the substitute at their start, so both stops name it.
            EXPECT_EQ(named, 2u) << "117 names the substitute";
        }
    }
}

TEST(ANCutsceneMgr, StopDuringThePass) {
    CutEnv e(PlayerLayout(4));
    const CutsceneHandle h = StartPlaying(e, e.Params());
    e.Frame(0.1f);
    e.mgr->Update(0.1f);
    CutsceneStopParams sp;
    sp.hCutscene = h;
    e.mgr->Stop(sp);
    // Between Update and PostUpdate a request is kept for later, so the cutscene goes on playing
    // and no end message is sent. The time of 0.2 shows that this frame's step had already been
    // taken.
    EXPECT_EQ(e.Cut(h)->GetStatus(), kCutsceneStatus_Playing) << "recorded, not applied";
    EXPECT_NEAR(e.mgr->GetTime(h), 0.2f, 1e-3f);
    EXPECT_EQ(Count(kMsg_CutsceneEnd), 0u);
    e.mgr->PostUpdate();
    EXPECT_EQ(Count(kMsg_CutsceneEnd), 1u);
    EXPECT_EQ(e.mgr->GetActiveCount(), 0u);
}

TEST(ANCutsceneMgr, HandlesPauseAllAndScratch) {
    CutEnv e(PlayerLayout(4));
    std::vector<CutsceneHandle> hs;
    CutscenePlayParams p = e.Params();
    // All 32 cutscenes use the same resource and fill the manager, so the next request has to
    // fail.
    for (int i = 0; i < 32; ++i) hs.push_back(e.mgr->Prepare(&p));
    for (CutsceneHandle h : hs) EXPECT_NE(h, kInvalidCutsceneHandle);
    EXPECT_EQ(e.mgr->Prepare(&p), kInvalidCutsceneHandle) << "33rd";
    // Stop one: its handle goes stale even though the slot is reused.
    CutsceneStopParams sp;
    sp.hCutscene = hs[3];
    e.mgr->Stop(sp);
    // The frames let the stopped cutscene be removed, which frees its slot for the request below.
    for (int f = 0; f < 3; ++f) e.Frame(0.01f);
    EXPECT_EQ(e.Cut(hs[3]), nullptr);
    const CutsceneHandle again = e.mgr->Prepare(&p);
    EXPECT_NE(again, kInvalidCutsceneHandle);
    // The upper 16 bits name the slot and the lower ones change with each reuse shown here. That
    // difference keeps the old handle from finding the new cutscene in the same slot.
    EXPECT_EQ(again >> 16, hs[3] >> 16);
    EXPECT_NE(again, hs[3]);
    EXPECT_EQ(e.Cut(hs[3]), nullptr);
    EXPECT_FALSE(e.mgr->IsPrepared(hs[3]));
    // A stale handle gets the neutral speed 1 as its answer, not an error value.
    EXPECT_FLOAT_EQ(e.mgr->GetSpeed(hs[3]), 1.0f);
    for (int f = 0; f < 3; ++f) e.Frame(0.01f);
    // PauseAll then resume one.
    e.mgr->PauseAll(true, 2);
    // The bit has to match the one given to PauseAll; clearing bit 1 here would leave this
    // cutscene paused.
    e.mgr->Pause(hs[0], false, 2);
    EXPECT_EQ(e.Cut(hs[0])->GetStatus(), kCutsceneStatus_Playing);
    EXPECT_EQ(e.Cut(hs[1])->GetStatus(), kCutsceneStatus_Paused);
    // Update(0) takes nothing; PostUpdate then leaves the scratch as it was.
    const uint32_t top = MTThreadMgr::GetCurrentThreadData()->mWorkBuffer.GetTop();
    e.mgr->Update(0.0f);
    e.mgr->PostUpdate();
    EXPECT_EQ(MTThreadMgr::GetCurrentThreadData()->mWorkBuffer.GetTop(), top);
    EXPECT_EQ(e.mgr->GetStack().OperationCheck(), 0);
}

// Records from game code are read by their type's size: a size word larger (or smaller) than the
// type, or another type's tag, is refused with one line, whether the request is applied at once
// or recorded during the pass. (The records are locals of their own size: the sanitizer build
// catches any read past them.)
namespace {

// A caller's record for the cutscene: its own tag unless another is given, the size word given.
template <class R>
R Record(CutsceneHandle h, uint32_t tag, uint32_t size) {
    R p;
    p.hCutscene = h;
    // Zero keeps the tag that the record type sets for itself. The size word is overwritten in all
    // cases, so the rows must give the right size for records that should pass.
    if (tag) p.uiTag = tag;
    p.uiSize = size;
    return p;
}

}  // namespace

TEST(ANCutsceneMgr, RecordsAreCheckedByTagAndSize) {
    enum Kind { kSkip, kPlayPrepared, kStop };
    struct Row {
        const char* name;
        Kind kind;
        uint32_t tag;  // 0: the type's own
        uint32_t size;
        bool refused;
    };
    // The accepted rows show that all three record types have size 16. The refused rows differ
    // from them in one point at a time, either the size or the tag.
    const Row rows[] = {
        {"skip, size 3072", kSkip, 0, 3072, true},
        {"skip, size 12", kSkip, 0, 12, true},
        {"skip, stop's tag", kSkip, 0xE6F60008u, 16, true},
        {"skip, its own record", kSkip, 0, 16, false},
        {"play-prepared, size 3072", kPlayPrepared, 0, 3072, true},
        {"play-prepared, its own record", kPlayPrepared, 0, 16, false},
        {"stop, size 3072", kStop, 0, 3072, true},
        {"stop, skip's tag", kStop, 0xE6F60002u, 16, true},
        {"stop, its own record", kStop, 0, 16, false},
    };
    for (const Row& r : rows) {
        for (bool duringPass : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (duringPass ? ", during the pass" : ", at once"));
            CutEnv e(PlayerLayout(4));
            CutscenePlayParams pp = e.Params();
            // A play-prepared request needs a cutscene that is prepared and not yet playing, so
            // for that kind the owner must not start it. StartPlaying then runs its five frames
            // and leaves it prepared.
            gPlayNow = r.kind != kPlayPrepared;
            const CutsceneHandle h = StartPlaying(e, pp);
            ASSERT_NE(e.Cut(h), nullptr);
            if (r.kind == kPlayPrepared) ASSERT_EQ(e.Cut(h)->GetStatus(), kCutsceneStatus_Prepared);
            // Created after the start-up frames, so it counts lines from the request under test
            // alone.
            test::LogRecorder log({"cutscene"});
            // This opens the pass, so the request below is recorded and is carried out by the
            // PostUpdate that follows it.
            if (duringPass) e.mgr->Update(0.01f);
            switch (r.kind) {
                case kSkip: {
                    CutsceneSkipParams p = Record<CutsceneSkipParams>(h, r.tag, r.size);
                    e.mgr->Skip(&p);
                    break;
                }
                case kPlayPrepared: {
                    CutscenePlayPreparedParams p = Record<CutscenePlayPreparedParams>(h, r.tag, r.size);
                    (void)e.mgr->PlayPrepared(&p);
                    break;
                }
                case kStop: e.mgr->Stop(Record<CutsceneStopParams>(h, r.tag, r.size)); break;
            }
            if (duringPass) e.mgr->PostUpdate();
            EXPECT_EQ(log.Count("record refused"), r.refused ? 1 : 0);
            ANCutScene* c = e.Cut(h);
            switch (r.kind) {
                case kSkip:
                    ASSERT_NE(c, nullptr);
                    // An accepted skip shows in the status after the next Update. The check comes
                    // before PostUpdate, which can finish the skipped cutscene and delete what c
                    // points to.
                    e.mgr->Update(0.01f);
                    EXPECT_EQ(c->GetStatus() == kCutsceneStatus_Skipped, !r.refused);
                    e.mgr->PostUpdate();
                    break;
                case kPlayPrepared:
                    ASSERT_NE(c, nullptr);
                    EXPECT_EQ(c->GetStatus() == kCutsceneStatus_Prepared, r.refused);
                    break;
                case kStop:
                    // An accepted stop may have removed the cutscene already, so this case counts
                    // the active ones and leaves c alone.
                    EXPECT_EQ(e.mgr->GetActiveCount(), r.refused ? 1u : 0u);
                    break;
            }
        }
    }
}

// The pose blend-out: the saved pose's weight goes 1 -> 0 along 1 - (3 - 2t)t^2.
TEST(ANCutSceneObject, PoseBlendOutWeight) {
    struct Row {
        // At t = 0.25 the curve gives (3 - 0.5) * 0.0625 = 0.15625, leaving a weight of 0.84375.
        // Values outside 0 to 1 are held at the ends: -0.5 still gives 1 and 2 gives 0.
        float t, weight;
    } rows[] = {{-0.5f, 1.0f}, {0.0f, 1.0f}, {0.25f, 0.84375f}, {0.5f, 0.5f}, {0.75f, 0.15625f}, {1.0f, 0.0f},
                {2.0f, 0.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t);
        EXPECT_NEAR(ANCutSceneObject::PoseBlendOutWeight(r.t), r.weight, 1e-6f);
    }
}

namespace {

// Unlike Object it sets no upper limit, because the test below plays real game objects and uses
// the handles they were given.
GameObjHandle AnyObject(GameObjHandle h) { return h == 0xFFFFFFFFu || h == 0x80000006u ? 0xFFFFFFFFu : h; }

}  // namespace

// A body on an object the cutscene plays: its activation state is saved and set to the start
// message's (4 by default) when the part starts, and restored when the part ends, whether the
// cutscene plays to its end or is skipped.
TEST(ANCutSceneObject, BodyStateSavedSetAndRestored) {
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skipped" : "played to the end");
        test::LogicTestEnv env;
        RefreshHook hook;
        const tools::CutsceneLayout layout = PlayerLayout(3);
        tools::PakStreamedEntry entry;
        entry.name = "Intro";
        entry.bodyVersion = 1;
        entry.body = tools::CutsceneBody(layout);
        tools::PakWriter w;
        tools::WriteStreamedLibrary(w, kCutSceneLib, {entry});
        ASSERT_TRUE(env.Packages().LoadChunkBytes(w.Data(), 3));
        RZResource* found = env.Packages().Resources().GetResourceByCRC(kRes_CutScene, tools::PakCrc("Intro"));
        ASSERT_NE(found, nullptr);
        // Gives back the reference that came with the lookup. The package environment still holds
        // the resource, so the pointer stays good for the rest of the test.
        found->Release();
        RZCutScene* res = static_cast<RZCutScene*>(found);
        std::vector<uint8_t> streamed = tools::CutsceneStreamed(layout);
        {
            BUMemStream st;
            st.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
            LDChunk c, first;
            ASSERT_TRUE(c.Read(st) && c.ReadSub(first, st) && res->LoadDiscardableData(c, st, 0));
        }
        res->SetFlags(RZResource::kFlag_DataPresent);
        GOGameObj* objs[2] = {env.MakeObject("Walker", ""), env.MakeObject("Camera", "")};
        PSRigidBodyGO* bodies[2];
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_NE(objs[i], nullptr);
            res->GetObject(i)->hObject = objs[i]->GetHandle();
            bodies[i] = new PSRigidBodyGO;
            bodies[i]->GetColModel().AddBox(BUVector3(0.5f, 0.5f, 0.5f), BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
            objs[i]->SetPhysic(bodies[i]);
            // The two bodies begin in different states, so setting both to one fixed value at the
            // end would not pass as restoring them.
            bodies[i]->OverrideActivationState(i == 0 ? kPSActivationState_Active : kPSActivationState_Sleeping);
        }
        // Must be built before UseTestHooks replaces the hooks, since it copies them when it is
        // constructed.
        CutEnv::Saved saved;
        UseTestHooks(AnyObject);
        MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
        if (td->mWorkBuffer.GetSize() == 0) ASSERT_TRUE(td->mWorkBuffer.Init(256 * 1024));
        test::LogRecorder log({"cutscene"});
        auto* mgr = new ANCutsceneMgr();
        gpCutsceneMgrPtr = mgr;
        auto frame = [&](float dt) {
            mgr->Update(dt);
            mgr->PostUpdate();
            BUMemStream st;
            st.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
            res->RefreshFrom(st, 0);
        };
        CutscenePlayParams p;
        p.hResource = res->GetHandle();
        p.hOwner = 7;
        const CutsceneHandle h = mgr->Prepare(&p);
        // Ten steps bring the clock to about 1 s, past the second object's start at 0.5, so both
        // bodies have been changed by then.
        for (int f = 0; f < 10; ++f) frame(0.1f);
        ASSERT_NE(mgr->Find(h), nullptr);
        EXPECT_EQ(bodies[0]->GetActivationState(), kPSActivationState_Disabled);
        EXPECT_EQ(bodies[1]->GetActivationState(), kPSActivationState_Disabled);
        EXPECT_EQ(log.Count("body state 0 set to 4"), 1);
        EXPECT_EQ(log.Count("body state 1 set to 4"), 1);
        if (skip) {
            CutsceneSkipParams sp;
            sp.hCutscene = h;
            mgr->Skip(&sp);
        }
        // Without a skip about 2 s remain, or some 20 frames; 40 leave room for the closing
        // frames. The loop ends as soon as the cutscene is gone.
        for (int f = 0; f < 40 && mgr->Find(h); ++f) frame(0.1f);
        EXPECT_EQ(mgr->Find(h), nullptr);
        EXPECT_EQ(bodies[0]->GetActivationState(), kPSActivationState_Active) << "restored";
        EXPECT_EQ(bodies[1]->GetActivationState(), kPSActivationState_Sleeping) << "restored";
        EXPECT_EQ(log.Count("body state restored"), 2);
        // The manager goes while the test hooks and the streamed data are still in place, the same
        // order that CutEnv keeps.
        delete mgr;
        gpCutsceneMgrPtr = nullptr;
        saved.Restore();
        res->UnloadDiscardableData();
        for (GOGameObj* o : objs) o->SetPhysic(nullptr);
    }
}

// ---- sound tracks ----

namespace {

// Makes a cue by hand. The payload is copied into an array from new[], which the returned record
// carries by pointer. The default handle stands for a usable sound; passing kInvalidResourceHandle
// gives a cue that fails to prepare.
ANPlayCueInfos Cue(float time, uint32_t id, ResourceHandle cue = 5, std::vector<uint8_t> payload = {}) {
    ANPlayCueInfos c;
    c.fTime = time;
    c.hCue = cue;
    c.uiIdentifier = id;
    if (!payload.empty()) {
        c.pPayload = new uint8_t[payload.size()];
        std::memcpy(c.pPayload, payload.data(), payload.size());
        c.uiPayloadSize = uint32_t(payload.size());
    }
    return c;
}

// Sends the track a run of filler bytes for the cue with this identifier, as a loaded chunk would.
// The result is false when the track refuses them.
bool Feed(ANCutSceneSoundtrack& t, uint32_t bytes, uint32_t id) {
    std::vector<uint8_t> data(bytes, 9);
    BUMemStream s;
    s.Open(data.data(), uint32_t(data.size()), BUStream::kAcc_Read);
    return t.LoadChunk(s, bytes, id, 0.0f);
}

}  // namespace

TEST(ANCutSceneSoundtrack, QueueAndTrigger) {
    ANCutSceneSoundtrack t;
    t.QueueNextCue(Cue(1.0f, 11));
    t.QueueNextCue(Cue(2.0f, 12));
    EXPECT_EQ(t.GetQueuedCount(), 2u);
    t.Update(0.0f, kCutsceneStatus_Playing);
    EXPECT_EQ(t.Next().uiIdentifier, 11u);
    // Update moves one cue out of the queue to be the next one. Cue 12 stays queued until cue 11
    // has triggered and left that place free.
    EXPECT_EQ(t.GetQueuedCount(), 1u) << "the second waits for the first to move on";
    t.Update(0.5f, kCutsceneStatus_Playing);
    EXPECT_EQ(t.GetQueuedCount(), 1u);
    // Without a measured advance the cue triggers 1/30 s early.
    t.Update(0.95f, kCutsceneStatus_Playing);
    EXPECT_EQ(t.GetTriggeredCount(), 0u);
    t.Update(0.97f, kCutsceneStatus_Playing);
    // The trigger point is 1 - 1/30, about 0.967, so 0.95 is too early and 0.97 is past it.
    EXPECT_EQ(t.GetTriggeredCount(), 1u);
    EXPECT_EQ(t.Current().uiIdentifier, 11u);
    t.Update(1.0f, kCutsceneStatus_Playing);
    EXPECT_EQ(t.Next().uiIdentifier, 12u);
    EXPECT_EQ(t.GetQueuedCount(), 0u);
}

TEST(ANCutSceneSoundtrack, StreamRingAndFailedCue) {
    ANCutSceneSoundtrack t;
    t.Init(4096);
    ASSERT_EQ(t.GetNodeCount(), 2u);
    // A cue that cannot be prepared: its data is skipped while its count falls.
    t.QueueNextCue(Cue(0.5f, 21, kInvalidResourceHandle, tools::CutscenePlayCuePayload(8000, 1, 6000, 32000, "")));
    t.Update(0.0f, kCutsceneStatus_Playing);
    ASSERT_EQ(t.Next().uiFailed & 1, 1u);
    EXPECT_EQ(t.Next().uiBytesLeft, 6000u);
    EXPECT_TRUE(Feed(t, 4000, 21));
    // 6000 - 4000 = 2000: the count falls although nothing is stored. The track can thus tell
    // where the failed cue's data ends.
    EXPECT_EQ(t.Next().uiBytesLeft, 2000u);
    EXPECT_EQ(t.GetReadyBytes(), 0u);
    EXPECT_FALSE(Feed(t, 5000, 21)) << "larger than a node";
    // Data of a good cue fills the ring, growing it when full, and is fed in 8,192-byte blocks.
    ANCutSceneSoundtrack g;
    g.Init(4096);
    g.QueueNextCue(Cue(0.5f, 31, 5, tools::CutscenePlayCuePayload(16000, 1, 12000, 32000, "Hi")));
    g.Update(0.0f, kCutsceneStatus_Playing);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Feed(g, 4000, 31));
    // Each run of 4000 bytes takes one node of 4096. The two nodes from Init are full after the
    // second, so the third makes the ring grow to three.
    EXPECT_EQ(g.GetNodeCount(), 3u);
    EXPECT_EQ(g.GetReadyBytes(), 12000u);
    g.Update(0.5f, kCutsceneStatus_Playing);
    EXPECT_EQ(g.GetTriggeredCount(), 1u);
    EXPECT_EQ(g.Current().uiSubtitleLength, 2u);
    EXPECT_EQ(g.GetFedBytes(), 8000u) << "two blocks at the trigger, each one node";
    g.Update(0.6f, kCutsceneStatus_Playing);
    // The trigger fed 8000 of the 12000 bytes; this update hands over the remaining 4000.
    EXPECT_EQ(g.Current().uiBytesLeft, 0u);
    // Everything submitted: a stop without cut lets the sound end; with cut it ends at once.
    g.Stop(false);
    EXPECT_TRUE(g.HasPreviousCue());
    EXPECT_EQ(g.GetReadyBytes(), 0u);
    EXPECT_EQ(g.GetNodeCount(), 3u) << "the ring keeps its nodes";
    g.Stop(true);
    EXPECT_FALSE(g.HasPreviousCue());
}

// ---- the facade table ----

#include "Engine/GameLogic/GLAPICutscene.h"

TEST(GLAPICutscene, ResourceEntries) {
    CutEnv e(PlayerLayout(3));
    const ResourceHandle r = e.l.res->GetHandle();
    // The entries look the resource up by handle, and the count taken here shows whether they gave
    // back what they took.
    const int refs = e.l.res->GetRefCount();
    EXPECT_FLOAT_EQ(GLAPICutscene::GetDuration(r), 3.0f);
    EXPECT_EQ(GLAPICutscene::GetObjCount(r), 2u);
    EXPECT_EQ(GLAPICutscene::GetObjByIndex(r, 1), 101u);
    // An index equal to the count is the first one out of range and gives all ones, the value for
    // no object.
    EXPECT_EQ(GLAPICutscene::GetObjByIndex(r, GLAPICutscene::GetObjCount(r)), 0xFFFFFFFFu);
    EXPECT_EQ(e.l.res->GetRefCount(), refs) << "references balanced";
    EXPECT_EQ(GLAPICutscene::GetObjCount(0xFFFFFFFFu), 0u);
    // A resource of another type answers nothing.
    ASSERT_TRUE(e.l.env.LoadOne(22, "Blob", 1, tools::BinaryDataBody(8)));
    RZResource* blob = e.l.env.Find<RZResource>(kRes_BinaryData, "Blob");
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(GLAPICutscene::GetObjCount(blob->GetHandle()), 0u);
    EXPECT_FLOAT_EQ(GLAPICutscene::GetDuration(blob->GetHandle()), 0.0f);
    EXPECT_EQ(GLAPICutscene::GetObjByIndex(blob->GetHandle(), 0), 0xFFFFFFFFu);
}

TEST(GLAPICutscene, ControlEntries) {
    CutEnv e(PlayerLayout(4));
    CutscenePlayParams p = e.Params();
    const CutsceneHandle h = GLAPICutscene::Prepare(p);
    ASSERT_NE(h, kInvalidCutsceneHandle);
    for (int i = 0; i < 5 && e.Cut(h)->GetStatus() != kCutsceneStatus_Playing; ++i) e.Frame(0.0001f);
    ASSERT_EQ(e.Cut(h)->GetStatus(), kCutsceneStatus_Playing);
    // Deprecated pause sets bit 1: resuming bit 2 leaves it paused.
    GLAPICutscene::Pause_deprecated(h, true);
    GLAPICutscene::Pause(h, false, 2);
    EXPECT_EQ(e.Cut(h)->GetStatus(), kCutsceneStatus_Paused);
    GLAPICutscene::Pause(h, false, 1);
    GLAPICutscene::SetSpeed(h, 2.0f);
    EXPECT_FLOAT_EQ(GLAPICutscene::GetSpeed(h), 2.0f);
    e.Frame(0.1f);
    // One step of 0.1 s at speed 2 moves the clock by 0.2 s.
    EXPECT_NEAR(GLAPICutscene::GetTime(h), 0.2f, 1e-3f);
    // StopNew with the cut flag: the cutscene ends with its sound cut.
    CutsceneStopParams sp;
    sp.hCutscene = h;
    sp.ucCutSound = 1;
    GLAPICutscene::StopNew(sp);
    // No pass is running, so the stop is applied at once and the end message is already there. The
    // released message is checked after a few more frames.
    EXPECT_EQ(Count(kMsg_CutsceneEnd), 1u);
    for (int f = 0; f < 3; ++f) e.Frame(0.1f);
    EXPECT_EQ(Count(kMsg_CutsceneReleased), 1u);
    EXPECT_FLOAT_EQ(GLAPICutscene::GetSpeed(h), 1.0f) << "stale handle";
    EXPECT_FALSE(GLAPICutscene::IsPrepared(h));
}

// Audio sub-chunks of another language are skipped whole: only the French line and its data.
TEST(RZCutScene, LanguageMask) {
    RefreshHook hook;
    Loaded l(tools::CutsceneSampleLayout(4));
    ASSERT_TRUE(l.bodyOk);
    ASSERT_TRUE(l.LoadData());
    l.res->InitSoundtracks();
    // Set before the request, because the mask is applied while a chunk's audio sub-chunks are
    // being loaded.
    l.res->SetLanguageMask(2);
    l.res->RequestChunk(1);
    ASSERT_TRUE(l.Refresh());
    ANCutSceneSoundtrack* t = l.res->GetTrack(0);
    ASSERT_EQ(t->GetQueuedCount(), 1u);
    const ANPlayCueInfos& cue = t->GetPending();
    // Stops the test if the payload is too short, since the next line reads its bytes 212 to 219
    // directly.
    ASSERT_GE(cue.uiPayloadSize, ANCutSceneSoundtrackBC::kPayloadHeaderBytes + 8 + 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cue.pPayload) + 212, 8), "La-bas !");
    // Just the chosen line's data is counted; bytes from another language would make the sum
    // larger.
    EXPECT_EQ(t->GetReadyBytes(), 3000u);
}
