// The factories of the game classes built so far (GLLogicClasses.def gives every class's place).
// GL_BUILT_CLASS(name) rows are expanded by the class registry.
#pragma once

#include <cstdint>

class BaseObject;

#define GL_BUILT_CLASSES(X) \
    X(MoviePlayer) \
    X(PseudoThread)

#define GL_DECLARE_FACTORY(name) \
    BaseObject* GLInstanciate##name(void* paramData, uint32_t* out1, uint32_t* out2);
GL_BUILT_CLASSES(GL_DECLARE_FACTORY)
#undef GL_DECLARE_FACTORY

// The game ROM's demo classes (registered after the game's classes).
BaseObject* GLInstanciateDemoFlagProbe(void* paramData, uint32_t* out1, uint32_t* out2);
