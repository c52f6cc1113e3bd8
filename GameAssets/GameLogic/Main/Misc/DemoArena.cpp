// Stand-ins of the game ROM's arena.
#include "GameAssets/GameLogic/Main/Misc/DemoArena.h"

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Keeps a fixed table of placed dummies so that the one closest to a point can be found. Init
// appends the object's own handle to the shared table, the destructor takes it out again, and
// Nearest scans the filled part, so a dummy can be found only after its Init.
GameObjHandle ArenaSelf() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }

}  // namespace

GameObjHandle DemoDummy::smahDummies[DemoDummy::kMaxDummies] = {};
uint32_t DemoDummy::smuiCount = 0;

DemoDummy::DemoDummy(void* paramData) : BaseLogic(1, paramData), mhSelf(kInvalidGameObjHandle) {}

DemoDummy::~DemoDummy() {
    for (uint32_t i = 0; i < smuiCount; ++i) {
        if (smahDummies[i] != mhSelf) continue;
        // The last entry fills the gap, which keeps the table dense but not in order: removing
        // index 0 of 3 moves entry 2 to 0 and leaves a count of 2.
        smahDummies[i] = smahDummies[--smuiCount];
        return;
    }
}

void DemoDummy::Init() {
    BaseLogic::Init();
    mhSelf = ArenaSelf();
    if (smuiCount < kMaxDummies) {
        smahDummies[smuiCount++] = mhSelf;
    } else {
        VK_LOG("level", "DemoDummy: more than %u dummies, this one is never a combat target", kMaxDummies);
    }
}

GameObjHandle DemoDummy::Nearest(float x, float y, float z) {
    GameObjHandle best = kInvalidGameObjHandle;
    // Starting from the squared range, 64, makes one comparison serve as range test and nearest
    // test without a square root; exactly 8 m still counts, and on a tie the later entry wins.
    float bestSq = kCombatRange * kCombatRange;
    if (gpAPIGameObj == nullptr) return best;
    for (uint32_t i = 0; i < smuiCount; ++i) {
        const GameObjHandle h = smahDummies[i];
        if (gpAPIGameObj->IsKilled(h, nullptr)) continue;
        BUVector3 p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
        const float dx = p.x - x, dy = p.y - y, dz = p.z - z, sq = dx * dx + dy * dy + dz * dz;
        if (sq <= bestSq) bestSq = sq, best = h;
    }
    return best;
}

GL_LOGIC_FACTORY(DemoDummy)
