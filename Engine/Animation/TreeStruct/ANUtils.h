// Skeleton and pose helpers: bone matrices in local, object and world space, children, axes,
// plane projection, buffers filled from an animation or from the skeleton's current bones.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Resources/RZHierarchy.h"  // CMTransforms

class ANAnimationHandler;
class ANAnimBuffer;
class BUMatrix;
class RZHAnim;

class ANUtils {
public:
    // The local matrix of a transform in row-vector layout: scaled rotation rows, position row.
    static void TransformsToMatrix(const CMTransforms& t, BUMatrix& out);
    // A written bone's matrix from its transforms; otherwise the bone frame's current local
    // matrix (the bind matrix without frames). Identity for a bone the skeleton lacks.
    static void GetLocalMatrix(const ANAnimationHandler& handler, const ANAnimBuffer& buffer, uint32_t bone, BUMatrix* out);
    // The bone's local matrix times those of its ancestors up to the object.
    static void ComputeObjSpaceMatrix(const ANAnimationHandler& handler, const ANAnimBuffer& buffer, uint32_t bone,
                                      BUMatrix* out);
    // Object-space matrix (buffer null: the active tree's) times the owner's local matrix and,
    // when the owner hangs from another object's frame, that frame's world matrix. The last
    // argument is not read.
    static void ComputeWorldMatrix(const ANAnimationHandler& handler, const ANAnimBuffer* buffer, uint32_t bone,
                                   BUMatrix* out, const BUMatrix* unused = nullptr);
    // The bone's bind matrix times each ancestor's bind matrix (rest) or current local matrix.
    static void ComputeModelObjSpaceMatrix(const ANAnimationHandler& handler, uint32_t bone, bool rest, BUMatrix* out);
    // ComputeModelObjSpaceMatrix times the parent frame's world matrix when the owner hangs from
    // one, else times the owner's local matrix.
    static void ComputeModelWorldMatrix(const ANAnimationHandler& handler, uint32_t bone, bool rest, BUMatrix* out);

    // The first bone from start (bone + 1 when start is -1) whose parent is bone; 255 none.
    static uint32_t FindChild(const ANAnimationHandler& handler, uint32_t bone, uint32_t start = 0xFFFFFFFFu);
    // Index of the bone's rest axis (matrix row) closest to the direction to child; 0 when none
    // points towards it.
    static uint32_t FindAxisInChildDirection(const ANAnimationHandler& handler, uint32_t bone, uint32_t child);
    static void ProjectOnPlane(const BUVector3& v, const BUVector3& n, BUVector3& inPlane, BUVector3& normalPart);
    // The animation's pose at time into buffer.
    static bool FillBufferWithAnim(ANAnimationHandler& handler, ANAnimBuffer& buffer, RZHAnim* anim, float time);
    // Each bone's current local matrix decomposed (the bind pose without frames), every bone
    // marked, not additive.
    static void FillBufferWithCurrentBonePos(const ANAnimationHandler& handler, ANAnimBuffer& buffer);
};
