#include "JpegEncoder.h"

#include <wincodec.h>

#include "ComRef.h"
#include "ComScope.h"

namespace {

// High enough that the frame counter's black and white cells read back
// after decoding, as a camera's own encoder works.
const float kQuality = 0.85f;

HRESULT SetQuality(IPropertyBag2* pOptions)
{
    PROPBAG2 option = {};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = kQuality;
    return pOptions->Write(1, &option, &value);
}

// Writes the picture as one frame of `pEncoder`, which goes into `pStream`.
HRESULT WriteFrame(IWICBitmapEncoder* pEncoder, IWICStream* pStream, const BYTE* pPixels,
                   LONG width, LONG height, LONG stride)
{
    HRESULT hr = pEncoder->Initialize(pStream, WICBitmapEncoderNoCache);
    CComRef<IWICBitmapFrameEncode> pFrame;
    CComRef<IPropertyBag2> pOptions;
    if (SUCCEEDED(hr)) {
        hr = pEncoder->CreateNewFrame(pFrame.Out(), pOptions.Out());
    }
    // The quality is a wish: an encoder without the option keeps its own.
    if (SUCCEEDED(hr) && pOptions.Get()) {
        SetQuality(pOptions.Get());
    }
    if (SUCCEEDED(hr)) {
        hr = pFrame->Initialize(pOptions.Get());
    }
    if (SUCCEEDED(hr)) {
        hr = pFrame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
    }
    // The encoder answers with the format it will take, which must be ours.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr)) {
        hr = pFrame->SetPixelFormat(&format);
    }
    if (SUCCEEDED(hr) && format != GUID_WICPixelFormat24bppBGR) {
        hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    }
    if (SUCCEEDED(hr)) {
        const UINT cbPicture = static_cast<UINT>(stride) * static_cast<UINT>(height);
        hr = pFrame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(stride), cbPicture,
                                 const_cast<BYTE*>(pPixels));
    }
    if (SUCCEEDED(hr)) {
        hr = pFrame->Commit();
    }
    if (SUCCEEDED(hr)) {
        hr = pEncoder->Commit();
    }
    return hr;
}

} // namespace

LONG EncodeJpeg(const BYTE* pPixels, LONG width, LONG height, LONG stride, BYTE* pOut, LONG cbOut)
{
    if (!pPixels || !pOut || width <= 0 || height <= 0 || stride < width * 3 || cbOut <= 0) {
        return 0;
    }
    ComScope com(COINIT_MULTITHREADED);
    CComRef<IWICImagingFactory> pFactory;
    CComRef<IWICStream> pStream;
    CComRef<IWICBitmapEncoder> pEncoder;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, pFactory.OutVoid());
    if (SUCCEEDED(hr)) {
        hr = pFactory->CreateStream(pStream.Out());
    }
    // Straight into the sample's buffer: a stream on memory refuses to
    // write past its end, so an image too big fails rather than overflows.
    if (SUCCEEDED(hr)) {
        hr = pStream->InitializeFromMemory(pOut, static_cast<DWORD>(cbOut));
    }
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(CLSID_WICJpegEncoder, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICBitmapEncoder, pEncoder.OutVoid());
    }
    if (SUCCEEDED(hr)) {
        hr = WriteFrame(pEncoder.Get(), pStream.Get(), pPixels, width, height, stride);
    }
    ULARGE_INTEGER end = {};
    if (SUCCEEDED(hr)) {
        const LARGE_INTEGER zero = {};
        hr = pStream->Seek(zero, STREAM_SEEK_CUR, &end);
    }
    if (FAILED(hr) || end.QuadPart == 0 || end.QuadPart > static_cast<ULONGLONG>(cbOut)) {
        return 0;
    }
    return static_cast<LONG>(end.QuadPart);
}
