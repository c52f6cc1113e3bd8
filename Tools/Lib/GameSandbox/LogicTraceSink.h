// The sink of the `trace` logging channel shared by logictrace and the logic sandbox: collects
// the trace lines of the logic classes and turns the logic manager's pass lines (`passes`
// channel) into markers that are written only when a trace line follows them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tools {

class LogicTraceSink {
public:
    // Receives the lines of channels other than `trace` and `passes` (null: dropped).
    using OtherFn = void (*)(const char* channel, const char* line, void* user);

    LogicTraceSink() = default;
    LogicTraceSink(const LogicTraceSink&) = delete;
    LogicTraceSink& operator=(const LogicTraceSink&) = delete;
    ~LogicTraceSink();

    // Becomes the log sink and enables the `trace` channel (and `passes` with passMarkers).
    // Main thread, before the engine starts.
    void Install(bool passMarkers);
    // Stops being the log sink.
    void Remove();
    // Text written in front of each trace line ("    " by default).
    void SetTraceIndent(const std::string& indent) {
        std::lock_guard<std::mutex> guard(mLock);
        mIndent = indent;
    }
    // Lines of the other channels go to `fn`.
    void SetOtherChannels(OtherFn fn, void* user) {
        mOther = fn;
        mOtherUser = user;
    }
    // Pass markers are written only between SetInFrames(true) and SetInFrames(false).
    void SetInFrames(bool on) { mInFrames = on; }
    // Drops a marker that no trace line followed.
    void ClearPendingMarker() {
        std::lock_guard<std::mutex> guard(mLock);
        mPendingMarker.clear();
    }
    // Appends a line of the tool's own (dropping any pending marker). Any thread.
    void Note(const std::string& line);
    const std::vector<std::string>& Lines() const { return mLines; }
    void Clear() {
        std::lock_guard<std::mutex> guard(mLock);
        mLines.clear();
        mPendingMarker.clear();
    }
    // Every line, each ended by a newline.
    std::string Text() const;

private:
    static void Sink(const char* channel, const char* line, void* user);
    void Take(const char* channel, const char* line);
    void TakeOwn(const char* channel, const char* line);

    // Lines may come from a package's loading thread (constructors) while the main thread waits.
    mutable std::mutex mLock;
    std::vector<std::string> mLines;
    std::string mPendingMarker;
    std::string mIndent = "    ";
    OtherFn mOther = nullptr;
    void* mOtherUser = nullptr;
    bool mInFrames = false;
    bool mInstalled = false;
};

}  // namespace tools
