// Package loads over damaged files: empty and short files, the file header's size word, damage
// inside libraries, library lists, the package list and object chunks, and package lists
// carried by the wrong package. Every damaged file fails its load (flag 0x100) with one error
// line naming the file, the offset and the chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/LogRecorder.h"
#include "Support/LogicTestEnv.h"
#include "Support/PackageTestEnv.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace {

constexpr uint32_t kLogicLibrary = 8;
constexpr uint32_t kLibraryList = 10;

constexpr uint32_t kHierarchyLibrary = 5;
constexpr uint32_t kGeometryLibrary = 7;

// Offset of the nth chunk header of a type and version in the bytes (a plain byte search: the
// fixtures below are small and their headers unambiguous).
size_t FindChunk(const std::vector<uint8_t>& b, uint32_t type, uint16_t version, int nth = 0) {
    const uint8_t want[8] = {uint8_t(type), uint8_t(type >> 8), uint8_t(type >> 16), uint8_t(type >> 24),
                             uint8_t(version), uint8_t(version >> 8), 0, 0};
    for (size_t i = 0; i + 12 <= b.size(); ++i) {
        if (std::memcmp(&b[i], want, 8) == 0 && nth-- == 0) return i;
    }
    return std::string::npos;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (at + 4 > b.size()) return;
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A sound level package: header, a logic library (its third entry for another language), a
// library list holding a second library.
std::vector<uint8_t> LevelPackage() {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 2, "test", "level");
    tools::WriteLibrary(w, kLogicLibrary, {tools::LogicResource("Door"), tools::LogicResource("Switch"),
                                            tools::LogicResource("Subtitle", 0x2)});
    w.Begin(kLibraryList, 1);
    tools::WriteLibrary(w, kLogicLibrary, {tools::LogicResource("Lever")});
    w.End();
    tools::WriteStreamedDataStart(w);
    return w.Data();
}

struct LoadResult {
    bool failed = false;
    std::string error;       // the package's error line
    int errorLines = 0;      // lines of the package channel saying the load failed
    bool doorLoaded = false;
};

// Loads bytes as package 2 ("L:/Level.pak") through the package manager, on its loading thread.
LoadResult LoadLevel(const std::vector<uint8_t>& bytes, const std::vector<tools::PakListEntry>& list = {{2, "Level", {}}}) {
    LoadResult r;
    test::LogRecorder log({"package"});
    test::PackageTestEnv env(true);
    EXPECT_TRUE(env.LoadPackageList(list));
    EXPECT_TRUE(env.Rom().Write("Data/Level.pak", bytes));
    PKPackage* p = env.Packages().LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
    if (!p) {
        ADD_FAILURE() << "package 2 not created";
        return r;
    }
    EXPECT_TRUE(env.RunUntil([&] { return (p->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed)) != 0; }));
    r.failed = (p->GetStateFlags() & kPackageState_Failed) != 0;
    r.error = p->GetLoadError();
    r.errorLines = log.Count("load failed (flag 0x100)");
    if (RZResource* door = env.Resources().GetResourceByCRC(1, tools::PakCrc("Door"))) {
        r.doorLoaded = true;
        door->Release();
    }
    return r;
}

// The size word of the chunk header at `at` made one byte larger, then all ones: each load fails
// with one error line naming the file and the offset.
void ExpectSizeWordChangesFail(const std::vector<uint8_t>& good, size_t at) {
    for (const uint32_t delta : {1u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(delta == 1 ? "size word +1" : "size word all ones");
        std::vector<uint8_t> b = good;
        PutU32(b, at + 8, delta == 1 ? GetU32(good, at + 8) + 1 : delta);
        const LoadResult r = LoadLevel(b);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.errorLines, 1) << r.error;
        EXPECT_NE(r.error.find("\"L:/Level.pak\" is corrupt at offset 0x"), std::string::npos) << r.error;
    }
}

TEST(PKPackageCorruptionTest, DamagedFilesFailWithOneErrorLine) {
    const std::vector<uint8_t> good = LevelPackage();
    const size_t library = FindChunk(good, kLogicLibrary, 1);
    const size_t list = FindChunk(good, kLibraryList, 1);
    const size_t entry = FindChunk(good, 5005, 1);
    const size_t header = FindChunk(good, 5000, 5);
    const size_t body = FindChunk(good, 5001, 1);
    const size_t listed = FindChunk(good, kLogicLibrary, 1, 1);
    const size_t refusedBody = FindChunk(good, 5001, 1, 2);
    ASSERT_NE(library, std::string::npos);
    ASSERT_NE(list, std::string::npos);
    ASSERT_NE(listed, std::string::npos);
    ASSERT_LT(library, entry);
    ASSERT_LT(entry, header);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;  // text of the error line; null: the load succeeds
    };
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        PutU32(b, at, v);
        return b;
    };
    std::vector<uint8_t> cut = good;
    cut.resize(cut.size() - 5);
    const std::vector<uint8_t> headerOnly(12, 0);
    std::vector<uint8_t> noSizeWord = good;
    PutU32(noSizeWord, 8, 0);
    const Case cases[] = {
        {"sound", good, nullptr},
        {"file header size word 0 (not given)", noSizeWord, nullptr},
        {"header only, size word 0", headerOnly, nullptr},
        {"empty file", {}, "at offset 0x0, in chunk 0: the file is empty (0 bytes)"},
        {"shorter than the file header", std::vector<uint8_t>(good.begin(), good.begin() + 7),
         "the file is shorter than its 12-byte header"},
        {"file header size word all ones", patched(8, 0xFFFFFFFFu), "the file header gives 4294967295 bytes after it"},
        {"file header size word one more", patched(8, uint32_t(good.size() - 12 + 1)), "the file header gives"},
        {"truncated", cut, "the file header gives"},
        {"library entry past its library", patched(entry + 8, 0x10000),
         "in chunk 8: sub-chunk 5005 runs past its parent"},
        {"entry header past its entry", patched(header + 8, GetU32(good, header + 8) + 200),
         "in chunk 5005: sub-chunk 5000 runs past its parent"},
        {"entry body one byte past its entry", patched(body + 8, GetU32(good, body + 8) + 1),
         "in chunk 5005: sub-chunk 5001 runs past its parent"},
        {"library count larger than the library", patched(library + 24, 1000),
         "entry count larger than the library holds"},
        {"library past its library list", patched(listed + 8, GetU32(good, listed + 8) + 4),
         "in chunk 10: sub-chunk 8 runs past its parent"},
        {"resource header cut to 8 bytes (its rest reads as a sub-chunk past the entry)", patched(header + 8, 8),
         "in chunk 5005: sub-chunk 0 runs past its parent"},
        {"body of an entry for another language past its entry", patched(refusedBody + 8, GetU32(good, refusedBody + 8) + 1),
         "in chunk 5005: sub-chunk 5001 runs past its parent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadResult r = LoadLevel(c.bytes);
        if (!c.error) {
            EXPECT_FALSE(r.failed) << r.error;
            EXPECT_EQ(r.errorLines, 0);
            continue;
        }
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.errorLines, 1);
        EXPECT_NE(r.error.find("\"L:/Level.pak\""), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("load failed (flag 0x100)"), std::string::npos) << r.error;
    }
}

// Every size word of the sound package made one byte larger or all ones: the load fails.
TEST(PKPackageCorruptionTest, EverySizeWordChangeFailsTheLoad) {
    const std::vector<uint8_t> good = LevelPackage();
    const struct {
        uint32_t type;
        uint16_t version;
        int nth;
    } chunks[] = {{17, 1, 0}, {kLogicLibrary, 1, 0}, {kLogicLibrary, 1, 1}, {kLibraryList, 1, 0},
                  {5005, 1, 0}, {5005, 1, 1},       {5005, 1, 2},          {5000, 5, 0},
                  {5000, 5, 2}, {5001, 1, 0},       {5001, 1, 2},          {5001, 1, 3}};
    for (const auto& c : chunks) {
        const size_t at = FindChunk(good, c.type, c.version, c.nth);
        ASSERT_NE(at, std::string::npos);
        SCOPED_TRACE(testing::Message() << "chunk " << c.type << " #" << c.nth);
        ExpectSizeWordChangesFail(good, at);
    }
}

// A sound package with models: the arm's hierarchy library, the box's geometry library and the
// box's streamed data (header, then one sub-chunk per LOD) after the streamed-data start.
std::vector<uint8_t> ModelPackage() {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 2, "test", "models");
    tools::PakResource arm;
    arm.name = "ArmSkeleton";
    arm.body = tools::HierarchyBody(tools::SampleArm());
    tools::WriteLibrary(w, kHierarchyLibrary, {arm});
    const tools::ModelGeometry box = tools::SampleBox();
    tools::PakResource mesh;
    mesh.name = "BoxMesh";
    mesh.body = tools::GeometryBody(box);
    // The first entry's streamed-data offset word: library, count, entry and header chunk
    // headers, then the header record's name CRC.
    const size_t offsetWord = w.Size() + 12 + 16 + 12 + 12 + 12;
    tools::WriteLibrary(w, kGeometryLibrary, {mesh});
    tools::WriteStreamedDataStart(w);
    w.PatchU32(offsetWord, uint32_t(w.Size()));
    tools::WriteGeometryStreamed(w, box);
    return w.Data();
}

// Every size word inside the hierarchy and geometry bodies and the geometry's streamed data made
// one byte larger or all ones: the load fails with one error line (streamed data nobody asked
// for yet is walked too).
TEST(PKPackageCorruptionTest, DamagedModelBodiesFailThePackage) {
    tools::DeviceMemoryScope device;
    const std::vector<uint8_t> good = ModelPackage();
    {
        SCOPED_TRACE("sound");
        const LoadResult r = LoadLevel(good);
        EXPECT_FALSE(r.failed) << r.error;
        EXPECT_EQ(r.errorLines, 0);
    }
    struct Case {
        const char* name;
        uint32_t type;
        uint16_t version;
        int nth;
    };
    const Case cases[] = {
        {"hierarchy bones", 901, 0, 0},
        {"hierarchy transforms", 905, 0, 0},
        {"hierarchy flags", 911, 2, 0},
        {"geometry information", 800, 0, 0},
        {"geometry material", 801, 0, 0},
        {"material record", 831, 3, 0},
        {"geometry LOD", 802, 0, 0},
        {"geometry LOD header", 803, 6, 0},
        {"geometry primitive", 804, 8, 0},
        {"second LOD's primitive", 804, 8, 1},
        {"streamed header", 5000, 0, 0},
        {"streamed LOD", 810, 0, 0},
        {"streamed LOD header", 811, 0, 0},
        {"streamed index data", 812, 0, 0},
        {"streamed vertex data", 813, 0, 0},
        {"second streamed LOD's vertex data", 813, 0, 1},
    };
    for (const Case& c : cases) {
        const size_t at = FindChunk(good, c.type, c.version, c.nth);
        ASSERT_NE(at, std::string::npos) << c.name;
        SCOPED_TRACE(testing::Message() << c.name << " (" << c.type << ")");
        ExpectSizeWordChangesFail(good, at);
    }
}

TEST(PKPackageCorruptionTest, DamagedObjectChunkFailsThePackage) {
    test::LogicTestEnv logic(true);
    tools::PakGameObj a;
    a.name = "First";
    tools::PakGameObj b;
    b.name = "Second";
    b.infoSubChunks.push_back(tools::TrailSubChunk(3, 4, 0, 0));
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 2, "test", "objects");
    tools::WriteGameObjChunk(w, {a, b});
    tools::WriteStreamedDataStart(w);
    const std::vector<uint8_t> good = w.Data();
    const size_t second = FindChunk(good, 5005, 1, 1);
    const size_t trail = FindChunk(good, 510, 3);
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(trail, std::string::npos);
    struct Case {
        const char* name;
        size_t at;
        uint32_t delta;
        const char* error;
    };
    const Case cases[] = {
        {"sound", 0, 0, nullptr},
        {"second entry past the object chunk", second + 8, 4, "in chunk 4: sub-chunk 5005 runs past its parent"},
        {"trail past its information chunk", trail + 8, 1, "sub-chunk 510 runs past its parent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        if (c.delta) PutU32(bytes, c.at, GetU32(good, c.at) + c.delta);
        test::LogRecorder log({"package"});
        ASSERT_TRUE(logic.Packages().LoadPackageList({{2, "Level", {}}}));
        ASSERT_TRUE(logic.Packages().Rom().Write("Data/Level.pak", bytes));
        PKPackage* p = logic.Packages().Packages().LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(logic.Packages().RunUntil(
            [&] { return (p->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed)) != 0; }));
        const bool failed = (p->GetStateFlags() & kPackageState_Failed) != 0;
        if (!c.error) {
            EXPECT_FALSE(failed) << p->GetLoadError();
            EXPECT_NE(p->GetFirstGameObj(), nullptr);
        } else {
            EXPECT_TRUE(failed);
            EXPECT_NE(std::string(p->GetLoadError()).find(c.error), std::string::npos) << p->GetLoadError();
            EXPECT_EQ(log.Count("load failed (flag 0x100)"), 1);
        }
        logic.Packages().Packages().UnloadPackage(2);
        ASSERT_TRUE(logic.Packages().RunUntil([&] { return logic.Packages().Packages().GetPackage(2) == nullptr; }));
    }
}

// The main package must carry the package list; other packages may not.
TEST(PKPackageCorruptionTest, MainPackageWithoutItsListFails) {
    struct Case {
        const char* name;
        bool withList;
        bool allZero;
        const char* error;
    };
    const Case cases[] = {
        {"with an empty list", true, false, nullptr},
        {"without a list", false, false, "has no package list (chunk 56): the game cannot start"},
        {"all-zero file", false, true, "has no package list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PackageTestEnv env(true);
        std::vector<uint8_t> bytes(60, 0);  // the file header and four empty chunks
        if (!c.allZero) {
            tools::PakWriter w;
            w.FileHeader();
            tools::WritePackageHeader(w, 1, "test", "main");
            if (c.withList) tools::WritePackageList(w, {});
            tools::WriteStreamedDataStart(w);
            bytes = w.Data();
        }
        ASSERT_TRUE(env.Rom().Write("Data/Main.pak", bytes));
        PKPackage* main = env.Packages().LoadPackage(1, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(env.RunUntil([&] { return (main->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed)) != 0; }));
        const bool failed = (main->GetStateFlags() & kPackageState_Failed) != 0;
        EXPECT_EQ(failed, c.error != nullptr);
        if (c.error) {
            EXPECT_NE(std::string(main->GetLoadError()).find(c.error), std::string::npos) << main->GetLoadError();
        }
    }
}

// A package list in another package (here naming the package itself, whose record its loading
// thread reads) is refused: the record stays, the package loads, and the list's other entries are
// not taken either.
TEST(PKPackageCorruptionTest, PackageListOutsideTheMainPackageIsRefused) {
    test::LogRecorder log({"package"});
    test::PackageTestEnv env(true);
    ASSERT_TRUE(env.LoadPackageList({{2, "Level", {}}}));
    const PKPackageInfo* before = env.Packages().GetPackageInfo(2);
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 2, "test", "level");
    tools::WritePackageList(w, {{2, "Elsewhere", {}}, {7, "Other", {}}});
    tools::WriteLibrary(w, kLogicLibrary, {tools::LogicResource("Door")});
    tools::WriteStreamedDataStart(w);
    ASSERT_TRUE(env.Rom().Write("Data/Level.pak", w.Data()));
    PKPackage* p = env.Packages().LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(env.RunUntil([&] { return (p->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed)) != 0; }));
    EXPECT_FALSE(p->GetStateFlags() & kPackageState_Failed) << p->GetLoadError();
    EXPECT_EQ(env.Packages().GetPackageInfo(2), before);
    EXPECT_STREQ(env.Packages().GetPackageInfo(2)->szFileName, "L:/Level.pak");
    EXPECT_EQ(env.Packages().GetPackageInfo(7), nullptr);
    EXPECT_EQ(log.Count("a package list is only read from the main package: refused"), 1);
}

// The main package's list never replaces the record of a package that exists (loading or
// loaded), nor the main package's own.
TEST(PKPackageCorruptionTest, PackageListKeepsTheRecordsOfExistingPackages) {
    test::PackageTestEnv env(false);
    ASSERT_TRUE(env.LoadPackageList({{2, "Level", {}}, {3, "Common", {}}}));
    PKPackage loaded;
    loaded.Preload(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    env.Packages().SetPackageSlot(2, &loaded);
    const PKPackageInfo* mainBefore = env.Packages().GetPackageInfo(1);
    const PKPackageInfo* levelBefore = env.Packages().GetPackageInfo(2);
    ASSERT_TRUE(env.LoadPackageList({{1, "Other", {}}, {2, "Renamed", {}}, {3, "Shared", {}}}));
    EXPECT_EQ(env.Packages().GetPackageInfo(1), mainBefore);
    EXPECT_STREQ(env.Packages().GetPackageInfo(1)->szFileName, "L:/Main.pak");
    EXPECT_EQ(env.Packages().GetPackageInfo(2), levelBefore);
    EXPECT_STREQ(env.Packages().GetPackageInfo(2)->szFileName, "L:/Level.pak");
    EXPECT_STREQ(env.Packages().GetPackageInfo(3)->szFileName, "L:/Shared.pak");
    env.Packages().SetPackageSlot(2, nullptr);
}

// A damaged package list (an entry running past the list) fails the list.
TEST(PKPackageCorruptionTest, DamagedPackageListIsRefused) {
    test::PackageTestEnv env(false);
    tools::PakWriter w;
    tools::WritePackageList(w, {{2, "Level", {}}, {3, "Common", {}}});
    std::vector<uint8_t> bytes = w.Data();
    const size_t second = 12 + 12 + 152;
    PutU32(bytes, second + 8, 153);
    // Read as the main package carries it.
    PKPackage carrier;
    carrier.Preload(1, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk c;
    ASSERT_TRUE(c.Read(s));
    EXPECT_FALSE(env.Packages().LoadChunk(c, s, &carrier));
    EXPECT_STREQ(env.Packages().GetPackageInfo(2)->szFileName, "L:/Level.pak");
    EXPECT_EQ(env.Packages().GetPackageInfo(3), nullptr);
}

}  // namespace
