// Cutscenes: the resource (resident part, chunk table, streamed chunks, audio sub-chunks), the
// sound tracks' queue and stream ring, the player, objects and manager.
#include <gtest/gtest.h>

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

int gRefreshes = 0;
void CountRefresh(RZCutScene*) { ++gRefreshes; }

// Counts refresh requests instead of queuing them while a test runs.
struct RefreshHook {
    RefreshHook() {
        gRefreshes = 0;
        RZCutScene::spfnQueueRefresh = CountRefresh;
    }
    ~RefreshHook() { RZCutScene::spfnQueueRefresh = saved; }
    void (*saved)(RZCutScene*) = RZCutScene::spfnQueueRefresh;
};

std::vector<uint8_t> Bytes(uint32_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (uint32_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

// Two objects over `chunks` one-second chunks, blocks of 16 + chunk bytes.
tools::CutsceneSpec Spec(uint32_t chunks, uint16_t tableVersion = 4) {
    tools::CutsceneSpec s;
    s.duration = float(chunks);
    s.tableVersion = tableVersion;
    s.objects = {{"Walker", "", "", "", 0.0f, float(chunks)}, {"Camera", "", "", "", 0.5f, float(chunks)}};
    for (uint32_t c = 0; c < chunks; ++c) {
        tools::CutsceneChunkSpec k;
        k.start = float(c);
        k.end = float(c + 1);
        k.blocks = {Bytes(16 + c, uint8_t(c)), Bytes(20 + c, uint8_t(100 + c))};
        s.chunks.push_back(k);
    }
    s.endPoses = {Bytes(8, 1), Bytes(12, 2)};
    return s;
}

// A resource loaded from a library and its streamed data kept in memory.
struct Loaded {
    test::TexResEnv env;
    std::vector<uint8_t> streamed;
    RZCutScene* res = nullptr;
    bool bodyOk = false;
    explicit Loaded(const tools::CutsceneSpec& s) : Loaded(tools::CutsceneBody(s), tools::CutsceneStreamed(s)) {}
    Loaded(const std::vector<uint8_t>& body, std::vector<uint8_t> data) : streamed(std::move(data)) {
        bodyOk = env.LoadOne(kCutSceneLib, "Intro", 1, body);
        res = env.Find<RZCutScene>(kRes_CutScene, "Intro");
    }
    bool LoadData() {
        BUMemStream s;
        s.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
        LDChunk c, first;
        if (!c.Read(s) || !c.ReadSub(first, s)) return false;
        return res->LoadDiscardableData(c, s, 0);
    }
    bool Refresh() {
        BUMemStream s;
        s.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
        return res->RefreshFrom(s, 0);
    }
    ~Loaded() {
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
        gRefreshes = 0;
        Loaded l(Spec(c.chunks, c.tableVersion));
        ASSERT_TRUE(l.bodyOk);
        ASSERT_NE(l.res, nullptr);
        EXPECT_EQ(l.res->GetObjectCount(), 2u);
        EXPECT_EQ(l.res->GetObject(0)->uiName, tools::CutsceneCrc("Walker"));
        EXPECT_FLOAT_EQ(l.res->GetObject(1)->fStart, 0.5f);
        ASSERT_TRUE(l.LoadData());
        ASSERT_EQ(l.res->GetChunkCount(), c.chunks);
        EXPECT_EQ(l.res->AudioInChunks(), c.tableVersion < 4);
        for (uint32_t i = 0; i < c.chunks; ++i) {
            EXPECT_FLOAT_EQ(l.res->GetChunk(i)->fStart, float(i));
            EXPECT_FLOAT_EQ(l.res->GetChunk(i)->fEnd, float(i + 1));
        }
        // Chunk 0 is resident and held by the resource; the others wait for requests.
        EXPECT_EQ(l.res->GetChunk(0)->uiState.load(), RZCutSceneChunk::kState_Loaded);
        EXPECT_EQ(l.res->GetStateFlags() & RZCutScene::kState_FirstChunkHold, RZCutScene::kState_FirstChunkHold);
        uint32_t size = 0;
        const uint8_t* d = l.res->GetAnimData(1, 0, &size);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(size, 20u);
        EXPECT_EQ(d[0], 100);
        EXPECT_EQ(l.res->GetAnimData(0, 1, &size), nullptr);
        ASSERT_TRUE(l.res->HasEndPoses());
        EXPECT_EQ(l.res->GetEndPose(1)->uiSize, 12u);
        // A request loads chunk 2 at the next refresh; its removal frees it.
        l.res->RequestChunk(2);
        EXPECT_EQ(gRefreshes, 1);
        ASSERT_TRUE(l.Refresh());
        d = l.res->GetAnimData(0, 2, &size);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(size, 18u);
        EXPECT_EQ(d[1], uint8_t(2 + 7));
        l.res->RemoveChunk(2);
        ASSERT_TRUE(l.Refresh());
        EXPECT_EQ(l.res->GetAnimData(0, 2, &size), nullptr);
        EXPECT_EQ(l.res->GetChunk(2)->uiState.load(), RZCutSceneChunk::kState_Unloaded);
        // Out-of-range requests are ignored.
        l.res->RequestChunk(c.chunks);
        l.res->RemoveChunk(99);
        EXPECT_EQ(gRefreshes, 2);
    }
}

TEST(RZCutScene, ZeroObjectsLoadNoChunks) {
    RefreshHook hook;
    tools::CutsceneSpec s = Spec(3);
    s.objects.clear();
    s.endPoses.clear();
    Loaded l(s);
    ASSERT_TRUE(l.bodyOk);
    ASSERT_TRUE(l.LoadData());
    EXPECT_EQ(l.res->GetChunkCount(), 0u);
    l.res->RequestChunk(0);
    EXPECT_EQ(gRefreshes, 0);
}

TEST(RZCutScene, FirstChunkHold) {
    RefreshHook hook;
    Loaded l(Spec(3));
    ASSERT_TRUE(l.LoadData());
    // The request takes over the resource's hold: the count stays 1.
    l.res->RequestChunk(0);
    EXPECT_EQ(l.res->GetChunk(0)->iRefs.load(), 1);
    EXPECT_EQ(l.res->GetStateFlags() & RZCutScene::kState_FirstChunkHold, 0u);
    EXPECT_EQ(gRefreshes, 0);
    l.res->RemoveChunk(0);
    EXPECT_EQ(l.res->GetChunk(0)->iRefs.load(), 0);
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
    tools::CutsceneSpec s = Spec(2);
    s.streamSizes = {4096};
    s.cues = {{0, 0, 0.5f, "Line", "", ""}, {0, 0xFFFFFFFFu, 1.0f, "Music", "", ""},
              {1, 0xFFFFFFFFu, 1.5f, "Bell", "", ""}};
    Loaded l(s);
    ASSERT_TRUE(l.bodyOk);
    EXPECT_EQ(l.res->GetDataTrackCount(), 3u);
    EXPECT_EQ(l.res->GetPlayCue(1)->uiTrack, 1u);
    EXPECT_EQ(l.res->GetPlayCue(2)->uiTrack, 2u);
    EXPECT_EQ(l.res->GetPlayCue(2)->uiFlags, 1u);
    EXPECT_EQ(l.res->GetStreamSize(0), 4096u);
    EXPECT_EQ(l.res->GetStreamSize(1), 0u);
    EXPECT_EQ(l.res->GetStreamSize(2), 0u);
    CutsceneSoundtrackParams p[6];
    for (uint32_t i = 0; i < 6; ++i) p[i].hCue = 100 + i;
    l.res->SetGameLogicSoundtracksParams(6, p);
    EXPECT_EQ(l.res->GetGameTrackCount(), 4u);
    EXPECT_EQ(l.res->GetGameTrack(3).hCue, 103u);
    ASSERT_TRUE(l.LoadData());
    l.res->InitSoundtracks();
    EXPECT_EQ(l.res->GetUsedTrackCount(), 7u);
    EXPECT_EQ(l.res->GetTrack(0)->GetFlags() & ANCutSceneSoundtrackBC::kFlag_Streaming, 1u);
    EXPECT_EQ(l.res->GetTrack(0)->GetNodeCount(), 2u);
    EXPECT_EQ(l.res->GetTrack(1)->GetFlags(), 0u);
    EXPECT_EQ(l.res->GetTrack(3)->GetQueuedCount(), 1u);
    EXPECT_EQ(l.res->GetTrack(6)->GetPending().hCue, 103u);
}

TEST(RZCutScene, VersionThreeHeader) {
    tools::CutsceneSpec s = Spec(2);
    s.headerVersion = 3;
    s.streamSizes = {0};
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
        tools::CutsceneSpec s = Spec(3, c.tableVersion);
        s.streamSizes = {4096};
        s.cues = {{0, 0, 1.2f, "Line", "", ""}};
        std::vector<uint8_t> payload = tools::CutscenePlayCuePayload(32000, 1, c.dataBytes, 32000, "Hello", 3);
        payload.resize(payload.size() - c.payloadCut);
        tools::CutsceneAudioSpec cue;
        cue.track = c.track;
        cue.cueIndex = c.cueIndex;
        cue.languageMask = c.languageMask;
        cue.bytes = payload;
        tools::CutsceneAudioSpec data;
        data.playCue = false;
        data.track = c.track;
        data.languageMask = c.languageMask;
        data.bytes = Bytes(c.dataBytes, 5);
        if (c.tableVersion >= 4) {
            // An audio-only chunk between the animated ones.
            tools::CutsceneChunkSpec a;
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
        l.res->InitSoundtracks();
        l.res->RequestChunk(1);
        EXPECT_EQ(l.Refresh(), c.ok);
        EXPECT_EQ(l.res->IsDamaged(), !c.ok);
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
    tools::CutsceneSpec bad = Spec(2);
    bad.streamSizes = {0};
    bad.cues = {{0, 3, 0.0f, "Line", "", ""}};
    std::vector<uint8_t> shortObjects = tools::CutsceneBody(Spec(2));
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
        EXPECT_EQ(l.res->GetObjectCount(), 0u);
        EXPECT_EQ(l.res->GetPlayCueCount(), 0u);
    }
}

TEST(RZCutScene, DamagedStreamedChunk) {
    RefreshHook hook;
    tools::CutsceneSpec s = Spec(3);
    Loaded l(s);
    // Chunk 2's first block header says another type: the chunk is refused.
    const std::vector<size_t> at = tools::CutsceneChunkPositions(s);
    l.streamed[at[2]] = 0x55;
    ASSERT_TRUE(l.LoadData());
    l.res->RequestChunk(1);
    l.res->RequestChunk(2);
    EXPECT_FALSE(l.Refresh());
    EXPECT_EQ(l.res->GetChunk(1)->uiState.load(), RZCutSceneChunk::kState_Loaded);
    EXPECT_EQ(l.res->GetChunk(2)->uiState.load(), RZCutSceneChunk::kState_Unloaded);
    EXPECT_TRUE(l.res->IsDamaged());
}
