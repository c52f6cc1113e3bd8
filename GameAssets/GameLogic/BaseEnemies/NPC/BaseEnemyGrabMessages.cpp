// The enemy base: the grabs, throws and web reactions it is asked for (by the hero, mostly). Each
// request keeps what the reaction states read later and asks for the state; the states
// themselves come with the grab and web behaviour.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "Platform/Os/Log.h"

namespace {


// The animation sets of the reactions.
constexpr uint32_t kAnimSet_ThrownOnto = 88;
constexpr uint32_t kAnimSet_ThrowIn = 90;
constexpr uint32_t kAnimSet_WebGrabbed = 91;
constexpr uint32_t kAnimSet_WebGrabPunch = 92;

BUVector3 ToBU(const BXVector3& v) { return BUVector3(v.x, v.y, v.z); }

}  // namespace

// Returns true when the message is one of the grab or web requests below, and false for any other.
// The result starts as kMessageToBase; the cases that answer for themselves overwrite it with 1,
// often through the comma form that sets the result and returns true in one line. Most cases only
// store data and request a state, so the work happens later in that state's enter and update
// methods.
bool BaseEnemy::HandleGrabAndWebMessage(uint32_t message, void* data, uint32_t size, int32_t* result) {
    // With an unknown size only the null test is possible, so a sender that gives no size must
    // still supply the whole record.
    const bool sized = size != GLPostedMessage::kUnknownSize;
    // A record: present and at least its size long.
    auto has = [&](uint32_t need) { return data != nullptr && (!sized || size >= need); };
    // An optional handle: none without a payload; a payload shorter than a word is refused.
    auto optionalHandle = [&](GameObjHandle* out) {
        *out = kInvalidGameObjHandle;
        if (data == nullptr || (sized && size == 0)) return true;
        if (sized && size < 4) return false;
        std::memcpy(out, data, 4);
        return true;
    };
    // Copied byte by byte because the payload need not be aligned. There is no bounds test in
    // here: word(1) reads bytes 4 to 7, so has(8) must have passed first.
    auto word = [&](uint32_t i) {
        uint32_t w = 0;
        std::memcpy(&w, static_cast<const uint8_t*>(data) + 4 * i, 4);
        return w;
    };
    auto playSet = [this](uint32_t set, uint32_t flags) { PlayAnimSet(set, flags, 0.0f, 0, 0, 1.0f, 0.0f, false, nullptr); };
    auto context = [](uint32_t c) {
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, c);
    };
    // The state at arrival. A change that was requested but not yet taken does not show here; the
    // cases that care about one ask GetNextState.
    const uint32_t state = GetCurrentState(kMainLayer);
    *result = kMessageToBase;
    switch (message) {
        case kMsg_GrabbedLift: {
            if (!has(8)) return *result = 1, true;
            // Both words outlive this message: the lift update keeps turning toward this grabber,
            // kMsg_AttachToGrabber hangs the enemy on this bone, and a throw without a target
            // takes its direction from the grabber's front.
            mhGrabber = word(0);
            muiGrabBone = word(1);
            // Face the grabber: its up axis, its front reversed, the position kept.
            if (gpAPIGameObj != nullptr && mhGrabber != kInvalidGameObjHandle) {
                // These starting values are what the enemy is turned by if GetPos leaves an axis
                // unwritten.
                BXVector3 x(0.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f), at(0.0f, 0.0f, 0.0f);
                gpAPIGameObj->GetPos(mhGrabber, nullptr, &x, &y, &z, &at);
                const BUVector3 up = ToBU(y), front = ToBU(z * -1.0f), own = ToBU(OwnPos());
                GOUtil::SafeSetPos(kGameObjHandle_Self, nullptr, &up, &front, &own);
            }
            SetNextState(kState_GrabbedLift, kMainLayer);
            return true;
        }
        case kMsg_Grabbed:
        case kMsg_AttachToGrabber: {
            GameObjHandle partner = kInvalidGameObjHandle;
            if (!optionalHandle(&partner)) return *result = 1, true;
            // The partner is a separate handle from the grabber: it is later named as the attacker
            // when this enemy is thrown into another. EnterGrabbedLift clears both fields, so
            // values stored before that method runs are lost.
            mbHeldByGrabber = true;
            mhGrabPartner = partner;
            if (message == kMsg_Grabbed) {
                // A web attack already requested wins over the plain hold. UpdateGrabbedLift makes
                // the same test.
                if (GetNextState(kMainLayer) != kState_WebGrabWebAttack) SetNextState(kState_Grabbed, kMainLayer);
                return true;
            }
            // Held at the grabber's bone: identity axes at the origin, under the grabber.
            if (gpAPIGameObj != nullptr) {
                const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), origin(0.0f, 0.0f, 0.0f);
                gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &origin);
            }
            // The parent is the grabber kept from an earlier lift or aerial grab, not the partner
            // carried by this message.
            if (gpAPI3dObj != nullptr && mhGrabber != kInvalidGameObjHandle) {
                gpAPI3dObj->AddChild(mhGrabber, nullptr, kGameObjHandle_Self, nullptr, muiGrabBone);
            }
            context(0);
            return true;
        }
        case kMsg_AerialCloseGrab:
            // Same two words as the lift, but the enemy is not turned toward the grabber here.
            if (!has(8)) return *result = 1, true;
            mhGrabber = word(0);
            muiGrabBone = word(1);
            SetNextState(kState_AerialCloseGrabIn, kMainLayer);
            return true;
        case kMsg_ComboGrabBegin:  // the grab hold
            // UpdateGrabbedLift stays in the lift until this flag is true, and leaving the lift
            // clears it. Without a payload the flag keeps its value.
            if (has(1)) mbGrabHold = *static_cast<const uint8_t*>(data) != 0;
            return true;
        case kMsg_GrabbedThrowIn: {
            GameObjHandle object = kInvalidGameObjHandle;
            if (!optionalHandle(&object)) return *result = 1, true;
            // EnterGrabbedThrow aims at this object. It is renewed even when the throw-in is
            // already running, so a repeated message can change the target without restarting the
            // clip, and one without a payload removes the target.
            mhThrowInObject = object;
            if (state != kState_GrabbedThrowIn) {
                // The clip is started here because EnterGrabbedThrowIn plays none.
                playSet(kAnimSet_ThrowIn, 24);
                SetNextState(kState_GrabbedThrowIn, kMainLayer);
            }
            return true;
        }
        case kMsg_GrabbedThrow:
        case kMsg_GrabbedThrowAlt:
            // Only these two throw messages clear the slam contact and answer 1; the combo throw
            // below leaves both alone.
            mbWebStrikeSlamContact = false;
            SetNextState(kState_GrabbedThrow, kMainLayer);
            return *result = 1, true;
        case kMsg_GrabbedThrowFromCombo:
            SetNextState(kState_GrabbedThrow, kMainLayer);
            return true;
        case kMsg_GrabbedThrowRelease:
            // Adds one bit and keeps the rest of the context: 3 would become 7, while the 6 set by
            // EnterGrabbedThrow stays 6. Outside the throw state the release changes nothing.
            if (state == kState_GrabbedThrow && gpAPIPhysic != nullptr) context(gpAPIPhysic->GetContext(kGameObjHandle_Self, nullptr) | 4u);
            return true;
        case kMsg_ThrownLand:
            SetNextState(kState_ThrownLand, kMainLayer);
            return true;
        case kMsg_ThrownOnto:
            // A dead enemy ignores this. For a living one, mask 32 is the bit that thrown enemies
            // look for before they strike another, so it can be hit by them again.
            if (mKnowledgeBank.muiHealth != 0) {
                if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 32);
                mbGrabHold = false;
                context(3);
                playSet(kAnimSet_ThrownOnto, 24);
            }
            return true;
        case kMsg_WebStrikeEnded:
            // Only an enemy in one of these five held states is let go; in any other state the
            // message is answered and nothing changes.
            if (state == kState_GrabbedLift || state == kState_Grabbed || state == kState_WebGrabbed ||
                state == kState_WebGrabWebAttack || state == kState_WebStrike) {
                SetNextState(kState_GrabbedCancel, kMainLayer);
            }
            return *result = 1, true;
        case kMsg_WebGrabWeapon: {
            if (!has(1)) return true;
            // The first byte picks the action: 1 pulls the weapon out of the hand, 2 webs the
            // enemy itself, and other values do nothing.
            const uint8_t value = *static_cast<const uint8_t*>(data);
            if (value == 1) {
                // The kind is used as an index, so it is tested against the count first; a kind
                // outside the table means no weapon in hand.
                const GameObjHandle inHand = muiWeaponKind < kWeaponCount ? mhWeapons[muiWeaponKind] : kInvalidGameObjHandle;
                if (inHand != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->LeaveParent(inHand, nullptr);
            } else if (value == 2) {
                // The set plays again on a repeated message; the state is entered once.
                mbWebGrabContact = mbWebGrabHeld = true;
                mvWebGrabPos = OwnPos();
                playSet(kAnimSet_WebGrabbed, 24);
                if (state != kState_WebGrabbed) SetNextState(kState_WebGrabbed, kMainLayer);
            }
            return true;
        }
        case kMsg_WebGrabPunchAnim:
            // Changes the clip only. The punch state itself is requested by kMsg_WebGrabPunch.
            if (state == kState_WebGrabbed) playSet(kAnimSet_WebGrabPunch, 8);
            return true;
        case kMsg_WebGrabPunch:
            SetNextState(kState_WebGrabPunch, kMainLayer);
            return true;
        case kMsg_WebGrabWebAttack:
            SetNextState(kState_WebGrabWebAttack, kMainLayer);
            return true;
        case kMsg_WebStrikeEvade:
            // An enemy already countering the strike does not record an evade.
            if (state != kState_WebStrikeCounter) mbWebStrikeEvaded = true;
            return true;
        case kMsg_ForceBlock:
            // The block goes through SetNextHurtState, unlike the block requested by a web pull.
            // The answer is 1 even when the enemy is dying or cannot be countered.
            if (!IsDying() && mbCanBeCountered) SetNextHurtState(kState_Block, kMainLayer);
            return *result = 1, true;
        case kMsg_WebPull: {
            if (!has(WebPullRecord::kWireSize)) return true;
            const uint8_t* b = static_cast<const uint8_t*>(data);
            // The record is unpacked by offset: bytes 0 to 15 are the direction, byte 16 the mode,
            // bytes 20 to 31 three words. Bytes 17 to 19 are skipped.
            std::memcpy(mWebPullRecord.afDirection, b, 16);
            mWebPullRecord.ucMode = b[16];
            std::memcpy(mWebPullRecord.auiWords, b + 20, 12);
            if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
            const float* d = mWebPullRecord.afDirection;
            // A direction with an infinite or NaN component would spoil the orientation, so the
            // old facing stays. The velocity has been cleared by then and the mode below still
            // applies.
            if (std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2])) {
                mvWebFacing = BXVector3(d[0], d[1], d[2]);
                const BUVector3 up(0.0f, 1.0f, 0.0f), front = ToBU(mvWebFacing), own = ToBU(OwnPos());
                GOUtil::SafeSetPos(kGameObjHandle_Self, nullptr, &up, &front, &own);
            }
            // Mode 0 blocks and mode 2 becomes web-grabbed. With any other mode the enemy is only
            // stopped and turned.
            if (mWebPullRecord.ucMode == 0) SetNextState(kState_Block, kMainLayer);
            if (mWebPullRecord.ucMode == 2) SetNextState(kState_WebGrabbed, kMainLayer);
            return true;
        }
        case kMsg_AerialHurtKnockDown:
            mbHeldByGrabber = false;
            SetNextState(kState_AerialHurtKnockDown, kMainLayer);
            return true;
        case kMsg_AerialWebPullIn:
            SetNextState(kState_AerialWebPullIn, kMainLayer);
            return *result = 1, true;
        case kMsg_PullToPoint: {
            if (!has(12)) return *result = 1, true;
            float v[3];
            std::memcpy(v, data, sizeof v);
            // A point that is not finite leaves the earlier pull position in place, but the pull
            // state is still requested below.
            if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) {
                mvAerialPullPos = BXVector3(v[0], v[1], v[2]);
                VK_LOG("enemy", "F%u %s pulled to %.2f %.2f %.2f", camlog::Frame(), LogName(), double(v[0]), double(v[1]), double(v[2]));
            }
            // During the pull a new message only moves the goal, without entering the state again.
            if (state != kState_AerialWebPullIn) SetNextState(kState_AerialWebPullIn, kMainLayer);
            return *result = 1, true;
        }
        case kMsg_AerialWebPullHold:
            mbAerialPullHold = true;
            return true;
        case kMsg_AerialWebPullRelease:
            mbAerialPullHold = false;
            context(5);
            return true;
        case kMsg_WebSlamOuch:
        case kMsg_WebStrikeSlam: {
            *result = 1;
            // The answer is already 1 here, so a short record is answered the same way but stores
            // nothing and requests no state.
            if (!has(kWebSlamRecordSize)) return true;
            std::memcpy(mWebSlamRecord, data, kWebSlamRecordSize);
            const uint32_t to = message == kMsg_WebSlamOuch ? kState_WebSlamOuch : kState_WebStrikeSlam;
            // A repeated message always refreshes the record. Only the ouch state can restart, and
            // only when the lowest bit of the record's last byte is set: 3 restarts it, 2 does
            // not.
            if (state != to) {
                SetNextState(to, kMainLayer);
            } else if (to == kState_WebSlamOuch && (mWebSlamRecord[kWebSlamRecordSize - 1] & 1) != 0) {
                EnterWebSlamOuch(kState_WebSlamOuch);  // starts again at once
            }
            return true;
        }
        case kMsg_WebSlamLaunch:
            // The launch only follows the slam reaction; in other states it is dropped.
            if (state == kState_WebSlamOuch) SetNextState(kState_CombatHurtAirLaunch, kMainLayer);
            return true;
        case kMsg_WebStrikeSlamEnded:
            mbWebStrikeSlamContact = false;
            // HandlePSRedirectorUpdate counts a slammed enemy as thrown only once this is set, and
            // from then on a contact with level ground lands it.
            mbWebStrikeSlamEnded = true;
            return true;
        case kMsg_WebStunned:
            // The web dress on layer 4 (the whole body), or none.
            if (!has(1)) return *result = 1, true;
            if (*static_cast<const uint8_t*>(data) != 0) {
                mWebStunnedModule.SetWebFaceOnly(false);
                // The layer is given a pointer to a module that is a member of this enemy; passing
                // null empties the layer.
                SetNextModule(&mWebStunnedModule, kWebStunnedLayer);
            } else {
                SetNextModule(nullptr, kWebStunnedLayer);
            }
            return *result = 1, true;
        case kMsg_AddNoCollisionFlags:
        case kMsg_RemoveNoCollisionFlags: {
            if (!has(8) || gpAPIPhysic == nullptr || mpEnemyParams == nullptr) return true;
            // The flags belong to one collision primitive, the body, found by the CRC in the
            // enemy's parameters. Word 0 goes to the environment flags and word 1 to the object
            // flags, and the remove message mirrors the add.
            const int32_t prim = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, mpEnemyParams->uiBodyPrimCRC);
            // Tested while still signed: a negative index cast to unsigned would become a huge
            // one, -1 turning into 4294967295.
            if (prim < 0) return true;
            const uint32_t i = uint32_t(prim);
            if (message == kMsg_AddNoCollisionFlags) {
                gpAPIPhysic->ColPrimNoCRFlagsEnvAdd(kGameObjHandle_Self, nullptr, i, word(0));
                gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, i, word(1));
            } else {
                gpAPIPhysic->ColPrimNoCRFlagsEnvRemove(kGameObjHandle_Self, nullptr, i, word(0));
                gpAPIPhysic->ColPrimNoCRFlagsObjRemove(kGameObjHandle_Self, nullptr, i, word(1));
            }
            return true;
        }
        case kMsg_SetImpactAoe:
            // A record that is too short leaves the previously stored area data as it was.
            if (has(uint32_t(AoeDataIn::kWireSize))) AoeDataIn::FromBytes(data, AoeDataIn::kWireSize, &mStoredAoe);
            return true;
        default:
            return false;
    }
}
