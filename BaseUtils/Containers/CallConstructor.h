// Runs a type's default constructor over an array in place.
#pragma once

#include <cstdint>
#include <new>

// Constructs n objects at p with T's default constructor (value-initialising, so types that
// zero-initialise get zeros) and returns p.
template <class T>
T* CallConstructor(T* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) ::new (static_cast<void*>(p + i)) T();
    return p;
}
