// The hero takes hits: the judgement of a hit (what is dropped, the damage and the fatal
// branches, the reaction a hit type leads to, the hit effect), the additive reactions, the hurt
// cool-down, the damage it takes and deals, the hurt animations' ends and the giant hurt
// against a wall.
//
// Log channel "hero": "hit dropped <why>" for hits that are judged and dropped after the first
// filters, "hit <type> effect <effect> taken", "killed kind <k>" for the death requests.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/HealthManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/Manager/GlowManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

namespace {

// Marks an empty state slot: HandleHit compares the pending state with it, and LeftStateShown the
// remembered leaf state.
constexpr uint32_t kHurtNoState = 0xFFFF;
constexpr uint32_t kHurtBlockType = 21;

// The hero animation slots the hurt and death reactions play.
constexpr uint32_t kHurtAnimSlots[] = {60,  61,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103,
                                       104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 116, 117, 118,
                                       119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 160, 161, 162};

uint32_t HurtFrame() { return camlog::Frame(); }

// Gives null when there is no resource interface, the resource is all ones or the block can't be
// had, so the caller gets a plain pointer to test or hand on.
const void* HurtBlockData(uint32_t resource) {
    if (gpAPIResource == nullptr || resource == 0xFFFFFFFFu) return nullptr;
    GLParamBlock* block = gpAPIResource->GetParamBlock(resource);
    return block != nullptr ? block->GetData() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables and tuning

BaseHeroVK::HurtReaction_e BaseHeroVK::ReactionOfHitType(uint32_t type) {
    // Types without a case of their own fall to the light reaction, so a hit type added elsewhere
    // staggers the hero until it gets a case here.
    switch (type) {
        case 1:
            return kReaction_None;
        case 6:
        case 7:
        case 13:
            return kReaction_Strong;
        case 8:
            return kReaction_Giant;
        case 10:
            return kReaction_AdditiveElectric;
        case 12:
            return kReaction_AdditiveSmall;
        default:
            return kReaction_Light;  // 0, 2 to 5, 9, 11 and 14 or more
    }
}

uint32_t BaseHeroVK::DirectionalSlot(uint32_t first, float a, float b) {
    // The larger component picks the axis and its sign the slot; a tie goes to b. With first =
    // 100, a = 0.3 and b = -0.8 give 101, and a = 0.9 and b = 0.1 give 103. Two zeros give first
    // itself.
    if (std::fabs(a) <= std::fabs(b)) return b >= 0.0f ? first : first + 1;
    return a >= 0.0f ? first + 3 : first + 2;
}

uint32_t BaseHeroVK::ScaledDamage(int32_t damage, float factor) {
    // The product is formed in double so that the range tests below see its true size before the
    // cast; casting a negative or too large value to an unsigned integer is undefined. 25 damage
    // at a factor of 1.5 is 37.5 and is cut to 37.
    const double v = double(damage) * double(factor);
    if (!(v > 0.0)) return 0;  // negative, zero or not a number
    if (v >= 4294967295.0) return 0xFFFFFFFEu;  // never the all-health value
    return uint32_t(v);
}

BaseHeroVK::HurtTuning BaseHeroVK::GetHurtTuning() const {
    HurtTuning t;
    // The block is read afresh on each call. Most fields pass the value they already hold as the
    // fallback, so the member initialisers are the defaults; the damage factors fall back to 1,
    // which leaves damage unscaled.
    const camparams::Reader r(HurtBlockData(mauiBlocks[0]));
    t.fStrongTime = r.F32(HurtTuning::kOffStrongTime, t.fStrongTime);
    t.fStrongGravity = r.F32(HurtTuning::kOffStrongGravity, t.fStrongGravity);
    t.fGiantTime = r.F32(HurtTuning::kOffGiantTime, t.fGiantTime);
    t.fGiantGravity = r.F32(HurtTuning::kOffGiantGravity, t.fGiantGravity);
    for (uint32_t i = 0; i < 3; ++i) t.afDamageFactors[i] = r.F32(HurtTuning::kOffDamageFactors + 4 * i, 1.0f);
    t.uiDeathMusic = r.U32(HurtTuning::kOffDeathMusic, t.uiDeathMusic);
    t.uiDeathEffect = r.U32(HurtTuning::kOffDeathEffect, t.uiDeathEffect);
    t.fElectricTime = r.F32(HurtTuning::kOffElectricTime, t.fElectricTime);
    t.fElectricRecover = r.F32(HurtTuning::kOffElectricRecover, t.fElectricRecover);
    for (uint32_t i = 0; i < 4; ++i) t.afGlowColour[i] = r.F32(HurtTuning::kOffGlowColour + 4 * i, t.afGlowColour[i]);
    t.fDeathTime = r.F32(HurtTuning::kOffDeathTime, t.fDeathTime);
    return t;
}

// ---------------------------------------------------------------------------------------------
// Hurt animations

uint32_t BaseHeroVK::HurtAnimResource(uint32_t slot) const { return GetAnim(slot); }

void BaseHeroVK::PlayHurtAnim(uint32_t slot, uint32_t mode, float blend) {
    // Stored before the resource is looked at, because TickHurtAnim reports this slot as the ended
    // one when there is no animation to play.
    muiHurtSlot = slot;
    const uint32_t resource = HurtAnimResource(slot);
    VK_LOG("hero", "F%u %s hurt anim %u", HurtFrame(), LogName(), slot);
    // Without an animation no cue end would arrive and the hero would stay in the reaction. A
    // short countdown takes its place, and TickHurtAnim makes up the end when it runs out.
    if (resource == 0xFFFFFFFFu || gpAPIAnimation == nullptr) {
        mfHurtAnimLeft = kMissingHurtAnimTime;
        return;
    }
    // Negative means that no countdown runs, so a real animation also cancels one left from an
    // earlier slot.
    mfHurtAnimLeft = -1.0f;
    // A reaction played without flags still reports its end (the hurt and death ends chain on
    // it) and keeps its last pose until the state moves on.
    if (mode == 0) mode = ANAnimCue::kPlay_Hold | ANAnimCue::kPlay_NotifyEnd;
    maAnimTrees[0].Play(kHurtAnimNode, resource, mode, blend > 0.0f ? 1 : 0, blend, 0.0f, 1.0f, 1.0f, 3);
}

void BaseHeroVK::TickHurtAnim(float dt) {
    // The end is reported once: with 0.02 s left and a step of 0.03 s the value becomes -0.01, and
    // later ticks leave here. If the handler chains to another slot without an animation,
    // PlayHurtAnim starts the countdown again, so a whole chain still runs to its end.
    if (mfHurtAnimLeft < 0.0f) return;
    mfHurtAnimLeft -= dt;
    if (mfHurtAnimLeft >= 0.0f) return;
    // The animation the data lacks ends now, as its cue would have.
    AnimCueEnd_MsgData end;
    // The all-ones resource together with uiUnused = 1 is what HandleHurtAnimEnd tests for. It
    // also makes the chaining there go through PlayHurtAnim, as there is no ended cue to continue
    // from.
    end.hResource = 0xFFFFFFFFu;
    end.uiCueId = muiHurtSlot;
    end.uiTreeCRC = kHurtAnimNode;
    end.uiUnused = 1;  // marks the slot as given in uiCueId
    // The hurt handler returns false for slots it has no use for in the current state; the end is
    // then offered to the first-person death.
    if (!HandleHurtAnimEnd(&end)) HandleFPDeathAnimEnd(&end);
}

uint32_t BaseHeroVK::PickHurtSlot(uint32_t first) {
    BUVector3 side(1.0f, 0.0f, 0.0f), fwd(0.0f, 0.0f, 1.0f);
    // The axes start as world axes, so a slot still comes out without the game object interface.
    // mvHurtDirection is written by HandleHit before it requests a reaction, and its length
    // doesn't matter since just the two components are compared. A hit without direction gives the
    // first slot.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, nullptr, &fwd, nullptr);
    return DirectionalSlot(first, mvHurtDirection.Dot(fwd), mvHurtDirection.Dot(side));
}

// ---------------------------------------------------------------------------------------------
// Judging a hit

void BaseHeroVK::ReceiveHitMessage(const void* data, size_t size) {
    // The hit is a local copy, which HandleHit may rewrite. The result is forwarded for dropped
    // hits too, so the attacker also learns that a hit was not taken.
    HitData hit = HitData::FromBytes(data, size);
    HitDataResult result;
    HandleHit(&hit, &result);
    ForwardHitResult(&hit, &result);
}

void BaseHeroVK::HandleHit(HitData* hit, HitDataResult* result) {
    if (hit == nullptr || result == nullptr) return;
    // Both states are read before anything is requested, since the requests made further down can
    // change them. The later steps judge by what held when the hit arrived.
    const uint32_t state = GetCurrentState(0);
    const uint32_t pendingAtStart = GetPendingState();
    // 1. The result: value word, hit point (the hit origin), direction, not taken.
    result->uiWord = hit->uiTagValue;
    std::memcpy(result->afPosition, hit->afOrigin, sizeof result->afPosition);
    const BUVector3 dir(hit->afDirection[0], hit->afDirection[1], hit->afDirection[2]);
    // A hit without direction reports +z, so the receiver gets a vector of non-zero length.
    if (dir.LengthSq() > 0.0f) {
        std::memcpy(result->afDirection, hit->afDirection, sizeof result->afDirection);
    } else {
        result->afDirection[0] = 0.0f, result->afDirection[1] = 0.0f, result->afDirection[2] = 1.0f;
    }
    result->ucCode = HitDataResult::kCode_NotTaken;
    // 2. Self-hits.
    if (hit->hAttacker == mhSelf && mhSelf != kInvalidGameObjHandle) return;
    // 3. Held by a controller: it sees the hit first and says whether it keeps it.
    uint8_t controllerReply = 0;
    if (state == kHeroState_ExternalControl && mhController != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // The forwarded record is the hero's handle in bytes 0 to 3, the message id in bytes 4 to
        // 7, then the hit in its wire form. The controller has to read it by the same layout.
        uint8_t forward[8 + HitData::kWireSize] = {};
        const uint32_t self = mhSelf, id = kMsg_HitData;
        std::memcpy(forward, &self, 4);
        std::memcpy(forward + 4, &id, 4);
        uint8_t wire[HitData::kWireSize];
        hit->ToBytes(wire);
        std::memcpy(forward + 8, wire, sizeof wire);
        gpAPILogic->SendMessage(mhController, nullptr, kMsg_ForwardAnimEvent, forward);
        // Asked after the hit has been forwarded, so the controller already knows what it answers
        // about. A reply of 0, also the starting value, means at step 15 that it keeps the hit.
        gpAPILogic->SendMessage(mhController, nullptr, kMsg_ExternalControlHitQuery, &controllerReply);
    }
    // 4. Already dead.
    if ((muiHurtFlags & kHurtFlag_Dead) != 0) {
        if ((muiStateFlags & 0x800) == 0) RequestState(kHeroState_FPDeath);
        return;
    }
    // 5. An electric grab turns the hit into a plain one.
    if (state == kHeroState_ExternalControl && mucControlKind == 1) hit->uiType = 1, hit->uiEffect = 1;
    // 6. States and filters that drop every hit.
    if (state == kHeroState_InCutscene || state == kHeroState_Inactive || state == kHeroState_Death ||
        state == kHeroState_WebZipLeap) {
        return;
    }
    // (The invulnerability counter, the hit filter and the zip leap's escape join with the parts
    // of the hero that set them.)
    // 7. Cool-down governed hits.
    const bool coolDownHit = (hit->uiFlags & (HitData::kFlag_ShortCoolDown | HitData::kFlag_LongCoolDown)) != 0;
    // A flagged hit passes while the accept-any flag is set and the hero is not in the electric
    // hurt. HandleAdditiveHit clears that flag when it starts a cool-down timer, which closes this
    // gate. Hits with neither cool-down flag are not held up here.
    if (coolDownHit && ((muiHurtFlags & kHurtFlag_AcceptAnyAttacker) == 0 || state == kHeroState_HurtElectric)) {
        VK_LOG("hero", "F%u %s hit dropped cool-down", HurtFrame(), LogName());
        return;
    }
    // 8.
    if ((hit->uiFlags & HitData::kFlag_IgnoreCanBeHurt) == 0 && !CanBeHurt()) return;
    // 9. A web strike is interrupted.
    if (state == kHeroState_WebStrike || state == kHeroState_WebStrikeOutro || state == kHeroState_WebStrikeInAirOutro ||
        state == kHeroState_WebStrikeEvade) {
        // (The combat target joins with combat; the web-strike camera is told its end.)
        const GameObjHandle camera = maCameras[10].hCamera;
        if (gpAPILogic != nullptr && camera != kInvalidGameObjHandle) {
            gpAPILogic->SendMessage(camera, nullptr, kMsg_WebStrikeFOVOff, nullptr);
        }
    }
    // 10. (The on-hit action lists join with the hero's parameter layout of its actions.)
    // 11. The glow: colour from the tuning, in 0.2 s, held 0.05 s, out 0.1 s.
    const HurtTuning tuning = GetHurtTuning();
    GlowManagerData glow;
    glow.hObject = mhSelf;
    glow.fRise = 0.2f;
    glow.fDuration = 0.05f;
    glow.fFall = 0.1f;
    for (uint32_t i = 0; i < 4; ++i) {
        const float c = tuning.afGlowColour[i];
        // The colour is clamped before the cast, as a float outside 0 to 255 can't be turned into
        // a byte reliably. 0.5 gives 127, 1.7 gives 255, and a negative value or not-a-number
        // gives 0.
        glow.aucColour[i] = uint8_t(c >= 1.0f ? 255.0f : c > 0.0f ? c * 255.0f : 0.0f);
    }
    GlowManager::StartGlow(mhSelf, nullptr, &glow);
    // 12. Taken.
    result->ucCode = HitDataResult::kCode_Taken;
    if (mhHitListener != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        GameObjHandle attacker = hit->hAttacker;
        gpAPILogic->SendMessage(mhHitListener, nullptr, kMsg_HeroHitNotify, &attacker);
    }
    // 13. Damage and the fatal branches.
    bool continueAt15 = false;
    // True means that the health manager reported the fatal blow. The branches that follow choose
    // how the hero dies, and their order matters: the wall and the ceiling come before the hit's
    // own default-death flag.
    if (ReceiveDamage(hit)) {
        mhKiller = hit->hAttacker;
        EndMainAbilityForHurt();
        const bool crawl = (muiStateFlags & 0x20) != 0;
        BUVector3 up(0.0f, 1.0f, 0.0f), pos(0.0f, 0.0f, 0.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, nullptr, &pos);
        // The hero's up axis points within about 40 degrees of straight down. On a vertical wall
        // up.y is near 0, so that counts as crawling but not as a ceiling.
        const bool ceiling = up.y < -0.77f;
        if (crawl && !ceiling) {
            // A hero on a wall is moved 1.5 units away from it along his own up axis and stood
            // upright facing it, which gives the strong reaction room. Once that reaction would
            // end in idle, the dead flag sends him to the first-person death.
            const BUVector3 moved = pos + up * 1.5f;
            const BUVector3 worldUp(0.0f, 1.0f, 0.0f), front = -up;
            if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &worldUp, &front, &moved);
            muiHurtFlags |= kHurtFlag_Dead | kHurtFlag_DeadOnCrawl;
            mbDeathPending = true;
            RequestState(kHeroState_HurtStrong);
            return;
        }
        if (ceiling && crawl) {
            KillHeroData kill;
            kill.fDelay = 0.2f;
            kill.uiKind = 2;
            kill.uiTransitionParamsCRC = GameManager::kDefaultDeathParamsCRC;
            kill.ucKeepCamera = 1;
            // The request is kept in a member, so the address handed on below stays valid after
            // this call returns, while the 0.2 s delay runs.
            mKillRequest = kill;
            VK_LOG("hero", "F%u %s killed kind 2 delay 0.2", HurtFrame(), LogName());
            GameManager::KillHero(&mKillRequest);
            return;
        }
        if ((hit->uiFlags & HitData::kFlag_DefaultDeath) != 0) {
            VK_LOG("hero", "F%u %s killed default", HurtFrame(), LogName());
            GameManager::KillHero(nullptr);
            return;
        }
        // The health is gone: the first-person death that follows ends in the kill, on the
        // ground (its ground animation's end) as in the air (its death timer).
        muiHurtFlags |= kHurtFlag_Dead | kHurtFlag_KillOnGroundDeathEnd;
        mbDeathPending = true;
        if ((muiStateFlags & (0x04 | 0x10)) != 0) {
            RequestState(kHeroState_FPDeath);
            return;
        }
        // A held hero is sent to his death at once, but the controller may still keep the hit at
        // step 15. In the states not caught above there is no return: the hero plays the normal
        // reaction, and the dead flag turns its end into the death.
        if (state == kHeroState_ExternalControl) {
            mbDeathFromAnim = false;
            RequestState(kHeroState_FPDeath);
            continueAt15 = true;
        }
    }
    // 14.
    if (!continueAt15) {
        // The damage has been done by now; what these two states skip is the reaction and the hit
        // effect.
        if (state == kHeroState_HurtStrong || state == kHeroState_WebStrikeEvade) return;
        if (state == kHeroState_ExternalControl) continueAt15 = true;
    }
    bool effectOnly = false;
    // 15. The controller keeps the hit.
    if (continueAt15 && pendingAtStart == kHeroState_ExternalControl && controllerReply == 0) {
        mHit = *hit;
        effectOnly = true;
    }
    if (!effectOnly) {
        // 16. The last-attacker rule.
        if ((muiHurtFlags & kHurtFlag_AcceptAnyAttacker) == 0 && hit->hAttacker != mhLastAttacker) {
            VK_LOG("hero", "F%u %s hit dropped attacker", HurtFrame(), LogName());
            return;
        }
        if (state == kHeroState_PickUpObj) return;
        mhLastAttacker = hit->hAttacker;
        mHit = *hit;
        VK_LOG("hero", "F%u %s hit %u effect %u taken", HurtFrame(), LogName(), hit->uiType, hit->uiEffect);
        // 17. A swinging hero loses its rope.
        if (state == kHeroState_WebSwing && KillWebRopes()) {
            RequestState(kHeroState_HurtAir);
            return;
        }
        // 18. The reaction.
        uint32_t type = hit->uiType;
        // A hero who is already stunned is not thrown again by a stunning hit: type 2 leads to the
        // light reaction. The effect is unchanged, so step 19 still handles it.
        if (type == 6 && hit->uiEffect == 4 && IsInStunnedMode()) type = 2;
        mvHurtDirection = BUVector3(hit->afDirection[0], hit->afDirection[1], hit->afDirection[2]);
        mvHitOrigin = BUVector3(hit->afOrigin[0], hit->afOrigin[1], hit->afOrigin[2]);
        // Bit 2 says that mvHurtDirection holds a usable direction.
        muiHurtDataFlags = mvHurtDirection.LengthSq() > 0.0f ? 0x2u : 0u;
        mfHitForce = hit->fForce;
        muiHurtKindWord = type;
        const HurtReaction_e reaction = ReactionOfHitType(type);
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        switch (reaction) {
            case kReaction_Light:
                // Limits further reactions to this attacker, by the rule of step 16, until the
                // flag is set again.
                muiHurtFlags &= ~kHurtFlag_AcceptAnyAttacker;
                if (state == kHeroState_Jump || state == kHeroState_JumpOut) {
                    RequestState(kHeroState_HurtStrong);
                } else if (state == kHeroState_HurtSmall) {
                    // The hero is already in this state, so the layer is forced to take it up once
                    // more and the new hit restarts the reaction.
                    SetNextState(kHeroState_HurtSmall, 0);
                    if (BaseObjectStateInfo* info = GetStateInfo(0)) info->uiFlags |= kBaseObjectLayerForce;
                } else {
                    RequestState(kHeroState_HurtSmall);
                }
                break;
            case kReaction_Strong:
            case kReaction_Giant:
                // The origin is brought to the hero's height, so a direction taken between the two
                // has no vertical part.
                mvHitOrigin.y = pos.y;
                // Type 6 leaves the flag as it was, so a blow from another attacker can still get
                // its reaction.
                if (type != 6) muiHurtFlags &= ~kHurtFlag_AcceptAnyAttacker;
                if (type == 13) mbMayRecover = false;
                RequestState(reaction == kReaction_Giant ? kHeroState_HurtGiant : kHeroState_HurtStrong);
                break;
            case kReaction_AdditiveElectric:
                HandleAdditiveHit(hit, 6);
                break;
            case kReaction_AdditiveSmall:
                HandleAdditiveHit(hit, 1);
                break;
            case kReaction_None:
                break;
        }
    }
    // 19. The hit effect: kept for a pending state that carries 0x800, else handled now.
    const uint32_t pendingWord =
        pendingAtStart != kHurtNoState && pendingAtStart < kHeroState_Count ? GetPlayerStateFlags(pendingAtStart) : 0;
    // Effect 4 is not put off, so the stun starts now even when the pending state would have held
    // back another effect.
    if ((pendingWord & 0x800) != 0 && hit->uiEffect != 4) {
        muiPendingHitEffect = hit->uiEffect;
        return;
    }
    // 1 is the resting value: it is an effect that does nothing, so an older one that was put off
    // can't be played after this hit.
    muiPendingHitEffect = 1;
    HandleHitEffect(hit->uiEffect);
}

void BaseHeroVK::HandleAdditiveHit(HitData* hit, uint32_t kind) {
    if (hit == nullptr) return;
    // A fatal hit can get here from step 13. The additive reaction enters no state whose end would
    // lead to the death, so the death is requested directly.
    if ((muiHurtFlags & kHurtFlag_Dead) != 0) {
        mbDeathFromAnim = false;
        RequestState(kHeroState_FPDeath);
        return;
    }
    // Stays all ones for kinds without an animation; these still start their cool-down below.
    uint32_t slot = 0xFFFFFFFFu;
    if (kind == 1) {
        TryPlayGrunt(18, 3);
        slot = 127;
    } else if (kind == 6) {
        slot = (muiStateFlags & 0x20) != 0 ? 129 : 128;
    }
    if (slot != 0xFFFFFFFFu) {
        const uint32_t resource = HurtAnimResource(slot);
        // A running additive animation is not restarted by quick repeated hits. It plays on its
        // own node and bypasses PlayHurtAnim, so muiHurtSlot and the countdown go on describing
        // the main reaction.
        if (resource != 0xFFFFFFFFu && gpAPIAnimation != nullptr && maAnimTrees[0].GetPlaying(kAdditiveHurtNode) == 0) {
            maAnimTrees[0].Play(kAdditiveHurtNode, resource, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        }
        VK_LOG("hero", "F%u %s additive hurt %u", HurtFrame(), LogName(), slot);
    }
    // The two flags are tested apart: a hit that carries both starts both timers.
    if ((hit->uiFlags & HitData::kFlag_ShortCoolDown) != 0) StartHurtCoolDownTimer(false);
    if ((hit->uiFlags & HitData::kFlag_LongCoolDown) != 0) StartHurtCoolDownTimer(true);
    if ((hit->uiFlags & (HitData::kFlag_ShortCoolDown | HitData::kFlag_LongCoolDown)) != 0) {
        muiHurtFlags &= ~kHurtFlag_AcceptAnyAttacker;
    }
}

void BaseHeroVK::HandleAdditiveHurtEnded() {
    // The additive hurt layer stops adding its pose once its cue has ended.
    if (gpAPIAnimation == nullptr) return;
    AnimCueGetParams query = maAnimTrees[0].GetCueQuery();
    query.uiId = kAdditiveHurtNode;
    gpAPIAnimation->AnimCueSetAddFactor(maAnimTrees[0].GetObject(), nullptr, query, 0.0f);
    VK_LOG("hero", "F%u %s additive hurt ended", HurtFrame(), LogName());
}

void BaseHeroVK::StartHurtCoolDownTimer(bool longTimer) {
    const uint32_t timer = mauiTimers[longTimer ? 1 : 0];
    if (gpAPIGameObj == nullptr || timer == 0) return;
    // The reset makes a new hit count the full time again instead of resuming what was left.
    gpAPIGameObj->TimerReset(timer);
    gpAPIGameObj->TimerStart(timer);
}

bool BaseHeroVK::ReceiveDamage(HitData* hit) {
    if (hit == nullptr) return false;
    const HurtTuning tuning = GetHurtTuning();
    const uint32_t difficulty = gpAPILogic != nullptr ? gpAPILogic->GetMultiValueState(0) : 0;
    // A difficulty above 2 uses the last factor, which keeps the index inside the three entries.
    // With factors 0.5, 1 and 2, a hit of 10 at difficulty 2 costs 20.
    const float factor = tuning.afDamageFactors[difficulty < 3 ? difficulty : 2];
    HealthManager::HealthManagerInflictDamageMsgData request;
    request.uiDamage = ScaledDamage(hit->iDamage, factor);
    // This field is the reply. It is cleared first because the health manager writes it while the
    // message is being sent, and it is read straight after. Without a manager it stays 0 and the
    // hit is not fatal.
    request.ucFlag = 0;
    const GameObjHandle health = PlayerData::GetHealthManager(muiUniverse);
    if (gpAPILogic != nullptr && health != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(health, nullptr, kMsg_InflictDamage, &request);
    }
    return request.ucFlag != 0;
}

void BaseHeroVK::ForwardHitResult(HitData* hit, HitDataResult* result) {
    if (hit == nullptr || result == nullptr || gpAPILogic == nullptr) return;
    result->hObject = mhSelf;
    // A hit whose attacker or source names the hero himself (a zone's hit) is not told back to
    // him: his own result handler counts the blows he lands.
    const GameObjHandle first = hit->hAttacker, second = hit->hSource;
    // The attacker is told first and the source just when it is a different object, so one that is
    // both hears of the hit once.
    if (first != kInvalidGameObjHandle && first != mhSelf) gpAPILogic->SendMessage(first, nullptr, kMsg_HitResult, result);
    if (second != kInvalidGameObjHandle && second != first && second != mhSelf) {
        gpAPILogic->SendMessage(second, nullptr, kMsg_HitResult, result);
    }
}

void BaseHeroVK::ApplyDamage(GameObjHandle target, const void*, HitData* hit) {
    // Only while a combo move is current: the blow goes to the target as a hit record.
    if (target == kInvalidGameObjHandle || hit == nullptr || gpAPILogic == nullptr) return;
    if (maComboData[kComboSlot_Current].uiNode == 0) return;
    uint8_t wire[HitData::kWireSize];
    // ReceiveHitMessage reads a hit back from bytes with FromBytes, so the two conversions have to
    // agree on the layout.
    hit->ToBytes(wire);
    const camlog::Name name(target);
    VK_LOG("combat", "F%u %s hit %s node %u type %u force %.2f dir %.2f %.2f %.2f", camlog::Frame(), LogName(), name.szText,
           hit->uiTagValue, hit->uiType, double(hit->fForce), double(hit->afDirection[0]), double(hit->afDirection[1]),
           double(hit->afDirection[2]));
    gpAPILogic->PostMessage(target, nullptr, kMsg_HitData, wire, sizeof wire, kPostQueue_Auto);
}

// HandleHit calls this for fatal damage, before it picks the kind of death. It withdraws the
// permission and does nothing more.
void BaseHeroVK::EndMainAbilityForHurt() { mbMainAbilityAllowed = false; }

void BaseHeroVK::HandleHitEffect(uint32_t effect) {
    ++muiHitEffectCalls;
    switch (effect) {
        case 4:
            // Null means no parameter block, as in HandleHurtAction when the named block isn't
            // found.
            StartStunnedMode(nullptr);
            break;
        case 5:
            mbVulnerable = false;
            if ((muiStateFlags & 0x20) != 0) {
                mbElectricWhileCrawling = true;
                // One test covers both writes, which relies on the electric state having a lower
                // number than its recovery state.
                if (kHeroState_HurtElectricRecover < muiStateTableCount) {
                    mpuiStateCameraSlots[kHeroState_HurtElectric] = 11;
                    mpuiStateCameraSlots[kHeroState_HurtElectricRecover] = 11;
                }
            } else if (kHeroState_HurtElectricRecover < muiStateTableCount) {
                // Written on this path as well, so the values of an earlier electric hit while
                // crawling don't linger. Both branches set the slots before the state is
                // requested, so its entry finds the right ones.
                mpuiStateCameraSlots[kHeroState_HurtElectric] = 6;
                mpuiStateCameraSlots[kHeroState_HurtElectricRecover] = 6;
            }
            RequestState(kHeroState_HurtElectric);
            break;
        case 6:
            TryPlayGrunt(22, 3);
            break;
        case 7:
            TryPlayGrunt(21, 3);
            break;
        case 8:
            TryPlayGrunt(23, 3);
            break;
        case 11:
            if (gpAPIResource != nullptr) {
                const uint32_t cue = gpAPIResource->FindResourceFromCRC(12, 0xA849715E);
                if (cue != 0xFFFFFFFFu && gpAPIAudio != nullptr) {
                    gpAPIAudio->PlayCue(kGameObjHandle_Self, nullptr, cue, 0, false, 0, kInvalidGameObjHandle, nullptr);
                }
            }
            break;
        default:
            break;  // values out of the enum do nothing
    }
}

// ---------------------------------------------------------------------------------------------
// Animation ends

int32_t BaseHeroVK::HandleHurtAnimEnd(void* data) {
    if (data == nullptr) return false;
    AnimCueEnd_MsgData* end = static_cast<AnimCueEnd_MsgData*>(data);
    // Which slot ended: the synthetic end names it, a cue's end names the resource.
    uint32_t slot = 0xFFFFFFFFu;
    // Matches the end that TickHurtAnim makes up; there is no resource to search for, so the slot
    // is taken as given.
    if (end->uiUnused == 1 && end->hResource == 0xFFFFFFFFu) {
        slot = end->uiCueId;
    } else if (end->hResource != 0xFFFFFFFFu) {
        // The first slot whose resource matches wins. If the data uses one animation for two
        // slots, the order of the table decides which case below runs.
        for (const uint32_t candidate : kHurtAnimSlots) {
            if (HurtAnimResource(candidate) == end->hResource) {
                slot = candidate;
                break;
            }
        }
    }
    // False tells the caller that the end belongs to some other animation.
    if (slot == 0xFFFFFFFFu) return false;
    // The additive layer is told apart by its node before the state is looked at, so its end can't
    // finish the main reaction.
    if (end->uiTreeCRC == kAdditiveHurtNode) {
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_AdditiveHurtEnded, nullptr, 0, kPostQueue_Auto);
        return true;
    }
    const uint32_t state = GetCurrentState(0);
    auto chain = [&](uint32_t next, uint32_t mode, float blend) {
        // A real end continues from the ended cue. That path goes round PlayHurtAnim, so it has to
        // record the slot and stop the countdown itself.
        if (HurtAnimResource(next) != 0xFFFFFFFFu && end->hResource != 0xFFFFFFFFu) {
            AnimTreeHelper::Play(end, HurtAnimResource(next), mode, blend > 0.0f ? 1 : 0, blend, 0.0f, 1.0f, 1.0f, 3);
            muiHurtSlot = next;
            mfHurtAnimLeft = -1.0f;
        } else {
            PlayHurtAnim(next, mode, blend);
        }
    };
    // A reaction ending back to the ground idle goes straight to the death of a dead hero.
    auto toIdle = [&]() { RequestState((muiHurtFlags & kHurtFlag_Dead) != 0 ? kHeroState_FPDeath : kHeroState_Idle); };
    switch (slot) {
        case 101:
        case 105:
        case 106:
            muiHurtFlags |= kHurtFlag_Chained;
            mbHurtCanEnd = true;
            // Slot 101 leads to 102 and then 103, while 105 and 106 share 107 and then 108. 103
            // and 108 have no case here, so the chain stops with them.
            chain(slot == 101 ? 102 : 107, slot == 101 ? 24 : 16, 0.0f);
            return true;
        case 102:
        case 107:
            chain(slot == 102 ? 103 : 108, 1, 0.0f);
            return true;
        case 124:
            muiHurtFlags |= kHurtFlag_Chained;
            chain(125, 0, 0.0f);
            return true;
        // These slots close a reaction: a living hero returns to idle, a dead one goes on to the
        // first-person death.
        case 104:
        case 126:
        case 109:
        case 111:
        case 113:
        case 61:
            toIdle();
            return true;
        // Slot 110 is the one CheckGiantHurtWallHit plays, so after hitting the wall the hero
        // drops.
        case 110:
            RequestState(kHeroState_Fall);
            return true;
        case 112:
            RequestState(kHeroState_Fall);
            return true;
        case 116:
        case 117:
            // An end can come in after the state has moved on; without this test it would turn the
            // hero and start the next animation in the wrong state.
            if (state != kHeroState_HurtPropelled) return false;
            // Upright, facing against the push.
            if (gpAPIGameObj != nullptr && mvPropelledDir.LengthSq() > 1e-12f) {
                const BUVector3 up(0.0f, 1.0f, 0.0f), front = -mvPropelledDir;
                BUVector3 pos(0.0f, 0.0f, 0.0f);
                gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
                gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &pos);
            }
            // An assignment, not an or: it clears the bits of an earlier push. The end of slot 118
            // then adds 4, giving 6.
            muiPropelledFlags = 2;
            chain(118, 16, 0.1f);
            return true;
        case 118:
            if (state != kHeroState_HurtPropelled) return false;
            muiPropelledFlags |= 4;
            chain(119, 1, 0.0f);
            return true;
        case 121:
            if (state != kHeroState_HurtPropelledInWall) return false;
            muiPropelledFlags |= 4;
            chain(122, 1, 0.0f);
            return true;
        case 120:
        case 123:
            if (state != kHeroState_HurtPropelledLand) return false;
            toIdle();
            return true;
        default:
            break;
    }
    // The slots of these two states depend on the hit's direction, so they are checked against the
    // one last started. The late end of an animation that a newer hit has replaced doesn't match
    // and is ignored.
    if ((state == kHeroState_HurtSmall || state == kHeroState_HurtMedium) && slot == muiHurtSlot) {
        mbHurtCanEnd = true;
        toIdle();
        return true;
    }
    return false;
}

bool BaseHeroVK::CheckGiantHurtWallHit(const BUVector3& normal) {
    // Once slot 110 is playing the hit has been dealt with, so further contacts with the wall
    // during it don't start it again.
    if (GetCurrentState(0) != kHeroState_HurtGiant || muiHurtSlot == 110) return false;
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    // The normal points out of the wall, so moving into it gives a negative product. With normal
    // (0, 0, 1) a velocity of (0, 0, -5) gives -5 and counts, while (0, 0, -2) or sliding along
    // the wall does not.
    if (!(v.Dot(normal) < -3.5f)) return false;
    PlayHurtAnim(110, 0, 0.0f);
    // The hero is stood upright with his back to the wall, so just the level part of the normal is
    // used. A normal that points straight up or down has none, and +z stands in for it.
    BUVector3 flat(normal.x, 0.0f, normal.z);
    if (flat.LengthSq() > 1e-12f) flat.Normalize();
    else flat = BUVector3(0.0f, 0.0f, 1.0f);
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &flat, &pos);
    }
    // Gives the look helper the same axes as the new pose, so the two agree.
    mLookHelper.SetLookAt(BXVector3(flat), BXVector3(up));
    // Cleared after the speed test above has used it; otherwise the hero would keep pressing into
    // the wall while the animation plays.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    return true;
}

bool BaseHeroVK::IsInDeadState() {
    const uint32_t state = GetCurrentState(0);
    if (state == kHeroState_FPDeath || state == kHeroState_Death) return true;
    if (!mbDeathPending) return false;
    // This question has a side effect: while a dying hero is still in one of these reactions, each
    // call also registers camera 21 with the camera manager.
    if (state == kHeroState_HurtStrong || state == kHeroState_HurtGiant) {
        const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
        if (manager != kInvalidGameObjHandle && maCameras[21].hCamera != kInvalidGameObjHandle) {
            CameraManager::RegisterCamera(manager, maCameras[21]);
        }
    }
    // A death that is still pending counts as dead in whatever state the hero is.
    return true;
}

void BaseHeroVK::SetGravityY(float y) {
    if (gpAPIPhysic == nullptr) return;
    PSPhysicParams params;
    // The current parameters are read first, so the write back changes nothing but gravity, whose
    // x and z become 0.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    params.vGravity = BUVector3(0.0f, y, 0.0f);
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
}

void BaseHeroVK::PreExit(uint32_t) {
    // Remembers the leaf state as layer 0 is left, for LeftStateShown to use in place of its
    // group.
    if (GetCurrentLayer() == 0) muiLeafLeftState = GetCurrentState(0);
}

uint32_t BaseHeroVK::LeftStateShown(uint32_t leftState) const {
    const bool group = leftState == kHeroState_Attack || leftState == kHeroState_Hurt;
    // Leaving the hurt group from the small hurt shows the small hurt, provided that its parent is
    // that group. The parent test rejects a leaf remembered from another group, and other states
    // are shown as they are.
    return group && muiLeafLeftState != kHurtNoState && ParentOf(muiLeafLeftState) == leftState ? muiLeafLeftState : leftState;
}

bool BaseHeroVK::HandleHurtAction(const DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return false;
    const uint8_t* record = static_cast<const uint8_t*>(data->pAction);
    uint32_t size = 0, action = 0, word = 0;
    // The record holds its size at byte 0, the action at 4 and the parameter at 12. It is copied
    // out because a byte pointer promises no alignment, and the size is checked before each
    // further read.
    std::memcpy(&size, record, 4);
    if (size < 8) return false;
    std::memcpy(&action, record + 4, 4);
    // False means the action is not one of the two handled here. From here on the answer is true
    // even when nothing can be done, so the action counts as handled.
    if (action != kAction_PropelHero && action != kAction_StartStunnedMode) return false;
    if (size < 16) return true;  // no parameter: nothing to do
    std::memcpy(&word, record + 12, 4);
    if (action == kAction_StartStunnedMode) {
        // The stunned-mode block the action names.
        const uint32_t resource = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kHurtBlockType, word) : 0xFFFFFFFFu;
        // The resource is all ones when the interface is null, so this one test also covers the
        // pointer used here.
        GLParamBlock* block = resource != 0xFFFFFFFFu ? gpAPIResource->GetParamBlock(resource) : nullptr;
        StartStunnedMode(block != nullptr ? block->GetData() : nullptr);
        return true;
    }
    // Propelled along the named object's forward axis, flattened.
    const GameObjHandle object = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(264, word) : kInvalidGameObjHandle;
    // Also covers a missing game object interface, which the next call uses without a test of its
    // own.
    if (object == kInvalidGameObjHandle) return true;
    BUVector3 fwd(0.0f, 0.0f, 1.0f);
    gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, &fwd, nullptr);
    fwd.y = 0.0f;
    // An object pointing straight up or down has no level direction to push along, and normalising
    // would divide by almost nothing.
    if (fwd.LengthSq() < 1e-12f) return true;
    fwd.Normalize();
    // Stored before the state is requested; the ends of slots 116 and 117 read it later to turn
    // the hero against the push.
    mvPropelledDir = fwd;
    RequestState(kHeroState_HurtPropelled);
    return true;
}
