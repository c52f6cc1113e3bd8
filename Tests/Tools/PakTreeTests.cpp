// The package dumper: trees written by PakWriter come back exactly through the streaming
// layer; corrupt nesting is reported without reading past the chunk being walked; the pakdump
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
#include "Tools/PakWriter/PakWriter.h"
#include "Tools/pakdump/PakTree.h"

namespace {

using tools::PakTreeEntry;
using tools::PakWriter;

struct Node {
    uint32_t type;
    uint16_t version;
    std::string data;  // payload of a leaf
    std::vector<Node> children;
};

void Write(PakWriter& w, const Node& n) {
    w.Begin(n.type, n.version);
    w.Bytes(n.data.data(), n.data.size());
    for (const Node& c : n.children) Write(w, c);
    w.End();
}

// The entries the walk must report, and the lines pakdump must print, for a tree.
void Expect(const Node& n, uint32_t depth, std::vector<std::string>* lines) {
    PakWriter measure;
    Write(measure, n);
    size_t size = measure.Size() - 12;
    lines->push_back(std::string(depth * 2, ' ') + "type " + std::to_string(n.type) + " version " +
                     std::to_string(n.version) + " size " + std::to_string(size) + " depth " + std::to_string(depth));
    for (const Node& c : n.children) Expect(c, depth + 1, lines);
}

std::vector<uint8_t> Package(const std::vector<Node>& top) {
    PakWriter w;
    w.FileHeader({0x1234, 3, 0, 77});
    for (const Node& n : top) Write(w, n);
    return w.Data();
}

void Collect(const PakTreeEntry& e, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(
        std::string(e.depth * 2, ' ') + "type " + std::to_string(e.type) + " version " + std::to_string(e.version) +
        " size " + std::to_string(e.size) + " depth " + std::to_string(e.depth));
}

class PakTreeTest : public ::testing::Test {
protected:
    tools::PakTreeResults_e Walk(const char* path, std::vector<std::string>* lines, tools::PakTreeError* error) {
        STIOStream s(STIOStream::kPriority_Highest, 2);
        EXPECT_TRUE(s.OpenStream(path, kSTOpen_Read | kSTOpen_ReadAhead, true, ~0u));
        return tools::WalkPakTree(s, s.GetSize(), &Collect, lines, error);
    }

    test::TempRomDir mRom;
    test::StreamMgrScope mMgr;
};

const std::string kBig(300000, 'a');  // spans three 128 KB blocks

const std::vector<std::vector<Node>> kTrees = {
    {},
    {{17, 1, "hdr", {}}},
    {{4, 2, "", {{1, 0, "x", {}}, {2, 0, "", {}}, {3, 7, "", {{5, 0, "deep", {}}, {6, 1, "odd-sized", {}}}}}},
     {56, 0, "list", {}}},
    {{59, 0, "", {{9, 0, kBig, {}}, {10, 0, "", {{11, 0, kBig, {}}, {12, 0, "z", {}}}}}}, {38, 0, "", {}}},
};

TEST_F(PakTreeTest, TreesComeBackExactlyAsWritten) {
    for (size_t i = 0; i < kTrees.size(); ++i) {
        SCOPED_TRACE("tree " + std::to_string(i));
        ASSERT_TRUE(mRom.Write("Data/T" + std::to_string(i) + ".pak", Package(kTrees[i])));
        std::vector<std::string> expected;
        for (const Node& n : kTrees[i]) Expect(n, 0, &expected);
        std::vector<std::string> got;
        tools::PakTreeError error;
        std::string path = "L:/T" + std::to_string(i) + ".pak";
        EXPECT_EQ(Walk(path.c_str(), &got, &error), tools::kPakTree_Ok) << error.what;
        EXPECT_EQ(got, expected);
    }
}

// Corrupt files: each is reported, and the walk stops inside the chunk it was walking.
TEST_F(PakTreeTest, CorruptFilesAreReported) {
    struct Case {
        const char* name;
        int patch;  // which field to break
        const char* what;
    };
    const Case cases[] = {
        {"second child runs past its parent", 0, "sub-chunk runs past its parent"},
        {"grandchild runs past its parent", 1, "sub-chunk runs past its parent"},
        {"header crosses the parent's end", 2, "sub-chunk runs past its parent"},
        {"top-level chunk runs past the file", 3, "chunk runs past the end of the file"},
        {"stray bytes after the last chunk", 4, "stray bytes after the last chunk"},
        {"no leading header", 5, "no leading chunk header"},
        // A payload whose first sub-chunk does not fit it is data, not a list of sub-chunks.
        {"first grandchild too long: its parent is shown as data", 6, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PakWriter w;
        w.FileHeader();
        size_t parent = w.Begin(4);
        w.Chunk(1, 0, "first", 5);
        size_t mid = w.Begin(2);
        size_t firstGrandchild = w.Chunk(7, 0, "gc", 2);
        size_t grandchild = w.Chunk(8, 0, "gd", 2);
        w.End();
        w.End();
        size_t last = w.Chunk(9, 0, "tail", 4);
        std::vector<uint8_t> bytes = w.Data();
        uint64_t limit = bytes.size();
        switch (c.patch) {
            case 0: w.PatchU32(mid + 8, 28 + 13); limit = parent + 12 + 17 + 40; break;
            case 1: w.PatchU32(grandchild + 8, 100); limit = mid + 12 + 28; break;
            case 6: w.PatchU32(firstGrandchild + 8, 100); break;
            case 2: w.PatchU32(parent + 8, 17 + 8); limit = parent + 12 + 17 + 8; break;
            case 3: w.PatchU32(last + 8, 5); break;
            default: break;
        }
        bytes = w.Data();
        if (c.patch == 4) bytes.insert(bytes.end(), {1, 2, 3});
        if (c.patch == 5) bytes.resize(7);
        ASSERT_TRUE(mRom.Write("Data/bad.pak", bytes));
        std::vector<std::string> got;
        tools::PakTreeError error;
        tools::PakTreeResults_e result = Walk("L:/bad.pak", &got, &error);
        EXPECT_STREQ(error.what, c.what);
        if (*c.what) {
            EXPECT_EQ(result, tools::kPakTree_Corrupt);
            EXPECT_LE(error.stoppedAt, limit);
        } else {
            EXPECT_EQ(result, tools::kPakTree_Ok);
            EXPECT_EQ(got.size(), 4u);  // 4, 1, 2 (as data), 9
        }
    }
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
    std::vector<std::string> lines;
    for (const Node& n : tree) Expect(n, 0, &lines);
    std::string expected = "L:/Good.pak: " + std::to_string(Package(tree).size()) + " bytes\n";
    for (const std::string& l : lines) expected += l + "\n";
    expected += "2 top-level chunks, " + std::to_string(lines.size()) + " in all\n";
    std::string out;
    EXPECT_EQ(RunTool("pakdump --rom " + mRom.Path() + " L:/Good.pak", &out), 0);
    EXPECT_EQ(out, expected);

    PakWriter w;
    w.FileHeader();
    w.Begin(4);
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
