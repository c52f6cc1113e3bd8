// GetObjParams: the query record that goes with a reserved GameObjHandle (selection of game
// objects by type, identifier, distance, package and origin).
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"

class GOGameObj;

// Query flags (the low seven bits select type lists 257 + bit number; none means all seven).
enum GetObjFlags_e : uint32_t {
    kGetObj_TypeMask = 0x7F,
    kGetObj_Identifier = 0x100,         // identifier equal
    kGetObj_IdentifierMask = 0x200,     // identifier masks share a bit
    kGetObj_IdentifierOrMask = 0x400,   // either of the two above (replaces them)
    kGetObj_ExcludeMask = 0x800,        // identifier mask shares no bit with the exclude mask
    kGetObj_InsideRadius = 0x1000,      // squared distance below radius squared
    kGetObj_OutsideRadius = 0x2000,     // at least radius squared (ignored with InsideRadius)
    kGetObj_Package = 0x4000,           // belongs to the package of the package index
    kGetObj_CopiedFrom = 0x8000,        // copied-from handle equal
    kGetObj_Nearest = 0x20000,          // nearest to the point
    kGetObj_Farthest = 0x40000,         // farthest from the point
    kGetObj_RunningOnly = 0x200000,     // active and in range
};

// Facade record: begins with its tag and size words, kept as constants (the host structure is
// larger than the documented 56 bytes). Plain data; any thread may fill one.
struct GetObjParams {
    static constexpr uint32_t kTag = 0x33A60000u;
    static constexpr uint32_t kSize = 56;

    // Tag, size, all seven type lists, no filter, point (0, 0, 0), radius 0, package 0,
    // copied-from -1, no held object.
    GetObjParams()
        : muiTag(kTag),
          muiSize(kSize),
          muiFlags(kGetObj_TypeMask),
          mvPoint(0.0f, 0.0f, 0.0f),
          mfRadius(0.0f),
          muiIdentifier(0),
          muiIdentifierMask(0),
          muiExcludeMask(0),
          mpHeldObj(nullptr),
          muiPackageIndex(0),
          mhCopiedFrom(kInvalidGameObjHandle) {}

    // Field by field; the spare word is not copied.
    GetObjParams& operator=(const GetObjParams& o) {
        muiTag = o.muiTag;
        muiSize = o.muiSize;
        muiFlags = o.muiFlags;
        mvPoint = o.mvPoint;
        mfRadius = o.mfRadius;
        muiIdentifier = o.muiIdentifier;
        muiIdentifierMask = o.muiIdentifierMask;
        muiExcludeMask = o.muiExcludeMask;
        mpHeldObj = o.mpHeldObj;
        muiPackageIndex = o.muiPackageIndex;
        mhCopiedFrom = o.mhCopiedFrom;
        return *this;
    }
    GetObjParams(const GetObjParams& o) : GetObjParams() { *this = o; }

    uint32_t muiTag;
    uint32_t muiSize;
    uint32_t muiFlags;
    BUVector3 mvPoint;
    float mfRadius;
    uint32_t muiIdentifier;
    uint32_t muiIdentifierMask;
    uint32_t muiExcludeMask;
    uint32_t muiSpare = 0;  // spare word, never read
    // The last result of a resolution made with this record. A plain pointer: after the
    // object may have been deleted, run the query again from kGameObjHandle_First.
    GOGameObj* mpHeldObj;
    uint32_t muiPackageIndex;
    GameObjHandle mhCopiedFrom;
};
