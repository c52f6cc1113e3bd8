// PKPackageMgrImp: the platform layer of the package manager (it adds nothing).
#pragma once

#include "Engine/Package/PKPackageMgrBC.h"

class PKPackageMgrImp : public PKPackageMgrBC {
public:
    PKPackageMgrImp() = default;
};
