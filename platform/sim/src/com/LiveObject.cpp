// Live object counts by kind.
#include "com/LiveObject.h"

#include <map>
#include <mutex>
#include <string>

#include "devenum/DeviceList.h"
#include "simctl.h"

namespace sim {
namespace {

// Keeps a running count per kind name, raised when a CLiveObject is constructed and lowered when
// it is destroyed. SimLiveObjects sums the matching kinds, or all of them for a null kind, and
// adds the capture filters that the device list counts.
struct LiveCounts {
    std::mutex mutex;
    std::map<std::string, LONG> counts;
};

LiveCounts& Counts()
{
    static LiveCounts* s_pCounts = new LiveCounts; // outlives static destructors
    return *s_pCounts;
}

// Capture filters are the virtual camera's own objects; the devices count them.
const char kCaptureFilterKind[] = "CaptureFilter";

} // namespace

void CountLiveObject(const char* pKind, LONG lDelta)
{
    LiveCounts& live = Counts();
    std::lock_guard<std::mutex> lock(live.mutex);
    // Keys compare by text, not by pointer, and a new kind starts from zero.
    live.counts[pKind] += lDelta;
}

CLiveObject::CLiveObject(const char* pKind) : m_pKind(pKind)
{
    CountLiveObject(m_pKind, 1);
}

CLiveObject::~CLiveObject()
{
    CountLiveObject(m_pKind, -1);
}

} // namespace sim

SIMAPI LONG SimLiveObjects(const char* kind)
{
    LONG lCount = 0;
    {
        sim::LiveCounts& live = sim::Counts();
        std::lock_guard<std::mutex> lock(live.mutex);
        for (const auto& entry : live.counts) {
            if (!kind || entry.first == kind) {
                lCount += entry.second;
            }
        }
    }
    // Runs after the counts' lock is released, so this function never holds it together with the
    // device table's lock.
    if (!kind || strcmp(kind, sim::kCaptureFilterKind) == 0) {
        lCount += sim::LiveCaptureFilters();
    }
    return lCount;
}
