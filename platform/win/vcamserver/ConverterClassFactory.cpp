#include "ConverterClassFactory.h"

#include "YuvToRgbConverterClass.h"

STDMETHODIMP CConverterClassFactory::CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv)
{
    return CreateYuvToRgbConverter(pOuter, riid, ppv);
}
