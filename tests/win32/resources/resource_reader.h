#pragma once
// What the resource tests share: readers of the classic dialog template, of
// string-table blocks and of a PE file's export directory, working on the raw
// bytes so that the tests see exactly what the resource compiler and the linker
// wrote; and the modules under test (this test program, which links the same
// resource script, and the built FENWARTH.SCR and FENFLOW.SCR).
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/win32/support/win32_test_support.h"

constexpr LANGID kNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
constexpr LANGID kFrench = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);  // 1036
constexpr WORD kStaticAtom = 0x0082;
constexpr WORD kButtonAtom = 0x0080;

// A name-or-ordinal field of a template: none, an ordinal, or a string.
struct TemplateName {
    bool present = false;
    WORD ordinal = 0;  // when present and text is empty
    std::wstring text;
};

struct TemplateItem {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    WORD id;
    TemplateName windowClass;
    TemplateName title;
    WORD extraBytes;
};

struct DialogTemplateRecord {
    DWORD style;
    DWORD exStyle;
    WORD itemCount;
    short x, y, cx, cy;
    TemplateName menu;
    TemplateName windowClass;
    std::wstring caption;
    WORD pointSize;  // only with DS_SETFONT
    std::wstring typeface;
    std::vector<TemplateItem> items;
    size_t parsedBytes;  // where the last item ended
};

// Whether the module has the resource in exactly that language (FindResourceEx
// falls back to other languages, so it cannot tell).
bool HasResourceLanguage(HMODULE module, LPCSTR type, LPCSTR name, LANGID language);
// The bytes of one resource in exactly that language; empty when absent.
std::vector<uint8_t> ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name, LANGID language);

// Parses a classic (not extended) template; false with a reason on malformed
// or extended input.
bool ParseDialogTemplate(const std::vector<uint8_t>& bytes, DialogTemplateRecord& out, std::string& error);

// String `id` from its RT_STRING block in exactly that language; false when the
// block is absent (an empty string in a present block is "").
bool ReadTableString(HMODULE module, UINT id, LANGID language, std::wstring& out);

struct ExportRecord {
    std::string moduleName;
    DWORD ordinalBase;
    DWORD functionCount;
    struct Named {
        std::string name;
        DWORD ordinal;  // biased by ordinalBase
        DWORD rva;
    };
    std::vector<Named> names;  // in the file's (sorted) order
    WORD subsystem;
    WORD characteristics;
};

// Reads a PE file's export directory; false with a reason.
bool ReadExports(const std::string& path, ExportRecord& out, std::string& error);

// The built FENWARTH.SCR as a Windows path, and whether it exists yet. This
// test program's own file (ProgramPath) carries the same resources.
std::string SaverPath();
bool SaverBuilt();
// The built FENFLOW.SCR: the same resources but its own names.
std::string FlowSaverPath();
bool FileExists(const std::string& path);

// One string from a file's version record, under the given block ("040904E4").
bool ReadVersionString(const std::string& path, const char* block, const char* key, std::string& out);
// The file's first (language, code page) translation pair.
bool ReadVersionTranslation(const std::string& path, WORD& language, WORD& codePage);

std::string Narrow(const std::wstring& text);  // for messages only: non-ASCII as \xNN
