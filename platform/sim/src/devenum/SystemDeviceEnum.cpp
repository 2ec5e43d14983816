// The system device enumerator: ICreateDevEnum over the device categories,
// of which only the video input category has devices.
#include <memory>

#include "com/ClassRegistry.h"
#include "com/LiveObject.h"
#include "devenum/DevEnumObjects.h"
#include "runtime/Injection.h"

namespace sim {
namespace {

// Turns the devices present into an enumerator of monikers. The registrar at the end ties the
// class id to the creation function, and CreateClassEnumerator then reads the device list anew on
// each call. The object keeps no list of its own, so one enumerator object can be asked again
// after devices have come or gone.
class CSystemDeviceEnum : public ICreateDevEnum, public CComObjectBase {
public:
    CSystemDeviceEnum() : CComObjectBase("DeviceEnum") {}

    SIM_IUNKNOWN_REFCOUNT

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_ICreateDevEnum) {
            *ppv = static_cast<ICreateDevEnum*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    // An empty category answers S_FALSE and no enumerator, as the platform's does.
    STDMETHODIMP CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD) override
    {
        if (!enumerator) {
            return E_POINTER;
        }
        *enumerator = nullptr;
        HRESULT hr = InjectedFailure("CreateClassEnumerator");
        if (hr != S_OK) {
            return hr;
        }
        // S_FALSE passes SUCCEEDED although the enumerator is null, so callers have to compare
        // with S_OK before using it.
        if (category != CLSID_VideoInputDeviceCategory) {
            return S_FALSE;
        }
        // A snapshot in shared ownership: devices added or removed later do not alter it, and the
        // pointers in it outlive a removal.
        auto pDevices = std::make_shared<const std::vector<Device*>>(DevicesPresent());
        if (pDevices->empty()) {
            return S_FALSE;
        }
        return CreateDeviceEnumMoniker(std::move(pDevices), 0, enumerator);
    }
};

HRESULT CreateSystemDeviceEnum(IUnknown*, REFIID riid, void** ppv)
{
    return QueryNewObject(new (std::nothrow) CSystemDeviceEnum, riid, ppv);
}

const ClassRegistrar s_registrar(CLSID_SystemDeviceEnum, "SystemDeviceEnum", CreateSystemDeviceEnum);

} // namespace
} // namespace sim
