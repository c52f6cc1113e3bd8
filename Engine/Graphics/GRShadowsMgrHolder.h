// The owner of the object shadows manager inside the graphics manager: made on first use,
// freed with the owner.
#pragma once

class GR3dObjShadowsMgrImp;

class GRShadowsMgrHolder {
public:
    GRShadowsMgrHolder() = default;
    ~GRShadowsMgrHolder();
    GRShadowsMgrHolder(const GRShadowsMgrHolder&) = delete;
    GRShadowsMgrHolder& operator=(const GRShadowsMgrHolder&) = delete;
    // Null only when no memory is left.
    GR3dObjShadowsMgrImp* Get();

private:
    GR3dObjShadowsMgrImp* mpMgr = nullptr;
};
