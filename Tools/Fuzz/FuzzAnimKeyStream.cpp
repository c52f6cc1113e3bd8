// libFuzzer target: bytes decoded as a key stream against a 12-bone skeleton map (bones 0-11,
// others unmapped) with four morph slots, read in steps to a few target times and evaluated
// into a pose buffer. The read position never passes the end of the data; a damaged stream
// stops the reading.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Animation/Jobs/ANJobsKF.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<ANBoneKF> bones(16);
    for (ANBoneKF& b : bones) b.Reset();
    std::vector<ANMorphKF> morphs(4);
    uint8_t map[16], morphMap[4] = {0, 1, 255, 3};
    for (uint8_t i = 0; i < 16; ++i) map[i] = i < 12 ? i : 255;
    ANSphereKF sphere;
    const ANBufferSizes sizes = ANBufferSizes::For(12, 4);
    std::vector<uint8_t> block(sizes.uiTotalBytes + 16);
    uint8_t* at = block.data();
    while (reinterpret_cast<uintptr_t>(at) % 16) ++at;
    ANAnimBuffer* buffer = Buffer::InitFromData(sizes, at);
    ANJobReadKF_OUT out;
    out.pBones = bones.data();
    out.uiBoneCount = 16;
    out.pBoneMap = map;
    out.pMorphs = morphs.data();
    out.uiMorphCount = 4;
    out.pMorphMap = morphMap;
    out.pSphere = &sphere;
    out.pDest = buffer;
    uint32_t offset = 0;
    for (float t : {0.0f, 0.25f, 1.0f, 1e30f}) {
        if (offset > bytes.size()) __builtin_trap();
        ANJobReadKF_IN in{t, 1.0f / 30.0f, uint32_t(bytes.size() - offset), bytes.data(), offset};
        out.fTime = t;
        const uint32_t result = ANJobsKF::ReadBlocks(in, out);
        if (out.uiOffset > bytes.size()) __builtin_trap();
        offset = out.uiOffset;
        ANJobsKF::JobUpdateBuf(out);
        if (result == kReadKF_Damaged) break;
    }
    return 0;
}
