// The hero's punches.
#include "Tools/Lib/animwriter/HeroCombatAnims.h"

#include <algorithm>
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

AnimClip HeroPunchClip(const std::string& name, float duration, HeroPunchPose out, bool heavy) {
    constexpr HeroPunchPose rest{};
    AnimClip clip = HeroBlendClip(name, duration, {rest, out, rest},
                                  [](AnimClip& c, size_t k, const HeroPunchPose& from, const HeroPunchPose& to, float s) {
                                      auto mix = [s](float x, float y) { return x + (y - x) * s; };
                                      c.bones[kHeroBone_UpperArmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -mix(from.rightArm, to.rightArm));
                                      c.bones[kHeroBone_UpperArmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, -mix(from.leftArm, to.leftArm));
                                      c.bones[kHeroBone_ForearmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.2f);
                                      c.bones[kHeroBone_ForearmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.2f);
                                      c.bones[kHeroBone_Spine].rot[k] = HeroAnimAxisAngle(0, 1, 0, mix(from.turn, to.turn));
                                      c.bones[kHeroBone_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, mix(from.lean, to.lean));
                                  });
    // The step carries the root motion forward until the fist is out, then holds.
    AddHeroRootMotion(clip, kHeroPunchStep, kHeroPunchContact);
    if (heavy) {
        AnimClipEvent e;
        e.time = 0.02f, e.name = "ComboHeavyOn", e.id = 0x1F65244Au;
        clip.events.push_back(e);
    }
    for (const PunchEvent& p : kPunchEvents) {
        AnimClipEvent e;
        e.time = p.time, e.name = p.name, e.id = p.id;
        if (p.data != 0) e.params = {p.data};
        clip.events.push_back(e);
    }
    if (!heavy) {
        AnimClipEvent ready;
        ready.time = duration - kReadyBeforeEnd, ready.name = "ComboReadyWindow", ready.id = 0x5980E5ACu;
        clip.events.push_back(ready);
    }
    return clip;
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
            HeroChargeHoldClip()};
}

std::vector<PakResource> HeroCombatCues() {
    return {HeroCombatCue("HeroPunch1Cue", "HeroPunch1"), HeroCombatCue("HeroPunch2Cue", "HeroPunch2"),
            HeroCombatCue("HeroPunch3Cue", "HeroPunch3"), HeroCombatCue("HeroWebShotCue", "HeroWebShot"),
            HeroCombatCue("HeroChargeHoldCue", "HeroChargeHold")};
}

}  // namespace tools
