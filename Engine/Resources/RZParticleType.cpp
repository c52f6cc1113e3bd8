// Loading, description and pool of the particle-type resource.
#include "Engine/Resources/RZParticleType.h"

#include <cstring>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Builds particle types from a resource chunk or from bytes in memory. Both paths parse with
// ReadRecord, then run UpdatePrecalc and set the loaded flag. Only Load resolves a texture;
// CreateFromBytes passes null for the texture CRC. SetDesc overwrites parameters of an existing
// type and runs UpdatePrecalc again.
BU_POOLED_CLASS_DEFINE(RZParticleType, 16);

namespace {
// A frame table of 65,535 frames and its count word after the longest record.
constexpr uint32_t kMaxPayload = RZParticleTypeBC::kRecordSizeV16 + 4 + 65535u * CMParticleAnimFrame::kFileSize;
}  // namespace

void RZParticleType::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    // The flag keeps the pool's own result, so after a false one the next call tries again.
    sbDone = sPool.StaticInit(128, 32);
}

RZParticleType::RZParticleType(uint32_t crc) : RZParticleTypeImp(crc) {}

RZParticleType::~RZParticleType() = default;

bool RZParticleType::Load(LDChunk& chunk, BUStream& stream) {
    // The cap bounds the allocation whatever size the chunk declares. An empty chunk leaves data
    // null and ends in the failure branch below.
    const uint32_t size = chunk.GetSize() < kMaxPayload ? chunk.GetSize() : kMaxPayload;
    uint8_t* data = size ? new (std::nothrow) uint8_t[size] : nullptr;
    bool ok = false;
    uint32_t textureCRC = 0xFFFFFFFFu;
    if (data != nullptr && stream.Read(data, size) == size && !stream.Fail()) {
        ok = ReadRecord(data, size, chunk.GetVersion(), &textureCRC);
    }
    delete[] data;
    // Runs on success and failure alike, so that bytes beyond the cap are not left for the next
    // reader.
    chunk.Skip(stream);
    if (!ok) {
        VK_LOG("resource", "particle type %08X: unreadable payload of %u bytes, not loaded", GetCRC(), chunk.GetSize());
        return false;
    }
    // Both 0 and 0xFFFFFFFF mean no texture. A texture that is not found is logged, but the type
    // still loads.
    if (textureCRC != 0 && textureCRC != 0xFFFFFFFFu && gpResourceMgrPtr != nullptr) {
        mpTexture = gpResourceMgrPtr->GetResourceByCRC(kRes_Texture, textureCRC);
        if (mpTexture == nullptr) VK_LOG("resource", "particle type %08X: texture %08X not loaded", GetCRC(), textureCRC);
    }
    UpdatePrecalc();
    SetFlags(kFlag_Loaded);
    return true;
}

void RZParticleType::Unload() { FreeLoaded(); }

void RZParticleType::SetDesc(const ParticleTypeDesc* desc) {
    if (desc == nullptr) return;
    mParams.uiFlags = desc->uiFlags;
    mParams.fLifeMin = desc->fLifeMin;
    mParams.fLifeMax = desc->fLifeMax;
    mParams.fSizeMin = desc->fSizeMin;
    mParams.fSizeMax = desc->fSizeMax;
    mParams.fFrameRate = desc->fFrameRate;
    mParams.fCyclesPerLife = desc->fCyclesPerLife;
    std::memcpy(mParams.afKeyTimes, desc->afKeyTimes, sizeof(desc->afKeyTimes));
    std::memcpy(mParams.afSizeCurve, desc->afSizeCurve, sizeof(desc->afSizeCurve));
    std::memcpy(mParams.afColourCurve, desc->afColourCurve, sizeof(desc->afColourCurve));
    std::memcpy(mParams.afScalarCurve, desc->afScalarCurve, sizeof(desc->afScalarCurve));
    // Must follow the copies above so that it works from the new parameters.
    UpdatePrecalc();
}

RZParticleType* RZParticleType::CreateFromBytes(uint32_t crc, const uint8_t* data, uint32_t size, uint16_t version) {
    // Makes sure the pool is set up before the allocation below; once it has succeeded, further
    // calls return at once.
    StaticInit();
    RZParticleType* type = new RZParticleType(crc);
    if (type == nullptr) return nullptr;
    if (!type->ReadRecord(data, size, version, nullptr)) {
        delete type;
        return nullptr;
    }
    type->UpdatePrecalc();
    type->SetFlags(kFlag_Loaded);
    return type;
}
