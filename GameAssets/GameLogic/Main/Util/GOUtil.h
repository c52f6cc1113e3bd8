// Object helpers over the object facade: placement that never hands the engine a degenerate
// orientation, positions of an object or one of its bones, distance tests and opacity of a
// whole object hierarchy. A bone index of 255 means the object itself.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/UpdateFrequencyParams.h"
#include "Engine/GameLogic/PSPhysicParams.h"

struct GetObjParams;
class BXMatrix3;
class BXVector3;

namespace ParamDescBlocks {
// Update frequencies of an object in level data (after three leading words a helper does not
// read): animation, logic and physics sections, each with an enable word and a distance mode
// (1: distances are multiples of the calling object's clip distance); animation and logic
// have a near and a far set of three (distance, value) pairs, physics two distances.
struct UpdateFrequencyArgs {
    static constexpr uint32_t kSize = 140;
    static constexpr uint32_t kMode_ClipDistance = 1;

    struct Pair {
        float fDistance;
        float fValue;
    };
    struct Section {
        uint32_t uiEnable;
        uint32_t uiDistanceMode;
        Pair aNear[3];
        Pair aFar[3];
    };

    uint32_t auiLead[3];
    Section mAnimation;
    Section mLogic;
    uint32_t uiPhysicsEnable;
    uint32_t uiPhysicsDistanceMode;
    float afPhysicsDistance[2];

    // Reads a block of parameter data (little-endian); false when it is shorter than kSize.
    static bool Read(const void* data, uint32_t size, UpdateFrequencyArgs& out);
};
}  // namespace ParamDescBlocks

namespace GOUtil {

constexpr uint32_t kNoBone = 255;

// True when `up` and `forward` can define an orientation: neither too short nor nearly parallel.
bool CanOrient(const BUVector3& up, const BUVector3& forward);
// Places the object; the two directions are passed on only when both are given and can orient
// it (when either is missing both go as given), else only the position changes.
void SafeSetPos(GameObjHandle obj, GetObjParams* query, const BUVector3* up, const BUVector3* forward,
                const BUVector3* pos);
void SafeSetPosAt(GameObjHandle obj, GetObjParams* query, const BUVector3* up, const BUVector3* forward,
                  const BUVector3* pos);
// World axes and position of the object (bone 255) or of one of its bones; outputs may be null.
void SafeBoneGetWorldPos(GameObjHandle obj, GetObjParams* query, uint32_t bone, BUVector3* axisA, BUVector3* axisB,
                         BUVector3* axisC, BUVector3* pos);
// True when the two positions are at most `distance` apart (heights ignored on request).
bool CheckDistanceCloserThanValue(GameObjHandle a, GetObjParams* queryA, GameObjHandle b, GetObjParams* queryB,
                                  float distance, bool ignoreHeight, uint32_t boneA = kNoBone,
                                  uint32_t boneB = kNoBone);
// The distance test itself on two positions.
bool PositionsCloserThanValue(BUVector3 a, BUVector3 b, float distance, bool ignoreHeight);
// Opacity of the object and every object below it.
void SetObjectOpacityRecursive(GameObjHandle obj, float opacity, GetObjParams* query = nullptr);
// Registers the calling logic's object for deactivation by distance (only while the hero is
// spawned): beyond its clip distance, or, when that was never set (above 1.5e37), beyond 60 with
// its fade and clip distances set to 55 and 60.
void AddDistanceDeactivation();

// Attaches the child to the parent (or to the parent's bone) without moving it in the world:
// the child's offset and axes are expressed in the parent's frame. Writes the resulting local
// position and orientation when asked (outputs may be null).
void AddChildKeepPosOri(GameObjHandle parent, GetObjParams* parentQuery, GameObjHandle child,
                        GetObjParams* childQuery, uint32_t bone, BXVector3* localPosition,
                        BXMatrix3* localOrientation);

// The records ApplyUpdateFreqParams hands the engine: a section's two curves with its distances
// times `scale`, and the physics distances times `scale`.
UpdateFrequencyParams UpdateFrequencyRecord(const ParamDescBlocks::UpdateFrequencyArgs::Section& section,
                                            float scale);
PSUpdateFrequencyParams PhysicsUpdateFrequencyRecord(const ParamDescBlocks::UpdateFrequencyArgs& args,
                                                     float scale);
// Applies the enabled sections: animation on a 3D object, logic on any object, physics (on
// the calling object) when the object has physics. Distances of a section in mode 1 are
// multiples of the calling object's clip distance.
void ApplyUpdateFreqParams(GameObjHandle obj, GetObjParams* query, const ParamDescBlocks::UpdateFrequencyArgs& args);

}  // namespace GOUtil
