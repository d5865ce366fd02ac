#include "common/win32/system_module.h"

HMODULE LoadSystemModule(const char* file)
{
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, sizeof(path));
    if (length == 0 || length >= sizeof(path)) return nullptr;
    const size_t fileSize = static_cast<size_t>(lstrlenA(file)) + 1;
    const bool needsSeparator = path[length - 1] != '\\';
    if (length + (needsSeparator ? 1 : 0) + fileSize > sizeof(path)) return nullptr;
    char* end = path + length;
    if (needsSeparator) *end++ = '\\';
    CopyMemory(end, file, fileSize);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
