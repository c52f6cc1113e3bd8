// Bounded reading of moveset and node-list blocks into native move records.
#include "GameAssets/GameLogic/BaseHero/Helper/CombatMoveArgs.h"

#include <cstring>

namespace {

constexpr uint32_t kHeaderBytes = 12;

// A record inside a block: its fields are read within the record, while references and lists
// may point anywhere inside the block. Every read past either end answers the fallback.
class RecordView {
public:
    RecordView() = default;
    RecordView(const uint8_t* block, uint32_t blockSize, uint32_t at) : mpBlock(block), muiBlockSize(blockSize), muiAt(at) {
        if (mpBlock == nullptr || uint64_t(at) + kHeaderBytes > blockSize) {
            mpBlock = nullptr;
            return;
        }
        uint32_t size = 0;
        std::memcpy(&size, mpBlock + at, 4);
        // A record shorter than its header is absent; one longer than the block is cut.
        if (size < kHeaderBytes) {
            mpBlock = nullptr;
            return;
        }
        muiSize = uint64_t(at) + size > blockSize ? blockSize - at : size;
    }
    // An element of a record list: `size` bytes from `at` (the list's stride).
    RecordView(const uint8_t* block, uint32_t blockSize, uint32_t at, uint32_t size)
        : mpBlock(block), muiBlockSize(blockSize), muiAt(at), muiSize(size) {
        if (mpBlock == nullptr || size < kHeaderBytes || uint64_t(at) + size > blockSize) mpBlock = nullptr, muiSize = 0;
    }
    bool Valid() const { return mpBlock != nullptr; }
    uint32_t At() const { return muiAt; }
    uint32_t Size() const { return muiSize; }
    const uint8_t* Data() const { return mpBlock != nullptr ? mpBlock + muiAt : nullptr; }

    uint32_t U32(uint32_t offset, uint32_t fallback = 0) const {
        if (!Valid() || uint64_t(offset) + 4 > muiSize) return fallback;
        uint32_t v;
        std::memcpy(&v, mpBlock + muiAt + offset, 4);
        return v;
    }
    float F32(uint32_t offset, float fallback = 0.0f) const {
        if (!Valid() || uint64_t(offset) + 4 > muiSize) return fallback;
        float v;
        std::memcpy(&v, mpBlock + muiAt + offset, 4);
        return v;
    }
    // The sub-record a 16-bit self-relative reference at `offset` names (invalid when 0 or
    // outside the block).
    RecordView Ref(uint32_t offset) const {
        if (!Valid() || uint64_t(offset) + 2 > muiSize) return {};
        uint16_t rel = 0;
        std::memcpy(&rel, mpBlock + muiAt + offset, 2);
        if (rel == 0) return {};
        return RecordView(mpBlock, muiBlockSize, muiAt + offset + rel);
    }
    // A list header at `offset`: the table's position in the block and its count, cut to the
    // entries of `stride` bytes that fit in the block.
    bool List(uint32_t offset, uint32_t stride, uint32_t* table, uint32_t* count) const {
        *table = 0, *count = 0;
        if (!Valid() || uint64_t(offset) + 4 > muiSize || stride == 0) return false;
        uint16_t rel = 0, n = 0;
        std::memcpy(&rel, mpBlock + muiAt + offset, 2);
        std::memcpy(&n, mpBlock + muiAt + offset + 2, 2);
        if (n == 0) return false;
        const uint64_t start = uint64_t(muiAt) + offset + rel;
        if (start >= muiBlockSize) return false;
        const uint64_t fit = (muiBlockSize - start) / stride;
        *table = uint32_t(start);
        *count = uint32_t(n < fit ? n : fit);
        return *count != 0;
    }
    // A list of 32-bit numbers.
    std::vector<uint32_t> Numbers(uint32_t offset) const {
        uint32_t table = 0, count = 0;
        std::vector<uint32_t> out;
        if (!List(offset, 4, &table, &count)) return out;
        out.resize(count);
        std::memcpy(out.data(), mpBlock + table, size_t(count) * 4);
        return out;
    }
    // A list of records, the stride being the size word of the first one: each element's view.
    std::vector<RecordView> Records(uint32_t offset) const {
        std::vector<RecordView> out;
        uint32_t table = 0, count = 0;
        if (!List(offset, kHeaderBytes, &table, &count)) return out;
        uint32_t stride = 0;
        std::memcpy(&stride, mpBlock + table, 4);
        if (stride < kHeaderBytes) return out;
        const uint64_t fit = (muiBlockSize - table) / stride;
        if (count > fit) count = uint32_t(fit);
        out.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            RecordView element(mpBlock, muiBlockSize, table + i * stride, stride);
            if (element.Valid()) out.push_back(element);
        }
        return out;
    }

private:
    const uint8_t* mpBlock = nullptr;
    uint32_t muiBlockSize = 0;
    uint32_t muiAt = 0;
    uint32_t muiSize = 0;
};

RecordView BlockView(const void* block) {
    if (block == nullptr) return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    uint32_t size = 0;
    std::memcpy(&size, bytes, 4);
    return RecordView(bytes, size, 0);
}

CombatFlagList ReadFlags(const RecordView& r, uint32_t offset) {
    CombatFlagList list;
    for (uint32_t bit : r.Numbers(offset)) {
        list.bAny = true;
        if (bit == 0) list.bHasZero = true;
        if (bit < 32) list.uiBits |= 1u << bit;
    }
    return list;
}

CombatHitDef ReadHit(const RecordView& h) {
    CombatHitDef d;
    if (!h.Valid()) return d;
    d.uiType = h.U32(12, d.uiType);
    d.uiSecond = h.U32(16, d.uiSecond);
    d.fForce = h.F32(20, d.fForce);
    d.uiThird = h.U32(24, d.uiThird);
    d.uiFlags = h.U32(28, d.uiFlags);
    return d;
}

CombatMoveArgs ReadMove(const RecordView& r) {
    CombatMoveArgs m;
    m.pRecord = r.Data();
    m.uiRecordSize = r.Size();
    m.uiInitKind = r.U32(12);
    m.uiDirectionType = r.U32(28);
    m.enemyClasses = r.Numbers(32);
    m.heroRequired = ReadFlags(r, 36);
    m.enemyRequired = ReadFlags(r, 40);
    m.uiReward = r.U32(44);
    m.uiFinisher = r.U32(48);
    m.hit = ReadHit(r.Ref(52));
    m.uiCooldown = r.Ref(56).U32(12);
    if (const RecordView in = r.Ref(60); in.Valid()) {
        m.bHasInput = true;
        m.uiInputState = in.U32(12);
        m.uiInput1 = in.U32(16);
        m.uiInput2 = in.U32(20);
        m.fMinHold = in.F32(24);
        m.fHoldLimit = in.F32(28);
        m.iMashRate = int32_t(in.U32(32));
        m.uiStick = in.U32(36);
    }
    if (const RecordView pick = r.Ref(64); pick.Valid()) {
        m.fPickChance = pick.F32(12);
        m.pickCRCs = pick.Numbers(16);
    }
    m.uiInterrupt = r.U32(76);
    m.iInterruptPriority = int32_t(r.U32(80));
    if (const RecordView range = r.Ref(84); range.Valid()) {
        m.fMaxDistance = range.F32(12, 100.0f);
        m.fMinDistance = range.F32(16);
        m.fOptimalRange = range.F32(24);
    }
    if (const RecordView h2 = r.Ref(96); h2.Valid()) {
        m.hit2 = ReadHit(h2);
        for (uint32_t i = 0; i < 3; ++i) m.afHit2Extra[i] = h2.F32(32 + 4 * i);
        m.uiHit2ExtraWord = h2.U32(44);
    }
    if (const RecordView flags = r.Ref(100); flags.Valid()) {
        constexpr uint32_t kFlagFields[6] = {12, 16, 20, 24, 28, 40};
        for (uint32_t i = 0; i < 6; ++i) {
            if (flags.U32(kFlagFields[i]) != 0) m.ucMoveFlags |= uint8_t(1u << i);
        }
        m.bKeepTimers = flags.U32(36) != 0;
    }
    m.heroForbidden = ReadFlags(r, 108);
    for (const RecordView& entry : r.Records(112)) {
        CombatNextMove next;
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
    m.uiNode = r.U32(144, 120);
    return m;
}

}  // namespace

bool ComboMoveset::Load(const void* block) {
    mMoves.clear();
    const RecordView view = BlockView(block);
    if (!view.Valid()) return false;
    for (const RecordView& r : view.Records(12)) mMoves.push_back(ReadMove(r));
    return true;
}

std::vector<uint32_t> ReadComboNodeList(const void* block) { return BlockView(block).Numbers(12); }
