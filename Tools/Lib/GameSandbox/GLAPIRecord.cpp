// Texts of the recorded calls' arguments.
#include "Tools/Lib/GameSandbox/GLAPIRecord.h"

namespace sandbox {
namespace {

void Quoted(std::string& out, uint32_t c) {
    if (c == '"' || c == '\\') {
        out += '\\';
        out += char(c);
    } else if (c >= 0x20 && c < 0x7F) {
        out += char(c);
    } else {
        char b[12];
        std::snprintf(b, sizeof(b), c < 0x100 ? "\\x%02x" : "\\u%04x", c);
        out += b;
    }
}

}  // namespace

void ArgWriter::Str(const char* s) {
    if (s == nullptr) {
        mText += "null";
        return;
    }
    mText += '"';
    // Without the uint8_t cast, a byte such as 0xE9 would turn into a huge code where char is
    // signed.
    for (; *s; ++s) Quoted(mText, uint8_t(*s));
    mText += '"';
}

void ArgWriter::WStr(const char16_t* s) {
    if (s == nullptr) {
        mText += "null";
        return;
    }
    mText += '"';
    for (; *s; ++s) Quoted(mText, uint32_t(*s));
    mText += '"';
}

}  // namespace sandbox
