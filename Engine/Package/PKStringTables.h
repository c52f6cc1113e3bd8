// PKStringTables: the string tables of one package in its active language: rows by CRC, each
// split into timed sub-strings over one block of 16-bit text.
#pragma once

#include <cstdint>
#include <vector>

class BUStream;
class LDChunk;
class PKPackage;

class PKStringTables {
public:
    // A StringHandle has 4 bits for the table.
    static constexpr uint32_t kMaxTablesPerLanguage = 16;
    static constexpr uint16_t kLibraryVersion = 4;

    struct Row {
        uint32_t uiCRC;
        uint32_t uiSubCount;
        uint32_t uiFirstSub;  // index of the row's first sub-string entry
    };
    struct SubString {
        uint32_t uiTextOffset;  // in 16-bit characters, below the text length
        float fStart;
        float fEnd;
    };
    struct Table {
        std::vector<Row> mRows;
        std::vector<SubString> mSubs;
        std::vector<char16_t> mText;  // always ends with a 0 the file did not need to supply
        uint32_t uiCRC = 0;
    };

    // Reads a library chunk (18): the count sub-chunk, then {resource header, table} pairs;
    // entries of other languages are skipped and take no table. False (tables left empty) for a
    // truncated or inconsistent chunk, or more than 16 tables of the package's language. A
    // library of another version is closed unread (true). Loading threads.
    bool LoadLibrary(LDChunk& chunk, BUStream& stream, PKPackage* package);
    // Reads one table sub-chunk into a table. False when corrupt: counts that do not fit the
    // chunk, sub-strings beyond the total, text offsets at or past the end of the text. A table
    // sub-chunk of another version leaves the table empty (true).
    static bool LoadTable(LDChunk& chunk, BUStream& stream, Table& table);

    // The text of a sub-string; an empty string (never null) for any index out of range.
    const char16_t* GetLocalizedString(uint32_t table, uint32_t row, uint32_t sub) const;
    // The row's sub-string count; 0 out of range.
    uint32_t GetSubStringCount(uint32_t table, uint32_t row) const;
    // Both times 0, then the sub-string's; false out of range.
    bool GetSubStringTimes(uint32_t table, uint32_t row, uint32_t sub, float& start, float& end) const;

    uint32_t GetTableCount() const { return uint32_t(mTables.size()); }
    const Table& GetTable(uint32_t i) const { return mTables[i]; }
    // Enters every row's CRC in the HUD manager's string hash with its handle (an existing CRC
    // takes the new handle). Any thread.
    void EnterIntoHash(uint32_t package) const;
    // Takes the package's rows out of the HUD manager's string hash (those still naming it).
    void RemoveFromHash(uint32_t package) const;

private:
    const SubString* Find(uint32_t table, uint32_t row, uint32_t sub) const;

    std::vector<Table> mTables;
};
