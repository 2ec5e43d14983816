// Makes the process's non-throwing allocations fail on demand, to reach the
// library's answers for "no memory". The test executable's operator new
// stands in for the library's, as the process's allocator does.
#pragma once

// The next `count` non-throwing allocations return null.
void FailNothrowAllocations(int count);
