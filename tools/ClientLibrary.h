// The capture library as the tool reaches it: loaded at run time as any
// client loads it, its exports looked up by name. Each platform has its
// own source for this (posix/, windows/).
#pragma once

#include <string>

class ClientLibrary {
public:
    using Export = void (*)();

    ClientLibrary() = default;
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;
    ~ClientLibrary();

    // Loads the library; on failure answers false and says why in `pReason`.
    bool Load(std::string* pReason);
    // The export of that name, or null.
    Export Find(const char* pName) const;
    // Frees a name the library returned, as its clients must.
    static void FreeName(wchar_t* pName);

private:
    void* m_pHandle = nullptr;
};
