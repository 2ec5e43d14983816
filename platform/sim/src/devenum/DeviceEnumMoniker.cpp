// The enumerator over the video input category: a fixed snapshot of the
// devices, walked by Next and Skip and rewound by Reset.
#include <mutex>

#include "com/LiveObject.h"
#include "devenum/DevEnumObjects.h"
#include "runtime/Injection.h"
#include "runtime/Record.h"

namespace sim {
namespace {

// Hands out a new moniker per device from a shared, unchanging snapshot, so cameras added or
// unplugged later do not alter an enumeration under way. Next, Skip and Reset move a position
// under the mutex, and a clone starts at the current position and then moves on its own. Once the
// position reaches the snapshot's size, Next returns S_FALSE for any nonzero count.
class CDeviceEnumMoniker : public IEnumMoniker, public CComObjectBase {
public:
    CDeviceEnumMoniker(DeviceSnapshot pDevices, ULONG nPosition)
        : CComObjectBase("EnumMoniker"), m_pDevices(std::move(pDevices)), m_nPosition(nPosition)
    {
    }

    SIM_IUNKNOWN_REFCOUNT

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IEnumMoniker) {
            *ppv = static_cast<IEnumMoniker*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    STDMETHODIMP Next(ULONG count, IMoniker** monikers, ULONG* fetched) override
    {
        if (fetched) {
            *fetched = 0;
        }
        if (!monikers) {
            return E_POINTER;
        }
        // Without a count to report, only one item may be asked for.
        if (!fetched && count != 1) {
            return E_INVALIDARG;
        }
        // Checked before the position is touched, so an injected failure leaves the enumeration
        // where it was, with a fetched count of zero.
        HRESULT hr = InjectedFailure("IEnumMoniker::Next");
        if (hr != S_OK) {
            return hr;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ULONG nFetched = 0;
        while (nFetched < count && m_nPosition < m_pDevices->size()) {
            hr = CreateDeviceMoniker((*m_pDevices)[m_nPosition], &monikers[nFetched]);
            if (FAILED(hr)) {
                // On failure the caller gets nothing, so the monikers already made are released
                // here and their slots cleared.
                for (ULONG i = 0; i < nFetched; ++i) {
                    monikers[i]->Release();
                    monikers[i] = nullptr;
                }
                return hr;
            }
            ++m_nPosition;
            ++nFetched;
        }
        if (fetched) {
            *fetched = nFetched;
        }
        // With two devices and the position at 1, asking for three yields one moniker and S_FALSE;
        // asking for zero yields S_OK.
        return nFetched == count ? S_OK : S_FALSE;
    }

    STDMETHODIMP Skip(ULONG count) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Comparing with what is left avoids adding a large count to the position, which could
        // wrap. From position 1 of 2, Skip(3) stops at 2 and returns S_FALSE.
        ULONG nLeft = static_cast<ULONG>(m_pDevices->size()) - m_nPosition;
        if (count > nLeft) {
            m_nPosition += nLeft;
            return S_FALSE;
        }
        m_nPosition += count;
        return S_OK;
    }

    STDMETHODIMP Reset() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nPosition = 0;
        return S_OK;
    }

    STDMETHODIMP Clone(IEnumMoniker** clone) override
    {
        if (!clone) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        return CreateDeviceEnumMoniker(m_pDevices, m_nPosition, clone);
    }

private:
    // Private, so outside code ends the object through Release and not with delete.
    ~CDeviceEnumMoniker() override { Record("IEnumMoniker released"); }

    const DeviceSnapshot m_pDevices;
    std::mutex m_mutex; // guards m_nPosition
    ULONG m_nPosition;
};

} // namespace

HRESULT CreateDeviceEnumMoniker(DeviceSnapshot pDevices, ULONG nPosition, IEnumMoniker** pp)
{
    *pp = new (std::nothrow) CDeviceEnumMoniker(std::move(pDevices), nPosition);
    return *pp ? S_OK : E_OUTOFMEMORY;
}

} // namespace sim
