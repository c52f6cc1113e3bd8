// The owner of the object shadows manager and the light shadows registry inside the graphics
// manager: each made on first use, freed with the owner.
#pragma once

class GR3dObjShadowsMgrImp;
class GRLightShadowsMgrBC;

class GRShadowsMgrHolder {
public:
    GRShadowsMgrHolder() = default;
    ~GRShadowsMgrHolder();
    GRShadowsMgrHolder(const GRShadowsMgrHolder&) = delete;
    GRShadowsMgrHolder& operator=(const GRShadowsMgrHolder&) = delete;
    // Null only when no memory is left.
    GR3dObjShadowsMgrImp* Get();
    // The registry of spot lights and casters for light-projected shadows beside it.
    GRLightShadowsMgrBC* GetLightShadows();

private:
    GR3dObjShadowsMgrImp* mpMgr = nullptr;
    GRLightShadowsMgrBC* mpLightShadows = nullptr;
};
