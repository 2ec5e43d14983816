// The kit's media types: CMediaType's value semantics and the free
// functions over caller-owned AM_MEDIA_TYPEs, checked against the task
// memory they allocate and the pUnk references they hold.
#include <gtest/gtest.h>

#include <vector>

#include "HResultCheck.h"
#include "PlatformFixture.h"
#include "platform.h"
#include "simctl.h"

namespace {

// An IUnknown that only counts its references.
class CountedUnknown final : public IUnknown {
public:
    // Answers E_NOINTERFACE to every request and clears the out pointer, so the only references
    // ever counted come from AddRef and Release.
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_lRef); }
    // Reaching zero destroys nothing: the object lives on a test's stack, and the count is there
    // to be read afterwards.
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_lRef); }
    // Starts at 1 for the test's own reference, so one media type holding the object reads as 2.
    LONG m_lRef = 1;
};

// The returned structure points into `format` and owns nothing, so the vector must outlive it and
// must not be resized meanwhile. Apart from the width, the header stays zero.
AM_MEDIA_TYPE VideoType(std::vector<BYTE>& format, LONG width)
{
    format.assign(sizeof(VIDEOINFOHEADER), 0);
    reinterpret_cast<VIDEOINFOHEADER*>(format.data())->bmiHeader.biWidth = width;
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    mt.formattype = FORMAT_VideoInfo;
    mt.cbFormat = ULONG(format.size());
    mt.pbFormat = format.data();
    return mt;
}

class MediaTypeTest : public PlatformFixture {
protected:
    MediaTypeTest() : PlatformFixture(kNoDevices, kNoApartment) {}

    // Counts blocks relative to the fixture's baseline. The source format blocks sit in vectors,
    // outside task memory, so they don't show up here.
    LONG TaskBlocks() const { return SimLiveTaskMemory() - m_baseline.taskMemory; }
};

TEST_F(MediaTypeTest, CreateAndDeleteOwnTheBlockAndTheReference)
{
    std::vector<BYTE> format;
    AM_MEDIA_TYPE source = VideoType(format, 320);
    CountedUnknown unknown;
    source.pUnk = &unknown;

    AM_MEDIA_TYPE* pCopy = CreateMediaType(&source);
    ASSERT_NE(nullptr, pCopy);
    EXPECT_EQ(2, TaskBlocks()) << "structure and format block";
    EXPECT_NE(source.pbFormat, pCopy->pbFormat);
    ASSERT_EQ(source.cbFormat, pCopy->cbFormat);
    EXPECT_EQ(320, reinterpret_cast<VIDEOINFOHEADER*>(pCopy->pbFormat)->bmiHeader.biWidth);
    EXPECT_EQ(2, unknown.m_lRef);

    DeleteMediaType(pCopy);
    EXPECT_EQ(0, TaskBlocks());
    EXPECT_EQ(1, unknown.m_lRef);
    // Null is accepted on both sides: deleting it does nothing, and copying it yields null.
    DeleteMediaType(nullptr);
    EXPECT_EQ(nullptr, CreateMediaType(nullptr));
}

// Here the structure is the caller's own, so a copy costs one task block where CreateMediaType
// takes two. Freeing gives back that block and leaves the other fields, such as the subtype, as
// they were.
TEST_F(MediaTypeTest, FreeLeavesTheStructureWithoutBlock)
{
    std::vector<BYTE> format;
    const AM_MEDIA_TYPE source = VideoType(format, 640);
    AM_MEDIA_TYPE copy = {};
    ASSERT_HR(S_OK, CopyMediaType(&copy, &source));
    EXPECT_EQ(1, TaskBlocks());
    FreeMediaType(copy);
    EXPECT_EQ(0, TaskBlocks());
    EXPECT_EQ(nullptr, copy.pbFormat);
    EXPECT_EQ(0u, copy.cbFormat);
    EXPECT_TRUE(copy.subtype == MEDIASUBTYPE_RGB24);
}

TEST_F(MediaTypeTest, MalformedSourcesCopySafely)
{
    AM_MEDIA_TYPE source = {};
    source.majortype = MEDIATYPE_Video;
    source.cbFormat = 88; // a size without a block
    AM_MEDIA_TYPE copy = {};
    // The copy succeeds but drops the size of 88, so pointer and length agree in the result and
    // nothing is allocated.
    EXPECT_HR(S_OK, CopyMediaType(&copy, &source));
    EXPECT_EQ(nullptr, copy.pbFormat);
    EXPECT_EQ(0u, copy.cbFormat);
    EXPECT_EQ(0, TaskBlocks());
    EXPECT_HR(E_POINTER, CopyMediaType(nullptr, &source));
    EXPECT_HR(E_POINTER, CopyMediaType(&copy, nullptr));
}

TEST_F(MediaTypeTest, CMediaTypeCopiesComparesAndFrees)
{
    std::vector<BYTE> format;
    const AM_MEDIA_TYPE source = VideoType(format, 320);
    {
        CMediaType empty;
        EXPECT_FALSE(empty.IsValid());
        EXPECT_TRUE(empty.IsPartiallySpecified());

        CMediaType first(source);
        EXPECT_TRUE(first.IsValid());
        EXPECT_FALSE(first.IsPartiallySpecified());
        CMediaType second(first);
        // One format block each for `first` and `second`; `empty` has none, and the objects
        // themselves are on the stack.
        EXPECT_EQ(2, TaskBlocks());
        EXPECT_NE(first.Format(), second.Format());
        EXPECT_TRUE(first == second);

        reinterpret_cast<VIDEOINFOHEADER*>(second.Format())->bmiHeader.biWidth = 640;
        EXPECT_TRUE(first != second) << "the format block takes part in the comparison";
        second = first;
        EXPECT_TRUE(first == second);
        // Assigned to itself, through a reference: the same object on
        // both sides, without the compiler's warning for the plain form.
        const CMediaType& itself = second;
        // An assignment that freed its own block before copying would read freed memory here. The
        // count of 2 below also shows that neither assignment leaked the block it replaced.
        second = itself;
        EXPECT_TRUE(first == second);
        EXPECT_EQ(2, TaskBlocks());

        // Any field left open matches; a named format type compares blocks.
        CMediaType partial(&MEDIATYPE_Video);
        EXPECT_TRUE(first.MatchesPartial(&partial));
        // Naming a subtype closes that field: YUY2 against RGB24 no longer matches, though the
        // major type still does.
        partial.SetSubtype(&MEDIASUBTYPE_YUY2);
        EXPECT_FALSE(first.MatchesPartial(&partial));

        ASSERT_TRUE(empty.SetFormat(source.pbFormat, source.cbFormat));
        EXPECT_EQ(3, TaskBlocks());
        // Shrinks the block from the full header to 8 bytes. The count stays at 3 because the old
        // block is replaced, not kept beside the new one.
        ASSERT_NE(nullptr, empty.ReallocFormatBuffer(8));
        EXPECT_EQ(8u, empty.FormatLength());
        EXPECT_EQ(3, TaskBlocks());
        empty.ResetFormatBuffer();
        EXPECT_EQ(2, TaskBlocks());
        // A length without a pointer is refused.
        EXPECT_FALSE(empty.SetFormat(nullptr, 4));
    }
    EXPECT_EQ(0, TaskBlocks()) << "CMediaType frees its block when it goes";
}

// Set from a type that shares this one's format block and pUnk (a shallow
// copy of it): the copy is taken before the old block and reference go.
TEST_F(MediaTypeTest, CMediaTypeSetFromATypeSharingItsBlock)
{
    std::vector<BYTE> format;
    AM_MEDIA_TYPE source = VideoType(format, 320);
    CountedUnknown unknown;
    source.pUnk = &unknown;
    {
        CMediaType type(source);
        EXPECT_EQ(2, unknown.m_lRef);
        // Slicing to the base structure copies the pointers alone: no new block and no AddRef, so
        // the count stays at 2 and `shallow` must not be freed.
        const AM_MEDIA_TYPE shallow = type;
        // Copying first takes the references from 2 to 3 and back to 2, and the blocks from 1 to 2
        // and back to 1. Releasing first would leave `shallow` pointing at a freed block.
        ASSERT_HR(S_OK, type.Set(shallow));
        ASSERT_EQ(sizeof(VIDEOINFOHEADER), type.FormatLength());
        EXPECT_EQ(320, reinterpret_cast<VIDEOINFOHEADER*>(type.Format())->bmiHeader.biWidth);
        EXPECT_TRUE(type.pUnk == &unknown);
        EXPECT_EQ(2, unknown.m_lRef);
        EXPECT_EQ(1, TaskBlocks());
    }
    // The inner scope has destroyed `type`, which gave up its reference and its block; only the
    // test's own reference is left.
    EXPECT_EQ(1, unknown.m_lRef);
    EXPECT_EQ(0, TaskBlocks());
}

} // namespace
