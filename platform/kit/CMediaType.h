// A media type that owns its format block: an AM_MEDIA_TYPE with value
// semantics (copy, assign, compare) whose block comes from CoTaskMemAlloc
// and is freed with it. No virtual functions and no members of its own, so
// an AM_MEDIA_TYPE can be viewed as a CMediaType.
//
// The free functions handle the platform's caller-owned media types, whose
// structure and format block both come from CoTaskMemAlloc.
#pragma once

#include "KitPlatform.h"

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* pMajorType);
    // Copies; on failure to copy the format block `phr` receives
    // E_OUTOFMEMORY and the copy has none.
    CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr = nullptr);
    CMediaType(const CMediaType& mt, HRESULT* phr = nullptr);
    ~CMediaType();

    CMediaType& operator=(const CMediaType& mt);
    CMediaType& operator=(const AM_MEDIA_TYPE& mt);
    // Equal when the major type, subtype, format type and format block match.
    bool operator==(const CMediaType& mt) const;
    bool operator!=(const CMediaType& mt) const;

    // Replaces this type with a copy of `mt`; E_OUTOFMEMORY when the format
    // block cannot be copied (this type is then left without one).
    HRESULT Set(const CMediaType& mt);
    HRESULT Set(const AM_MEDIA_TYPE& mt);

    // A type says something once its major type is set.
    BOOL IsValid() const;

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* pType) { majortype = *pType; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* pSubtype) { subtype = *pSubtype; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* pFormatType) { formattype = *pFormatType; }

    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const;
    void SetSampleSize(ULONG size);
    void SetVariableSize();
    void SetTemporalCompression(BOOL bCompressed) { bTemporalCompression = bCompressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Copies `length` bytes from `pFormat` into a block of its own; FALSE
    // when it cannot be had.
    BOOL SetFormat(const BYTE* pFormat, ULONG length);
    // A block of `length` bytes, the old one freed (contents undefined);
    // null when it cannot be had.
    BYTE* AllocFormatBuffer(ULONG length);
    // A block of `length` bytes keeping what fits of the old contents; null
    // (and the old block kept) when it cannot be had.
    BYTE* ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();

    // Clears the type to "nothing known", freeing the block and pUnk.
    void InitMediaType();
    // Every GUID_NULL field of `pPartial` matches anything; the format block
    // is compared only when `pPartial` names a format type.
    BOOL MatchesPartial(const CMediaType* pPartial) const;
    // TRUE when the major type, subtype or format type is left open.
    BOOL IsPartiallySpecified() const;
};

// Frees a caller-owned media type: its format block, its pUnk, then the
// structure itself. A null pointer is allowed.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Frees what a media type points to (format block, pUnk) and leaves the
// structure, with no block.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt);
// A caller-owned copy of `pSrc` (structure and block from CoTaskMemAlloc);
// null when memory cannot be had or `pSrc` is null.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc);
// Copies `pSource` over `pTarget`, which must hold nothing to free: a new
// format block of its own and a reference on pUnk. E_OUTOFMEMORY leaves the
// target without a block.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pTarget, const AM_MEDIA_TYPE* pSource);
