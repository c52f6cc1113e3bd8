/*
 * Builds material animations by writing the given channels as a chunk in memory and reading it
 * back through the engine's loader, so tests exercise the real loading path.
 */
#include "Support/MaterialAnimFixture.h"

#include <cstring>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Graphics/GRMaterialAnimation.h"
#include "Engine/Loading/LDChunk.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace test {

GRMaterialAnimation* MatPlayMake(const std::vector<MatPlayChannel>& channels) {
    tools::PakWriter w;
    tools::ModelMatAnim anim;
    anim.channels = channels;
    tools::WriteMaterialAnimation(w, anim);
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    GRMaterialAnimation* a = new GRMaterialAnimation();
    // Read takes the chunk header and Load goes on from the same stream position, so they must run
    // in this order; a failed Read skips Load.
    if (!chunk.Read(s) || !a->Load(chunk, s)) {
        delete a;
        return nullptr;
    }
    return a;
}

uint32_t MatPlayF(float f) {
    uint32_t u;
    // Copies the bits without converting the value: 1.0f gives 0x3F800000, not 1.
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace test
