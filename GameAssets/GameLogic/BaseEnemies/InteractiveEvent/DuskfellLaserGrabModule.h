// The laser grab of the Duskfell's grabbing sister: a beam fired from her hand at the hero's aim
// point; when it connects she holds the hero under external control for one second. It runs on
// its owner's module layer 1 and, once ended (next state 0xFFFF), names the owner's next state.
// Writes channel enemy: "F<frame> <name> laser grab <state>". Main thread.
#pragma once

#include <cstdint>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseModule.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class AIKnowledgeBank;
class BaseEnemy;

class DuskfellLaserGrabModule : public BaseModule {
public:
    enum State_e : uint32_t {
        kState_GrabIntro = 0,
        kState_Grabbed = 1,
        kState_GrabExplode = 2,
        kState_GrabKicked = 3,
        kStateCount = 4,
        kState_Ended = 0xFFFF
    };
    static constexpr uint32_t kAnimIntro = 188, kAnimBeam = 189;
    static constexpr uint32_t kLaserCRC = 0x73CC5B29u, kLaserObjectType = 258;
    static constexpr uint32_t kStartBoneCRC = 0x0AFB9DABu, kEndBoneCRC = 0x0D2BEEFFu, kHandBoneCRC = 0x1A244204u;
    static constexpr uint32_t kGroupGrabbing = 0x2000000u, kNoCollideHold = 0x40000u;
    static constexpr uint8_t kFlag_Connected = 0x02;
    static constexpr float kHoldSeconds = 1.0f;

    DuskfellLaserGrabModule();
    ~DuskfellLaserGrabModule() override;

    void RegisterEnemy(BaseEnemy* owner);
    void Activate() override;
    void Deactivate() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void StartGrabbingExternalControl();
    void StopGrabbingExternalControl();

    // The beam's two bone frames from the hand H toward the aim point A: the start bone takes
    // the frame's up and forward at H, the end bone its up and the reversed forward at A.
    struct BeamFrame {
        BXVector3 vUp, vForward;
    };
    static BeamFrame BeamFrameFor(const BXVector3& hand, const BXVector3& aim);

    uint32_t muiOwnerNextState = 0xFFFF;
    GameObjHandle mhLaserObject = kInvalidGameObjHandle;
    AIKnowledgeBank* mpOwnerBank = nullptr;
    AnimCueGetParams mTargetCueParams[2];
    BlenderGetParams mTargetBlenderParams;
    uint32_t mhTargetAnims[6] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    GameObjHandle mhBeamStartFX = kInvalidGameObjHandle;
    GameObjHandle mhBeamStartFXInstance = kInvalidGameObjHandle;
    GameObjHandle mhBeamEndFX = kInvalidGameObjHandle;
    GameObjHandle mhBeamEndFXInstance = kInvalidGameObjHandle;
    float mfHoldTimer = 0.0f;
    uint8_t mucLaserFlags = 0;
    BXVector3 mvBeamEnd{0.0f, 0.0f, 0.0f};  // where the end bone was placed last (read by tests)

private:
    GameObjHandle Target() const;
    GameObjHandle OwnHandle() const;
    void End(uint32_t ownerState);
    void LogState(uint32_t state) const;
    void Connect();
    void PlaceBeam();
    void KillBeamFX();

    void EnterGrabIntro(uint32_t from);
    void UpdateGrabIntro(float dt);
    void ExitGrabIntro(uint32_t to);
    void EnterGrabbed(uint32_t from);
    void UpdateGrabbed(float dt);
    void ExitGrabbed(uint32_t to);

    BaseEnemy* mpEnemy = nullptr;
    bool mbBeamFired = false;
};
