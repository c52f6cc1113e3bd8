// What the animation manager and the animation facade need of an object's animation handler and
// of its blend tree's cues, slots and blenders, gathered in one table of calls. The default set
// (ANMgrTreeOpsDefault) acts on the object's handler, tree, cues and blenders; tests install
// stand-ins to watch the manager's ordering without building trees.
#pragma once

#include <cstdint>

#include "Engine/Animation/TreeStruct/ANTree.h"
#include "Engine/Animation/Utils/ANAnimParams.h"

class ANAnimationHandler;
class BUMatrix;
class ANTree;
class ANAnimCue;
class ANBlender;
class GO3dObj;
class RZResource;

// Values of a cue's playing slot.
enum ANMgrSlotValue_e : uint8_t {
    kANSlot_AddFactor = 0,
    kANSlot_Time = 1,
    kANSlot_Speed = 2,
};

// A blender's fade, as the facade reports it.
struct ANMgrBlenderFade {
    uint32_t uiFlags = 0;  // the blender's flag word (fade state bits 0x7000000, linear 0x8000000)
    float fTarget = 0.0f;
    float fDuration = 0.0f;
    float fStart = 0.0f;
    float fElapsed = 0.0f;
};

struct ANMgrTreeOps {
    // Handler of the object's own source information, or null.
    ANAnimationHandler* (*HandlerOf)(GO3dObj& obj);
    bool (*HasTree)(ANAnimationHandler& h);
    uint32_t (*InitializeFromBlendTreeID)(ANAnimationHandler& h, RZResource& tree);
    ANAnimCue* (*ValidateAnimCue)(ANAnimationHandler& h, const AnimCueGetParams& sel, ANOperationFastAccess& access,
                                  bool needSlot);
    ANBlender* (*ValidateBlender)(ANAnimationHandler& h, const BlenderGetParams& sel, ANOperationFastAccess& access);
    // The handle of the tree the cue now plays, or -1.
    uint32_t (*AnimCuePlay)(ANAnimationHandler& h, ANOperationFastAccess& access, AnimCuePlayParams* params, uint32_t update);
    void (*AnimCueStop)(ANAnimationHandler& h, ANOperationFastAccess& access);
    void (*AnimCueSetAddFade)(ANAnimationHandler& h, ANOperationFastAccess& access, AnimFade* fade);
    void (*AnimCueUpdateTarget)(ANAnimationHandler& h, ANOperationFastAccess& access, AnimCuePlayParams* params,
                                uint32_t update);
    void (*AnimCueAllStop)(ANAnimationHandler& h, const AnimCueGetParams& sel);
    float (*AnimCueAllSetSpeed)(ANAnimationHandler& h, const AnimCueGetParams& sel, float speed);
    void (*SetHandlerFlags)(ANAnimationHandler& h, uint32_t bits);
    void (*SetSpeedScale)(ANAnimationHandler& h, float scale);
    uint32_t (*TreeCueCount)(ANAnimationHandler& h);
    uint32_t (*TreeCRC)(ANAnimationHandler& h);  // -1 without tree

    // The cue's playing slot: false without one.
    bool (*SlotGet)(ANAnimCue& cue, ANMgrSlotValue_e which, float& out);
    void (*SlotSet)(ANAnimCue& cue, ANMgrSlotValue_e which, float value);
    // Play state (0 playing, 4 paused) and flag word of the slot; nothing without one.
    void (*SlotSetPlayState)(ANAnimCue& cue, uint32_t state);
    void (*SlotSetFlags)(ANAnimCue& cue, uint32_t flags);
    // The slot's state, 3 while it is a transition, 1 without slot.
    uint32_t (*CueGetStatus)(ANAnimCue& cue);
    uint32_t (*CueGetPlaying)(ANAnimCue& cue);
    uint32_t (*CueGetParams)(ANAnimCue& cue, AnimCueParams& out);
    uint32_t (*CueGetPlayingAnimRes)(ANAnimCue& cue);
    float (*CueInTransitionGetTime)(ANAnimCue& cue);
    float (*CueGetDuration)(ANAnimCue& cue);

    uint32_t (*BlenderGetFlags)(ANBlender& b);
    void (*BlenderSetFlags)(ANBlender& b, uint32_t flags);
    uint32_t (*BlenderChildCount)(ANBlender& b);
    // Sets or clears child i's move-with-parent bit; false when there is no such child.
    bool (*BlenderSetChildMove)(ANBlender& b, uint32_t child, bool move);
    void (*BlenderSetUpdateChildren)(ANAnimationHandler& h, ANBlender& b, uint32_t mask);
    void (*BlenderSetFade)(ANAnimationHandler& h, ANBlender& b, BlenderFadeParams* fade);
    bool (*BlenderGetFade)(ANBlender& b, ANMgrBlenderFade& out);

    // The bone's object-space matrix in the key-frame animation at time 0, through a temporary
    // pose buffer of the handler; false for a bone beyond the skeleton or no such animation.
    bool (*BoneFirstFrameMatrix)(ANAnimationHandler& h, uint32_t bone, uint32_t anim, BUMatrix& out);
};

// The calls in use (the default set until replaced). Main thread.
extern ANMgrTreeOps gANMgrTreeOps;
extern const ANMgrTreeOps ANMgrTreeOpsDefault;
// Every call answers its failure or neutral value (the base of stand-in sets).
extern const ANMgrTreeOps ANMgrTreeOpsInert;
