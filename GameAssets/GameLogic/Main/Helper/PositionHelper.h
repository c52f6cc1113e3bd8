// A world position game logic tracks: a fixed point, or a game object (optionally one of its
// bones) plus an offset in world axes, the object's axes, the bone's axes or a frame of the
// helper's own. Level data names one with a PositionHelperArgs block (object and bone by name
// CRC). Main thread (positions come from the facade).
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace Enums {
// The frame a position helper's offset is expressed in.
enum PositionOffsetType_e : uint32_t {
    kPositionOffset_World = 0,
    kPositionOffset_Object = 1,
    kPositionOffset_Bone = 2,    // the bone's axes when a bone is used, else the object's
    kPositionOffset_Frame = 3,   // the helper's own frame rows
};
}  // namespace Enums

namespace ParamDescBlocks {
// A position helper in level data (after three leading words a helper does not read).
struct PositionHelperArgs {
    static constexpr uint32_t kNoCRC = 0xFFFFFFFFu;
    static constexpr uint32_t kSize = 36;

    uint32_t auiLead[3];
    uint32_t uiObjectCRC;  // kNoCRC: none
    BXVector3 vOffset;
    uint32_t uiBoneCRC;    // kNoCRC: none
    uint32_t uiOffsetType;

    // Reads a block of parameter data (little-endian); false when it is shorter than kSize.
    static bool Read(const void* data, uint32_t size, PositionHelperArgs& out);
};
}  // namespace ParamDescBlocks

class PositionHelper {
public:
    static constexpr uint32_t kNoBone = 255;
    static constexpr uint8_t kFlag_UseBone = 0x01;
    static constexpr uint8_t kFlag_HasOffset = 0x02;

    // No object, offset zero, frame rows zero (not the identity).
    PositionHelper();
    PositionHelper(GameObjHandle object, const BXVector3* offset, Enums::PositionOffsetType_e type,
                   const BXMatrix3* frame);
    PositionHelper(GameObjHandle object, uint32_t bone, const BXVector3* offset, Enums::PositionOffsetType_e type,
                   const BXMatrix3* frame);
    explicit PositionHelper(const ParamDescBlocks::PositionHelperArgs* args);
    virtual ~PositionHelper();

    // Object and bone, the offset (null: zero), its frame type and the frame rows (null: the
    // identity); the bone is used only on a 3D object.
    void Init(GameObjHandle object, uint32_t bone, const BXVector3* offset, Enums::PositionOffsetType_e type,
              const BXMatrix3* frame);
    // A fixed point.
    void Init(const BXVector3& point);
    // From a level-data block: objects of any type and bones found by name CRC (none: -1, 255).
    void Init(const ParamDescBlocks::PositionHelperArgs* args);
    // As Init from the block, except that no object CRC selects the calling logic's own
    // object and the bone CRC is looked up even when the object was not found.
    PositionHelper& operator=(const ParamDescBlocks::PositionHelperArgs* args);
    PositionHelper& operator=(const PositionHelper& other);
    PositionHelper(const PositionHelper& other) { *this = other; }
    // Object, bone, type, offset and frame rows equal (flags not compared).
    bool operator==(const PositionHelper& other) const;

    void SetObjHandle(GameObjHandle object, uint32_t bone);
    void SetBoneIndex(uint32_t bone);
    GameObjHandle GetObjHandle() const { return mhObject; }
    uint32_t GetBoneIndex() const { return muiBone; }
    uint8_t GetFlags() const { return mucFlags; }
    const BXVector3& GetOffset() const { return mvOffset; }
    Enums::PositionOffsetType_e GetOffsetType() const { return meOffsetType; }
    const BXMatrix3& GetFrame() const { return mFrame; }

    // The current world position.
    virtual BXVector3 GetPos() const;
    virtual void GetPos(BXVector3& out) const;

protected:
    void UpdateFlags();
    void UpdateBoneFlag();

    BXVector3 mvOffset;
    BXMatrix3 mFrame;
    GameObjHandle mhObject;
    uint32_t muiBone;
    Enums::PositionOffsetType_e meOffsetType;
    uint8_t mucFlags;
};
