// The hero on the ground: the guarded state request, the hooks around every state update, the
// stick through the camera, the ground velocity, turning, the switch between standing and
// running, smooth pause, force walk, the combat stance, the running start, the leg and pelvis
// targets, and the callbacks of Inactive, Idle, Run and PickUpObj.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Stands for no state at all. Code that looks up a state's flags tests for it first and takes 0 as
// the flags, and CheckMoveTypeChange uses it as the starting value of its choice.
constexpr uint32_t kGroundNoState = 0xFFFF;
constexpr float kGroundDegToRad = 0.017453292f;
constexpr float kGroundPi = 3.1415927f;
constexpr float kStickDeadZone = 0.1f;
// Used on the stick magnitude less the dead zone: 0.1 gives 0, 0.55 gives 0.45 * 1.111 = 0.5, and
// 1 gives 1.
constexpr float kStickToUnit = 1.1111112f;  // 1 / 0.9: magnitude 0.1..1 onto 0..1
constexpr float kForceWalkSpeed = 1.7f;
constexpr uint32_t kInputSwing = 58;
constexpr uint32_t kInputZip = 59;

uint32_t GroundFrame() { return camlog::Frame(); }

bool GroundFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The guarded state request

void BaseHeroVK::RequestState(uint32_t next) {
    // 1. A request of the pending state does nothing.
    const uint32_t pending = GetNextState(0);
    const uint32_t current = GetCurrentState(0);
    // With nothing pending, the pending state equals the current one, so asking for the state the
    // hero is already in also ends here. While another change is pending, a request for the
    // current state goes on and can replace it.
    if (next == pending) return;
    const bool changePending = pending != current;
    // 2. An external-control module holding the layer keeps it while no change is pending.
    if (mpExternalControlModule != nullptr && !changePending && current != kGroundNoState) return;
    // 3. A pending unskippable state keeps its place.
    if (changePending && pending < kHeroState_Count && herostates::kUnskippableStates.TestBit(pending)) {
        // The range test comes before the bit test so that a number outside the state table is not
        // used as a bit index. Such a request counts as skippable.
        const bool requestUnskippable = next < kHeroState_Count && herostates::kUnskippableStates.TestBit(next);
        // The pending unskippable state can still be replaced in three cases: the layer has no
        // state yet, the hero is Inactive, or the pending state is OffLimitPushBack and the new
        // request is itself unskippable.
        const bool exempt = current == kGroundNoState || current == kHeroState_Inactive ||
                            (pending == kHeroState_OffLimitPushBack && requestUnskippable);
        if (!exempt) return;
    }
    // 4. Physics context bit 8 goes when the new state has none.
    constexpr uint32_t kContextBit8 = 1u << 8;
    // The bit is cleared at the request, before the new state is entered. If the new state's
    // context has the bit, or its number lies beyond the state table, the context stays as it is.
    if (gpAPIPhysic != nullptr && next < muiStateTableCount && (GetStatePhysicContext(next) & kContextBit8) == 0) {
        const uint32_t context = gpAPIPhysic->GetContext(kGameObjHandle_Self, nullptr);
        if ((context & kContextBit8) != 0) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, context & ~kContextBit8);
    }
    // 5.–6.
    if (muiGroundIdleState == kHeroState_Idle) mpExternalControlModule = nullptr;
    // Records the state being left, not the pending one that this request replaces: in Idle with
    // Run pending, a request for Fall stores Idle.
    muiPreviousState = current;
    SetNextState(next, 0);
}

// ---------------------------------------------------------------------------------------------
// State event hooks

void BaseHeroVK::PreStateUpdate(float dt) {
    // The work below belongs to layer 0. Running it for another layer as well would take dt off
    // the freeze timers again and repeat the ability checks.
    if (GetCurrentLayer() != 0) return;
    const uint32_t state = GetCurrentState(0);
    // 2. Nothing while inactive.
    if (state == kHeroState_Inactive) return;
    // 3. The velocity snapshot.
    mbEffectsRequested = false;
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    // EnterRun sets the hold when the hero comes from LedgeRun, and UpdateRun clears it. For that
    // first update the snapshot, the last position and the last frame time all stay as they were,
    // so CheckMoveTypeChange still sees the speed carried over from the ledge.
    if (!(state == kHeroState_Run && mbRunVelocityHold)) {
        if (mfLastFrameTime > 1e-6f) {
            // Speed is measured from the distance covered since the last update, divided by the dt
            // of that earlier update, less the speed of what carries the hero. Moving 0.2 m with a
            // last dt of 0.04 s gives 5 m/s; on a support going 1 m/s the same way, 4 m/s remain.
            // A last dt of almost zero skips the division and keeps the old snapshot.
            const BXVector3 v = (pos - mvLastPos) * (1.0f / mfLastFrameTime) - mvSupportVelocity;
            if (GroundFinite(v)) mvVelSnapshot = v;
        }
        mvLastPos = pos;
        mfLastFrameTime = std::isfinite(dt) ? dt : 0.0f;
    }
    // The speed's loops follow the body's speed.
    const BXVector3 body = GetSafeLinearVelocity();
    // The squared speed is passed on, without a root: a body at 6 m/s arrives as 36.
    mMouvementSoundModule.Update(std::isfinite(dt) ? dt : 0.0f, body.x * body.x + body.y * body.y + body.z * body.z);
    // 4.
    CheckMainAbility(dt);
    UpdateMainAbility(dt);
    CheckTimeParadoxAttack();
    CheckVelkarSense(dt);
    UpdateIsInCombat(dt);
    // 5.
    if (gpAPIInput != nullptr && gpAPIInput->GetInput(kInputSwing, muiInputChannel) < kStickDeadZone &&
        gpAPIInput->GetInput(kInputZip, muiInputChannel) < kStickDeadZone) {
        // This hook only raises the flag, so it stays up after the inputs are pressed again until
        // other code takes it down. Both inputs have to be below 0.1 in the same update.
        mbSwingZipReleased = true;
    }
    // 6. Freeze timers.
    if (mfFreezeTime > 0.0f) mfFreezeTime -= dt;
    if (mfKillFreezeCooldown > 0.0f) mfKillFreezeCooldown -= dt;
    // 7. The movement loop of the free-flight states (when its sound is in the data).
    const AudioVariable& loop = maAudioVariables[5];
    if ((GetPlayerStateFlags(state) & kPlayerStateFlag_FreeFlight) != 0 && muiMoveLoopSound == 0xFFFFFFFFu &&
        loop.uiSoundEvent != 0xFFFFFFFFu) {
        // The returned handle is kept and doubles as the sign that the loop has been started:
        // while it is not 0xFFFFFFFF, later updates start no second one.
        muiMoveLoopSound = FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, loop.uiSoundEvent, 2, loop.uiCompanion,
                                                   false, kNoBone, false, BUVector3(0.0f, 0.0f, 0.0f));
    }
}

// Runs after the state's own update. Position and velocity are read once at the top and handed to
// GuardFrameJump by reference, so the log line at the end shows the values after a refused jump
// was undone. The guard therefore has to stay ahead of the log.
void BaseHeroVK::PostStateUpdate(float dt) {
    if (GetCurrentLayer() != 0) return;
    LogThrownObject(dt);
    UpdateHurtFXCooldown(dt);
    const uint32_t state = GetCurrentState(0);
    BXVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    BUVector3 vel(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, vel);
    // 1.–2. The facing snapshot, the swing input and the per-frame effect objects. (A combo
    // interrupt, which would skip them, comes with the combo engine.)
    {
        // CheckMoveTypeChange multiplies this with the velocity snapshot to get the speed along
        // the facing, so in the next update it works with the facing the hero had at the end of
        // this one.
        mvFacingSnapshot = at;
        // The stored value can only fall here: with 1.0 stored, an input of 0.3 makes it 0.3, and
        // a later 0.8 leaves it at 0.3.
        if (gpAPIInput != nullptr) mfSwingInput = std::fmin(mfSwingInput, gpAPIInput->GetInput(kInputSwing, muiInputChannel));
        // PreStateUpdate lowers the flag at the start of an active update. If nothing raised it
        // since, the effect objects are sent an off message, and this repeats each frame until
        // something asks for them again.
        if (!mbEffectsRequested && gpAPILogic != nullptr) {
            for (GameObjHandle fx : mahObjects) {
                if (fx == kInvalidGameObjHandle) continue;
                uint8_t off = 0;
                gpAPILogic->SendMessage(fx, nullptr, kMsg_Activate, &off);
            }
        }
    }
    GuardFrameJump(dt, pos, vel);
    CheckStateTimeout(dt);
    // (Nothing moves while the game is paused: no frame line then.)
    if (GameStateManager::IsPaused()) return;
    VK_LOG("heroframe", "F%u %s %u pos %.2f %.2f %.2f vel %.2f %.2f %.2f flags 0x%X ground %.2f fwd %.3f %.3f up %.3f %.3f %.3f",
           GroundFrame(), LogName(), state, double(pos.x), double(pos.y), double(pos.z), double(vel.x),
           double(vel.y), double(vel.z), muiStateFlags, double(mfGroundDistance), double(at.x), double(at.z), double(up.x),
           double(up.y), double(up.z));
}

// Compares the position with the last accepted one and tells a physics jump from a deliberate
// placement by the velocity. A 20 m move at dt 0.04 with a speed of 300 m/s is explained by it (12
// m, at least half of 20), so if 20 m is over the limit it is undone. The same move at 5 m/s
// explains only 0.2 m and is accepted as a placement.
void BaseHeroVK::GuardFrameJump(float dt, BXVector3& pos, BUVector3& vel) {
    const bool finite = std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z);
    if (mbGuardPosValid) {
        const float d = (pos - mvGuardPos).Length();
        const float speed = BXVector3(vel).Length();
        // The velocity carried him: a move of the physics, not a placement.
        const bool carried = std::isfinite(dt) && dt > 0.0f && (!std::isfinite(speed) || speed * dt >= 0.5f * d);
        // A position that is not finite is refused whatever the velocity says; the distance to it
        // would be no use for the comparison. A speed that is not finite counts as carried.
        if (!finite || (d > kMaxFrameJump && carried)) {
            VK_LOG("hero", "F%u %s refused jump of %.2f m to %.2f %.2f %.2f (vel %.2f %.2f %.2f)", GroundFrame(),
                   LogName(), double(d), double(pos.x), double(pos.y), double(pos.z), double(vel.x), double(vel.y),
                   double(vel.z));
            const BUVector3 back = mvGuardPos;
            if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &back);
            SetSafeLinearVelocity(BXVector3());
            // The caller's copies are corrected too, and the return leaves the accepted position
            // unchanged, so the next frame is again compared with the last good place.
            pos = mvGuardPos;
            vel = BUVector3(0.0f, 0.0f, 0.0f);
            return;
        }
        if (d > kMaxFrameJump) {
            VK_LOG("hero", "F%u %s placed %.2f m away at %.2f %.2f %.2f", GroundFrame(), LogName(), double(d),
                   double(pos.x), double(pos.y), double(pos.z));
        }
    }
    // Reached with a bad position only while no position has been accepted yet: there is nothing
    // to go back to, and it must not become the reference.
    if (!finite) return;
    mvGuardPos = pos;
    mbGuardPosValid = true;
}

// ---------------------------------------------------------------------------------------------
// The stick

float BaseHeroVK::GetAnalogInput(float* outX, float* outY, uint32_t idX, uint32_t idY) {
    float x = 0.0f, y = 0.0f, m = 0.0f;
    if (!mbAutopilot) {
        // Circle pad up reads negative: up is +y here.
        if (gpAPIInput != nullptr) {
            x = gpAPIInput->GetInput(idX, muiInputChannel);
            y = -gpAPIInput->GetInput(idY, muiInputChannel);
        }
        if (!std::isfinite(x)) x = 0.0f;
        if (!std::isfinite(y)) y = 0.0f;
        m = std::sqrt(x * x + y * y);
        if (m >= kStickDeadZone) {
            // Multiplying by this factor turns a magnitude m into 0.1 + 0.9 * m * m, which leaves
            // finer control at small tilts: 0.5 becomes 0.325 while 1 stays 1. The dead zone test
            // above also keeps m away from zero for the division. Below the dead zone the raw
            // values go out unchanged, so callers must compare with 0.1 themselves.
            const float s = kStickDeadZone / m + 0.9f * m;
            x *= s, y *= s, m *= s;
        }
    }
    // The autopilot's simulated stick replaces the real one.
    if (mbAutopilot) m = GetAutopilotStick(&x, &y);
    if (outX != nullptr) *outX = x;
    if (outY != nullptr) *outY = y;
    // The cap applies to the returned magnitude, for the autopilot too, but not to the x and y
    // written above.
    return std::fmin(m, mfMaxStickMagnitude);
}

// Turns the stick into a world direction through mInputFrame, which is kept between calls. The
// frame comes from one of three sources: the camera flattened to the horizontal, the latched
// frame, or the camera as it is. Because a call can set or drop the latch, it changes state even
// when the caller wants only the magnitude.
BXVector3 BaseHeroVK::GetInputDirectionRelativeToCam(float* magnitude, const BXVector3* up, const BXMatrix3* camera) {
    float x = 0.0f, y = 0.0f;
    const float m = GetAnalogInput(&x, &y, kInputMoveX, kInputMoveY);
    if (magnitude != nullptr) *magnitude = m;
    // 2. A latched frame lets go once the stick moved or went back to rest.
    if (mbInputFrameLatched &&
        (!(m >= kStickDeadZone) || std::fabs(x - mafLatchedStick[0]) > kStickDeadZone || std::fabs(y - mafLatchedStick[1]) > kStickDeadZone)) {
        mbInputFrameLatched = false;
    }
    // 3. The frame.
    auto cameraFrame = [this](BXMatrix3& out) {
        const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
        if (gpAPILogic == nullptr || manager == kInvalidGameObjHandle) return false;
        // The camera manager writes its view into this record. The first nine floats are used as
        // the rows side, up and forward; the last three are not read.
        float record[12] = {};
        gpAPILogic->SendMessage(manager, nullptr, kMsg_CameraGetView, record);
        const BXMatrix3 m3(record[0], record[1], record[2], record[3], record[4], record[5], record[6], record[7],
                           record[8]);
        if (!(m3.row[2].SquaredLength() > 1e-6f) || !GroundFinite(m3.row[0]) || !GroundFinite(m3.row[1]) ||
            !GroundFinite(m3.row[2])) {
            return false;  // no view yet: the last frame stays
        }
        out = m3;
        return true;
    };
    if (mbFlattenInputFrame) {
        // Starting from the last frame means that a camera without an answer still leaves a usable
        // view to flatten. This mode is tested before the latch, so a latched frame is not used
        // while flattening is on.
        BXMatrix3 view = mInputFrame;
        cameraFrame(view);
        BXVector3 at = view.row[2];
        at.y = 0.0f;
        if (at.SquaredLength() > 1e-12f) {
            at.Normalize();
            // The side row is the vertical crossed with the flattened forward: a forward of (0, 0,
            // 1) gives (1, 0, 0). A view straight up or down has no horizontal part, and then the
            // previous frame stays.
            mInputFrame = BXMatrix3(BXVector3(at.z, 0.0f, -at.x), BXVector3(0.0f, 1.0f, 0.0f), at);
        }
    } else if (mbInputFrameLatched) {
        // On a ledge run the latched frame has to turn with the ledge, or a held stick would stop
        // meaning along the ledge. The pending yaw is zeroed once used so that the next call does
        // not turn the frame by it again.
        if (GetCurrentState(0) == kHeroState_LedgeRun && mfPendingLedgeYaw != 0.0f) {
            for (BXVector3& r : mInputFrame.row) r.RotateY(-mfPendingLedgeYaw);
            mfPendingLedgeYaw = 0.0f;
        }
    } else {
        cameraFrame(mInputFrame);
        // The stick's frame is latched when the stick leaves rest (or leaves the values it was
        // latched with): a held stick then walks one world direction whatever the camera does
        // meanwhile (a camera following the hero's heading, a switch to another camera, a
        // blend), until the stick moves again or goes back to rest, which drops the latch and
        // takes the camera's frame of that moment. So a player's held direction does not bend
        // as the view turns, and a script written in advance can steer: each constant stick
        // position walks the world direction it meant in the view of the frame it began.
        if (m >= kStickDeadZone) {
            mbInputFrameLatched = true;
            mafLatchedStick[0] = x, mafLatchedStick[1] = y;
        }
    }
    const BXVector3 normal = up != nullptr ? *up : BXVector3(0.0f, 1.0f, 0.0f);
    // A camera passed in replaces the frame for this result only; the latch and the stored frame
    // were updated above all the same.
    return MathUtil::GetDirectionFromCamera(camera != nullptr ? *camera : mInputFrame, normal, x, y);
}

// ---------------------------------------------------------------------------------------------
// Ground velocity

BXVector3 BaseHeroVK::GroundVelocity(const BXVector3& d, float m, const BXVector3& n, const BXVector3& current,
                                     float minSpeed, float maxSpeed, float kScale) {
    // Keeps only a downward speed. An upward or non-finite one becomes 0, so the ground code does
    // not carry a rise along.
    const float keptFall = std::isfinite(current.y) ? std::fmin(current.y, 0.0f) : 0.0f;
    // 3. Below the dead zone only a falling speed stays.
    if (!(m >= kStickDeadZone)) return BXVector3(0.0f, keptFall, 0.0f);
    BXVector3 dir = d;
    // 4. On a slope the direction runs along the ground: (n × d)/|n × d| × n. A direction along
    // the normal (or none) has no projection and stays as it is.
    if (n.y < 0.99f) {
        // With n = (0, 0.8, 0.6) and dir = (0, 0, 1), c is (0.8, 0, 0) and the result is (0, -0.6,
        // 0.8): unit length, at right angles to the normal and pointing downhill. Dividing by the
        // length of c is what keeps the speed the same on a slope as on the flat.
        const BXVector3 c = n.Cross(dir);
        const float length = c.Length();
        if (length > 1e-6f && std::isfinite(length)) dir = c.Cross(n) * (1.0f / length);
    }
    // 5.–7.
    const float k = (m - kStickDeadZone) * kStickToUnit * kScale;
    // The stick blends between the two speeds: with 2 and 8 and a magnitude of 0.55, k is 0.5 and
    // the speed 5. kScale acts on k alone, so a scaled-down stick still gives at least minSpeed.
    BXVector3 v = dir * (minSpeed + (maxSpeed - minSpeed) * k);
    // A hero who is already dropping faster than the ground direction asks for keeps that drop;
    // otherwise each call would brake his fall.
    if (current.y < 0.0f) v.y = std::fmin(v.y, current.y);
    if (!GroundFinite(v)) return BXVector3(0.0f, keptFall, 0.0f);
    return v;
}

// Reads a tuning speed and returns 0 for a negative or NaN value, both of which fail the
// comparison. The bad value is logged once per hero, since the flag is shared by all offsets; a
// second bad parameter is replaced without a log line.
float BaseHeroVK::GroundSpeedParam(uint32_t offset, float fallback) const {
    const float v = ParamF32(offset, fallback);
    if (v >= 0.0f) return v;
    if (!mbBadSpeedLogged) {
        mbBadSpeedLogged = true;
        VK_LOG("hero", "F%u %s tuning speed at 0x%X is %g: 0 used", GroundFrame(), LogName(), offset, double(v));
    }
    return 0.0f;
}

void BaseHeroVK::UpdateGroundVelocityFromInput(float minSpeed, float maxSpeed) {
    // 1.
    float m = 0.0f;
    BXVector3 d = GetInputDirectionRelativeToCam(&m);
    // 2. The running start's faked forward input.
    if (IsRunningStartActive()) {
        // During a running start the facing direction stands in for the stick and fades as the
        // ratio rises: at 0.25 the magnitude is 0.75. Past 0.9 it drops below the dead zone, and
        // GroundVelocity then leaves only a falling speed.
        const float f = GetRunningStartAnalogInputRatio();
        d = GetRunningStartCurrentFakedWorldInput() * (1.0f - f);
        m = 1.0f - f;
    }
    BUVector3 current(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, current);
    // 6. Stunned: slower away from the facing, and drifting.
    float kScale = 1.0f;
    if (mbStunned && m >= kStickDeadZone) {
        BXVector3 side, up, at, pos;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
        BXVector3 u = current;
        float along = 1.0f;
        // Below about 0.3 m/s the direction of motion means little, so a hero who is starting off
        // counts as moving along his facing and is not slowed for it.
        if (u.SquaredLength() > 0.1f) {
            u.Normalize();
            along = u * at;
        }
        // Two slowdowns multiply: the strength of the stun and the motion away from the facing,
        // the latter held at 0.25 or more. With a setting of 0.5, a full factor and motion
        // straight backward the scale is 0.5 * 0.25 = 0.125.
        kScale = (1.0f - (1.0f - mfStunnedSpeedSetting) * mfStunnedFactor) * std::fmax(0.25f, along);
        if (d.SquaredLength() > 1e-12f) d.Rotate(mvGroundNormal, mfStunnedDriftAngle * std::fmin(m, mfStunnedFactor));
    }
    const BXVector3 v = GroundVelocity(d, m, mvGroundNormal, current, minSpeed, maxSpeed, kScale);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, v);
}

// The strafing version takes the real stick even during a running start and applies neither the
// stun's slowdown nor its drift.
void BaseHeroVK::UpdateGroundStraffVelocityFromInput(float minSpeed, float maxSpeed) {
    float m = 0.0f;
    const BXVector3 d = GetInputDirectionRelativeToCam(&m, &mvGroundNormal);
    BUVector3 current(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, current);
    // The direction already lies on the ground plane: no projection.
    const BXVector3 v = GroundVelocity(d, m, BXVector3(0.0f, 1.0f, 0.0f), current, minSpeed, maxSpeed, 1.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, v);
}

// ---------------------------------------------------------------------------------------------
// Turning

void BaseHeroVK::UpdateOrientationFromInput(float dt, bool useSurfaceUp, bool keepTurning) {
    // While strafing the stick turns the aim instead of naming a heading, so everything below,
    // including mbTurning, is left alone.
    if (mbStrafing) {
        UpdateOrientationFromShootingPerspective(dt);
        return;
    }
    float m = 0.0f;
    const BXVector3 d = GetInputDirectionRelativeToCam(&m);
    BXVector3 side(1.0f, 0.0f, 0.0f), bodyUp(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &bodyUp, &at, &pos);
    const BXVector3 up = useSurfaceUp ? bodyUp : BXVector3(0.0f, 1.0f, 0.0f);
    // A body tilted by more than about 8 degrees from the wanted up has to be righted even without
    // stick input, so the tilt alone starts a turn.
    if (bodyUp * up < 0.99f) mbTurning = true;
    // A direction along the up vector gives no heading to build an orientation from, so the look
    // target of the previous call stays.
    if (d.SquaredLength() > 1e-6f && std::fabs(d * up) < 0.999999f) {
        BXMatrix3 o;
        o.FromUpAndWantedAt(up, d);
        mLookHelper.SetLookOri(o);
        mbTurning = true;
    } else if (!keepTurning) {
        // With keepTurning a turn goes on to its end after the stick is let go. Without it the
        // turn stops at once, unless the body is still tilted.
        mbTurning = bodyUp * up < 0.99f;
    }
    if (!mbTurning) return;
    const float remaining = mLookHelper.UpdateLook(dt, mhSelf != kInvalidGameObjHandle ? mhSelf : kGameObjHandle_Self,
                                                   false, false);
    // Written as a negated comparison so that a NaN remainder also ends the turn instead of
    // keeping it going for good.
    if (!(std::fabs(remaining) > 0.001f)) mbTurning = false;
}

void BaseHeroVK::UpdateOrientationFromVel(float dt, bool useSurfaceUp) {
    BXVector3 side(1.0f, 0.0f, 0.0f), bodyUp(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &bodyUp, &at, &pos);
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    const BXVector3 up = useSurfaceUp ? bodyUp : BXVector3(0.0f, 1.0f, 0.0f);
    BXVector3 wanted(v.x, 0.0f, v.z);
    // 42.25 is 6.5 squared. Up to a horizontal speed of 6.5 the hero keeps his present heading,
    // flattened; above it he turns toward the way he moves. This keeps a slow or sideways drift
    // from spinning him.
    if (wanted.SquaredLength() <= 42.25f) wanted = BXVector3(at.x, 0.0f, at.z);
    if (wanted.SquaredLength() > 1e-12f) {
        BXVector3 unit = wanted;
        unit.Normalize();
        if (std::fabs(unit * up) < 0.99f) {
            BXMatrix3 o;
            o.FromUpAndWantedAt(up, unit);
            mLookHelper.SetLookOri(o);
        }
    }
    mLookHelper.UpdateLook(dt, mhSelf != kInvalidGameObjHandle ? mhSelf : kGameObjHandle_Self, false, false);
}

void BaseHeroVK::UpdateOrientationFromShootingPerspective(float dt) {
    float m = 0.0f;
    const BXVector3 d = GetInputDirectionRelativeToCam(&m);
    if (m < kStickDeadZone) return;
    BXVector3 side, up, at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    BXVector3 aim = at;
    // The stick's sideways part turns the aim by up to 0.654 radians, or 37.5 degrees, a second;
    // pushing straight ahead or back turns nothing. A full sideways push at dt 0.04 gives 1.5
    // degrees. The rotation starts from the present facing each time, so it builds up while the
    // stick is held.
    aim.RotateY((d * BXVector3(aim.z, 0.0f, -aim.x)) * m * -0.65449846f * dt);
    BXMatrix3 o;
    o.FromUpAndWantedAt(BXVector3(0.0f, 1.0f, 0.0f), aim);
    mLookHelper.SetLookOri(o);
    mLookHelper.UpdateLook(dt, mhSelf != kInvalidGameObjHandle ? mhSelf : kGameObjHandle_Self, false, false);
}

// Turns the hero so that his up becomes wantedUp while keeping his forward as far as possible.
// Returns true while there is still turning left, so a caller can repeat it until false; the
// instant form finishes in one call and returns false.
bool BaseHeroVK::UpdateUp(float dt, const BXVector3& wantedUp, bool instant) {
    BXVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    BXMatrix3 o;
    if (std::fabs(wantedUp * at) > 0.999999f) {
        // The wanted up is the current forward: the forward comes from the old up.
        const BXVector3 s = up.Cross(wantedUp);
        // With an old up of (0, 1, 0) and a wanted up of (0, 0, 1), s is (1, 0, 0) and the forward
        // becomes (0, -1, 0), the opposite of the old up. Building from the old forward would fail
        // here because it is parallel to the new up.
        o.FromUpAndWantedAt(wantedUp, s.Cross(wantedUp));
    } else {
        o.FromUpAndWantedAt(wantedUp, at);
    }
    mLookHelper.SetLookOri(o);
    const GameObjHandle self = mhSelf != kInvalidGameObjHandle ? mhSelf : kGameObjHandle_Self;
    if (instant) {
        mLookHelper.TeleportLook(self, false);
        return false;
    }
    return std::fabs(mLookHelper.UpdateLook(dt, self, false, false)) > 0.001f;
}

void BaseHeroVK::SetRunLookMaxZoneAndSpeed() {
    // In radians: speeds of 90 to 1440 degrees a second and a zone of 18 to 45 degrees. Each entry
    // into Run sets these over whatever InitMove took from the block.
    mLookHelper.SetLookMaxSpeed(1.5707964f, 25.132742f);
    mLookHelper.SetLookZone(0.31415927f, 0.7853982f);
}

void BaseHeroVK::InitMove() {
    // Zone and turn speeds from the block (degrees); a block without them keeps the helper's.
    const float zoneMin = ParamF32(0x0C, 0.0f), zoneMax = ParamF32(0x10, 0.0f);
    const float speedMin = ParamF32(0x14, 0.0f), speedMax = ParamF32(0x18, 0.0f);
    // Only the upper value decides whether the block's pair is used, so a lower value of 0 is
    // allowed.
    if (zoneMax > 0.0f) mLookHelper.SetLookZone(zoneMin * kGroundDegToRad, zoneMax * kGroundDegToRad);
    if (speedMax > 0.0f) mLookHelper.SetLookMaxSpeed(speedMin * kGroundDegToRad, speedMax * kGroundDegToRad);
    mLookHelper.SetLookUpdate(MoveHelper::kUpdate_Quaternion);
    mfWalkRunBlend = 0.0f;
    mfSpeedFactor = 1.0f;
}

// ---------------------------------------------------------------------------------------------
// Standing and running

bool BaseHeroVK::CheckMoveTypeChange(float) {
    const uint32_t state = GetCurrentState(0);
    const uint32_t pending = GetPendingState();
    // 1.–2.
    if (state == kHeroState_WebStrikeInAirOutro) return false;
    // From a combo outro any tilt above zero asks for Run, even one inside the dead zone. The true
    // returned here and at the end means that a request was made; RequestState may still keep the
    // pending state.
    float m = 0.0f;
    if (pending == kHeroState_ComboOutro || pending == kHeroState_ComboGrabOutro) {
        GetInputDirectionRelativeToCam(&m);
        if (!(m > 0.0f)) return false;
        RequestState(kHeroState_Run);
        return true;
    }
    // Picks standing or running from the stick when strafing and from the measured speed
    // otherwise, so a hero pushing against a wall without moving does not count as running.
    uint32_t chosen = kGroundNoState;
    if (mbStrafing) {
        // 3.
        GetInputDirectionRelativeToCam(&m);
        chosen = m < kStickDeadZone ? kHeroState_Idle : kHeroState_Run;
    } else {
        // 4.
        const float s = mbStunned ? mvVelSnapshot.Length() : mvVelSnapshot * mvFacingSnapshot;
        const float c = GroundSpeedParam(kParam_MinGroundSpeed, 0.0f);
        // (A hero that does not move never runs, whatever the tuning says.)
        if (state == kHeroState_Idle) {
            // Starting and stopping use different limits so that the hero does not flicker between
            // the two states. With a minimum ground speed of 2, Idle changes to Run at 2, and Run
            // goes back only below 0.2. The standing state is muiGroundIdleState, which is
            // ForceWalkIdle under force walk.
            chosen = s >= c && s > 0.0f ? kHeroState_Run : muiGroundIdleState;
        } else {
            chosen = s < 0.1f * c || !(s > 0.0f) ? muiGroundIdleState : kHeroState_Run;
        }
    }
    // 5.
    if (chosen == state || chosen == GetNextState(0)) return false;
    RequestState(chosen);
    return true;
}

bool BaseHeroVK::CheckStateChangePossibleFromAnim(float dt) {
    if (!mbAnimAllowsChange) return false;
    // (Web grab, combo and web swing join here with their parts.)
    if (CheckFall(true) || CheckJump()) return true;
    float m = 0.0f;
    // The stick must be outside the dead zone, so an animation that allows a change is cut short
    // to move off but not merely to stand still.
    GetInputDirectionRelativeToCam(&m);
    return m >= kStickDeadZone && CheckMoveTypeChange(dt);
}

// ---------------------------------------------------------------------------------------------
// Smooth pause, force walk, combat stance

void BaseHeroVK::SmoothPause(bool pause, bool wait, uint32_t maskIndex) {
    // 1.
    const uint32_t bit = maskIndex < 32 ? 1u << maskIndex : 0u;
    // Several holders can ask for a pause, one bit each, and the pause ends when the last bit
    // goes. An index of 32 or more has no bit and leaves the mask as it is. Of all the holders,
    // only the one with this bit also pauses the hero object itself.
    const uint32_t objectBit = 1u << kSmoothPause_Object;
    if (pause) {
        muiSmoothPauseMask |= bit;
    } else {
        muiSmoothPauseMask &= ~bit;
    }
    VK_LOG("hero", "F%u %s smooth pause mask 0x%X", GroundFrame(), LogName(), muiSmoothPauseMask);
    // 2. Released by everyone.
    if (muiSmoothPauseMask == 0) {
        // Undoes Pause only if it was set here. The input mask is tested separately because it is
        // added for any holder, including those that did not pause the object.
        if (mbSmoothPaused) {
            mbSmoothPaused = false;
            Pause(false);
        }
        if (muiInputMaskHandle != 0xFFFFFFFFu) {
            GameStateManager::smInputMask.RemoveMask(muiInputMaskHandle);
            muiInputMaskHandle = 0xFFFFFFFFu;
        }
        return;
    }
    // 3.
    if (muiInputMaskHandle == 0xFFFFFFFFu) muiInputMaskHandle = GameStateManager::smInputMask.AddMask(wait ? 1u : 0x41u, 2);
    const uint32_t state = GetCurrentState(0);
    // A web zip under way or about to start is left to finish: the input is already masked, but
    // the hero is neither dropped nor paused.
    if (state == kHeroState_WebZip || GetPendingState() == kHeroState_WebZip) return;
    const uint32_t flags = state != kGroundNoState ? GetPlayerStateFlags(state) : 0;
    if ((flags & kPlayerStateFlag_InAir) != 0) {
        BXVector3 pos;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        PSRayIntersectionOut hit;
        // Looks for ground within 30 m below. If there is some, the hero loses his horizontal
        // speed and falls straight down onto it; if not, he keeps flying as he was. Either way an
        // airborne hero is not paused by this call.
        if (PhysicUtil::Raycast(pos, BXVector3(0.0f, -30.0f, 0.0f), 0.0f, 0x40, 0x200, kGameObjHandle_Self, hit,
                                0x2000001) != 0) {
            BUVector3 v(0.0f, 0.0f, 0.0f);
            if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
            mvFallVelocity = BXVector3(0.0f, v.y, 0.0f);
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, mvFallVelocity);
            RequestState(kHeroState_Fall);
        }
        return;
    }
    if ((flags & 0x232u) == 0 && (muiSmoothPauseMask & objectBit) != 0 && !mbSmoothPaused) {
        mbSmoothPaused = true;
        Pause(true);
    }
}

void BaseHeroVK::HandleForceWalk(bool enable, bool applyNow) {
    // 1.
    if (enable == (muiGroundIdleState == kHeroState_ForceWalkIdle)) return;
    // 2.
    if (enable) {
        // The standing state is changed before any request below, because RequestState drops the
        // external-control module only while that state is Idle, and the request further down uses
        // it as its target.
        InstantStopVelkarSense();
        muiGroundIdleState = kHeroState_ForceWalkIdle;
        mbWalkOnly = true;
        mbMainAbilityAllowed = false;
        // Without applyNow the walking idle is asked for at once, whatever the hero is doing. With
        // applyNow the choice waits for the state flags below, so a crawling hero lets go first
        // and an airborne one falls. Switching off without applyNow requests nothing.
        if (!applyNow) RequestState(kHeroState_ForceWalkIdle);
    } else {
        muiGroundIdleState = kHeroState_Idle;
        mbWalkOnly = false;
        mbMainAbilityAllowed = true;
    }
    VK_LOG("hero", "F%u %s force walk %s", GroundFrame(), LogName(), enable ? "on" : "off");
    // 3.
    muiOneShotAnim = kNoAnim;
    // 4.
    if (applyNow) {
        const uint32_t state = GetCurrentState(0);
        const uint32_t flags = state != kGroundNoState ? GetPlayerStateFlags(state) : 0;
        if ((flags & kPlayerStateFlag_Crawling) != 0) {
            RequestState(kHeroState_CrawlToJump);
        } else if ((flags & kPlayerStateFlag_OnGround) != 0) {
            RequestState(muiGroundIdleState);
        } else {
            RequestState(kHeroState_Fall);
        }
    }
    // 5.
    if (GetCurrentState(0) == kHeroState_Run) SetRunLookMaxZoneAndSpeed();
}

// Keeps the combat stance for a while after combat ends. With a duration of 3 s and steps of 0.5 s
// the timer reaches 3.0 without ending it, and the next step to 3.5 does. Any update in combat
// sets the timer back to 0.
bool BaseHeroVK::UpdateIsInCombat(float dt) {
    if (mbInCombat) {
        if (mhCombatReminder != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
            // (The reminder's radius and delay come with the combat part's block.)
            mfCombatReminderTimer = 0.0f;
        }
        mfCombatStanceTimer = 0.0f;
        mbCombatStance = true;
    } else if (mbCombatStance) {
        mfCombatStanceTimer += dt;
        if (mfCombatStanceTimer > mfCombatStanceDuration) mbCombatStance = false;
    }
    return mbCombatStance;
}

// ---------------------------------------------------------------------------------------------
// Running start

void BaseHeroVK::SetRunningStartParams(uint32_t kind, float switchTime, float endTime) {
    // To be set before BeginRunningStart, which picks the launch speed and the first state by the
    // kind: 0 runs, 1 crawls on a wall, and other kinds request no state there. The times are in
    // seconds from the start, with the switch before the end.
    muiRunStartKind = kind;
    mfRunStartSwitch = switchTime;
    mfRunStartEnd = endTime;
}

float BaseHeroVK::GetRunningStartAnalogInputRatio() const {
    if (mfRunStartTimer <= mfRunStartSwitch) return 0.0f;
    if (mfRunStartTimer >= mfRunStartEnd) return 1.0f;
    const float span = mfRunStartEnd - mfRunStartSwitch;
    // How much of the control has gone back to the player: 0 up to the switch, 1 from the end on.
    // With a switch at 1 s and an end at 3 s, a timer of 1.5 s gives 0.25.
    return span > 0.0f ? (mfRunStartTimer - mfRunStartSwitch) / span : 1.0f;
}

BXVector3 BaseHeroVK::GetRunningStartCurrentFakedWorldInput() const {
    BXVector3 side, up, at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    return at;
}

// Opens phase 2, in which UpdateRun skips the state checks so that nothing can break off the
// launch. UpdateRunningStartStatus moves on to phase 3, and EndRunningStart goes back to 0.
void BaseHeroVK::BeginRunningStart() {
    mucRunStartPhase = 2;
    mfRunStartTimer = 0.0f;
    if (GetCurrentState(0) == kHeroState_InCutscene) {
        const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
        if (manager != kInvalidGameObjHandle && maCameras[22].hCamera != kInvalidGameObjHandle) {
            CameraManager::RegisterCamera(manager, maCameras[22]);
        }
    }
    // (The forced HUD actions are the HUD manager's; none are held without it.)
    BXVector3 side, up, at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    const float launch = muiRunStartKind == 1 ? GroundSpeedParam(kParam_WallLaunchSpeed, 0.0f)
                                              : GroundSpeedParam(kParam_MaxGroundSpeed, 0.0f);
    const float frame = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_ScaledLimited) : 0.0f;
    mvVelSnapshot = at * launch;
    // Places the last position one frame behind the hero, so that PreStateUpdate, dividing the
    // distance by the frame time, finds the launch speed again instead of 0. Without an engine the
    // frame time is 0, the division is skipped and the snapshot set above stands.
    mvLastPos = pos - mvVelSnapshot * frame;
    mfLastFrameTime = frame;
    VK_LOG("hero", "F%u %s running start kind %u", GroundFrame(), LogName(), muiRunStartKind);
    if (muiRunStartKind == 1) {
        HandleForceCrawl();
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        RequestState(kHeroState_CrawlMove);
    } else if (muiRunStartKind == 0) {
        RequestState(kHeroState_Run);
    }
    // (Kind 2 tries a web swing: the swing's part.)
}

void BaseHeroVK::UpdateRunningStartStatus(float dt) {
    if (!IsRunningStartActive()) return;
    const float before = mfRunStartTimer;
    mfRunStartTimer += dt;
    if (mfRunStartTimer >= mfRunStartEnd) {
        // A long frame can pass the switch and the end together. The camera is then taken out by
        // EndRunningStart, not by the crossing test below.
        EndRunningStart();
        return;
    }
    if (mfRunStartTimer > mfRunStartSwitch) {
        // True only in the update that crosses the switch time, so the camera is unregistered once
        // and not in every later frame.
        if (before <= mfRunStartSwitch) {
            const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
            if (manager != kInvalidGameObjHandle && maCameras[22].hCamera != kInvalidGameObjHandle) {
                CameraManager::UnregisterCamera(manager, maCameras[22]);
            }
        }
        mucRunStartPhase = 3;
    }
}

void BaseHeroVK::EndRunningStart() {
    // The running-start camera (slot 22) leaves the universe's camera manager, then the forced
    // HUD actions go in their order.
    const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
    if (manager != kInvalidGameObjHandle && maCameras[22].hCamera != kInvalidGameObjHandle) {
        CameraManager::UnregisterCamera(manager, maCameras[22]);
    }
    // The kinds match mauiRunStartHUD index by index, since an action is removed by its kind and
    // handle together. A removed handle is set to 0xFFFFFFFF, so a second call skips it.
    static constexpr uint32_t kRunStartHUDKinds[3] = {0xF0000003u, 0xF0000006u, 3u};
    for (uint32_t i = 0; i < 3; ++i) {
        if (mauiRunStartHUD[i] == 0xFFFFFFFFu) continue;
        HUDManager::RemoveForceHUDAction(kRunStartHUDKinds[i], mauiRunStartHUD[i]);
        mauiRunStartHUD[i] = 0xFFFFFFFFu;
    }
    // The cleanup above runs even when no running start is active, because ExitRun calls this on
    // each way out of Run; only the phase change and the log line depend on one.
    if (!IsRunningStartActive()) return;
    mucRunStartPhase = 0;
    VK_LOG("hero", "F%u %s running start ends", GroundFrame(), LogName());
}

// ---------------------------------------------------------------------------------------------
// Leg and pelvis targets

bool BaseHeroVK::GetRunLegPosAndNormal(uint32_t leg, const BXVector3& groundNormal, BXVector3& outPos,
                                       BXVector3& outNormal) {
    // Any other number is folded to 1, since leg indexes the per-leg arrays and, times 3, the bone
    // table of foot, knee and hip.
    leg = leg != 0 ? 1 : 0;
    BXVector3 heroSide(1.0f, 0.0f, 0.0f), heroUp(0.0f, 1.0f, 0.0f), heroAt(0.0f, 0.0f, 1.0f), heroPos;
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &heroSide, &heroUp, &heroAt, &heroPos);
    }
    // The foot and the knee give the leg's direction; the foot reference bone starts the probe.
    const BXVector3 foot = IKBonePos(smuiIKLegBones[leg * 3], heroPos);
    const BXVector3 knee = IKBonePos(smuiIKLegBones[leg * 3 + 1], foot + heroAt);
    BXVector3 legDir = foot - knee;
    legDir.y = 0.0f;
    if (legDir.SquaredLength() > 1e-12f) {
        legDir.Normalize();
    } else {
        legDir = BXVector3(heroAt.x, 0.0f, heroAt.z);
        if (legDir.SquaredLength() > 1e-12f) legDir.Normalize();
    }
    BXVector3 probe = IKBonePos(36, foot);
    // The probe starts half a metre above the hero's origin and reaches 1 m down, so it finds
    // ground from 0.5 above to 0.5 below him. The 0.1 shift along the leg is taken back from the
    // target further down.
    probe.y = heroPos.y + 0.5f;
    probe += legDir * 0.1f;
    // On a slope the probe moves along it.
    const float slope = std::fmin(1.0f, std::acos(std::fmax(-1.0f, std::fmin(1.0f, groundNormal.y))) * (4.0f / kGroundPi));
    // The slope factor is 0 on the flat and 1 from 45 degrees on. It narrows how far a foot may be
    // from the hero along the slope: at 22.5 degrees the factor is 0.5 and the limit 0.5 m, so a
    // probe 0.7 m downhill moves back by 0.2 m.
    if (slope > 0.01f) {
        BXVector3 downhill(groundNormal.x, 0.0f, groundNormal.z);
        if (downhill.SquaredLength() > 1e-12f) {
            downhill.Normalize();
            const float along = (probe - heroPos) * downhill;
            const float limit = 0.8f - 0.6f * slope;
            const float clamped = std::fmax(-limit, std::fmin(limit, along));
            probe += downhill * (clamped - along);
        }
    }
    PSRayIntersectionOut hit;
    uint32_t hits = PhysicUtil::Raycast(probe, BXVector3(0.0f, -1.0f, 0.0f), 0.1f, 0x8000, 0x4000,
                                        kGameObjHandle_Self, hit);
    // The second cast, with other masks, runs only when the first one found nothing.
    if (hits == 0) hits = PhysicUtil::Raycast(probe, BXVector3(0.0f, -1.0f, 0.0f), 0.1f, 0, 0x2000001,
                                              kGameObjHandle_Self, hit);
    BXVector3 target, normal;
    if (hits != 0) {
        target = BXVector3(hit.vPoint) - BXVector3(0.0f, 0.1f, 0.0f);
        normal = hit.vNormal;
    } else {
        // Without ground the target comes out level with the hero's origin, so the foot offset
        // eases back to 0.
        target = probe - BXVector3(0.0f, 0.5f, 0.0f);
        normal = BXVector3(0.0f, 1.0f, 0.0f);
    }
    target -= legDir * 0.1f;
    if (normal.SquaredLength() > 1e-12f) normal.Normalize();
    // Steeper than 45 degrees: the vertical turned 45 degrees toward it.
    if (normal.y < 0.70710677f) {
        BXVector3 flat(normal.x, 0.0f, normal.z);
        if (flat.SquaredLength() > 1e-12f) {
            flat.Normalize();
            normal = BXVector3(flat.x * 0.70710677f, 0.70710677f, flat.z * 0.70710677f);
        } else {
            // A normal pointing straight down has no horizontal part to lean toward, so the plain
            // vertical is used.
            normal = BXVector3(0.0f, 1.0f, 0.0f);
        }
    }
    const float step = 1.5f * (gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f);
    // The height is stored per leg as an offset from the hero's origin and eased with 1.5 times
    // the frame time, 0.05 for a frame of 1/30 s, so a stair edge does not make the foot snap. The
    // unscaled frame time keeps this pace when game time is slowed.
    mafFootOffset[leg] = MathUtil::DoLinearInterpolation(1.0f, mafFootOffset[leg], target.y - heroPos.y, step);
    mavFootNormal[leg] = normal;
    target.y = heroPos.y + mafFootOffset[leg] + mafFootRestHeight[leg];
    outPos = target;
    outNormal = normal;
    // The position and normal are written in either case; false says that the foot is within a
    // millimetre of level ground.
    return std::fabs(mafFootOffset[leg]) > 0.001f;
}

void BaseHeroVK::UpdateIKPelvisPos(float dt, const BXVector3* footTargets, float rate) {
    if (footTargets == nullptr) return;
    BXVector3 heroPos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &heroPos);
    // The lower target decides, since that leg is the one that could fall short. Equal heights
    // choose leg 0.
    const uint32_t low = footTargets[1].y < footTargets[0].y ? 1 : 0;
    // The leg's chain (foot, knee, hip) and the pelvis as the skeleton holds them now.
    const BXVector3 foot = IKBonePos(smuiIKLegBones[low * 3], heroPos);
    const BXVector3 knee = IKBonePos(smuiIKLegBones[low * 3 + 1], foot);
    const BXVector3 hip = IKBonePos(smuiIKLegBones[low * 3 + 2], knee);
    const BXVector3 pelvis = IKBonePos(35, hip);
    // The length of the outstretched leg less 1 cm, so the knee does not lock fully straight.
    const float reach = (hip - knee).Length() + (knee - foot).Length() - 0.01f;
    const BXVector3 flat(footTargets[low].x - hip.x, 0.0f, footTargets[low].z - hip.z);
    const float distance = flat.Length();
    // If the target is farther away horizontally than the leg is long, no pelvis height can reach
    // it. The bone is then left as animated, and the stored offset stays for the next call. A NaN
    // distance ends here too.
    if (!(reach > 0.0f) || !(distance <= reach)) return;
    // The leg is the long side of a right triangle: with a reach of 1.0 and a horizontal distance
    // of 0.6 the hip may be 0.8 above the foot target. Taking off the hip's height over the pelvis
    // turns this into a pelvis height. The next line also limits it by the other foot.
    float wanted = footTargets[low].y + std::sqrt(reach * reach - distance * distance) - (hip.y - pelvis.y);
    wanted = std::fmin(wanted, footTargets[1 - low].y + reach - (hip.y - pelvis.y));
    // Kept as the lowering of the animated pelvis that lets the lower foot reach its target:
    // zero while both feet reach theirs (flat ground), so the animation's own bob stays.
    const float offset = std::fmin(0.0f, wanted - pelvis.y);
    // A dt of exactly 0 means no easing: the offset takes its new value at once.
    if (dt == 0.0f) {
        mfPelvisOffset = offset;
    } else {
        // The speed grows with the gap still to close: a gap of 0.2 and a rate of 5 give 1 a
        // second, and less as the pelvis gets nearer, so it settles softly.
        mfPelvisOffset =
            MathUtil::DoLinearInterpolation(std::fabs(offset - mfPelvisOffset) * rate, mfPelvisOffset, offset, dt);
    }
    const uint32_t bone = GetBone(35);
    if (bone != kNoBone && gpAPI3dObj != nullptr) {
        const BXVector3 placed(pelvis.x, pelvis.y + mfPelvisOffset, pelvis.z);
        gpAPI3dObj->BoneSetWorldPos(kGameObjHandle_Self, nullptr, bone, nullptr, nullptr, &placed);
    }
}

// Callers pass another point as the fallback, often the bone found just before, so a model lacking
// one of the bones still gives them a position to work with.
BXVector3 BaseHeroVK::IKBonePos(uint32_t entry, const BXVector3& fallback) const {
    const uint32_t bone = GetBone(entry);
    if (bone == kNoBone || gpAPI3dObj == nullptr) return fallback;
    BXVector3 p = fallback;
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, nullptr, nullptr, nullptr, &p);
    return p;
}

void BaseHeroVK::InitRunIK() {
    const uint32_t frame = GroundFrame();
    // Keeps the eased offsets if the leg targets were in use in this frame or the one before: at
    // frame 100, a stored 99 or 100 keeps them and 98 resets them. The test for 0xFFFFFFFF comes
    // first because adding 1 to it wraps to 0 and would match frame 0.
    if (muiIKFrame != 0xFFFFFFFFu && (muiIKFrame == frame || muiIKFrame + 1 == frame)) return;
    mafFootOffset[0] = mafFootOffset[1] = 0.0f;
    mfPelvisOffset = 0.0f;
    mavFootNormal[0] = mavFootNormal[1] = BXVector3(0.0f, 1.0f, 0.0f);
}

void BaseHeroVK::UpdateTorsoPosOri(const BXVector3&, float angle) {
    const uint32_t torso = GetBone(38);
    if (torso == kNoBone || gpAPI3dObj == nullptr) return;
    BXVector3 side, up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, torso, &side, &up, &at, &pos);
    // Turns the torso about the world's vertical. Its position is passed back as null, so only the
    // orientation is set.
    up.RotateY(angle);
    at.RotateY(angle);
    gpAPI3dObj->BoneSetWorldPos(kGameObjHandle_Self, nullptr, torso, &up, &at, nullptr);
}

// ---------------------------------------------------------------------------------------------
// States

void BaseHeroVK::EnterInactive(uint32_t) {
    // Clears a running freeze on entry, because PreStateUpdate returns early while Inactive and
    // would not count it down.
    mfFreezeTime = 0.0f;
    const GameObjHandle health = PlayerData::GetHealthManager(muiUniverse);
    if (gpAPILogic != nullptr && health != kInvalidGameObjHandle) {
        gpAPILogic->PostMessage(health, nullptr, kMsg_Stop, nullptr, 0, kPostQueue_Auto);
    }
    // (The engine object stays active: its reactivation would restart the state machine, and
    // activation leaves Inactive through a state request.)
}

void BaseHeroVK::EnterIdle(uint32_t previous) {
    mbCombatIdleShown = false;
    // Coming out of a cutscene, the leg targets are neither switched on nor reset here.
    if (previous != kHeroState_InCutscene) {
        mbIKOn = true;
        InitRunIK();
    }
    PlayIdleAnim(kHeroState_Idle);
    mfWalkRunBlend = 0.0f;
    // (The idle camera itself is the state's camera slot, registered on entry.)
    // Stood upright.
    BXVector3 side(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    // A hero coming from a wall may face almost straight up or down, and his flattened forward
    // would then be unreliable; beyond 0.9 his side vector gives the heading instead. This only
    // sets the look target, and UpdateIdle does the turning.
    BXVector3 forward = std::fabs(at.y) > 0.9f ? side : at;
    forward.y = 0.0f;
    if (forward.SquaredLength() > 1e-12f) {
        forward.Normalize();
        BXMatrix3 o;
        o.FromUpAndWantedAt(BXVector3(0.0f, 1.0f, 0.0f), forward);
        mLookHelper.SetLookOri(o);
    }
    if (maPhysicModules[0] != 0) {
        const BXVector3 zero, one(1.0f, 1.0f, 1.0f);
        PhysicUtil::SetMoveByAnimationParams(maPhysicModules[0], true, &zero, &one);
    }
}

void BaseHeroVK::UpdateIdle(float dt) {
    // 1.
    if (mfComboIdleTimeout != FLT_MAX) {
        // FLT_MAX stands for no timeout and is put back after the combo data was reset, so the
        // reset happens once per timeout.
        mfComboIdleTimeout -= dt;
        if (mfComboIdleTimeout <= 0.0f) {
            ResetComboNodesData(true);
            mfComboIdleTimeout = FLT_MAX;
        }
    }
    // 2. Friction holds a hero at rest.
    if (gpAPIPhysic != nullptr && gpAPIInput != nullptr) {
        // Reads the raw inputs and compares them with exactly 0, not with the dead zone: the
        // slightest tilt already takes the friction away, before the hero is asked to move.
        const bool still = gpAPIInput->GetInput(kInputMoveX, muiInputChannel) == 0.0f &&
                           gpAPIInput->GetInput(kInputMoveY, muiInputChannel) == 0.0f;
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
        const float friction = still ? 1.0f : 0.0f;
        // The parameters are written back only when the friction differs, which spares the physics
        // a write in each frame of standing.
        if (params.fFriction != friction) {
            params.fFriction = friction;
            gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
        }
    }
    // 3.
    mLookHelper.UpdateLook(dt, mhSelf != kInvalidGameObjHandle ? mhSelf : kGameObjHandle_Self, false, false);
    UpdateGroundDetection();
    UpdateAnimIdle(dt);
    // 4. (Combo and ledge join with their parts.)
    if (CheckWebGrabAndCombo(dt)) return;
    // The checks run in order of priority, and the first that succeeds ends the update.
    // CheckMoveTypeChange comes last, so running is chosen only if nothing stronger applies.
    if (CheckFall(true) || CheckJump() || CheckWebSwing(dt, false) || CheckWalkToCrawl(dt)) return;
    CheckMoveTypeChange(dt);
}

void BaseHeroVK::ExitIdle(uint32_t next) {
    if (gpAPIPhysic != nullptr) {
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
        // Takes away the friction that UpdateIdle gave a resting hero; left at 1, it would brake
        // him in the next state.
        params.fFriction = 0.0f;
        gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    }
    // (The idle camera, slot 4, goes with the state's camera slot as the next state is entered.)
    if (next != kHeroState_Run) maAnimTrees[0].BlenderSetFade(kBlender_MoveFade, 0.0f, 0.1f, 0);
}

void BaseHeroVK::EnterRun(uint32_t previous) {
    mfLeanFactor = 0.0f;
    mfWalkRunBlend = 0.0f;
    SetRunLookMaxZoneAndSpeed();
    // Idle has already set up the leg targets, and resetting them here would make the feet jump at
    // the first step.
    if (previous != kHeroState_Idle) InitRunIK();
    if (mbStrafing || mbStunned) {
        PlayStrafeAnim(true);
    } else {
        PlayRunAnim(true, previous);
        // Entry has no dt of its own, so the frame time stored by PreStateUpdate is used.
        UpdateMoveAnimSpeed(mfLastFrameTime, GroundSpeedParam(kParam_WalkCycleSpeed, 0.0f),
                            GroundSpeedParam(kParam_RunCycleSpeed, 0.0f), true);
    }
    // After a ledge run the hero must stay in Run for 0.1 s before UpdateRun may choose standing,
    // which covers the moment when the measured speed is not yet that of the run.
    mfMoveTypeDelay = previous == kHeroState_LedgeRun ? 0.1f : 0.0f;
    mbRunVelocityHold = previous == kHeroState_LedgeRun;
}

void BaseHeroVK::UpdateRun(float dt) {
    // PreStateUpdate has already used the hold by now, so it lasts for the first update of this
    // Run only.
    mbRunVelocityHold = false;
    // 1.
    if (mfComboIdleTimeout != FLT_MAX) {
        mfComboIdleTimeout -= dt;
        if (mfComboIdleTimeout <= 0.0f) {
            ResetComboNodesData(true);
            mfComboIdleTimeout = FLT_MAX;
        }
    }
    // 2.
    UpdateGroundDetection();
    // Comes before the checks so that a change of phase counts in the same update: once phase 2 is
    // over, falls and jumps are tested right away.
    UpdateRunningStartStatus(dt);
    // 3. (Crawl, ledge, web grab, combo and web swing join with their parts.)
    if (mucRunStartPhase != 2 && (CheckFall(true) || CheckRunToLedgeRunning(dt) || CheckJump() || CheckWebSwing(dt, false) || CheckWalkToCrawl(dt))) return;
    if (mucRunStartPhase != 2 && GetPendingState() == kHeroState_ExternalControl) return;
    // 4.
    if (mbStrafing || mbStunned) {
        PlayStrafeAnim(false);
        // A hero who is stunned but not strafing keeps his heading; only the strafing one turns
        // here.
        if (mbStrafing) UpdateOrientationFromInput(dt, false, true);
    } else {
        if (!IsRunningStartActive()) UpdateOrientationFromInput(dt, false, true);
        PlayRunAnim(false, kHeroState_Run);
        UpdateMoveAnimSpeed(dt, GroundSpeedParam(kParam_WalkCycleSpeed, 0.0f),
                            GroundSpeedParam(kParam_RunCycleSpeed, 0.0f), false);
        UpdateMoveAnimBlend(dt);
    }
    // 5.
    if (mucRunStartPhase != 2) {
        if (mfMoveTypeDelay > 0.0f) mfMoveTypeDelay -= dt;
        if (mfMoveTypeDelay <= 0.0f && CheckMoveTypeChange(dt)) return;
        if (mucRunStartPhase == 3) {
            // In phase 3 a real push of the stick takes control from the faked input at once,
            // before the end time is reached.
            if (GetAnalogInput(nullptr, nullptr, kInputMoveX, kInputMoveY) > kStickDeadZone) EndRunningStart();
        }
    }
    // 6. The footsteps (after the frame's pose).
    SetAudioVariable(0, 0.0f);
    UpdateFootSound(dt);
}

void BaseHeroVK::ExitRun(uint32_t next) {
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    // Taken before anything else on the way out, so the next state can still find the speed the
    // run ended with.
    mvExitVelocity = v;
    EndRunningStart();
    if (next != kHeroState_Idle) maAnimTrees[0].BlenderSetFade(kBlender_MoveFade, 0.0f, 0.1f, 0);
}

void BaseHeroVK::HandlePickUpObject(const void* data) {
    if (data == nullptr) return;
    uint32_t words[3] = {0xFFFFFFFFu, 0, 0xFFFFFFFFu};
    // Copies three words, so a payload that is not null must hold at least 12 bytes: the object, a
    // word kept as it is, and the animation to play. They are stored before the request because
    // EnterPickUpObj reads them.
    std::memcpy(words, data, sizeof words);
    mhPickUpObject = words[0];
    muiPickUpWord = words[1];
    muiPickUpAnim = words[2];
    RequestState(kHeroState_PickUpObj);
}

void BaseHeroVK::EnterPickUpObj(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    // Slower than in Run: 90 to 360 degrees a second, with a zone of 45 to 90 degrees. EnterRun
    // sets its own values again.
    mLookHelper.SetLookMaxSpeed(1.5707964f, 6.2831855f);
    mLookHelper.SetLookZone(0.7853982f, 1.5707964f);
    // Walking only and no main ability hold for the length of the pick-up; ExitPickUpObj takes
    // both back.
    mbWalkOnly = true;
    mbMainAbilityAllowed = false;
    if (gpAPILogic != nullptr && mhPickUpObject != kInvalidGameObjHandle) {
        gpAPILogic->PostMessage(mhPickUpObject, nullptr, kMsg_PickUpStart, nullptr, 0, kPostQueue_Auto);
    }
    maAnimTrees[0].Play(kNode_Body, muiPickUpAnim, 0x10, 2, 0.25f, 0.0f, 1.0f, 1.0f, 3);
}

void BaseHeroVK::UpdatePickUpObj(float dt) {
    if (mhPickUpObject != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        BXVector3 target;
        gpAPIGameObj->GetPos(mhPickUpObject, nullptr, nullptr, nullptr, nullptr, &target);
        BXVector3 pos;
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        BXVector3 d = target - pos;
        // Only the heading toward the object counts, so one on the floor does not tilt the hero.
        // Within a millimetre of it there is no heading, and the turn is skipped.
        d.y = 0.0f;
        if (d.SquaredLength() > 1e-6f) {
            BXMatrix3 o;
            o.FromUpAndWantedAt(BXVector3(0.0f, 1.0f, 0.0f), d);
            mLookHelper.SetLookOri(o);
            mLookHelper.UpdateLook(dt, mhSelf != kInvalidGameObjHandle ? mhSelf : kGameObjHandle_Self, false, false);
        }
    }
    // Stops the hero anew each frame, vertical speed included, so that a push or gravity does not
    // move him during the pick-up. This update requests no other state itself.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}

void BaseHeroVK::ExitPickUpObj(uint32_t) {
    mbWalkOnly = false;
    mbMainAbilityAllowed = true;
}
