/*
 * Steps through the video input category to a zero-based position and passes the moniker's
 * reference to the caller.
 */
#include "DeviceMoniker.h"
#include "HResultCheck.h"

#include <gtest/gtest.h>

IMoniker* DeviceMoniker(int position)
{
    ICreateDevEnum* pDevEnum = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ICreateDevEnum, reinterpret_cast<void**>(&pDevEnum));
    EXPECT_HR(S_OK, hr);
    if (FAILED(hr)) {
        return nullptr;
    }
    IEnumMoniker* pEnum = nullptr;
    hr = pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &pEnum, 0);
    pDevEnum->Release();
    // An empty category answers S_FALSE with a null enumerator, a success code that FAILED would
    // let through.
    if (hr != S_OK) {
        return nullptr;
    }
    IMoniker* pMoniker = nullptr;
    if (pEnum->Skip(ULONG(position)) != S_OK || pEnum->Next(1, &pMoniker, nullptr) != S_OK) {
        pMoniker = nullptr;
    }
    pEnum->Release();
    return pMoniker;
}
