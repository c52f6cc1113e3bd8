// RZHierarchy: the hierarchy resource (type 2): a model's skeleton with its bind pose, the bone
// name table, the decomposed bind transforms, collision volume data and constraint groups.
// Everything is read when the resource loads; afterwards it is read-only, except the static
// frames that are built once on first request.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCRCTable.h"
#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUFrame.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUQuaternion.h"
#include "BaseUtils/Math/BUSphere.h"
#include "Engine/Resources/RZResource.h"

class PSRigidBodyGO;

// One bone (148 bytes in the file): bind local matrix (relative to the parent), inverse bind
// matrix (model space to bone space), parent index (-1 for a root bone; always below the
// bone's own index), bone sphere (offset from the bone and radius).
struct CMHierarchyNode {
    BUMatrix mBindLocal;
    BUMatrix mInverseBind;
    int32_t iParent;
    BUSphere mSphere;
};

// The bind pose of one bone in decomposed form (40 bytes in the file).
struct CMTransforms {
    BUVector3 vTranslation;
    BUQuaternion qRotation;
    BUVector3 vScale;
};

// One constraint of a constraint group, read by the animation system's procedural controllers.
struct RZConstraint {
    uint32_t uiWord;
    uint32_t uiFlags;        // 0x2: four words and two values; 0x4: four words and three values
    uint32_t auiWords[4];
    float afValues[3];
};

struct RZConstraintGroup {
    uint32_t uiCount;
    uint32_t uiNameCRC;
    RZConstraint* pFirst;  // into the hierarchy's constraint array
};

class RZHierarchy : public RZResource {
    BU_POOLED_CLASS(RZHierarchy, 16)

public:
    // Makes the class pool's first chunk (64 objects, then chunks of 32). Once; main thread,
    // before the first hierarchy is made (the resource manager's constructor).
    static void StaticInit();

    using CRCTable = BUCRCTable<uint32_t, 0xFFFFFFFFu>;
    static constexpr uint32_t kNoBone = 255;
    // A bone index is stored in a byte whose value 255 means "none".
    static constexpr uint32_t kMaxBones = 255;
    static constexpr uint32_t kFlag_Static = 0x1;
    static constexpr uint32_t kNodeBytes = 148;
    static constexpr uint32_t kTransformBytes = 40;

    // Sub-chunk types of the body chunk.
    enum : uint32_t {
        kChunk_Bones = 901,
        kChunk_Collision = 903,
        kChunk_Transforms = 905,
        kChunk_Extra = 906,
        kChunk_Constraints = 911,
        kChunk_Flags = 912,
    };

    explicit RZHierarchy(uint32_t crc);
    ~RZHierarchy() override;

    // Reads the body's sub-chunks. Refuses the whole hierarchy (false, nothing kept, a
    // "resource" log line) when 901 is missing or not first, appears twice, holds more than
    // 255 bones, a bone whose parent does not precede it or a name entry naming no bone; when
    // 905's payload is not one record per bone; when 903's name entries do not fit; when a
    // constraint group does not fit 911. Unknown sub-chunks are passed over. Loading thread.
    bool Load(LDChunk& body, BUStream& stream) override;
    // Frees everything Load built and the static frames.
    void Unload() override;

    // The index of the bone named by the CRC, 255 when absent (the flag has no effect). Any thread.
    uint32_t FindBoneIndexFromCRC(uint32_t crc, bool flag = false) const;
    // Sets each bone frame's local matrix to the bind local matrix, its parent to the parent
    // bone's frame (root bones: root) and its extra link to root. The world matrices are not
    // touched. frames holds GetBoneCount() entries. Any thread.
    void InitFrames(BUFrame* frames, BUFrame* root) const;
    // The bind pose in model space, built once (bone count + 1 frames; the last is the identity
    // root) and shared by every object using the hierarchy as static. Null when out of memory.
    // Any thread (the build happens once under a lock).
    BUFrame* GetStaticFrames();
    // Lets a rigid body build its collision volumes from the hierarchy's data. Nothing when the
    // body is null or the hierarchy has no volumes; this build has no collision model to build
    // them into, which is logged. Loading or main thread.
    void InitColVolumes(PSRigidBodyGO* body);
    // Index of the constraint group named by the CRC, in table order; -1 when absent.
    int32_t FindConstraintGroupIDFromCRC(uint32_t crc) const;

    uint32_t GetBoneCount() const { return muiBoneCount; }
    const CMHierarchyNode* GetBones() const { return mpBones; }
    const CMTransforms* GetBindTransforms() const { return mpTransforms; }
    uint32_t GetHierarchyFlags() const { return muiHierarchyFlags; }
    bool IsStatic() const { return (muiHierarchyFlags & kFlag_Static) != 0; }
    uint32_t GetBoneWord() const { return muiBoneWord; }
    float GetBoneValue() const { return mfBoneValue; }
    const CRCTable::entry* GetBoneNames() const { return mpBoneNames; }
    uint32_t GetColVolumeCount() const { return muiColVolumeCount; }
    uint32_t GetColExtraCount() const { return muiColExtraCount; }
    const CRCTable::entry* GetColNames() const { return mpColNames; }
    const uint8_t* GetColVolumeData() const { return mpColData; }
    uint32_t GetColVolumeDataSize() const { return muiColDataSize; }
    uint16_t GetColVersion() const { return muiColVersion; }
    uint32_t GetExtraCount() const { return muiExtraCount; }
    const uint8_t* GetExtraData() const { return mpExtra; }
    uint32_t GetExtraDataSize() const { return muiExtraSize; }
    uint32_t GetConstraintGroupCount() const { return muiGroupCount; }
    const RZConstraintGroup* GetConstraintGroups() const { return mpGroups; }
    uint32_t GetDefaultConstraintGroupCRC() const { return muiDefaultGroupCRC; }
    // Number of physics primitives the collision data makes (0 without a collision model).
    uint32_t GetNbPhysicPrim() const { return 0; }

private:
    bool LoadBones(LDChunk& chunk, BUStream& stream);
    bool LoadCollision(LDChunk& chunk, BUStream& stream);
    bool LoadTransforms(LDChunk& chunk, BUStream& stream);
    bool LoadExtra(LDChunk& chunk, BUStream& stream);
    bool LoadConstraints(LDChunk& chunk, BUStream& stream);

    CMHierarchyNode* mpBones;
    uint32_t muiBoneCount;
    uint32_t muiHierarchyFlags;
    BUFrame* mpStaticFrames;
    CRCTable::entry* mpBoneNames;
    uint32_t muiBoneWord;
    float mfBoneValue;
    uint32_t muiColVolumeCount;
    uint32_t muiColExtraCount;
    uint8_t* mpColData;
    uint32_t muiColDataSize;
    uint16_t muiColVersion;
    CMTransforms* mpTransforms;
    CRCTable::entry* mpColNames;
    uint32_t muiExtraCount;
    uint8_t* mpExtra;
    uint32_t muiExtraSize;
    uint32_t muiConstraintCount;
    RZConstraint* mpConstraints;
    uint32_t muiGroupCount;
    RZConstraintGroup* mpGroups;
    uint32_t muiDefaultGroupCRC;

    static BUCriticalSection sStaticFramesCritical;
};
