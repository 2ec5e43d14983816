// Child processes of the test program: the other executables built beside
// it, started with a command line and waited for.
#pragma once

#include <windows.h>

#include <string>

std::string BesideThisExecutable(const char* pszFile);

// Starts `commandLine` and waits at most `milliseconds` for it to end; a
// child that does not end is terminated and the call answers false. With
// `pOutput`, what the child writes to its standard output and error.
bool RunChildProcess(const std::string& commandLine, DWORD milliseconds, DWORD* pExitCode,
                     std::string* pOutput = nullptr);
