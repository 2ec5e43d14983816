/*
 * Manages media types that own a CoTaskMemAlloc format block and a counted reference on pUnk. Both
 * the class and the free functions copy through CopyMediaType and release through FreeMediaType.
 * The buffer methods change pbFormat and cbFormat together, because comparing and copying read
 * cbFormat bytes from the block.
 */
#include "CMediaType.h"

#include <cstring>

namespace {

// The fields of a type that nothing is known about yet.
void ClearMediaType(AM_MEDIA_TYPE& mt)
{
    // This overwrites pbFormat and pUnk without freeing them, so a type that may own something
    // must go through FreeMediaType first, as InitMediaType does.
    std::memset(&mt, 0, sizeof(mt));
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 1;
}

} // namespace

CMediaType::CMediaType()
{
    ClearMediaType(*this);
}

CMediaType::CMediaType(const GUID* pMajorType)
{
    ClearMediaType(*this);
    majortype = *pMajorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr)
{
    ClearMediaType(*this);
    // A failed copy leaves no block and no pUnk, so the destructor can still run on this object.
    // phr is written only on failure; the caller sets it to a success code beforehand.
    const HRESULT hr = CopyMediaType(this, &mt);
    if (FAILED(hr) && phr) {
        *phr = hr;
    }
}

CMediaType::CMediaType(const CMediaType& mt, HRESULT* phr)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(mt), phr)
{
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const CMediaType& mt)
{
    Set(mt);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt)
{
    Set(mt);
    return *this;
}

bool CMediaType::operator==(const CMediaType& mt) const
{
    // Sample size, the fixed-size and compression flags and pUnk play no part in equality.
    if (majortype != mt.majortype || subtype != mt.subtype || formattype != mt.formattype) {
        return false;
    }
    if (cbFormat != mt.cbFormat) {
        return false;
    }
    if (cbFormat == 0) {
        return true;
    }
    // The sizes are equal and nonzero here, so a missing block equals only another missing block.
    if (!pbFormat || !mt.pbFormat) {
        return pbFormat == mt.pbFormat;
    }
    return std::memcmp(pbFormat, mt.pbFormat, cbFormat) == 0;
}

bool CMediaType::operator!=(const CMediaType& mt) const
{
    return !(*this == mt);
}

HRESULT CMediaType::Set(const CMediaType& mt)
{
    return Set(static_cast<const AM_MEDIA_TYPE&>(mt));
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt)
{
    if (&mt == this) {
        return S_OK;
    }
    // Copied before the old type is freed: `mt` may share its format block
    // or its pUnk with this one (a shallow copy of it, say).
    AM_MEDIA_TYPE copy;
    // A failure returns before anything is freed, so this type keeps its old contents.
    const HRESULT hr = CopyMediaType(&copy, &mt);
    if (FAILED(hr)) {
        return hr;
    }
    FreeMediaType(*this);
    // The plain structure assignment hands over the block and the pUnk reference; copy has no
    // destructor that would free them again.
    static_cast<AM_MEDIA_TYPE&>(*this) = copy;
    return S_OK;
}

BOOL CMediaType::IsValid() const
{
    return majortype != GUID_NULL;
}

ULONG CMediaType::GetSampleSize() const
{
    return bFixedSizeSamples ? lSampleSize : 0;
}

void CMediaType::SetSampleSize(ULONG size)
{
    // Zero stands for variable size, matching what GetSampleSize answers for such a type.
    if (size == 0) {
        SetVariableSize();
        return;
    }
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
}

void CMediaType::SetVariableSize()
{
    // lSampleSize keeps its old value, which GetSampleSize hides while the flag is FALSE.
    bFixedSizeSamples = FALSE;
}

BOOL CMediaType::SetFormat(const BYTE* pFormat, ULONG length)
{
    if (length == 0) {
        ResetFormatBuffer();
        return TRUE;
    }
    // A null pFormat is refused with the old block intact, whereas a failed allocation has already
    // freed it. pFormat must not point into this type's own block, which may be freed before the
    // copy.
    if (!pFormat || !AllocFormatBuffer(length)) {
        return FALSE;
    }
    std::memcpy(pbFormat, pFormat, length);
    return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    // A request for the same length returns the existing block with its old bytes still in it.
    if (pbFormat && cbFormat == length) {
        return pbFormat;
    }
    ResetFormatBuffer();
    if (length == 0) {
        return nullptr;
    }
    BYTE* pBlock = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!pBlock) {
        return nullptr;
    }
    pbFormat = pBlock;
    cbFormat = length;
    return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length)
{
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    BYTE* pBlock = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!pBlock) {
        return nullptr;
    }
    if (pbFormat) {
        // Growing from 88 to 100 bytes copies 88 and leaves the last 12 uninitialised; shrinking
        // from 88 to 40 copies 40.
        std::memcpy(pBlock, pbFormat, cbFormat < length ? cbFormat : length);
        CoTaskMemFree(pbFormat);
    }
    pbFormat = pBlock;
    cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer()
{
    if (pbFormat) {
        CoTaskMemFree(pbFormat);
    }
    pbFormat = nullptr;
    cbFormat = 0;
}

void CMediaType::InitMediaType()
{
    FreeMediaType(*this);
    ClearMediaType(*this);
}

BOOL CMediaType::MatchesPartial(const CMediaType* pPartial) const
{
    if (pPartial->majortype != GUID_NULL && majortype != pPartial->majortype) {
        return FALSE;
    }
    if (pPartial->subtype != GUID_NULL && subtype != pPartial->subtype) {
        return FALSE;
    }
    // An open format type ends the check here, so a block in the partial type is ignored.
    if (pPartial->formattype == GUID_NULL) {
        return TRUE;
    }
    if (formattype != pPartial->formattype || cbFormat != pPartial->cbFormat) {
        return FALSE;
    }
    if (cbFormat == 0) {
        return TRUE;
    }
    // Unlike in operator==, a nonzero size without a block is a mismatch even when both sides lack
    // one.
    if (!pbFormat || !pPartial->pbFormat) {
        return FALSE;
    }
    return std::memcmp(pbFormat, pPartial->pbFormat, cbFormat) == 0;
}

BOOL CMediaType::IsPartiallySpecified() const
{
    return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt) {
        return;
    }
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.pbFormat) {
        CoTaskMemFree(mt.pbFormat);
    }
    // Cleared so that a second call on the same structure finds nothing to free.
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc)
{
    if (!pSrc) {
        return nullptr;
    }
    AM_MEDIA_TYPE* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!pmt) {
        return nullptr;
    }
    if (FAILED(CopyMediaType(pmt, pSrc))) {
        // The failed copy holds no block or reference, so only the structure has to go.
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pTarget, const AM_MEDIA_TYPE* pSource)
{
    if (!pTarget || !pSource) {
        return E_POINTER;
    }
    if (pTarget == pSource) {
        return S_OK;
    }
    *pTarget = *pSource;
    // The assignment above brought in the source's block pointer; left there, both types would
    // free the same memory.
    pTarget->pbFormat = nullptr;
    pTarget->cbFormat = 0;
    // A size without a block is no block.
    if (pSource->cbFormat && pSource->pbFormat) {
        pTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pSource->cbFormat));
        if (!pTarget->pbFormat) {
            // No reference has been taken on the copied pUnk yet; left in place, a later
            // FreeMediaType would release one that belongs to the source.
            pTarget->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pTarget->pbFormat, pSource->pbFormat, pSource->cbFormat);
        pTarget->cbFormat = pSource->cbFormat;
    }
    if (pTarget->pUnk) {
        pTarget->pUnk->AddRef();
    }
    return S_OK;
}
