// Parameter block storage.
#include "Engine/GameLogic/GLParamBlock.h"

#include <cstring>
#include <new>

#include "Platform/Os/Log.h"

// Each block owns one heap blob whose first four bytes give the blob's total size, so no separate
// length is kept. SetParamBlock swaps the contents by copying, GetSize reads the size back out of
// the blob, and the destructor frees it.
BU_POOLED_CLASS_DEFINE(GLParamBlock, 16);

namespace {

uint32_t ReadSizeWord(const void* data) {
    // Copied out rather than read through a cast pointer, so the data need not be aligned for a
    // uint32_t.
    uint32_t size;
    std::memcpy(&size, data, sizeof(size));
    return size;
}

}  // namespace

GLParamBlock::GLParamBlock() : mpData(nullptr), muiRefCount(0), muiId(kUnshared), mpNext(nullptr) {}

GLParamBlock::~GLParamBlock() { delete[] static_cast<uint8_t*>(mpData); }

void GLParamBlock::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(512, 256);
}

uint32_t GLParamBlock::GetSize() const { return mpData != nullptr ? ReadSizeWord(mpData) : 0; }

bool GLParamBlock::SetParamBlock(const void* data) {
    if (data == nullptr) {
        delete[] static_cast<uint8_t*>(mpData);
        mpData = nullptr;
        return true;
    }
    const uint32_t size = ReadSizeWord(data);
    if (size == 0) return false;
    if (size < sizeof(uint32_t)) {
        VK_LOG("logic", "parameter block: size word %u below 4, refused", size);
        return false;
    }
    if (mpData == nullptr || GetSize() != size) {
        auto* storage = new (std::nothrow) uint8_t[size];
        if (storage == nullptr) {
            VK_LOG("logic", "parameter block: no memory for %u bytes", size);
            return false;
        }
        delete[] static_cast<uint8_t*>(mpData);
        mpData = storage;
    }
    // The source may be this block's own blob: the size then matches, no storage is replaced, and
    // memmove allows the overlap.
    std::memmove(mpData, data, size);
    return true;
}
