// A level's holder of combat patterns: reads its parameter block's pattern records and hands the
// enabled ones to the pattern manager, at its post-init (joining the loaders' group 57, which
// the manager asks to register again after a reset) or on demand (an action or a message). When
// it goes away its patterns leave the manager at once and the manager is asked for one reset
// per frame, however many loaders go.
//
// Parameter block: +12 the array of pattern records, +16 register on demand (u32; 0: at
// post-init).
#pragma once

#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/BaseEnemies/Control/CombatPattern.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class PatternLoader : public BaseLogic {
public:
    static constexpr uint32_t kGroupId = 57;
    // The engine's notice that the object is being removed.
    static constexpr uint32_t kEngineMsg_Remove = 18;

    explicit PatternLoader(void* paramData);
    ~PatternLoader() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Each enabled pattern, from the last to the first, to the manager (sent while the engine
    // is single-threaded, else posted).
    void RegisterMyPatterns();
    // One kMsg_UnregisterAllCombatPatterns to the manager per engine frame.
    static void RequestReset();

    std::vector<CombatPattern> mPatterns;
    bool mbOnDemand = false;
};
