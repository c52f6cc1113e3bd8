// A hero for the cameras' sandbox rigs.
#include "Tests/Tools/GameSandbox/CameraHeroForTest.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Misc/DemoArena.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

// Answers the cameras' query messages by writing the result through the message's data pointer and
// returning 1, and passes every other message on to BaseLogic. It stores no state of its own:
// position and axes are read afresh for each message that carries data. The factory made for the
// class is what AddCameraHeroForTest hands to the registry, so registration must come before a
// spawn by name.
class CameraHeroForTest : public BaseLogic {
public:
    explicit CameraHeroForTest(void* params) : BaseLogic(0, params) {}
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (data == nullptr || gpAPIGameObj == nullptr) return BaseLogic::HandleMessage(message, data);
        BXVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &at, &pos);
        if (message == kMsg_GetAerialAttackPoint) {
            // At the origin with the default axes this gives (0, 3, 4).
            const BXVector3 point = pos + at * 4.0f + up * 3.0f;
            std::memcpy(data, &point, sizeof point);
            return 1;
        }
        if (message == kMsg_GetTargetBone || message == kMsg_GetExternalController || message == kMsg_GetCombatTarget) {
            uint32_t answer = message == kMsg_GetTargetBone ? 255u : kInvalidGameObjHandle;
            if (message == kMsg_GetCombatTarget) {
                const GameObjHandle named = gpAPIGameObj->FindGameObjFromCRC(264, BUCRCGenerate("DemoDummy"));
                BXVector3 b;
                if (named != kInvalidGameObjHandle) gpAPIGameObj->GetPos(named, nullptr, nullptr, nullptr, nullptr, &b);
                // The distance is compared squared, so 64 means 8 m. An object found by name wins
                // inside that range even if another dummy is closer; otherwise Nearest decides.
                answer = named != kInvalidGameObjHandle && (b - pos).SquaredLength() <= 64.0f ? named
                                                                                               : DemoDummy::Nearest(pos.x, pos.y, pos.z);
            }
            std::memcpy(data, &answer, sizeof answer);
            return 1;
        }
        return BaseLogic::HandleMessage(message, data);
    }
};

GL_LOGIC_FACTORY(CameraHeroForTest)

}  // namespace

namespace camtest {

void AddCameraHeroForTest() { GLAddLogicClass(kCameraHeroClass, &GLInstanciateCameraHeroForTest); }

}  // namespace camtest
