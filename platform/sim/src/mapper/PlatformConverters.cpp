// Windows has, for a camera's YUV types, the AVI Decompressor, which loads
// the MSYUV codec for YUV to RGB ("MSYUV Color Space Converter Codec": the
// graph builder inserts it when a renderer needs RGB and the upstream
// offers YUV); and for MJPG the MJPEG Decompressor (CLSID_MjpegDec,
// MERIT_NORMAL, input MEDIATYPE_Video/MEDIASUBTYPE_MJPG only). The kit's
// YUV to RGB converter stands in for the YUV path, registered at the AVI
// Decompressor's MERIT_NORMAL for the two types it takes. Wine 8.0 has
// neither (measured).
#include "mapper/PlatformConverters.h"

#include "YuvToRgbConverter.h"
#include "YuvToRgbConverterClass.h"
#include "com/LiveObject.h"
#include "convert/MjpegDecompressor.h"

namespace sim {
namespace {

// The kit's converter, counted as one of the platform's objects.
class CPlatformYuvConverter final : public CYuvToRgbConverter {
public:
    explicit CPlatformYuvConverter(HRESULT* phr) : CYuvToRgbConverter(nullptr, phr) {}

private:
    CLiveObject m_liveObject{"YuvToRgbConverter"};
};

HRESULT CreateYuv(void*, IBaseFilter** ppFilter)
{
    return CreateKitObject<CPlatformYuvConverter>(IID_IBaseFilter,
                                                  reinterpret_cast<void**>(ppFilter));
}

HRESULT CreateMjpeg(void*, IBaseFilter** ppFilter)
{
    return CreateMjpegDecompressor(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
}

} // namespace

std::vector<RegisteredFilter> PlatformConverters(int nProfile)
{
    std::vector<RegisteredFilter> converters;
    if (nProfile != SIM_CONVERTERS_WINDOWS) {
        return converters;
    }
    RegisteredFilter yuv;
    yuv.name = kYuvToRgbConverterName;
    yuv.dwMerit = MERIT_NORMAL;
    for (const GUID* pSubtype : g_apYuvToRgbInputSubtypes) {
        yuv.inputs.push_back(SimMediaTypePair{MEDIATYPE_Video, *pSubtype});
    }
    yuv.pfnCreate = CreateYuv;
    yuv.pContext = nullptr;
    converters.push_back(yuv);
    RegisteredFilter mjpeg;
    mjpeg.name = L"MJPEG Decompressor";
    mjpeg.dwMerit = MERIT_NORMAL;
    mjpeg.inputs.push_back(SimMediaTypePair{MEDIATYPE_Video, MEDIASUBTYPE_MJPG});
    mjpeg.pfnCreate = CreateMjpeg;
    mjpeg.pContext = nullptr;
    converters.push_back(mjpeg);
    return converters;
}

} // namespace sim
