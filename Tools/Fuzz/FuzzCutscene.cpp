// libFuzzer target: a cutscene resource. The first u32 is the length of the library body, the
// rest its streamed data chunk. An accepted body and data have every chunk requested and
// refreshed from the same bytes, then released; nothing may read outside the data and a refused
// part holds nothing. Each input builds and deletes its own resource.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANCutSceneSoundtrack.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZCutScene.h"
#include "Engine/Resources/RZResourceMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool sbReady = false;
    if (!sbReady) {
        gpResourceMgrPtr = new RZResourceMgr();
        gpResourceMgrPtr->Init();
        RZCutScene::StaticInit();
        RZCutScene::spfnQueueRefresh = nullptr;
        sbReady = true;
    }
    if (size < 4) return 0;
    uint32_t bodySize;
    std::memcpy(&bodySize, data, 4);
    data += 4;
    size -= 4;
    if (bodySize > size) bodySize = uint32_t(size);
    std::vector<uint8_t> body(12 + bodySize);
    const uint32_t words[3] = {1, 1, bodySize};
    std::memcpy(body.data(), words, 12);
    if (bodySize) std::memcpy(body.data() + 12, data, bodySize);
    std::vector<uint8_t> streamed(data + bodySize, data + size);
    RZCutScene* r = new RZCutScene(RZResource::kAnonymousCRC);
    BUMemStream bs;
    bs.Open(body.data(), uint32_t(body.size()), BUStream::kAcc_Read);
    LDChunk bc;
    if (bc.Read(bs) && r->Load(bc, bs)) {
        r->InitSoundtracks();
        BUMemStream s;
        s.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
        LDChunk c, first;
        if (c.Read(s) && c.ReadSub(first, s) && r->LoadDiscardableData(c, s, 0)) {
            for (uint32_t i = 0; i < r->GetChunkCount(); ++i) r->RequestChunk(i);
            BUMemStream again;
            again.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
            (void)r->RefreshFrom(again, 0);
            for (uint32_t a = 0; a <= r->GetAnimatedChunkCount(); ++a) {
                for (uint32_t o = 0; o < r->GetObjectCount(); ++o) {
                    uint32_t n = 0;
                    const uint8_t* p = r->GetAnimData(o, a, &n);
                    if (p && n) (void)*(volatile const uint8_t*)(p + n - 1);
                }
            }
            for (uint32_t t = 0; t < r->GetUsedTrackCount(); ++t) {
                ANCutSceneSoundtrack* tr = r->GetTrack(t);
                for (int f = 0; f < 8; ++f) (void)tr->Update(float(f) / 4.0f, 4);
                tr->Stop(true);
            }
            for (uint32_t i = 0; i < r->GetChunkCount(); ++i) r->RemoveChunk(i);
            BUMemStream last;
            last.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
            (void)r->RefreshFrom(last, 0);
            if (r->GetResidentBytes() != 0) __builtin_trap();
        } else if (r->GetChunkCount() != 0 && !r->GetChunk(0)) {
            __builtin_trap();
        }
        r->UnloadDiscardableData();
    }
    delete r;
    return 0;
}
