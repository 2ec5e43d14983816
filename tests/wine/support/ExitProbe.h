// exit_probe.exe as a child process: started in a mode, waited for until it
// is about to exit (or unload), and then for its end, bounded; a probe
// that does not end in time is terminated.
#pragma once

#include <windows.h>

struct ExitProbeOutcome {
    bool bReady;        // the probe got as far as its exit
    bool bExited;       // and its process ended in time
    DWORD dwExitCode;
    DWORD dwExitMilliseconds; // from "about to exit" to the end of the process
    bool bCallbackDuringExit;
};

// Runs exit_probe.exe in `pszMode` (see that file for the modes), or
// another probe beside it that takes the same command line.
ExitProbeOutcome RunExitProbe(const char* pszMode, const char* pszProgram = "exit_probe.exe");
