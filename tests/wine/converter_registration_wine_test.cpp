// Under Wine, the camera server's YUV to RGB converter as the platform's
// filter mapper sees it: registered with the webcam, it is what
// IFilterMapper2::EnumMatchingFilters offers between a YUY2 or NV12
// output and an RGB24 input, at MERIT_NORMAL; DllInstall's uninstall
// removes it with the cameras, and installing again brings it back.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <oleauto.h>

#include <string>
#include <vector>

namespace {

const wchar_t kConverterName[] = L"YUV to RGB Converter";
// The suite's cameras, as run-suite.sh registered them.
const wchar_t kSuiteKeys[] = L"webcam,converter";
const wchar_t kConverterClassKey[] = L"CLSID\\{C5A7E0B2-8E41-4B7C-9D1F-3A62B8E4F519}";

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

bool Offers(const std::vector<std::wstring>& names)
{
    for (const std::wstring& name : names) {
        if (name == kConverterName) {
            return true;
        }
    }
    return false;
}

bool ClassIsRegistered()
{
    HKEY hKey = nullptr;
    const std::wstring key = std::wstring(kConverterClassKey) + L"\\InprocServer32";
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(hKey);
    return true;
}

class ConverterRegistration : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(ConverterRegistration, TheMapperOffersItBetweenYuvAndRgb24AtNormalMerit)
{
    EXPECT_TRUE(Offers(FiltersBetween(MEDIASUBTYPE_YUY2, MERIT_NORMAL)));
    EXPECT_TRUE(Offers(FiltersBetween(MEDIASUBTYPE_NV12, MERIT_NORMAL)));
    EXPECT_FALSE(Offers(FiltersBetween(MEDIASUBTYPE_YUY2, MERIT_NORMAL + 1)))
        << "registered above MERIT_NORMAL";
    EXPECT_FALSE(Offers(FiltersBetween(MEDIASUBTYPE_MJPG, MERIT_DO_NOT_USE)))
        << "offered for a type it does not take";
    EXPECT_TRUE(ClassIsRegistered());
}

TEST_F(ConverterRegistration, UninstallingRemovesItAndInstallingBringsItBack)
{
    HMODULE hServer = LoadLibraryW(L"vcamserver.dll");
    ASSERT_NE(hServer, nullptr);
    const PFN_DllInstall install =
        reinterpret_cast<PFN_DllInstall>(reinterpret_cast<void*>(GetProcAddress(hServer, "DllInstall")));
    ASSERT_NE(install, nullptr);

    EXPECT_EQ(install(FALSE, L""), S_OK);
    EXPECT_FALSE(Offers(FiltersBetween(MEDIASUBTYPE_YUY2, MERIT_DO_NOT_USE)));
    EXPECT_FALSE(ClassIsRegistered());
    // An unknown key installs nothing at all.
    EXPECT_EQ(install(TRUE, L"converter,no such camera"), E_INVALIDARG);
    EXPECT_FALSE(ClassIsRegistered());

    // As the suite found it, for the cases after this one.
    EXPECT_EQ(install(TRUE, kSuiteKeys), S_OK);
    EXPECT_TRUE(Offers(FiltersBetween(MEDIASUBTYPE_YUY2, MERIT_NORMAL)));
    EXPECT_TRUE(ClassIsRegistered());
    FreeLibrary(hServer);
}

} // namespace
