// Reading of the small text scripts that drive headless runs (platform events, input, package
// commands): whole-file reads, line splitting with comments, and strict decimal numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Largest script file read.
constexpr size_t kMaxScriptBytes = 1u << 20;

// Reads a whole script file into *text. The path must name a regular file of at most
// kMaxScriptBytes. False with "cannot open <what> <path>: <reason>" in error. Any thread.
bool ReadScriptFile(const char* path, const char* what, std::string* text, char* error, unsigned errorSize);

// Walks script text line by line: '#' starts a comment, words are separated by blanks
// (spaces, tabs, carriage returns). Lines may be of any length.
class ScriptLines {
public:
    ScriptLines(const char* text, size_t length) : mText(text), mLength(length) {}
    // The words of the next line that holds any (blank and comment lines are skipped) and its
    // 1-based number. False at the end of the text.
    bool Next(std::vector<std::string_view>* words, uint32_t* lineNumber);

private:
    const char* mText;
    size_t mLength;
    size_t mPos = 0;
    uint32_t mLine = 0;
};

// Parses a decimal number: digits only (no sign, no base prefix, no spaces), at most max.
// False on anything else, or above max.
bool ParseDecimal(std::string_view text, uint64_t max, uint64_t* out);

}  // namespace platform
