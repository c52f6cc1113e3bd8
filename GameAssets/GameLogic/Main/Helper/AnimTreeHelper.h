// Names one animation blend tree of one game object and plays, fades, times and queries a
// chosen node of it through the animation facade. The play records are built on the stack; the
// helper remembers the last node each query addressed. Main thread (the owner's update).
#pragma once

#include <cstdint>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct AnimCueEnd_MsgData;
using ResourceHandle = uint32_t;
using AnimTreeHandle = uint32_t;

class AnimTreeHelper {
public:
    static constexpr uint32_t kNoBone = 0xFFFFFFFFu;       // PlayAndMove without a bone entry
    static constexpr uint8_t kNoTransitionBone = 255;      // PlayProcTransition without a bone
    static constexpr uint16_t kResourceType_Animation = 5;  // what GetDuration measures

    // `object` 0x80000001 is replaced at once by the calling logic's own object.
    AnimTreeHelper(AnimTreeHandle tree, GameObjHandle object);

    // The plain play record through AnimCuePlay; the tree handle the facade returns.
    AnimTreeHandle Play(uint32_t node, ResourceHandle resource, uint32_t a, uint8_t transition, float f0, float f1,
                        float f2, float f3, uint32_t b);
    // The same values written into a cue-end message so that its receiver chains them.
    static void Play(AnimCueEnd_MsgData* message, ResourceHandle resource, uint32_t a, uint8_t transition, float f0,
                     float f1, float f2, float f3, uint32_t b);
    // Plays in step with the cue `syncWith` names.
    AnimTreeHandle PlaySync(uint32_t node, ResourceHandle resource, const AnimCueGetParams& syncWith, uint32_t a,
                            uint8_t transition, float f0, float f1, float f2, float f3, uint32_t b);
    // A transition from a snapshot of the current pose over `time` seconds, on the calling
    // logic's own object; `bone` (255: none) follows the new animation at once.
    AnimTreeHandle PlayProcTransition(uint32_t node, ResourceHandle resource, uint32_t a, float time, uint8_t bone);
    // Plays `params` and moves the object to the target placement; `bone` (0xFFFFFFFF: none)
    // is forced to the same placement.
    AnimTreeHandle PlayAndMove(uint32_t node, const AnimCuePlayParams& params, const BXVector3& position,
                               const BXMatrix3& orientation, uint32_t bone);
    uint32_t BlenderSetFade(uint32_t node, float target, float time, uint32_t flags);
    void SetSpeed(uint32_t node, float speed);
    uint32_t GetPlaying(uint32_t node);
    // The cue's time, or its transition's time while it is in transition (status 3).
    float GetTime(uint32_t node);
    // The playing animation's duration; 0 when nothing plays or it is no animation resource.
    float GetDuration(uint32_t node);

    GameObjHandle GetObject() const { return mhObject; }
    const AnimCueGetParams& GetCueQuery() const { return mCueQuery; }
    const BlenderGetParams& GetBlenderQuery() const { return mBlenderQuery; }

    GameObjHandle mhObject;
    AnimCueGetParams mCueQuery;
    BlenderGetParams mBlenderQuery;
};
