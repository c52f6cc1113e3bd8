// The CEO boss: hits taken (whether they land, evades, the slow-motion hit, damage, death,
// phases, grunts, the launchers) and the voice lines of boss and hero.
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/BossCEO/Boss/CEO.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "Platform/Os/Log.h"

namespace {


bool IsZero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// The grabbed hero's answer whether the coming blow is its last (1 byte).
constexpr uint32_t kMsg_QueryLethalGrab = kMsg_IsDecoy;

// An invalid handle or a null API reads as group 0, so callers can compare the result without
// checking the attacker first.
uint32_t GroupOf(GameObjHandle h) {
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr ? gpAPIGameObj->GetGroupId(h, nullptr) : 0;
}

}  // namespace

bool CEO::CanBeHit(const HitData& hit) {
    // The order of these tests is the rule. Invincibility refuses everything, even type 16, which
    // in turn passes whatever the state is.
    if ((mucFlags & kFlag_Invincible) != 0) return false;
    if (hit.uiType == 16) return true;
    const uint32_t s = GetCurrentState(kMainLayer);
    if (s == kState_StagedTentacle) return false;
    // While the boss holds someone in kState_StompGrab, a tentacle's blow lands at once. Another
    // attacker's blow needs a nonzero answer from the grabbed object; with nobody grabbed the byte
    // stays 0 and the hit is refused.
    if (s == kState_StompGrab && GroupOf(hit.hAttacker) != kTentacleGroup) {
        uint8_t lethal = 0;
        if (mhGrabbed != 0 && mhGrabbed != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            gpAPILogic->SendMessage(mhGrabbed, nullptr, kMsg_QueryLethalGrab, &lethal);
        }
        if (lethal == 0) return false;
    } else if (s == kState_StompGrab) {
        return true;
    }
    if (s == kState_Stomp || s == kState_Dead) return false;
    // The open portal shot overrides the list below, so kState_PortalShoot can be hit just while
    // this flag is set. kState_StagedTentacle, kState_Stomp and kState_Dead were refused before
    // this point and are not opened by it.
    if (mbPortalShootOpen) return true;
    switch (s) {
        case kState_PortalMount: case kState_PortalShoot: case kState_WebZip: case kState_Perch: case kState_WebShot:
            return false;
        default:
            return true;
    }
}

// HandleHit asks this after CanBeHit has accepted the hit. Type 16, tentacle blows and hits during
// the open portal shot cannot be evaded, since each of them has its own reaction further down in
// HandleHit.
bool CEO::CanEvade(const HitData& hit) const {
    if (hit.uiType == 16 || GroupOf(hit.hAttacker) == kTentacleGroup || mbPortalShootOpen) return false;
    const uint32_t s = GetCurrentState(kMainLayer);
    if (s == kState_PortalFall) return false;
    // A boss already evading goes on evading, even if mbEvadeEnabled has been cleared in the
    // meantime.
    if (s == kState_Evade) return true;
    if (s == kState_Grabbed || s == kState_WebZip || s == kState_Perch || s == kState_WebShot) return false;
    return mbEvadeEnabled != 0;
}

// Splits the health at 66 and 33 percent. Of 1000 hit points, 700 counts as healthy, 500 as hurt
// and 300 as weak.
uint32_t CEO::GruntForHealth(uint32_t hitPoints, uint32_t maximum) {
    const float hp = float(hitPoints), max = float(maximum);
    if (hp > max * 0.66f) return kGrunt_Healthy;
    if (hp > max * 0.33f) return kGrunt_Hurt;
    return kGrunt_Weak;
}

// Position, direction and code are written before any test, so a refused or evaded hit also
// returns a filled result. The code is 2 for refused, 4 for evaded and 1 for landed.
void CEO::HandleHit(const HitData& hit, HitDataResult& result) {
    // 1.
    result.uiWord = hit.uiTagValue;
    // 2. The impact point: the hit's position, bone A's when it is zero (this boss's AI record
    // lists no hit position helpers); the direction the hit's (bone A's position when zero).
    const BXVector3 hitPos(hit.afOrigin[0], hit.afOrigin[1], hit.afOrigin[2]);
    // Starts as the boss's own position, which stays the fallback when bone A or the 3D API is not
    // there.
    BXVector3 boneA = OwnPos();
    if (gpAPI3dObj != nullptr && muiBoneA != kNoBone) {
        BUVector3 b(0.0f, 0.0f, 0.0f);
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, muiBoneA, nullptr, nullptr, nullptr, &b);
        boneA = BXVector3(b.x, b.y, b.z);
    }
    const BXVector3 impact = IsZero(hit.afOrigin) ? boneA : hitPos;
    std::memcpy(result.afPosition, &impact, 12);
    if (!IsZero(hit.afDirection)) std::memcpy(result.afDirection, hit.afDirection, 12);
    else std::memcpy(result.afDirection, &boneA, 12);
    // 3.
    result.ucCode = 2;
    const uint32_t damage = hit.iDamage > 0 ? uint32_t(hit.iDamage) : 0u;
    // Captures by reference, so it prints the code and hit points as they are when it is called.
    // That is why each path calls it after its own changes.
    auto logHit = [&]() {
        VK_LOG("boss", "F%u %s hit type %u dmg %u hp %u/%u outcome %u", camlog::Frame(), LogName(), hit.uiType, damage,
               HitPoints(), MaxHitPoints(), unsigned(result.ucCode));
    };
    if (!CanBeHit(hit)) {
        logHit();
        return;
    }
    // 4. Evaded.
    if (CanEvade(hit)) {
        // DoEvade must run before the count is tested: the call that brings muiEvadeCount to 5
        // already answers with the web shot.
        DoEvade();
        result.ucCode = 4;
        logHit();
        SetNextState(muiEvadeCount >= 5 ? uint32_t(kState_WebShot) : uint32_t(kState_Evade));
        return;
    }
    // 5 to 8.
    result.ucCode = 1;
    TriggerGlow();
    if (GroupOf(hit.hAttacker) == kTentacleGroup) {
        BUVector3 at(0.0f, 0.0f, 0.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(hit.hAttacker, nullptr, nullptr, nullptr, nullptr, &at);
        // The point takes x and z from the tentacle and y from the boss, which keeps the look
        // direction level.
        UpdateInstantLookAtPoint(BXVector3(at.x, OwnPos().y, at.z));
        // There is no return here, so the same blow still goes on to the damage below and may yet
        // request kState_Dead.
        SetNextState(kState_TentacleSlammed);
    }
    // A hit into the open shot costs no hit points. It knocks the boss into kState_PortalFall and
    // ends the handling here.
    if (mbPortalShootOpen) {
        SetNextState(kState_PortalFall);
        logHit();
        return;
    }
    if (hit.uiType == 16) {
        // A type 16 hit deals no damage either; it halves the time scale and remembers who caused
        // it. SeizeHero sets the scale back to 1.
        mhSlowMotionSource = hit.hAttacker;
        SetTimeScale(0.5f);
        logHit();
        return;
    }
    // 9, 10. Damage; with a replacement object the last 5 % are left to the finishing move.
    const uint32_t hp = HitPoints(), max = MaxHitPoints();
    uint32_t dealt = damage;
    // With a replacement object and, say, 40 of 1000 hit points left, a blow of 30 is reported as
    // 30 while the health stays at 40. Without a replacement, a blow of 100 on those 40 reports 40
    // and leaves 0.
    if (mArgs.uiReplacementCRC != CEOArgs::kNone && float(hp) <= float(max) * 0.05f) {
        dealt = damage;
    } else if (hp <= damage) {
        dealt = hp;
        mKnowledgeBank.muiHealth = 0;
    } else {
        // The branch above has taken hp <= damage, so this unsigned subtraction cannot wrap.
        mKnowledgeBank.muiHealth = hp - damage;
        mKnowledgeBank.mfRegenTime = 0.0f;
    }
    result.uiAttachment = dealt;
    UpdateBossBar();
    logHit();
    // 11.
    if (HitPoints() == 0) {
        SetNextState(kState_Dead);
        return;
    }
    // 12.
    HandlePhases();
    if (hit.uiEffect != 1) {
        mKnowledgeBank.muiLastHitWord1 = hit.uiEffect;
        mKnowledgeBank.muiLastHitWord2 = hit.uiWord;
    }
    // 13.
    if ((hit.uiFlags & 0x400u) != 0) {
        // The exits of the two stun states play kGrunt_HeavyHitOver if both flags are set. Their
        // entries clear the pending flag, so just a heavy hit taken during the stun counts.
        mbHeavyHitPending = mbHeavyHitValid = 1;
        TryPlayGrunt(kGrunt_HeavyHit);
    }
    // 14.
    TryPlayGrunt(GruntForHealth(HitPoints(), max));
    if (float(HitPoints()) < float(max) * 0.1f) TryPlayGruntHero(kHeroGrunt_BossLow);
    // 15. A launcher hit disarms one launcher and plays no reaction.
    if (hit.uiType == 6) {
        for (uint8_t& armed : mbLaunchersArmed) {
            if (armed != 0) {
                armed = 0;
                break;
            }
        }
    }
    // 16.
    StartInvincibilityTimer(0.25f);
}

// Returns 0 for voice A, 1 for voice B and 2 for silence. With weights 3, 2 and 5, a random 14
// leaves 4 after the modulo, which is past A's three and inside B's two, so B speaks; a random 27
// leaves 7 and nobody speaks. If all weights are 0, both comparisons fail and the answer is 2.
uint32_t CEO::ChooseGruntVoice(int32_t weightA, int32_t weightB, int32_t weightNone, uint32_t random) {
    // A negative weight makes the draw meaningless: the entry stays silent.
    if (weightA < 0 || weightB < 0 || weightNone < 0) return 2;
    // Summed in 64 bits, because three large int32_t weights would overflow 32.
    const uint64_t total = uint64_t(weightA) + uint64_t(weightB) + uint64_t(weightNone);
    const uint64_t r = total == 0 ? 0 : random % total;
    if (r < uint64_t(weightA)) return 0;
    if (r - uint64_t(weightA) < uint64_t(weightB)) return 1;
    return 2;
}

void CEO::PlayGruntOf(uint32_t grunt, GameObjHandle speaker, uint32_t bone, uint32_t voiceClass, const char* who) {
    if (mpGruntArgs == nullptr) return;
    const camparams::Reader r(mpGruntArgs, "CEO");
    const uint32_t at = r.ArrayElement(CEOGruntTableArgs::kOffGrunts, grunt, CEOGruntArgs::kBytes, nullptr);
    if (at == 0) return;
    const int32_t wA = int32_t(r.U32(at + CEOGruntArgs::kOffWeightA, 0)), wB = int32_t(r.U32(at + CEOGruntArgs::kOffWeightB, 0)),
                  wNone = int32_t(r.U32(at + CEOGruntArgs::kOffWeightNone, 0));
    uint32_t random = 0;
    // Repeats the conditions under which ChooseGruntVoice uses its random number, so no draw is
    // taken for an entry whose outcome is fixed.
    const bool draws = wA >= 0 && wB >= 0 && wNone >= 0 && int64_t(wA) + wB + wNone != 0;
    if (draws && gpAPIUtil != nullptr) random = gpAPIUtil->Rand();
    const uint32_t voice = ChooseGruntVoice(wA, wB, wNone, random);
    VK_LOG("boss", "F%u %s %s grunt %u %s", camlog::Frame(), LogName(), who, grunt, voice == 0 ? "A" : voice == 1 ? "B" : "none");
    if (gpAPIResource == nullptr) return;
    if (voice != 2) {
        const uint32_t cue = gpAPIResource->FindResourceFromCRC(12, r.U32(at + (voice == 0 ? CEOGruntArgs::kOffVoiceA : CEOGruntArgs::kOffVoiceB), 0xFFFFFFFFu));
        if (cue != 0xFFFFFFFFu) VOManager::AddVO(cue, 6, speaker, bone, kInvalidGameObjHandle, 1.0f, true, voiceClass);
    }
    // The sound is independent of the voice draw: it plays even when the draw chose silence, as
    // long as the entry names one and the speaker is valid.
    const uint32_t sound = gpAPIResource->FindResourceFromCRC(12, r.U32(at + CEOGruntArgs::kOffSound, 0xFFFFFFFFu));
    if (sound != 0xFFFFFFFFu && speaker != kInvalidGameObjHandle) {
        FXUtil::StartSoundEvent(speaker, nullptr, sound, 2, 0xFFFFFFFFu, false, 0, false, BUVector3(0.0f, 0.0f, 0.0f));
    }
}

void CEO::TryPlayGrunt(uint32_t grunt) { PlayGruntOf(grunt, mhOwnObject, muiGruntBone, 2, "boss"); }

// Without a hero the handle stays invalid, so PlayGruntOf skips the sound; a drawn voice line is
// still handed to VOManager.
void CEO::TryPlayGruntHero(uint32_t grunt) {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    const uint32_t bone = hero != kInvalidGameObjHandle && gpAPI3dObj != nullptr
                              ? gpAPI3dObj->FindBoneIndexFromCRC(hero, nullptr, kHeroGruntBoneCRC)
                              : kNoBone;
    PlayGruntOf(grunt, hero, bone, 3, "hero");
}
