/*
 * Wraps LoadLibraryW, GetProcAddress and FreeLibrary, and turns system error codes into text for
 * the caller. Load must succeed before Find is used, and the exports must not be called after the
 * object is destroyed.
 */
#include "../ClientLibrary.h"

#include <windows.h>
#include <oleauto.h>

#include <vector>

namespace {

std::string SystemReason(DWORD error)
{
    char* pText = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&pText), 0, nullptr);
    // Without a system text the code itself is given, as in "error 126"; pText is then still null,
    // which LocalFree accepts.
    std::string reason = length ? std::string(pText, length) : "error " + std::to_string(error);
    LocalFree(pText);
    // System messages end in a line break, which would split the caller's one-line message.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    return reason;
}

} // namespace

ClientLibrary::~ClientLibrary()
{
    if (m_pHandle) {
        FreeLibrary(static_cast<HMODULE>(m_pHandle));
    }
}

// dscapture.dll from the tool's own folder, by its full path, so that no
// other folder of the search order can stand in for it.
bool ClientLibrary::Load(std::string* pReason)
{
    std::vector<wchar_t> path(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) {
            *pReason = SystemReason(GetLastError());
            return false;
        }
        // A path that does not fit is cut and the buffer size returned, so only a smaller length
        // proves it whole; otherwise the buffer doubles, from 260 to 520 and on.
        if (length < path.size()) {
            break;
        }
        path.resize(path.size() * 2);
    }
    std::wstring file(path.data(), length);
    // Keeps the last separator, so the library's name can be appended directly.
    file.resize(file.find_last_of(L"\\/") + 1);
    file += L"dscapture.dll";
    m_pHandle = LoadLibraryW(file.c_str());
    if (!m_pHandle) {
        *pReason = "dscapture.dll: " + SystemReason(GetLastError());
    }
    return m_pHandle != nullptr;
}

ClientLibrary::Export ClientLibrary::Find(const char* pName) const
{
    return reinterpret_cast<Export>(GetProcAddress(static_cast<HMODULE>(m_pHandle), pName));
}

void ClientLibrary::FreeName(wchar_t* pName)
{
    SysFreeString(pName);
}
