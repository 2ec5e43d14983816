// Ctrl-C while the tool captures: the first one ends the capture as if its
// time were up, so that the last frame is still written and the summary
// printed; a second one ends the tool at once, as Ctrl-C usually does.
// Each platform has its own source for this (posix/, windows/).
#pragma once

// From now on the first Ctrl-C is only noted.
void CatchInterrupt();

// Whether Ctrl-C was pressed since CatchInterrupt.
bool Interrupted();

// The exit status of a program that Ctrl-C ended: 128 + SIGINT, as shells
// report it.
constexpr int kInterruptedExitCode = 130;
