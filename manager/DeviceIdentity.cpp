// A device's identity: the "DevicePath" of its property bag, or its
// moniker's display name where it has none, and the position of the
// device with a given one.
#include "manager/CaptureManager.h"

#include "manager/DeviceProperty.h"

namespace {

// The display name comes in task memory; the caller gets a BSTR like every
// other string the library hands out.
HRESULT ReadDisplayName(IMoniker* pMoniker, BSTR* pName)
{
    LPOLESTR pText = nullptr;
    HRESULT hr = pMoniker->GetDisplayName(nullptr, nullptr, &pText);
    if (FAILED(hr) || !pText) {
        return FAILED(hr) ? hr : E_FAIL;
    }
    *pName = SysAllocString(pText);
    CoTaskMemFree(pText);
    return *pName ? S_OK : E_OUTOFMEMORY;
}

// Hardware has a path in its bag; virtual cameras and Wine's devices have
// none, and their display name is what stays the same for them.
HRESULT ReadDeviceIdentity(IMoniker* pMoniker, BSTR* pIdentity)
{
    if (ReadDeviceProperty(pMoniker, L"DevicePath", pIdentity) == S_OK && *pIdentity) {
        return S_OK;
    }
    return ReadDisplayName(pMoniker, pIdentity);
}

wchar_t FoldCase(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Device interface paths are names of the object manager, which compares
// them without regard to case; a client may hold one in another case (from
// a device notification, say). They are ASCII.
bool IsSameIdentity(const wchar_t* pFirst, const wchar_t* pSecond)
{
    for (; *pFirst && *pSecond; ++pFirst, ++pSecond) {
        if (FoldCase(*pFirst) != FoldCase(*pSecond)) {
            return false;
        }
    }
    return *pFirst == *pSecond;
}

} // namespace

int32_t CaptureManager::GetDevicePath(LONG index, BSTR* pPath)
{
    if (!pPath) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    *pPath = nullptr;
    if (!IsSlot(index)) {
        return DSCAPTURE_BAD_INDEX;
    }
    IMoniker* pMoniker = GetDeviceMoniker(index);
    if (!pMoniker) {
        return DSCAPTURE_NO_DEVICE;
    }
    const HRESULT hr = ReadDeviceIdentity(pMoniker, pPath);
    pMoniker->Release();
    if (FAILED(hr)) {
        *pPath = nullptr;
        return DSCAPTURE_NO_DEVICE;
    }
    return DSCAPTURE_OK;
}

// One walk of the category under the directory's lock, so that the
// position found is the one the walk counted.
int32_t CaptureManager::FindDevice(const wchar_t* pPath, int32_t* pIndex)
{
    if (!pIndex) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    *pIndex = -1;
    if (!pPath) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    CAutoLock lockDirectory(&m_csDirectory);
    if (!m_pVideoEnum) {
        return DSCAPTURE_NO_DEVICE;
    }
    m_pVideoEnum->Reset();
    IMoniker* pMoniker = nullptr;
    for (LONG position = 0; position < CAPTURE_SLOTS &&
                            m_pVideoEnum->Next(1, &pMoniker, nullptr) == S_OK && pMoniker;
         position++) {
        BSTR identity = nullptr;
        const bool bFound =
            ReadDeviceIdentity(pMoniker, &identity) == S_OK && IsSameIdentity(identity, pPath);
        SysFreeString(identity);
        pMoniker->Release();
        pMoniker = nullptr;
        if (bFound) {
            *pIndex = position;
            return DSCAPTURE_OK;
        }
    }
    return DSCAPTURE_NO_DEVICE;
}

BSTR CaptureManager::IdentityOf(IMoniker* pMoniker)
{
    BSTR identity = nullptr;
    if (FAILED(ReadDeviceIdentity(pMoniker, &identity))) {
        return nullptr;
    }
    return identity;
}

bool CaptureManager::IsDeviceListed(const wchar_t* pIdentity)
{
    if (!m_pDevEnum || !pIdentity) {
        return true;
    }
    IEnumMoniker* pDevices = nullptr;
    const HRESULT hr =
        m_pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &pDevices, 0);
    if (FAILED(hr)) {
        return true;
    }
    // An empty category answers with success and no enumerator.
    if (!pDevices) {
        return false;
    }
    bool bListed = false;
    IMoniker* pMoniker = nullptr;
    for (LONG position = 0; !bListed && position < CAPTURE_SLOTS &&
                            pDevices->Next(1, &pMoniker, nullptr) == S_OK && pMoniker;
         position++) {
        BSTR identity = IdentityOf(pMoniker);
        bListed = identity && IsSameIdentity(identity, pIdentity);
        SysFreeString(identity);
        pMoniker->Release();
        pMoniker = nullptr;
    }
    pDevices->Release();
    return bListed;
}
