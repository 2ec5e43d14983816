#include "ChildProcess.h"

std::string BesideThisExecutable(const char* pszFile)
{
    char szPath[MAX_PATH];
    const DWORD cch = GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string path(szPath, cch);
    return path.substr(0, path.find_last_of('\\') + 1) + pszFile;
}

bool RunChildProcess(const std::string& commandLine, DWORD milliseconds, DWORD* pExitCode)
{
    std::string mutableLine = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &mutableLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    // The child's whole run; a hang shows as a timeout.
    const bool bEnded = WaitForSingleObject(process.hProcess, milliseconds) == WAIT_OBJECT_0;
    if (!bEnded) {
        TerminateProcess(process.hProcess, 98);
        // Termination is asynchronous.
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, pExitCode);
    CloseHandle(process.hProcess);
    return bEnded;
}
