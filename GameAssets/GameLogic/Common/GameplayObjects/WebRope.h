// Web ropes: one web line between two tracked positions (objects, bones or fixed points), drawn
// as a thin strip. Every rope is a run-time copy of one template object placed in the level
// (name CRC kTemplateCRC); callers fill a WebRopeData record, often from an animation event's
// StartWebRopeArgs block through PrepareData, and call CreateRope; KillRope ends it. This is
// the rope at its simplest: it is drawn stretched from the frame it is made and removed at once
// when killed. Main thread. Log channel logic.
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
    enum State_e : uint32_t { kState_Stretched = 0 };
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

    int32_t GetWeb() const { return miWeb; }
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
    void UpdateStretched(float dt);
    void Refresh();
    void Remove();

    WebRopeData mData;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    int32_t miWeb = -1;
    uint32_t muiNbPts = 0;
    bool mbCreated = false;
};
