// The probe's commands on the system rather than on windows: registry values,
// the test kit's journaled changes, programs started with an exact command
// line, the creation-refusing hook and module loads by bare name. What they
// start or install ends with the probe.
#include "tests/win32/e2e/probe_system.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tests/win32/e2e/probe_text.h"
#include "tests/win32/support/prefix_changes.h"

namespace {

HKEY Root(const std::string& name) { return name == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// A global CBT hook from a module of ours that refuses the saver's window: the
// one way another program can make the saver's CreateWindowExA fail.
HHOOK gRefusingHook = nullptr;

// Programs started with an exact command line, which the Unix side cannot
// give: wine quotes any argument with a blank or a tab in it.
struct Spawned {
    DWORD pid;
    HANDLE process;
};
std::vector<Spawned> gSpawned;

HANDLE SpawnedProcess(DWORD pid)
{
    for (const Spawned& spawned : gSpawned)
        if (spawned.pid == pid) return spawned.process;
    return nullptr;
}

}  // namespace

std::string CommandRegistry(const Fields& f)
{
    const std::string& verb = f.at(0);
    HKEY key = nullptr;
    Json json;
    LONG status;
    if (verb == "regset")
        status = RegCreateKeyExA(Root(f.at(1)), f.at(2).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    else
        status = RegOpenKeyExA(Root(f.at(1)), f.at(2).c_str(), 0, KEY_ALL_ACCESS, &key);
    if (status != ERROR_SUCCESS) {
        json.Bool("exists", false);
        json.Number("status", static_cast<DWORD>(status));
        return json.Close();
    }
    const char* name = f.at(3).c_str();
    if (verb == "regget") {
        BYTE data[1024];
        DWORD size = sizeof(data), type = 0;
        status = RegQueryValueExA(key, name, nullptr, &type, data, &size);
        json.Bool("exists", status == ERROR_SUCCESS);
        if (status == ERROR_SUCCESS) {
            json.Number("type", type);
            json.Text("data", Hex(data, size));
        }
    } else if (verb == "regset") {
        const std::vector<BYTE> data = Unhex(f.at(5));
        status = RegSetValueExA(key, name, 0, static_cast<DWORD>(Number(f.at(4))), data.data(), static_cast<DWORD>(data.size()));
        json.Bool("exists", status == ERROR_SUCCESS);
    } else {  // regdel
        status = RegDeleteValueA(key, name);
        json.Bool("exists", false);
    }
    json.Number("status", static_cast<DWORD>(status));
    RegCloseKey(key);
    return json.Close();
}

// The Win32 test programs' own way of changing the prefix and of putting it
// back, so that the driver holds the journal's two writers to one format.
std::string CommandJournal(const Fields& f)
{
    const std::string& verb = f.at(0);
    bool done = true;
    if (verb == "journalset") {
        done = SetDword(Root(f.at(1)), f.at(2).c_str(), f.at(3).c_str(), static_cast<DWORD>(Number(f.at(4))));
    } else if (verb == "journalfile") {
        FILE* file = nullptr;
        done = JournalFile(f.at(1)) && (file = std::fopen(f.at(1).c_str(), "wb")) != nullptr;
        if (file != nullptr) {
            done = std::fputs(f.at(2).c_str(), file) >= 0;
            std::fclose(file);
        }
    } else {  // journalundo
        UndoPrefixChanges(Number(f.at(1)));
    }
    Json json;
    json.Bool("done", done);
    json.Number("changes", PrefixChangeCount());
    return json.Close();
}

std::string CommandRefuse(const Fields& f)
{
    Json json;
    if (f.at(1) == "on" && !gRefusingHook) {
        HMODULE module = LoadLibraryA(f.at(2).c_str());
        auto procedure = module ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module, "RefuseSaverWindow"))) : nullptr;
        if (procedure) gRefusingHook = SetWindowsHookExA(WH_CBT, procedure, module, 0);
    } else if (f.at(1) == "off" && gRefusingHook) {
        UnhookWindowsHookEx(gRefusingHook);
        gRefusingHook = nullptr;
    }
    json.Bool("hooked", gRefusingHook != nullptr);
    return json.Close();
}

// Loads a module by the name given, the way a careless program would: the
// control that shows a planted module really is found there.
std::string CommandLoad(const Fields& f)
{
    HMODULE module = LoadLibraryA(f.at(1).c_str());
    char path[MAX_PATH] = "";
    if (module) GetModuleFileNameA(module, path, sizeof(path));
    Json json;
    json.Text("path", path);
    if (module) FreeLibrary(module);
    return json.Close();
}

std::string CommandSpawn(const Fields& f)
{
    std::vector<BYTE> bytes = Unhex(f.at(1));
    std::string command(bytes.begin(), bytes.end());
    const std::string directory = f.size() > 2 ? f[2] : std::string();
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    Json json;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
        json.Number("pid", 0);
        json.Number("error", GetLastError());
        return json.Close();
    }
    CloseHandle(process.hThread);
    gSpawned.push_back({process.dwProcessId, process.hProcess});
    json.Number("pid", process.dwProcessId);
    return json.Close();
}

std::string CommandWait(const Fields& f)
{
    const DWORD pid = static_cast<DWORD>(Number(f.at(1)));
    HANDLE process = SpawnedProcess(pid);
    Json json;
    if (!process) {
        json.Text("error", "not spawned here");
        return json.Close();
    }
    if (f.at(0) == "terminate") TerminateProcess(process, 0xDEAD);
    const DWORD waitMs = f.at(0) == "terminate" ? 5000 : static_cast<DWORD>(Number(f.at(2)));
    const bool ended = WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0;
    json.Bool("ended", ended);
    if (ended) {
        DWORD status = 0;
        GetExitCodeProcess(process, &status);
        json.Raw("status", std::to_string(static_cast<long>(status)));
    }
    return json.Close();
}

void EndSystemChanges()
{
    if (gRefusingHook) UnhookWindowsHookEx(gRefusingHook);
    gRefusingHook = nullptr;
    // Whatever the driver left running ends with the probe.
    for (const Spawned& spawned : gSpawned)
        if (WaitForSingleObject(spawned.process, 0) != WAIT_OBJECT_0) TerminateProcess(spawned.process, 0xDEAD);
}
