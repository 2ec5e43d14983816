/*
 * Walks from the system device enumerator to the first moniker and binds it; the caller owns the
 * returned reference and releases it.
 */
#include "FirstCamera.h"

IBaseFilter* FirstCamera()
{
    ICreateDevEnum* pDevEnum = nullptr;
    IEnumMoniker* pEnum = nullptr;
    IMoniker* pMoniker = nullptr;
    IBaseFilter* pFilter = nullptr;
    // CreateClassEnumerator answers S_FALSE with a null enumerator for an empty category, so only
    // S_OK may lead on to Next.
    if (SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICreateDevEnum, reinterpret_cast<void**>(&pDevEnum))) &&
        pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &pEnum, 0) == S_OK &&
        pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
        pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                               reinterpret_cast<void**>(&pFilter));
    }
    SafeRelease(pMoniker);
    SafeRelease(pEnum);
    SafeRelease(pDevEnum);
    return pFilter;
}
