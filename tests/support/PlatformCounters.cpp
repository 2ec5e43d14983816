#include "PlatformCounters.h"

#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

PlatformCounters PlatformCounters::Now()
{
    return PlatformCounters{SimLiveObjects(nullptr), SimLiveBstrs(),      SimLiveTaskMemory(),
                            SimLiveThreads(),        SimLiveHandles(),    SimLiveTlsIndexes(),
                            SimApartmentTotal(),     SimLoaderLockFaults()};
}

std::string PlatformCounters::Describe() const
{
    std::ostringstream text;
    text << "objects " << objects << ", BSTRs " << bstrs << ", task memory " << taskMemory
         << ", threads " << threads << ", handles " << handles << ", TLS indexes " << tlsIndexes
         << ", apartments " << apartments << ", loader lock faults " << loaderLockFaults;
    return text.str();
}

static bool Same(const PlatformCounters& a, const PlatformCounters& b)
{
    return a.objects == b.objects && a.bstrs == b.bstrs && a.taskMemory == b.taskMemory &&
           a.threads == b.threads && a.handles == b.handles && a.tlsIndexes == b.tlsIndexes &&
           a.apartments == b.apartments && a.loaderLockFaults == b.loaderLockFaults;
}

bool WaitForPlatformBackTo(const PlatformCounters& baseline, PlatformCounters* pNow)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    PlatformCounters now = PlatformCounters::Now();
    while (!Same(now, baseline) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        now = PlatformCounters::Now();
    }
    if (pNow) {
        *pNow = now;
    }
    return Same(now, baseline);
}

void ExpectPlatformBackTo(const PlatformCounters& baseline)
{
    PlatformCounters now{};
    EXPECT_TRUE(WaitForPlatformBackTo(baseline, &now))
        << "left behind: " << now.Describe() << "\n  expected: " << baseline.Describe();
}

std::string PlatformRecord()
{
    std::string text(SimRecord(nullptr, 0) + 1, '\0');
    SimRecord(&text[0], text.size());
    text.resize(text.size() - 1);
    return text;
}

int RecordEntries(const std::string& entry)
{
    const std::string record = PlatformRecord();
    int count = 0;
    for (size_t at = record.find(entry); at != std::string::npos; at = record.find(entry, at + 1)) {
        count++;
    }
    return count;
}

SimDeviceStats DeviceStats(int device)
{
    SimDeviceStats stats{};
    SimDeviceGetStats(device, &stats);
    return stats;
}
