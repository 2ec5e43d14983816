// A device's property bag: its "FriendlyName" and, for hardware, its
// "DevicePath", read-only.
#include <string>

#include "com/LiveObject.h"
#include "devenum/DevEnumObjects.h"

namespace sim {
namespace {

// What the platform answers for a value the device's key does not hold.
const HRESULT kValueNotFound = HRESULT_FROM_WIN32(2); // ERROR_FILE_NOT_FOUND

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

    // Each value comes as a new BSTR that belongs to the caller.
    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override
    {
        if (!name || !value) {
            return E_POINTER;
        }
        HRESULT hr = DeviceFailure(*m_pDevice, "Read");
        if (hr != S_OK) {
            return hr;
        }
        // A virtual camera's key holds no "DevicePath" (the platform's
        // notes on a video input moniker's property bag: Wine's devices have
        // "FriendlyName", "CLSID" and "VFWIndex" alone).
        std::wstring text;
        const bool bFound =
            wcscmp(name, L"FriendlyName") == 0   ? ReadDeviceName(*m_pDevice, &text)
            : wcscmp(name, L"DevicePath") == 0 ? ReadDevicePath(*m_pDevice, &text)
                                                 : false;
        if (!bFound) {
            return kValueNotFound;
        }
        if (value->vt != VT_EMPTY && value->vt != VT_BSTR) {
            return DISP_E_TYPEMISMATCH;
        }
        BSTR bstr = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
        if (!bstr) {
            return E_OUTOFMEMORY;
        }
        value->vt = VT_BSTR;
        value->bstrVal = bstr;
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
