// Bounded reading of moveset and node-list blocks into native move records.
#include "GameAssets/GameLogic/BaseHero/Helper/CombatMoveArgs.h"

#include <cmath>
#include <cstring>

#include "GameAssets/GameLogic/BaseHero/Helper/ParamRecordView.h"

namespace {

using paramrecord::RecordView;
using paramrecord::BlockView;

// An empty list leaves the three fields at their defaults, which the move tests take as no
// condition at all. An entry of 32 or more still sets bAny but adds no bit, so a list {40} counts
// as present and matches no flag.
CombatFlagList ReadFlags(const RecordView& r, uint32_t offset) {
    CombatFlagList list;
    for (uint32_t bit : r.Numbers(offset)) {
        list.bAny = true;
        if (bit == 0) list.bHasZero = true;
        // The entries {0, 3} give uiBits 9 with bHasZero set. The hero flag tests compare uiBits
        // with 1 and so see the special zero only when no other bit is set, while the enemy test
        // reads bHasZero and accepts a zero beside other entries.
        if (bit < 32) list.uiBits |= 1u << bit;
    }
    return list;
}

// Each read passes the field's current value as its fallback, so a record that ends early keeps
// the CombatHitDef defaults from there on, and an invalid view returns them all.
CombatHitDef ReadHit(const RecordView& h) {
    CombatHitDef d;
    if (!h.Valid()) return d;
    d.uiType = h.U32(12, d.uiType);
    d.uiSecond = h.U32(16, d.uiSecond);
    d.fForce = h.F32(20, d.fForce);
    d.uiThird = h.U32(24, d.uiThird);
    d.uiFlags = h.U32(28, d.uiFlags);
    // The four freeze floats fill bytes 12 to 27, so a record under 28 bytes is treated as having
    // no freeze frame rather than a partly filled one.
    if (const RecordView freeze = h.Ref(32); freeze.Valid() && freeze.Size() >= 28) {
        d.bFreeze = true;
        for (uint32_t i = 0; i < 4; ++i) {
            const float f = freeze.F32(12 + 4 * i);
            // A NaN or infinity in the data becomes 0 here and goes no further.
            d.afFreezeFields[i] = std::isfinite(f) ? f : 0.0f;
        }
    }
    return d;
}

CombatMoveArgs ReadMove(const RecordView& r) {
    CombatMoveArgs m;
    // The record and block pointers are borrowed from the loaded block, which must outlive the
    // move. The lists and sub-records read below are native copies.
    m.pRecord = r.Data();
    m.uiRecordSize = r.Size();
    m.pBlock = r.Block();
    m.uiBlockSize = r.BlockSize();
    m.uiInitKind = r.U32(12);
    m.uiDirectionType = r.U32(28);
    m.enemyClasses = r.Numbers(32);
    m.heroRequired = ReadFlags(r, 36);
    m.enemyRequired = ReadFlags(r, 40);
    m.uiReward = r.U32(44);
    m.uiFinisher = r.U32(48);
    m.hit = ReadHit(r.Ref(52));
    if (const RecordView cooldown = r.Ref(56); cooldown.Valid()) {
        m.uiCooldown = cooldown.U32(12);
        m.fCooldownDuration = cooldown.F32(16);
        m.uiCooldownTrigger = cooldown.U32(20, 1);
    }
    if (const RecordView in = r.Ref(60); in.Valid()) {
        m.bHasInput = true;
        m.uiInputState = in.U32(12);
        m.uiInput1 = in.U32(16);
        m.uiInput2 = in.U32(20);
        m.fMinHold = in.F32(24);
        m.fHoldLimit = in.F32(28);
        m.iMashRate = int32_t(in.U32(32));
        m.uiStick = in.U32(36);
        for (uint32_t i = 0; i < 3; ++i) {
            // The count sits in the upper 16 bits, so a zero there means an empty list and the
            // offset stays 0. The size test covers the whole header: a 48-byte record can hold the
            // fields at 40 and 44, but the one at 48 would end at 52 and is left out.
            const uint32_t field = 40 + 4 * i;
            // A list header is a u16 self-relative offset and a u16 count.
            if (field + 4 <= in.Size() && (in.U32(field) >> 16) != 0) m.auiInputActions[i] = in.At() + field;
        }
    }
    if (const RecordView pick = r.Ref(64); pick.Valid()) {
        m.fPickChance = pick.F32(12);
        m.pickCRCs = pick.Numbers(16);
        m.uiCameraStartMode = pick.U32(20);
        m.fCameraValue = pick.F32(24);
    }
    m.uiInterrupt = r.U32(76);
    m.iInterruptPriority = int32_t(r.U32(80));
    if (const RecordView range = r.Ref(84); range.Valid()) {
        // The fallback of 100 matters: TryComboMove applies a maximum only when it is below 100.
        m.fMaxDistance = range.F32(12, 100.0f);
        m.fMinDistance = range.F32(16);
        m.fOptimalRange = range.F32(24);
        m.fLookAtRange = range.F32(20);
        m.fConnectOffset = range.F32(28);
    }
    // One record feeds both hit2 and the area, so some bytes are read twice: offset 36 is both
    // afHit2Extra[1] and the radius at 0x24.
    if (const RecordView h2 = r.Ref(96); h2.Valid()) {
        m.hit2 = ReadHit(h2);
        for (uint32_t i = 0; i < 3; ++i) m.afHit2Extra[i] = h2.F32(32 + 4 * i);
        m.uiHit2ExtraWord = h2.U32(44);
        CombatAreaDef& a = m.area;
        a.bPresent = true;
        for (uint32_t i = 0; i < 5; ++i) a.auiWords[i] = h2.U32(12 + 4 * i);
        // A value that is present but not finite gets the same fallback as a missing one, so a NaN
        // half-angle reads as 180, no limit.
        const auto finite = [&h2](uint32_t offset, float fallback) {
            const float v = h2.F32(offset, fallback);
            return std::isfinite(v) ? v : fallback;
        };
        a.fRadius = finite(0x24, 0.0f);
        a.fHorizontalHalfAngle = finite(0x34, 180.0f);
        a.fVerticalHalfAngle = finite(0x38, 180.0f);
        a.fUpper = finite(0x3C, 0.0f);
        a.fLower = finite(0x40, 0.0f);
        a.bKeepUpright = h2.U32(0x44) != 0;
        a.fForwardOffset = finite(0x48, 0.0f);
        a.fUpOffset = finite(0x4C, 0.0f);
        a.uiSourceKind = h2.U32(0x50);
        a.uiValue = h2.U32(0x54);
        a.uiSourceCRC = h2.U32(0x58, 0xFFFFFFFFu);
    }
    if (const RecordView flags = r.Ref(100); flags.Valid()) {
        constexpr uint32_t kFlagFields[6] = {12, 16, 20, 24, 28, 40};
        for (uint32_t i = 0; i < 6; ++i) {
            // Bit i stands for the i-th entry of kFlagFields, not for its offset: a non-zero word
            // at 40 sets bit 5, value 32. The word at 36 lies between them but goes to
            // bKeepTimers.
            if (flags.U32(kFlagFields[i]) != 0) m.ucMoveFlags |= uint8_t(1u << i);
        }
        m.bKeepTimers = flags.U32(36) != 0;
    }
    m.heroForbidden = ReadFlags(r, 108);
    for (const RecordView& entry : r.Records(112)) {
        CombatNextMove next;
        // A missing node reads as 120, outside the graph, so such an entry leads nowhere unless
        // its group supplies nodes.
        next.uiNode = entry.U32(12, 120);
        if (const RecordView group = entry.Ref(16); group.Valid()) {
            next.uiGroupSlot = group.U32(12);
            next.uiGroupCRC = group.U32(16, 0xFFFFFFFFu);
        }
        m.nextMoves.push_back(next);
    }
    m.uiHeightType = r.U32(132);
    if (const RecordView cost = r.Ref(136); cost.Valid()) {
        m.uiCostsEnergy = cost.U32(12);
        m.uiAbility = cost.U32(16);
    }
    m.uiEnemyWaiver = r.U32(140);
    // The fallback of 120 makes InitAvailableComboList pass over a move without a node.
    m.uiNode = r.U32(144, 120);
    m.uiShakeIndex = r.U32(16, 0xFFFFFFFFu);
    m.uiKeep = r.U32(116);
    m.uiDropTarget = r.U32(120);
    m.targetFlags = ReadFlags(r, 124);
    m.uiPreferredTarget = r.U32(128);
    if (const RecordView seq = r.Ref(88); seq.Valid()) {
        // Phases 0, 1, 2, 3 at 12, 16, 24, 20.
        constexpr uint32_t kPhaseOffsets[4] = {12, 16, 24, 20};
        for (uint32_t p = 0; p < 4; ++p) m.auiSequenceCRC[p] = seq.U32(kPhaseOffsets[p], 0xFFFFFFFFu);
    }
    for (const RecordView& entry : r.Records(92)) {
        CombatPairedEntry e;
        e.uiBytes = entry.Size();
        // A short entry is still pushed, with default args, so that the entries after it keep
        // their index in the list.
        e.bWhole = e.uiBytes >= PairedAnimationSequenceArgs::kRecordBytes;
        if (e.bWhole) e.args = PairedAnimationSequenceArgs::FromView(entry);
        m.paired.push_back(e);
    }
    return m;
}

}  // namespace

// The old moves go first, so a failed load leaves the set empty instead of stale. Pointers into
// Moves() taken before the call are no longer valid afterwards.
bool ComboMoveset::Load(const void* block) {
    mMoves.clear();
    const RecordView view = BlockView(block);
    if (!view.Valid()) return false;
    for (const RecordView& r : view.Records(12)) mMoves.push_back(ReadMove(r));
    return true;
}

std::vector<uint32_t> ReadComboNodeList(const void* block) { return BlockView(block).Numbers(12); }
