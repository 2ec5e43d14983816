// Under Wine, the camera server's converters as the platform's filter
// mapper sees them: registered with a webcam, the YUV to RGB converter is
// what IFilterMapper2::EnumMatchingFilters offers between a YUY2 or NV12
// output and an RGB24 input, the MJPG decoder between an MJPG output and
// an RGB24 input, each at MERIT_NORMAL; DllInstall's uninstall removes
// them with the cameras, and installing again brings them back.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <oleauto.h>

#include <string>
#include <vector>

namespace {

struct ConverterCase {
    const char* pWhat;
    const wchar_t* pszName;
    const wchar_t* pszClassKey;
    // The suite's cameras and converters, as run-suite.sh registered them.
    const wchar_t* pszSuiteKeys;
    std::vector<GUID> inputs; // what it takes
    GUID refused;             // a webcam's subtype it does not take
};

const ConverterCase kYuvConverter = {
    "Yuv", L"YUV to RGB Converter", L"CLSID\\{C5A7E0B2-8E41-4B7C-9D1F-3A62B8E4F519}",
    L"webcam,converter", {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_NV12}, MEDIASUBTYPE_MJPG};
const ConverterCase kMjpgDecoder = {
    "Mjpg", L"MJPG to RGB Decoder", L"CLSID\\{8E2F4A67-1C3B-4D95-A7E8-6B0D2C9F5E13}",
    L"mjpgwebcam,converter,mjpgdecoder", {MEDIASUBTYPE_MJPG}, MEDIASUBTYPE_YUY2};

typedef HRESULT(STDAPICALLTYPE* PFN_DllInstall)(BOOL bInstall, LPCWSTR pszCmdLine);

// The names of the filters the mapper offers at `dwMerit` or above for an
// output of `inputSubtype` video feeding an input that takes RGB24.
std::vector<std::wstring> FiltersBetween(REFGUID inputSubtype, DWORD dwMerit)
{
    std::vector<std::wstring> names;
    IFilterMapper2* pMapper = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, reinterpret_cast<void**>(&pMapper)))) {
        ADD_FAILURE() << "no filter mapper";
        return names;
    }
    const GUID aInput[2] = {MEDIATYPE_Video, inputSubtype};
    const GUID aOutput[2] = {MEDIATYPE_Video, MEDIASUBTYPE_RGB24};
    IEnumMoniker* pEnum = nullptr;
    const HRESULT hr = pMapper->EnumMatchingFilters(&pEnum, 0, TRUE, dwMerit, TRUE, 1, aInput,
                                                    nullptr, nullptr, FALSE, TRUE, 1, aOutput,
                                                    nullptr, nullptr);
    pMapper->Release();
    if (FAILED(hr) || !pEnum) {
        ADD_FAILURE() << "EnumMatchingFilters answered 0x" << std::hex << hr;
        return names;
    }
    IMoniker* pMoniker = nullptr;
    while (pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
        IPropertyBag* pBag = nullptr;
        if (SUCCEEDED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                              reinterpret_cast<void**>(&pBag)))) {
            VARIANT name;
            VariantInit(&name);
            name.vt = VT_BSTR;
            if (SUCCEEDED(pBag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR) {
                names.emplace_back(name.bstrVal, SysStringLen(name.bstrVal));
            }
            VariantClear(&name);
            pBag->Release();
        }
        pMoniker->Release();
    }
    pEnum->Release();
    return names;
}

bool Offers(const std::vector<std::wstring>& names, const wchar_t* pszName)
{
    for (const std::wstring& name : names) {
        if (name == pszName) {
            return true;
        }
    }
    return false;
}

bool ClassIsRegistered(const wchar_t* pszClassKey)
{
    HKEY hKey = nullptr;
    const std::wstring key = std::wstring(pszClassKey) + L"\\InprocServer32";
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(hKey);
    return true;
}

class ConverterRegistration : public ::testing::TestWithParam<ConverterCase> {
protected:
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override { CoUninitialize(); }

    // Offered between `input` and RGB24 at `dwMerit` or above.
    static bool OfferedFor(REFGUID input, DWORD dwMerit)
    {
        return Offers(FiltersBetween(input, dwMerit), GetParam().pszName);
    }
    static bool IsRegistered() { return ClassIsRegistered(GetParam().pszClassKey); }
};

TEST_P(ConverterRegistration, TheMapperOffersItBetweenItsInputsAndRgb24AtNormalMerit)
{
    for (const GUID& input : GetParam().inputs) {
        EXPECT_TRUE(OfferedFor(input, MERIT_NORMAL));
    }
    EXPECT_FALSE(OfferedFor(GetParam().inputs[0], MERIT_NORMAL + 1))
        << "registered above MERIT_NORMAL";
    EXPECT_FALSE(OfferedFor(GetParam().refused, MERIT_DO_NOT_USE))
        << "offered for a type it does not take";
    EXPECT_TRUE(IsRegistered());
}

TEST_P(ConverterRegistration, UninstallingRemovesItAndInstallingBringsItBack)
{
    HMODULE hServer = LoadLibraryW(L"vcamserver.dll");
    ASSERT_NE(hServer, nullptr);
    const PFN_DllInstall install =
        reinterpret_cast<PFN_DllInstall>(reinterpret_cast<void*>(GetProcAddress(hServer, "DllInstall")));
    ASSERT_NE(install, nullptr);

    const GUID input = GetParam().inputs[0];
    EXPECT_EQ(install(FALSE, L""), S_OK);
    EXPECT_FALSE(OfferedFor(input, MERIT_DO_NOT_USE));
    EXPECT_FALSE(IsRegistered());
    // An unknown key installs nothing at all.
    const std::wstring keys = std::wstring(GetParam().pszSuiteKeys) + L",no such camera";
    EXPECT_EQ(install(TRUE, keys.c_str()), E_INVALIDARG);
    EXPECT_FALSE(IsRegistered());

    // As the suite found it, for the cases after this one.
    EXPECT_EQ(install(TRUE, GetParam().pszSuiteKeys), S_OK);
    EXPECT_TRUE(OfferedFor(input, MERIT_NORMAL));
    EXPECT_TRUE(IsRegistered());
    FreeLibrary(hServer);
}

std::string CaseName(const ::testing::TestParamInfo<ConverterCase>& info)
{
    return info.param.pWhat;
}

INSTANTIATE_TEST_SUITE_P(Yuv, ConverterRegistration, ::testing::Values(kYuvConverter), CaseName);
INSTANTIATE_TEST_SUITE_P(Mjpg, ConverterRegistration, ::testing::Values(kMjpgDecoder), CaseName);

} // namespace
