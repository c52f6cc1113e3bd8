// Captures the lines of chosen logging channels while it lives, for tests that check what a
// system reported (sent messages, protocol steps) in order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace test {

class LogRecorder {
public:
    // Enables the channels and captures their lines (every other channel's lines are kept too,
    // but only enabled channels write any). Main thread.
    explicit LogRecorder(std::vector<std::string> channels);
    // Disables the channels and restores stderr.
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // Lines of the channel, in order; with a prefix only those that start with it. Any thread.
    std::vector<std::string> Lines(const std::string& channel, const std::string& prefix = "") const;
    // Index of the first line (over all channels) containing the text at or after `from`;
    // -1 when none.
    int Find(const std::string& text, int from = 0) const;
    // Number of lines containing the text.
    int Count(const std::string& text) const;
    void Clear();

private:
    static void Sink(const char* channel, const char* line, void* user);
    struct Entry {
        std::string channel;
        std::string line;
    };
    std::vector<std::string> mChannels;
    mutable std::mutex mLock;
    std::vector<Entry> mEntries;
};

}  // namespace test
