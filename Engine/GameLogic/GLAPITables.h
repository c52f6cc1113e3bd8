// The 37 facade tables as a list, in member order: their static descriptions for tools, logs
// and tests.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/GLAPITable.h"

constexpr uint32_t kGLAPITableCount = 37;
// The description of the table at a member position (null past the end).
const GLAPITableInfo* GLAPIGetTableInfo(uint32_t member);
// The description of a table by name ("APIGameObj"); null when there is none.
const GLAPITableInfo* GLAPIFindTableInfo(const char* name);
