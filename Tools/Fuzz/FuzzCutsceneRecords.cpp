// libFuzzer target: the cutscene facade's caller-built records (skip, play-prepared, stop). The
// first byte picks the record kind (mod 3) and whether the request arrives during the cutscene
// pass (bit 2, recorded and replayed) or at once; the rest fills the record itself, tag and size
// words included, zero-padded to the record's type size. A record is a local of exactly its
// type's size, so the sanitizer build reports any read past it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Engine/Animation/ANCutsceneMgr.h"
#include "Engine/GameLogic/GLAPICutscene.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"

namespace {

template <class R>
R Fill(const uint8_t* data, size_t size) {
    R r;
    uint8_t bytes[sizeof(R)] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    std::memcpy(&r.uiTag, bytes, 4);
    std::memcpy(&r.uiSize, bytes + 4, 4);
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + 8, bytes + 8, sizeof(R) - 8);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ANCutsceneMgr* spMgr = nullptr;
    if (!spMgr) {
        MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
        if (td && td->mWorkBuffer.GetSize() == 0) (void)td->mWorkBuffer.Init(256 * 1024);
        spMgr = new ANCutsceneMgr();
        gpCutsceneMgrPtr = spMgr;
    }
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    const bool duringPass = (mode & 4) != 0;
    if (duringPass) spMgr->Update(1.0f / 30.0f);
    switch (mode % 3) {
        case 0: {
            const CutsceneSkipParams r = Fill<CutsceneSkipParams>(data, size);
            GLAPICutscene::Skip(r);
            break;
        }
        case 1: {
            const CutscenePlayPreparedParams r = Fill<CutscenePlayPreparedParams>(data, size);
            (void)GLAPICutscene::PlayPrepared(r);
            break;
        }
        default: {
            const CutsceneStopParams r = Fill<CutsceneStopParams>(data, size);
            GLAPICutscene::StopNew(r);
            break;
        }
    }
    if (duringPass) spMgr->PostUpdate();
    return 0;
}
