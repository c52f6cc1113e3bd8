// CRC-32: the table builder and the byte-at-a-time hash.
#include "BaseUtils/BUCrc.h"

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;

constexpr uint32_t Reflect(uint32_t v, int bits) {
    uint32_t r = 0;
    for (int b = 0; b < bits; ++b) {
        if (v & (1u << b)) r |= 1u << (bits - 1 - b);
    }
    return r;
}

constexpr uint32_t Entry(uint32_t i) {
    uint32_t v = Reflect(i, 8) << 24;
    for (int k = 0; k < 8; ++k) v = (v & 0x80000000u) ? (v << 1) ^ kPolynomial : (v << 1);
    return Reflect(v, 32);
}

struct Table {
    uint32_t v[256];
};

constexpr Table MakeTable() {
    Table t{};
    for (uint32_t i = 0; i < 256; ++i) t.v[i] = Entry(i);
    return t;
}

constexpr Table kTable = MakeTable();
static_assert(kTable.v[1] == 0x77073096u && kTable.v[128] == 0xEDB88320u, "CRC-32 table");

}  // namespace

uint32_t gpuiCrc32_table[256] = {
#define E(i) kTable.v[i], kTable.v[i + 1], kTable.v[i + 2], kTable.v[i + 3]
#define E16(i) E(i), E(i + 4), E(i + 8), E(i + 12)
    E16(0),   E16(16),  E16(32),  E16(48),  E16(64),  E16(80),  E16(96),  E16(112),
    E16(128), E16(144), E16(160), E16(176), E16(192), E16(208), E16(224), E16(240),
#undef E16
#undef E
};

void BUCrcInitTable32(uint32_t* table) {
    for (uint32_t i = 0; i < 256; ++i) table[i] = Entry(i);
}

void BUCrcInitTable() { BUCrcInitTable32(gpuiCrc32_table); }

uint32_t BUCRCGenerate(const char* text) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        crc = gpuiCrc32_table[(crc ^ *p) & 0xFFu] ^ (crc >> 8);
    }
    return ~crc;
}

uint32_t BUCRCGenerate(const void* data, uint32_t len) {
    uint32_t crc = 0xFFFFFFFFu;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (uint32_t i = 0; i < len; ++i) crc = gpuiCrc32_table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}
