// A device's moniker: binds to its property bag and to its capture filter.
#include <cwchar>
#include <string>

#include "com/LiveObject.h"
#include "devenum/DevEnumObjects.h"
#include "runtime/Injection.h"

namespace sim {
namespace {

// Stands for one device in the enumerator and turns it into what a client asks for: a new capture
// filter, a property bag or a display name. It holds only a plain pointer to the device, which
// works because device records are not freed, and it reads settings through the device list's
// locked functions at the time of each call. A failure set by a test therefore also affects
// monikers handed out earlier.
class CDeviceMoniker : public IMoniker, public CComObjectBase {
public:
    explicit CDeviceMoniker(Device* pDevice) : CComObjectBase("Moniker"), m_pDevice(pDevice) {}

    SIM_IUNKNOWN_REFCOUNT

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IMoniker) {
            *ppv = static_cast<IMoniker*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    STDMETHODIMP BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override
    {
        if (!ppv) {
            return E_POINTER;
        }
        *ppv = nullptr;
        // A platform-wide injected failure comes before the device's own. Anything but S_OK ends
        // the call, success codes included, with the output already null.
        HRESULT hr = InjectedFailure("IMoniker::BindToObject");
        if (hr != S_OK) {
            return hr;
        }
        hr = DeviceFailure(*m_pDevice, "BindToObject");
        if (hr != S_OK) {
            return hr;
        }
        VirtualCameraConfig config;
        // Each bind takes a fresh copy of the settings, while filters of one device share its
        // statistics.
        GetCameraConfig(*m_pDevice, &config);
        return CreateVirtualCamera(&config, riid, ppv);
    }

    STDMETHODIMP BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override
    {
        if (!ppv) {
            return E_POINTER;
        }
        *ppv = nullptr;
        HRESULT hr = DeviceFailure(*m_pDevice, "BindToStorage");
        if (hr != S_OK) {
            return hr;
        }
        if (riid != IID_IPropertyBag) {
            return E_NOINTERFACE;
        }
        IPropertyBag* pBag = nullptr;
        hr = CreateDevicePropertyBag(m_pDevice, &pBag);
        *ppv = pBag;
        return hr;
    }

    // A caller-owned string in task memory.
    STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override
    {
        if (!name) {
            return E_POINTER;
        }
        // A Plug and Play device is named by its interface path, as the
        // platform's device monikers do ("@device:pnp:" and the path).
        std::wstring path;
        // ReadDevicePath fills path before the first branch uses it. A device without a path and
        // with serial 1 becomes "@device:sim:camera1".
        std::wstring text = ReadDevicePath(*m_pDevice, &path)
                                ? L"@device:pnp:" + path
                                : L"@device:sim:camera" + std::to_wstring(m_pDevice->nSerial);
        // The extra character is the terminating null, copied along with the text: 19 characters
        // take room for 20.
        size_t cbText = (text.size() + 1) * sizeof(OLECHAR);
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc(cbText));
        if (!*name) {
            return E_OUTOFMEMORY;
        }
        memcpy(*name, text.c_str(), cbText);
        return S_OK;
    }

private:
    Device* const m_pDevice;
};

} // namespace

HRESULT CreateDeviceMoniker(Device* pDevice, IMoniker** pp)
{
    *pp = new (std::nothrow) CDeviceMoniker(pDevice);
    return *pp ? S_OK : E_OUTOFMEMORY;
}

} // namespace sim
