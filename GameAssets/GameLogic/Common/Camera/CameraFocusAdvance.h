// A level camera for an approach toward a focus object (a boss, a door, a goal). The hero's
// situation is a point in a two-dimensional key space measured from the focus object: the
// horizontal distance toward the hero and the height above the focus object. Camera keys in that
// space, loaded from a binary resource, give a camera offset and a look orientation; the camera
// blends the keys of the triangle holding the hero's point, or along a chain of lines, or takes
// the nearest line outside the keyed area. Offsets and looks are taken in a frame that turns
// with the direction from the focus object to the hero (at most half a turn per second).
// Holding the camera stick hands the view to a delegate camera as the rail camera does.
// Main thread.
#pragma once

#include <cstdint>

#include "Engine/Resources/RZResource.h"
#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"
#include "GameAssets/GameLogic/Common/Camera/CameraDelegate.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"

// One camera key: its place in key space (x distance, y height), the camera offset in the look
// frame's axes and the look relative to the look frame.
struct CameraFocusAdvanceKey {
    static constexpr uint32_t kBytes = 56;
    BXVector2 vPos;
    BXVector3 vOffset;
    BXMatrix3 Look;
};

// Two keys and the line's length along the line direction.
struct CameraFocusAdvanceLine {
    static constexpr uint32_t kBytes = 12;
    const CameraFocusAdvanceKey* pA;
    const CameraFocusAdvanceKey* pB;
    float fLength;
};

struct CameraFocusAdvanceTriangle {
    static constexpr uint32_t kBytes = 12;
    const CameraFocusAdvanceKey* apKey[3];
};

// Where the tables of a key data resource lie; filled by CheckKeyData.
struct CameraFocusAdvanceLayout {
    uint32_t uiKeys = 0, uiLines = 0, uiTriangles = 0;
    uint32_t uiLinesAt = 0;      // the line count word
    uint32_t uiTrianglesAt = 0;  // the triangle count word
    const char* szRefusal = nullptr;
};

class CameraFocusAdvance : public BaseCameraControllerVK3380 {
public:
    using CameraKey = CameraFocusAdvanceKey;
    static constexpr uint32_t kKeyResourceType = 6;
    static constexpr float kCollisionRate = 2.0f;

    explicit CameraFocusAdvance(void* paramData);
    ~CameraFocusAdvance() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void OnUnregistered() override;

    // Checks a key data resource: every table inside the bytes, every key index below the key
    // count, every value finite. False with the reason in layout.szRefusal.
    static bool CheckKeyData(const uint8_t* data, uint32_t size, CameraFocusAdvanceLayout& layout);
    // Reads key i, line i or triangle i of checked bytes (references into `keys`).
    static void ReadKey(const uint8_t* data, uint32_t i, CameraFocusAdvanceKey& key);
    static void ReadLine(const uint8_t* data, const CameraFocusAdvanceLayout& layout, const CameraFocusAdvanceKey* keys, uint32_t i,
                         CameraFocusAdvanceLine& line);
    static void ReadTriangle(const uint8_t* data, const CameraFocusAdvanceLayout& layout, const CameraFocusAdvanceKey* keys,
                             uint32_t i, CameraFocusAdvanceTriangle& triangle);
    static BXVector2 ReadLineDirection(const uint8_t* data, const CameraFocusAdvanceLayout& layout);

    // The blends of two and three keys.
    static void IntepolateBy2Keys(const CameraFocusAdvanceKey& a, const CameraFocusAdvanceKey& b, float t, BXVector3& offset,
                                  BXMatrix3& look);
    static void IntepolateBy3Keys(const CameraFocusAdvanceKey& a, const CameraFocusAdvanceKey& b, const CameraFocusAdvanceKey& c,
                                  const BXVector3& w, BXVector3& offset, BXMatrix3& look);
    // The offset and look the lines give at key-space point p (the first line's key A behind it,
    // the last line's key B beyond the last); false without lines.
    static bool KeysByLines(const CameraFocusAdvanceLine* lines, uint32_t count, const BXVector2& direction, const BXVector2& p,
                            BXVector3& offset, BXMatrix3& look);
    // The blend of the line whose segment is nearest p (the earlier one on equal distances).
    static bool KeysByNearestLine(const CameraFocusAdvanceLine* lines, uint32_t count, const BXVector2& p, BXVector3& offset,
                                  BXMatrix3& look);
    // The blend of the last triangle holding p (barycentric weights all >= 0, summing to 1
    // within 0.001); false when none does.
    static bool KeysByTriangles(const CameraFocusAdvanceTriangle* triangles, uint32_t count, const BXVector2& p, BXVector3& offset,
                                BXMatrix3& look);

    // Loads the tables of a resource (none: all counts 0); logs "<name> keys K L T", with
    // "refused: <reason>" when the bytes fail the checks.
    void LoadData(ResourceHandle resource);
    // The same from raw bytes (allocated by the object manager for the running logic).
    void LoadKeys(const uint8_t* data, uint32_t size);
    void UnloadData();

    // Key space of a world point: (d · forward, d · up) with d = point - focus target position.
    BXVector2 Get2DKeyPos(const BXVector3& point) const;
    void SetCameraPos(const BXVector3& offset);
    void SetCameraLook(const BXMatrix3& look);
    void UpdateCameraByLines();
    void UpdateCameraByTriangles();
    // Turns the target frame toward the hero by at most π dt (at once for dt 0).
    void UpdateTargetOri(float dt);
    void GetDelegateRegistrationInfo(RegisterCamData& out) const;
    bool CheckDelegateKickInConditions(float dt);

    uint32_t GetKeyCount() const { return muiKeyCount; }
    uint32_t GetLineCount() const { return muiLineCount; }
    uint32_t GetTriangleCount() const { return muiTriangleCount; }
    const BXMatrix3& GetTargetFrame() const { return mTargetFrame; }
    const BXMatrix3& GetLookFrame() const { return mLookFrame; }
    GameObjHandle GetFocusTarget() const { return mhFocusTarget; }
    float GetStickHoldTimer() const { return mHandOver.fStickHoldTimer; }

private:
    BXVector3 TargetPos() const;
    BXVector3 HeroPos() const;

    GameObjHandle mhFocusTarget;
    BXMatrix3 mTargetFrame;
    BXMatrix3 mLookFrame;
    CameraFocusAdvanceKey* mpKeys;
    uint32_t muiKeyCount;
    CameraFocusAdvanceTriangle* mpTriangles;
    uint32_t muiTriangleCount;
    CameraFocusAdvanceLine* mpLines;
    BXVector2* mpPolygon;  // the lines' key A positions, in line order (in the lines' block)
    BXVector2 mvLineDirection;
    uint32_t muiLineCount;
    camdelegate::HandOver mHandOver;
    GameObjHandle mhDelegate;
    BXVector3 mvHero;  // the controlled object's position of this frame
};
