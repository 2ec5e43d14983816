// An owning interface pointer for the graph objects' own bookkeeping.
#pragma once

#include "simcom.h"

namespace sim {

// Holds one reference on an interface and releases it when it goes, so that
// the many early returns of graph building never leak a pin or a filter.
template <class T>
class CComRef {
public:
    CComRef() = default;
    ~CComRef() { Clear(); }
    CComRef(const CComRef& other) : m_p(other.m_p)
    {
        if (m_p) {
            m_p->AddRef();
        }
    }
    CComRef& operator=(const CComRef& other)
    {
        if (other.m_p) {
            other.m_p->AddRef();
        }
        Clear();
        m_p = other.m_p;
        return *this;
    }

    // Takes over a reference that the caller already owns.
    void Attach(T* p)
    {
        Clear();
        m_p = p;
    }
    // Adds a reference of its own.
    void Set(T* p)
    {
        if (p) {
            p->AddRef();
        }
        Clear();
        m_p = p;
    }
    // Hands the reference to the caller.
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    void Clear()
    {
        if (m_p) {
            T* p = m_p;
            m_p = nullptr;
            p->Release();
        }
    }
    // For out-parameters: the slot to fill, emptied first.
    T** Out()
    {
        Clear();
        return &m_p;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace sim
