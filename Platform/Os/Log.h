// Named logging channels: debug text grouped by channel, off by default, written to stderr.
#pragma once

namespace platform {

// A logging channel the system writes to, and what it reports.
struct LogChannelInfo {
    const char* name;
    const char* description;
};

// The channels the system writes to, in the order --help lists them. *count receives their
// number. Any thread.
const LogChannelInfo* LogKnownChannels(unsigned* count);

// True when the name is one of the known channels or "all". Any thread.
bool LogIsKnownChannel(const char* name, unsigned length);

// Checks a comma-separated channel list: every name known, none empty. False with the
// offending name in *bad (or "" for an empty entry). Any thread.
bool LogCheckList(const char* list, const char** bad, unsigned* badLength);

// Enables the channels named in a comma-separated list ("engine,package"); "all" enables every
// channel. Prints one line per channel enabled. Call from the main thread before threads start.
void LogEnableList(const char* list);

// Enables or disables one channel. Any thread.
void LogSetEnabled(const char* channel, bool enabled);

// True when the channel is enabled. Any thread; lock-free.
bool LogEnabled(const char* channel);

// Writes "[channel] text" to stderr when the channel is enabled. Any thread; one line is
// written in one call so lines of different threads do not interleave.
void Log(const char* channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Writes "[channel] text" whether or not the channel is enabled: a failure the user must see
// without --log (a movie that cannot be played). Any thread; one line per call.
void LogAlways(const char* channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Writes "<program>: text" to stderr whatever the channels: what a user of the program should
// know although nothing failed (the window made smaller than asked, no sound device). The
// program's name is set once by LogSetProgramName ("vk3380" until then). Any thread.
void LogNotice(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LogSetProgramName(const char* name);

// Redirects log output (tests capture it); null restores stderr. Main thread only. The sink
// is called under the log's write lock, one line at a time; it may log itself.
using LogSink = void (*)(const char* channel, const char* line, void* user);
void LogSetSink(LogSink sink, void* user);

}  // namespace platform

// Formats only when the channel is on.
#define VK_LOG(channel, ...)                                   \
    do {                                                       \
        if (::platform::LogEnabled(channel)) ::platform::Log(channel, __VA_ARGS__); \
    } while (0)
