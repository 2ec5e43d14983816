// A device's property bag: its "FriendlyName", read-only.
#include <string>

#include "com/LiveObject.h"
#include "devenum/DevEnumObjects.h"

namespace sim {
namespace {

// What the platform answers for a value the device's key does not hold.
const HRESULT kValueNotFound = HRESULT_FROM_WIN32(2); // ERROR_FILE_NOT_FOUND

// Answers each Read from the device record as it stands at that moment, so a new name or failure
// set by a test reaches bags that are already open. Read checks the pointers, then the device's
// failure, then the property name, then the type the caller wants. The caller's VARIANT is written
// only after the string has been allocated, so every failure leaves it as it was.
class CDevicePropertyBag : public IPropertyBag, public CComObjectBase {
public:
    explicit CDevicePropertyBag(Device* pDevice) : CComObjectBase("PropertyBag"), m_pDevice(pDevice) {}

    SIM_IUNKNOWN_REFCOUNT

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IPropertyBag) {
            *ppv = static_cast<IPropertyBag*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    // The name comes as a new BSTR that belongs to the caller.
    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override
    {
        if (!name || !value) {
            return E_POINTER;
        }
        HRESULT hr = DeviceFailure(*m_pDevice, "Read");
        if (hr != S_OK) {
            return hr;
        }
        std::wstring friendlyName;
        // The comparison is case-sensitive, so "friendlyname" is not found. The device is asked
        // only once the property name fits.
        if (wcscmp(name, L"FriendlyName") != 0 || !ReadDeviceName(*m_pDevice, &friendlyName)) {
            return kValueNotFound;
        }
        // VT_EMPTY leaves the choice of type to the bag. No conversion is done, so a request for
        // VT_I4, for example, is refused.
        if (value->vt != VT_EMPTY && value->vt != VT_BSTR) {
            return DISP_E_TYPEMISMATCH;
        }
        BSTR text = SysAllocStringLen(friendlyName.c_str(), static_cast<UINT>(friendlyName.size()));
        if (!text) {
            return E_OUTOFMEMORY;
        }
        value->vt = VT_BSTR;
        value->bstrVal = text;
        return S_OK;
    }

    STDMETHODIMP Write(LPCOLESTR, VARIANT*) override { return E_ACCESSDENIED; }

private:
    Device* const m_pDevice;
};

} // namespace

HRESULT CreateDevicePropertyBag(Device* pDevice, IPropertyBag** pp)
{
    *pp = new (std::nothrow) CDevicePropertyBag(pDevice);
    return *pp ? S_OK : E_OUTOFMEMORY;
}

} // namespace sim
