// The hero's punches.
#include "Tools/Lib/animwriter/HeroCombatAnims.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "Tools/Lib/animwriter/HeroAnims.h"

namespace tools {

namespace {

// The arms raised forward (radians), the chest's turn toward the punching side and its lean.
struct HeroPunchPose {
    float rightArm = 0.0f;
    float leftArm = 0.0f;
    float turn = 0.0f;
    float lean = 0.0f;
};

// The combat events of a punch (their ids as the hero reads them, named for the dump tool).
struct PunchEvent {
    float time;
    const char* name;
    uint32_t id;
    uint32_t data;
};
constexpr uint32_t kNoHitFX = 0xFF;
constexpr PunchEvent kPunchEvents[] = {
    {0.05f, "ComboNewSwing", 0x341978F1u, 0},
    {0.10f, "ComboNextWindow", 0x30C61F3Bu, 0},
    {0.12f, "ComboRightHandOn", 0x956D7134u, 1},
    {kHeroPunchContact, "ComboContact", 0x841312D8u, kNoHitFX},
};
// The jabs' ready window opens near the end, after the next press had its chance (a frame in the
// ready window without a press ends the combo); the finisher has none and ends with its clip.
constexpr float kReadyBeforeEnd = 0.06f;

// Arms, chest turn and lean blended through the poses, the forearms slightly bent; the legs bent
// by `tuck` (radians at the hips, twice that at the knees) throughout.
AnimClip HeroArmsClip(const std::string& name, float duration, std::initializer_list<HeroPunchPose> poses, float tuck = 0.0f) {
    return HeroBlendClip(name, duration, poses,
                         [tuck](AnimClip& c, size_t k, const HeroPunchPose& from, const HeroPunchPose& to, float s) {
                             auto mix = [s](float x, float y) { return x + (y - x) * s; };
                             c.bones[kHeroBone_UpperArmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -mix(from.rightArm, to.rightArm));
                             c.bones[kHeroBone_UpperArmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, -mix(from.leftArm, to.leftArm));
                             c.bones[kHeroBone_ForearmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.2f);
                             c.bones[kHeroBone_ForearmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.2f);
                             c.bones[kHeroBone_Spine].rot[k] = HeroAnimAxisAngle(0, 1, 0, mix(from.turn, to.turn));
                             c.bones[kHeroBone_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, mix(from.lean, to.lean));
                             if (tuck == 0.0f) return;
                             for (const uint32_t thigh : {kHeroBone_ThighR, kHeroBone_ThighL}) {
                                 c.bones[thigh].rot[k] = HeroAnimAxisAngle(1, 0, 0, -tuck);
                             }
                             for (const uint32_t shin : {kHeroBone_ShinR, kHeroBone_ShinL}) {
                                 c.bones[shin].rot[k] = HeroAnimAxisAngle(1, 0, 0, 2.0f * tuck);
                             }
                         });
}

// The punch's combat events, `delay` seconds later than a jab has them.
void AddPunchEvents(AnimClip& clip, float delay) {
    for (const PunchEvent& p : kPunchEvents) {
        AnimClipEvent e;
        e.time = p.time + delay, e.name = p.name, e.id = p.id;
        if (p.data != 0) e.params = {p.data};
        clip.events.push_back(e);
    }
}

AnimClip HeroPunchClip(const std::string& name, float duration, HeroPunchPose out, bool heavy) {
    constexpr HeroPunchPose rest{};
    AnimClip clip = HeroArmsClip(name, duration, {rest, out, rest});
    // The step carries the root motion forward until the fist is out, then holds.
    AddHeroRootMotion(clip, kHeroPunchStep, kHeroPunchContact);
    if (heavy) {
        AnimClipEvent e;
        e.time = 0.02f, e.name = "ComboHeavyOn", e.id = 0x1F65244Au;
        clip.events.push_back(e);
    }
    AddPunchEvents(clip, 0.0f);
    if (!heavy) {
        AnimClipEvent ready;
        ready.time = duration - kReadyBeforeEnd, ready.name = "ComboReadyWindow", ready.id = 0x5980E5ACu;
        clip.events.push_back(ready);
    }
    return clip;
}

// The aerial attack's swing: legs tucked, both fists thrown forward and down as the displacement
// brings the hero to the target; the punch's events, the contact at kHeroAerialContact. No root
// motion (the follow-position module carries the hero) and no ready window: the swing ends into the
// outro, which a ready window's reset would cut short.
AnimClip HeroAerialSwingClip() {
    constexpr HeroPunchPose drawn{-0.4f, -0.4f, 0.0f, -0.2f}, out{1.2f, 1.2f, 0.0f, 0.5f};
    AnimClip clip = HeroArmsClip("HeroAerialSwing", kHeroAerialSwingLength, {drawn, drawn, out, out}, 0.6f);
    AddPunchEvents(clip, kHeroAerialContact - kHeroPunchContact);
    return clip;
}

// The aerial attack's outro: the fists drawn back in, the legs letting go of the tuck toward a
// landing stance; no events, the move ends with it.
AnimClip HeroAerialOutroClip() {
    constexpr HeroPunchPose out{1.2f, 1.2f, 0.0f, 0.5f}, rest{0.3f, 0.3f, 0.0f, 0.1f};
    return HeroArmsClip("HeroAerialOutro", kHeroAerialOutroLength, {out, rest, rest}, 0.3f);
}

// The web shot: the right arm thrown forward and back, the shot leaving as it points ahead.
AnimClip HeroWebShotClip() {
    constexpr HeroPunchPose rest{}, aim{1.5f, 0.0f, 0.2f, 0.0f};
    AnimClip clip = HeroBlendClip("HeroWebShot", kHeroWebShotLength, {rest, aim, rest},
                                  [](AnimClip& c, size_t k, const HeroPunchPose& from, const HeroPunchPose& to, float s) {
                                      auto mix = [s](float x, float y) { return x + (y - x) * s; };
                                      c.bones[kHeroBone_UpperArmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -mix(from.rightArm, to.rightArm));
                                      c.bones[kHeroBone_Spine].rot[k] = HeroAnimAxisAngle(0, 1, 0, mix(from.turn, to.turn));
                                  });
    AnimClipEvent shot;
    shot.time = kHeroWebShotRelease, shot.name = "WebShotFire", shot.id = 0xBE01F76Du;
    clip.events.push_back(shot);
    return clip;
}

// The charged attack's hold: the right fist drawn back and the chest turned away, held still (the
// loop the charge rises in).
AnimClip HeroChargeHoldClip() {
    constexpr HeroPunchPose drawn{-0.6f, 0.4f, -0.5f, -0.1f};
    return HeroBlendClip("HeroChargeHold", kHeroChargeHoldLength, {drawn, drawn},
                         [](AnimClip& c, size_t k, const HeroPunchPose& from, const HeroPunchPose&, float) {
                             c.bones[kHeroBone_UpperArmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -from.rightArm);
                             c.bones[kHeroBone_UpperArmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, -from.leftArm);
                             c.bones[kHeroBone_ForearmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, 1.2f);
                             c.bones[kHeroBone_Spine].rot[k] = HeroAnimAxisAngle(0, 1, 0, from.turn);
                             c.bones[kHeroBone_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, from.lean);
                         });
}

PakResource HeroCombatCue(const std::string& name, const std::string& anim) {
    PakResource r;
    r.name = name;
    r.crc = PakCrc(name);
    r.body = AnimCueBody({{anim, 1, 1.0f, 0}});
    return r;
}

}  // namespace

void AddHeroRootMotion(AnimClip& clip, float distance, float reachTime) {
    clip.flags = 0x2;
    AnimClipBone mover;
    mover.name = kHeroMoverBone;
    mover.nameCRC = PakCrc(kHeroMoverBone);
    mover.times = clip.bones[kHeroBone_Pelvis].times;
    for (const float t : mover.times) {
        const float u = std::min(t / reachTime, 1.0f);
        mover.pos.push_back({0.0f, 0.0f, distance * u * u * (3.0f - 2.0f * u)});
        mover.rot.push_back({});
    }
    clip.moveBone = uint32_t(clip.bones.size());
    clip.bones.push_back(mover);
    clip.finalPos = AnimVec3{0.0f, 0.0f, distance};
}

std::vector<AnimClip> HeroCombatClips() {
    return {HeroPunchClip("HeroPunch1", kHeroJabLength, {1.6f, 0.0f, 0.3f, 0.1f}, false),
            HeroPunchClip("HeroPunch2", kHeroJabLength, {0.0f, 1.6f, -0.3f, 0.1f}, false),
            HeroPunchClip("HeroPunch3", kHeroFinisherLength, {1.7f, 0.6f, 0.5f, 0.3f}, true), HeroWebShotClip(),
            HeroChargeHoldClip(), HeroAerialSwingClip(), HeroAerialOutroClip()};
}

std::vector<PakResource> HeroCombatCues() {
    return {HeroCombatCue("HeroPunch1Cue", "HeroPunch1"), HeroCombatCue("HeroPunch2Cue", "HeroPunch2"),
            HeroCombatCue("HeroPunch3Cue", "HeroPunch3"), HeroCombatCue("HeroWebShotCue", "HeroWebShot"),
            HeroCombatCue("HeroChargeHoldCue", "HeroChargeHold"), HeroCombatCue("HeroAerialSwingCue", "HeroAerialSwing"),
            HeroCombatCue("HeroAerialOutroCue", "HeroAerialOutro")};
}

}  // namespace tools
