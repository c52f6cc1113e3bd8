// Caster records and their pool.
#include "Engine/Graphics/GR3dObjShadowCasterInfos.h"

#include <cstring>

// Makes shadow caster records from a class pool and gives them their starting state. Create sets
// the pool up before it allocates, so callers need no earlier call.
BU_POOLED_CLASS_DEFINE(GR3dObjShadowCasterInfos, 32);

void GR3dObjShadowCasterInfos::StaticInit() {
    // Thread-safe once: records may be made from a loading thread first.
    static const bool sbDone = sPool.StaticInit(kFirstBlockSlots, kGrowthSlots);
    (void)sbDone;
}

GR3dObjShadowCasterInfos* GR3dObjShadowCasterInfos::Create() {
    StaticInit();
    return new GR3dObjShadowCasterInfos();
}

GR3dObjShadowCasterInfos::GR3dObjShadowCasterInfos() {
    GRProjShadowCasterInfos& base = *this;
    // Clears only the base part, and must come before the assignments below, which it would wipe.
    // mfBlend lies outside it and is set separately.
    std::memset(static_cast<void*>(&base), 0, sizeof(base));
    static const float kNormals[6][3] = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i) maCasterPlanes[i] = BUPlane(BUVector3(kNormals[i][0], kNormals[i][1], kNormals[i][2]), 0.0f);
    mafIntensity[0] = mafIntensity[1] = 0.5f;
    muiLastSetupFrame = 0xFFFFFFFFu;
    muiTexLODFrame = 0xFFFFFFFFu;
    mucTexLOD = 0;
    mfBlend = 0.0f;
}
