// Bounded reads of level data and header-tagged memory blocks.
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "Engine/GameLogic/GLAPIUtil.h"
#include "Platform/Os/Log.h"

namespace DataUtil {

namespace {

constexpr uint32_t kHeaderSize = 8;

bool Fits(const uint8_t* p, const uint8_t* end, uint32_t size) {
    return p != nullptr && end != nullptr && p <= end && uint64_t(end - p) >= size;
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

const uint8_t* ReadInt32(const uint8_t* p, const uint8_t* end, uint32_t& out) {
    if (!Fits(p, end, 4)) return nullptr;
    out = Le32(p);
    return p + 4;
}

const uint8_t* ReadFloat(const uint8_t* p, const uint8_t* end, float& out) {
    uint32_t bits = 0;
    const uint8_t* next = ReadInt32(p, end, bits);
    if (next != nullptr) std::memcpy(&out, &bits, sizeof out);
    return next;
}

const uint8_t* ReadVector(const uint8_t* p, const uint8_t* end, BUVector3& out) {
    if (!Fits(p, end, 12)) return nullptr;
    float v[3];
    for (int i = 0; i < 3; ++i) p = ReadFloat(p, end, v[i]);
    out = BUVector3(v[0], v[1], v[2]);
    return p;
}

const uint8_t* ReadTaggedBlock(const uint8_t* p, const uint8_t* end, TaggedBlock& out) {
    if (!Fits(p, end, kHeaderSize)) return nullptr;
    const uint32_t size = Le32(p + 4);
    if (size < kHeaderSize || !Fits(p, end, size)) return nullptr;
    out.uiTag = Le32(p);
    out.pBody = p + kHeaderSize;
    out.uiBodySize = size - kHeaderSize;
    return p + size;
}

void* MemAlloc(uint32_t size, MemAllocType_e type) {
    if (gpAPIUtil == nullptr || size > 0xFFFFFFFFu - kHeaderSize) return nullptr;
    const uint32_t whole = size + kHeaderSize;
    uint32_t header[2] = {type, whole};
    uint8_t* block = nullptr;
    if (type != kMemAlloc_WorkBuffer) {
        const uint32_t handle = gpAPIUtil->MemoryAlloc(whole);
        block = handle != 0 ? static_cast<uint8_t*>(gpAPIUtil->MemoryGetData(handle)) : nullptr;
        header[1] = handle;
    } else {
        block = static_cast<uint8_t*>(gpAPIUtil->GetWorkBuffer(whole));
    }
    if (block == nullptr) return nullptr;
    std::memcpy(block, header, sizeof header);
    return block + kHeaderSize;
}

void MemFree(void* memory) {
    if (memory == nullptr || gpAPIUtil == nullptr) return;
    uint8_t* block = static_cast<uint8_t*>(memory) - kHeaderSize;
    uint32_t header[2];
    std::memcpy(header, block, sizeof header);
    if ((header[0] & 0xFFu) != 0) {
        gpAPIUtil->MemoryFree(header[1]);
    } else {
        gpAPIUtil->FreeWorkBuffer(header[1], block);
    }
}

}  // namespace DataUtil

ParamFields::ParamFields(const void* block) : mpBlock(static_cast<const uint8_t*>(block)), muiSize(0) {
    if (mpBlock != nullptr) std::memcpy(&muiSize, mpBlock, 4);
}

bool ParamFields::Has(uint32_t offset) const {
    return mpBlock != nullptr && offset <= 0xFFFFFFFBu && offset + 4 <= muiSize;
}

uint32_t ParamFields::U32(uint32_t offset, uint32_t fallback) const {
    if (!Has(offset)) return fallback;
    uint32_t v;
    std::memcpy(&v, mpBlock + offset, 4);
    return v;
}

namespace {

// A float field that is not a number (NaN, infinite) is named once per block and field: the
// recent ones are remembered, so a field read every frame is not told every frame.
void ReportNonFiniteField(const uint8_t* block, uint32_t offset, float value, float fallback) {
    struct Told {
        const uint8_t* pBlock;
        uint32_t uiOffset;
    };
    static Told sTold[16] = {};
    static uint32_t suiNext = 0;
    static std::mutex sLock;
    const std::lock_guard<std::mutex> hold(sLock);
    for (const Told& t : sTold) {
        if (t.pBlock == block && t.uiOffset == offset) return;
    }
    sTold[suiNext] = {block, offset};
    suiNext = (suiNext + 1) % 16;
    VK_LOG("logic", "parameter block field 0x%X is %g, not a finite number: its default %g is used", offset,
           double(value), double(fallback));
}

}  // namespace

float ParamFields::F32(uint32_t offset, float fallback) const {
    if (!Has(offset)) return fallback;
    float v;
    std::memcpy(&v, mpBlock + offset, 4);
    if (std::isfinite(v)) return v;
    ReportNonFiniteField(mpBlock, offset, v, fallback);
    return fallback;
}
