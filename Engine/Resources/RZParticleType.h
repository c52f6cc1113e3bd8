// RZParticleType: the particle-type resource (type 8) as the resource manager creates it.
#pragma once

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/3ds/RZParticleTypeImp.h"

class RZParticleType : public RZParticleTypeImp {
    BU_POOLED_CLASS(RZParticleType, 16)

public:
    // Makes the class pool's first chunk (128 types, then chunks of 32). Once. Main thread.
    static void StaticInit();

    explicit RZParticleType(uint32_t crc);
    ~RZParticleType() override;

    // Reads the chunk payload (ReadRecord), looks the texture up by CRC (type 4, kept with a
    // reference when loaded) and recomputes the segments. False, leaving the type as it was,
    // for a payload it cannot read. Loading thread.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    // Releases the texture and frees the frames and the curve table.
    void Unload() override;
    // Takes the facade's description (flags, ranges, key times and curves) and recomputes the
    // segments. Nothing for null. Main thread.
    void SetDesc(const ParticleTypeDesc* desc);

    // Builds a type straight from a payload (tools and tests); null when it cannot be read. A
    // named type enters the resource manager's name hash and must stay alive while the manager
    // does; an anonymous one (RZResource::kAnonymousCRC) may be deleted by its maker.
    static RZParticleType* CreateFromBytes(uint32_t crc, const uint8_t* data, uint32_t size, uint16_t version);
};
