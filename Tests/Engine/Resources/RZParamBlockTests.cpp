// Parameter-block resources: blocks shared by identifier across resources, unloading, and an
// entry that carries its own block besides the body.
#include <gtest/gtest.h>

#include <new>

#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/Resources/RZParamBlock.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

constexpr uint32_t kParamBlockType = 21;

struct Entry {
    std::string name;
    std::vector<tools::PakParamBlock> blocks;  // every 5009 chunk of the entry, in order
};

std::vector<uint8_t> ParamLibrary(const std::vector<Entry>& entries) {
    std::vector<tools::PakParamEntry> library;
    for (const Entry& e : entries) {
        tools::PakParamEntry entry;
        entry.header.name = e.name;
        entry.blocks = e.blocks;
        library.push_back(entry);
    }
    tools::PakWriter w;
    tools::WriteParamBlockLibrary(w, library);
    return w.Data();
}

tools::PakParamBlock Block(uint32_t id, uint8_t fill) {
    return {id, tools::PakParamBlock::Blob(std::vector<uint8_t>(16, fill))};
}

class RZParamBlockTest : public ::testing::Test {
protected:
    void SetUp() override { gpParamBlockMgrPtr = new (guiParamBlockMgrBuf) GLParamBlockMgr(); }
    void TearDown() override {
        mEnv.reset();
        gpParamBlockMgrPtr->~GLParamBlockMgr();
        gpParamBlockMgrPtr = nullptr;
    }
    RZParamBlock* Find(const std::string& name) {
        RZResource* r = mEnv->Resources().GetResourceByCRC(kParamBlockType, tools::PakCrc(name));
        if (r != nullptr) r->Release();
        return static_cast<RZParamBlock*>(r);
    }

    std::unique_ptr<test::PackageTestEnv> mEnv{new test::PackageTestEnv(false)};
};

TEST_F(RZParamBlockTest, SameIdentifierSharesOneBlockAndUnloadKeepsTheOther) {
    ASSERT_TRUE(mEnv->LoadChunkBytes(ParamLibrary({{"First", {Block(7, 0xA1)}}, {"Second", {Block(7, 0xB2)}}}), 2));
    RZParamBlock* first = Find("First");
    RZParamBlock* second = Find("Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->pParamBlock, nullptr);
    EXPECT_EQ(first->pParamBlock, second->pParamBlock);
    EXPECT_EQ(first->pParamBlock->GetRefCount(), 2u);
    EXPECT_EQ(static_cast<uint8_t*>(second->pParamBlock->GetData())[4], 0xA1);  // the first one read

    first->Unload();
    EXPECT_EQ(first->pParamBlock, nullptr);
    first->Unload();  // a second unload finds nothing to release
    ASSERT_NE(second->pParamBlock, nullptr);
    EXPECT_EQ(second->pParamBlock->GetRefCount(), 1u);
    EXPECT_EQ(static_cast<uint8_t*>(second->pParamBlock->GetData())[4], 0xA1);
    EXPECT_TRUE(gpParamBlockMgrPtr->Validate());
}

TEST_F(RZParamBlockTest, EntryBlockBesidesTheBodyIsReleased) {
    // The entry's own block (id 3) is read first, then the body's block (id 4) replaces it.
    ASSERT_TRUE(mEnv->LoadChunkBytes(ParamLibrary({{"Both", {Block(3, 0x33), Block(4, 0x44)}}}), 2));
    RZParamBlock* both = Find("Both");
    ASSERT_NE(both, nullptr);
    ASSERT_NE(both->pParamBlock, nullptr);
    EXPECT_EQ(both->pParamBlock->GetId(), 4u);
    EXPECT_EQ(gpParamBlockMgrPtr->FindShared(3), nullptr);  // no leaked reference keeps it
    EXPECT_EQ(gpParamBlockMgrPtr->GetSharedCount(), 1u);

    // An entry with one block only keeps it, whether it was taken as the entry's or the body.
    ASSERT_TRUE(mEnv->LoadChunkBytes(ParamLibrary({{"One", {Block(5, 0x55)}}}), 3));
    RZParamBlock* one = Find("One");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(one->pParamBlock, nullptr);
    EXPECT_EQ(one->pParamBlock->GetId(), 5u);
}

}  // namespace
