// PKPackageImp: the platform layer of a package (it adds nothing to the portable part).
#pragma once

#include "Engine/Package/PKPackageBC.h"

class PKPackageImp : public PKPackageBC {
public:
    PKPackageImp() = default;
    // The same post-load as the portable part.
    void PostLoad() override { PKPackageBC::PostLoad(); }
};
