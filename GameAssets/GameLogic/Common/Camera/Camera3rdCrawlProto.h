// The earlier wall-crawl camera: a third-person camera driven by wall messages from the hero
// (the wall's normal and kind, pitch limits, idle), which detects turns onto another wall by
// rays, eases its yaw and pitch limits toward presets of the wall kind and, after a turn from
// the floor onto a wall, realigns its heading with the hero's before giving the hero its crawl
// input back (kMsg_ReleaseCrawlInput). Main thread.
#pragma once

#include "GameAssets/GameLogic/Common/Camera/Camera3rd.h"

class Camera3rdCrawlProto : public Camera3rd {
public:
    enum : uint8_t {
        kFlagYawLimits = 0x1,
        kFlagPitchLimitsSet = 0x2,
        kFlagWallTurn = 0x4,
        kFlagWallPresets = 0x8,
        kFlagRealign = 0x10,
        kFlagTurnChecksOff = 0x20
    };
    // Wall positions: 0 above, 1 below, 2 and 3 to either side, 4 none (the same wall).
    static constexpr uint8_t kWallPosNone = 4;
    static constexpr float sfLimitAngle = 0.3f;

    // kMsg_CrawlWallInfo's payload.
    struct WallInfo {
        BXVector3 vNormal;
        uint8_t ucKind;
        uint8_t ucFlags;  // bit 0: reset the turn state; bit 1: wall-kind presets
    };

    explicit Camera3rdCrawlProto(void* paramData);
    ~Camera3rdCrawlProto() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void UpdateInfo() override;
    void EnterActive() override;
    void UpdateActive(float dt) override;
    void UpdateActiveOut(float dt) override;
    void GetPointOfInterestPos(BXVector3& out) const override;
    void ClampAngleX(float& yaw) override;
    void ManageUpReference() override;

    uint8_t GetWallPos() const;
    void UpdateCamClamps(BXVector3& normal);
    bool CheckForInwardTurn(float dt);
    bool CheckForOutwardTurn(float dt);

    uint8_t GetProtoFlags() const { return mucProtoFlags; }
    float GetYawMin() const { return mfYawMin; }
    float GetYawMax() const { return mfYawMax; }
    float GetPitchMinTarget() const { return mfPitchMinTarget; }
    float GetPitchMaxTarget() const { return mfPitchMaxTarget; }
    uint8_t GetInwardPos() const { return mucInwardPos; }
    uint8_t GetOutwardPos() const { return mucOutwardPos; }

private:
    // A ray from `from` along `delta` against the cameras' filter words; the hit's normal.
    bool WallRay(const BXVector3& from, const BXVector3& delta, BXVector3* normal) const;
    void OnWallPosChange(uint8_t pos, bool inward);
    BXMatrix3 AnchorAxes() const;

    float mfYawMin, mfYawMax;
    float mfHeightTarget, mfSideOffsetTarget, mfDistanceTarget;
    uint8_t mucInwardPos, mucOutwardPos;
    BXVector3 mvWallNormal;
    float mfPitchMinTarget, mfPitchMaxTarget;
    float mfYawMinTarget, mfYawMaxTarget;
    float mfYawLimitRate, mfPitchLimitRate;
    uint32_t muiWallKind;
    uint8_t mucProtoFlags;
};
