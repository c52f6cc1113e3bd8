// The spring systems built from a record: ropes (a chain of particles between two points),
// cloths (a grid between four corners with structural, shear and bend links) and skinned meshes
// (particles and links read from a geometry primitive's soft-body data, pinned particles on
// the skin). Each is a soft body that differs only in how it is built; Build refuses a bad
// record (false) and the manager then destroys the body.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Physic/SBSoftBodyMgr.h"
#include "Engine/Physic/SoftBody/PSSoftBody.h"

class SBRope : public PSSoftBody {
public:
    explicit SBRope(uint32_t flags) : PSSoftBody(flags, kSBSpringSystem_Rope) {}
    bool Build(const SBRopeParams& p);
};

class SBCloth : public PSSoftBody {
public:
    explicit SBCloth(uint32_t flags) : PSSoftBody(flags, kSBSpringSystem_Cloth) {}
    bool Build(const SBClothParams& p);
};

// The mesh soft-body data, checked section by section against its size.
struct SBMeshData {
    uint32_t uiEntryCount = 0;  // section 1 (8 bytes each)
    uint32_t uiWordCount = 0;   // section 2
    uint32_t uiStaticCount = 0;  // section 3 (44 bytes each)
    uint32_t uiDynamicCount = 0;  // section 4 (40 bytes each)
    const uint8_t* pDynamic = nullptr;
    uint32_t uiLinkCount1 = 0;  // section 5 (two u16 each)
    const uint8_t* pLinks1 = nullptr;
    uint32_t uiLinkCount2 = 0;  // section 6
    const uint8_t* pLinks2 = nullptr;
    uint32_t uiFinalWord = 0;
};

// Reads and validates the data (counts, sizes, link vertices inside the dynamic particles).
// False with a reason in `why` for bad data.
bool SBReadMeshData(const uint8_t* data, uint32_t size, uint32_t entryCount, SBMeshData& out, const char** why);

class SBMesh : public PSSoftBody {
public:
    static constexpr float kPinnedMass = 0.0001f;

    explicit SBMesh(uint32_t flags) : PSSoftBody(flags, kSBSpringSystem_Mesh) {}
    bool Build(const SBMeshParams& p);
    // Moves the particles onto the owner's skin (pinned ones only, or all).
    void Synch(bool pinnedOnly);
};

// Spring constraints beyond links: only their pool exists (first block 16, then 8).
struct SBBaseConstraints {
    BU_POOLED_CLASS(SBBaseConstraints, 16)

public:
    // Creates the pool's first block. Once; later calls do nothing.
    static bool StaticInit();

    uint32_t auiParticles[2] = {0, 0};
    float afValues[5] = {0, 0, 0, 0, 0};
};
static_assert(sizeof(SBBaseConstraints) == 28, "SBBaseConstraints is 28 bytes");
