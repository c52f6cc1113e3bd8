// Shared set-up of the engine manager tests: a manual clock, a clean applet, captured
// "engine" and "passes" log lines (each with the engine state at the time it was written),
// and test hooks reset before and after every test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Input/INInputMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Movie/MVMovieMgr.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Cfg/Config.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Support/TempRomDir.h"

struct LogEntry {
    std::string channel;
    std::string line;
    uint32_t state;  // engine state when the line was written (0 without an engine)
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHooks();
        // The main package the engine loads before its first frame: a file header and an
        // empty package list (chunk 56).
        std::vector<uint8_t> main(24, 0);
        main[12] = 56;
        ASSERT_TRUE(mRom.Write("Data/Main.pak", main));
        platform::SetClock(&mClock);
        platform::AppletReset();
        platform::SetSystemLanguage(platform::kConsoleLanguage_English);
        platform::LogSetSink(&EngineTest::Sink, this);
        platform::LogSetEnabled("engine", true);
        platform::LogSetEnabled("passes", true);
    }

    void TearDown() override {
        if (gpEngineMgrPtr) gpEngineMgrPtr->Terminate();
        platform::LogSetEnabled("engine", false);
        platform::LogSetEnabled("passes", false);
        platform::LogSetSink(nullptr, nullptr);
        platform::AppletReset();
        platform::SetClock(nullptr);
        ResetHooks();
    }

    static void ResetHooks() {
        STStreamMgr::SetInitFailsForTest(false);
        RZResourceMgr::SetInitFailsForTest(false);
        INInputMgrImp::SetInitFailsForTest(false);
        ADAudioMgr::SetInitFailsForTest(false);
        MVMovieMgr::SetInitFailsForTest(false);
        MVMovieMgr::SetAllocationFailsForTest(false);
        PKPackageMgrBC::SetLoadFailsForTest(false);
        RZDiscardableDataLoadingThread::SetLanguageChangesHeldForTest(false);
    }

    // Builds the engine manager the way Run does, without initialising it.
    static KNEngineMgr* ConstructEngine() {
        gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
        return gpEngineMgrPtr;
    }

    // Captured lines of a channel whose text starts with the prefix, in order.
    std::vector<LogEntry> Lines(const char* channel, const std::string& prefix = "") const {
        std::lock_guard<std::mutex> guard(mLock);
        std::vector<LogEntry> out;
        for (const LogEntry& e : mLog) {
            if (e.channel == channel && e.line.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
        }
        return out;
    }

    // Every captured line, in order.
    std::vector<LogEntry> All() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mLog;
    }

    // The rest of a line after a prefix, e.g. "construct GLLogicMgr" -> "GLLogicMgr".
    std::vector<std::string> Suffixes(const char* channel, const std::string& prefix) const {
        std::vector<std::string> out;
        for (const LogEntry& e : Lines(channel, prefix)) out.push_back(e.line.substr(prefix.size()));
        return out;
    }

    // Runs on every captured line, on the thread that logged it, after it was recorded. It may
    // call code that logs; those lines come back through it first.
    std::function<void(const LogEntry&)> mOnLine;
    platform::ManualClock mClock;
    test::TempRomDir mRom;

private:
    static void Sink(const char* channel, const char* line, void* user) {
        EngineTest* self = static_cast<EngineTest*>(user);
        LogEntry e{channel, line, gpEngineMgrPtr ? uint32_t(gpEngineMgrPtr->GetEngineState()) : 0u};
        {
            std::lock_guard<std::mutex> guard(self->mLock);
            self->mLog.push_back(e);
        }
        if (self->mOnLine) self->mOnLine(e);
    }

    mutable std::mutex mLock;
    std::vector<LogEntry> mLog;
};
