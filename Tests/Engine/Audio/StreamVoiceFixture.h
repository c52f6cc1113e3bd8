// The voice manager on a capturing stereo mixer, with a streams file written to a ROM of the
// test's own: what the stream voice and multi-stream tests share.
#pragma once

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "Engine/Audio/ADStreamsTable.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"

class StreamVoiceFixture : public testing::Test {
protected:
    test::TempRomDir rom;
    test::StreamMgrScope streams;
    ADStreamsTable table;
    ADVoiceMgr* mgr = nullptr;
    uint32_t clock = 0;

    void SetUp() override {
        mixer().SetOutputChannels(2);
        mixer().SetCapture(true);
        mixer().ClearCapture();
        ADVoiceImp::SetOutputModeForTest(2);
        ADVoiceImp::SetAwaitStreamReads(true);
        mgr = new (guiVoiceMgrBuf) ADVoiceMgr();
        gpVoiceMgrPtr = mgr;
        mgr->SetDeletionClockForTest(&clock);
        ASSERT_TRUE(mgr->Init());
        if (std::getenv("STREAM_LOG")) platform::LogEnableList("audio,voice");
    }
    void TearDown() override {
        mgr->~ADVoiceMgr();
        gpVoiceMgrPtr = nullptr;
        ADVoiceBC::SetStreamsTable(nullptr);
        ADVoiceImp::SetAwaitStreamReads(false);
        ADVoiceImp::SetOutputModeForTest(0);
        mixer().SetCapture(false);
        mixer().ClearCapture();
    }
    static platform::SoundMixer& mixer() { return platform::SoundGetMixer(); }
    // One output channel of the capture.
    std::vector<int16_t> Channel(uint32_t c) const {
        std::vector<int16_t> out;
        const auto& cap = mixer().GetCapture();
        for (size_t i = c; i < cap.size(); i += 2) out.push_back(cap[i]);
        return out;
    }
    // The first index from `from` on at which `part` appears in `whole`, or -1.
    static long Find(const std::vector<int16_t>& whole, const std::vector<int16_t>& part, size_t from = 0) {
        for (size_t i = from; i + part.size() <= whole.size(); ++i) {
            size_t k = 0;
            while (k < part.size() && whole[i + k] == part[k]) ++k;
            if (k == part.size()) return long(i);
        }
        return -1;
    }
};
