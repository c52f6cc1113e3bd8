// Shadow blob texture resources.
#include "Tools/Lib/ShadowBlob/ShadowBlob.h"

#include <cmath>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Resources/RZDiscardableDataLoadingThread.h"
#include "Engine/Resources/RZResourceDiscardableWithOffset.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace tools {

// Draws a 32x32 disc in memory, serialises it with the package writers and sends the bytes through
// the engine's own loading calls. The library chunk goes first and registers the resource, so that
// it can be found by the CRC of its name. The texture chunk with the texels is then loaded into
// that resource. Each failed step returns null, and a failure after the lookup gives back the
// reference first.
RZTexture* LoadShadowBlobTexture(PKPackage* package, const char* name, uint8_t format) {
    constexpr uint32_t kDataOffset = 64;
    if (!package || !gpResourceMgrPtr) return nullptr;
    TexImage im;
    im.width = im.height = 32;
    im.rgba.assign(32 * 32 * 4, 0);
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            // Measured from the texel centre in units of 15 texels, so the disc ends inside the
            // image: column 0 gives dx = -15.5 / 15, beyond radius 1, and the border stays
            // transparent.
            const float dx = (float(x) + 0.5f - 16.0f) / 15.0f, dy = (float(y) + 0.5f - 16.0f) / 15.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Opaque up to radius 0.6, then a linear fall to 0 at radius 1: r = 0.8 gives 0.5,
            // stored as 127.
            const float a = r >= 1.0f ? 0.0f : r < 0.6f ? 1.0f : (1.0f - r) / 0.4f;
            uint8_t* p = &im.rgba[(y * 32 + x) * 4];
            p[0] = 40, p[1] = 30, p[2] = 60;
            p[3] = uint8_t(a * 255.0f);
        }
    }
    PakTexture t;
    if (!MakeTexture(im, format, 1, false, t)) return nullptr;
    PakStreamedEntry e;
    e.name = name;
    PakWriter body;
    WriteTextureHeaderSub(body, t);
    e.body = body.Data();
    PakWriter lib;
    WriteStreamedLibrary(lib, 9, {e});
    std::vector<uint8_t> libBytes = lib.Data();
    BUMemStream libStream;
    libStream.Open(libBytes.data(), uint32_t(libBytes.size()), BUStream::kAcc_Read);
    LDChunk libChunk;
    if (!libChunk.Read(libStream) || !gpResourceMgrPtr->LoadChunkFor(libChunk, libStream, package->GetIndex())) return nullptr;
    RZTexture* texture = static_cast<RZTexture*>(gpResourceMgrPtr->GetResourceByCRC(kRes_Texture, PakCrc(name)));
    if (!texture) return nullptr;
    // The chunk sits behind 64 zero bytes, matching the offset that the load request carries.
    std::vector<uint8_t> file(kDataOffset, 0);
    PakWriter chunk;
    WriteTextureChunk(chunk, t);
    file.insert(file.end(), chunk.Data().begin(), chunk.Data().end());
    BUMemStream fileStream;
    fileStream.Open(file.data(), uint32_t(file.size()), BUStream::kAcc_Read);
    RZResourceDiscardableWithOffset req{texture, kDataOffset, uint16_t(package->GetIndex()),
                                        RZResourceDiscardableWithOffset::kOp_Load, 0, 0};
    if (!RZDiscardableDataLoadingThread::LoadDiscardableData(fileStream, &req, package, false)) {
        texture->Release();
        return nullptr;
    }
    // As the resource manager marks a resource whose package finished loading.
    texture->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
    return texture;
}

}  // namespace tools
