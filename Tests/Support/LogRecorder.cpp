// Log capture for tests.
#include "LogRecorder.h"

#include "Platform/Os/Log.h"

namespace test {

// The sink goes in before the channels are switched on, so a line written right after enabling
// already lands in this recorder.
LogRecorder::LogRecorder(std::vector<std::string> channels) : mChannels(std::move(channels)) {
    platform::LogSetSink(&LogRecorder::Sink, this);
    for (const std::string& c : mChannels) platform::LogSetEnabled(c.c_str(), true);
}

// Teardown mirrors the constructor: the channels go quiet first, then the sink holding this
// pointer is removed. Channels end up disabled even if they were enabled before the recorder was
// made.
LogRecorder::~LogRecorder() {
    for (const std::string& c : mChannels) platform::LogSetEnabled(c.c_str(), false);
    platform::LogSetSink(nullptr, nullptr);
}

void LogRecorder::Sink(const char* channel, const char* line, void* user) {
    LogRecorder* self = static_cast<LogRecorder*>(user);
    std::string text(line);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::lock_guard<std::mutex> guard(self->mLock);
    self->mEntries.push_back(Entry{channel, text});
}

std::vector<std::string> LogRecorder::Lines(const std::string& channel, const std::string& prefix) const {
    std::lock_guard<std::mutex> guard(mLock);
    std::vector<std::string> out;
    for (const Entry& e : mEntries) {
        // An empty prefix compares zero characters and so matches each line; a line shorter than
        // the prefix compares unequal.
        if (e.channel == channel && e.line.compare(0, prefix.size(), prefix) == 0) out.push_back(e.line);
    }
    return out;
}

int LogRecorder::Find(const std::string& text, int from) const {
    std::lock_guard<std::mutex> guard(mLock);
    // A negative start counts as 0 and one past the end finds nothing. Passing the last result
    // plus 1 continues the search: after a hit at 4, start from 5.
    for (size_t i = size_t(from < 0 ? 0 : from); i < mEntries.size(); ++i) {
        if (mEntries[i].line.find(text) != std::string::npos) return int(i);
    }
    return -1;
}

// A line holding the text twice still counts once.
int LogRecorder::Count(const std::string& text) const {
    std::lock_guard<std::mutex> guard(mLock);
    int n = 0;
    for (const Entry& e : mEntries) n += e.line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

void LogRecorder::Clear() {
    std::lock_guard<std::mutex> guard(mLock);
    mEntries.clear();
}

}  // namespace test
