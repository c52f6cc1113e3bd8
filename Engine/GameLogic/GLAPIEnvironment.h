// Facade table APIEnvironment, reached by game code through gpAPIEnvironment: the loaded level
// environments by name CRC, their activation, render-camera masks and occluders, and their
// render materials (enabling, swapping, alpha writing, material animations, 3D text). The
// city entries do nothing on this console. Slots: Tables/APIEnvironment.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUBox.h"
#include "BaseUtils/Math/BUVector4.h"
#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;
class GROctree;
class GRMaterial;
using EnvironmentHandle = uint32_t;
using MaterialAnimHandle = uint32_t;
using ResourceHandle = uint32_t;
using StringHandle = uint32_t;

// Level-of-detail distances of city rendering (accepted and ignored).
enum CityLodDistances_e : uint32_t {
    kCityLod_Near = 0,
    kCityLod_Far = 1,
};

#define VK_API_SERVICE Environment
#include "Engine/GameLogic/GLAPITableDecl.h"
