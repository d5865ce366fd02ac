#include "common/printable.h"

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kEllipsis[] = "\xe2\x80\xa6";
constexpr size_t kLongestCharacter = 4;  // bytes of UTF-8

bool ContinuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where a value is cut: at most kShownValueBytes, not inside a character (a
// byte sequence that is no UTF-8 is cut where it must be).
size_t ShownBytes(std::string_view text)
{
    if (text.size() <= kShownValueBytes) return text.size();
    size_t cut = kShownValueBytes;
    while (cut > kShownValueBytes + 1 - kLongestCharacter && ContinuesCharacter(text[cut])) --cut;
    return cut;
}

}  // namespace

std::string PrintableText(std::string_view text)
{
    const std::string_view shown = text.substr(0, ShownBytes(text));
    std::string out;
    out.reserve(shown.size());
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < kFirstPrintable || byte == kDelete) {
            out += "\\x";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
    if (shown.size() < text.size()) out += kEllipsis;
    return out;
}

std::string Quoted(std::string_view text) { return "'" + PrintableText(text) + "'"; }
