/*
 * Converts between command fields, Win32 types and JSON. SplitLine makes the fields, with the verb
 * first; Number, Handle, Wide and Unhex turn a field into what a call needs, and HandleNumber,
 * Utf8 and Hex turn results back for Json. Text must be UTF-8 by the time it reaches Json, which
 * passes bytes from 0x80 up unchanged.
 */
#pragma once
// Text plumbing of the probe: its tab-separated commands in, one line of JSON out.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using Fields = std::vector<std::string>;

// Base 0 follows the prefix: "16" and "0x10" are both 16, "010" is 8. Text that is no number gives
// 0 and does not throw.
inline UINT_PTR Number(const std::string& text) { return static_cast<UINT_PTR>(std::strtoul(text.c_str(), nullptr, 0)); }
inline HWND Handle(const std::string& text) { return reinterpret_cast<HWND>(Number(text)); }
inline UINT_PTR HandleNumber(const void* handle) { return reinterpret_cast<UINT_PTR>(handle); }

inline std::string Utf8(const wchar_t* text)
{
    char buffer[2048];
    // The -1 makes the length count the final zero, dropped below. Text too long for the buffer
    // gives an empty string, not a cut one.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof(buffer), nullptr, nullptr);
    return length > 0 ? std::string(buffer, length - 1) : std::string();
}

inline std::wstring Wide(const std::string& text)
{
    wchar_t buffer[2048];
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, buffer, 2048);
    return length > 0 ? std::wstring(buffer, length - 1) : std::wstring();
}

inline std::string Hex(const BYTE* data, DWORD size)
{
    std::string text;
    char pair[3];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", data[i]);
        text += pair;
    }
    return text;
}

inline std::vector<BYTE> Unhex(const std::string& text)
{
    std::vector<BYTE> data;
    // Stops before an odd last digit; stoul throws on a pair that does not start as hex.
    for (size_t i = 0; i + 1 < text.size(); i += 2) data.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return data;
}

// Fields separated by tabs; the line's end dropped. A missing field reads as
// out of range, which the probe answers as an error.
inline Fields SplitLine(const char* line)
{
    // Starting with one field keeps empty ones: a verb, two tabs and a title give three fields.
    Fields fields(1);
    for (const char* c = line; *c && *c != '\n' && *c != '\r'; ++c) {
        if (*c == '\t')
            fields.emplace_back();
        else
            fields.back() += *c;
    }
    if (fields.size() == 1 && fields[0].empty()) fields.clear();
    return fields;
}

// One JSON object, built field by field.
class Json {
public:
    void Number(const char* name, unsigned long long value) { Raw(name, std::to_string(value)); }
    void Bool(const char* name, BOOL value) { Raw(name, value ? "true" : "false"); }
    void Text(const char* name, const std::string& value) { Raw(name, Quote(value)); }
    // The value goes in as it stands, so it must already be valid JSON.
    void Raw(const char* name, const std::string& value)
    {
        if (text_.size() > 1) text_ += ',';
        text_ += Quote(name);
        text_ += ':';
        text_ += value;
    }
    std::string Close() const { return text_ + "}"; }

private:
    static std::string Quote(const std::string& value)
    {
        std::string quoted = "\"";
        // Unsigned, so that UTF-8 bytes do not count as negative and get escaped as control
        // characters.
        for (unsigned char c : value) {
            if (c == '"' || c == '\\') {
                quoted += '\\';
                quoted += static_cast<char>(c);
            } else if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof(escape), "\\u%04x", c);
                quoted += escape;
            } else {
                quoted += static_cast<char>(c);
            }
        }
        return quoted + "\"";
    }
    std::string text_ = "{";
};
