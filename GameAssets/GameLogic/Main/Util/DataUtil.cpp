// Bounded reads of level data and header-tagged memory blocks.
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <limits>

#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Platform/Os/Log.h"

namespace DataUtil {

namespace {

// Reads little-endian values out of bounded memory, hands out memory blocks with a hidden header,
// and reads parameter blocks with defaults. The read functions take a position and an end and
// return the next position, or null when the data is too short. MemAlloc and MemFree share an
// eight-byte header in front of the caller's memory. ParamFields checks that a field lies within
// the block's stated size, then passes ranged reads to ParamCheck, which substitutes the default
// and logs a bad value without repeating it at each read.
constexpr uint32_t kHeaderSize = 8;

// Compares the bytes left instead of forming p + size, which could pass the end of memory for a
// large size. A null position fails, so a chain of reads can be checked once at its end.
bool Fits(const uint8_t* p, const uint8_t* end, uint32_t size) {
    return p != nullptr && end != nullptr && p <= end && uint64_t(end - p) >= size;
}

// Built byte by byte, so the data needs no alignment and the result does not depend on the host's
// byte order.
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
    // Copies the bit pattern; a failed read leaves out untouched.
    if (next != nullptr) std::memcpy(&out, &bits, sizeof out);
    return next;
}

const uint8_t* ReadVector(const uint8_t* p, const uint8_t* end, BUVector3& out) {
    // Checks all 12 bytes first, so the three reads below cannot fail and out is never half
    // written.
    if (!Fits(p, end, 12)) return nullptr;
    float v[3];
    for (int i = 0; i < 3; ++i) p = ReadFloat(p, end, v[i]);
    out = BUVector3(v[0], v[1], v[2]);
    return p;
}

const uint8_t* ReadTaggedBlock(const uint8_t* p, const uint8_t* end, TaggedBlock& out) {
    if (!Fits(p, end, kHeaderSize)) return nullptr;
    const uint32_t size = Le32(p + 4);
    // The stored size includes the header, so less than 8 would make the body size wrap around,
    // and a size of 0 would keep a caller's loop on the same block. A size of 20 gives a body of
    // 12 bytes and a next position of p + 20.
    if (size < kHeaderSize || !Fits(p, end, size)) return nullptr;
    out.uiTag = Le32(p);
    out.pBody = p + kHeaderSize;
    out.uiBodySize = size - kHeaderSize;
    return p + size;
}

void* MemAlloc(uint32_t size, MemAllocType_e type) {
    // The second test keeps size + 8 from wrapping to a tiny allocation.
    if (gpAPIUtil == nullptr || size > 0xFFFFFFFFu - kHeaderSize) return nullptr;
    const uint32_t whole = size + kHeaderSize;
    uint32_t header[2] = {type, whole};
    uint8_t* block = nullptr;
    if (type != kMemAlloc_WorkBuffer) {
        const uint32_t handle = gpAPIUtil->MemoryAlloc(whole);
        block = handle != 0 ? static_cast<uint8_t*>(gpAPIUtil->MemoryGetData(handle)) : nullptr;
        // The second header word depends on the type: the memory handle here, the whole size for a
        // work buffer. MemFree needs exactly that to release the block.
        header[1] = handle;
    } else {
        block = static_cast<uint8_t*>(gpAPIUtil->GetWorkBuffer(whole));
    }
    if (block == nullptr) return nullptr;
    std::memcpy(block, header, sizeof header);
    return block + kHeaderSize;
}

// Accepts only pointers returned by MemAlloc, as it reads the eight bytes in front. The low byte
// of the first word picks the release call.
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

namespace ParamCheck {

namespace {

struct Told {
    const void* pBlock;
    uint32_t uiOffset;
};
Told sTold[16] = {};
uint32_t suiNext = 0;
// Guards both the table and suiNext, which must change together.
std::mutex sToldLock;

// True the first time a block's field is told: the recent ones are remembered, so a field read
// every frame is not told every frame.
bool FirstTime(const void* block, uint32_t offset) {
    const std::lock_guard<std::mutex> hold(sToldLock);
    for (const Told& t : sTold) {
        if (t.pBlock == block && t.uiOffset == offset) return false;
    }
    // Overwrites the oldest entry, so a field pushed out by 16 newer ones is logged again when
    // next read.
    sTold[suiNext] = {block, offset};
    suiNext = (suiNext + 1) % 16;
    return true;
}

}  // namespace

const char* ClassOf(const void* block, const char* className) {
    if (className != nullptr) return className;
    if (gpAPILogic == nullptr) return "(no class)";
    const char* running = gpAPILogic->GetClassName(kGameObjHandle_Self, nullptr);
    if (running == nullptr) return "(no class)";
    // The running class is named outright only if the block is its own init arguments; any other
    // block is described as merely read by it.
    if (gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr) == block) return running;
    // One buffer per thread: the text holds until the next such call on the same thread, so use it
    // at once.
    thread_local char tName[96];
    std::snprintf(tName, sizeof tName, "(a block read by %s)", running);
    return tName;
}

// Both limits are included. With a range of 0 to 10 and a default of 5, 10 is kept, while 12 or a
// NaN gives 5. The default itself is not checked against the range.
float F32(const void* block, const char* className, uint32_t offset, float v, float fallback, float low, float high) {
    const bool finite = std::isfinite(v);
    if (finite && v >= low && v <= high) return v;
    if (FirstTime(block, offset)) {
        if (!finite) {
            VK_LOG("logic", "class %s: parameter block field 0x%X is %g, not a finite number: its default %g is used",
                   ClassOf(block, className), offset, double(v), double(fallback));
        } else {
            VK_LOG("logic", "class %s: parameter block field 0x%X is %g, outside %g..%g: its default %g is used",
                   ClassOf(block, className), offset, double(v), double(low), double(high), double(fallback));
        }
    }
    return fallback;
}

uint32_t U32(const void* block, const char* className, uint32_t offset, uint32_t v, uint32_t fallback, uint32_t low,
             uint32_t high) {
    if (v >= low && v <= high) return v;
    if (FirstTime(block, offset)) {
        VK_LOG("logic", "class %s: parameter block field 0x%X is %u, outside %u..%u: its default %u is used",
               ClassOf(block, className), offset, v, low, high, fallback);
    }
    return fallback;
}

void ForgetTold() {
    const std::lock_guard<std::mutex> hold(sToldLock);
    for (Told& t : sTold) t = {nullptr, 0};
    suiNext = 0;
}

}  // namespace ParamCheck

ParamFields::ParamFields(const void* block, const char* className)
    : mpBlock(static_cast<const uint8_t*>(block)), muiSize(0), mszClass(className) {
    // The block's first four bytes are its size, so a non-null block must have at least those
    // readable. A null block keeps size 0 and every read gives its default.
    if (mpBlock != nullptr) std::memcpy(&muiSize, mpBlock, 4);
}

bool ParamFields::Has(uint32_t offset) const {
    // The offset limit keeps offset + 4 from wrapping. In a 16-byte block offset 12 is the last
    // that fits.
    return mpBlock != nullptr && offset <= 0xFFFFFFFBu && offset + 4 <= muiSize;
}

uint32_t ParamFields::U32(uint32_t offset, uint32_t fallback) const {
    if (!Has(offset)) return fallback;
    uint32_t v;
    std::memcpy(&v, mpBlock + offset, 4);
    return v;
}

float ParamFields::F32(uint32_t offset, float fallback) const {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Infinite limits let every finite value through, so only NaN and infinities fall back to the
    // default.
    return F32In(offset, fallback, -kInf, kInf);
}

uint32_t ParamFields::U32In(uint32_t offset, uint32_t fallback, uint32_t low, uint32_t high) const {
    // Tested before the range check, so an absent field returns its default without a log entry
    // even if that default lies outside the range.
    if (!Has(offset)) return fallback;
    return ParamCheck::U32(mpBlock, mszClass, offset, U32(offset, fallback), fallback, low, high);
}

float ParamFields::F32In(uint32_t offset, float fallback, float low, float high) const {
    if (!Has(offset)) return fallback;
    float v;
    std::memcpy(&v, mpBlock + offset, 4);
    return ParamCheck::F32(mpBlock, mszClass, offset, v, fallback, low, high);
}
