// CRC-32 check values, table entries, agreement with zlib on names and buffers, unsigned bytes
// and the unsigned sort of CRC tables.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCRCTable.h"
#include "BaseUtils/BUCrc.h"

TEST(BUCrc, CheckValues) {
    BUCrcInitTable();
    struct Case {
        const char* name;
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"empty", "", 0u},
        {"abc", "abc", 0x352441C2u},
        {"check string", "123456789", 0xCBF43926u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BUCRCGenerate(c.text), c.crc);
        EXPECT_EQ(BUCRCGenerate(c.text, uint32_t(std::strlen(c.text))), BUCRCGenerate(c.text));
    }
}

TEST(BUCrc, HighBytesHashAsUnsigned) {
    // A single byte b gives ~(table[0xFF ^ b] ^ 0x00FFFFFF): for 0x80 and 0xFF the table
    // index must be 0x7F and 0x00, which a sign-extended char would not give.
    uint32_t expected80 = ~(gpuiCrc32_table[0xFF ^ 0x80] ^ 0x00FFFFFFu);
    uint32_t expectedFF = ~(gpuiCrc32_table[0x00] ^ 0x00FFFFFFu);
    EXPECT_EQ(BUCRCGenerate("\x80"), expected80);
    EXPECT_EQ(BUCRCGenerate("\xFF"), expectedFF);
    EXPECT_EQ(BUCRCGenerate("\xFF"), 0xFF000000u);
}

TEST(BUCrc, TableEntries) {
    uint32_t table[256];
    BUCrcInitTable32(table);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], gpuiCrc32_table[i]) << i;
}

TEST(BUCRCTable, SortIsUnsignedAndLookupBisects) {
    using Table = BUCRCTable<unsigned int, 0xFFFFFFFFu>;
    std::vector<Table::entry> e = {{0xFFFFFFFFu, 1}, {1u, 2}, {0x80000000u, 3}, {0x7FFFFFFFu, 4}};
    std::qsort(e.data(), e.size(), sizeof(Table::entry), &Table::CRCTableEntryCompare);
    EXPECT_EQ(e[0].uiKey, 1u);
    EXPECT_EQ(e[1].uiKey, 0x7FFFFFFFu);
    EXPECT_EQ(e[2].uiKey, 0x80000000u);
    EXPECT_EQ(e[3].uiKey, 0xFFFFFFFFu);
    EXPECT_EQ(sizeof(Table::entry), 8u);
    EXPECT_EQ(Table::Find(e.data(), 4, 0x80000000u), 3u);
    EXPECT_EQ(Table::Find(e.data(), 4, 0xFFFFFFFFu), 1u);
    EXPECT_EQ(Table::Find(e.data(), 4, 5u), 0xFFFFFFFFu);
    EXPECT_EQ(Table::Find(e.data(), 0, 1u), 0xFFFFFFFFu);
}

namespace {

// The byte-at-a-time definition over the long-way table: the reference for the fast paths.
uint32_t ReferenceCrc(const uint8_t* p, size_t len) {
    static uint32_t table[256];
    if (table[1] == 0) BUCrcInitTable32(table);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; ++i) crc = table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return v;
}

}  // namespace

TEST(BUCrc, BuffersMatchZlibAndTheByteDefinition) {
    // Every length up to 300 and rows on each side of the points where the hash changes its
    // stride (16 bytes) and starts hashing four runs side by side (1,024 bytes).
    std::vector<uint32_t> lengths;
    for (uint32_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (uint32_t n : {1007u, 1008u, 1023u, 1024u, 1025u, 1039u, 1040u, 1088u, 4095u, 4096u, 4097u, 65536u + 13u,
                       (1u << 20) + 7u}) {
        lengths.push_back(n);
    }
    const std::vector<uint8_t> data = RandomBytes((1u << 20) + 64, 99);
    for (uint32_t n : lengths) {
        // Unaligned starts as well: the fast paths read words at any address.
        for (uint32_t offset : {0u, 1u, 3u, 7u, 13u}) {
            SCOPED_TRACE(testing::Message() << "length " << n << " offset " << offset);
            const uint8_t* p = data.data() + offset;
            const uint32_t crc = BUCRCGenerate(p, n);
            ASSERT_EQ(crc, uint32_t(crc32(0L, p, uInt(n))));
            ASSERT_EQ(crc, ReferenceCrc(p, n));
        }
    }
}

TEST(BUCrc, NamesMatchZlib) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"one character", "a"},
        {"fifteen", "GOGameObjMgrBCx"},
        {"sixteen", "GOGameObjMgrBCxy"},
        {"seventeen", "GOGameObjMgrBCxyz"},
        {"high bytes", "\x80\xFF\xC3\xA9t\xC3\xA9"},
        {"long name", "BaseEnemies/Behaviours/AttackStateWithAVeryLongNameIndeed_0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = std::strlen(c.text);
        EXPECT_EQ(BUCRCGenerate(c.text), uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(c.text), uInt(n))));
    }
    // Random names of every length up to 80 (no zero byte inside).
    std::vector<uint8_t> bytes = RandomBytes(81, 5);
    for (size_t n = 0; n <= 80; ++n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += char(bytes[i] | 1u);
        SCOPED_TRACE(n);
        EXPECT_EQ(BUCRCGenerate(s.c_str()), ReferenceCrc(reinterpret_cast<const uint8_t*>(s.data()), n));
    }
}
