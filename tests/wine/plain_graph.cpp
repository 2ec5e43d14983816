// A DLL of the tests' own, not the library: it holds a plain graph of the
// first video input device (Wine's capture filter, in the V4L2 suites)
// and Wine's Null Renderer, and stops it in its detach, as a DLL that
// keeps its graphs until it is unloaded would. plain_graph_unload.exe
// loads it, so that what the filter does under the loader lock shows
// without the library.
#include <windows.h>
#include <dshow.h>

#include "FirstCamera.h"

namespace {

// qedit's Null Renderer.
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3,
                             {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

IGraphBuilder* g_pGraph = nullptr;
IMediaControl* g_pControl = nullptr;

} // namespace

// Builds and runs the graph on the calling thread, which is in COM.
extern "C" __declspec(dllexport) HRESULT RunPlainGraph()
{
    ICaptureGraphBuilder2* pBuilder = nullptr;
    IBaseFilter* pCamera = nullptr;
    IBaseFilter* pRenderer = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&g_pGraph));
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&pBuilder));
    }
    if (SUCCEEDED(hr)) {
        hr = pBuilder->SetFiltergraph(g_pGraph);
    }
    if (SUCCEEDED(hr)) {
        pCamera = FirstCamera();
        hr = pCamera ? g_pGraph->AddFilter(pCamera, L"Video Capture") : E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&pRenderer));
    }
    if (SUCCEEDED(hr)) {
        hr = g_pGraph->AddFilter(pRenderer, L"Null Renderer");
    }
    if (SUCCEEDED(hr)) {
        hr = pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, pCamera, nullptr,
                                    pRenderer);
    }
    if (SUCCEEDED(hr)) {
        hr = g_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&g_pControl));
    }
    if (SUCCEEDED(hr)) {
        hr = g_pControl->Run();
    }
    SafeRelease(pRenderer);
    SafeRelease(pCamera);
    SafeRelease(pBuilder);
    return hr;
}

extern "C" __declspec(dllexport) void StopPlainGraph()
{
    if (g_pControl) {
        g_pControl->Stop();
    }
    SafeRelease(g_pControl);
    SafeRelease(g_pGraph);
}

// FreeLibrary's detach (not the process's exit, when the system has ended
// every other thread already): the graph is stopped here, under the loader
// lock.
BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID pReserved)
{
    if (dwReason == DLL_PROCESS_DETACH && !pReserved) {
        StopPlainGraph();
    }
    return TRUE;
}
