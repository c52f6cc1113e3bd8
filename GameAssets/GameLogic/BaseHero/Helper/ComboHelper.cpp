// The combo engine: input codes and timers, the move lists and the choice of the next move.
#include "GameAssets/GameLogic/BaseHero/Helper/ComboHelper.h"

#include <cfloat>
#include <cmath>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/CooldownManager.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kParamBlockType = 21;
constexpr uint32_t kComboHudElement = 14;
constexpr uint32_t kPickObjectType = 257;
constexpr uint32_t kNoCRC = 0xFFFFFFFFu;
constexpr float kRecent = 0.1f;
constexpr float kStickDead = 0.1f;
constexpr float kTapWindow = 0.3f;
constexpr uint8_t kMaxTaps = 5;

// State -> code mask, and the code -> state decoding of one input's 3-bit code.
constexpr uint32_t kStateFlags[9] = {0, 1, 6, 4, 5, 7, 4, 0, 2};
// This decodes the codes of a single frame and yields no state above 5. States 6 and 7 are handled
// separately in CheckCurrentInputState, and state 8 can be met only through the remembered mask in
// StateSatisfied.
constexpr uint32_t kCodeState[8] = {0, 1, 2, 5, 3, 4, 0, 0};
constexpr uint32_t kLogicInputs[ComboHelper::kInputCount] = {0, 42, 44, 43, 56, 77, 79, 45, 46, 47};

uint32_t EngineFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

const void* FindBlock(uint32_t crc) {
    // An unset CRC is answered without a lookup, so callers can pass optional references straight
    // in.
    if (gpAPIResource == nullptr || crc == kNoCRC) return nullptr;
    const ResourceHandle r = gpAPIResource->FindResourceFromCRC(kParamBlockType, crc);
    if (r == 0xFFFFFFFFu) return nullptr;
    GLParamBlock* block = gpAPIResource->GetParamBlock(r);
    return block != nullptr ? block->GetData() : nullptr;
}

// The freeze fields are not carried over, and the attacker and tag are left to InitNewComboData.
// Because uiFlags is overwritten, extra flags must be added after this call.
void CopyHit(HitData& hit, const CombatHitDef& def) {
    hit.uiType = def.uiType;
    hit.uiEffect = def.uiSecond;
    hit.uiWord = def.uiThird;
    hit.fForce = def.fForce;
    hit.uiFlags = def.uiFlags;
}

}  // namespace

// Only the node, kind, pick, move pointer and flags are written; the hits and extras keep what
// they held. InitNewComboData therefore resets the whole structure before calling this.
void ComboData::Init(const CombatMoveArgs* move) {
    if (move == nullptr) return;
    uiNode = move->uiNode;
    uiInitKind = move->uiInitKind;
    pMove = move;
    // Written as a negation so that a NaN chance also ends in no pick.
    if (!(move->fPickChance > 0.0f)) {
        hPickedObject = kInvalidGameObjHandle;
    } else if (gpAPIUtil != nullptr) {
        // With a chance of 0.25 a draw of 8191 gives about 0.24998 and picks an object, while 8192
        // gives about 0.25001 and does not. A failed draw leaves hPickedObject as it was.
        const float r = float(gpAPIUtil->Rand()) * (1.0f / 32767.0f);
        // An empty list draws nothing: the pick keeps its value.
        if (r < move->fPickChance && !move->pickCRCs.empty()) {
            const uint32_t crc = move->pickCRCs[gpAPIUtil->Rand() % move->pickCRCs.size()];
            hPickedObject = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kPickObjectType, crc)
                                                    : kInvalidGameObjHandle;
        }
    }
    ucMoveFlags = move->ucMoveFlags;
}

ComboHelper::ComboHelper() {
    // Index 0 is a real move, so -1 is the mark for a node that a layer does not define.
    for (auto& node : maiNodeIndex) {
        for (int32_t& index : node) index = -1;
    }
}

ComboHelper::~ComboHelper() { HUDManager::ShowHUDElement(kComboHudElement, false); }

void ComboHelper::Register(GameObjHandle owner) {
    mhOwner = owner;
    HUDManager::ShowHUDElement(kComboHudElement, false);
    if (gpAPILogic != nullptr && owner != kInvalidGameObjHandle) {
        gpAPILogic->PostMessage(owner, nullptr, kMsg_Reset, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
    }
}

// ---------------------------------------------------------------------------------------------
// Movesets

void ComboHelper::SetComboDataBlockCRC(uint32_t crc, uint32_t layer) {
    if (layer >= kComboLayerCount) return;
    const void* block = FindBlock(crc);
    // Passing 0xFFFFFFFF is a quiet way to empty a layer. A CRC that cannot be found is logged but
    // empties the layer just the same, since the null block goes on to SetComboDataBlock.
    if (block == nullptr && crc != kNoCRC) VK_LOG("combat", "F%u moveset 0x%08X of layer %u not found", EngineFrame(), crc, layer);
    SetComboDataBlock(block, layer);
}

void ComboHelper::SetComboDataBlock(const void* block, uint32_t layer) {
    if (layer >= kComboLayerCount) return;
    // Load replaces the layer's vector, so the node index must be rebuilt straight after, and
    // CombatMoveArgs pointers fetched from this layer earlier must not be used again.
    mabLayerSet[layer] = maLayers[layer].Load(block);
    InitAvailableComboList();
}

void ComboHelper::ClearComboDataOverride(uint32_t layer) {
    // The default layer cannot be cleared here, only replaced through SetComboDataBlock.
    if (layer == kComboLayer_Default || layer > kComboLayer_AllOverrides) return;
    const uint32_t first = layer == kComboLayer_AllOverrides ? 1 : layer;
    const uint32_t last = layer == kComboLayer_AllOverrides ? 4 : layer;
    bool any = false;
    for (uint32_t l = first; l <= last; ++l) {
        // Remembers whether a set layer was really dropped; clearing layers that were already off
        // needs no rebuild.
        any = any || mabLayerSet[l];
        mabLayerSet[l] = false;
        maLayers[l].Clear();
    }
    if (any) InitAvailableComboList();
}

void ComboHelper::InitAvailableComboList() {
    // Everything derived from the layers is built anew in two passes. The first fills the node
    // index, the wanted mask and the marks of input-free moves; the second follows next-move lists
    // through GetComboMove and so needs the finished index.
    for (auto& node : maiNodeIndex) {
        for (int32_t& index : node) index = -1;
    }
    for (uint8_t& mark : maucAutoFollow) mark = 0;
    muiWantedMask = 0;
    uint8_t noInput[kComboNodeCount] = {};
    for (uint32_t layer = 0; layer < kComboLayerCount; ++layer) {
        if (!mabLayerSet[layer]) continue;
        const std::vector<CombatMoveArgs>& moves = maLayers[layer].Moves();
        for (size_t i = 0; i < moves.size(); ++i) {
            const CombatMoveArgs& m = moves[i];
            // Nodes of 120 and above are not in the graph.
            if (m.uiNode >= kComboNodeCount) continue;
            // When a layer holds two moves for the same node, the later record wins.
            maiNodeIndex[m.uiNode][layer] = int32_t(i);
            if (m.uiInputState == 7) {
                // The mark and the wanted mask also take in moves that a higher layer replaces.
                // That only widens the gate in CheckComboInput; TryComboMove still tests the move
                // actually chosen.
                noInput[m.uiNode] = 1;
                continue;
            }
            const uint32_t flags = ToFlags(m.uiInputState);
            // Each input owns three bits. State 5 has flags 7, so on input 2 it adds 7 << 6, or
            // 0x1C0. Input 0 means none and adds nothing.
            if (m.uiInput1 > 0 && m.uiInput1 < kInputCount) muiWantedMask |= flags << (3 * m.uiInput1);
            if (m.uiInput2 > 0 && m.uiInput2 < kInputCount) muiWantedMask |= flags << (3 * m.uiInput2);
        }
    }
    NextPossibleMove next;
    for (uint32_t node = 0; node < kComboNodeCount; ++node) {
        const CombatMoveArgs* move = GetComboMove(node);
        if (move == nullptr) continue;
        FillNextPossibleMoves(next, move);
        for (uint32_t i = 0; i < next.uiCount; ++i) {
            // One input-free follower is enough: while such a move plays, CheckComboInput must let
            // the search run without a button.
            if (next.auiNodes[i] < kComboNodeCount && noInput[next.auiNodes[i]] != 0) maucAutoFollow[node] = 1;
        }
    }
}

const CombatMoveArgs* ComboHelper::GetComboMove(uint32_t node) const {
    if (node >= kComboNodeCount) return nullptr;
    // Layers are searched from 4 down to 0, so an override hides the default: a node defined in
    // layers 0 and 3 yields the move of layer 3. The size test covers an index whose layer has
    // been emptied.
    for (uint32_t layer = kComboLayerCount; layer-- > 0;) {
        const int32_t index = maiNodeIndex[node][layer];
        if (index >= 0 && size_t(index) < maLayers[layer].Moves().size()) return &maLayers[layer].Moves()[size_t(index)];
    }
    return nullptr;
}

uint32_t ComboHelper::GetComboNodeInfo(uint32_t node, ComboData& data) const {
    const CombatMoveArgs* move = GetComboMove(node);
    if (move == nullptr) return 0;
    // This describes a node without starting it: timers and input memory stay untouched, and hit2,
    // the attacker and the tag are not filled. Init may still draw a random pick. When the node
    // has no move, data is left alone.
    data.Init(move);
    data.uiNode = node;
    CopyHit(data.hit, move->hit);
    return 1;
}

void ComboHelper::FillNextPossibleMoves(NextPossibleMove& out, const CombatMoveArgs* move) {
    out.uiCount = 0;
    if (move == nullptr) return;
    for (const CombatNextMove& entry : move->nextMoves) {
        // The output array has room for 120 nodes; the surplus of a longer expansion is dropped
        // here and in the group loop.
        if (out.uiCount >= kComboNodeCount) break;
        const std::vector<uint32_t>* group = nullptr;
        // Slots above 15 lie past the cache: no group.
        if (entry.uiGroupSlot != 0 && entry.uiGroupSlot < kGroupSlots) {
            GroupCache& slot = maGroups[entry.uiGroupSlot];
            // A slot is filled by the first entry whose block is found and is then reused by slot
            // number alone, without comparing CRCs. If the block is not found the slot stays
            // closed and the next call tries again.
            if (!slot.bOpened && entry.uiGroupCRC != kNoCRC) {
                if (const void* block = FindBlock(entry.uiGroupCRC)) {
                    slot.uiCRC = entry.uiGroupCRC;
                    slot.nodes = ReadComboNodeList(block);
                    slot.bOpened = true;
                }
            }
            if (slot.bOpened) group = &slot.nodes;
        }
        if (group == nullptr) {
            // Without an opened group the entry's own node is used. An opened group replaces it
            // entirely, so an empty group contributes no node.
            out.auiNodes[out.uiCount++] = entry.uiNode;
            continue;
        }
        for (uint32_t node : *group) {
            if (out.uiCount >= kComboNodeCount) break;
            out.auiNodes[out.uiCount++] = node;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Inputs

const char* ComboHelper::NoticeName(uint32_t message) {
    // The four named messages are the ones posted through Notify; a null answer tells a caller
    // that the message is not one of them.
    switch (message) {
        case kMsg_ComboInputReleased:
        case kMsg_ComboChargeStarted:
        case kMsg_ComboHoldStarted:
        case kMsg_ComboHoldCompleted:
            return GameMessageName(message);
        default:
            return nullptr;
    }
}

// The release notice carries the combo input's number. The other three carry the node of the move
// concerned, so a receiver must check this before reading the word.
bool ComboHelper::NoticeCarriesInput(uint32_t message) { return message == kMsg_ComboInputReleased; }

uint32_t ComboHelper::ToLogicInput(uint32_t comboInput) { return comboInput < kInputCount ? kLogicInputs[comboInput] : 0; }

uint32_t ComboHelper::ToFlags(uint32_t inputState) { return inputState < 9 ? kStateFlags[inputState] : 0; }

bool ComboHelper::CheckCurrentInputState(uint32_t comboInput, uint32_t inputState) const {
    // State 7 needs no input and passes before the input number is checked, so it also holds for
    // input 0.
    if (inputState == 7) return true;
    if (comboInput == 0 || comboInput >= kInputCount) return false;
    if (inputState == 6) return maucTapCounts[comboInput] >= 2;
    // State 0 has to be excluded because an idle input decodes to 0 and would otherwise match it.
    return kCodeState[Code(comboInput)] == inputState && inputState != 0;
}

float ComboHelper::InputValue(uint32_t input) const {
    return gpAPIInput != nullptr ? gpAPIInput->GetInput(ToLogicInput(input), muiPlayerMask) : 0.0f;
}

// The absolute value lets a stick pushed either way count as held beyond the dead zone of 0.1.
bool ComboHelper::IsHeld(uint32_t input) const { return std::fabs(InputValue(input)) > kStickDead; }

float ComboHelper::GetTapRate(uint32_t input) const {
    // The negated test keeps a zero tap time out of the division. Otherwise the result is taps per
    // second: 5 taps over 0.8 s give 6.25.
    if (input >= kInputCount || !(mafTapTimes[input] > 0.0f)) return 0.0f;
    return float(maucTapCounts[input]) / mafTapTimes[input];
}

bool ComboHelper::CheckComboInput() {
    const uint32_t frame = EngineFrame();
    // The update adds the frame time to the timers, so it must run once per frame however many
    // tests call this. Input states come first because the timers read the down, up and held flags
    // set there.
    if (frame != muiInputFrame) {
        muiInputFrame = frame;
        UpdateAllComboInputState();
        UpdateAllComboChargeupTimers();
    }
    // The search is worth running if the current move has an input-free follower, if a wanted code
    // is present this frame, or if a wanted code was remembered and not yet spent by a failed
    // search.
    return mucAutoFollow != 0 || (muiCurrentInput & muiWantedMask) != 0 ||
           (muiWantedMask & muiPendingMask & muiPressedMask) != 0;
}

void ComboHelper::UpdateAllComboInputState() {
    for (uint32_t i = 1; i < kInputCount; ++i) {
        const uint32_t logic = ToLogicInput(i);
        muiCurrentInput &= ~(7u << (3 * i));
        // The input's raw state, read once a frame (the timers use it too).
        const bool facade = gpAPIInput != nullptr;
        mabDown[i] = facade && gpAPIInput->IsInputDown(logic, muiPlayerMask);
        mabUp[i] = !mabDown[i] && facade && gpAPIInput->IsInputUp(logic, muiPlayerMask);
        // The three flags exclude one another, with down before up before held, so each input
        // produces at most one code per frame.
        mabHeld[i] = !mabDown[i] && !mabUp[i] && IsHeld(i);
        uint32_t code = 0;
        if (mabDown[i]) {
            code = kCode_Pressed;
        } else if (mabUp[i]) {
            // Held and released codes need a release timer above zero. After ZeroTimers, a button
            // still held from the last move gives neither until it has been let go and idle for a
            // frame, so one long press does not trigger the follow-up by itself.
            code = mafReleaseTimers[i] > 0.0f ? kCode_Released : 0;
        } else {
            code = mabHeld[i] && mafReleaseTimers[i] > 0.0f ? kCode_Held : 0;
        }
        muiCurrentInput |= code << (3 * i);
        if (code != 0) {
            // Codes pile up here until the next move starts or ClearMnemonics runs, which lets an
            // input made early still count later.
            muiPressedMask |= code << (3 * i);
            muiPendingMask |= code << (3 * i);
        }
    }
}

void ComboHelper::UpdateAllComboChargeupTimers() {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    mfMoveTimer += dt;
    for (uint32_t i = 1; i < kInputCount; ++i) {
        const bool pressed = mabDown[i];
        const bool released = mabUp[i];
        // The resets are only noted here and applied at the end, because the tap test below needs
        // the timer values from before this press or release.
        bool zeroHold = false, zeroRelease = false;
        maucReleasedNotice[i] = 0;
        if (pressed) {
            zeroHold = true;
        } else if (mabHeld[i]) {
            mafHoldTimers[i] += dt;
        } else if (released) {
            Notify(kMsg_ComboInputReleased, i);
            // A hold announced until this release still completes in this frame's test.
            maucReleasedNotice[i] = maucChargeNotice[i] | maucHoldNotice[i];
            maucChargeNotice[i] = 0, maucHoldNotice[i] = 0;
            zeroRelease = true;
        } else {
            mafReleaseTimers[i] += dt;
        }
        // Taps: a release within 0.3 s of hold and release counts (at most five, the tap time
        // losing one average share when a sixth comes); a longer pause forgets them.
        const float t = mafHoldTimers[i] + mafReleaseTimers[i];
        // At a release, t is the pause before the press plus the time held. A pause of 0.10 s and
        // a hold of 0.08 s give 0.18 s, a tap.
        if (released && t <= kTapWindow) {
            if (maucTapCounts[i] != 255) {
                if (maucTapCounts[i] == 0) mafTapTimes[i] = 0.0f;
                ++maucTapCounts[i];
                mafTapTimes[i] += t;
                if (maucTapCounts[i] > kMaxTaps) {
                    // Five taps taking 1.0 s and a sixth of 0.2 s make 1.2 s; one sixth of that is
                    // removed, leaving 1.0 s for five taps, so the rate follows recent tapping.
                    mafTapTimes[i] -= mafTapTimes[i] / float(maucTapCounts[i]);
                    maucTapCounts[i] = kMaxTaps;
                }
            }
        } else if (t > kTapWindow && maucTapCounts[i] != 0) {
            maucTapCounts[i] = 0;
            mafTapTimes[i] = 0.0f;
        }
        if (zeroHold) {
            // A press clears only the hold timer and a release only the release timer. The hold
            // time thus outlives the release, and the minimum-hold test can still read it.
            mafHoldTimers[i] = 0.0f;
        } else if (zeroRelease) {
            mafReleaseTimers[i] = 0.0f;
        }
    }
}

void ComboHelper::Notify(uint32_t message, uint32_t word) const {
    // Notices stay silent until Register has supplied a valid owner.
    if (gpAPILogic == nullptr || mhOwner == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(mhOwner, nullptr, message, &word, sizeof word, EngineStates_e(0xFFFFFFFFu));
}

// ---------------------------------------------------------------------------------------------
// The choice of a move

bool ComboHelper::RewardLocked(const CombatMoveArgs* move) {
    return move->uiReward != 0 && !ChallengeManager::IsRewardOwned(move->uiReward);
}

bool ComboHelper::TryComboMove(ComboHelperBattleData& battle, ComboData& data, const CombatMoveArgs* move, uint32_t flags) {
    // 1.–3.
    if (move == nullptr) return false;
    // The conditions run from here to the input test, and data is written only once all have
    // passed, so a refused move leaves the caller's data as it was.
    if ((flags & kFlag_SkipReward) == 0 && RewardLocked(move)) return false;
    if ((flags & kFlag_InterruptOnly) != 0 && move->uiInterrupt == 0) return false;
    // Setting both interrupt flags rejects every move, since one demands a non-zero uiInterrupt
    // and the other a zero.
    if ((flags & kFlag_NoInterrupt) != 0 && move->uiInterrupt != 0) return false;
    // 4. Enemy classes.
    if (!move->enemyClasses.empty()) {
        bool any = false;
        // Class 0 in the list accepts any enemy; an empty list skips this test.
        for (uint32_t c : move->enemyClasses) any = any || c == 0 || c == battle.uiEnemyClass;
        if (!any) return false;
    }
    // 5. Direction and height.
    const uint32_t dir = move->uiDirectionType;
    // Type 0 fits any direction, 1 to 4 must match exactly, 5 takes any non-zero direction, and
    // anything higher never fits.
    const bool dirOk = dir == 0 || (dir <= 4 && dir == battle.uiDirectionType) || (dir == 5 && battle.uiDirectionType != 0);
    const uint32_t height = move->uiHeightType;
    // A situation height of 0 satisfies types 1 to 3; otherwise the two must be equal. A type
    // above 3 refuses the move.
    const bool heightOk = height == 0 || (height <= 3 && (battle.uiHeightType == 0 || battle.uiHeightType == height));
    if (!dirOk || !heightOk) return false;
    // 6. Distance (a maximum of 100 or more is none).
    if (battle.fDistance > move->fMaxDistance && move->fMaxDistance < 100.0f) return false;
    if (move->fMinDistance > battle.fDistance) return false;
    // 7. Forbidden hero flags (a list of flag 0 alone forbids always).
    if (move->heroForbidden.bAny && ((move->heroForbidden.uiBits & battle.uiHeroFlags) != 0 || move->heroForbidden.uiBits == 1))
        return false;
    // 8. Required hero flags (flag 0 stands for any).
    if (move->heroRequired.bAny && (move->heroRequired.uiBits & battle.uiHeroFlags) == 0 && move->heroRequired.uiBits != 1)
        return false;
    // 9. Required enemy flags, waived for a target reporting none when the move says so.
    if (!(battle.uiEnemyFlags == 0 && move->uiEnemyWaiver != 0) && move->enemyRequired.bAny &&
        (move->enemyRequired.uiBits & battle.uiEnemyFlags) == 0 && !move->enemyRequired.bHasZero)
        return false;
    // 10. Cooldown.
    if (move->uiCooldown != 0 && CooldownManager::GetCooldownPercent(move->uiCooldown) != 1.0f) return false;
    // 11. Ability energy.
    if (move->uiCostsEnergy != 0) {
        const uint32_t ability = move->uiAbility;
        // The ability number indexes the tables below, so it is checked against their range first.
        if (ability >= SpecialAbilityManager::kTypeCount) return false;
        if (!(SpecialAbilityManager::smfAbilityLastToggleTime[ability] > SpecialAbilityManager::smfAbilityMinToggleTime)) return false;
        // Ability 0 draws on the first energy bar and all others share the second. The cost is
        // only compared here, not deducted.
        const EnergyHelper& bar = SpecialAbilityManager::smMainAbilityEnergyHelper[ability == 0 ? 0 : 1];
        if (bar.GetCurrent() < SpecialAbilityManager::smuiMainAbilityCost[ability]) return false;
    }
    // 12.–13.
    if ((flags & kFlag_SkipInput) == 0 && !CheckInputRequirements(move)) return false;
    // Success commits to the move: this call also spends the remembered input. The input test
    // stands last because it can post notices, which a move refused for another reason should not
    // do.
    InitNewComboData(data, move);
    return true;
}

bool ComboHelper::CheckNextPossibleComboMove(ComboHelperBattleData& battle, ComboData& data, const CombatMoveArgs* move,
                                             uint32_t flags) {
    // 1. Never in the frame a move started.
    if (muiInputFrame == muiMoveFrame) return false;
    if ((flags & kFlag_SkipInput) == 0 && !CheckComboInput()) return false;
    // 2. The first next move that passes, in list order.
    NextPossibleMove next;
    FillNextPossibleMoves(next, move);
    for (uint32_t i = 0; i < next.uiCount; ++i) {
        const uint32_t node = next.auiNodes[i];
        // Node 0 is the root and cannot be a follower, and 120 or above means none.
        if (node == 0 || node >= kComboNodeCount) continue;
        const CombatMoveArgs* candidate = GetComboMove(node);
        // List order is priority: the first candidate that passes is taken and the rest are not
        // looked at.
        if (candidate != nullptr && TryComboMove(battle, data, candidate, flags)) return true;
    }
    // 3. Every code seen so far is spent.
    muiPendingMask = ~muiPressedMask;
    // After a failed search the gate reopens only when a code is produced again and sets its
    // pending bit, or through a wanted code in the current frame. The free pass for input-free
    // followers ends here too.
    mucAutoFollow = 0;
    return false;
}

bool ComboHelper::CheckCombo(ComboHelperBattleData& battle, ComboData& data, uint32_t flags) {
    // Tests the followers of data's node. On success data is overwritten with the chosen move.
    return CheckNextPossibleComboMove(battle, data, GetComboMove(data.uiNode), flags);
}

bool ComboHelper::TryForceCombo(ComboHelperBattleData& battle, ComboData& data, bool alsoLocked) {
    // Unlike CheckCombo, this tries the move at data's own node. Skipping the input, and
    // optionally the reward, still leaves distance, flags, cooldown and energy to be met.
    return TryComboMove(battle, data, GetComboMove(data.uiNode), alsoLocked ? kFlag_SkipInput | kFlag_SkipReward : kFlag_SkipInput);
}

bool ComboHelper::StateSatisfied(uint32_t input, uint32_t state) const {
    if (CheckCurrentInputState(input, state)) return true;
    if (input == 0 || input >= kInputCount) return false;
    const uint32_t mask = ToFlags(state) << (3 * input);
    // All of the state's bits must have been seen since the memory was last cleared, though not in
    // the same frame. State 4 has mask 5, so on input 3 both bits of 0xA00 are needed.
    return mask != 0 && (muiPressedMask & mask) == mask;
}

bool ComboHelper::IsRecent(uint32_t input) const {
    // The hold timer counts only while the current code is held, since it keeps its old value
    // after a release.
    return mafReleaseTimers[input] < kRecent || (mafHoldTimers[input] < kRecent && Code(input) == kCode_Held);
}

bool ComboHelper::CheckInputRequirements(const CombatMoveArgs* move) {
    // A move without an input record fails here even if its state would need no button; it can
    // start only through a caller that skips input.
    if (move == nullptr || !move->bHasInput) return false;
    const uint32_t s = move->uiInputState, i1 = move->uiInput1, i2 = move->uiInput2;
    if (i1 >= kInputCount || i2 >= kInputCount) return false;
    const float h = move->fMinHold, l = move->fHoldLimit;
    const float n = float(move->iMashRate);
    const bool stick = move->uiStick != 0;
    // 1.–2. The inputs.
    if (i2 != 0) {
        // With the stick flag the first input only has to satisfy state 2, and the move's own
        // state applies to the second input alone.
        const uint32_t primary = stick ? 2 : s;
        const bool primaryOk = primary != 0 && StateSatisfied(i1, primary) &&
                               (stick || s == 2 || mafReleaseTimers[i1] < kRecent || mafHoldTimers[i1] < kRecent);
        const bool secondaryOk =
            s != 0 && StateSatisfied(i2, s) && (s == 2 || mafReleaseTimers[i2] < kRecent || mafHoldTimers[i2] < kRecent);
        if (!primaryOk && !secondaryOk) return false;
        // One satisfied input is enough if the other was touched within the last 0.1 s, which
        // forgives two buttons not pressed in the same frame.
        if (primaryOk != secondaryOk && !IsRecent(primaryOk ? i2 : i1)) return false;
        if (stick && std::fabs(InputValue(i1)) < kStickDead) return false;
    } else if (s == 0 || !StateSatisfied(i1, s)) {
        return false;
    }
    // 3. Mash.
    if (s == 6) {
        // State 6 is satisfied from two taps on, but the move needs the full five and the demanded
        // rate. With a rate of 6, five taps in 0.8 s pass at 6.25 and five in 1.0 s fail at 5.
        if (maucTapCounts[i1] < kMaxTaps || GetTapRate(i1) < n) return false;
        if (i2 != 0 && GetTapRate(i2) < n) return false;
    }
    // 4. Minimum hold, for the states that hold.
    if (h != 0.0f && s >= 2 && s <= 5) {
        if (mafHoldTimers[i1] < h) {
            // The charge notice goes out once per hold, and only after 0.1 s, so a short tap does
            // not announce a charge. The move itself is still refused until the minimum hold is
            // reached.
            if (maucChargeNotice[i1] == 0 && mafHoldTimers[i1] > kRecent && IsHeld(i1)) {
                maucChargeNotice[i1] = 1;
                Notify(kMsg_ComboChargeStarted, move->uiNode);
            }
            return false;
        }
        if (i2 != 0 && mafHoldTimers[i2] < h) return false;
    }
    // 5. Hold and release.
    if (s == 2 || s == 5) {
        if (l != 0.0f) {
            // A limit ends the wait by itself. With a limit of 1.5 s and a minimum of 0.5 s,
            // letting go at 0.8 s passes, holding on at 0.8 s is refused, and reaching 1.5 s
            // passes while still held.
            if (IsHeld(i1) && mafHoldTimers[i1] < l) return false;
        } else if (IsHeld(i1)) {
            // Without a limit the move waits for the release, and the hold is announced once
            // meanwhile.
            if (maucHoldNotice[i1] == 0) {
                maucHoldNotice[i1] = 1;
                Notify(kMsg_ComboHoldStarted, move->uiNode);
            }
            return false;
        }
    }
    // 6.
    if (maucChargeNotice[i1] != 0 || maucHoldNotice[i1] != 0 || maucReleasedNotice[i1] != 0) {
        // Completion is posted only if a charge or hold was announced, counting one that ended
        // with this frame's release.
        Notify(kMsg_ComboHoldCompleted, move->uiNode);
    }
    maucChargeNotice[i1] = 0, maucHoldNotice[i1] = 0, maucReleasedNotice[i1] = 0;
    return true;
}

bool ComboHelper::CheckComboInterruptTrigger(ComboData& data) {
    const CombatMoveArgs* current = GetComboMove(data.uiNode);
    // This answers whether an interrupt is due and starts nothing, though the input test may post
    // notices. It also runs the frame's input update if no one has yet.
    if (current == nullptr || !CheckComboInput()) return false;
    NextPossibleMove next;
    FillNextPossibleMoves(next, current);
    for (uint32_t i = 0; i < next.uiCount; ++i) {
        const uint32_t node = next.auiNodes[i];
        if (node == 0 || node >= kComboNodeCount) continue;
        const CombatMoveArgs* candidate = GetComboMove(node);
        if (candidate == nullptr || candidate->uiInterrupt == 0) continue;
        // For the first 0.1 s of a move, and at the root, priority is ignored. After that it must
        // be strictly higher: at 0.2 s a candidate of priority 3 cannot interrupt a move of
        // priority 3.
        if (mfMoveTimer > kRecent && data.uiNode != 0 && candidate->iInterruptPriority <= current->iInterruptPriority) continue;
        if (RewardLocked(candidate)) continue;
        const uint32_t i1 = candidate->uiInput1, i2 = candidate->uiInput2;
        if (i1 >= kInputCount || i2 >= kInputCount) continue;
        // Remembered codes alone are not enough for an interrupt; one of its inputs must have a
        // timer under 0.1 s.
        const bool active = mafReleaseTimers[i1] < kRecent || mafHoldTimers[i1] < kRecent ||
                            (i2 != 0 && (mafReleaseTimers[i2] < kRecent || mafHoldTimers[i2] < kRecent));
        if (active && CheckInputRequirements(candidate)) return true;
    }
    return false;
}

float ComboHelper::GetOptimalTargetingRange(const ComboData& data) {
    NextPossibleMove next;
    FillNextPossibleMoves(next, GetComboMove(data.uiNode));
    // A move without followers is judged by the root's, since the next move would start from
    // there.
    if (next.uiCount == 0) FillNextPossibleMoves(next, GetComboMove(0));
    if (next.uiCount == 0) return FLT_MAX;
    float best = 0.0f;
    for (uint32_t i = 0; i < next.uiCount; ++i) {
        const CombatMoveArgs* move = GetComboMove(next.auiNodes[i]);
        if (move != nullptr && move->fOptimalRange > best) best = move->fOptimalRange;
    }
    // FLT_MAX means no list was found at all, while 0 means no follower names a range. An infinite
    // range is brought down to FLT_MAX.
    return best < FLT_MAX ? best : FLT_MAX;
}

void ComboHelper::ZeroTimers() {
    // Tap counts and tap times are not reset, so mashing carries over from one move to the next.
    for (uint32_t i = 0; i < kInputCount; ++i) {
        mafHoldTimers[i] = 0.0f, mafReleaseTimers[i] = 0.0f;
        maucChargeNotice[i] = 0, maucHoldNotice[i] = 0, maucReleasedNotice[i] = 0;
    }
}

void ComboHelper::ClearMnemonics(bool timersToo, bool currentWordToo) {
    muiPressedMask = 0;
    // All ones means nothing is spent yet; a zero bit would mark a code that a failed search has
    // already used.
    muiPendingMask = 0xFFFFFFFFu;
    if (currentWordToo) muiCurrentInput = 0;
    if (timersToo) ZeroTimers();
}

void ComboHelper::InitNewComboData(ComboData& data, const CombatMoveArgs* move) {
    // Starting from a fresh structure keeps the last move's pick and hits from leaking into this
    // one. A null move stops after this and leaves the input memory alone.
    data = ComboData{};
    data.Init(move);
    if (move == nullptr) return;
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    // The game's hit record has one flag word and carries the combat node in its tag word (the
    // word the victim's answer sends back).
    CopyHit(data.hit, move->hit);
    data.hit.hAttacker = self;
    data.hit.uiTagValue = move->uiNode;
    CopyHit(data.hit2, move->hit2);
    data.hit2.hAttacker = self;
    data.hit2.uiTagValue = move->uiNode;
    for (uint32_t i = 0; i < 3; ++i) data.afExtra[i] = move->afHit2Extra[i];
    data.uiExtraWord = move->uiHit2ExtraWord;
    if (move->uiFinisher != 0) {
        // Set after CopyHit, which overwrites the flags, and on both hits so that either one marks
        // the finisher.
        data.hit.uiFlags |= 0x400u;
        data.hit2.uiFlags |= 0x400u;
    }
    // CheckNextPossibleComboMove refuses while these two frames are equal, and it compares them
    // before updating input itself. After a start, some other CheckComboInput call, such as the
    // one in CheckComboInterruptTrigger, must advance muiInputFrame first.
    muiMoveFrame = muiInputFrame;
    muiPressedMask = 0;
    muiPendingMask = 0xFFFFFFFFu;
    // Keeping the timers lets a button held through this move count its whole hold towards the
    // next one.
    if (!move->bKeepTimers) ZeroTimers();
    mucAutoFollow = move->uiNode < kComboNodeCount ? maucAutoFollow[move->uiNode] : 0;
    mfMoveTimer = 0.0f;
}
