// Facade table APIPackage, reached by game code through gpAPIPackage: loading, activating,
// unloading, pausing and inspecting packages by index. Slots: Tables/APIPackage.def.
#pragma once

#include <cstdint>

#include "Engine/Package/PKPackageBC.h"
#include "Engine/Package/PKPackageInfo.h"

// Bytes of the older package-information record (without the load flags).
constexpr uint32_t kPKPackageInfoDeprecatedBytes = 148;
static_assert(sizeof(PKPackageInfo) == 152, "package information is 152 bytes");

#define VK_API_SERVICE Package
#include "Engine/GameLogic/GLAPITableDecl.h"
