// The hero's animation set (189 animations found once by name CRC), the idle, run and strafe
// players, the walk/run speed blend with its phase-locked cycles, the lean, and the animation
// events and ends. A missing animation stays -1 and is handed on as -1 (nothing plays).
#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Procedural/ANProcedural.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kAnimResourceType = 23;
constexpr uint32_t kAnimNone = 0xFFFFFFFFu;
constexpr float kBlendRate = 4.0f;
constexpr float kAnimDegToRad = 0.017453292f;

// The name CRC of each slot (0xFFFFFFFF: left to the further heroes).
constexpr uint32_t kHeroAnimCRCs[BaseHeroVK::kAnimSlotCount] = {
    0x88759A26, 0xA4956FEA, 0xF8F1DB95, 0xAFE42F36, 0x0333E654, 0xA8F0620F, 0x13EF763F, 0x9050DC4A, 0x512E5296,
    0xB95975CE, 0x1434A7AE, 0xB08A8D92, 0xA41CC42C, 0x2A57506C, 0xB67EE2FB, 0x62E316C9, 0x2B918807, 0x6813FFC2,
    0x52514E2E, 0xC4AF7CCA, 0x4E25FF0B, 0x61C0079E, kAnimNone,  kAnimNone,  0x19F52718, 0x66D8BE4E, 0x66D8BE4E,
    0x4B3083D8, 0x90684A2E, 0xAA214E73, 0xDC6EE8E3, 0xB76510B9, 0xA157C184, 0xFA5680DA, 0x02DCEFAB, 0x50859A7C,
    0x2B86A3C7, 0x9CA83C77, 0xEE876662, 0xBB79A759, 0x8BB1ECC4, 0xE9BEB3CA, 0x99D6706A, 0x6BA590D9, 0x39918693,
    0x573D253E, 0xC030CB66, 0x193EA68B, 0x4AF71167, 0x01E8A355, 0x68457AA1, 0xBD588D53, 0x997B358B, 0xBF13D6A6,
    0xF43795F2, 0x4B6C84EE, 0xA6CECE6C, 0x6716A65F, 0xA329DF61, 0x04448EB8, 0x0B5B8555, 0xFBA2CF30, 0x924F1FD6,
    0x71F16ABE, 0xA127A9E8, 0x3952E171, 0x2F0A39E0, 0xA43DEC1F, 0x98E70BCE, 0x16B42DB0, 0x3C9CFB6A, 0xB07A0588,
    0xDC36885D, 0xD89AD886, 0x7867A31D, 0xF4815DFF, 0xBE517EEB, 0x32B78009, 0xD557B1BF, 0x9947506E, 0xCD5905F5,
    0xACB28ECA, 0xD977EC93, 0x1FD142DE, 0xC63319DE, 0x21ECFA91, kAnimNone,  kAnimNone,  kAnimNone,  kAnimNone,
    kAnimNone,  kAnimNone,  0xF61F91A4, 0x3BF611AE, 0xB348C543, 0x9F2B39B4, 0xFEC8EDEB, 0xDD9D9AD3, 0x55234E3E,
    0x97FC45FB, 0x0F994908, 0xDFF03C68, 0x47AE1D08, 0xD20D09BC, 0x7B74FAD9, 0xAE491119, 0x0425B8B2, 0x60DDE58F,
    0xA1F66CC7, 0x5C07025E, 0xDC360793, 0x90A9CBD5, 0x999535C5, 0xFB1CCB9E, 0x00CF3E7D, kAnimNone,  0x781E47BB,
    0x113C874C, 0x58D3701D, 0xBFCF903A, 0x640997CC, 0xE06FF384, 0xAEF5E4B4, 0x5BF36D77, 0x7D54A9AB, 0xB2BF485E,
    0x79BBCD46, 0x861645AD, 0x805B9235, 0xF6D61301, 0xDDF9D80D, 0x9A8A33EB, 0x55470CE0, 0x604C995D, 0xD2635295,
    0xCE3D7C97, 0x2D78825F, 0xB0FB6065, 0x4E9DE3BB, 0x58545B01, 0x1A481E3B, 0xCD6EF337, 0x80B22873, 0xFD84DFFE,
    0xC0798A1C, 0x6C92B812, 0x83E90E1B, 0xE8930D81, 0x9E4F24E5, 0xA295C334, 0x89E970C5, 0x74AB9BDD, 0xC0D4E67D,
    0xC95CAC33, 0x8034330E, 0x7C8598D7, 0xADCF12DB, 0x4D472FBF, 0x2E683E9C, 0x70171F66, 0xF75B09B4, 0xA9336F27,
    0xF439CF13, 0x43D2CF17, 0x8CA715CB, 0xFF479655, 0xF0D166FC, 0xD98BB2EC, 0x0B42C493, 0x5CE68A30, 0x158E150D,
    0x920A33EE, 0x939DF406, 0x117C1415, 0x23DB9665, 0xCF4E56AD, 0xB0A0C581, 0x66ABDFF8, 0xDAF14AAF, 0x16BD1821,
    0xCD8F4CD5, 0xDBF3D59E, 0x16BD1821, 0xB2763A8B, 0x488B2E36, 0x9D401724, 0x513BEA18, 0xE7F218DF, 0x0EA01D16,
};
static_assert(sizeof(kHeroAnimCRCs) / sizeof(kHeroAnimCRCs[0]) == BaseHeroVK::kAnimSlotCount, "189 slots");

// Slots by use.
enum : uint32_t {
    // Indices into mauiAnims and kHeroAnimCRCs, so moving a table entry means changing its number
    // here and the bare slot numbers used further down (36 to 39, 155, 158, 159, 185 to 188).
    kSlotRun = 0,
    kSlotStrafe = 1,
    kSlotBodyIdle = 7,
    kSlotIdle = 9,
    kSlotCombatIdle = 11,
    kSlotIdleVariantA = 14,
    kSlotIdleVariantB = 15,
    // Slots 22 and 23 carry no CRC in the table above, so InitAnimHandle leaves them at -1 and
    // playing them puts nothing on the node.
    kSlotRunIdleA = 22,
    kSlotRunIdleB = 23,
    kSlotLookLeft = 130,
    kSlotLookRight = 131,
    kSlotLookAhead = 132,
    kSlotStunnedIdle = 184,
};
// The lean pairs (left, right) of the two lean cues.
constexpr uint32_t kLeanSlots[4] = {20, 21, 56, 57};

// The events the hero keeps while an external controller holds it.
constexpr uint32_t kKeptWhileControlled[4] = {0x41DADC62, 0x763CC1F0, 0x5980E5AC, 0x99793DB4};

uint32_t AnimFrame() { return camlog::Frame(); }

// Hands an animation message (kind 6 an event, 0 an end) to the controller holding the hero.
void AnimForwardToController(GameObjHandle controller, GameObjHandle hero, uint32_t kind, void* message) {
    // With no controller to receive it the message is dropped; both callers still report the
    // animation message as handled.
    if (gpAPILogic == nullptr || controller == kInvalidGameObjHandle) return;
    struct {
        // The receiver gets this struct as an untyped pointer, so field order and sizes are the
        // message's format and must change on both sides together.
        GameObjHandle hHero;
        uint32_t uiKind;
        void* pMessage;
    } forward = {hero, kind, message};
    // The struct lives on this stack frame and pMessage points at the caller's own data, so both
    // pointers are good only for the duration of the call.
    gpAPILogic->SendMessage(controller, nullptr, kMsg_ForwardAnimEvent, &forward);
}

// The cue resource the cue of `tree` at `node` plays (-1 none): the kind of handle the animation
// set holds, so a set slot compares with it. (The animation inside the cue, which
// AnimCueGetPlayingAnim answers, is another resource and never equals the slot.)
uint32_t AnimPlaying(AnimTreeHelper& tree, uint32_t node) {
    if (gpAPIAnimation == nullptr) return kAnimNone;
    return tree.GetPlaying(node);
}

float AnimCueTime(AnimTreeHelper& tree, uint32_t node) { return tree.GetTime(node); }

// Moves one cue to an absolute time. The tree supplies a filled-in query and only the node id is
// replaced; the strafe layers and the walk/run phase lock use this to line cycles up.
void AnimCueSet(AnimTreeHelper& tree, uint32_t node, float time) {
    if (gpAPIAnimation == nullptr) return;
    AnimCueGetParams query = tree.GetCueQuery();
    query.uiId = node;
    gpAPIAnimation->AnimCueSetTime(tree.GetObject(), nullptr, query, time);
}

// Sets how strongly an additive cue counts, addressed the same way as in AnimCueSet.
// UpdateMoveAnimBlend feeds it the size of the lean, from 0 to 1.
void AnimAddFactor(AnimTreeHelper& tree, uint32_t node, float factor) {
    if (gpAPIAnimation == nullptr) return;
    AnimCueGetParams query = tree.GetCueQuery();
    query.uiId = node;
    gpAPIAnimation->AnimCueSetAddFactor(tree.GetObject(), nullptr, query, factor);
}

// A duration that can divide: positive and finite, else 0.
float AnimUsableDuration(float d) { return std::isfinite(d) && d > 0.0f ? d : 0.0f; }

}  // namespace

uint32_t BaseHeroVK::AnimSlotCRC(uint32_t slot) { return slot < kAnimSlotCount ? kHeroAnimCRCs[slot] : kAnimNone; }

// Turns the CRC table into resource handles, one per slot. It has to run before anything is
// played, since the players read mauiAnims directly. Two slots with the same CRC, such as 25 and
// 26, end up with the same handle, so an ended resource cannot tell them apart.
void BaseHeroVK::InitAnimHandle() {
    uint32_t found = 0;
    for (uint32_t slot = 0; slot < kAnimSlotCount; ++slot) {
        // Cleared before the lookup, so a second run cannot leave a stale handle in a slot whose
        // lookup is skipped.
        mauiAnims[slot] = kAnimNone;
        const uint32_t crc = kHeroAnimCRCs[slot];
        if (crc == kAnimNone || gpAPIResource == nullptr) continue;
        mauiAnims[slot] = gpAPIResource->FindResourceFromCRC(kAnimResourceType, crc);
        if (mauiAnims[slot] != kAnimNone) ++found;
    }
    VK_LOG("hero", "F%u %s animations %u of %u found", AnimFrame(), LogName(), found, kAnimSlotCount);
}

// Puts the lean and the walk/run blend at rest, looks up the animations and starts the bone
// driver. The blend values carry over from frame to frame, so without the reset the first move
// update would ease in from old values.
void BaseHeroVK::InitAnim() {
    mfLeanFactor = 0.0f;
    mfWalkRunBlendRaw = 0.0f;
    mfWalkRunBlend = 0.0f;
    maAnimTrees[0].BlenderSetFade(kBlender_MoveFade, 0.0f, 0.0f, 0);
    InitAnimHandle();
    // The bone driver on the main tree's top node: after physics it hands the posed skeleton to
    // the hero (message 131), whose leg IK bends it.
    if (gpAPIAnimation != nullptr) {
        AnimCueProcUser driver;
        driver.uiFlags = 0x400;
        driver.uiWord = 0xFFFFFFFFu;
        driver.uiUserId = 0;
        AnimCueGetParams query = maAnimTrees[0].GetCueQuery();
        query.uiId = kNode_ProcUser;
        gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, query, &driver);
    }
}

// ---------------------------------------------------------------------------------------------
// Players

uint32_t BaseHeroVK::GetWantedIdleAnim(uint32_t current) {
    // Picks the slot the upper body should be showing: stunned beats combat, combat beats normal.
    // A variant that is already running is kept, because HandleGroundMoveAnimEnd swaps it for the
    // looping idle when it ends. For example, current 14 with no flags set stays 14, while current
    // 11 with mbCombatIdle off gives 9.
    if (mbStunned) return kSlotStunnedIdle;
    if (mbCombatIdle) return current == kSlotRunIdleA || current == kSlotRunIdleB ? current : kSlotCombatIdle;
    return current == kSlotIdleVariantA || current == kSlotIdleVariantB ? current : kSlotIdle;
}

// Starts an idle on two layers: a fixed ground idle on the body node of tree 0, and on tree 1 the
// idle chosen from the flags and the last velocity. A layer already playing the right resource is
// left alone, so repeated calls don't restart it, except in a cutscene or under external control.
void BaseHeroVK::PlayIdleAnim(uint32_t state, float blendTime) {
    // A negative blendTime asks for the default of 0.15. The two branches for a hero still moving
    // replace the caller's value with 0.1.
    float blend = blendTime >= 0.0f ? blendTime : 0.15f;
    const float speed = mvVelSnapshot.Length();
    uint32_t slot = kSlotIdle;
    if (mbStunned) {
        slot = kSlotStunnedIdle;
    } else if (mbCombatIdle) {
        // Remembered so that a later call with mbCombatIdle off still starts from the combat idle
        // at low speed. UpdateAnimIdle then finds slot 9 wanted instead of 11 and blends over in
        // 0.25, rather than the pose jumping straight to the normal idle.
        mbCombatIdleShown = true;
        mfIdleVariation = 0.0f;
        if (state == kHeroState_Run && speed >= 0.3f) {
            slot = mbIdleVariant ? kSlotRunIdleB : kSlotRunIdleA;
            blend = 0.1f;
        } else {
            slot = kSlotCombatIdle;
        }
    } else if (speed >= 0.7f) {
        slot = mbIdleVariant ? kSlotIdleVariantB : kSlotIdleVariantA;
        blend = 0.1f;
    } else {
        slot = mbCombatIdleShown ? kSlotCombatIdle : kSlotIdle;
    }
    // UpdateAnimIdle compares against this slot; if it were not recorded here, the next update
    // could replace the idle just started.
    muiIdleSlot = slot;
    // The ground idle on the body.
    bool bodyStarted = false;
    const uint32_t bodyIdle = mauiAnims[kSlotBodyIdle];
    if (AnimPlaying(maAnimTrees[0], kNode_Body) != bodyIdle) {
        bodyStarted = true;
        if (state == kHeroState_InCutscene) {
            maAnimTrees[0].PlayProcTransition(kNode_Body, bodyIdle, 1, blend, 0);
        } else {
            maAnimTrees[0].Play(kNode_Body, bodyIdle, mbIdleNoLoopReset ? 0x1001u : 1u, 0, blend, 0.0f, 1.0f, 1.0f, 3);
        }
    }
    // The chosen idle on the upper body.
    const uint32_t anim = mauiAnims[slot];
    // In these two states the idle comes in by a procedural transition with a fixed 0.5, whatever
    // blend was worked out above and whatever the node is playing.
    if (state == kHeroState_InCutscene || state == kHeroState_ExternalControl) {
        maAnimTrees[1].PlayProcTransition(kNode_IdleLayer, anim, 1, 0.5f, AnimTreeHelper::kNoTransitionBone);
    } else if (AnimPlaying(maAnimTrees[1], kNode_IdleLayer) != anim) {
        // When the body cue was started just now it carries the fade, so the upper layer cuts in
        // with a blend of 0.
        maAnimTrees[1].Play(kNode_IdleLayer, anim, 1, 0, bodyStarted ? 0.0f : blend, 0.0f, 1.0f, 1.0f, 3);
    }
}

// Decides whether the run has to be started and, if so, fills the index list PlayRunAnim reads.
// False means the body node already plays the run and the indices stay as they were; force skips
// that check.
bool BaseHeroVK::SetRunAnim(bool force) {
    // (A missing run animation plays as -1: nothing on the node, which then counts as playing it.)
    if (!force && AnimPlaying(maAnimTrees[0], kNode_Body) == mauiAnims[kSlotRun]) {
        return false;
    }
    // These are slot numbers, not handles. PlayRunAnim uses the first two: slot 16 for the run cue
    // and 17 for the walk cue.
    const uint32_t indices[6] = {16, 17, 12, 13, 18, 19};
    std::memcpy(mauiRunAnimIndices, indices, sizeof indices);
    return true;
}

// Starts the run on the body node, then the walk and run cues side by side on the secondary tree,
// where UpdateMoveAnimSpeed blends and times them. When SetRunAnim answers false nothing is
// touched, so the cycles keep their phase.
void BaseHeroVK::PlayRunAnim(bool restart, uint32_t state) {
    if (!SetRunAnim(restart)) return;
    const uint32_t run = mauiAnims[kSlotRun];
    // A running start in a cutscene takes no fade, so the hero is in the full run pose from the
    // first frame. The ledge run fades over 0.3, other cases over 0.15.
    if (state == kHeroState_InCutscene && IsRunningStartActive()) {
        maAnimTrees[0].Play(kNode_Body, run, 1, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    } else if (state == kHeroState_LedgeRun) {
        maAnimTrees[0].Play(kNode_Body, run, 1, 2, 0.3f, 0.0f, 1.0f, 1.0f, 3);
    } else {
        maAnimTrees[0].Play(kNode_Body, run, 1, 0, 0.15f, 0.0f, 1.0f, 1.0f, 3);
    }
    if (gpAPIAnimation != nullptr) {
        AnimTreeHelper& tree = maSecondaryAnimTrees[0];
        BlenderGetParams blender = tree.GetBlenderQuery();
        const uint32_t modes[3][2] = {{kNode_RunTreeBlend, 0x200000}, {kBlender_WalkRun, 0x400000}, {kBlender_Lean, 0x400000}};
        for (const auto& m : modes) {
            blender.uiId = m[0];
            gpAPIAnimation->BlenderSetBlendMode(tree.GetObject(), nullptr, blender, m[1]);
        }
    }
    maSecondaryAnimTrees[0].Play(kNode_RunCue, mauiAnims[mauiRunAnimIndices[0]], 1, 0, 0.15f, 0.0f, 1.0f, 1.0f, 3);
    maSecondaryAnimTrees[0].Play(kNode_WalkCue, mauiAnims[mauiRunAnimIndices[1]], 1, 0, 0.15f, 0.0f, 1.0f, 1.0f, 3);
}

// Splits the horizontal velocity into a forward and a sideways part, picks one animation for each
// by sign, and mixes them by their share of the movement. Cues are replaced only when the chosen
// handle changes, so the function can be called repeatedly while strafing.
void BaseHeroVK::PlayStrafeAnim(bool restart) {
    const uint32_t base = mauiAnims[kSlotStrafe];
    if (restart || AnimPlaying(maAnimTrees[0], kNode_Body) != base) {
        maAnimTrees[0].Play(kNode_Body, base, 1, 0, 0.3f, 0.0f, 1.0f, 1.0f, 3);
    }
    BXVector3 side(1.0f, 0.0f, 0.0f), up, at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    // The vertical part is dropped so that falling or climbing a step affects neither the choice
    // of animation nor the stunned playback speed.
    const BXVector3 vel(v.x, 0.0f, v.z);
    const float fwd = vel * at, lateral = vel * side;
    const uint32_t fwdSlot = fwd >= 0.0f ? (mbStunned ? 188u : 39u) : (mbStunned ? 187u : 38u);
    const uint32_t sideSlot = lateral < 0.0f ? (mbStunned ? 185u : 36u) : (mbStunned ? 186u : 37u);
    AnimTreeHelper& tree = maAnimTrees[2];
    if (AnimPlaying(tree, kNode_StrafeFwd) != mauiAnims[fwdSlot]) {
        tree.Play(kNode_StrafeFwd, mauiAnims[fwdSlot], 1, 0, 0.2f, 0.0f, 1.0f, 1.0f, 3);
    }
    if (AnimPlaying(tree, kNode_StrafeSide) != mauiAnims[sideSlot]) {
        tree.Play(kNode_StrafeSide, mauiAnims[sideSlot], 1, 0, 0.2f, 0.0f, 1.0f, 1.0f, 3);
    }
    // The weight is the forward share: 3 forward and 1 sideways gives 0.75. Standing still would
    // divide by zero, so a total near 0 gives a weight of 0.
    const float total = std::fabs(fwd) + std::fabs(lateral);
    tree.BlenderSetFade(kNode_StrafeBlend, total > 1e-6f ? std::fabs(fwd) / total : 0.0f, 0.0f, 0);
    // Both layers in phase: the one behind takes the other's time.
    const float tf = AnimCueTime(tree, kNode_StrafeFwd), ts = AnimCueTime(tree, kNode_StrafeSide);
    // A cue just started stands at 0 and jumps forward to its partner. With 0.2 and 0.5, the
    // forward cue is set to 0.5, so the feet of both layers move together.
    if (tf < ts) {
        AnimCueSet(tree, kNode_StrafeFwd, ts);
    } else if (ts < tf) {
        AnimCueSet(tree, kNode_StrafeSide, tf);
    }
    if (mbStunned) {
        // The factor is 1/4.8, so a stunned hero moving at 4.8 plays at normal rate, at 2.4 at
        // half rate, and at 0 the cues stand still.
        const float speed = vel.Length() * 0.20833333f;
        tree.SetSpeed(kNode_StrafeFwd, speed);
        tree.SetSpeed(kNode_StrafeSide, speed);
    }
}

// Keeps the upper-body idle in step with the stunned and combat flags while the hero stands, and
// fades a look-around layer in or out as the look-at point moves around the hero. Both parts act
// only on a change of slot.
void BaseHeroVK::UpdateAnimIdle(float dt) {
    const uint32_t wanted = GetWantedIdleAnim(muiIdleSlot);
    if (wanted != muiIdleSlot) {
        muiIdleSlot = wanted;
        maAnimTrees[1].Play(kNode_IdleLayer, wanted < kAnimSlotCount ? mauiAnims[wanted] : kAnimNone, 1, 0, 0.25f, 0.0f,
                            1.0f, 1.0f, 3);
    }
    UpdateOrientationFromInput(dt, false, false);
    // The look-around layer while a look-at point is set.
    uint32_t look = kAnimNone;
    if (mbLookAtSet && gpAPIGameObj != nullptr) {
        BXVector3 side(1.0f, 0.0f, 0.0f), up, at(0.0f, 0.0f, 1.0f), pos;
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
        BXVector3 to = mvLookAtPoint - pos;
        to.y = 0.0f;
        // A point straight above or below the hero has no horizontal direction, and normalizing a
        // zero vector must be avoided; such a point gives no look animation.
        if (to.SquaredLength() > 1e-6f) {
            to.Normalize();
            const float c = to * at;
            // The dot product is the cosine of the angle to the facing: above 0.5 is within 60
            // degrees ahead, below -0.5 is more than 120 degrees away, where the side decides left
            // or right. In between no look animation is chosen.
            if (c > 0.5f) {
                look = kSlotLookAhead;
            } else if (c < -0.5f) {
                look = to * side < 0.0f ? kSlotLookLeft : kSlotLookRight;
            }
        }
    }
    if (look != muiLookSlot) {
        muiLookSlot = look;
        // When the look ends nothing new is played and only the blender goes to 0, so the old look
        // pose stays on its node and fades out over 0.25.
        if (look != kAnimNone) maAnimTrees[1].Play(kNode_LookLayer, mauiAnims[look], 1, 0, 0.25f, 0.0f, 1.0f, 1.0f, 3);
        maAnimTrees[1].BlenderSetFade(kNode_LookBase, look != kAnimNone ? 1.0f : 0.0f, 0.25f, 0);
    }
}

// mbCombatIdle has to be set before PlayIdleAnim, which reads it to choose the combat slot.
void BaseHeroVK::StartCombatIdleAnim() {
    mfCombatStanceTimer = 0.0f;
    mbCombatIdle = true;
    PlayIdleAnim(GetCurrentState(0));
}

// ---------------------------------------------------------------------------------------------
// Walk/run blend and lean

void BaseHeroVK::UpdateMoveAnimSpeed(float dt, float walkSpeed, float runSpeed, bool snap) {
    // Matches the walk and run cycles to the hero's forward speed. The speed gives a blend between
    // the cues, then each gets a playback rate so that both complete a cycle in the same time, and
    // last the run cue is pulled to the walk cue's phase. Without the common cycle time the feet
    // would drift apart while both cues are mixed.
    BXVector3 side, up, at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    // Only speed along the facing counts; its sign is dropped, so moving backwards gives the same
    // blend as moving forwards.
    float s = std::fabs(mvVelSnapshot * at);
    // mfWalkRunBlend is fed back into its own smoothing, so one NaN let through here would stay in
    // it on later frames.
    if (!std::isfinite(s)) s = 0.0f;
    // 2. The blend: a step when the two speeds are equal (or the run one lower).
    float b = 0.0f;
    if (s < walkSpeed) {
        b = 0.0f;
    } else if (s >= runSpeed) {
        b = 1.0f;
    } else {
        // With walk 2 and run 6, a speed of 3 gives (3 - 2) / (6 - 2) = 0.25.
        b = runSpeed > walkSpeed ? (s - walkSpeed) / (runSpeed - walkSpeed) : 0.0f;
    }
    mfWalkRunBlendRaw = b;
    // snap takes the target at once; otherwise the stored blend follows it at kBlendRate. The raw
    // value is kept separately.
    mfWalkRunBlend = snap ? b : MathUtil::DoLinearInterpolation(kBlendRate, mfWalkRunBlend, b, dt);
    AnimTreeHelper& tree = maSecondaryAnimTrees[0];
    tree.BlenderSetFade(kBlender_WalkRun, mfWalkRunBlend, 0.0f, 0);
    // 3. The cue speeds; a cue of no duration plays at 1.0.
    const float dw = AnimUsableDuration(tree.GetDuration(kNode_WalkCue));
    const float dr = AnimUsableDuration(tree.GetDuration(kNode_RunCue));
    float walkRate = 1.0f, runRate = 1.0f;
    // Below walking speed the walk cue leads and the run cue is scaled to its cycle. With
    // durations 1.0 (walk) and 0.6 (run) at half the walk speed, the rates are 0.5 and 0.3, and
    // both cycles take 2.0.
    if (s < walkSpeed) {
        walkRate = walkSpeed > 0.0f ? s / walkSpeed : 1.0f;
        runRate = dw > 0.0f && dr > 0.0f ? dr * walkRate / dw : 1.0f;
    } else if (s < runSpeed) {
        // Between the two speeds the common cycle time is itself blended. With durations 1.0 and
        // 0.6 and a blend of 0.5 it is 0.8, so the walk plays at 1.25 and the run at 0.75. The
        // smoothed blend is used, so the rates agree with the mix on screen.
        const float period = dw + (dr - dw) * mfWalkRunBlend;
        walkRate = dw > 0.0f && period > 0.0f ? dw / period : 1.0f;
        runRate = dr > 0.0f && period > 0.0f ? dr / period : 1.0f;
    } else {
        // From running speed up the run cue leads. At 1.5 times the run speed it plays at 1.5 and,
        // with the same durations, the walk at 1.0 * 1.5 / 0.6 = 2.5; both cycles take 0.4.
        runRate = runSpeed > 0.0f ? s / runSpeed : 1.0f;
        walkRate = dw > 0.0f && dr > 0.0f ? dw * runRate / dr : 1.0f;
    }
    if (!std::isfinite(walkRate)) walkRate = 1.0f;
    if (!std::isfinite(runRate)) runRate = 1.0f;
    mafCueRates[0] = walkRate;
    mafCueRates[1] = runRate;
    tree.SetSpeed(kNode_WalkCue, walkRate);
    tree.SetSpeed(kNode_RunCue, runRate);
    // 4. Phase lock.
    if (dw > 0.0f && dr > 0.0f) {
        // Times are compared as fractions of a cycle because the durations differ. The walk cue is
        // the master: with the walk at 0.40 and the run at 0.45 of a cycle, a run of duration 0.6
        // is set to 0.24. Differences up to one hundredth are left, which avoids setting the time
        // every frame.
        const float tw = AnimCueTime(tree, kNode_WalkCue) / dw;
        const float tr = AnimCueTime(tree, kNode_RunCue) / dr;
        if (std::fabs(tw - tr) > 0.01f) AnimCueSet(tree, kNode_RunCue, tw * dr);
    }
}

// Gives the hero's turn rate: the angle between the facing snapshot and the current facing,
// divided by dt. The sign is negative when the old facing lies on the negative side axis, which
// later selects the lean direction.
float BaseHeroVK::GetOrientationAnimBlendFactor(float dt) {
    BXVector3 side(1.0f, 0.0f, 0.0f), up, at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    // Written as a negation so that a NaN dt is turned away together with zero and negative ones.
    if (!(dt > 0.0f)) return 0.0f;
    const float angle = MathUtil::Get3DVectorAngle(mvFacingSnapshot, at);
    float r = angle / dt;
    if (mvFacingSnapshot * side < 0.0f) r = -r;
    return std::isfinite(r) ? r : 0.0f;
}

// Turns the turn rate into a lean from -1 to 1, eases the stored lean towards it, and shows it
// with two additive cues. It reads mfWalkRunBlend, which UpdateMoveAnimSpeed sets, so that one
// should run first for the lean to fit the current speed.
void BaseHeroVK::UpdateMoveAnimBlend(float dt) {
    const float r = GetOrientationAnimBlendFactor(dt);
    float m = 0.0f;
    const BXVector3 d = GetInputDirectionRelativeToCam(&m);
    BXVector3 side, up, at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    // The stick is pushed off the facing axis but the hero has not begun to turn. The lean is then
    // held instead of sinking to 0 just before the turn. Input straight ahead or straight back
    // gives 1 - 1 = 0 and doesn't count.
    const bool aboutToTurn = m > 0.1f && r == 0.0f && 1.0f - std::fabs(d * at) > ParamF32(kParam_LeanTolerance, 0.0f);
    if (!aboutToTurn) {
        // The parameter is in degrees per second. With 180 the limit is about 3.14 radians per
        // second, so a turn rate of 1.57 gives a target of 0.5. A limit of 0 switches the lean
        // off.
        const float maxRate = ParamF32(kParam_LeanMaxTurnRate, 0.0f) * kAnimDegToRad;
        float target = maxRate > 0.0f ? r / maxRate : 0.0f;
        target = std::fmax(-1.0f, std::fmin(1.0f, target));
        if (std::fabs(target - mfLeanFactor) > 0.01f) {
            mfLeanFactor = MathUtil::DoLinearInterpolation(ParamF32(kParam_LeanRate, 0.0f), mfLeanFactor, target, dt);
        }
    }
    // The lean cues: the right-hand pair for positive factors.
    const uint32_t pair = mfLeanFactor > 0.0f ? 1 : 0;
    const uint32_t nodes[2] = {kNode_LeanA, kNode_LeanB};
    AnimTreeHelper& tree = maSecondaryAnimTrees[0];
    for (uint32_t c = 0; c < 2; ++c) {
        // A positive lean takes slots 21 and 57, zero or a negative one 20 and 56. The animation
        // carries the direction, which is why the factor below is the absolute value.
        const uint32_t anim = mauiAnims[kLeanSlots[c * 2 + pair]];
        // The handle is remembered per cue, so the cue restarts only when the lean changes side.
        if (mauiLeanPlaying[c] != anim) {
            mauiLeanPlaying[c] = anim;
            tree.Play(nodes[c], anim, 1, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        }
        AnimAddFactor(tree, nodes[c], std::fabs(mfLeanFactor));
    }
    // The lean blender follows the walk/run blend at twice its pace: 0.25 gives 0.5, and from 0.5
    // on it is full.
    tree.BlenderSetFade(kBlender_Lean, std::fmin(2.0f * mfWalkRunBlend, 1.0f), 0.0f, 0);
}

// ---------------------------------------------------------------------------------------------
// Events and ends


int32_t BaseHeroVK::HandleAnimEvent(void* data) {
    // Offers an event to the effects, then combat, then the controller holding the hero, and only
    // then to the switch. The order matters: effects and combat still see their events while the
    // hero is controlled. Except for the jump-out test, which uses its result as an answer, 1
    // means handled.
    if (data == nullptr) return 0;
    AnimEvent_MsgData event{};
    std::memcpy(&event, data, sizeof event);
    // 1. Effects, then combat.
    if (HandleFXAnimEvent(data) != 0 || HandleCombatAnimEvents(data) != 0) return 1;
    // 2. Held by a controller: everything but the freeze and strike events goes to it.
    if (GetCurrentState(0) == kHeroState_ExternalControl) {
        bool kept = false;
        for (uint32_t e : kKeptWhileControlled) kept = kept || event.uiEventId == e;
        if (!kept) {
            AnimForwardToController(mhController, mhSelf, 6, data);
            return 1;
        }
    }
    // 3. The hero's own events (those of the ground parts; the others come with theirs).
    switch (event.uiEventId) {
        case 0xBB3D79AC:
            // The jump-out test: only while JumpOut is pending.
            return GetPendingState() != kHeroState_JumpOut ? 1 : 0;
        case 0x65078555: {
            uint32_t word = 0;
            if (event.uiData != 0) std::memcpy(&word, &event.uiData, 4);
            // PlayIdleAnim reads this flag when the hero is still moving: nonzero data selects the
            // B idle, zero the A one.
            mbIdleVariant = word != 0;
            return 0;
        }
        case 0xC1BFF7A8:
            mbAnimAllowsChange = true;
            return 0;
        case kEvent_ShootWebShot: {
            // The shot leaves from the bone the event names, else from the bone table's entry 7.
            uint32_t bone = GetBone(kBone_WebShot);
            // Data of 0 or -1 names no bone, so the table's bone stands.
            if (event.uiData != 0 && event.uiData != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
                bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, event.uiData);
            }
            if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhSelf, nullptr, kMsg_ShootWebShot, &bone, sizeof bone, kPostQueue_Auto);
            return 1;
        }
        default:
            // The swing's rope.
            if (event.uiEventId == RopeEventId()) return HandleSwingRopeEvent() ? 1 : 0;
            return 0;
    }
}


// Follows up ended ground animations: idle variants go over to their looping idle, and two ledge
// animations have their own steps. It reads data without a null check, relying on HandleAnimEnd
// having made one.
int32_t BaseHeroVK::HandleGroundMoveAnimEnd(void* data) {
    auto* end = static_cast<AnimCueEnd_MsgData*>(data);
    const uint32_t ended = end->hResource;
    if (ended == kAnimNone) return 0;
    // The test against -1 is needed because missing slots all hold -1 and would otherwise match
    // one another.
    auto is = [this, ended](uint32_t slot) { return mauiAnims[slot] != kAnimNone && mauiAnims[slot] == ended; };
    if (is(kSlotIdleVariantA) || is(kSlotIdleVariantB)) {
        // The slot is updated together with the new cue, otherwise GetWantedIdleAnim would go on
        // reporting the finished variant as current.
        muiIdleSlot = kSlotIdle;
        AnimTreeHelper::Play(end, mauiAnims[kSlotIdle], 1, 0, 0.15f, 0.0f, 1.0f, 1.0f, 3);
        return 1;
    }
    if (is(kSlotRunIdleA) || is(kSlotRunIdleB)) {
        muiIdleSlot = kSlotCombatIdle;
        AnimTreeHelper::Play(end, mauiAnims[kSlotCombatIdle], 1, 0, 0.15f, 0.0f, 1.0f, 1.0f, 3);
        return 1;
    }
    if (is(159)) {
        mbLedgeFlag = false;
        return 1;
    }
    // Slot 158 leads on to 155 only while the hero is still in LedgeIdle; in another state the end
    // is left for the later handlers.
    if (is(158) && GetCurrentState(0) == kHeroState_LedgeIdle) {
        maAnimTrees[0].Play(kNode_Body, mauiAnims[155], 1, 0, 0.15f, 0.0f, 1.0f, 1.0f, 3);
        return 1;
    }
    return 0;
}

// Passes an ended animation along a chain of handlers and stops at the first that answers nonzero.
// What none of them takes goes to the controller if one holds the hero, else to the pick-up and
// one-shot checks.
int32_t BaseHeroVK::HandleAnimEnd(void* data) {
    if (data == nullptr) return 0;
    using EndLink = int32_t (BaseHeroVK::*)(void*);
    // The order is the priority: an animation that two handlers would accept goes to the earlier
    // one, combat first.
    static constexpr EndLink kLinks[] = {
        &BaseHeroVK::HandleCombatAnimEnd,   &BaseHeroVK::HandleGroundMoveAnimEnd,   &BaseHeroVK::HandleWebswingAnimEnd,
        &BaseHeroVK::HandleWebzipAnimEnd,   &BaseHeroVK::HandleJumpAnimEnd,         &BaseHeroVK::HandleLandAnimEnd,
        &BaseHeroVK::HandleHurtAnimEnd,     &BaseHeroVK::HandleCrawlAnimEnd,        &BaseHeroVK::HandleGrabAnimEnd,
        &BaseHeroVK::HandleAerialWebGrabAnimEnd, &BaseHeroVK::HandleFPDeathAnimEnd,
    };
    for (EndLink link : kLinks) {
        if ((this->*link)(data) != 0) return 1;
    }
    const auto* end = static_cast<const AnimCueEnd_MsgData*>(data);
    const uint32_t ended = end->hResource;
    if (GetCurrentState(0) == kHeroState_ExternalControl) {
        AnimForwardToController(mhController, mhSelf, 0, data);
        return 1;
    }
    // An unset muiPickUpAnim may be -1, as may the ended resource, so -1 is ruled out before
    // comparing. The hero returns to Idle even when there is no object to notify.
    if (ended != kAnimNone && ended == muiPickUpAnim) {
        if (gpAPILogic != nullptr && mhPickUpObject != kInvalidGameObjHandle) {
            gpAPILogic->PostMessage(mhPickUpObject, nullptr, kMsg_PickUpDone, &ended, sizeof ended, kPostQueue_Auto);
        }
        RequestState(kHeroState_Idle);
        return 1;
    }
    if (ended != kAnimNone && ended == muiOneShotAnim) {
        mfOneShotTimer = 0.0f;
        muiOneShotAnim = kAnimNone;
        return 1;
    }
    return 0;
}
