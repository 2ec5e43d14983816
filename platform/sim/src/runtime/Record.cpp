// The event record: lines kept in order of arrival.
#include "runtime/Record.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "simctl.h"

namespace sim {
namespace {

// Collects formatted lines in one string that grows until SimClearRecord empties it; SimRecord
// copies it out without consuming it. One mutex covers all three.
struct EventRecord {
    std::mutex mutex;
    std::string text; // every line ends with '\n'
};

EventRecord& TheRecord()
{
    static EventRecord* s_pRecord = new EventRecord; // outlives static destructors
    return *s_pRecord;
}

} // namespace

void Record(const char* pFormat, ...)
{
    if (!pFormat) {
        return;
    }
    char line[512];
    va_list args;
    va_start(args, pFormat);
    // Text past 511 characters is cut off here; formatting into a local buffer needs no lock.
    vsnprintf(line, sizeof(line), pFormat, args);
    va_end(args);

    EventRecord& record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.text += line;
    record.text += '\n';
}

} // namespace sim

SIMAPI size_t SimRecord(char* buffer, size_t size)
{
    sim::EventRecord& record = sim::TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    if (buffer && size > 0) {
        // One byte is kept for the terminator: with 10 bytes recorded and size 4, three are copied
        // and 10 is returned, so a caller can spot the cut.
        size_t nCopy = record.text.size() < size - 1 ? record.text.size() : size - 1;
        memcpy(buffer, record.text.data(), nCopy);
        buffer[nCopy] = '\0';
    }
    return record.text.size();
}

SIMAPI void SimClearRecord(void)
{
    sim::EventRecord& record = sim::TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.text.clear();
}
