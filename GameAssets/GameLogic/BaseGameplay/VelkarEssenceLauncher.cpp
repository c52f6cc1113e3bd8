// The essence launcher's first cut: essence orbs placed round a dying enemy.
#include "GameAssets/GameLogic/BaseGameplay/VelkarEssenceLauncher.h"

#include <cmath>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Answers a launch message by copying an orb template several times and spreading the copies
// evenly on a ring. Init publishes the object's handle in PlayerData, where it can be found as the
// launcher, and the destructor withdraws it. HandleMessage checks the payload's size and copies it
// into a local record before Launch reads it; Launch then limits the count, finds the template and
// places the orbs.
VelkarEssenceLauncher::VelkarEssenceLauncher(void* paramData) : BaseLogic(1, paramData), muiOrbTemplateCRC(BUCRCGenerate("EssenceOrb")) {
    const camparams::Reader block(paramData, "VelkarEssenceLauncher");
    // The member is passed as its own fallback, so the default name's CRC stays when the block
    // gives none.
    muiOrbTemplateCRC = block.U32(kOffOrbTemplate, muiOrbTemplateCRC);
}

VelkarEssenceLauncher::~VelkarEssenceLauncher() {
    // Cleared only if the slot still holds this object; a launcher that has registered since keeps
    // its entry.
    if (gpAPIGameObj != nullptr && PlayerData::smhVelkarEssenceLauncher == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        PlayerData::smhVelkarEssenceLauncher = kInvalidGameObjHandle;
    }
}

void VelkarEssenceLauncher::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) PlayerData::smhVelkarEssenceLauncher = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

int32_t VelkarEssenceLauncher::HandleMessage(uint32_t message, void* data) {
    if (message != kMsg_LaunchVelkarEssences) return BaseLogic::HandleMessage(message, data);
    // A message sent at once carries no size: it is taken as the whole record.
    uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // With the size assumed to be the full 48 bytes, FromBytes can refuse such a message only for
    // a null pointer. A sized payload under 48 bytes is refused, and of a longer one just the
    // first 48 are read.
    if (size == GLPostedMessage::kUnknownSize) size = uint32_t(LaunchVelkarEssencesData::kWireSize);
    LaunchVelkarEssencesData launch;
    if (!LaunchVelkarEssencesData::FromBytes(data, size, &launch)) {
        VK_LOG("gamehud", "essence launch refused: short record");
        return 0;
    }
    // The message is answered with 1 however many orbs were placed, even none.
    Launch(launch);
    return 1;
}

uint32_t VelkarEssenceLauncher::Launch(const LaunchVelkarEssencesData& launch) {
    // Summed in 64 bits because four 32-bit counts can wrap: 0xFFFFFFFF + 2 would become 1 and
    // slip under the limit.
    uint64_t total = 0;
    for (const uint32_t c : launch.auiCounts) total += c;
    // Counts of 20, 10, 5 and 0 add up to 35 and are cut to 32.
    const uint32_t n = total > kMaxOrbs ? kMaxOrbs : uint32_t(total);
    const BXVector3 at(launch.afPosition[0], launch.afPosition[1] - kDropBelowLaunch, launch.afPosition[2]);
    // A NaN or infinite coordinate would carry over into each orb's position, so such a launch
    // places nothing.
    if (n == 0 || gpAPIGameObj == nullptr || !std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) return 0;
    const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(kOrbObjectType, muiOrbTemplateCRC);
    if (templ == kInvalidGameObjHandle) {
        VK_LOG("gamehud", "essence launch: no orb template %08X", muiOrbTemplateCRC);
        return 0;
    }
    uint32_t placed = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const GameObjHandle orb = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
        // A failed copy ends the loop. The orbs already placed stay, with their spacing still
        // based on n, which leaves a gap in the ring.
        if (orb == kInvalidGameObjHandle) break;
        // With n = 4 the angles are 0, 90, 180 and 270 degrees: orb 0 lies at z + 1, orb 1 at x +
        // 1, orb 2 at z - 1 and orb 3 at x - 1.
        const float a = 6.2831853f * float(i) / float(n);
        const BUVector3 pos(at.x + kRingRadius * std::sin(a), at.y, at.z + kRingRadius * std::cos(a));
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
        gpAPIGameObj->SetPos(orb, nullptr, &up, &front, &pos);
        // Activated after SetPos, so the orb is already at its place on the ring when it becomes
        // active.
        gpAPIGameObj->Activate(orb, nullptr, 1);
        ++placed;
    }
    VK_LOG("gamehud", "essence launch %u at %.2f %.2f %.2f", placed, double(at.x), double(at.y), double(at.z));
    return placed;
}

GL_LOGIC_FACTORY(VelkarEssenceLauncher)
