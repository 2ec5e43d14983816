#include "manager/DeviceProperty.h"

HRESULT ReadDeviceProperty(IMoniker* pMoniker, LPCOLESTR pName, BSTR* pValue)
{
    IPropertyBag* pBag = nullptr;
    HRESULT hr = pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                         reinterpret_cast<void**>(&pBag));
    if (FAILED(hr)) {
        return hr;
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = nullptr;
    hr = pBag->Read(pName, &value, nullptr);
    if (hr == S_OK) {
        *pValue = value.bstrVal;
    } else {
        VariantClear(&value);
    }
    pBag->Release();
    return hr == S_OK ? S_OK : E_FAIL;
}
