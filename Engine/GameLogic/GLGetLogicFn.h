// The one function through which the engine reaches the game: class name to factory.
#pragma once

#include <cstdint>

class BaseObject;

// A game class factory (GLInstanciate<ClassName>): allocates the object through gNewFn, zeroes
// it, writes two values the engine never reads and runs the constructor with the parameter
// data. Null on exhaustion.
using GLInstanciateFn = BaseObject* (*)(void* paramData, uint32_t* out1, uint32_t* out2);

// The factory of the game class whose name has the CRC-32 of `className`; null for a name the
// game does not know. Any thread. Defined by the game.
GLInstanciateFn GLGetLogicFn(const char* className);
