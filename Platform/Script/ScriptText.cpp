// Script text: whole-file reads, lines, words and decimal numbers.
#include "Platform/Script/ScriptText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool ReadScriptFile(const char* path, const char* what, std::string* text, char* error, unsigned errorSize) {
    // O_NONBLOCK: a FIFO or device given by mistake must not hang the start-up.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    const char* reason = nullptr;
    // The first failing test gives the reason. The order matters: fstat needs a valid descriptor,
    // and st may be read only after fstat succeeds.
    if (fd < 0) {
        reason = std::strerror(errno);
    } else if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        reason = "is a directory";
    } else if (!S_ISREG(st.st_mode)) {
        reason = "not a regular file";
    } else if (uint64_t(st.st_size) > kMaxScriptBytes) {
        reason = "larger than 1 MiB";
    }
    if (!reason) {
        // The size from fstat fixes how much is read, so bytes added to the file later are
        // ignored. An empty file skips the loop and succeeds with empty text.
        text->assign(size_t(st.st_size), '\0');
        size_t got = 0;
        while (got < text->size()) {
            const ssize_t n = ::read(fd, text->data() + got, text->size() - got);
            if (n < 0 && errno == EINTR) continue;
            // A zero here means the file became shorter after fstat; the short count is reported
            // below as a failed read.
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got != text->size()) reason = "read failed";
    }
    if (fd >= 0) ::close(fd);
    if (reason) {
        std::snprintf(error, errorSize, "cannot open %s %s: %s", what, path, reason);
        return false;
    }
    return true;
}

// The words are views into the caller's text, not copies, so that text must outlive them. The
// vector is reused and cleared for each line.
bool ScriptLines::Next(std::vector<std::string_view>* words, uint32_t* lineNumber) {
    while (mPos < mLength) {
        size_t end = mPos;
        while (end < mLength && mText[end] != '\n') ++end;
        // Blank and comment lines are counted too, so the number matches the line in the file.
        ++mLine;
        std::string_view line(mText + mPos, end - mPos);
        // Steps over the newline. After a last line without one, mPos ends at mLength + 1, which
        // still stops the loop.
        mPos = end + 1;
        const size_t hash = line.find('#');
        // The cut is made even inside a word: "a#b" gives "a".
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        words->clear();
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
            const size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
            // Trailing blanks leave an empty range at the end of the line, which is not a word.
            if (i > start) words->push_back(line.substr(start, i - start));
        }
        if (!words->empty()) {
            *lineNumber = mLine;
            return true;
        }
    }
    return false;
}

bool ParseDecimal(std::string_view text, uint64_t max, uint64_t* out) {
    // The largest 64-bit value has 20 digits. Leading zeros count towards this length.
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = uint64_t(c - '0');
        // Tested before the multiplication so that v cannot overflow. With max 255 and v 25, digit
        // 5 passes (25 <= 250 / 10) but digit 6 fails (25 > 249 / 10 = 24). The first test keeps
        // max - digit from wrapping.
        if (digit > max || v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *out = v;
    return true;
}

}  // namespace platform
