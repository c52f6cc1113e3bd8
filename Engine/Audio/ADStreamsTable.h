// The streams table of "L:/Streams.dat": the stream records of one language, found by key in a
// hash of 3,001 buckets, and the multi-stream groups in a hash of 11, with their validation; and
// the choice of a language's block in a streamed subtitle block.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/Languages.h"

class BUStream;

// One 80-byte stream record as the file holds it (twenty little-endian words), and its chain
// link in the table (the file's word at offset 16 is not used in memory).
struct ADStreamRecord {
    static constexpr uint32_t kBytes = 80;
    static constexpr uint32_t kNoStream = 0xFFFFFFFFu;
    uint32_t auiWords[20] = {};
    ADStreamRecord* pNext = nullptr;

    uint32_t GetKey() const { return auiWords[0]; }
    // Audio data size (the extra-header size and data start are taken off at load).
    uint32_t GetSize() const { return auiWords[1]; }
    uint64_t GetOffset() const { return uint64_t(auiWords[2]) | (uint64_t(auiWords[3]) << 32); }
    uint32_t GetExtraHeaderSize() const { return auiWords[10]; }
    uint32_t GetUsable() const { return auiWords[11]; }
    uint32_t GetDataStart() const { return auiWords[13]; }
    uint32_t GetChannelCount() const { return auiWords[14]; }
    uint32_t GetFrameCount() const { return auiWords[16]; }
    uint32_t GetSampleRate() const { return auiWords[18]; }
    // Duration in seconds (0 without a sample rate).
    double GetDuration() const { return GetSampleRate() ? double(GetFrameCount()) / double(GetSampleRate()) : 0.0; }
};

// A multi-stream group: streams played in sync between which the game can switch.
struct ADMultiStreamsData {
    static constexpr uint32_t kFlag_Valid = 0x1;
    uint32_t uiKey = 0;
    uint32_t uiCount = 0;
    const uint32_t* puiKeys = nullptr;  // into the table's key block
    uint32_t uiFlags = 0;
    ADMultiStreamsData* pNext = nullptr;
    uint32_t uiChannelCount = 0;
    uint32_t uiSampleRate = 0;
};

// Main thread after the parse (the parsing thread fills it once).
class ADStreamsTable {
public:
    static constexpr uint32_t kRecordBuckets = 3001;
    static constexpr uint32_t kGroupBuckets = 11;
    static constexpr uint32_t kRefusedVersion = 10;
    // Largest durations difference of a valid group (seconds).
    static constexpr double kGroupDurationTolerance = 0.001;

    enum ParseResult_e { kParse_Ok = 0, kParse_Refused = 1 };

    ADStreamsTable() { Clear(); }

    // Reads the table from the stream's start (fileSize: the file's size, to bound every count)
    // for the language. Refused (empty table, reason and offset in the out arguments) when
    // the file is version 10 or when a count does not fit in the file. The groups are read but
    // not validated yet (ValidateGroups).
    ParseResult_e Parse(BUStream& stream, uint64_t fileSize, Languages_e language, const char** why,
                        uint64_t* offset);
    // Validates every group: members present with the first member's channel count and sample
    // rate, a nonzero usable word, and durations within 0.001 s of one another. Returns the
    // number of groups refused.
    uint32_t ValidateGroups();
    static bool ValidateGroup(ADMultiStreamsData& group, const ADStreamsTable& table);
    void Clear();

    const ADStreamRecord* FindRecord(uint32_t key) const;
    ADMultiStreamsData* FindGroup(uint32_t key);
    const ADMultiStreamsData* FindGroup(uint32_t key) const;

    uint32_t GetVersion() const { return muiVersion; }
    uint32_t GetRecordsPerLanguage() const { return muiRecordsPerLanguage; }
    uint32_t GetUsedRecordCount() const { return muiUsedRecords; }
    const std::vector<uint8_t>& GetLanguages() const { return mLanguages; }
    uint32_t GetLanguageIndex() const { return muiLanguageIndex; }
    uint32_t GetGroupCount() const { return uint32_t(mGroups.size()); }
    const ADMultiStreamsData& GetGroup(uint32_t i) const { return mGroups[i]; }
    // Records held (those of the language in use; 0 when refused or without languages).
    uint32_t GetRecordCount() const { return uint32_t(mRecords.size()); }
    const ADStreamRecord& GetRecord(uint32_t i) const { return mRecords[i]; }

    // Index of the language in the table: its position, else that of language 1, else 0.
    static uint32_t LanguageIndexOf(const std::vector<uint8_t>& languages, uint8_t language);

    // Picks the language's block of a subtitle block (version 11 and above: n pairs {offset,
    // size} counted from the end of the pairs, with language 1's block when the language's is
    // empty; older versions: the data is the block). An empty result (no lines) when neither
    // has one. False when the block's pairs, offsets or sizes do not fit in it.
    static bool SelectSubtitleBlock(const uint8_t* data, uint32_t size, uint32_t version,
                                    const std::vector<uint8_t>& languages, uint8_t language,
                                    std::vector<uint8_t>& out);

private:
    uint32_t muiVersion = 0;
    uint32_t muiRecordsPerLanguage = 0;
    uint32_t muiUsedRecords = 0;
    uint32_t muiLanguageIndex = 0;
    std::vector<uint8_t> mLanguages;
    std::vector<uint32_t> mGroupKeys;
    std::vector<ADMultiStreamsData> mGroups;
    ADMultiStreamsData* mapGroupBuckets[kGroupBuckets];
    std::vector<ADStreamRecord> mRecords;
    std::vector<ADStreamRecord*> mRecordBuckets;
};
