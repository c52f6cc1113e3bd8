// The package dumper: trees written by PakWriter come back exactly through the streaming
// layer, descending only into the chunks the package format makes containers; corrupt nesting
// inside a container is reported without reading past the chunk being walked; the pakdump
// program prints the tree and exits non-zero on a corrupt file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Engine/Streaming/STIOStream.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/PakTree/PakTree.h"

namespace {

using tools::PakTreeEntry;
using tools::PakWriter;

// A chunk to write. Its children are written into its payload after its data; asData: the
// walk must show it as data all the same (its payload only looks like sub-chunks).
struct Node {
    uint32_t type;
    uint16_t version;
    std::string data;
    std::vector<Node> children;
    bool asData = false;
};

void Write(PakWriter& w, const Node& n) {
    w.Begin(n.type, n.version);
    w.Bytes(n.data.data(), n.data.size());
    for (const Node& c : n.children) Write(w, c);
    w.End();
}

std::string Line(uint32_t type, uint16_t version, size_t size, uint32_t depth) {
    return std::string(depth * 2, ' ') + "type " + std::to_string(type) + " version " + std::to_string(version) +
           " size " + std::to_string(size) + " depth " + std::to_string(depth);
}

// The entries the walk must report, and the lines pakdump must print, for a tree.
void Expect(const Node& n, uint32_t depth, std::vector<std::string>* lines) {
    PakWriter measure;
    Write(measure, n);
    lines->push_back(Line(n.type, n.version, measure.Size() - 12, depth));
    if (n.asData) return;
    for (const Node& c : n.children) Expect(c, depth + 1, lines);
}

std::vector<std::string> Expected(const std::vector<Node>& top) {
    std::vector<std::string> lines;
    for (const Node& n : top) Expect(n, 0, &lines);
    return lines;
}

std::vector<uint8_t> Package(const std::vector<Node>& top) {
    PakWriter w;
    w.FileHeader({0x1234, 3, 0, 77});
    for (const Node& n : top) Write(w, n);
    return w.Data();
}

void CollectLine(const PakTreeEntry& e, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(Line(e.type, e.version, e.size, e.depth));
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class PakTreeTest : public ::testing::Test {
protected:
    tools::PakTreeResults_e Walk(const std::string& path, std::vector<std::string>* lines, tools::PakTreeError* error,
                                 const tools::PakTreeFormat* format = nullptr) {
        STIOStream s(STIOStream::kPriority_Highest, 2);
        EXPECT_TRUE(s.OpenStream(path.c_str(), kSTOpen_Read | kSTOpen_ReadAhead, true, ~0u));
        return tools::WalkPakTree(s, s.GetSize(), &CollectLine, lines, error, format);
    }

    // Writes the tree under a name of its own (a card file never changes under a live file
    // object) and checks that the walk reports exactly the expected lines.
    void ExpectWalk(const std::string& name, const std::vector<Node>& tree,
                    const tools::PakTreeFormat* format = nullptr) {
        ASSERT_TRUE(mRom.Write("Data/" + name + ".pak", Package(tree)));
        std::vector<std::string> got;
        tools::PakTreeError error;
        EXPECT_EQ(Walk("L:/" + name + ".pak", &got, &error, format), tools::kPakTree_Ok) << error.what;
        EXPECT_EQ(got, Expected(tree));
    }

    test::TempRomDir mRom;
    test::StreamMgrScope mMgr;
};

const std::string kBig(300000, 'a');  // spans three 128 KB blocks
const std::string kCount("\1\0\0\0", 4);

// Bytes that read as a fitting 12-byte chunk header (type 2, size 0).
const std::string kLooksLikeHeader("\2\0\0\0\0\0\0\0\0\0\0\0", 12);

// A library entry: resource header, reference list, body.
Node Entry(const std::string& body) {
    return {5005, 1, "", {{5000, 5, std::string(88, 'h'), {}}, {5020, 1, std::string(8, 'r'), {}}, {5001, 1, body, {}}}};
}

const std::vector<std::vector<Node>> kTrees = {
    {},
    {{17, 1, "hdr", {}}},
    // Package list entries and library entries whose payloads look like chunk lists.
    {{17, 1, kLooksLikeHeader + "rest", {}},
     {56, 1, "", {{0, 1, kLooksLikeHeader + std::string(140, 'p'), {}}, {0, 1, std::string(152, 'q'), {}}}},
     {8, 1, "", {{0, 1, kCount, {}}, Entry(kLooksLikeHeader + std::string(48, 'b')), Entry("x"), {5019, 1, "crc1", {}}}},
     {38, 1, std::string(4, '\0'), {}}},
    // A container of top-level chunks holding a list of libraries of any type, then the
    // streamed data area.
    {{59, 0, "", {{9, 1, "", {{0, 1, kCount, {}}, Entry(kBig)}},
                  {10, 0, "", {{77, 1, "", {{0, 1, kCount, {}}, Entry("z")}}, {58, 1, "", {{0, 1, kCount, {}}}}}}}},
     {38, 0, "", {}}},
};

TEST_F(PakTreeTest, TreesComeBackExactlyAsWritten) {
    for (size_t i = 0; i < kTrees.size(); ++i) {
        SCOPED_TRACE("tree " + std::to_string(i));
        ExpectWalk("T" + std::to_string(i), kTrees[i]);
    }
}

// Which payloads are walked: only containers, by the list they stand in.
TEST_F(PakTreeTest, OnlyContainersAreWalked) {
    const Node inner{3, 0, "", {{4, 0, "", {}}}};  // a payload that is a fitting chunk list
    struct Case {
        const char* name;
        std::vector<Node> tree;
    };
    const std::vector<Case> cases = {
        {"unknown top-level types and chunks read by loaders not modelled are data",
         {{70, 0, "", {inner}, true}, {4, 0, "", {inner}, true}, {24, 0, "", {inner}, true}}},
        {"a library body is data", {{8, 1, "", {{0, 1, kCount, {}}, {5005, 1, "", {{5000, 5, "", {inner}, true}}}}}}},
        {"a library's first sub-chunk is its count whatever its type",
         {{8, 1, "", {{5005, 1, "", {inner}, true}, {5005, 1, "", {{5000, 5, "h", {}}}}}}}},
        {"a sub-chunk of another type ends the library's entries",
         {{8, 1, "", {{0, 1, kCount, {}}, {5019, 1, "", {inner}, true}, {5005, 1, "", {inner}, true}}},
          {7, 1, "", {{0, 1, kCount, {}}, {6, 1, "", {inner}, true}, {5005, 1, "", {inner}, true}}}}},
        {"package list entries are data", {{56, 1, "", {{59, 0, "", {inner}, true}}}}},
        {"chunks after chunk 38 are streamed data",
         {{38, 1, "x", {}}, {59, 0, "", {inner}, true}, {8, 1, "", {{0, 1, kCount, {}}}, true}}},
        {"an empty chunk 38 does not end the top level", {{38, 1, "", {}}, {59, 0, "", {{17, 1, "h", {}}}}}},
        {"chunk 38 inside a container ends the top level after it",
         {{59, 0, "", {{38, 1, "x", {}}, {56, 1, "", {{0, 1, "e", {}}}, true}}}, {59, 0, "", {inner}, true}}},
        {"containers nest in containers",
         {{59, 0, "", {{59, 0, "", {{56, 1, "", {{0, 1, "e", {}}}}}}, {17, 1, kLooksLikeHeader, {}}}}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ExpectWalk("L" + std::to_string(i), cases[i].tree);
    }
}

// A format whose container 70 holds 6 bytes of leading data before its sub-chunks (71 of them
// holding sub-chunks in turn), and whose container 72 is made of leading data only.
const tools::PakTreeRow kLeadingRows[] = {
    {tools::kPakLayout_TopLevel, 70, 6, tools::kPakLayout_Entry, tools::kPakLayout_TopLevel},
    {tools::kPakLayout_Entry, 71, 0, tools::kPakLayout_PackageList, tools::kPakLayout_Entry},
    {tools::kPakLayout_TopLevel, 72, 16, tools::kPakLayout_Entry, tools::kPakLayout_TopLevel},
};
const tools::PakTreeFormat kLeadingFormat = {kLeadingRows, 3, tools::kPakLayout_TopLevel, tools::kPakLayout_Data};

TEST_F(PakTreeTest, LeadingDataComesBeforeTheSubChunks) {
    // The leading bytes look like a header that would swallow the sub-chunks.
    const std::string leading("\1\0\0\0\0\0", 6);
    ExpectWalk("Lead0", {{70, 0, leading, {{71, 0, "", {{1, 0, "ab", {}}}}, {2, 0, "cd", {}}}},
                         {72, 0, std::string(16, '\0'), {}},
                         {70, 0, leading, {}}},
               &kLeadingFormat);

    // Leading data longer than the chunk is corrupt.
    PakWriter w;
    w.FileHeader();
    size_t at = w.Chunk(72, 0, "short", 5);
    ASSERT_TRUE(mRom.Write("Data/Lead1.pak", w.Data()));
    std::vector<std::string> got;
    tools::PakTreeError error;
    EXPECT_EQ(Walk("L:/Lead1.pak", &got, &error, &kLeadingFormat), tools::kPakTree_Corrupt);
    EXPECT_STREQ(error.what, "leading data runs past its chunk");
    EXPECT_EQ(error.offset, at);
    EXPECT_LE(error.stoppedAt, at + 12 + 5);
}

// Corrupt files: each is reported, and the walk stops inside the chunk it was walking.
TEST_F(PakTreeTest, CorruptFilesAreReported) {
    struct Case {
        const char* name;
        int patch;  // which field to break
        const char* what;
    };
    const Case cases[] = {
        {"library runs past its container", 0, "sub-chunk runs past its parent"},
        {"entry body runs past its entry", 1, "sub-chunk runs past its parent"},
        {"header crosses the container's end", 2, "sub-chunk runs past its parent"},
        {"top-level chunk runs past the file", 3, "chunk runs past the end of the file"},
        {"stray bytes after the last chunk", 4, "stray bytes after the last chunk"},
        {"no leading header", 5, "no leading chunk header"},
        {"resource header runs past its entry", 6, "sub-chunk runs past its parent"},
        // A data payload is never looked at, whatever it holds.
        {"a data payload holding a chunk past its end is data", 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PakWriter w;
        w.FileHeader();
        size_t parent = w.Begin(59);
        size_t first = w.Begin(17);
        w.Chunk(1, 0, "first", 5);
        w.End();
        size_t library = w.Begin(8, 1);
        w.Chunk(0, 1, kCount.data(), 4);
        size_t entry = w.Begin(5005, 1);
        size_t header = w.Chunk(5000, 5, "gc", 2);
        size_t body = w.Chunk(5001, 1, "gd", 2);
        w.End();
        w.End();
        w.End();
        size_t last = w.Chunk(17, 0, "tail", 4);
        std::vector<uint8_t> bytes = w.Data();
        const uint64_t parentEnd = parent + 12 + U32At(bytes, parent + 8);
        const uint64_t entryEnd = entry + 12 + U32At(bytes, entry + 8);
        uint64_t limit = bytes.size();
        switch (c.patch) {
            case 0: w.PatchU32(library + 8, uint32_t(parentEnd - library - 12 + 1)); limit = parentEnd; break;
            case 1: w.PatchU32(body + 8, 100); limit = entryEnd; break;
            case 2: w.PatchU32(parent + 8, uint32_t(library - parent - 12 + 8)); limit = library + 8; break;
            case 3: w.PatchU32(last + 8, 5); break;
            case 6: w.PatchU32(header + 8, 100); limit = entryEnd; break;
            case 7: w.PatchU32(first + 12 + 8, 100); break;
            default: break;
        }
        bytes = w.Data();
        if (c.patch == 4) bytes.insert(bytes.end(), {1, 2, 3});
        if (c.patch == 5) bytes.resize(7);
        // A file of the card never changes while a file object stands for it: one name per case.
        std::string name = "bad" + std::to_string(c.patch) + ".pak";
        ASSERT_TRUE(mRom.Write("Data/" + name, bytes));
        std::vector<std::string> got;
        tools::PakTreeError error;
        tools::PakTreeResults_e result = Walk("L:/" + name, &got, &error);
        EXPECT_STREQ(error.what, c.what);
        if (*c.what) {
            EXPECT_EQ(result, tools::kPakTree_Corrupt);
            EXPECT_LE(error.stoppedAt, limit);
        } else {
            EXPECT_EQ(result, tools::kPakTree_Ok);
            EXPECT_EQ(got.size(), 8u);  // 59, 17 (data), 8, count, 5005, 5000, 5001, 17
        }
    }
}

// Packages as the demo writes them: the package list's entries and the logic-code bodies
// begin with bytes that fit as chunk headers, and are still shown as data.
TEST_F(PakTreeTest, FixturePackagesWalkWhole) {
    PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 1, "demo", "main package");
    tools::WritePackageList(w, {{2, "Level", {3}}, {3, "Common", {}}, {4, "Missing", {}}});
    tools::WriteLibrary(w, 8, {tools::LogicResource("GameManager"), tools::LogicResource("SubtitleFr", 0x2)});
    tools::PakResource list;
    list.name = "MainList";
    list.refs = {{1, tools::PakCrc("GameManager")}};
    list.hasBody = false;
    const std::vector<uint32_t> preload = {tools::PakCrc("GameManager")};
    tools::WriteLibrary(w, 58, {list}, -1, &preload);
    tools::WriteStreamedDataStart(w);
    ASSERT_TRUE(mRom.Write("Data/Fixture.pak", w.Data()));
    std::vector<std::string> got;
    tools::PakTreeError error;
    ASSERT_EQ(Walk("L:/Fixture.pak", &got, &error), tools::kPakTree_Ok) << error.what;
    const std::vector<std::string> expected = {
        Line(17, 1, 264, 0),
        Line(56, 1, 3 * 164, 0), Line(0, 1, 152, 1), Line(0, 1, 152, 1), Line(0, 1, 152, 1),
        Line(8, 1, 16 + 2 * 184, 0), Line(0, 1, 4, 1),
        Line(5005, 1, 172, 1), Line(5000, 5, 88, 2), Line(5001, 1, 60, 2),
        Line(5005, 1, 172, 1), Line(5000, 5, 88, 2), Line(5001, 1, 60, 2),
        Line(58, 1, 16 + 132 + 16, 0), Line(0, 1, 4, 1),
        Line(5005, 1, 120, 1), Line(5000, 5, 88, 2), Line(5020, 1, 8, 2), Line(5019, 1, 4, 1),
        Line(38, 1, 4, 0),
    };
    EXPECT_EQ(got, expected);
}

// Runs a program of the build's bin directory; returns its exit code and output.
int RunTool(const std::string& command, std::string* out) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('/'));
    FILE* p = popen((dir + "/" + command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    out->clear();
    size_t got;
    while ((got = fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, got);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PakTreeTest, PakdumpPrintsTheTreeAndRefusesCorruptFiles) {
    const std::vector<Node>& tree = kTrees[2];
    ASSERT_TRUE(mRom.Write("Data/Good.pak", Package(tree)));
    const std::vector<std::string> lines = Expected(tree);
    std::string expected = "L:/Good.pak: " + std::to_string(Package(tree).size()) + " bytes\n";
    for (const std::string& l : lines) expected += l + "\n";
    expected += std::to_string(tree.size()) + " top-level chunks, " + std::to_string(lines.size()) + " in all\n";
    std::string out;
    EXPECT_EQ(RunTool("pakdump --rom " + mRom.Path() + " L:/Good.pak", &out), 0);
    EXPECT_EQ(out, expected);

    PakWriter w;
    w.FileHeader();
    w.Begin(59);
    w.Chunk(1, 0, "ab", 2);
    size_t bad = w.Chunk(2, 0, "cd", 2);
    w.End();
    w.PatchU32(bad + 8, 3);
    ASSERT_TRUE(mRom.Write("Data/Bad.pak", w.Data()));
    EXPECT_EQ(RunTool("pakdump --rom " + mRom.Path() + " L:/Bad.pak", &out), 1);
    EXPECT_NE(out.find("L:/Bad.pak is corrupt: sub-chunk runs past its parent"), std::string::npos) << out;

    EXPECT_EQ(RunTool("pakdump --rom " + mRom.Path() + " L:/Missing.pak", &out), 1);
    EXPECT_EQ(RunTool("pakdump", &out), 2);
}

}  // namespace
