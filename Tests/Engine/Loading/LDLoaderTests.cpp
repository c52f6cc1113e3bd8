// Loader registry: registration bounds, replacement, clearing, and a top-level walk that skips
// chunks without a loader.
#include <gtest/gtest.h>

#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Loading/LDLoader.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

// Records the chunks it is given and reads their payload whole.
class RecordingLoader : public LDLoader {
public:
    // Reading the whole payload leaves the stream on the chunk's end, so Close has nothing to seek
    // and the result is true. A short read would turn it into false.
    bool LoadChunk(LDChunk& chunk, BUStream& stream, PKPackage*) override {
        seen.push_back(chunk.GetType());
        std::vector<uint8_t> payload(chunk.GetSize());
        // An empty vector may return a null data pointer, so an empty chunk makes no Read call.
        if (!payload.empty()) stream.Read(payload.data(), unsigned(payload.size()));
        return chunk.Close(stream) == LDChunk::kFinish_InPlace;
    }
    std::vector<uint32_t> seen;
};

TEST(LDLoader, RegistrationBounds) {
    struct Case {
        const char* name;
        uint32_t type;
        bool registers;
        bool found;
    };
    const Case cases[] = {
        {"type 0 registers but is never handed out", 0, true, false},
        {"first real type", 1, true, true},
        {"last type", 63, true, true},
        {"first type past the table", 64, false, false},
        {"far past the table", 0x80000000u, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own loader, whose destruction at the end of the pass clears its entry,
        // so no case sees the registration of another.
        RecordingLoader loader;
        EXPECT_EQ(loader.Register(CMChunkTypes_e(c.type)), c.registers);
        EXPECT_EQ(LDLoader::GetLoader(CMChunkTypes_e(c.type)), c.found ? &loader : nullptr);
    }
    EXPECT_EQ(LDLoader::GetLoader(kChunk_TypeCount), nullptr);
}

TEST(LDLoader, LaterRegistrationReplacesAndDestructionClears) {
    // Declared outside the inner scope so that it outlives the first loader.
    RecordingLoader second;
    {
        RecordingLoader first;
        ASSERT_TRUE(first.Register(kChunk_GameObjects));
        ASSERT_TRUE(first.Register(kChunk_PackageList));
        ASSERT_TRUE(first.Register(kChunk_TextureLib));
        ASSERT_TRUE(second.Register(kChunk_PackageList));
        EXPECT_EQ(LDLoader::GetLoader(kChunk_GameObjects), &first);
        EXPECT_EQ(LDLoader::GetLoader(kChunk_PackageList), &second);
    }
    EXPECT_EQ(LDLoader::GetLoader(kChunk_GameObjects), nullptr);
    EXPECT_EQ(LDLoader::GetLoader(kChunk_TextureLib), nullptr);
    // Destroying the first loader clears only the entries that still point to it. The one taken
    // over by the second must survive, although the first had registered for it too.
    EXPECT_EQ(LDLoader::GetLoader(kChunk_PackageList), &second);
}

// Top-level chunks go to their registered loader; chunks of unknown types (no loader, or a
// type of 64 and above) are skipped, and the walk continues with the next header.
TEST(LDLoader, UnknownTopLevelTypesAreSkipped) {
    tools::PakWriter w;
    w.FileHeader();
    w.Chunk(4, 0, "objects", 7);
    w.Chunk(33, 0, "unknown", 7);
    w.Chunk(200, 0, "too high", 8);
    w.Begin(12);  // a nested unknown chunk
    w.Chunk(1, 0, "x", 1);
    w.End();
    w.Chunk(4, 1, "", 0);
    std::vector<uint8_t> bytes = w.Data();

    // This loader is registered for type 4 alone, so 33, 200 and 12 have to take the skip branch.
    RecordingLoader objects;
    ASSERT_TRUE(objects.Register(kChunk_GameObjects));
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    s.SetPos(12, BUStream::kOri_Begin);
    LDChunk chunk;
    int walked = 0;
    while (chunk.Read(s)) {
        ++walked;
        // The type comes straight from the file and may be 64 or more; GetLoader returns null for
        // such values, as it does for an empty entry.
        LDLoader* loader = LDLoader::GetLoader(CMChunkTypes_e(chunk.GetType()));
        if (loader) {
            EXPECT_TRUE(loader->LoadChunk(chunk, s, nullptr));
        } else {
            EXPECT_EQ(chunk.Skip(s), LDChunk::kFinish_Skipped);
        }
        // Both branches must leave the stream on the chunk's end, because the next Read takes its
        // header from there.
        EXPECT_EQ(s.GetPos(), chunk.GetEndPos());
    }
    // Six chunks were written, but the one nested in type 12 is passed over together with its
    // parent.
    EXPECT_EQ(walked, 5);
    EXPECT_EQ(objects.seen, (std::vector<uint32_t>{4, 4}));
}

TEST(LDLoader, BaseLoaderSkipsTheChunk) {
    tools::PakWriter w;
    w.Chunk(5, 0, "payload", 7);
    w.Chunk(6, 0, "", 0);
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDLoader base;
    LDChunk chunk;
    ASSERT_TRUE(chunk.Read(s));
    EXPECT_TRUE(base.LoadChunk(chunk, s, nullptr));
    // There is no file header here, so the chunk ends at 12 + 7 = 19. The next header follows
    // directly, without padding after the odd size.
    EXPECT_EQ(s.GetPos(), 19u);
    ASSERT_TRUE(chunk.Read(s));
    EXPECT_EQ(chunk.GetType(), 6u);
}

}  // namespace
