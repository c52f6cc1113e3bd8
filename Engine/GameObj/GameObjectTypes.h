// GameObjectTypes_e: the type number of every game object; type - 257 indexes the manager's
// type lists.
#pragma once

#include <cstdint>

enum GameObjectTypes_e : uint16_t {
    kGOType_GameObj = 257,  // a plain object (GOGameObj)
    kGOType_3dObj = 258,
    kGOType_Emitter = 259,
    kGOType_Light = 260,
    kGOType_Camera = 261,
    kGOType_Zone = 262,
    kGOType_Spline = 263,
    kGOType_Any = 264,  // a filter argument only, never stored in an object
};

// Number of type lists (and active lists) of the manager.
constexpr uint32_t kGOTypeCount = 7;

// List index of a stored type (0 to 6).
constexpr uint32_t GOTypeIndex(uint32_t type) { return type - kGOType_GameObj; }
