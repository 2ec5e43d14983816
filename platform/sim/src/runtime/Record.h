// The record of notable platform events that tests read back in order.
#pragma once

namespace sim {

// Appends one line, printf-style, without a trailing newline. Safe from any
// thread; lines from different threads never interleave.
void Record(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));

} // namespace sim
