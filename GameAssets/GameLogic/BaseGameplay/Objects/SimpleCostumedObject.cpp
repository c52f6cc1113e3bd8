// SimpleCostumedObject: wears its universe's costume.
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleCostumedObject.h"

#include <algorithm>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Keeps an object dressed in its universe's current costume and turns rope events into web ropes.
// Init reads the universe from the block and applies the costume; a costume-changed message
// applies it again when it names the same universe. An animation event is first sorted by the
// shape of its payload, and one that holds a full rope block goes to CreateRopeFromEvent. Other
// messages go to the base class.
GL_LOGIC_FACTORY(SimpleCostumedObject)

namespace {
constexpr uint32_t kScAnyObjectType = 264;
constexpr uint32_t kScNone = ParamDescBlocks::StartWebRopeArgs::kNoCRC;

GameObjHandle ScSelf() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}
// An absent CRC gives an invalid handle without a search, so an end of the rope that is not named
// reaches PrepareData as invalid.
GameObjHandle ScFind(uint32_t crc) {
    return crc != kScNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kScAnyObjectType, crc) : kInvalidGameObjHandle;
}
}  // namespace

SimpleCostumedObject::SimpleCostumedObject(void* paramData) : BaseLogic(0, paramData) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
}

SimpleCostumedObject::~SimpleCostumedObject() = default;

void SimpleCostumedObject::Init() {
    BaseLogic::Init();
    muiUniverse = trigger::Block(GetParamData()).U32(kOffUniverse, 0);
    CostumeManager::ApplyCurrentCostume(muiUniverse, ScSelf(), kCostumeType);
}

bool SimpleCostumedObject::CreateRopeFromEvent(const void* block, uint32_t size) {
    ParamDescBlocks::StartWebRopeArgs args;
    if (!ParamDescBlocks::StartWebRopeArgs::Read(block, size, args)) return false;
    WebRopeData data;
    WebRope::PrepareData(ScFind(args.uiStartObjCRC), ScFind(args.uiEndObjCRC), &args, data);
    // The event's own settings: the tip's speed, and a fade of at most 1.5 s.
    data.fStretchSpeed = args.fSpeed;
    // The cap works on the event's value: 3.0 becomes 1.5, while 0.8 stays 0.8.
    data.fFadeTime = std::min(args.fFadeTime, kMaxRopeFadeTime);
    data.fFadeWaveRadius = 1.5f;
    return WebRope::CreateRope(&data, true) != kInvalidGameObjHandle;
}

int32_t SimpleCostumedObject::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_PostAnimEvent: {
            if (data == nullptr) break;
            // A sent message has no size: it is the event record itself.
            const uint32_t posted = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
            const uint32_t size = posted == 0xFFFFFFFFu ? uint32_t(sizeof(AnimEvent_MsgData)) : posted;
            // The record starts zeroed and at most its own size is copied, so a short payload
            // leaves the remaining fields at 0 and a long one cannot overrun it.
            AnimEvent_MsgData event{};
            std::memcpy(&event, data, std::min<size_t>(sizeof event, size));
            // A posted event block starts with its size word, the event record with its animation.
            uint32_t first = 0;
            if (size >= 4) std::memcpy(&first, data, 4);
            // A payload counts as a rope block when it is long enough and its first word equals
            // its size. The block is then used whatever its event id; the web-rope id without a
            // block is logged and consumed, and anything else goes to the base class.
            const bool block = size >= ParamDescBlocks::StartWebRopeArgs::kSize && first == size;
            if (!block && event.uiEventId != kAnimEvent_WebRope) break;
            const bool made = block && CreateRopeFromEvent(data, size);
            VK_LOG("props", "F%u %s rope event %s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz,
                   made ? "made" : block ? "refused" : "without its block");
            return 1;
        }
        case kMsg_CostumeChanged: {
            // Without a payload the value stays 0xFFFFFFFF, which matches no ordinary universe
            // index, so the costume is left alone.
            uint32_t universe = 0xFFFFFFFFu;
            if (data != nullptr) std::memcpy(&universe, data, 4);
            if (universe == muiUniverse) CostumeManager::ApplyCurrentCostume(muiUniverse, ScSelf(), kCostumeType);
            return 1;
        }
        default: break;
    }
    return BaseLogic::HandleMessage(message, data);
}
