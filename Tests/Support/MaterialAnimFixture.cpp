#include "Support/MaterialAnimFixture.h"

#include <cstring>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Graphics/GRMaterialAnimation.h"
#include "Engine/Loading/LDChunk.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace test {

GRMaterialAnimation* MatPlayMake(const std::vector<MatPlayChannel>& channels) {
    tools::PakWriter w;
    w.Begin(832);
    w.Begin(1);
    w.U32(uint32_t(channels.size()));
    w.U32(0);
    w.End();
    for (const MatPlayChannel& c : channels) {
        w.Begin(2);
        w.Begin(3);
        w.U32(c.kind);
        w.U32(c.target);
        w.U32(uint32_t(c.keys.size()));
        if (c.kind == 0)
            for (int k = 0; k < 4; ++k) w.F32(0.0f);  // pivots at (0, 1) in texture space
        w.End();
        w.Begin(4);
        for (const MatPlayKey& k : c.keys) {
            w.F32(k.time);
            w.U32(k.flags);
            for (uint32_t u : k.words) w.U32(u);
        }
        w.End();
        w.End();
    }
    w.End();
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    GRMaterialAnimation* a = new GRMaterialAnimation();
    if (!chunk.Read(s) || !a->Load(chunk, s)) {
        delete a;
        return nullptr;
    }
    return a;
}

uint32_t MatPlayF(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace test
