// Ledge-run splines: a level object naming a spline the hero runs along (a beam, a pipe, a roof
// edge). At its post-initialisation the level object makes a run-time copy of itself; the copy
// (an object without a name) is the moving ledge node: it registers in the web-zip node table
// with group id 30 and, when asked, moves to the point of the spline nearest the hero. Both
// answer the hero's ledge questions: which object is the moving node (kMsg_GetLedgeNode), the
// node's parameter along the spline (kMsg_GetLedgePosition), the level object it was copied
// from (kMsg_GetLedgeRunSource) and the node's parameters with the spline as the path
// (kMsg_GetNodeParamData, the copy only); kMsg_SetSpline hands both another spline.
//
// Main thread. Log channel logic (no spline, no copy).
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipSpline.h"

namespace ParamDescBlocks {
// The ledge's own fields after the web-zip node's 72 bytes (0x64 bytes in all), read with
// bounds: a field past the block's end reads as its default.
struct LedgeRunSplineArgs {
    static constexpr uint32_t kSize = 0x64;
    static constexpr uint32_t kOffSpline = 0x48, kOffSurface = 0x4C, kOffLeaveStart = 0x50, kOffLeaveEnd = 0x54,
                              kOffDropOff = 0x58, kOffRegisterSource = 0x5C, kOffPlacement = 0x60;
    uint32_t uiSplineCRC = WebZipNodeArgs::kNoCRC;
    uint32_t uiLedgeSurfaceType = 0;
    uint32_t bLeaveAtStart = 0;   // leaving (and entering) at the start allowed
    uint32_t bLeaveAtEnd = 0;     // the same at the end
    uint32_t bDropOff = 0;        // dropping off the ledge allowed
    uint32_t bRegisterSource = 0;
    uint32_t uiSourcePlacement = 0;  // 0 at the sphere centre, 1 at the first node, 2 at the last

    // False when there is no block; a short block leaves the defaults for what it lacks.
    static bool Read(const void* block, LedgeRunSplineArgs& out);
};
}  // namespace ParamDescBlocks

class LedgeRunSpline : public WebZipSpline {
public:
    static constexpr uint32_t kGroupId = 30;
    // The hero is followed only within the spline's sphere radius + this.
    static constexpr float kFollowMargin = 30.0f;

    explicit LedgeRunSpline(void* paramData);
    ~LedgeRunSpline() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    // Only the copy registers (or the level object when its block asks for it).
    bool RegisterWebZipNode(GameObjHandle hNode, GameObjHandle hZone, const ParamDescBlocks::WebZipNodeArgs* pArgs,
                            const BXVector3* pSphereCenter, float fRadius) override;
    void HandleGetNodeParamData(AnchorParams* out) const override;
    // The copy follows its level object's activation.
    void Activate(bool bActivate, bool bSilent) override;

    // At most once a frame: moves the node to the spline point nearest the controlled hero (the
    // vertical ignored) and keeps its parameter and tangent; nothing when the hero is far.
    void UpdateLedgeNodePos();

    const ParamDescBlocks::LedgeRunSplineArgs& LedgeArgs() const { return mLedgeArgs; }
    bool IsCopy() const;

private:
    ParamDescBlocks::LedgeRunSplineArgs mLedgeArgs;
    GameObjHandle mhOwn = kInvalidGameObjHandle;
    GameObjHandle mhSourceObj = kInvalidGameObjHandle;
    GameObjHandle mhCopy = kInvalidGameObjHandle;
    uint32_t muiLastUpdateFrame = 0xFFFFFFFFu;
    float mfLedgeSplinePos = 0.0f;
    BXVector3 mvLedgeTangent{0.0f, 0.0f, 0.0f};
};
