/*
 * Decodes one JPEG image through the Windows Imaging Component into a bottom-up 24-bit bitmap. The
 * input bytes are wrapped in a memory stream, the first frame is opened and checked against the
 * expected size, and a format converter then delivers it row by row. Each step runs only while the
 * result so far is a success, and the references are released on every way out.
 */
#include "JpegDecoder.h"

#include <wincodec.h>

#include "ComRef.h"
#include "ComScope.h"

namespace {

// The frame's picture as 24-bit BGR, converted by the imaging component
// when the decoder gives another format.
HRESULT OpenPicture(IWICImagingFactory* pFactory, IWICStream* pStream, LONG width, LONG height,
                    IWICFormatConverter** ppPicture)
{
    CComRef<IWICBitmapDecoder> pDecoder;
    HRESULT hr = CoCreateInstance(CLSID_WICJpegDecoder, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICBitmapDecoder, pDecoder.OutVoid());
    if (SUCCEEDED(hr)) {
        hr = pDecoder->Initialize(pStream, WICDecodeMetadataCacheOnDemand);
    }
    CComRef<IWICBitmapFrameDecode> pFrame;
    if (SUCCEEDED(hr)) {
        hr = pDecoder->GetFrame(0, pFrame.Out());
    }
    UINT frameWidth = 0;
    UINT frameHeight = 0;
    if (SUCCEEDED(hr)) {
        hr = pFrame->GetSize(&frameWidth, &frameHeight);
    }
    // The caller's bitmap is laid out for width and height, so another size is refused here,
    // before any row is written.
    if (SUCCEEDED(hr) && (frameWidth != UINT(width) || frameHeight != UINT(height))) {
        hr = WINCODEC_ERR_WRONGSTATE;
    }
    CComRef<IWICFormatConverter> pConverter;
    if (SUCCEEDED(hr)) {
        hr = pFactory->CreateFormatConverter(pConverter.Out());
    }
    if (SUCCEEDED(hr)) {
        hr = pConverter->Initialize(pFrame.Get(), GUID_WICPixelFormat24bppBGR,
                                    WICBitmapDitherTypeNone, nullptr, 0.0,
                                    WICBitmapPaletteTypeCustom);
    }
    if (SUCCEEDED(hr)) {
        // The local reference is released on return, so the caller gets one of its own to release.
        pConverter->AddRef();
        *ppPicture = pConverter.Get();
    }
    return hr;
}

} // namespace

bool DecodeJpegToBitmap(const BYTE* pJpeg, LONG cbJpeg, LONG width, LONG height, LONG stride,
                        BYTE* pBitmap)
{
    // A row needs three bytes a pixel: at width 640 a stride below 1920 is refused.
    if (!pJpeg || cbJpeg <= 0 || !pBitmap || width <= 0 || height <= 0 || stride < width * 3) {
        return false;
    }
    // Declared before the interface pointers and so destroyed after them: they are released before
    // COM is let go of on this thread.
    ComScope com(COINIT_MULTITHREADED);
    CComRef<IWICImagingFactory> pFactory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, pFactory.OutVoid());
    CComRef<IWICStream> pStream;
    if (SUCCEEDED(hr)) {
        hr = pFactory->CreateStream(pStream.Out());
    }
    // The decoder only reads the sample's data.
    if (SUCCEEDED(hr)) {
        hr = pStream->InitializeFromMemory(const_cast<BYTE*>(pJpeg), static_cast<DWORD>(cbJpeg));
    }
    CComRef<IWICFormatConverter> pPicture;
    if (SUCCEEDED(hr)) {
        hr = OpenPicture(pFactory.Get(), pStream.Get(), width, height, pPicture.Out());
    }
    // The imaging component's rows run top-down; the bitmap's first row is
    // the picture's bottom one.
    for (LONG row = 0; SUCCEEDED(hr) && row < height; ++row) {
        const WICRect line = {0, row, width, 1};
        // At height 480, row 0 goes to offset 479 * stride and row 479 to offset 0. Each call
        // copies one row and is given one stride as its buffer size.
        BYTE* pRow = pBitmap + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(stride);
        hr = pPicture->CopyPixels(&line, static_cast<UINT>(stride), static_cast<UINT>(stride),
                                  pRow);
    }
    return SUCCEEDED(hr);
}
