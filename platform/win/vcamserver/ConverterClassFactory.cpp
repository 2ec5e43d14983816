/*
 * Makes converters by passing each request to the creation function in the class's table entry.
 */
#include "ConverterClassFactory.h"

CConverterClassFactory::CConverterClassFactory(const ConverterClass* pClass) : m_pClass(pClass) {}

STDMETHODIMP CConverterClassFactory::CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv)
{
    return m_pClass->pfnCreate(pOuter, riid, ppv);
}
