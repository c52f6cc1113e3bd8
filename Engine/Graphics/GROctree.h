// GROctree: the render octree of a level environment, kept whole for the renderer; the
// graphics manager's registration of it is recorded here.
#pragma once

#include <cstdint>

#include "Engine/Loading/LDRawPart.h"

class GROctree : public LDRawPart<GROctree> {
public:
    explicit GROctree(uint32_t package) : uiPackage(package) {}
    uint32_t uiPackage;
    uint32_t uiRenderCamMask = 15;
};
