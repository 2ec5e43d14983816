// The device directory half of CaptureManager: every question rewinds the
// one category enumerator obtained at load and walks it afresh, one walk at
// a time.
#include "manager/CaptureManager.h"

#include "channel/CaptureChannel.h"
#include "manager/DeviceProperty.h"

namespace {

// Reads the device's "FriendlyName"; S_OK leaves a caller-owned BSTR.
HRESULT ReadFriendlyName(IMoniker* pMoniker, BSTR* pName)
{
    return ReadDeviceProperty(pMoniker, L"FriendlyName", pName);
}

} // namespace

// The directory starts closed: until OpenDirectory has succeeded, a count gives 0 and a lookup by
// position gives null.
CaptureManager::CaptureManager()
    : m_nDeviceCount(0),
      m_pDevEnum(nullptr),
      m_pVideoEnum(nullptr),
      m_apChannels(),
      m_hrComInit(CoInitialize(nullptr)),
      m_dwComThread(GetCurrentThreadId())
{
}

CaptureManager::~CaptureManager()
{
    // Captures go first, while COM is still initialized, since taking them down releases the COM
    // objects they hold.
    for (LONG index = 0; index < CAPTURE_SLOTS; index++) {
        CAutoLock lockSlot(&m_acsSlots[index]);
        TakeDown(index);
    }
    if (m_pVideoEnum) {
        m_pVideoEnum->Release();
        m_pVideoEnum = nullptr;
    }
    if (m_pDevEnum) {
        m_pDevEnum->Release();
        m_pDevEnum = nullptr;
    }
    // S_FALSE, the answer where COM was already initialized on the thread, counts as success and
    // needs its own CoUninitialize; RPC_E_CHANGED_MODE is a failure and must not be balanced.
    if (SUCCEEDED(m_hrComInit) && GetCurrentThreadId() == m_dwComThread) {
        CoUninitialize();
    }
}

void CaptureManager::OpenDirectory()
{
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr,
                                  CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  IID_ICreateDevEnum, reinterpret_cast<void**>(&m_pDevEnum));
    if (FAILED(hr)) {
        m_pDevEnum = nullptr;
        return;
    }
    // An empty category answers with success and no enumerator.
    hr = m_pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &m_pVideoEnum, 0);
    if (FAILED(hr)) {
        m_pVideoEnum = nullptr;
    }
}

// Counts the devices whose friendly name reads with S_OK, while GetDeviceMoniker steps over every
// moniker, named or not.
LONG CaptureManager::GetCaptureCount()
{
    CAutoLock lockDirectory(&m_csDirectory);
    m_nDeviceCount = 0;
    if (!m_pVideoEnum) {
        return 0;
    }
    // The enumerator keeps its place between calls, so without the rewind a second count would
    // start where the last walk ended.
    m_pVideoEnum->Reset();
    IMoniker* pMoniker = nullptr;
    while (m_pVideoEnum->Next(1, &pMoniker, nullptr) == S_OK) {
        BSTR name = nullptr;
        if (ReadFriendlyName(pMoniker, &name) == S_OK) {
            m_nDeviceCount++;
            SysFreeString(name);
        }
        pMoniker->Release();
    }
    return m_nDeviceCount;
}

IMoniker* CaptureManager::GetDeviceMoniker(LONG index)
{
    CAutoLock lockDirectory(&m_csDirectory);
    if (!m_pVideoEnum || index < 0) {
        return nullptr;
    }
    m_pVideoEnum->Reset();
    IMoniker* pMoniker = nullptr;
    // Index 2 takes three Next calls: the monikers at 0 and 1 are released on the way, and the
    // third goes out with its reference, which the caller must release.
    for (LONG position = 0; position <= index; position++) {
        if (pMoniker) {
            pMoniker->Release();
            pMoniker = nullptr;
        }
        // Past the last device; the previous moniker is already released, so nothing is left to
        // free.
        if (m_pVideoEnum->Next(1, &pMoniker, nullptr) != S_OK) {
            return nullptr;
        }
    }
    return pMoniker;
}

BSTR CaptureManager::GetCaptureName(LONG index)
{
    // The directory's lock is held only for the lookup; the name is read after it, on the
    // moniker's own reference.
    IMoniker* pMoniker = GetDeviceMoniker(index);
    if (!pMoniker) {
        return nullptr;
    }
    BSTR name = nullptr;
    ReadFriendlyName(pMoniker, &name);
    pMoniker->Release();
    return name;
}
