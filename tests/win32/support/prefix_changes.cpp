/*
 * Changes registry values and files for the tests and puts them back afterwards. The setters and
 * installers append to a journal on disk what was there before, and only then make the change;
 * UndoPrefixChanges reads the journal, reverts its entries newest first and writes back what must
 * stay. As the journal is a file and not memory, a later process can undo what a killed one left.
 * Undoing goes through WriteValue and EraseValue directly, since going through SetValue or
 * DeleteValue would journal the undoing itself.
 */
#include "prefix_changes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/win32/stand-ins/password_standin.h"

namespace {

constexpr char kAppDefaultsKey[] = "Software\\Wine\\AppDefaults";

// Before a value is set or deleted: what it was, in the journal.
void JournalValue(HKEY root, const char* key, const char* name);
// Before a value is set: the outermost of the key and its parents that is
// missing, if one is, to be taken away again.
void JournalKey(HKEY root, const std::string& key);

// One value's type and bytes; false when it is not there.
bool ReadValue(HKEY key, const char* name, DWORD& type, std::vector<BYTE>& data)
{
    // The first query, with no buffer, only asks for the size. The second may report fewer bytes
    // than that, hence the second resize; if the value has grown in between, the query fails and
    // the value counts as unreadable.
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    data.resize(size);
    if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return false;
    data.resize(size);
    return true;
}

// Without the journal: for the changes themselves and their undoing.
bool WriteValue(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY opened;
    if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
    const bool done =
        RegSetValueExA(opened, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return done;
}

void EraseValue(HKEY root, const char* key, const char* name)
{
    HKEY opened;
    // With no key there is nothing to erase, and opening instead of creating keeps an undo from
    // leaving an empty key behind.
    if (RegOpenKeyExA(root, key, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return;
    RegDeleteValueA(opened, name);
    RegCloseKey(opened);
}

}  // namespace

// ---- the registry -----------------------------------------------------------

bool KeyExists(HKEY root, const char* key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

bool SetValue(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size)
{
    // Both entries must be written before WriteValue, which creates the key: after it, JournalKey
    // would find nothing missing and the new key would stay behind on undo.
    JournalKey(root, key);
    JournalValue(root, key, name);
    return WriteValue(root, key, name, type, data, size);
}

bool SetDword(HKEY root, const char* key, const char* name, DWORD value)
{
    return SetValue(root, key, name, REG_DWORD, &value, sizeof(value));
}

bool SetString(HKEY root, const char* key, const char* name, const std::string& value)
{
    // The size counts the terminating zero, as REG_SZ data should: "abc" is stored as 4 bytes.
    return SetValue(root, key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void DeleteValue(HKEY root, const char* key, const char* name)
{
    // No key entry is needed here, because deleting a value never creates its key.
    JournalValue(root, key, name);
    EraseValue(root, key, name);
}

// ---- the journal ------------------------------------------------------------

namespace {

constexpr char kJournalPath[] = "C:\\fenwarth-test-journal.txt";
constexpr char kBackupSuffix[] = ".fenwarth-test-";  // and a number: the copy a file entry keeps

using Entry = std::vector<std::string>;

std::vector<Entry> ReadJournal()
{
    std::vector<Entry> entries;
    FILE* file = fopen(kJournalPath, "rb");
    if (file == nullptr) return entries;
    // An entry starts with one empty field, so entry[0] can be read even for a blank line. A tab
    // opens the next field and only a newline stores the entry: "key", tab, "HKCU", tab, "A",
    // newline becomes three fields.
    Entry entry(1);
    for (int c; (c = getc(file)) != EOF;) {
        if (c == '\t') {
            entry.emplace_back();
        } else if (c == '\n') {
            entries.push_back(entry);
            entry.assign(1, "");
        } else {
            entry.back() += static_cast<char>(c);
        }
    }
    fclose(file);
    return entries;
}

void PutLine(FILE* file, const Entry& entry)
{
    for (size_t i = 0; i < entry.size(); ++i) fprintf(file, "%s%s", i > 0 ? "\t" : "", entry[i].c_str());
    fputc('\n', file);
}

void AppendJournal(const Entry& entry)
{
    // Opened and closed for each entry, so the line has left the process's own buffer before the
    // change it describes is made.
    if (FILE* file = fopen(kJournalPath, "ab")) {
        PutLine(file, entry);
        fclose(file);
    }
}

void WriteJournal(const std::vector<Entry>& entries)
{
    if (entries.empty()) {
        DeleteFileA(kJournalPath);
        return;
    }
    // The new journal is written beside the old one and then moved over it, so a kill in the
    // middle of writing leaves the old journal whole.
    const std::string temporary = std::string(kJournalPath) + ".new";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (file == nullptr) return;
    for (const Entry& entry : entries) PutLine(file, entry);
    fclose(file);
    MoveFileExA(temporary.c_str(), kJournalPath, MOVEFILE_REPLACE_EXISTING);
}

// Only two roots are told apart: whatever is not HKEY_LOCAL_MACHINE is written as HKCU, so a value
// under another root could not be put back.
const char* RootName(HKEY root) { return root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU"; }
HKEY RootNamed(const std::string& name) { return name == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Two digits a byte, so that zero bytes, tabs and newlines in a value cannot break the journal's
// line format: the bytes 1, 10 and 255 become "010aff".
std::string Hex(const std::vector<BYTE>& data)
{
    std::string text;
    char pair[3];
    for (BYTE byte : data) {
        snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::vector<BYTE> Unhex(const std::string& text)
{
    std::vector<BYTE> data;
    // Comparing i + 1 with the size keeps an empty text from underflowing and leaves out an odd
    // last digit.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        data.push_back(static_cast<BYTE>(strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return data;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void JournalValue(HKEY root, const char* key, const char* name)
{
    // The closing "-" stands for a missing value. When the value is read, its type replaces the
    // "-" and the bytes follow: a REG_DWORD of 1 ends in the fields "4" and "01000000".
    Entry entry = {"value", RootName(root), key, name, "-"};
    HKEY opened;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) == ERROR_SUCCESS) {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        if (ReadValue(opened, name, type, data)) {
            entry.back() = std::to_string(type);
            entry.push_back(Hex(data));
        }
        RegCloseKey(opened);
    }
    AppendJournal(entry);
}

void JournalKey(HKEY root, const std::string& key)
{
    // Walks from the full key outwards for as long as nothing is there. With only "Software"
    // present, "Software\Fenwarth Tests\Verifier" and then "Software\Fenwarth Tests" are missing,
    // and the latter is journaled: deleting its tree removes both.
    std::string missing;
    for (size_t end = key.size(); end != std::string::npos && !KeyExists(root, key.substr(0, end).c_str());
         end = end > 0 ? key.rfind('\\', end - 1) : std::string::npos)
        missing = key.substr(0, end);
    if (!missing.empty()) AppendJournal({"key", RootName(root), missing});
}

// Every value of the key and of its subkeys.
void JournalValues(HKEY root, const std::string& key)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return;
    char name[256];
    // Each enumeration call overwrites length with the size of the name it found, so it is set
    // back to the whole buffer every time; otherwise a longer name after a short one would end the
    // loop early.
    DWORD length = sizeof name;
    for (DWORD i = 0; RegEnumValueA(opened, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, length = sizeof name)
        JournalValue(root, key.c_str(), name);
    length = sizeof name;
    for (DWORD i = 0; RegEnumKeyExA(opened, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, length = sizeof name)
        JournalValues(root, key + "\\" + name);
    RegCloseKey(opened);
}

// An entry of another kind, or one with too few fields, is passed over.
void Undo(const Entry& entry)
{
    if (entry[0] == "value" && entry.size() >= 5) {
        if (entry[4] == "-") {
            EraseValue(RootNamed(entry[1]), entry[2].c_str(), entry[3].c_str());
        } else {
            const std::vector<BYTE> data = Unhex(entry.size() > 5 ? entry[5] : "");
            // WriteValue creates a missing key, which is how the values taken by RemoveDesktopKey
            // get their key back.
            WriteValue(RootNamed(entry[1]), entry[2].c_str(), entry[3].c_str(), strtoul(entry[4].c_str(), nullptr, 10),
                       data.data(), static_cast<DWORD>(data.size()));
        }
    } else if (entry[0] == "key" && entry.size() >= 3) {
        RegDeleteTreeA(RootNamed(entry[1]), entry[2].c_str());
    } else if (entry[0] == "file" && entry.size() >= 3) {
        // A backup that was never made means the file was not replaced yet.
        if (entry[2] == "-")
            DeleteFileA(entry[1].c_str());
        else if (Exists(entry[2]) && CopyFileA(entry[2].c_str(), entry[1].c_str(), FALSE))
            DeleteFileA(entry[2].c_str());
    }
}

}  // namespace

bool JournalFile(const std::string& path)
{
    if (!Exists(path)) {
        AppendJournal({"file", path, "-"});
        return true;
    }
    std::string backup;
    // Takes the first free number, so a file replaced twice keeps two copies, ending in 1 and 2.
    // Undoing newest first restores copy 2 and then copy 1, the original.
    for (int n = 1; backup.empty() || Exists(backup); ++n) backup = path + kBackupSuffix + std::to_string(n);
    AppendJournal({"file", path, backup});
    return CopyFileA(path.c_str(), backup.c_str(), TRUE) != 0;
}

size_t PrefixChangeCount() { return ReadJournal().size(); }

void UndoPrefixChanges(size_t keep)
{
    std::vector<Entry> entries = ReadJournal();
    std::vector<Entry> kept;
    // With 5 entries and keep at 2, this undoes entries 4, 3 and 2. Process entries cannot be
    // undone here; inserting each at the front keeps them in their journal order despite the
    // backward walk.
    for (size_t i = entries.size(); i-- > keep;) {
        if (entries[i][0] == "process")
            kept.insert(kept.begin(), entries[i]);
        else
            Undo(entries[i]);
    }
    // The minimum matters when keep is larger than the journal, where a plain resize would add
    // empty entries.
    entries.resize(std::min(keep, entries.size()));
    entries.insert(entries.end(), kept.begin(), kept.end());
    // Rewritten only after everything is undone. If the undoing is interrupted, the next one
    // replays the same entries: registry values are set again to the same data, and a file whose
    // backup is already gone is left alone.
    WriteJournal(entries);
}

bool RemoveDesktopKey()
{
    JournalValues(HKEY_CURRENT_USER, kDesktopKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, kDesktopKey);
    // Judged by the key being gone and not by the delete's result, so a key that was missing from
    // the start also counts as success.
    return !KeyExists(HKEY_CURRENT_USER, kDesktopKey);
}

// ---- the stand-in verifier --------------------------------------------------

std::string StandInBuildPath() { return DosPath(FENWARTH_STANDIN_PATH); }

std::string SystemVerifierPath() { return SystemDirectoryFile("PASSWORD.CPL"); }

bool InstallStandIn(const std::string& destination)
{
    // The copy overwrites the destination, so it runs only if JournalFile has managed to save what
    // was there.
    return JournalFile(destination) && CopyFileA(StandInBuildPath().c_str(), destination.c_str(), FALSE) != 0;
}

void ClearVerifierValues()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, kVerifierTestKey);
    HKEY tests;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kTestsKey, 0, KEY_READ, &tests) == ERROR_SUCCESS) {
        DWORD subkeys = 0, values = 0;
        const bool empty = RegQueryInfoKeyA(tests, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                           subkeys == 0 && values == 0;
        RegCloseKey(tests);
        // RegDeleteKeyA refuses a key with subkeys but not one with values, so the counts above
        // are what protects values still kept there.
        if (empty) RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey);
    }
}

// ---- the stand-in MPR.DLL ----------------------------------------------------

bool PreferNativePasswordChange()
{
    // For C:\tests\a.exe the key ends in "AppDefaults\a.exe\DllOverrides", so the override holds
    // for programs of this file name only. The order "native,builtin" has Wine try a native module
    // before its own.
    const std::string program = ProgramPath();
    const std::string key =
        std::string(kAppDefaultsKey) + "\\" + program.substr(program.find_last_of('\\') + 1) + "\\DllOverrides";
    return SetString(HKEY_CURRENT_USER, key.c_str(), "mpr", "native,builtin");
}

bool InstallSystemPasswordChange()
{
    return PlantPasswordChange(SystemDirectoryFile("MPR.DLL"));
}

bool PlantPasswordChange(const std::string& destination)
{
    // SystemDirectoryFile gives an empty path when it fails; stopping here keeps that out of the
    // journal.
    return !destination.empty() && JournalFile(destination) &&
           CopyFileA(DosPath(FENWARTH_MPR_STANDIN_PATH).c_str(), destination.c_str(), FALSE) != 0;
}

// ---- the repair --------------------------------------------------------------

void RepairPrefix()
{
    UndoPrefixChanges();
    // Last, as it removes kTestsKey once nothing else is kept there.
    ClearVerifierValues();
}
