// HUD element 2: the sense marks. While the hero's sense is on, every registered objective shows
// an icon over its target when that is on screen (type 1) or an arrow on a circle round the
// screen centre pointing toward it (off screen or behind the camera). Others register and remove
// objectives through the static operations, which post to the element. Writes `sense` lines
// "objective <name> add|remove|duplicate|hidden" and "objective <name> at <x> <y> edge|above
// scale <s>" when an objective is shown, hidden or changes alignment. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

enum ObjectiveType_e : uint8_t { kObjective_Edge = 0, kObjective_Icon = 1, kObjective_None = 2 };

// One objective and its windows; also the payload of kMsg_VelkarSenseAddObjective.
struct ObjectiveArrow {
    static constexpr uint8_t kFlag_Icon = 0x01;
    static constexpr uint8_t kFlag_FX = 0x02;
    static constexpr uint8_t kFlag_Shown = 0x04;
    static constexpr uint8_t kFlag_AlwaysShow = 0x08;
    static constexpr float kUnset = 3.0e37f;

    uint32_t hArrow;
    uint32_t hIcon;
    uint32_t hFX;
    uint32_t hTarget;
    uint32_t hFXObject;
    uint32_t uiValue;
    float afOffset[3];
    uint8_t ucType;
    uint8_t aucPad0[3];
    float afSmoothed[3];  // bounding-sphere offset; x == kUnset: not yet set
    uint8_t ucFlags;
    uint8_t aucPad1[3];

    void Reset(bool keepWindows);
    bool HasSmoothed() const { return afSmoothed[0] != kUnset; }
};
static_assert(sizeof(ObjectiveArrow) == 56, "objective record is 56 bytes");

class HUDVelkarSense : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 2;
    static constexpr uint32_t kMaxObjectives = 64;
    static constexpr uint32_t kBaseWndCRC = 0x831B6148u;
    static constexpr uint32_t kObjectiveWndCRC = 0x01CD223Eu;
    static constexpr uint32_t kArrowWndCRC = 0x063458F7u;
    static constexpr uint32_t kFXWndCRC = 0xADAE7650u;
    static constexpr uint32_t kIconWndCRC = 0x4C75E2FCu;
    static constexpr float skfMinScale = 0.7f;
    static constexpr float skfMaxScale = 1.25f;
    enum AlignmentTypes_e : uint32_t { kAlign_Above = 0, kAlign_Edge = 1 };

    explicit HUDVelkarSense(void* params);
    ~HUDVelkarSense() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    HUDWndHandle GetBaseWindow() override { return smhHUDVelkarSenseBasedWnd; }
    void EndDisappear() override;
    void OnVisible() override;
    void Update(float dt) override;

    static void RegisterObjective(GameObjHandle object, ObjectiveType_e type, uint32_t value, const BXVector3& offset,
                                  bool alwaysShow);
    static void UnregisterObjective(GameObjHandle object);
    static void SetLocalVelkarSense(bool local) { smbIsLocalVelkarSense = local; }

    // The projection of a camera-relative point: x and y around the screen centre (-0.5 .. 0.5
    // on screen), the angle and alignment of the mark; false when an objective of a type other
    // than 1 is on screen (hidden).
    struct Placement {
        float x, y, angle;
        uint32_t alignment;
    };
    static bool Project(const BXVector3& rel, const BXVector3 axes[3], float tanHalf, float cameraAspect,
                        float screenAspect, uint8_t type, Placement& out);
    static float ScaleForDistance(float distance);
    static void SmoothBSphereOffset(float dt, const BXVector3& wanted, float smoothed[3]);

    void UpdateVisual(float dt);
    uint32_t GetCount() const { return muiCount; }
    const ObjectiveArrow& GetObjective(uint32_t i) const { return maObjectives[i]; }

    static GameObjHandle smhMyHandle;
    static HUDWndHandle smhHUDVelkarSenseBasedWnd;
    static HUDWndHandle smhHUDObjectiveWnd;
    static HUDWndHandle smhHUDObjectiveArrowWnd;
    static HUDWndHandle smhHUDObjectiveFXWnd;
    static bool smbIsLocalVelkarSense;
    static const uint32_t smuiHUDTex[2];

private:
    void AddObjective(const ObjectiveArrow& record);
    void RemoveObjective(GameObjHandle object);
    int32_t Find(GameObjHandle object) const;
    void ShowTarget(ObjectiveArrow& o, bool show);
    bool ComputeIconPosition(ObjectiveArrow& o, const BXVector3& hero, const BXVector3& target, float dt);
    void PlaceWindows(const ObjectiveArrow& o, float x, float y, float scale, float angle, uint32_t alignment);

    ObjectiveArrow maObjectives[kMaxObjectives];
    uint32_t muiCount;
    uint32_t maLastAlign[kMaxObjectives];  // alignment last logged, -1 none
    float mafArrowSize[2];
    float mafIconSize[2];
    float mafFXSize[2];
    // The frame's camera.
    BXVector3 mCamPos;
    BXVector3 mCamAxes[3];
    float mfTanHalf;
    float mfCamAspect;
    float mfScreenAspect;
};
