// Factories of the logic classes of the Main library (reached through the class registry).
#pragma once

#include <cstdint>

class BaseObject;

BaseObject* GLInstanciateDemoStateCycler(void* paramData, uint32_t* out1, uint32_t* out2);
