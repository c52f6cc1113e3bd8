// libFuzzer target: a material animation chunk (header included) read by the animation loader
// and sampled at a few times: every channel's keys must lie inside their array.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Graphics/ANMaterialAnimResult.h"
#include "Engine/Graphics/ANMaterialAnimSample.h"
#include "Engine/Graphics/GRMaterialAnimation.h"
#include "Engine/Loading/LDChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(s)) return 0;
    GRMaterialAnimation* a = new GRMaterialAnimation();
    if (!a) return 0;
    (void)a->Load(chunk, s);
    const float times[] = {-1.0f, 0.0f, 0.5f, a->GetDuration(), 1e30f};
    for (float t : times) {
        ANMaterialAnimResult r;
        ANMaterialAnimSample(*a, t, r);
    }
    delete a;
    return 0;
}
