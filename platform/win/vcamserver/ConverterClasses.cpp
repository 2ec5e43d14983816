/*
 * The table of converters, from which class objects, registration and removal all take their data.
 * A new row here is enough for lookup by CLSID and by key.
 */
#include "ConverterClasses.h"

#include "ClassTable.h"
#include "MjpegDecoderClass.h"
#include "YuvToRgbConverterClass.h"

const ConverterClass g_aConverterClasses[] = {
    {&CLSID_YuvToRgbConverter, L"converter", kYuvToRgbConverterName, g_apYuvToRgbInputSubtypes,
     kYuvToRgbInputSubtypes, g_apYuvToRgbOutputSubtypes, kYuvToRgbOutputSubtypes,
     CreateYuvToRgbConverter},
    {&CLSID_MjpegDecoder, L"mjpgdecoder", kMjpegDecoderName, g_apMjpegDecoderInputSubtypes,
     kMjpegDecoderInputSubtypes, g_apMjpegDecoderOutputSubtypes, kMjpegDecoderOutputSubtypes,
     CreateMjpegDecoder},
};
// Counted here, where the array's size is known; the header declares it without a bound, so sizeof
// would not compile elsewhere.
const int g_nConverterClasses = sizeof(g_aConverterClasses) / sizeof(g_aConverterClasses[0]);

const ConverterClass* FindConverterClass(REFCLSID clsid)
{
    return FindClassEntry(g_aConverterClasses, g_nConverterClasses, clsid);
}

const ConverterClass* FindConverterClassByKey(const wchar_t* pszKey, size_t cchKey)
{
    return FindClassEntryByKey(g_aConverterClasses, g_nConverterClasses, pszKey, cchKey);
}
