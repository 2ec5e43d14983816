// Windows has, for a camera's YUV types, the AVI Decompressor, which loads
// the MSYUV codec for YUV to RGB ("MSYUV Color Space Converter Codec": the
// graph builder inserts it when a renderer needs RGB and the upstream
// offers YUV). The kit's YUV to RGB converter stands in for that path,
// registered at the AVI Decompressor's MERIT_NORMAL for the two types it
// takes. Wine 8.0 has none (measured).
#include "mapper/PlatformConverters.h"

#include <new>

#include "YuvToRgbConverter.h"
#include "YuvToRgbConverterClass.h"
#include "com/LiveObject.h"

namespace sim {
namespace {

// The kit's converter, counted as one of the platform's objects.
class CPlatformYuvConverter final : public CYuvToRgbConverter {
public:
    CPlatformYuvConverter(HRESULT* phr) : CYuvToRgbConverter(nullptr, phr) {}

private:
    CLiveObject m_liveObject{"YuvToRgbConverter"};
};

template <class T>
HRESULT CreateFilter(void*, IBaseFilter** ppFilter)
{
    *ppFilter = nullptr;
    HRESULT hr = S_OK;
    T* pFilter = new (std::nothrow) T(&hr);
    if (!pFilter) {
        return E_OUTOFMEMORY;
    }
    pFilter->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) {
        hr = pFilter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
    }
    pFilter->NonDelegatingRelease();
    return hr;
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
    yuv.pfnCreate = CreateFilter<CPlatformYuvConverter>;
    yuv.pContext = nullptr;
    converters.push_back(yuv);
    return converters;
}

} // namespace sim
