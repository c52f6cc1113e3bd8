// The focus-advance camera.
#include "GameAssets/GameLogic/Common/Camera/CameraFocusAdvance.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kAdvanceAnyType = 264;
constexpr uint32_t kAdvanceNone = 0xFFFFFFFFu;
constexpr float kAdvancePi = 3.14159265f;

// Little-endian reads of the key data (bounds checked before).
uint32_t AdvanceU32(const uint8_t* p) { return CMReadLe32(p); }
float AdvanceF32(const uint8_t* p) { return CMReadLeF32(p); }
BXVector3 AdvanceVec(const uint8_t* p) { return BXVector3(CMReadLeVec3(p)); }

// Reads four bytes for each float without a bounds check, so the caller must first have shown that
// the whole run lies inside the data.
bool AdvanceAllFinite(const uint8_t* p, uint32_t floats) {
    for (uint32_t i = 0; i < floats; ++i) {
        if (!std::isfinite(AdvanceF32(p + 4 * i))) return false;
    }
    return true;
}

// The "no CRC" value and a missing object API both give the invalid handle without a search, so
// callers have one failure value to test for.
GameObjHandle AdvanceFind(uint32_t crc) {
    if (crc == kAdvanceNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(kAdvanceAnyType, crc);
}

}  // namespace

// Both frames start as the identity, so the first limited turn in UpdateTargetOri has a horizontal
// unit forward, (0, 0, 1), to start from.
CameraFocusAdvance::CameraFocusAdvance(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      mhFocusTarget(kInvalidGameObjHandle),
      mTargetFrame(1, 0, 0, 0, 1, 0, 0, 0, 1),
      mLookFrame(1, 0, 0, 0, 1, 0, 0, 0, 1),
      mpKeys(nullptr),
      muiKeyCount(0),
      mpTriangles(nullptr),
      muiTriangleCount(0),
      mpLines(nullptr),
      mpPolygon(nullptr),
      muiLineCount(0),
      mhDelegate(kInvalidGameObjHandle) {}

CameraFocusAdvance::~CameraFocusAdvance() { UnloadData(); }

// The parameter block (CameraFocusAdvanceArgs) after the shared controller fields: focus target
// CRC at 80, key data CRC at 84, stick threshold at 88, delegate CRC at 92, delegate time at 96.
void CameraFocusAdvance::Init() {
    const camparams::Reader params(GetParamData());
    mhFocusTarget = AdvanceFind(params.U32(80, kAdvanceNone));
    const uint32_t keys = params.U32(84, kAdvanceNone);
    // With no CRC or no resource API the invalid handle still goes to LoadData, which empties the
    // tables and logs zero counts. Key data is loaded here only; UpdateInfo does not reload it.
    LoadData(keys != kAdvanceNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kKeyResourceType, keys)
                                                              : kInvalidResourceHandle);
}

// Refreshes just the stick threshold, the delegate time and the delegate. The focus target is
// looked up again in EnterActive instead.
void CameraFocusAdvance::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    const camparams::Reader params(GetParamData());
    mHandOver.fStickThreshold = movecam::Finite(params.F32(88, 0.0f));
    mHandOver.fDelegateTime = movecam::Finite(params.F32(96, 0.0f));
    mhDelegate = AdvanceFind(params.U32(92, kAdvanceNone));
}

int32_t CameraFocusAdvance::HandleMessage(uint32_t message, void* data) {
    // UpdateActive posts this message to the camera itself. It carries no time step, so the step
    // is taken from the engine, or 0 without one.
    if (message == kMsg_CheckDelegateKickIn) {
        CheckDelegateKickInConditions(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_ScaledLimited) : 0.0f);
    } else if (message == kMsg_SetFocusTarget && data != nullptr) {
        // The payload must hold at least one whole handle; copying bytes puts no alignment demand
        // on it. The new target lasts until the next EnterActive, which looks up the block's CRC
        // again.
        std::memcpy(&mhFocusTarget, data, sizeof mhFocusTarget);
    }
    return BaseCameraControllerVK3380::HandleMessage(message, data);
}

// ---- Key data --------------------------------------------------------------------------------

bool CameraFocusAdvance::CheckKeyData(const uint8_t* data, uint32_t size, CameraFocusAdvanceLayout& layout) {
    layout = CameraFocusAdvanceLayout();
    // A refusal wipes whatever was filled in before, so the caller sees zero counts plus the
    // reason.
    auto refuse = [&layout](const char* why) {
        layout = CameraFocusAdvanceLayout();
        layout.szRefusal = why;
        return false;
    };
    if (data == nullptr || size < 4) return refuse("no key count");
    const uint64_t keys = AdvanceU32(data);
    // The sums use 64 bits because a count near 2^32 times 56 would wrap in 32 and slip past the
    // size test. Example: 3 keys put the line table at 4 + 168 = 172, 2 lines put the triangle
    // table at 172 + 12 + 24 = 208, and 1 triangle ends at 208 + 4 + 12 = 224.
    const uint64_t linesAt = 4 + keys * CameraFocusAdvanceKey::kBytes;
    // The 12 bytes are the line count and the two direction floats. They must be present even when
    // there are no lines, since LoadKeys reads the direction regardless.
    if (linesAt + 12 > size) return refuse("keys past the end");
    const uint64_t lines = AdvanceU32(data + linesAt);
    const uint64_t trianglesAt = linesAt + 12 + lines * CameraFocusAdvanceLine::kBytes;
    if (trianglesAt + 4 > size) return refuse("lines past the end");
    const uint64_t triangles = AdvanceU32(data + trianglesAt);
    // Only a table running past the end is refused; extra bytes after the triangles are accepted.
    if (trianglesAt + 4 + triangles * CameraFocusAdvanceTriangle::kBytes > size) return refuse("triangles past the end");
    for (uint64_t i = 0; i < keys; ++i) {
        // 14 floats cover the full 56-byte key: 2 for the position, 3 for the offset and 9 for the
        // look.
        if (!AdvanceAllFinite(data + 4 + i * CameraFocusAdvanceKey::kBytes, 14)) return refuse("a key value not finite");
    }
    if (!AdvanceAllFinite(data + linesAt + 4, 2)) return refuse("line direction not finite");
    for (uint64_t i = 0; i < lines; ++i) {
        const uint8_t* l = data + linesAt + 12 + i * CameraFocusAdvanceLine::kBytes;
        // ReadLine turns these indices into pointers without a further test, so this is where they
        // are bounded. With zero keys no index passes, so any line is refused.
        if (AdvanceU32(l) >= keys || AdvanceU32(l + 4) >= keys) return refuse("a line key index out of range");
        // The length may still be zero or negative here; KeysByLines copes with that by the order
        // of its tests.
        if (!std::isfinite(AdvanceF32(l + 8))) return refuse("a line length not finite");
    }
    for (uint64_t i = 0; i < triangles; ++i) {
        const uint8_t* t = data + trianglesAt + 4 + i * CameraFocusAdvanceTriangle::kBytes;
        for (uint32_t k = 0; k < 3; ++k) {
            if (AdvanceU32(t + 4 * k) >= keys) return refuse("a triangle key index out of range");
        }
    }
    // The narrowing loses nothing: the tables fit in `size`, a 32-bit value, so the counts and
    // offsets do too.
    layout.uiKeys = uint32_t(keys);
    layout.uiLines = uint32_t(lines);
    layout.uiTriangles = uint32_t(triangles);
    layout.uiLinesAt = uint32_t(linesAt);
    layout.uiTrianglesAt = uint32_t(trianglesAt);
    return true;
}

// Key i starts at 4 + 56i, so key 2 starts at byte 116. Inside it the position is at 0, the offset
// at 8 and the look's rows at 20, 32 and 44.
void CameraFocusAdvance::ReadKey(const uint8_t* data, uint32_t i, CameraFocusAdvanceKey& key) {
    const uint8_t* k = data + 4 + uint64_t(i) * CameraFocusAdvanceKey::kBytes;
    key.vPos = BXVector2(AdvanceF32(k), AdvanceF32(k + 4));
    key.vOffset = AdvanceVec(k + 8);
    key.Look = BXMatrix3(AdvanceVec(k + 20), AdvanceVec(k + 32), AdvanceVec(k + 44));
}

BXVector2 CameraFocusAdvance::ReadLineDirection(const uint8_t* data, const CameraFocusAdvanceLayout& layout) {
    return BXVector2(AdvanceF32(data + layout.uiLinesAt + 4), AdvanceF32(data + layout.uiLinesAt + 8));
}

// The line keeps pointers into `keys`, so that array must stay in place for as long as the line is
// used. LoadKeys therefore builds the keys first, and UnloadData drops all the tables together.
void CameraFocusAdvance::ReadLine(const uint8_t* data, const CameraFocusAdvanceLayout& layout, const CameraFocusAdvanceKey* keys,
                                  uint32_t i, CameraFocusAdvanceLine& line) {
    const uint8_t* l = data + layout.uiLinesAt + 12 + uint64_t(i) * CameraFocusAdvanceLine::kBytes;
    line.pA = &keys[AdvanceU32(l)];
    line.pB = &keys[AdvanceU32(l + 4)];
    line.fLength = AdvanceF32(l + 8);
}

void CameraFocusAdvance::ReadTriangle(const uint8_t* data, const CameraFocusAdvanceLayout& layout, const CameraFocusAdvanceKey* keys,
                                      uint32_t i, CameraFocusAdvanceTriangle& triangle) {
    const uint8_t* t = data + layout.uiTrianglesAt + 4 + uint64_t(i) * CameraFocusAdvanceTriangle::kBytes;
    for (uint32_t k = 0; k < 3; ++k) triangle.apKey[k] = &keys[AdvanceU32(t + 4 * k)];
}

// Clearing the pointers and counts lets this run repeatedly: LoadKeys calls it before every load
// and again after a failed allocation, and the destructor calls it last. No element destructors
// run.
void CameraFocusAdvance::UnloadData() {
    if (mpKeys != nullptr) DataUtil::MemFree(mpKeys);
    if (mpLines != nullptr) DataUtil::MemFree(mpLines);
    if (mpTriangles != nullptr) DataUtil::MemFree(mpTriangles);
    mpKeys = nullptr;
    mpLines = nullptr;
    // Not freed by itself, because it points into the block that mpLines owns.
    mpPolygon = nullptr;
    mpTriangles = nullptr;
    muiKeyCount = muiLineCount = muiTriangleCount = 0;
}

void CameraFocusAdvance::LoadData(ResourceHandle resource) {
    unsigned size = 0;
    const void* data = resource != kInvalidResourceHandle && gpAPIResource != nullptr ? gpAPIResource->GetBinaryData(resource, &size)
                                                                                      : nullptr;
    // A resource without data also drops the tables of an earlier load, so the camera does not go
    // on using old keys.
    if (data == nullptr) {
        UnloadData();
        VK_LOG("camera", "F%u %s keys 0 0 0", camlog::Frame(), camlog::Name(mhSelf).szText);
        return;
    }
    LoadKeys(static_cast<const uint8_t*>(data), uint32_t(size));
}

void CameraFocusAdvance::LoadKeys(const uint8_t* data, uint32_t size) {
    // Unloading comes before the check, so refused data leaves the camera with no keys rather than
    // the previous ones.
    UnloadData();
    CameraFocusAdvanceLayout layout;
    if (!CheckKeyData(data, size, layout)) {
        VK_LOG("camera", "F%u %s keys 0 0 0 refused: %s", camlog::Frame(), camlog::Name(mhSelf).szText, layout.szRefusal);
        return;
    }
    bool allocated = true;
    if (layout.uiKeys != 0) {
        mpKeys = static_cast<CameraFocusAdvanceKey*>(DataUtil::MemAlloc(uint32_t(sizeof(CameraFocusAdvanceKey) * layout.uiKeys), kMemAlloc_Heap));
        allocated = mpKeys != nullptr;
        // MemAlloc gives raw memory, so each key is constructed in place before ReadKey fills it.
        // The loop is skipped when the allocation failed.
        for (uint32_t i = 0; allocated && i < layout.uiKeys; ++i) ReadKey(data, i, *new (&mpKeys[i]) CameraFocusAdvanceKey);
    }
    if (allocated && layout.uiLines != 0) {
        // The lines and, after them, the polygon of their key A positions.
        const uint64_t bytes = (sizeof(CameraFocusAdvanceLine) + sizeof(BXVector2)) * uint64_t(layout.uiLines);
        // An element in memory can be larger than its 12 bytes in the data: on a 64-bit platform
        // two pointers and a float take 24. The total is therefore computed in 64 bits and capped
        // before it is narrowed for MemAlloc.
        mpLines = bytes < 0xFFFFFF00u ? static_cast<CameraFocusAdvanceLine*>(DataUtil::MemAlloc(uint32_t(bytes), kMemAlloc_Heap)) : nullptr;
        allocated = mpLines != nullptr;
        if (allocated) {
            // The polygon starts right behind the last line, which is why the allocation counted
            // one BXVector2 per line.
            mpPolygon = reinterpret_cast<BXVector2*>(mpLines + layout.uiLines);
            for (uint32_t i = 0; i < layout.uiLines; ++i) {
                ReadLine(data, layout, mpKeys, i, *new (&mpLines[i]) CameraFocusAdvanceLine);
                // Only key A of each line becomes a corner, so the polygon follows the lines only
                // if each line ends where the next one begins and the last returns to the first.
                new (&mpPolygon[i]) BXVector2(mpLines[i].pA->vPos);
            }
        }
    }
    if (allocated && layout.uiTriangles != 0) {
        const uint64_t bytes = sizeof(CameraFocusAdvanceTriangle) * uint64_t(layout.uiTriangles);
        mpTriangles =
            bytes < 0xFFFFFF00u ? static_cast<CameraFocusAdvanceTriangle*>(DataUtil::MemAlloc(uint32_t(bytes), kMemAlloc_Heap)) : nullptr;
        allocated = mpTriangles != nullptr;
        for (uint32_t i = 0; allocated && i < layout.uiTriangles; ++i) {
            ReadTriangle(data, layout, mpKeys, i, *new (&mpTriangles[i]) CameraFocusAdvanceTriangle);
        }
    }
    // One failed allocation gives up the whole set, because lines and triangles are no use without
    // the keys they point to.
    if (!allocated) {
        UnloadData();
        VK_LOG("camera", "F%u %s keys 0 0 0 refused: no memory", camlog::Frame(), camlog::Name(mhSelf).szText);
        return;
    }
    // The counts are set only once every table is built. UpdateActive chooses its method by them,
    // so a failed load leaves them at 0 and the camera is not moved.
    muiKeyCount = layout.uiKeys;
    muiLineCount = layout.uiLines;
    muiTriangleCount = layout.uiTriangles;
    mvLineDirection = ReadLineDirection(data, layout);
    VK_LOG("camera", "F%u %s keys %u %u %u", camlog::Frame(), camlog::Name(mhSelf).szText, muiKeyCount, muiLineCount, muiTriangleCount);
}

// ---- Blends ------------------------------------------------------------------------------------

void CameraFocusAdvance::IntepolateBy2Keys(const CameraFocusAdvanceKey& a, const CameraFocusAdvanceKey& b, float t, BXVector3& offset,
                                           BXMatrix3& look) {
    // t is not limited here: 0 gives a, 1 gives b, and callers keep it in that range. Example:
    // offset heights 2 and 4 with t = 0.25 give 2.5.
    offset = a.vOffset + (b.vOffset - a.vOffset) * t;
    look.Slerp(a.Look, b.Look, t);
}

void CameraFocusAdvance::IntepolateBy3Keys(const CameraFocusAdvanceKey& a, const CameraFocusAdvanceKey& b, const CameraFocusAdvanceKey& c,
                                           const BXVector3& w, BXVector3& offset, BXMatrix3& look) {
    offset = a.vOffset * w.x + b.vOffset * w.y + c.vOffset * w.z;
    // Three looks are blended as two slerps: a toward b by their relative share, then that result
    // toward c by c's weight. Weights 0.2, 0.3 and 0.5 give 0.3 / 0.5 = 0.6, then 0.5. The test
    // avoids dividing by zero when the point sits on c.
    if (w.x + w.y > 1e-6f) {
        BXMatrix3 ab;
        ab.Slerp(a.Look, b.Look, w.y / (w.x + w.y));
        look.Slerp(ab, c.Look, w.z);
    } else {
        look = c.Look;
    }
}

bool CameraFocusAdvance::KeysByLines(const CameraFocusAdvanceLine* lines, uint32_t count, const BXVector2& direction, const BXVector2& p,
                                     BXVector3& offset, BXMatrix3& look) {
    if (count == 0) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const CameraFocusAdvanceLine& l = lines[i];
        const BXVector2 d = p - l.pA->vPos;
        // How far p lies past key A along the shared direction; sideways distance is ignored. The
        // direction is not normalized here, so the stored lengths must be in the same scale.
        const float e = d.x * direction.x + d.y * direction.y;
        // This also applies to later lines: a point past the end of one line but before the start
        // of the next takes the next line's key A.
        if (e <= 0.0f) {
            offset = l.pA->vOffset;
            look = l.pA->Look;
            return true;
        }
        // e is positive here, so passing this test means the length is positive too and the
        // division is sound. Example: e = 1 on a line of length 4 blends at 0.25.
        if (e < l.fLength) {
            IntepolateBy2Keys(*l.pA, *l.pB, e / l.fLength, offset, look);
            return true;
        }
    }
    offset = lines[count - 1].pB->vOffset;
    look = lines[count - 1].pB->Look;
    return true;
}

bool CameraFocusAdvance::KeysByNearestLine(const CameraFocusAdvanceLine* lines, uint32_t count, const BXVector2& p, BXVector3& offset,
                                           BXMatrix3& look) {
    // `count` stands for "no line yet", so the first line is taken whatever its distance, and an
    // empty table ends in false.
    uint32_t best = count;
    float bestDistance = 0.0f, bestT = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        float t = 0.0f;
        const BXVector2 v = MathUtil::GetDistanceVectorBetweenSegmentAndPoint(lines[i].pA->vPos, lines[i].pB->vPos, p, &t);
        // Squared distances order the same way as distances, so no root is needed.
        const float d = v.x * v.x + v.y * v.y;
        if (best == count || d < bestDistance) best = i, bestDistance = d, bestT = t;
    }
    if (best == count) return false;
    // A t that is not finite counts as 0, which is key A. The clamp stops the blend from running
    // past either key.
    IntepolateBy2Keys(*lines[best].pA, *lines[best].pB, MathUtil::Clamp(std::isfinite(bestT) ? bestT : 0.0f, 0.0f, 1.0f), offset, look);
    return true;
}

bool CameraFocusAdvance::KeysByTriangles(const CameraFocusAdvanceTriangle* triangles, uint32_t count, const BXVector2& p,
                                         BXVector3& offset, BXMatrix3& look) {
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        const CameraFocusAdvanceTriangle& t = triangles[i];
        const BXVector3 w = MathUtil::GetTriangleBarycentricCoordinate(t.apKey[0]->vPos, t.apKey[1]->vPos, t.apKey[2]->vPos, p);
        // The tests are written as negated "holds" conditions so that NaN weights, for which every
        // comparison is false, are skipped as well.
        if (!(w.x >= 0.0f && w.y >= 0.0f && w.z >= 0.0f) || !(std::fabs(w.x + w.y + w.z - 1.0f) <= 0.001f)) continue;
        // Every triangle holding the point is applied in turn: the last one stands.
        IntepolateBy3Keys(*t.apKey[0], *t.apKey[1], *t.apKey[2], w, offset, look);
        found = true;
    }
    return found;
}

// ---- Frame -------------------------------------------------------------------------------------

BXVector3 CameraFocusAdvance::TargetPos() const {
    BXVector3 t;
    if (mhFocusTarget != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhFocusTarget, nullptr, nullptr, nullptr, nullptr, &t);
    return t;
}

BXVector3 CameraFocusAdvance::HeroPos() const {
    BXVector3 h;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &h);
    return h;
}

// Example: with the focus at the origin, the hero at (3, 2, 4) and the frame fully turned to him,
// forward is (0.6, 0, 0.8) and the result is (5, 2). While the frame lags behind, the first value
// is only his projection on the forward, so it is smaller.
BXVector2 CameraFocusAdvance::Get2DKeyPos(const BXVector3& point) const {
    const BXVector3 d = point - TargetPos();
    return BXVector2(d * mTargetFrame.row[2], d * mTargetFrame.row[1]);
}

// Must run before the camera is placed: it refreshes the hero position and the frames that
// Get2DKeyPos, SetCameraPos and SetCameraLook read.
void CameraFocusAdvance::UpdateTargetOri(float dt) {
    const BXVector3 t = TargetPos();
    mvHero = HeroPos();
    mvAnchorPos = mvHero;
    BXVector3 d = mvHero - t;
    // The heading of d turned from the current forward by at most π dt (at once for dt 0).
    const BXVector3 forward = mTargetFrame.row[2];
    const BXVector3 flat(d.x, 0.0f, d.z);
    const float flatLength = flat.Length();
    if (flatLength >= 0.001f) {
        // Rounding can push the cosine slightly past 1, for which acos would return NaN.
        const float cosine = MathUtil::Clamp((flat * forward) / flatLength, -1.0f, 1.0f);
        const float a = std::acos(cosine);
        // At dt = 1/60 the limit is about 0.052 radians, or 3 degrees. For dt 0 the limit equals
        // the angle itself, so the turn below is skipped and the frame snaps to the hero.
        const float limit = dt != 0.0f ? std::fabs(dt) * kAdvancePi : a;
        if (a > limit) {
            // The side of the forward toward d (for d straight behind, the frame's side axis).
            BXVector3 toward = flat * (1.0f / flatLength) - forward * cosine;
            if (toward.SquaredLength() <= 1e-12f) toward = mTargetFrame.row[0];
            toward.Normalize();
            const BXVector3 heading = (forward * std::cos(limit) + toward * std::sin(limit)) * flatLength;
            // Only the heading is held back; the height difference and horizontal length stay
            // real, so the look frame's pitch follows the hero at once.
            d = BXVector3(heading.x, d.y, heading.z);
        }
    }
    BXVector3 unit = d;
    if (unit.Length() <= 1e-6f) {
        unit = BXVector3(0.0f, 0.0f, 1.0f);
    } else {
        unit.Normalize();
    }
    if (flatLength < 0.001f) {
        // Straight above or below the focus: the target frame stays as it was.
        mLookFrame.FromAtAndWantedUp(unit, unit.y > 0.0f ? forward * -1.0f : forward);
        return;
    }
    BXVector3 f(d.x, 0.0f, d.z);
    f.Normalize();
    // The side axis is world up crossed with f; for f = (0, 0, 1) it is (1, 0, 0). Keeping the
    // forward horizontal and of unit length is what the cosine in the next call relies on.
    mTargetFrame = BXMatrix3(BXVector3(f.z, 0.0f, -f.x), BXVector3(0.0f, 1.0f, 0.0f), f);
    mLookFrame.FromAtAndWantedUp(unit, BXVector3(0.0f, 1.0f, 0.0f));
}

void CameraFocusAdvance::SetCameraPos(const BXVector3& offset) {
    // The look frame's forward runs from the focus to the hero, so a positive z offset places the
    // camera beyond the hero, on the far side from the focus.
    BXVector3 p = mvHero + mLookFrame.row[0] * offset.x + mLookFrame.row[1] * offset.y + mLookFrame.row[2] * offset.z;
    // The collision step comes before the position is set and starts from a point 1 unit above the
    // hero's position.
    HandlePhysicCollision(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_ScaledLimited) : 0.0f, kCollisionRate,
                          mvHero + BXVector3(0.0f, 1.0f, 0.0f), p, mfUnknown);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &p);
}

void CameraFocusAdvance::SetCameraLook(const BXMatrix3& look) {
    // The key's look is relative to the look frame; the product turns it into world axes.
    const BXMatrix3 r = look * mLookFrame;
    // Flattening the side axis takes the roll out of the view, while the forward keeps its pitch.
    // A side axis that is straight up or down has no horizontal part, so a fixed one replaces it.
    BXVector3 x(r.row[0].x, 0.0f, r.row[0].z);
    if (x.Length() <= 1e-6f) {
        x = BXVector3(0.0f, 0.0f, 1.0f);
    } else {
        x.Normalize();
    }
    const BXVector3 z = r.row[2];
    const BXVector3 y = z.Cross(x);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &y, &z, nullptr);
}

void CameraFocusAdvance::UpdateCameraByLines() {
    BXVector3 offset;
    BXMatrix3 look;
    if (!KeysByLines(mpLines, muiLineCount, mvLineDirection, Get2DKeyPos(mvHero), offset, look)) return;
    SetCameraPos(offset);
    SetCameraLook(look);
}

void CameraFocusAdvance::UpdateCameraByTriangles() {
    const BXVector2 p = Get2DKeyPos(mvHero);
    BXVector3 offset;
    BXMatrix3 look;
    // Inside the outline the triangles decide; outside, the camera holds to the nearest edge.
    const bool found = MathUtil::IsInPoly(p, mpPolygon, muiLineCount) ? KeysByTriangles(mpTriangles, muiTriangleCount, p, offset, look)
                                                                       : KeysByNearestLine(mpLines, muiLineCount, p, offset, look);
    // A point inside the outline that no triangle holds leaves the camera where it was, as the
    // nearest line is not tried then.
    if (!found) return;
    SetCameraPos(offset);
    SetCameraLook(look);
}

void CameraFocusAdvance::EnterActive() {
    // Looking the CRC up on each activation finds an object created since Init, and replaces a
    // target set by message.
    mhFocusTarget = AdvanceFind(camparams::Reader(GetParamData()).U32(80, kAdvanceNone));
    if (mhFocusTarget != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // The reply variable starts as the target's own handle, so a target that does not answer
        // stays the focus.
        GameObjHandle spawned = mhFocusTarget;
        gpAPILogic->SendMessage(mhFocusTarget, nullptr, kMsg_GetSpawnedObject, &spawned);
        mhFocusTarget = spawned;
    }
    // Comes after the target is settled, and with 0 so that the view starts facing the hero
    // instead of swinging round from the old heading.
    UpdateTargetOri(0.0f);
    mHandOver.fStickHoldTimer = 0.0f;
    RegisterCamData slot;
    slot.hCamera = mhSelf;
    if (mpActivity != nullptr && gpAPILogic != nullptr && mpActivity->hManager != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(mpActivity->hManager, nullptr, kMsg_CameraGetSlot, &slot);
    }
    // The camera's own slot is remembered because GetDelegateRegistrationInfo builds the
    // delegate's record from it. Without a manager to ask, the record's initial values are kept.
    mHandOver.uiOwnPriority = slot.uiPriority;
    mHandOver.uiOwnLayer = slot.uiLayer;
    BaseCameraControllerVK3380::EnterActive();
}

void CameraFocusAdvance::UpdateActive(float dt) {
    if (gpAPILogic != nullptr) {
        // Posted rather than called, so the hand-over check arrives through HandleMessage instead
        // of running in the middle of this update.
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CheckDelegateKickIn, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
    }
    UpdateTargetOri(dt);
    // The richest table wins: triangles, then lines, then the first key alone as a fixed offset
    // and look. With no keys the camera is not moved.
    if (muiTriangleCount != 0) {
        UpdateCameraByTriangles();
    } else if (muiLineCount != 0) {
        UpdateCameraByLines();
    } else if (muiKeyCount != 0) {
        SetCameraPos(mpKeys[0].vOffset);
        SetCameraLook(mpKeys[0].Look);
    }
}

void CameraFocusAdvance::GetDelegateRegistrationInfo(RegisterCamData& out) const {
    out = camdelegate::DelegateRecord(mHandOver.uiOwnPriority, mHandOver.uiOwnLayer, mhDelegate);
}

bool CameraFocusAdvance::CheckDelegateKickInConditions(float dt) {
    // Read from the block rather than judged by the handle, so a delegate that is named but not
    // found can be told from none being named.
    const bool namesDelegate = camparams::Reader(GetParamData()).U32(92, kAdvanceNone) != kAdvanceNone;
    return camdelegate::CheckKickIn(mHandOver, mhSelf, mpActivity, mucOutgoing != 0, namesDelegate, mhDelegate, dt);
}

void CameraFocusAdvance::OnUnregistered() {
    BaseCameraControllerVK3380::OnUnregistered();
    camdelegate::EndHandOver(mHandOver, mhDelegate);
}

GL_LOGIC_FACTORY(CameraFocusAdvance)
