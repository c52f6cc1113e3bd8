// PositionHelper: tracked positions from objects, bones and offsets.
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameObj/CMChunkBytes.h"

namespace {

// Keeps an object, a bone, an offset and the offset's axes, and turns them into a world position
// each time one is asked for. The constructors, the level-data block and the assignment from it
// end in the five-argument Init, which stores the fields and then derives the flags. GetPos trusts
// those flags and does not check the object's type or the offset's length again, so code that
// changes the object, bone or offset must refresh them. Poses are not cached: GetPos reads them
// from the facades on each call.
constexpr uint32_t kTypeAny = 264;
constexpr uint32_t kType3dObj = 258;

GameObjHandle FindObject(uint32_t crc) {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kTypeAny, crc) : kInvalidGameObjHandle;
}

uint32_t FindBone(GameObjHandle object, uint32_t crc) {
    return gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(object, nullptr, crc) : PositionHelper::kNoBone;
}

}  // namespace

namespace ParamDescBlocks {

bool PositionHelperArgs::Read(const void* data, uint32_t size, PositionHelperArgs& out) {
    // The last word read ends at byte 36, so the size is checked before any read; on failure `out`
    // stays untouched.
    if (data == nullptr || size < kSize) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < 3; ++i) out.auiLead[i] = CMReadLe32(p + 4 * i);
    out.uiObjectCRC = CMReadLe32(p + 12);
    out.vOffset.Set(CMReadLeF32(p + 16), CMReadLeF32(p + 20), CMReadLeF32(p + 24));
    out.uiBoneCRC = CMReadLe32(p + 28);
    out.uiOffsetType = CMReadLe32(p + 32);
    return true;
}

}  // namespace ParamDescBlocks

PositionHelper::PositionHelper()
    : mhObject(kInvalidGameObjHandle), muiBone(kNoBone), meOffsetType(Enums::kPositionOffset_World), mucFlags(0) {}

PositionHelper::PositionHelper(GameObjHandle object, const BXVector3* offset, Enums::PositionOffsetType_e type,
                               const BXMatrix3* frame)
    : PositionHelper() {
    Init(object, kNoBone, offset, type, frame);
}

PositionHelper::PositionHelper(GameObjHandle object, uint32_t bone, const BXVector3* offset,
                               Enums::PositionOffsetType_e type, const BXMatrix3* frame)
    : PositionHelper() {
    Init(object, bone, offset, type, frame);
}

PositionHelper::PositionHelper(const ParamDescBlocks::PositionHelperArgs* args) : PositionHelper() { Init(args); }

PositionHelper::~PositionHelper() = default;

// The bit is cleared first, so a change from a 3D object to another type also drops it. The type
// is asked only here: if the facade is missing at this moment, the bit stays clear until a later
// Init or setter call.
void PositionHelper::UpdateBoneFlag() {
    mucFlags &= uint8_t(~kFlag_UseBone);
    if (muiBone != kNoBone && mhObject != kInvalidGameObjHandle && gpAPIGameObj != nullptr &&
        gpAPIGameObj->GetType(mhObject, nullptr) == kType3dObj) {
        mucFlags |= kFlag_UseBone;
    }
}

void PositionHelper::UpdateFlags() {
    mucFlags = 0;
    // The limit is on the squared length, so it means a length of 0.001: (0.01, 0, 0) gives 0.0001
    // and sets the flag, (0.0005, 0, 0) gives 0.00000025 and does not.
    if (mvOffset.SquaredLength() > 1e-6f) mucFlags |= kFlag_HasOffset;
    UpdateBoneFlag();
}

void PositionHelper::Init(GameObjHandle object, uint32_t bone, const BXVector3* offset,
                          Enums::PositionOffsetType_e type, const BXMatrix3* frame) {
    mhObject = object;
    muiBone = bone;
    mvOffset = offset != nullptr ? *offset : BXVector3();
    meOffsetType = type;
    mFrame = frame != nullptr ? *frame : BXMatrix3::sIdentity;
    UpdateFlags();
}

// Without an object GetPos returns the offset itself, so the point is simply stored as the offset.
void PositionHelper::Init(const BXVector3& point) { Init(kInvalidGameObjHandle, kNoBone, &point, Enums::kPositionOffset_World, nullptr); }

void PositionHelper::Init(const ParamDescBlocks::PositionHelperArgs* args) {
    if (args == nullptr) {
        Init(kInvalidGameObjHandle, kNoBone, nullptr, Enums::kPositionOffset_World, nullptr);
        return;
    }
    const GameObjHandle object =
        args->uiObjectCRC == ParamDescBlocks::PositionHelperArgs::kNoCRC ? kInvalidGameObjHandle : FindObject(args->uiObjectCRC);
    // A bone index has meaning only within an object, so the lookup is skipped when the object was
    // not found.
    const uint32_t bone = args->uiBoneCRC == ParamDescBlocks::PositionHelperArgs::kNoCRC || object == kInvalidGameObjHandle
                              ? kNoBone
                              : FindBone(object, args->uiBoneCRC);
    Init(object, bone, &args->vOffset, Enums::PositionOffsetType_e(args->uiOffsetType), nullptr);
}

PositionHelper& PositionHelper::operator=(const ParamDescBlocks::PositionHelperArgs* args) {
    // Null leaves the helper as it was, unlike Init from a null block, which resets it to the zero
    // point.
    if (args == nullptr) return *this;
    GameObjHandle object;
    if (args->uiObjectCRC == ParamDescBlocks::PositionHelperArgs::kNoCRC) {
        object = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    } else {
        object = FindObject(args->uiObjectCRC);
    }
    // The object may be invalid here; whatever index comes back, UpdateBoneFlag then keeps the
    // bone unused.
    const uint32_t bone =
        args->uiBoneCRC == ParamDescBlocks::PositionHelperArgs::kNoCRC ? kNoBone : FindBone(object, args->uiBoneCRC);
    Init(object, bone, &args->vOffset, Enums::PositionOffsetType_e(args->uiOffsetType), nullptr);
    return *this;
}

PositionHelper& PositionHelper::operator=(const PositionHelper& other) {
    mvOffset = other.mvOffset;
    mFrame = other.mFrame;
    mhObject = other.mhObject;
    muiBone = other.muiBone;
    meOffsetType = other.meOffsetType;
    // The flags are copied with the fields they were derived from, so copying needs no facade.
    mucFlags = other.mucFlags;
    return *this;
}

bool PositionHelper::operator==(const PositionHelper& other) const {
    return mhObject == other.mhObject && muiBone == other.muiBone && meOffsetType == other.meOffsetType &&
           mvOffset == other.mvOffset && mFrame == other.mFrame;
}

void PositionHelper::SetObjHandle(GameObjHandle object, uint32_t bone) {
    mhObject = object;
    muiBone = bone;
    // The offset has not changed, so its flag stays valid and only the bone flag is derived again.
    UpdateBoneFlag();
}

void PositionHelper::SetBoneIndex(uint32_t bone) {
    muiBone = bone;
    UpdateBoneFlag();
}

BXVector3 PositionHelper::GetPos() const {
    BXVector3 out;
    GetPos(out);
    return out;
}

void PositionHelper::GetPos(BXVector3& out) const {
    if (mhObject == kInvalidGameObjHandle) {
        out = mvOffset;
        return;
    }
    // These world axes stay in use if no facade fills them in, so the offset is then added
    // unrotated.
    BXVector3 side(1, 0, 0), up(0, 1, 0), at(0, 0, 1), position;
    const bool bone = (mucFlags & kFlag_UseBone) != 0;
    if (bone) {
        if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(mhObject, nullptr, muiBone, &side, &up, &at, &position);
    } else if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(mhObject, nullptr, &side, &up, &at, &position);
    }
    out = position;
    // A tiny offset is added as it stands, since turning it would move the result by a
    // millimetre-scale amount at most; this also saves the matrix product.
    if (meOffsetType == Enums::kPositionOffset_World || (mucFlags & kFlag_HasOffset) == 0) {
        out += mvOffset;
    } else if (meOffsetType == Enums::kPositionOffset_Frame) {
        out += mvOffset * mFrame;
    } else if (meOffsetType == Enums::kPositionOffset_Bone && bone) {
        // The rows are the axes, so an offset of (0, 0, 2) on a bone whose at row is (1, 0, 0)
        // adds (2, 0, 0).
        out += mvOffset * BXMatrix3(side, up, at);
    } else {
        // The object's axes (type 1, or type 2 without a bone): read apart when the bone's
        // pose gave the position.
        if (bone && gpAPIGameObj != nullptr) {
            BXVector3 objectPosition;
            // This overwrites the bone's axes with the object's. The object's position goes into a
            // separate variable because `out` must keep the bone's.
            gpAPIGameObj->GetPos(mhObject, nullptr, &side, &up, &at, &objectPosition);
        }
        out += mvOffset * BXMatrix3(side, up, at);
    }
}
