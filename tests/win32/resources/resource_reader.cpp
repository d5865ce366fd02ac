#include "resource_reader.h"

#include <cstdio>
#include <cstring>

namespace {

struct LanguageQuery {
    LANGID wanted;
    bool found;
};

BOOL CALLBACK NoteLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR context)
{
    LanguageQuery& query = *reinterpret_cast<LanguageQuery*>(context);
    query.found = query.found || language == query.wanted;
    return TRUE;
}

}  // namespace

bool HasResourceLanguage(HMODULE module, LPCSTR type, LPCSTR name, LANGID language)
{
    LanguageQuery query = {language, false};
    EnumResourceLanguagesA(module, type, name, NoteLanguage, reinterpret_cast<LONG_PTR>(&query));
    return query.found;
}

std::vector<uint8_t> ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name, LANGID language)
{
    if (!HasResourceLanguage(module, type, name, language)) return {};
    HRSRC found = FindResourceExA(module, type, name, language);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const uint8_t* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (data == nullptr) return {};
    return std::vector<uint8_t>(data, data + size);
}

namespace {

// A bounded cursor over the template's words.
struct WordReader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool failed = false;

    WORD Word()
    {
        if (at + 2 > bytes.size()) {
            failed = true;
            return 0;
        }
        const WORD value = static_cast<WORD>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        return value;
    }
    DWORD Dword()
    {
        const DWORD low = Word();
        return low | static_cast<DWORD>(Word()) << 16;
    }
    short Short() { return static_cast<short>(Word()); }
    std::wstring String()
    {
        std::wstring text;
        for (WORD c = Word(); c != 0 && !failed; c = Word()) text += static_cast<wchar_t>(c);
        return text;
    }
    TemplateName Name()
    {
        TemplateName name;
        const WORD first = Word();
        if (first == 0x0000) return name;
        name.present = true;
        if (first == 0xFFFF) {
            name.ordinal = Word();
            return name;
        }
        at -= 2;
        name.text = String();
        return name;
    }
    void AlignDword() { at = (at + 3) & ~static_cast<size_t>(3); }
};

}  // namespace

bool ParseDialogTemplate(const std::vector<uint8_t>& bytes, DialogTemplateRecord& out, std::string& error)
{
    WordReader in{bytes};
    if (bytes.size() >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF) {
        error = "extended template (DLGTEMPLATEEX)";
        return false;
    }
    out.style = in.Dword();
    out.exStyle = in.Dword();
    out.itemCount = in.Word();
    out.x = in.Short();
    out.y = in.Short();
    out.cx = in.Short();
    out.cy = in.Short();
    out.menu = in.Name();
    out.windowClass = in.Name();
    out.caption = in.String();
    out.pointSize = 0;
    if (out.style & DS_SETFONT) {
        out.pointSize = in.Word();
        out.typeface = in.String();
    }
    out.items.clear();
    for (WORD i = 0; i < out.itemCount && !in.failed; ++i) {
        in.AlignDword();
        TemplateItem item;
        item.style = in.Dword();
        item.exStyle = in.Dword();
        item.x = in.Short();
        item.y = in.Short();
        item.cx = in.Short();
        item.cy = in.Short();
        item.id = in.Word();
        item.windowClass = in.Name();
        item.title = in.Name();
        item.extraBytes = in.Word();
        in.at += item.extraBytes;
        out.items.push_back(item);
    }
    out.parsedBytes = in.at;
    if (in.failed || in.at > bytes.size()) {
        error = "template ends early: " + std::to_string(bytes.size()) + " bytes";
        return false;
    }
    return true;
}

bool ReadTableString(HMODULE module, UINT id, LANGID language, std::wstring& out)
{
    const std::vector<uint8_t> block = ResourceBytes(module, RT_STRING,
                                                     MAKEINTRESOURCEA(id / 16 + 1), language);
    if (block.empty()) return false;
    WordReader in{block};
    // Sixteen counted strings; ours is number id % 16.
    for (UINT index = 0; index < 16; ++index) {
        const WORD length = in.Word();
        std::wstring text;
        for (WORD i = 0; i < length; ++i) text += static_cast<wchar_t>(in.Word());
        if (in.failed) return false;
        if (index == id % 16) {
            out = text;
            return true;
        }
    }
    return false;
}

namespace {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(file, nullptr);
    bytes.resize(size);
    DWORD read = 0;
    const BOOL ok = size == INVALID_FILE_SIZE ? FALSE : ReadFile(file, bytes.data(), size, &read, nullptr);
    CloseHandle(file);
    return ok && read == size;
}

template <typename T>
bool At(const std::vector<uint8_t>& bytes, size_t offset, T& out)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

}  // namespace

bool ReadExports(const std::string& path, ExportRecord& out, std::string& error)
{
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, file)) {
        error = "cannot read " + path;
        return false;
    }
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS32 nt;
    if (!At(file, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || !At(file, dos.e_lfanew, nt) ||
        nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        error = "not a 32-bit PE file";
        return false;
    }
    out.subsystem = nt.OptionalHeader.Subsystem;
    out.characteristics = nt.FileHeader.Characteristics;
    const size_t sectionsAt = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                              nt.FileHeader.SizeOfOptionalHeader;
    std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!At(file, sectionsAt + i * sizeof(IMAGE_SECTION_HEADER), sections[i])) {
            error = "section table cut short";
            return false;
        }
    }
    auto fileOffset = [&](DWORD rva, size_t& offset) {
        for (const IMAGE_SECTION_HEADER& s : sections) {
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData) {
                offset = rva - s.VirtualAddress + s.PointerToRawData;
                return true;
            }
        }
        return false;
    };
    auto string = [&](DWORD rva, std::string& text) {
        size_t offset;
        if (!fileOffset(rva, offset)) return false;
        text.clear();
        for (; offset < file.size() && file[offset] != 0; ++offset) text += static_cast<char>(file[offset]);
        return offset < file.size();
    };

    const IMAGE_DATA_DIRECTORY directory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    IMAGE_EXPORT_DIRECTORY exports;
    size_t offset;
    if (directory.VirtualAddress == 0 || !fileOffset(directory.VirtualAddress, offset) ||
        !At(file, offset, exports)) {
        error = "no export directory";
        return false;
    }
    out.ordinalBase = exports.Base;
    out.functionCount = exports.NumberOfFunctions;
    if (!string(exports.Name, out.moduleName)) {
        error = "export module name unreadable";
        return false;
    }
    out.names.clear();
    size_t namesAt, ordinalsAt, functionsAt;
    if (!fileOffset(exports.AddressOfNames, namesAt) || !fileOffset(exports.AddressOfNameOrdinals, ordinalsAt) ||
        !fileOffset(exports.AddressOfFunctions, functionsAt)) {
        error = "export tables unreadable";
        return false;
    }
    for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
        DWORD nameRva;
        WORD index;
        DWORD functionRva;
        ExportRecord::Named named;
        if (!At(file, namesAt + 4 * i, nameRva) || !At(file, ordinalsAt + 2 * i, index) ||
            !At(file, functionsAt + 4 * index, functionRva) || !string(nameRva, named.name)) {
            error = "export " + std::to_string(i) + " unreadable";
            return false;
        }
        named.ordinal = index + exports.Base;
        named.rva = functionRva;
        out.names.push_back(named);
    }
    return true;
}

std::string SaverPath() { return DosPath(FENWARTH_SCR_PATH); }

bool SaverBuilt() { return FileExists(SaverPath()); }

std::string FlowSaverPath() { return DosPath(FENFLOW_SCR_PATH); }

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {

bool ReadVersionRecord(const std::string& path, std::vector<uint8_t>& record)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return false;
    record.resize(size);
    return GetFileVersionInfoA(path.c_str(), 0, size, record.data()) != 0;
}

}  // namespace

bool ReadVersionString(const std::string& path, const char* block, const char* key, std::string& out)
{
    std::vector<uint8_t> record;
    if (!ReadVersionRecord(path, record)) return false;
    const std::string query = std::string("\\StringFileInfo\\") + block + "\\" + key;
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(record.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr) {
        return false;
    }
    out.assign(value, strnlen(value, length));
    return true;
}

bool ReadVersionTranslation(const std::string& path, WORD& language, WORD& codePage)
{
    std::vector<uint8_t> record;
    if (!ReadVersionRecord(path, record)) return false;
    WORD* pair = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(record.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pair), &length) ||
        length < 4) {
        return false;
    }
    language = pair[0];
    codePage = pair[1];
    return true;
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return out;
}
