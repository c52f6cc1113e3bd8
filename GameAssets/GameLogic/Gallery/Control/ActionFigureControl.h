// The gallery's figure viewer (object 0xE47CE0BE): copies a figure and its attachments from
// templates, streams them behind a spinning placeholder, places them in front of the gallery
// camera and runs the viewing mode in which the player turns, raises and zooms the figure.
// The action-figure page drives it through the static entry points. Log channel gallery.
//
// States: 0 Disabled, 1 Loading, 2 Browsing, 3 EnteringViewing, 4 Viewing, 5 ExitingViewing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// The kMsg_Activate record the page sends to the viewer.
struct FigureModelRecord {
    GameObjHandle hTemplate;
    uint32_t hAnim;
    uint8_t ucLit;
    uint8_t aucPad[3];
    float fZMin, fZMax, fViewYaw, fViewY, fViewZ, fYMinOffset, fYMaxOffset;
    GameObjHandle hAttach1, hAttach2;
    uint32_t uiBone1, uiBone2;
};

// The viewer's parameter block, read.
struct FigureViewerParams {
    float fMoveSpeed = 1.0f;
    float fTurnSpeed = 1.0f;
    float fAutoTurnSpeed = 0.5f;
    float fTransitionSpeed = 0.0f;
    uint32_t auiLights[8] = {};
    uint32_t uiLightCount = 0;
    float fDistance = 5.5f;
    float fDistanceWide = 5.5f;
};

class ActionFigureControl : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Disabled = 0,
        kState_Loading = 1,
        kState_Browsing = 2,
        kState_EnteringViewing = 3,
        kState_Viewing = 4,
        kState_ExitingViewing = 5,
        kStateCount = 6
    };
    static constexpr uint32_t kObjectCRC = 0xE47CE0BEu;
    static constexpr uint32_t kPageCRC = 0x00AAD4E0u;
    static constexpr uint32_t kMaxLights = 8;
    static constexpr uint32_t kNoBone = 255;
    static constexpr uint32_t kPivotBoneCRC = 0x0FEA0ACFu;
    static constexpr float kSpinSpeed = 3.5f;
    static constexpr float kLoadTime = 1.0f;
    static constexpr float kSettleTime = 0.5f;
    static constexpr float kIdleTime = 5.0f;
    static constexpr float kDeadZone = 0.1f;
    static constexpr uint32_t kTurnInput = 81, kZoomInput = 82, kRaiseInput = 83;
    static constexpr uint32_t kPromptViewing = 0x2C000u;

    explicit ActionFigureControl(void* paramData);
    ~ActionFigureControl() override;
    void Init() override;
    void PostInit() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Entry points of the page: each sends its message to the viewer object at once.
    static void SetModel(GameObjHandle hTemplate, uint32_t hAnim, bool lit, float zMin, float zMax, float viewYaw,
                         float viewY, float viewZ, float yMinOffset, float yMaxOffset, GameObjHandle attach1,
                         uint32_t bone1, GameObjHandle attach2, uint32_t bone2);
    static void EnterViewMode();
    static void Disable();
    static void SetPostFxEnabled(bool on);

    // Reads the viewer's parameter block (first word its size); false when it is too short
    // (defaults kept) or the lights' array does not fit (no lights).
    static bool ParseParams(const uint8_t* block, size_t size, FigureViewerParams& out);
    // The eased share (t/d)² of a transition; a duration of 0 (speed 0, or a figure already at
    // its target) is instant.
    static float Ease(float t, float duration);
    // The yaw brought into -pi..pi by one step of 2 pi.
    static float WrapYaw(float yaw);

    // Read access for tests.
    float GetYaw() const { return mfYaw; }
    const BUVector3& GetPosition() const { return mPosition; }
    const BUVector3& GetBasePosition() const { return mBase; }
    bool IsAutoTurning() const { return mbAutoTurn; }
    GameObjHandle GetFigure() const { return mhFigure; }
    float GetDuration() const { return mfDuration; }

private:
    void EnterDisabled(uint32_t previous);
    void UpdateDisabled(float dt);
    void ExitDisabled(uint32_t next);
    void EnterLoading(uint32_t previous);
    void UpdateLoading(float dt);
    void EnterBrowsing(uint32_t previous);
    void UpdateBrowsing(float dt);
    void EnterEntering(uint32_t previous);
    void UpdateEntering(float dt);
    void EnterViewing(uint32_t previous);
    void UpdateViewing(float dt);
    void ExitViewing(uint32_t next);
    void EnterExiting(uint32_t previous);
    void UpdateExiting(float dt);
    void ExitExiting(uint32_t next);

    void UpdatePosition();
    void UpdateLighting();
    void UpdatePostFx();
    void KillCurrentModel();
    void SpinPlaceholder(float dt);
    void ToPage(uint32_t message, void* data) const;
    void Busy(bool busy) const;
    float DurationTo(float yaw, const BUVector3& from, const BUVector3& to) const;

    GameObjHandle mhCamera, mhPivot, mhBackdrop, mhPlaceholder;
    FigureViewerParams mParams;
    GameObjHandle mhFigure, mahAttach[2];
    GameObjHandle mhPending, mahPendingAttach[2];
    uint32_t mauiPendingBone[2];
    uint32_t mhAnim, mhPendingAnim;
    BUVector3 mBase, mPosition;
    float mfYaw;
    float mfYMin, mfYMax, mfZMin, mfZMax;
    float mfViewYaw;
    BUVector3 mView;
    GameObjHandle mahLights[kMaxLights];
    uint32_t muiLightCount;
    float mfTime, mfDuration, mfStartYaw;
    BUVector3 mStart;
    float mfIdle;
    bool mbAutoTurn;
    bool mbSettled;
    uint32_t muiInputMask;
    float mfPoseLog;
    uint8_t mucLit, mucPostFx, mucDisabled;
};
