// Factories of the showcase's demo and trace classes (reached through the class registry).
#pragma once

#include <cstdint>

// Declares the creation functions of the showcase classes, all with one signature: a parameter
// block goes in, two uint32_t pointers go along with it, and the new object comes back as a
// BaseObject pointer. The forward declaration is enough because only pointers to BaseObject appear
// here; a caller that uses the object needs its full header. The trace classes include this header
// ahead of their GL_LOGIC_FACTORY line, and their constructors take the same untyped paramData.
class BaseObject;

BaseObject* GLInstanciateDemoStateCycler(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoSplineRider(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoTextureUser(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateTraceHierarchy(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateTracePinger(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateTracePonger(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateTraceModuleOwner(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateTraceSleeper(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateComboTrace(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoSceneDirector(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoFacadeProbe(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoMovieLogic(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoCrateDrop(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoWalkerLogic(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoSoundLogic(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoCutsceneLogic(void* paramData, uint32_t* out1, uint32_t* out2);
