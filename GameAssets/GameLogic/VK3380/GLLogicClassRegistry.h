// The game's class registry: class names and their factories, looked up by the CRC-32 of the
// name (GLGetLogicFn). Holds the game's 384 classes in their fixed lookup order (a class not
// built yet keeps its place with no factory), then the demo and showcase classes, then classes
// added at run time by tests and tools.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "Engine/GameLogic/GLGetLogicFn.h"
#include "Engine/GameLogic/GLLogicNewDelete.h"

// The number of game classes, which level data names.
constexpr uint32_t kGameLogicClassCount = 384;

enum GLLogicClassKind_e { kLogicClass_Game, kLogicClass_Demo, kLogicClass_Added };

struct GLLogicClassInfo {
    const char* szName;
    bool bBuilt;  // has a factory
    GLLogicClassKind_e eKind;
};

// All entries: the 384 game classes, then the demo and showcase classes, then those added at
// run time.
uint32_t GLLogicClassCount();
// The entry at `index` (lookup order); false past the end.
bool GLLogicClassAt(uint32_t index, GLLogicClassInfo* out);

// Adds a class under `name` after every other class; false when the name's CRC is already
// registered (game classes not built yet included) or the table of added classes (64) is full.
// Main thread, before the class is first looked up.
bool GLAddLogicClass(const char* name, GLInstanciateFn factory);

// The number of name CRCs lookups have computed so far (the names looked up and the cache
// words filled), for the tests and benchmarks of the lookup's cost. Any thread.
uint64_t GLLogicRegistryCRCCount();
// Marks every cached CRC as not computed and every class not built as not reported again, as
// at program start. Tests and benchmarks only: no lookup may run meanwhile.
void GLLogicRegistryForgetCRCs();

// Writes the `logic` line of a factory whose allocation failed.
void GLLogicFactoryOutOfMemory(const char* className, uint32_t size);

// The body of every class factory: allocates through gNewFn, zeroes, writes the two values
// the engine never reads (10 and 9) and constructs T with the parameter data. Null when the
// allocation fails: the engine then leaves the object without logic, as for an unknown name.
template <class T>
BaseObject* GLInstanciateClass(void* paramData, uint32_t* out1, uint32_t* out2,
                               const char* className = "logic class") {
    void* memory = gNewFn(sizeof(T));
    if (memory == nullptr) {
        GLLogicFactoryOutOfMemory(className, static_cast<uint32_t>(sizeof(T)));
        return nullptr;
    }
    std::memset(memory, 0, sizeof(T));
    if (out1 != nullptr) *out1 = 10;
    if (out2 != nullptr) *out2 = 9;
    return new (memory) T(paramData);
}

// Declares and defines the factory GLInstanciate<Class> of a game class.
#define GL_LOGIC_FACTORY(Class)                                                        \
    BaseObject* GLInstanciate##Class(void* paramData, uint32_t* out1, uint32_t* out2) { \
        return GLInstanciateClass<Class>(paramData, out1, out2, #Class);              \
    }
