// The `trace` channel sink with its pass markers.
#include "Tools/Lib/GameSandbox/LogicTraceSink.h"

#include <cstdio>
#include <cstring>

#include "Platform/Os/Log.h"

namespace tools {

// Gathers engine log lines into one list of text for a tool to read back. The log calls the static
// Sink, which recovers the object from the user pointer and passes the line to Take, then TakeOwn.
// A pass line is held back as a pending marker, which the next trace line writes ahead of itself,
// so passes without trace output leave nothing behind.
LogicTraceSink::~LogicTraceSink() { Remove(); }

void LogicTraceSink::Install(bool passMarkers) {
    platform::LogSetSink(&LogicTraceSink::Sink, this);
    platform::LogSetEnabled("trace", true);
    if (passMarkers) platform::LogSetEnabled("passes", true);
    mInstalled = true;
}

void LogicTraceSink::Remove() {
    // Lets an instance that was never installed be destroyed without clearing a sink set by
    // another.
    if (!mInstalled) return;
    platform::LogSetSink(nullptr, nullptr);
    mInstalled = false;
}

void LogicTraceSink::Note(const std::string& line) {
    std::lock_guard<std::mutex> guard(mLock);
    mPendingMarker.clear();
    mLines.push_back(line);
}

std::string LogicTraceSink::Text() const {
    std::lock_guard<std::mutex> guard(mLock);
    std::string text;
    for (const std::string& line : mLines) text += line + "\n";
    return text;
}

void LogicTraceSink::Sink(const char* channel, const char* line, void* user) {
    static_cast<LogicTraceSink*>(user)->Take(channel, line);
}

void LogicTraceSink::Take(const char* channel, const char* line) {
    if (std::strcmp(channel, "trace") == 0 || std::strcmp(channel, "passes") == 0) {
        std::lock_guard<std::mutex> guard(mLock);
        TakeOwn(channel, line);
        return;
    }
    // Called without mLock, so the receiver can call Note without deadlocking on the non-recursive
    // mutex.
    if (mOther != nullptr) mOther(channel, line, mOtherUser);
}

void LogicTraceSink::TakeOwn(const char* channel, const char* line) {
    if (std::strcmp(channel, "trace") == 0) {
        // Clearing the marker once written gives several trace lines of one pass a single heading.
        if (!mPendingMarker.empty()) {
            mLines.push_back(mPendingMarker);
            mPendingMarker.clear();
        }
        mLines.push_back(mIndent + line);
        return;
    }
    if (!mInFrames) return;
    unsigned queue = 0;
    if (std::sscanf(line, "GLLogicMgrBC::ProcessPostedMessages %u", &queue) == 1) {
        // A newer marker replaces an unwritten one: queue 0, then queue 1, then a trace line
        // yields just "  queue 1:".
        mPendingMarker = "  queue " + std::to_string(queue) + ":";
    } else if (std::strncmp(line, "GLLogicMgrBC::ProcessPostedDelayedMessages", 42) == 0) {
        mPendingMarker = "  delayed messages:";
    } else if (std::strncmp(line, "GLLogicMgrImp::Update", 21) == 0) {
        mPendingMarker = "  logic pass:";
    } else if (std::strncmp(line, "GLLogicMgrBC::ProcessPostLogicUpdates", 37) == 0) {
        mPendingMarker = "  post-logic updates:";
    } else if (std::strncmp(line, "PKPackageMgrBC::Update", 22) == 0) {
        mPendingMarker = "  package update:";
    }
}

}  // namespace tools
