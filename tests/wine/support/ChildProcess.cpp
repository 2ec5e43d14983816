/*
 * Runs a sibling executable to its end and reports its exit code and, on request, its output. The
 * output goes to a temporary file whose handle the child inherits; the parent reads it back after
 * the child has ended, then closes and deletes it. The exit code is written only once a child has
 * started.
 */
#include "ChildProcess.h"

std::string BesideThisExecutable(const char* pszFile)
{
    char szPath[MAX_PATH];
    const DWORD cch = GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string path(szPath, cch);
    // Keeps the trailing backslash: "C:\t\a.exe" gives "C:\t\" plus the file name. Without a
    // backslash, npos + 1 wraps to 0 and the bare name remains.
    return path.substr(0, path.find_last_of('\\') + 1) + pszFile;
}

namespace {

// A temporary file for the child's output, rather than a pipe that a
// child writing much would fill while nobody reads it.
HANDLE CreateOutputFile(std::string* pPath)
{
    char szFolder[MAX_PATH];
    char szPath[MAX_PATH];
    // The zero asks for a unique name and also creates the file, so CREATE_ALWAYS below reopens an
    // existing one.
    if (!GetTempPathA(MAX_PATH, szFolder) || !GetTempFileNameA(szFolder, "out", 0, szPath)) {
        return INVALID_HANDLE_VALUE;
    }
    *pPath = szPath;
    // TRUE makes the handle inheritable; without it the child could not write through it.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    return CreateFileA(szPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

std::string ReadOutputFile(HANDLE hFile)
{
    std::string output;
    // The child's inherited handle shares this file position, which now stands after its last
    // write; reading from there would yield nothing.
    SetFilePointer(hFile, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD cbRead = 0;
    while (ReadFile(hFile, buffer, sizeof(buffer), &cbRead, nullptr) && cbRead > 0) {
        output.append(buffer, cbRead);
    }
    return output;
}

} // namespace

bool RunChildProcess(const std::string& commandLine, DWORD milliseconds, DWORD* pExitCode,
                     std::string* pOutput)
{
    std::string mutableLine = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    std::string outputPath;
    HANDLE hOutput = INVALID_HANDLE_VALUE;
    if (pOutput) {
        hOutput = CreateOutputFile(&outputPath);
        if (hOutput == INVALID_HANDLE_VALUE) {
            return false;
        }
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = hOutput;
        startup.hStdError = hOutput;
    }
    PROCESS_INFORMATION process = {};
    // Handles are inherited only when output is captured.
    if (!CreateProcessA(nullptr, &mutableLine[0], nullptr, nullptr, pOutput != nullptr, 0, nullptr,
                        nullptr, &startup, &process)) {
        if (pOutput) {
            CloseHandle(hOutput);
            DeleteFileA(outputPath.c_str());
        }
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
    // A child ended by the timeout normally reports 98 here.
    GetExitCodeProcess(process.hProcess, pExitCode);
    CloseHandle(process.hProcess);
    if (pOutput) {
        *pOutput = ReadOutputFile(hOutput);
        CloseHandle(hOutput);
        DeleteFileA(outputPath.c_str());
    }
    return bEnded;
}
