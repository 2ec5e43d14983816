// A snapshot of the simulated platform's live counters, taken when a
// scenario starts and compared when it ends: nothing may be left behind.
#pragma once

#include <string>

#include "simctl.h"

struct PlatformCounters {
    LONG objects;
    LONG bstrs;
    LONG taskMemory;
    LONG threads;
    LONG handles;
    LONG tlsIndexes;
    LONG apartments;
    LONG loaderLockFaults; // what would hang the platform inside its loader lock

    static PlatformCounters Now();
    std::string Describe() const;
};

// Waits (bounded) for the platform to return to `baseline`: threads end
// shortly after the objects that started them let go. Adds a gtest failure
// naming every counter that stays off.
void ExpectPlatformBackTo(const PlatformCounters& baseline);
// The same wait without gtest, for programs outside a test: true when the
// platform got back; `pNow` (if given) receives the last counters seen.
bool WaitForPlatformBackTo(const PlatformCounters& baseline, PlatformCounters* pNow = nullptr);

// The platform's record of notable events, oldest first.
std::string PlatformRecord();

// How often `entry` appears in the platform's record.
int RecordEntries(const std::string& entry);

// What the simulated device at `device` has seen so far.
SimDeviceStats DeviceStats(int device);
