// VelkarEssenceLauncher: launch requests, the burst's delays and the direct grant.
#include "GameAssets/GameLogic/BaseGameplay/Manager/VelkarEssenceLauncher.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/VelkarEssence.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Turns a request for health and currency into a burst of orbs with staggered delays, or into
// direct grants. Requests come from the static LaunchVelkarEssences or from a scripted action;
// both post the same message to the launcher registered in PlayerData, and HandleMessage checks it
// and calls Launch. Launch spaces the orbs in time, and CreateVelkarEssence makes or grants each
// one. Init must have registered the launcher before a request can reach it.
GL_LOGIC_FACTORY(VelkarEssenceLauncher)

uint32_t& VelkarEssenceLauncher::smuiLiveOrbs = VelkarEssence::smuiInstanceCount;

namespace {

constexpr float kPi = 3.14159265358979f;

// Replaces NaN and infinity with 0, so a bad component in a request cannot reach an orb's position
// or velocity.
float LaunchFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

BXVector3 LaunchFinite(const BXVector3& v) { return BXVector3(LaunchFinite(v.x), LaunchFinite(v.y), LaunchFinite(v.z)); }

float LaunchRand01() { return gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.0f; }

}  // namespace

VelkarEssenceLauncher::VelkarEssenceLauncher(void* paramData) : BaseLogic(0, paramData) {
    // The launcher has no states and is deactivated at once; its work is done in its message and
    // action handlers.
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

void VelkarEssenceLauncher::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) PlayerData::smhVelkarEssenceLauncher = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

LaunchVelkarEssencesData VelkarEssenceLauncher::Defaults() {
    LaunchVelkarEssencesData d;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    d.vPosition = pos;
    return d;
}

void VelkarEssenceLauncher::LaunchVelkarEssences(uint32_t currencyCount, uint32_t currencyAmount, uint32_t healthCount,
                                                 uint32_t healthAmount, const BXVector3* position) {
    LaunchVelkarEssencesData d = Defaults();
    // Without a position the one from Defaults stands.
    if (position != nullptr) d.vPosition = *position;
    d.uiCurrencyCount = currencyCount;
    d.uiCurrencyAmount = currencyAmount;
    d.uiHealthCount = healthCount;
    d.uiHealthAmount = healthAmount;
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(PlayerData::smhVelkarEssenceLauncher, nullptr, kMsg_LaunchVelkarEssences, &d, sizeof d, kPostQueue_Auto);
    }
}

void VelkarEssenceLauncher::Launch(const LaunchVelkarEssencesData& request) {
    if (gpAPIGameObj == nullptr) return;
    const GameObjHandle orbTemplate = gpAPIGameObj->FindGameObjFromCRC(k3dObjType, kOrbTemplateCRC);
    // Without the template even the direct grants are impossible, since the grant message is sent
    // to the template itself.
    if (orbTemplate == kInvalidGameObjHandle) {
        VK_LOG("pickable", "F%u launch without an orb template: nothing", fxlogic::Frame());
        return;
    }
    LaunchVelkarEssencesData data = request;
    data.vPosition = LaunchFinite(data.vPosition);
    data.vSpawnDirection = LaunchFinite(data.vSpawnDirection);
    data.fSpeed = LaunchFinite(data.fSpeed);
    VK_LOG("pickable", "F%u launch health %u currency %u", fxlogic::Frame(), data.uiHealthCount, data.uiCurrencyCount);
    if (data.uiHealthCount > 0) {
        // Keeps the whole burst under 0.9 s. Nine orbs give a gap of 0.1 s, unless the cap is
        // lower, and each step is 0.06 to 0.1 s, so the last one starts between 0.48 and 0.8 s.
        // The count test above avoids dividing by zero.
        const float gap = std::fmin(0.9f / float(data.uiHealthCount), skfMaxLaunchDelay);
        float delay = 0.0f;
        for (uint32_t i = 0; i < data.uiHealthCount; ++i) {
            CreateVelkarEssence(data, kType_Health, data.uiHealthAmount, orbTemplate, delay);
            delay += 0.6f * gap + LaunchRand01() * 0.4f * gap;
        }
    }
    if (data.uiCurrencyCount > 0) {
        const float gap = std::fmin(0.9f / float(data.uiCurrencyCount), skfMaxLaunchDelay);
        // A random start within half a gap keeps the currency orbs out of step with the health
        // orbs, which start at 0.
        float delay = MathUtil::RandNbrf(0.0f, 0.5f * gap);
        for (uint32_t i = 0; i < data.uiCurrencyCount; ++i) {
            CreateVelkarEssence(data, kType_Currency, data.uiCurrencyAmount, orbTemplate, delay);
            delay += 0.6f * gap + LaunchRand01() * 0.4f * gap;
        }
    }
}

void VelkarEssenceLauncher::CreateVelkarEssence(const LaunchVelkarEssencesData& data, uint32_t type, uint32_t amount,
                                                GameObjHandle orbTemplate, float delay) {
    if (gpAPILogic == nullptr || gpAPIGameObj == nullptr) return;
    // Tested for every orb, so one burst can mix orbs and grants. A grant carries the same type
    // and amount as the orb it replaces, so the player loses nothing at the limit; the delay does
    // not apply to it.
    if (data.ucOrbs == 0 || smuiLiveOrbs >= kMaxLiveOrbs) {
        VelkarEssenceGrantData grant{type, amount};
        VK_LOG("pickable", "F%u grant %u %u", fxlogic::Frame(), type, amount);
        gpAPILogic->SendMessage(orbTemplate, nullptr, kMsg_VelkarEssenceGrant, &grant);
        return;
    }
    VK_LOG("pickable", "F%u orb %u delay %.3f", fxlogic::Frame(), type, delay);
    const GameObjHandle orb = gpAPIGameObj->Copy(orbTemplate, nullptr, nullptr, 0);
    if (orb == kInvalidGameObjHandle) return;
    // Type, amount and delay are handed over, and the position set, before the copy is activated,
    // so it does not start running with the template's values.
    VelkarEssence::Properties properties{type, amount, {data.vSpawnDirection.x, data.vSpawnDirection.y, data.vSpawnDirection.z}, delay};
    VelkarEssence::PropertiesCall call = VelkarEssence::MakePropertiesCall(properties);
    gpAPILogic->SendMessage(orb, nullptr, kMsg_MemberCallWithArg, &call);
    gpAPIGameObj->SetPos(orb, nullptr, nullptr, nullptr, &data.vPosition);
    // The template lies inactive; its copy runs, so the hero can pick the orb up.
    gpAPIGameObj->Activate(orb, nullptr, 1);
    BXVector3 v(0.0f, 0.0f, 1.0f);
    // Picks a random heading around the vertical, then tilts it about the horizontal axis at right
    // angles to it. Cubing r favours small tilts: r of 0.5 gives about 10.6 degrees, and the
    // maximum at r of 1 is about 84.6.
    v.RotateY(MathUtil::RandNbrf(0.0f, 2.0f * kPi));
    const float r = MathUtil::RandNbrf(0.0f, 1.0f);
    v.Rotate(BXVector3(v.z, 0.0f, -v.x), r * r * r * 0.47f * kPi);
    const float length = v.Length();
    // Rescales to the requested speed, with a guard against dividing by a length near zero.
    if (length > 1e-6f) v = BXVector3(v.x * data.fSpeed / length, v.y * data.fSpeed / length, v.z * data.fSpeed / length);
    gpAPILogic->SendMessage(orb, nullptr, kMsg_SetLaunchVelocity, &v);
}

int32_t VelkarEssenceLauncher::HandleMessage(uint32_t message, void* data) {
    if (message != kMsg_LaunchVelkarEssences) return BaseLogic::HandleMessage(message, data);
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // A missing or short payload is refused with 0 and not passed to the base class. A size that
    // is unknown is accepted, so such a sender must supply the full struct.
    if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < sizeof(LaunchVelkarEssencesData))) return 0;
    LaunchVelkarEssencesData d;
    std::memcpy(&d, data, sizeof d);
    Launch(d);
    return 1;
}

int32_t VelkarEssenceLauncher::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a) || a.uiAction != kAction_LaunchVelkarEssences) return BaseLogic::HandleAction(data);
    LaunchVelkarEssencesData d = Defaults();
    uint32_t words[4] = {0, 0, 0, 0};
    // The order is currency count and amount, then health count and amount. The words start at
    // zero, and a zero count launches nothing of that type.
    for (uint32_t i = 0; i < 4; ++i) a.Word(i, words[i]);
    d.uiCurrencyCount = words[0];
    d.uiCurrencyAmount = words[1];
    d.uiHealthCount = words[2];
    d.uiHealthAmount = words[3];
    // The position block: a 16-bit offset counted from its own field, the block inside the record.
    if (a.HasWords(5)) {
        uint16_t offset = 0;
        std::memcpy(&offset, a.pRecord + kOffPosition, sizeof offset);
        const uint32_t at = kOffPosition + offset;
        // A record without a size word is one the game built: only its trusted bytes are read.
        const uint32_t recordSize = a.uiSize != 0 ? a.uiSize : FXManager::kTrustedRecordBytes;
        // An offset of 0 means no block. The sum is done in 64 bits so that it cannot wrap and
        // pass the test. If the block does not fit or cannot be read, the position from Defaults
        // stays.
        const bool fits = offset != 0 && uint64_t(at) + ParamDescBlocks::PositionHelperArgs::kSize <= recordSize;
        ParamDescBlocks::PositionHelperArgs args;
        if (fits && ParamDescBlocks::PositionHelperArgs::Read(a.pRecord + at, ParamDescBlocks::PositionHelperArgs::kSize, args)) {
            PositionHelper helper(&args);
            d.vPosition = LaunchFinite(helper.GetPos());
        }
    }
    if (gpAPILogic != nullptr) {
        // Posted to the registered launcher instead of launching here, so actions go through the
        // same checks as other requests.
        gpAPILogic->PostMessage(PlayerData::smhVelkarEssenceLauncher, nullptr, kMsg_LaunchVelkarEssences, &d, sizeof d, kPostQueue_Auto);
    }
    return 1;
}
