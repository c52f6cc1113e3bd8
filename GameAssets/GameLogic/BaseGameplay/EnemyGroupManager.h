// The enemies' game-wide lists and shared rhythm: 64 enemies in combat and 64 passive ones
// (EnemyInfo records, packed from the start), 12 civilians, the relay of a message to the
// enemies selected by state, flags byte and distance (kMsg_SendToEnemies), the attack rhythm
// alternating phases 0 and 1 of random length (mCurrentAttackPhase, read by the enemies), the
// boss-fight and hero-paused flags and the enemies' global target (the controlled hero).
// The hero's grunt loops read smpRegisteredCombatEnemies directly. Registration arrives as
// kMsg_RegisterEnemy / kMsg_UnregisterEnemy {enemy, list byte}; the static helpers apply the same
// table rules directly for objects of levels that place no manager. Log channel `enemygroup`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// One registered enemy (24 bytes). The fields after the handle are kept by the enemies;
// Reset sets them to -1, state 0, (AI type kept), 3.0 and 0. An entry moving inside its list is
// copied whole (the last three bytes are padding).
struct EnemyInfo {
    GameObjHandle hEnemy = kInvalidGameObjHandle;
    GameObjHandle hKept = kInvalidGameObjHandle;
    uint32_t uiState = 0;   // message filters use the bit 1 << state
    uint32_t uiAIType = 0;  // the enemy's answer to kMsg_QueryAIType
    float fTime = 3.0f;
    uint8_t ucFlags = 0;    // bit 0x4 is used by message filters
    uint8_t aucPad[3] = {};
    void Reset() {
        hKept = kInvalidGameObjHandle;
        uiState = 0;
        fTime = 3.0f;
        ucFlags = 0;
    }
};
static_assert(sizeof(EnemyInfo) == 24, "an enemy record is 24 bytes");

// The payload of kMsg_SendToEnemies: 32-bit words as the senders write them; the relayed
// message's payload starts at byte 36. Word 32 is the sender's payload-pointer word, never read:
// the manager relays a native pointer to byte 36 of the record it received.
struct EnemyGroupManagerMessageData {
    static constexpr uint32_t kHeaderSize = 36;
    static constexpr uint32_t kMaxPayload = 16;
    uint32_t uiSelection = 0;                       // selection flags (below)
    GameObjHandle hSender = kInvalidGameObjHandle;  // excluded from the relay
    float fRadius = 0.0f;
    float afPoint[3] = {0.0f, 0.0f, 0.0f};          // the centre
    uint32_t uiMessage = 0;                         // the message relayed
    uint32_t uiPayloadSize = 0;                     // bytes of payload after the header
    uint32_t uiPayloadWord = 0;
    uint8_t aucPayload[kMaxPayload] = {};
};
static_assert(offsetof(EnemyGroupManagerMessageData, aucPayload) == EnemyGroupManagerMessageData::kHeaderSize,
              "the relayed payload starts at byte 36");

class EnemyGroupManager : public BaseLogic {
public:
    enum State : uint32_t { kState_Active = 0 };
    static constexpr uint32_t kMaxCombatEnemies = 64;
    static constexpr uint32_t kMaxPassiveEnemies = 64;
    static constexpr uint32_t kMaxCivilians = 12;
    static constexpr uint32_t kPhaseRecords = 4;
    // Selection flags: bits 0-31 also match enemies by state.
    static constexpr uint32_t kSelect_NoFlag4 = 0x10;
    static constexpr uint32_t kSelect_Flag4 = 0x20;
    static constexpr uint32_t kSelect_Radius = 0x40;
    static constexpr uint32_t kSelect_Combat = 0x80;
    static constexpr uint32_t kSelect_Passive = 0x200;
    static constexpr uint32_t kSelect_Both = 0x400;

    enum EnemyGroupManagerList_e : uint32_t { kList_Combat = 0, kList_Passive = 1 };
    // kMsg_RegisterEnemy / kMsg_UnregisterEnemy (8 bytes); a list byte other than 0 or 1 is ignored.
    struct RegisterData {
        GameObjHandle hEnemy;
        uint8_t ucList;
    };
    static_assert(sizeof(RegisterData) == 8, "a registration is 8 bytes");
    using BroadcastData = EnemyGroupManagerMessageData;
    struct AttackPhase {
        uint8_t ucPhase;
        float fTimeA;  // up to 5 enemies able to reach the hero
        float fTimeB;  // more than 5
    };

    explicit EnemyGroupManager(void* paramData);
    ~EnemyGroupManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Registration on a list: the next entry reset, taking the enemy and its AI type; false when
    // the list is full or the handle is -1. An enemy already on the list keeps its one entry.
    static bool RegisterEnemy(GameObjHandle enemy, EnemyGroupManagerList_e list, uint32_t aiType);
    static bool RegisterCombatEnemy(GameObjHandle enemy, uint32_t aiType) { return RegisterEnemy(enemy, kList_Combat, aiType); }
    static bool RegisterPassiveEnemy(GameObjHandle enemy, uint32_t aiType) { return RegisterEnemy(enemy, kList_Passive, aiType); }
    // The first entry holding the enemy receives the list's last one; nothing for an unknown one.
    static void UnregisterEnemy(GameObjHandle enemy, EnemyGroupManagerList_e list);
    static void UnregisterCombatEnemy(GameObjHandle enemy) { UnregisterEnemy(enemy, kList_Combat); }
    // The relay of kMsg_SendToEnemies; `payload` is what the relayed message carries.
    static void SendMessageToEnemies(const EnemyGroupManagerMessageData& data, void* payload);
    // Fills the four rhythm records with new random times.
    static void InitAttackPhase();
    // The combat entries' enemy data, the rhythm and the flags back to their start.
    static void Reset();
    // The game's pause and resume told to every registered enemy (kMsg_Pause with byte 1, or
    // kMsg_UnPause), which pauses its weapons with it.
    static void NotifyPause(bool pause);
    static void ResetStatics();

    uint32_t PhaseIndex() const { return muiPhaseIndex; }
    float PhaseTimeLeft() const { return mfPhaseTimeLeft; }

    static constexpr float smkfFadeDistance = 40.0f;
    static constexpr float smkfClipDistance = 50.0f;
    static inline GameObjHandle smhMyHandle = kInvalidGameObjHandle;
    static inline EnemyInfo smpRegisteredCombatEnemies[kMaxCombatEnemies] = {};
    static inline uint32_t smuiNumberOfRegisteredCombatEnemies = 0;
    static inline EnemyInfo smPassivelEnemies[kMaxPassiveEnemies] = {};
    static inline uint32_t smuiCurrentPassiveEnemyCount = 0;
    static inline GameObjHandle smphCivilians[kMaxCivilians] = {};
    static inline uint8_t smuiCurrentCivilianCount = 0;
    static inline AttackPhase smAttacksPhase[kPhaseRecords] = {};
    static inline uint8_t mCurrentAttackPhase = 1;
    // Enemies attacking the hero that can reach him (kept by the enemies; the reminders' sense
    // rule wants exactly one).
    static inline uint32_t smuiEnemyAttackingHeroThatCanReachHimCount = 0;
    static inline GameObjHandle smhEnemiesGlobalTarget = kInvalidGameObjHandle;
    static inline bool smbBossFight = false;
    static inline bool smbHeroIsSmoothPaused = false;
    static inline uint8_t smMyFlags = 0;
    static inline uint8_t smuiCurrentHeavy = 0;
    static inline uint8_t smuiCurrentEnemies = 0;
    static inline uint8_t smuiMusicCurrentEnemies = 0;
    static inline uint8_t smiMusicHighMinEnemies = 0;

private:
    void UpdateActive(float dt);
    void UpdateCurrentEnemiesPhase(float dt);
    void OnLevelRespawned();
    // Reset, with the rhythm's index and time left back to 0.
    void ResetRhythm();
    static void SendMessageToEnemyList(const EnemyInfo* list, uint32_t count, const EnemyGroupManagerMessageData& data,
                                       void* payload);

    uint32_t muiPhaseIndex = 0;
    float mfPhaseTimeLeft = 0.0f;
};
