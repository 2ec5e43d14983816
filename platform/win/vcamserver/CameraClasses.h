// The cameras this server can register: each is a COM class of its own, so
// that one or several can be installed side by side as video input devices.
#pragma once

#include "vcam/VirtualCameraConfig.h"

struct CameraClass {
    const CLSID* pClsid;
    // The name chosen on the DllInstall command line ("1", "2", "yuy2",
    // "preview", "independent", "webcam", "nv12webcam", "sdk",
    // "mjpgwebcam").
    const wchar_t* pszKey;
    // The device's "FriendlyName", and its instance key under the category.
    const wchar_t* pszFriendlyName;
    const GUID* pSubtype; // the media subtype its pin is registered with
    void (*pfnConfigure)(VirtualCameraConfig* pConfig);
};

extern const CameraClass g_aCameraClasses[];
extern const int g_nCameraClasses;

// Room for per-class state kept in fixed tables.
const int kMaxCameraClasses = 16;

// The class's place in g_aCameraClasses, or -1 for none of them (or one
// beyond kMaxCameraClasses).
int CameraClassIndex(const CameraClass* pClass);

const CameraClass* FindCameraClass(REFCLSID clsid);
// `pszKey` runs up to `cchKey` characters, not necessarily terminated.
const CameraClass* FindCameraClassByKey(const wchar_t* pszKey, size_t cchKey);
