// Facade table APIResource, reached by game code through gpAPIResource: inspecting resources by
// handle, finding them by type and CRC, and driving the loading of their discardable data.
// Slots: Tables/APIResource.def.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

class GLParamBlock;
struct GetObjParams;
using ResourceHandle = uint32_t;

// Lookup types of FindResourceFromCRC that stand for other tables.
constexpr uint32_t kGLAPIFind_Zone = 129;
constexpr uint32_t kGLAPIFind_String = 131;
constexpr uint32_t kGLAPIFind_Environment = 134;

#define VK_API_SERVICE Resource
#include "Engine/GameLogic/GLAPITableDecl.h"
