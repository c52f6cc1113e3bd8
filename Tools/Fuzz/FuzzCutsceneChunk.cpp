// libFuzzer target: one streamed chunk of a cutscene against a valid resident part. The first
// byte picks the sample's table version (bit 0: version 3, audio after each chunk's blocks); the
// rest replaces the sample's data from chunk 1 on. Every chunk is requested and refreshed, the
// sound tracks run for 2 s of frames, and everything is released. Each input builds and deletes
// its own resource.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANCutScene.h"
#include "Engine/Animation/ANCutSceneSoundtrack.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZCutScene.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/Lib/animwriter/CutsceneWriter.h"

namespace {

// Loads an intact generated cutscene, then plays it from a second stream whose bytes from chunk 1
// on come from the input, so damage arrives only after the resident part was accepted. The two
// samples, one for each setting of the version bit, are built on first use and shared by later
// inputs, which work on copies. Playback, teardown and a final check for leftover resident bytes
// follow in that order.
struct Sample {
    std::vector<uint8_t> body, streamed;
    size_t chunk1 = 0;
};

const Sample& GetSample(bool v3) {
    static Sample s[2];
    Sample& out = s[v3 ? 1 : 0];
    // An empty body marks a slot not built yet, so the writer runs once per version and process.
    if (out.body.empty()) {
        tools::CutsceneLayout layout = tools::CutsceneSampleLayout(4);
        if (v3) {
            layout.tableVersion = 3;
            // Chunk 2 takes over chunk 1's audio before chunk 1 is erased, and then moves down to
            // index 1. Erasing first would lose that audio.
            layout.chunks[2].audio = layout.chunks[1].audio;
            layout.chunks.erase(layout.chunks.begin() + 1);
        }
        std::vector<uint8_t> b = tools::CutsceneBody(layout);
        out.body.resize(12 + b.size());
        const uint32_t words[3] = {1, 1, uint32_t(b.size())};
        std::memcpy(out.body.data(), words, 12);
        std::memcpy(out.body.data() + 12, b.data(), b.size());
        out.streamed = tools::CutsceneStreamed(layout);
        out.chunk1 = tools::CutsceneChunkPositions(layout)[1];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool sbReady = false;
    if (!sbReady) {
        gpResourceMgrPtr = new RZResourceMgr();
        gpResourceMgrPtr->Init();
        RZCutScene::StaticInit();
        RZCutScene::spfnQueueRefresh = nullptr;
        ANCutScene::StaticInit();
        // Data requests do nothing here; the frame loop calls RefreshFrom itself.
        ANCutScene::spfnDataRequest = [](RZCutScene*, bool) {};
        sbReady = true;
    }
    if (size < 1) return 0;
    const Sample& sample = GetSample(data[0] & 1);
    ++data;
    --size;
    RZCutScene* r = new RZCutScene(RZResource::kAnonymousCRC);
    std::vector<uint8_t> body = sample.body;
    BUMemStream bs;
    bs.Open(body.data(), uint32_t(body.size()), BUStream::kAcc_Read);
    LDChunk bc;
    // The input has no part in these bytes yet, so a refusal here traps instead of counting as a
    // rejected input.
    if (!bc.Read(bs) || !r->Load(bc, bs)) __builtin_trap();
    r->InitSoundtracks();
    std::vector<uint8_t> valid = sample.streamed;
    BUMemStream s;
    s.Open(valid.data(), uint32_t(valid.size()), BUStream::kAcc_Read);
    LDChunk c, first;
    if (!c.Read(s) || !c.ReadSub(first, s) || !r->LoadDiscardableData(c, s, 0)) __builtin_trap();
    // The kept prefix matches what was just loaded. If chunk1 were 2048, 100 input bytes would
    // give 2148, the first of them at offset 2048.
    std::vector<uint8_t> mixed(sample.streamed.begin(), sample.streamed.begin() + long(sample.chunk1));
    mixed.insert(mixed.end(), data, data + size);
    r->SetFlags(RZResource::kFlag_DataPresent);
    // 2 s of play at 30 frames a second, the loader refreshing from the damaged bytes.
    ANCutScene* cut = new ANCutScene();
    CutscenePlayParams params;
    params.hResource = r->GetHandle();
    if (cut->Prepare(&params, 1)) {
        BUMemStream m;
        m.Open(mixed.data(), uint32_t(mixed.size()), BUStream::kAcc_Read);
        for (int f = 0; f < 60; ++f) {
            cut->UpdateSoundtracks(1.0f / 30.0f);
            cut->Update(1.0f / 30.0f);
            cut->PostUpdate();
            (void)r->RefreshFrom(m, 0);
            // Damaged data may keep the cutscene from getting this far, so the status is polled
            // each frame and play starts only once it is reached.
            if (cut->GetStatus() == kCutsceneStatus_Prepared) {
                CutscenePlayPreparedParams pp;
                cut->PlayPrepared(&pp);
            }
            for (ANCutSceneObject* o = cut->GetFirstObject(); o; o = o->pNext) {
                uint32_t n = 0;
                for (uint32_t a = 0; a <= o->AnimGetBufferCount(); ++a) {
                    const uint8_t* p = o->AnimGetData(n, a);
                    // The volatile read of the last byte can't be optimised away, so a sanitizer
                    // sees a length that overruns its buffer: n = 16 reads p[15].
                    if (p && n) (void)*(volatile const uint8_t*)(p + n - 1);
                }
            }
        }
    }
    // The player goes before the resource whose handle it was given.
    delete cut;
    for (uint32_t t = 0; t < r->GetUsedTrackCount(); ++t) r->GetTrack(t)->Stop(true);
    for (uint32_t i = 0; i < r->GetChunkCount(); ++i) r->RemoveChunk(i);
    BUMemStream last;
    last.Open(mixed.data(), uint32_t(mixed.size()), BUStream::kAcc_Read);
    (void)r->RefreshFrom(last, 0);
    // Checked only after the chunks are removed and one more refresh has run.
    if (r->GetResidentBytes() != 0) __builtin_trap();
    r->UnloadDiscardableData();
    delete r;
    return 0;
}
