// Web ropes: one web line between two tracked positions (objects, bones or fixed points), drawn
// as a thin strip. Every rope is a run-time copy of one template object placed in the level
// (name CRC kTemplateCRC); callers fill a WebRopeData record, often from an animation event's
// StartWebRopeArgs block through PrepareData, and call CreateRope; KillRope ends it. A rope
// shoots out from its start (Stretching, its tip spiralling in), stays stretched (Stretched,
// telling its end object kMsg_WebRopeAttached 1) and on a kill fades out (Fading: it shrinks,
// waves, may fly off with its start object, and its opacity drops) before it removes itself.
// Each state's work runs after the physics step. Main thread. Log channel web.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace ParamDescBlocks {
// An animation event's rope block (72 bytes), read with bounds into this native record.
struct StartWebRopeArgs {
    static constexpr uint32_t kSize = 72;
    static constexpr uint32_t kNoCRC = 0xFFFFFFFFu;

    uint32_t uiStartObjCRC = kNoCRC;   // read by the rope's user, not by PrepareData
    uint32_t uiStartBoneCRC = kNoCRC;
    BXVector3 vStartOffset;            // a world point when there is no start object
    uint32_t uiEndObjCRC = kNoCRC;     // read by the rope's user
    uint32_t uiEndBoneCRC = kNoCRC;
    BXVector3 vEndOffset;
    float fSpeed = 0.0f;
    float fWaveRadius = 0.0f;
    float fAccel = 0.0f;
    float fFadeWaveRadius = 0.0f;
    float fFadeTime = 0.0f;

    // False (out left at its defaults) when `size` is below kSize; non-finite floats read as 0.
    static bool Read(const void* data, uint32_t size, StartWebRopeArgs& out);
};
}  // namespace ParamDescBlocks

// The creation record of a rope (the payload of kMsg_CreateWebRope).
struct WebRopeData {
    PositionHelper Start;
    PositionHelper End;
    PositionHelper Mid1;
    PositionHelper Mid2;
    float fBezierTension = 1.0f;
    float fStretchSpeed = 80.0f;
    float fStretchAccel = 0.0f;
    uint8_t uiFlags = 8;
    float fWaveRadius = 1.0f;
    float fFadeWaveRadius = 1.5f;
    float fFadeTime = 3.0f;
    uint8_t bFadeOnKill = 1;
    uint32_t uiImpactSoundIndex = 0;
    uint32_t uiTextureCRC = 0xFFFFFFFFu;  // -1: the class texture
    uint32_t uiRenderCamMask = 15;
    float fWidth = 0.0f;                   // 0: the class width (kDefaultWidth unless set)
};

class WebRope : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Stretching = 0, kState_Stretched = 1, kState_Fading = 2, kStateCount = 3 };
    // uiFlags bits.
    static constexpr uint8_t kFlag_Curved = 0x01;
    static constexpr uint8_t kFlag_FlyOff = 0x02;
    static constexpr uint8_t kFlag_KeepStart = 0x04;
    static constexpr uint8_t kFlag_KeepEnd = 0x08;
    static constexpr uint8_t kFlag_SoftBodyFade = 0x10;
    static constexpr uint8_t kFlag_Flap = 0x20;
    static constexpr float kCreatedFadeTime = 0.7f;   // every rope's fade time once created
    static constexpr float kLimitFadeTime = 0.5f;     // the oldest limited rope's fade
    static constexpr float kFadeShrinkPerSecond = 0.05f;
    static constexpr uint32_t kSoundSlots = 16;
    static constexpr uint32_t kSoundType = 12;
    static constexpr uint32_t kTemplateCRC = 0x9D345E11u;
    static constexpr uint32_t kMsg_CreateWebRope = 0x2A6397F2u;
    static constexpr uint32_t kMsg_KillWebRopeAtBone = 0xFC09E5B5u;    // u32 bone index
    static constexpr uint32_t kMsg_SetWebRopeStartBone = 0x1C663F33u;  // u32 bone index (kMsg_SetRopeBone)
    static constexpr uint32_t kMsg_SetWebRopeEndBone = 0xA3F0E43Fu;    // u32 bone index
    static constexpr uint32_t kMsg_SetWebRopeEndObj = 0xDF84249Au;     // GameObjHandle
    static constexpr uint32_t kMsg_SetWebRopeTexture = 0xC29F0FA6u;    // texture resource handle
    static constexpr uint32_t kRopeGroupId = 17;
    static constexpr uint32_t kRopeGroupMask = 8192;
    static constexpr uint32_t kMinWebPts = 10;
    static constexpr uint32_t kMaxWebPts = 30;
    static constexpr float kDefaultWidth = 0.015f;
    static constexpr uint32_t kTextureType = 4;

    explicit WebRope(void* paramData);
    ~WebRope() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Fills data.Start and data.End from the block: the bone (by its CRC) of hStart with the
    // start offset in the bone's axes, or the start point itself when hStart is -1; the end
    // likewise; then the speed, wave radius, acceleration, fade wave radius and fade time. The
    // other fields are left as they are. Nothing without a block.
    static void PrepareData(GameObjHandle hStart, GameObjHandle hEnd, const ParamDescBlocks::StartWebRopeArgs* pArgs,
                            WebRopeData& data);
    // A copy of the template made into a rope from the record; -1 (nothing made) without a record,
    // without a texture (neither the class texture nor the record's) or without the template.
    static GameObjHandle CreateRope(WebRopeData* pData, bool bCountLimit);
    // Posts the rope its kill message; nothing for -1 or a rope already killed.
    static void KillRope(GameObjHandle hRope);
    // Ends every rope whose start or end follows bone `uiBone` (of any object).
    static void KillAllRopeWithBone(uint32_t uiBone);

    // Web points for a rope of that length: floor(length) + 1, within [kMinWebPts, kMaxWebPts].
    static uint32_t PointCountFor(float length);
    // n points evenly from a to b with the spiral offset (radius r, shape k) when r > 0.01; a
    // rope whose ends coincide takes (0, 0, 1) as its direction. Returns the count written.
    uint32_t BuildStraightPoints(const BXVector3& a, const BXVector3& b, float k, float r, bool bShaped,
                                 BUVector3* out) const;
    // y of the cubic Bezier curve through four control points at parameter t.
    static float CubicY(float y0, float y1, float y2, float y3, float t);

    int32_t GetWeb() const { return miWeb; }
    float GetFadeTime() const { return mData.fFadeTime; }
    float GetTravelled() const { return mfTravelled; }
    uint32_t GetPointCount() const { return muiNbPts; }
    const WebRopeData& GetData() const { return mData; }
    // Both ends' current world positions.
    void GetEnds(BXVector3& start, BXVector3& end) const;

    static GameObjHandle smhBaseWebRopeHandle;
    static uint32_t smhTextureHandle;  // the class texture resource, -1 none
    static float smfClassWidth;        // the width of a rope whose record gives none
    // Ropes made with the count limit: at most kLimitedRopes alive, the oldest killed first.
    static constexpr uint32_t kLimitedRopes = 5;
    struct WebRopeInstanceInfo {
        GameObjHandle hRope = kInvalidGameObjHandle;
        uint32_t uiFrame = 0;
    };
    static WebRopeInstanceInfo smWebRopeInstances[kLimitedRopes];

private:
    static void CheckForCountLimit(GameObjHandle hRope);
    void EnterStretching(uint32_t);
    void EnterStretched(uint32_t);
    void EnterFading(uint32_t);
    void UpdateStretching(float);
    void UpdateStretched(float);
    void UpdateFading(float);
    void PostStretching(float dt);
    void PostStretched(float dt);
    void PostFading(float dt);
    float ScaledDt(float dt) const;
    void CreateWeb();
    void AdjustWebParams(float a, float f);
    void AddRadiusToWebPts(BUVector3* points, uint32_t n, const BXVector3& dir, float r, float k, bool bShaped) const;
    void RefreshWeb(const BXVector3& a, const BXVector3& b, float k, float r, bool bShaped);
    void RefreshBezierWeb(const BXVector3& a, const BXVector3& m1, const BXVector3& b, const BXVector3& m2, float t0,
                          float t1, float r, float k);
    void Kill(bool bHasFadeTime, float fFadeTime);
    void PostAttached(uint8_t attached);
    void PlayImpactSound();
    void Remove();

    WebRopeData mData;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    int32_t miWeb = -1;
    uint32_t muiNbPts = 0;
    bool mbCreated = false;
    bool mbImpactSoundPlayed = false;
    bool mbDetachSent = false;
    float mfTravelled = 0.0f;
    float mfTipSpeed = 0.0f;
    float mfFadeTimer = 0.0f;
    BXVector3 mvSideAxis1{0.0f, 1.0f, 0.0f};
    BXVector3 mvSideAxis2{1.0f, 0.0f, 0.0f};
    BXVector3 mvFadeDir{0.0f, 0.0f, 0.0f};
    float mfFadeInitSpeed = 0.0f;
    float mfFadeSpeed = 0.0f;
    float mafPtFactors[kMaxWebPts] = {};
    uint32_t mauiSounds[kSoundSlots];
};
