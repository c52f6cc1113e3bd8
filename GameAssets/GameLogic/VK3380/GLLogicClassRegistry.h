// The game's class registry: class names and their factories, looked up by the CRC-32 of the
// name (GLGetLogicFn). Holds the game's classes and, for tests and tools, classes added at run
// time.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "Engine/GameLogic/GLGetLogicFn.h"
#include "Engine/GameLogic/GLLogicNewDelete.h"

// Adds a class under `name` after the game's own classes; false when the name's CRC is
// already registered or the table of added classes (64) is full. Main thread, before the
// class is first looked up.
bool GLAddLogicClass(const char* name, GLInstanciateFn factory);

// The body of every class factory: allocates through gNewFn, zeroes, writes the two values
// the engine never reads and constructs T with the parameter data. Null on exhaustion.
template <class T>
BaseObject* GLInstanciateClass(void* paramData, uint32_t* out1, uint32_t* out2) {
    void* memory = gNewFn(sizeof(T));
    if (memory == nullptr) return nullptr;
    std::memset(memory, 0, sizeof(T));
    if (out1 != nullptr) *out1 = 10;
    if (out2 != nullptr) *out2 = 9;
    return new (memory) T(paramData);
}

// Declares and defines the factory GLInstanciate<Class> of a game class.
#define GL_LOGIC_FACTORY(Class)                                                        \
    BaseObject* GLInstanciate##Class(void* paramData, uint32_t* out1, uint32_t* out2) { \
        return GLInstanciateClass<Class>(paramData, out1, out2);                      \
    }
