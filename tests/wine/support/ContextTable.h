// The table through which a frame callback finds the client object it
// reports to. The context handed to _CreateCapture is 32 bits wide in both
// architectures, too narrow for a pointer in a 64-bit process, so a client
// passes the index of its object in this table instead.
#pragma once

#include <cstdint>

class ContextTable {
public:
    // The object's index, or -1 when every entry is taken.
    static int32_t Add(void* pObject);
    static void Remove(int32_t context);
    // The object at `context`, or null for an index that holds none.
    static void* Find(int32_t context);
};
