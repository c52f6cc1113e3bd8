// CRC-32 check values, table entries, unsigned bytes and the unsigned sort of CRC tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
