// A picture-in-picture view of a talking character on a TV frame: while a dialog line marked for
// the TV plays, the character (from the TV data the dialog player chose, PiPManager::smhPiPTVType)
// plays its talk animation, else its idle one; the frame plays one of the data's intro
// animations; both stand at the anchor object; the TV camera is registered with the camera
// manager of the view's universe, and the character's animation events set its field of view.
//
// A block with word 20 set (keep main cameras) also leaves its own package's render mask alone at
// Init: a TV set placed in a universe's root level would otherwise hide that whole level.
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPControl.h"

struct AnimEvent_MsgData;

class PiPTVControl : public PiPControl {
public:
    static constexpr uint32_t kOffAnchor = 76;
    static constexpr uint32_t kBlockSize = 80;
    // The dialog notifications reach the view through this group-mask bit.
    static constexpr uint32_t kDialogGroupMask = 0x10;
    static constexpr uint32_t kCameraCRC = 0x53003183u;
    static constexpr uint32_t kBlenderCRC = 0x762B14EDu;
    static constexpr uint32_t kIdleCue = 0x7B471C18u, kTalkCue = 0xBBE95104u;
    static constexpr uint32_t kFovEvent = 0x2648C3A8u;
    static constexpr uint32_t kCameraPriority = 21, kCameraLayer = 2, kFovPriority = 22;
    static constexpr float kTalkFade = 0.2f, kTalkWeight = 0.99f;
    static constexpr float kSameAngle = 0.000001f;
    // TV data resource (type 21): intro animation CRCs (u16 self-relative offset at 12, u16 count
    // at 14, plain words), idle animation at 16, character at 20, talk animation at 24.
    static constexpr uint32_t kTVDataType = 21, kTVDataBlockSize = 28;

    explicit PiPTVControl(void* paramData);
    ~PiPTVControl() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void Prepare() override;
    void Play() override;
    void Stopped() override;

    // An animation event of the character: kFovEvent sets the TV lens's field of view (degrees in
    // the event's data word) unless it equals the last one. False for other events.
    bool HandleAnimEvent(const AnimEvent_MsgData& event);

    GameObjHandle Character() const { return mhCharacter; }
    bool TalkPending() const { return mbPendingTalk; }

private:
    void SetPiPTvInfo();
    void Talk();
    void StopTalk();
    // A dialog line notice: the on-TV byte and the speaking object of the line record, false
    // when the record is too short.
    static bool ReadLine(const void* data, uint8_t* onTV, GameObjHandle* speaker);
    void PlaceAtAnchor(GameObjHandle object) const;
    void PlayCue(GameObjHandle object, uint32_t cue, uint32_t anim, bool loop) const;
    void StopCue(GameObjHandle object, uint32_t cue) const;
    void FadeBlender(float target, float time) const;

    GameObjHandle mhCamera, mhAnchor, mhCharacter;
    uint32_t mhIntroAnim, mhIdleAnim, mhTalkAnim;
    uint32_t mhTVData;
    bool mbPendingTalk;
    uint32_t mhPendingAnim;
    float mfLastAngle;
};
