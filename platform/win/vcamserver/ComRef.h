// An owning interface pointer for the imaging component's objects, which
// the codecs make for each frame and let go of on every way out.
#pragma once

#include "platform.h"

template <class T>
class CComRef {
public:
    CComRef() = default;
    ~CComRef()
    {
        if (m_p) {
            m_p->Release();
        }
    }
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;

    // For out-parameters: the slot to fill, which must be empty.
    T** Out() { return &m_p; }
    void** OutVoid() { return reinterpret_cast<void**>(&m_p); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }

private:
    T* m_p = nullptr;
};
