// Makes the process's non-throwing allocations fail on demand, to reach the
// library's answers for "no memory". The test executable's operator new
// stands in for the library's, as the process's allocator does.
#pragma once

#include <cstddef>

// The next `count` non-throwing allocations of at least `minimumSize` bytes
// return null; smaller ones go through.
void FailNothrowAllocations(int count, size_t minimumSize = 0);
