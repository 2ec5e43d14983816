// The loaded camera server's test exports: COM brings vcamserver.dll into
// the process with the first capture and keeps it as long as it needs it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win/vcamserver/VirtualCameraProbe.h"

// The export named `pszName`, typed by the caller; null while the server
// is not in the process.
FARPROC FindServerExport(const char* pszName);

template <typename Function> Function FindServerFunction(const char* pszName)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(FindServerExport(pszName)));
}

// True once the server has left the process, within `dwMilliseconds`: a
// camera's streaming thread holds the server until its very end, so the
// server gone means every camera and its thread gone.
bool ServerLeavesProcess(DWORD dwMilliseconds);

// What the server's VirtualCameraProbe says of the cameras of class
// `pszKey`; a failure when the server is not loaded or knows no such class.
::testing::AssertionResult ReadVirtualCamera(LPCWSTR pszKey, VirtualCameraState* pState);

// Success when the cameras of class `pszKey` last gave their capture pin
// this width, height and frame time.
::testing::AssertionResult VirtualCameraCapturePinIs(LPCWSTR pszKey, LONG width, LONG height,
                                                     LONGLONG avgTimePerFrame);
