// CRC-32: the table builder and the sliced hash of names and buffers.
#include "BaseUtils/BUCrc.h"

#include <bit>
#include <cstring>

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

// Slicing tables: v[0] is the byte table; v[k][i] is the CRC register after byte i is followed
// by k zero bytes, so 16 bytes fold into the register with 16 independent lookups.
constexpr int kSlices = 16;

struct Tables {
    uint32_t v[kSlices][256];
};

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) t.v[0][i] = Entry(i);
    for (int k = 1; k < kSlices; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t prev = t.v[k - 1][i];
            t.v[k][i] = (prev >> 8) ^ t.v[0][prev & 0xFFu];
        }
    }
    return t;
}

constexpr Tables kTables = MakeTables();
constexpr const uint32_t (&kTable)[256] = kTables.v[0];
static_assert(kTable[1] == 0x77073096u && kTable[128] == 0xEDB88320u, "CRC-32 table");

inline uint32_t Load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t Byte(uint32_t crc, unsigned char b) { return kTable[(crc ^ b) & 0xFFu] ^ (crc >> 8); }

// Folds 16 bytes into the register (little-endian hosts: the register lines up with the first
// four bytes).
[[gnu::always_inline]] inline uint32_t Step16(uint32_t crc, const unsigned char* p) {
    const auto& t = kTables.v;
    uint32_t a = Load32(p) ^ crc, b = Load32(p + 4), c = Load32(p + 8), d = Load32(p + 12);
    return t[15][a & 0xFFu] ^ t[14][(a >> 8) & 0xFFu] ^ t[13][(a >> 16) & 0xFFu] ^ t[12][a >> 24] ^
           t[11][b & 0xFFu] ^ t[10][(b >> 8) & 0xFFu] ^ t[9][(b >> 16) & 0xFFu] ^ t[8][b >> 24] ^
           t[7][c & 0xFFu] ^ t[6][(c >> 8) & 0xFFu] ^ t[5][(c >> 16) & 0xFFu] ^ t[4][c >> 24] ^
           t[3][d & 0xFFu] ^ t[2][(d >> 8) & 0xFFu] ^ t[1][(d >> 16) & 0xFFu] ^ t[0][d >> 24];
}

// Polynomials modulo the CRC polynomial in the register's bit order (bit 31 is x^0).
constexpr uint32_t kOne = 0x80000000u;
constexpr uint32_t kReflectedPolynomial = 0xEDB88320u;

constexpr uint32_t MulModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = kOne; m; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1u) ? (b >> 1) ^ kReflectedPolynomial : b >> 1;
    }
    return product;
}

// x^(2^k) mod P for k = 0..31.
struct Powers {
    uint32_t v[32];
};

constexpr Powers MakePowers() {
    Powers w{};
    w.v[0] = kOne >> 1;
    for (int k = 1; k < 32; ++k) w.v[k] = MulModP(w.v[k - 1], w.v[k - 1]);
    return w;
}

constexpr Powers kPowers = MakePowers();

// x^(8 n) mod P: multiplying a register by it appends n zero bytes' worth of shifting.
constexpr uint32_t XPowBytes(uint32_t n) {
    uint64_t bits = uint64_t(n) * 8;
    uint32_t r = kOne;
    for (int k = 0; bits; ++k, bits >>= 1) {
        if (bits & 1u) r = MulModP(r, kPowers.v[k]);
    }
    return r;
}

// Below this many bytes per run the joining costs more than the parallel chains save.
constexpr uint32_t kMinRun = 256;

// Shifting the register of a byte over one zero byte must match the byte table.
static_assert(MulModP(kTable[1], XPowBytes(1)) == ((kTable[1] >> 8) ^ kTable[kTable[1] & 0xFFu]), "CRC shift");

}  // namespace

uint32_t gpuiCrc32_table[256] = {
#define E(i) kTable[i], kTable[i + 1], kTable[i + 2], kTable[i + 3]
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

// Measuring the name first and hashing it 16 bytes at a time beats a lookup per character
// already for names of 8 characters.
uint32_t BUCRCGenerate(const char* text) { return BUCRCGenerate(text, uint32_t(std::strlen(text))); }

uint32_t BUCRCGenerate(const void* data, uint32_t len) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    if constexpr (std::endian::native == std::endian::little) {
        // Long buffers: four equal runs hashed side by side (independent dependency chains),
        // joined by shifting each register over the bytes that follow it.
        const uint32_t run = len / 64 * 16;
        if (run >= kMinRun) {
            const unsigned char* q = p + run;
            const unsigned char* end = q;
            uint32_t r0 = crc, r1 = 0, r2 = 0, r3 = 0;
            for (; p < end; p += 16, q += 16) {
                r0 = Step16(r0, p);
                r1 = Step16(r1, q);
                r2 = Step16(r2, q + run);
                r3 = Step16(r3, q + 2 * size_t(run));
            }
            const uint32_t shift = XPowBytes(run);
            crc = MulModP(MulModP(MulModP(r0, shift) ^ r1, shift) ^ r2, shift) ^ r3;
            p += 3 * size_t(run);
            len -= 4 * run;
        }
        for (; len >= 16; len -= 16, p += 16) crc = Step16(crc, p);
    }
    for (; len > 0; --len, ++p) crc = Byte(crc, *p);
    return ~crc;
}
