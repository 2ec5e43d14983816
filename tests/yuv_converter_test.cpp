// The YUV to RGB converter and the kit's transform base under it, in a
// real simulated graph: a test source feeds the converter, which feeds a
// test sink (or the virtual camera feeds it). Types offered and refused,
// pixels converted, frame numbers read back, the stream calls passed on,
// stopping against a streaming thread, and nothing left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GraphFixture.h"
#include "SampleSender.h"
#include "YuvToRgbConverterClass.h"
#include "channel/FilterNames.h"
#include "vcam/TestPattern.h"
#include "vcam/VirtualCameraConfig.h"

namespace {

using std::chrono::milliseconds;

// REFERENCE_TIME counts units of 100 ns, so this is about 33.3 ms, or 30 frames a second. The
// camera test sets it as the frame interval and expects it back as the length of each sample.
constexpr REFERENCE_TIME kFrame = 333333;
// How long a call that must stay blocked is watched.
constexpr milliseconds kBlocked(50);

// Components are int, not BYTE, so the formulas below can go negative or past 255 without
// wrapping. They are narrowed only when MakeYuvFrame writes them into a frame.
struct Yuv {
    int y;
    int u;
    int v;
};

// Plain ints again, so that an expected and an actual level can be subtracted and the difference
// keep its sign.
struct Rgb {
    int r;
    int g;
    int b;
};

// The platform's documented floating-point form of studio-range BT.601,
// rounded and clipped: the reference the converter's integer form must
// meet within one step.
Rgb ReferenceRgb(const Yuv& yuv)
{
    // Rounds to the nearest whole level first and clamps after, so 254.6 gives 255, 300.2 gives
    // 255 and -3.4 gives 0.
    auto clip = [](double value) {
        const long rounded = std::lround(value);
        return static_cast<int>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
    };
    // Luma 16 is black and 235 is white: 1.164383 * (235 - 16) is 254.99988, which rounds to 255.
    // With u and v at 128 both d and e are 0, so the three components come out equal.
    const double c = 1.164383 * (yuv.y - 16);
    const double d = yuv.u - 128;
    const double e = yuv.v - 128;
    return Rgb{clip(c + 1.596027 * e), clip(c - 0.391762 * d - 0.812968 * e),
               clip(c + 2.017232 * d)};
}

// RGB to studio-range BT.601, as a camera encodes its picture.
Yuv CameraYuv(const Rgb& rgb)
{
    // The weights are in 256ths and the 128 added before the shift rounds to nearest. White gives
    // (220 * 255 + 128) >> 8 = 219, so luma 235. Each chroma row's weights sum to 0, so greys get
    // exactly 128. Chroma sums can be negative and rely on the right shift keeping the sign: pure
    // red gives (-9690 + 128) >> 8 = -38, so u is 90.
    return Yuv{16 + ((66 * rgb.r + 129 * rgb.g + 25 * rgb.b + 128) >> 8),
               128 + ((-38 * rgb.r - 74 * rgb.g + 112 * rgb.b + 128) >> 8),
               128 + ((112 * rgb.r - 94 * rgb.g - 18 * rgb.b + 128) >> 8)};
}

// A whole frame of `subtype` whose pixel (x, y), y from the top, has the
// luma `pixel` gives; chroma comes from the first pixel each sample covers.
std::vector<BYTE> MakeYuvFrame(REFGUID subtype, LONG width, LONG height,
                               const std::function<Yuv(LONG, LONG)>& pixel)
{
    if (subtype == MEDIASUBTYPE_NV12) {
        // Luma rows, then the chroma rows, each padded to 4 bytes.
        const LONG stride = AlignRow(width);
        // One byte of luma per pixel plus half as much again for chroma. At 34x6 the stride is 36,
        // which gives 216 bytes of luma and 108 of chroma, 324 in all. Height must be even for the
        // chroma rows to come out whole.
        std::vector<BYTE> frame(static_cast<size_t>(stride) * height * 3 / 2);
        for (LONG y = 0; y < height; ++y) {
            for (LONG x = 0; x < width; ++x) {
                frame[static_cast<size_t>(y) * stride + x] = BYTE(pixel(x, y).y);
            }
        }
        // The chroma rows start after the padded luma rows, so the offset uses the stride, not the
        // width.
        BYTE* pChroma = frame.data() + static_cast<size_t>(stride) * height;
        for (LONG y = 0; y < height; y += 2) {
            for (LONG x = 0; x < width; x += 2) {
                const Yuv yuv = pixel(x, y);
                // One U, V pair serves a 2x2 block. As x is even and the pair takes two bytes, x
                // is also the byte offset of the pair in its row: the block at (6, 4) lands in
                // chroma row 2 at bytes 6 and 7.
                pChroma[static_cast<size_t>(y / 2) * stride + x] = BYTE(yuv.u);
                pChroma[static_cast<size_t>(y / 2) * stride + x + 1] = BYTE(yuv.v);
            }
        }
        return frame;
    }
    // An even width makes width * 2 a multiple of 4 already, so these rows get no padding. In the
    // cases with widths 34 and 322 it is the RGB24 rows that need it: 34 * 3 = 102 bytes become
    // 104.
    const LONG stride = AlignRow(width * 2);
    std::vector<BYTE> frame(static_cast<size_t>(stride) * height);
    for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; x += 2) {
            // Two pixels share four bytes in the order Y, U, Y, V. The second luma is asked for at
            // x + 1, so the width must be even or the callback would be called for a column
            // outside the picture.
            BYTE* pUnit = &frame[static_cast<size_t>(y) * stride + x * 2];
            const Yuv first = pixel(x, y);
            pUnit[0] = BYTE(first.y);
            pUnit[1] = BYTE(first.u);
            pUnit[2] = BYTE(pixel(x + 1, y).y);
            pUnit[3] = BYTE(first.v);
        }
    }
    return frame;
}

// The chroma that pixel (x, y) shares with its neighbours in `subtype`.
Yuv SharedChroma(REFGUID subtype, const std::function<Yuv(LONG, LONG)>& pixel, LONG x, LONG y)
{
    const Yuv own = pixel(x, y);
    // Clearing the lowest bit steps back to the even column or row. Pixel (5, 3) takes its chroma
    // from (4, 2) in NV12 and from (4, 3) in YUY2. This must stay in step with the pixels
    // MakeYuvFrame samples, or the expected colours go wrong at every edge in the picture.
    const Yuv first = subtype == MEDIASUBTYPE_NV12 ? pixel(x & ~1, y & ~1) : pixel(x & ~1, y);
    return Yuv{own.y, first.u, first.v};
}

// The B, G, R bytes of pixel (x, y), y from the top, in a bottom-up frame.
Rgb PixelAt(const std::vector<BYTE>& frame, LONG width, LONG height, int bytesPerPixel, LONG x,
            LONG y)
{
    const LONG stride = AlignRow(width * bytesPerPixel);
    // The top row is stored last. In a 320x240 RGB24 frame, row 0 starts at 239 * 960 = 229440.
    // The bytes lie blue first, hence the reversed indices in the result; a fourth byte, if there
    // is one, is not returned.
    const BYTE* p = &frame[static_cast<size_t>(height - 1 - y) * stride + x * bytesPerPixel];
    return Rgb{p[2], p[1], p[0]};
}

VIDEOINFOHEADER* VideoInfoOf(AM_MEDIA_TYPE* pmt)
{
    // Nothing is checked here. The caller must know that the block exists and holds a
    // VIDEOINFOHEADER.
    return reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat);
}

const VIDEOINFOHEADER& VideoInfo(const AM_MEDIA_TYPE& mt)
{
    // The same precondition for a type that is only read. The output type test asserts the format
    // type and the block size before it calls this.
    return *reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

std::string Name(REFGUID subtype)
{
    // Turns a subtype into text so that a failed comparison prints a readable name. Subtypes not
    // listed all become "other", so compare by name only where the expected one is listed.
    if (subtype == MEDIASUBTYPE_YUY2) {
        return "YUY2";
    }
    if (subtype == MEDIASUBTYPE_NV12) {
        return "NV12";
    }
    if (subtype == MEDIASUBTYPE_RGB24) {
        return "RGB24";
    }
    return subtype == MEDIASUBTYPE_RGB32 ? "RGB32" : "other";
}

// Puts one converter into a fresh graph for each test and holds a counted reference to it, to both
// its pins and to the input pin's sample interface. Tests connect the pins themselves, mostly
// through Chain. TearDown then proves that the references are balanced, so a leak in a test body
// shows up as a failure there.
class YuvToRgbConverterTest : public GraphFixture {
protected:
    void SetUp() override
    {
        GraphFixture::SetUp();
        // Taken before the converter exists, so that whatever the base fixture has already made
        // belongs to the baseline and the converter does not.
        m_lKitObjects = CBaseObject::ObjectsActive();
        // A fatal failure here skips the test body, but gtest still runs TearDown. That is why the
        // pointers start as null and are tested before they are released.
        ASSERT_HR(S_OK, CreateYuvToRgbConverter(nullptr, IID_IBaseFilter,
                                                reinterpret_cast<void**>(&m_pConverter)));
        ASSERT_HR(S_OK, m_pGraph->AddFilter(m_pConverter, kYuvToRgbConverterName));
        ASSERT_HR(S_OK, m_pConverter->FindPin(L"XForm In", &m_pIn));
        ASSERT_HR(S_OK, m_pConverter->FindPin(L"XForm Out", &m_pOut));
        ASSERT_HR(S_OK, m_pIn->QueryInterface(IID_IMemInputPin,
                                              reinterpret_cast<void**>(&m_pInput)));
    }

    void TearDown() override
    {
        // Streaming has to end before the pins are let go, also when a test returned early from a
        // failed assertion with the graph still running.
        if (m_pControl) {
            m_pControl->Stop();
        }
        // The three pointers have different interface types, and the casts let one loop release
        // and clear them all.
        for (IUnknown** ppUnknown : {reinterpret_cast<IUnknown**>(&m_pInput),
                                     reinterpret_cast<IUnknown**>(&m_pIn),
                                     reinterpret_cast<IUnknown**>(&m_pOut)}) {
            if (*ppUnknown) {
                (*ppUnknown)->Release();
                *ppUnknown = nullptr;
            }
        }
        // Leaving the graph disconnects every pin.
        ReleaseGraph();
        // Release returns the count that is left. By now the pins and the graph have given up
        // theirs, so this must be the last reference; any reference a test forgot makes the result
        // non-zero.
        if (m_pConverter) {
            EXPECT_EQ(0u, m_pConverter->Release());
        }
        // Catches what the converter's own count cannot: other kit objects made during the test
        // that outlived it.
        EXPECT_EQ(m_lKitObjects, CBaseObject::ObjectsActive());
        GraphFixture::TearDown();
    }

    // Source, converter and sink, connected pin to pin.
    void Chain(const AM_MEDIA_TYPE& input, REFGUID outputSubtype)
    {
        // The input side must connect first, because the converter has no output type to offer
        // until it knows its input.
        m_pSource = AddSourceOffering(input);
        m_pSink = AddPayloadSink(outputSubtype);
        ASSERT_HR(S_OK, m_pGraph->ConnectDirect(m_pSource, m_pIn, nullptr));
        ASSERT_HR(S_OK, m_pGraph->ConnectDirect(m_pOut, m_pSink, nullptr));
    }

    // The same with a source offering `inputSubtype` at `width` x `height`.
    void Chain(REFGUID inputSubtype, LONG width, LONG height, REFGUID outputSubtype)
    {
        // A failed assertion in the inner Chain returns only from that function, so the type is
        // still freed here.
        AM_MEDIA_TYPE mt = MakeYuvType(inputSubtype, width, height);
        Chain(mt, outputSubtype);
        FreeTestMediaType(&mt);
    }

    // The small stream of the stream tests: YUY2 32x8 to RGB24, frames of
    // one colour.
    static constexpr LONG kSmallWidth = 32;
    // Both sides are even, so the same size works for NV12. A frame is 32 * 2 * 8 = 512 bytes as
    // YUY2, 32 * 8 * 3 / 2 = 384 as NV12 and 32 * 3 * 8 = 768 as RGB24, with no row padding in any
    // of them.
    static constexpr LONG kSmallHeight = 8;
    void ChainSmall() { Chain(MEDIASUBTYPE_YUY2, kSmallWidth, kSmallHeight, MEDIASUBTYPE_RGB24); }
    static std::vector<BYTE> SmallFrame(REFGUID subtype, Yuv colour)
    {
        return MakeYuvFrame(subtype, kSmallWidth, kSmallHeight,
                            [colour](LONG, LONG) { return colour; });
    }

    HRESULT Send(const std::vector<BYTE>& frame, const REFERENCE_TIME* pStart = nullptr,
                 const REFERENCE_TIME* pStop = nullptr, LONG lLength = -1)
    {
        return SendFrame(m_pSource, frame, pStart, pStop, lLength);
    }

    // The output pin's types, in order.
    std::vector<AM_MEDIA_TYPE*> OutputTypes()
    {
        // The caller owns the returned types and must hand them to Free. The checks are EXPECT
        // because gtest's fatal assertions cannot be used in a function that returns a value.
        std::vector<AM_MEDIA_TYPE*> types;
        IEnumMediaTypes* pEnum = nullptr;
        EXPECT_HR(S_OK, m_pOut->EnumMediaTypes(&pEnum));
        if (!pEnum) {
            return types;
        }
        AM_MEDIA_TYPE* pmt = nullptr;
        // The fetched count may be null only because one type is asked for at a time. The loop
        // ends at the first result other than S_OK.
        while (pEnum->Next(1, &pmt, nullptr) == S_OK) {
            types.push_back(pmt);
        }
        pEnum->Release();
        return types;
    }

    static void Free(std::vector<AM_MEDIA_TYPE*>* pTypes)
    {
        // Emptying the list afterwards lets the caller fill the same vector again without freeing
        // a type twice.
        for (AM_MEDIA_TYPE* pmt : *pTypes) {
            DeleteTestMediaType(pmt);
        }
        pTypes->clear();
    }

    // This reference outlives the graph's own, so that TearDown can see the final count.
    IBaseFilter* m_pConverter = nullptr;
    IPin* m_pIn = nullptr;
    IPin* m_pOut = nullptr;
    // The interface on which the input pin takes samples. The stop test delivers through it
    // directly, without the source's help.
    IMemInputPin* m_pInput = nullptr;
    // Set by Chain, while the camera test sets only the sink. They are used as plain pointers and
    // never released by this class.
    TestPin* m_pSource = nullptr;
    TestPin* m_pSink = nullptr;
    // The number of live kit objects before the converter was made, compared again in TearDown.
    LONG m_lKitObjects = 0;
};

// --- identity ---------------------------------------------------------------------------------

TEST_F(YuvToRgbConverterTest, IsAFilterOfItsOwnClassWithAnInputAndAnOutputPin)
{
    CLSID clsid = GUID_NULL;
    EXPECT_HR(S_OK, m_pConverter->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_YuvToRgbConverter);

    IEnumPins* pEnum = nullptr;
    ASSERT_HR(S_OK, m_pConverter->EnumPins(&pEnum));
    IPin* apPins[3] = {};
    ULONG fetched = 0;
    // Asks for one pin more than expected: S_FALSE with two fetched proves that there is no third.
    EXPECT_HR(S_FALSE, pEnum->Next(3, apPins, &fetched));
    pEnum->Release();
    ASSERT_EQ(2u, fetched);
    const wchar_t* apNames[] = {L"XForm In", L"XForm Out"};
    const PIN_DIRECTION aDirections[] = {PINDIR_INPUT, PINDIR_OUTPUT};
    for (int i = 0; i < 2; ++i) {
        PIN_INFO info = {};
        EXPECT_HR(S_OK, apPins[i]->QueryPinInfo(&info));
        EXPECT_EQ(std::wstring(apNames[i]), std::wstring(info.achName));
        EXPECT_EQ(aDirections[i], info.dir);
        EXPECT_EQ(m_pConverter, info.pFilter);
        // QueryPinInfo hands out a counted reference to the filter. Without this call the count
        // checked in TearDown would not reach 0.
        info.pFilter->Release();
        apPins[i]->Release();
    }
}

TEST_F(YuvToRgbConverterTest, CreationRefusesAnOuterObjectAndUnknownInterfaces)
{
    // Starts as a junk non-null value, so the check for null below proves that a failing call
    // clears the caller's pointer and does not merely leave it alone.
    IUnknown* pUnknown = reinterpret_cast<IUnknown*>(1);
    EXPECT_HR(CLASS_E_NOAGGREGATION,
              CreateYuvToRgbConverter(m_pConverter, IID_IUnknown,
                                      reinterpret_cast<void**>(&pUnknown)));
    EXPECT_EQ(nullptr, pUnknown);
    pUnknown = reinterpret_cast<IUnknown*>(1);
    EXPECT_HR(E_NOINTERFACE, CreateYuvToRgbConverter(nullptr, IID_IMemAllocator,
                                                     reinterpret_cast<void**>(&pUnknown)));
    EXPECT_EQ(nullptr, pUnknown);
    EXPECT_HR(E_POINTER, CreateYuvToRgbConverter(nullptr, IID_IBaseFilter, nullptr));
}

// --- types ------------------------------------------------------------------------------------

struct InputCase {
    const GUID* pSubtype;
    LONG width;
    LONG height; // negative: a YUV type that says top-down, which YUV always is
};

class OutputTypesTest : public YuvToRgbConverterTest,
                        public ::testing::WithParamInterface<InputCase> {};

TEST_P(OutputTypesTest, OffersRgb24ThenRgb32OfTheInputSizeBottomUp)
{
    const InputCase& input = GetParam();
    // The sign only states row order, so 640x-480 must be offered as 480 rows with a positive
    // height.
    const LONG rows = input.height < 0 ? -input.height : input.height;
    // Nothing to offer before the input type is known.
    std::vector<AM_MEDIA_TYPE*> types = OutputTypes();
    EXPECT_TRUE(types.empty());
    Free(&types);

    // This frame time must come out again in both output types, which shows that it is carried
    // over from the input.
    AM_MEDIA_TYPE mt = MakeYuvType(*input.pSubtype, input.width, input.height, 666666);
    TestPin* pSource = AddSourceOffering(mt);
    FreeTestMediaType(&mt);
    ASSERT_HR(S_OK, m_pGraph->ConnectDirect(pSource, m_pIn, nullptr));

    types = OutputTypes();
    ASSERT_EQ(2u, types.size());
    const GUID* apSubtypes[] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32};
    for (size_t i = 0; i < types.size(); ++i) {
        const AM_MEDIA_TYPE& out = *types[i];
        // The index stands for the order of preference: RGB24 has to come first, RGB32 second.
        const WORD bits = i == 0 ? 24 : 32;
        SCOPED_TRACE(bits);
        EXPECT_TRUE(out.majortype == MEDIATYPE_Video);
        EXPECT_EQ(Name(*apSubtypes[i]), Name(out.subtype));
        ASSERT_TRUE(out.formattype == FORMAT_VideoInfo);
        ASSERT_GE(out.cbFormat, sizeof(VIDEOINFOHEADER));
        const BITMAPINFOHEADER& header = VideoInfo(out).bmiHeader;
        EXPECT_EQ(input.width, header.biWidth);
        EXPECT_EQ(rows, header.biHeight);
        EXPECT_EQ(bits, header.biBitCount);
        EXPECT_EQ(DWORD(BI_RGB), header.biCompression);
        // Padding counts towards the image size. At 322x240 in 24 bits a row is 966 bytes, padded
        // to 968, so the image is 232320 bytes.
        const ULONG size = ULONG(AlignRow(input.width * bits / 8) * rows);
        EXPECT_EQ(size, header.biSizeImage);
        EXPECT_EQ(size, out.lSampleSize);
        EXPECT_TRUE(out.bFixedSizeSamples);
        EXPECT_FALSE(out.bTemporalCompression);
        EXPECT_EQ(666666, VideoInfo(out).AvgTimePerFrame);
        // What it offers, it takes.
        EXPECT_HR(S_OK, m_pOut->QueryAccept(&out));
    }
    Free(&types);
}

INSTANTIATE_TEST_SUITE_P(
    WebcamSizes, OutputTypesTest,
    ::testing::Values(InputCase{&MEDIASUBTYPE_YUY2, 160, 120},
                      InputCase{&MEDIASUBTYPE_YUY2, 320, 240},
                      InputCase{&MEDIASUBTYPE_YUY2, 640, -480},
                      InputCase{&MEDIASUBTYPE_YUY2, 1920, 1080},
                      // Rows whose bytes need padding to 4.
                      InputCase{&MEDIASUBTYPE_YUY2, 322, 240},
                      InputCase{&MEDIASUBTYPE_NV12, 320, 240},
                      InputCase{&MEDIASUBTYPE_NV12, 1280, 720}));

struct RefusedCase {
    const char* pWhat;
    // Changes a valid 320x240 YUY2 type in place so that it no longer suits. It must leave the
    // type fit for FreeTestMediaType, which the loop calls afterwards.
    std::function<void(AM_MEDIA_TYPE*)> spoil;
};

TEST_F(YuvToRgbConverterTest, RefusesInputsItCannotConvert)
{
    // Each case breaks one property where it can, so that a refusal points to one check. The too
    // tall case uses a negative height, which means the limit has to apply to the size without its
    // sign.
    const RefusedCase aCases[] = {
        {"RGB24", [](AM_MEDIA_TYPE* pmt) {
             // The whole type is replaced here, so the old format block must be freed first or it
             // would leak.
             FreeTestMediaType(pmt);
             *pmt = MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 24);
         }},
        {"MJPG", [](AM_MEDIA_TYPE* pmt) {
             pmt->subtype = MEDIASUBTYPE_MJPG;
             // The code is changed along with the subtype so that the two agree; the refusal then
             // comes from the format itself and not from a mismatch.
             VideoInfoOf(pmt)->bmiHeader.biCompression = MEDIASUBTYPE_MJPG.Data1;
         }},
        {"audio", [](AM_MEDIA_TYPE* pmt) { pmt->majortype = MEDIATYPE_Audio; }},
        {"wrong code", [](AM_MEDIA_TYPE* pmt) { VideoInfoOf(pmt)->bmiHeader.biCompression = 0; }},
        {"wrong bits", [](AM_MEDIA_TYPE* pmt) { VideoInfoOf(pmt)->bmiHeader.biBitCount = 24; }},
        {"odd width", [](AM_MEDIA_TYPE* pmt) { VideoInfoOf(pmt)->bmiHeader.biWidth = 321; }},
        {"no width", [](AM_MEDIA_TYPE* pmt) { VideoInfoOf(pmt)->bmiHeader.biWidth = 0; }},
        {"negative width", [](AM_MEDIA_TYPE* pmt) { VideoInfoOf(pmt)->bmiHeader.biWidth = -320; }},
        {"no height", [](AM_MEDIA_TYPE* pmt) { VideoInfoOf(pmt)->bmiHeader.biHeight = 0; }},
        {"too wide", [](AM_MEDIA_TYPE* pmt) { VideoInfoOf(pmt)->bmiHeader.biWidth = 20000; }},
        {"too tall", [](AM_MEDIA_TYPE* pmt) { VideoInfoOf(pmt)->bmiHeader.biHeight = -20000; }},
        {"VideoInfo2", [](AM_MEDIA_TYPE* pmt) { pmt->formattype = FORMAT_VideoInfo2; }},
        {"short block", [](AM_MEDIA_TYPE* pmt) { pmt->cbFormat = sizeof(VIDEOINFOHEADER) - 1; }},
        {"no block", [](AM_MEDIA_TYPE* pmt) {
             // The pointer is cleared after the free so that the later FreeTestMediaType does not
             // free the block again. cbFormat keeps its old value, so a check of the size alone
             // would not notice the missing block.
             CoTaskMemFree(pmt->pbFormat);
             pmt->pbFormat = nullptr;
         }},
    };
    TestPin* pSource = nullptr;
    for (const RefusedCase& refused : aCases) {
        SCOPED_TRACE(refused.pWhat);
        AM_MEDIA_TYPE mt = MakeYuvType(MEDIASUBTYPE_YUY2, 320, 240);
        refused.spoil(&mt);
        // Each type is tried twice: asked about directly, then offered in a real connection, which
        // must fail as well.
        EXPECT_HR(S_FALSE, m_pIn->QueryAccept(&mt));
        if (!pSource) {
            pSource = AddSourceOffering(mt);
        } else {
            // The one source pin serves every case. Earlier offers have to go first so that only
            // the type under test is on offer.
            pSource->ClearOffers();
            pSource->Offer(mt);
        }
        EXPECT_TRUE(FAILED(m_pGraph->ConnectDirect(pSource, m_pIn, nullptr)));
        EXPECT_FALSE(pSource->Connected());
        FreeTestMediaType(&mt);
    }
    // NV12 shares chroma between two rows as well.
    AM_MEDIA_TYPE mt = MakeYuvType(MEDIASUBTYPE_NV12, 320, 241);
    EXPECT_HR(S_FALSE, m_pIn->QueryAccept(&mt));
    FreeTestMediaType(&mt);
    // YUY2 shares chroma only within a row, so the same odd height that NV12 cannot take is fine
    // here.
    mt = MakeYuvType(MEDIASUBTYPE_YUY2, 320, 241);
    EXPECT_HR(S_OK, m_pIn->QueryAccept(&mt));
    FreeTestMediaType(&mt);
}

TEST_F(YuvToRgbConverterTest, OutputTypesMustHaveTheInputSizeAndRunBottomUp)
{
    // The output connects only once the input has.
    TestPin* pEarlySink = AddPayloadSink(MEDIASUBTYPE_RGB24, L"Early sink");
    EXPECT_TRUE(FAILED(m_pGraph->ConnectDirect(m_pOut, pEarlySink, nullptr)));
    EXPECT_FALSE(pEarlySink->Connected());

    AM_MEDIA_TYPE input = MakeYuvType(MEDIASUBTYPE_YUY2, 320, 240);
    TestPin* pSource = AddSourceOffering(input);
    FreeTestMediaType(&input);
    ASSERT_HR(S_OK, m_pGraph->ConnectDirect(pSource, m_pIn, nullptr));

    struct OutputCase {
        const char* pWhat;
        AM_MEDIA_TYPE mt;
        HRESULT hrAccept;
    };
    // Every entry owns a format block, which the loop below frees once the entry has been tried.
    OutputCase aCases[] = {
        {"RGB24", MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 24), S_OK},
        {"RGB32", MakeVideoType(MEDIASUBTYPE_RGB32, 320, 240, 32), S_OK},
        {"larger", MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 24), S_FALSE},
        {"narrower", MakeVideoType(MEDIASUBTYPE_RGB24, 316, 240, 24), S_FALSE},
        {"top-down", MakeVideoType(MEDIASUBTYPE_RGB24, 320, -240, 24), S_FALSE},
        {"RGB565", MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240, 16), S_FALSE},
        {"YUY2", MakeYuvType(MEDIASUBTYPE_YUY2, 320, 240), S_FALSE},
        {"bits of RGB32", MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 32), S_FALSE},
        {"small image", MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240, 24), S_FALSE},
    };
    // Index 8 is the "small image" entry, so inserting a case above it means changing this index.
    // The size is 230399, one byte less than the 230400 a 320x240 RGB24 picture needs.
    VideoInfoOf(&aCases[8].mt)->bmiHeader.biSizeImage = 320 * 240 * 3 - 1;
    for (OutputCase& output : aCases) {
        SCOPED_TRACE(output.pWhat);
        EXPECT_HR(output.hrAccept, m_pOut->QueryAccept(&output.mt));
        FreeTestMediaType(&output.mt);
    }

    // Connected at 320x240, a new input type must still make that output.
    TestPin* pSink = AddPayloadSink(MEDIASUBTYPE_RGB24);
    ASSERT_HR(S_OK, m_pGraph->ConnectDirect(m_pOut, pSink, nullptr));
    input = MakeYuvType(MEDIASUBTYPE_YUY2, 640, 480);
    EXPECT_HR(S_FALSE, m_pIn->QueryAccept(&input));
    FreeTestMediaType(&input);
    // The output depends on the input's size and not on its YUV layout, so switching to NV12 at
    // 320x240 leaves the connected output valid.
    input = MakeYuvType(MEDIASUBTYPE_NV12, 320, 240);
    EXPECT_HR(S_OK, m_pIn->QueryAccept(&input));
    FreeTestMediaType(&input);
}

// --- pixels -----------------------------------------------------------------------------------

struct ConversionCase {
    const GUID* pInput;
    const GUID* pOutput;
    LONG width;
    LONG height;
};

class ConversionTest : public YuvToRgbConverterTest,
                       public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionTest, EveryPixelFollowsTheBt601FormulaAndRowsTurnBottomUp)
{
    const ConversionCase& conversion = GetParam();
    const LONG width = conversion.width;
    const LONG height = conversion.height;
    const int bytes = *conversion.pOutput == MEDIASUBTYPE_RGB32 ? 4 : 3;
    // Every level of each component somewhere, out of studio range too,
    // so that clipping shows; no two neighbouring rows alike.
    const auto pixel = [](LONG x, LONG y) {
        // The products wrap at 256: pixel (40, 0) has luma 280 % 256 = 24, u 240 and v 530 % 256 =
        // 18. Each row differs from the next by 13 in luma, so a picture left upside down or
        // shifted by a row cannot pass.
        return Yuv{int((x * 7 + y * 13) % 256), int((x * 5 + y * 3 + 40) % 256),
                   int((x * 11 + y * 17 + 90) % 256)};
    };
    Chain(*conversion.pInput, width, height, *conversion.pOutput);
    // Run may return S_FALSE while the change of state is still under way, so any success code is
    // accepted.
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));

    ASSERT_HR(S_OK, Send(MakeYuvFrame(*conversion.pInput, width, height, pixel)));
    // The frame is converted and delivered within the Send call, so the sink's list can be read at
    // once without waiting.
    const std::vector<ReceivedSample> samples = m_pSink->Samples();
    ASSERT_EQ(1u, samples.size());
    const std::vector<BYTE>& frame = samples[0].payload;
    ASSERT_EQ(size_t(AlignRow(width * bytes) * height), frame.size());
    int nWrong = 0;
    for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) {
            const Rgb expected = ReferenceRgb(SharedChroma(*conversion.pInput, pixel, x, y));
            const Rgb actual = PixelAt(frame, width, height, bytes, x, y);
            if (std::abs(expected.r - actual.r) > 1 || std::abs(expected.g - actual.g) > 1 ||
                std::abs(expected.b - actual.b) > 1) {
                // All wrong pixels are counted but only five are described. A wrong coefficient
                // could otherwise print a message for each of the 76800 pixels of a 320x240 frame.
                if (++nWrong <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << actual.r << ' '
                                  << actual.g << ' ' << actual.b << ", expected " << expected.r
                                  << ' ' << expected.g << ' ' << expected.b;
                }
            }
            if (bytes == 4) {
                // The fourth byte of an RGB32 pixel must be written as 0xFF, not left as whatever
                // the buffer held.
                const size_t at = size_t(height - 1 - y) * AlignRow(width * 4) + x * 4 + 3;
                EXPECT_EQ(0xFF, frame[at]);
            }
        }
    }
    EXPECT_EQ(0, nWrong);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ConversionTest,
    ::testing::Values(ConversionCase{&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB24, 320, 240},
                      ConversionCase{&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB32, 160, 120},
                      ConversionCase{&MEDIASUBTYPE_NV12, &MEDIASUBTYPE_RGB24, 320, 240},
                      ConversionCase{&MEDIASUBTYPE_NV12, &MEDIASUBTYPE_RGB32, 160, 120},
                      // Rows whose bytes need padding to 4.
                      ConversionCase{&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB24, 34, 6},
                      ConversionCase{&MEDIASUBTYPE_NV12, &MEDIASUBTYPE_RGB24, 34, 6}));

TEST_F(YuvToRgbConverterTest, ACamerasColoursComeBackAsTheyWereEncoded)
{
    // The test pattern's bars and grey scale, and the primaries.
    const Rgb aColours[] = {{0, 0, 0},     {255, 255, 255}, {191, 191, 191}, {191, 191, 0},
                            {0, 191, 191}, {0, 191, 0},     {191, 0, 191},   {191, 0, 0},
                            {0, 0, 191},   {255, 0, 0},     {0, 255, 0},     {0, 0, 255},
                            {109, 109, 109}};
    // Every colour gets two columns, because YUY2 shares chroma between two pixels and a single
    // column would mix neighbouring colours. Thirteen colours make a width of 26.
    const LONG width = 2 * LONG(sizeof(aColours) / sizeof(aColours[0]));
    const LONG height = 2;
    const auto pixel = [&](LONG x, LONG) { return CameraYuv(aColours[x / 2]); };
    Chain(MEDIASUBTYPE_YUY2, width, height, MEDIASUBTYPE_RGB24);
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_HR(S_OK, Send(MakeYuvFrame(MEDIASUBTYPE_YUY2, width, height, pixel)));
    const std::vector<ReceivedSample> samples = m_pSink->Samples();
    ASSERT_EQ(1u, samples.size());
    for (LONG x = 0; x < width; ++x) {
        const Rgb& expected = aColours[x / 2];
        // Both rows are the same, so reading the top one is enough. Grey 109, for example, is
        // encoded as luma 110 and comes back as 1.164383 * 94 = 109.45, which is 109 again.
        const Rgb actual = PixelAt(samples[0].payload, width, height, 3, x, 0);
        SCOPED_TRACE(x);
        // Studio range keeps about 7 bits per component; each round trip
        // moves a level by at most 3.
        EXPECT_NEAR(expected.r, actual.r, 3);
        EXPECT_NEAR(expected.g, actual.g, 3);
        EXPECT_NEAR(expected.b, actual.b, 3);
    }
}

// --- the virtual camera -----------------------------------------------------------------------

struct CameraCase {
    const GUID* pSubtype;
    LONG width;
    LONG height;
};

class CameraThroughConverterTest : public YuvToRgbConverterTest,
                                   public ::testing::WithParamInterface<CameraCase> {};

TEST_P(CameraThroughConverterTest, FrameNumbersAndTimesReadAfterConversion)
{
    const CameraCase& size = GetParam();
    VirtualCameraConfig config;
    GetDefaultVirtualCameraConfig(&config);
    // Bits per pixel on average: NV12 has 8 of luma and a quarter share of two chroma bytes, which
    // makes 12, while YUY2 has 16.
    const WORD bits = *size.pSubtype == MEDIASUBTYPE_NV12 ? 12 : 16;
    config.aFormats[0] = {*size.pSubtype, FORMAT_VideoInfo, size.width, size.height, bits,
                          kFrame, -1};
    // With a single format in the list, the connection can only settle on the one under test.
    config.nFormats = 1;
    IBaseFilter* pCamera = nullptr;
    ASSERT_HR(S_OK, CreateVirtualCamera(&config, IID_IBaseFilter,
                                        reinterpret_cast<void**>(&pCamera)));
    ASSERT_HR(S_OK, m_pGraph->AddFilter(pCamera, kDeviceFilterName));
    IEnumPins* pEnum = nullptr;
    ASSERT_HR(S_OK, pCamera->EnumPins(&pEnum));
    IPin* pCapture = nullptr;
    EXPECT_HR(S_OK, pEnum->Next(1, &pCapture, nullptr));
    pEnum->Release();
    ASSERT_NE(nullptr, pCapture);
    m_pSink = AddPayloadSink(MEDIASUBTYPE_RGB24);
    // These are EXPECT and not ASSERT so that a failure still reaches the release of the capture
    // pin below.
    EXPECT_HR(S_OK, m_pGraph->ConnectDirect(pCapture, m_pIn, nullptr));
    EXPECT_HR(S_OK, m_pGraph->ConnectDirect(m_pOut, m_pSink, nullptr));
    pCapture->Release();

    // A graph that did not connect is not run, which avoids waiting five seconds for samples that
    // cannot come.
    if (!HasFailure()) {
        EXPECT_TRUE(SUCCEEDED(m_pControl->Run()));
        EXPECT_TRUE(m_pSink->WaitForSamples(5, milliseconds(5000)));
        EXPECT_TRUE(SUCCEEDED(m_pControl->Stop()));
    }
    // Read after Stop, when the camera no longer adds samples.
    const std::vector<ReceivedSample> samples = m_pSink->Samples();
    CTestPattern reader;
    const LONG imageSize = AlignRow(size.width * 3) * size.height;
    // The reader is set up for the converted format, not the camera's. The number was drawn into a
    // YUV picture, so reading it here shows that it survives the conversion and the turn to
    // bottom-up rows.
    ASSERT_HR(S_OK, reader.Prepare(MEDIASUBTYPE_RGB24, size.width, size.height, imageSize));
    ULONG previous = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(size_t(imageSize), samples[i].payload.size());
        ULONG number = 0;
        ASSERT_TRUE(reader.ReadNumber(samples[i].payload.data(), &number));
        if (i > 0) {
            // Numbers must rise, but gaps are accepted: a skipped frame is no error, a repeated or
            // reordered one is.
            EXPECT_GT(number, previous);
        }
        previous = number;
        EXPECT_HR(S_OK, samples[i].hrTime);
        EXPECT_EQ(kFrame, samples[i].tStop - samples[i].tStart);
        EXPECT_TRUE(samples[i].bSyncPoint);
    }
    // The graph must let go of the camera before its last reference can be checked. TearDown calls
    // ReleaseGraph again, so it has to bear a second call.
    ReleaseGraph();
    EXPECT_EQ(0u, pCamera->Release());
}

INSTANTIATE_TEST_SUITE_P(Formats, CameraThroughConverterTest,
                         ::testing::Values(CameraCase{&MEDIASUBTYPE_YUY2, 320, 240},
                                           CameraCase{&MEDIASUBTYPE_YUY2, 640, 480},
                                           CameraCase{&MEDIASUBTYPE_NV12, 320, 240},
                                           CameraCase{&MEDIASUBTYPE_NV12, 640, 480},
                                           // Rows whose bytes need padding to 4.
                                           CameraCase{&MEDIASUBTYPE_NV12, 322, 240}));

// --- the stream -------------------------------------------------------------------------------

TEST_F(YuvToRgbConverterTest, TimesAndFlagsPassOnAndShortFramesAreDropped)
{
    ChainSmall();
    // Full luma with neutral chroma converts to white, which is why the first byte of each
    // received frame is expected to be 255.
    const std::vector<BYTE> frame = SmallFrame(MEDIASUBTYPE_YUY2, Yuv{235, 128, 128});
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));

    const REFERENCE_TIME tStart = 5 * kFrame;
    const REFERENCE_TIME tStop = 6 * kFrame;
    EXPECT_HR(S_OK, Send(frame, &tStart, &tStop));
    EXPECT_HR(S_OK, Send(frame, &tStart));
    EXPECT_HR(S_OK, Send(frame));
    // Short of a whole frame: dropped, and the next frame says so.
    EXPECT_HR(S_OK, Send(frame, &tStart, &tStop, LONG(frame.size()) - 1));
    // Starting at tStop sets this sample apart from the earlier ones, so the fourth arrival can be
    // recognised as the frame after the dropped one.
    EXPECT_HR(S_OK, Send(frame, &tStop));

    const std::vector<ReceivedSample> samples = m_pSink->Samples();
    // Five frames were sent and one was dropped. The dropped one still returned S_OK, so the
    // source is not told to stop.
    ASSERT_EQ(4u, samples.size());
    EXPECT_HR(S_OK, samples[0].hrTime);
    EXPECT_EQ(tStart, samples[0].tStart);
    EXPECT_EQ(tStop, samples[0].tStop);
    EXPECT_HR(VFW_S_NO_STOP_TIME, samples[1].hrTime);
    EXPECT_EQ(tStart, samples[1].tStart);
    EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, samples[2].hrTime);
    EXPECT_EQ(tStop, samples[3].tStart);
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kSmallWidth * 3 * kSmallHeight, samples[i].lLength);
        EXPECT_EQ(255, samples[i].bFirst);
        EXPECT_TRUE(samples[i].bSyncPoint);
        // Only the last sample, the first one after the gap, may carry the discontinuity flag.
        EXPECT_EQ(i == 3, samples[i].bDiscontinuity);
    }

    // A sample that arrives once the graph has stopped is refused.
    IMediaSample* pLate = nullptr;
    // Taken while the graph still runs, so that it is the delivery and not getting the sample that
    // meets the stopped graph.
    ASSERT_HR(S_OK, m_pSource->NewSample(&pLate));
    pLate->SetActualDataLength(LONG(frame.size()));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Stop()));
    EXPECT_HR(VFW_E_WRONG_STATE, m_pSource->Deliver(pLate));
    pLate->Release();
    EXPECT_EQ(4u, m_pSink->Samples().size());
}

TEST_F(YuvToRgbConverterTest, EndOfStreamAndFlushingPassDownstream)
{
    ChainSmall();
    const std::vector<BYTE> frame = SmallFrame(MEDIASUBTYPE_YUY2, Yuv{16, 128, 128});
    // Before Run the converter refuses the end of the stream, and the sink must not hear of it.
    EXPECT_HR(VFW_E_WRONG_STATE, m_pSource->DeliverEndOfStream());
    EXPECT_EQ(0, m_pSink->EndOfStreams());
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));

    EXPECT_HR(S_OK, Send(frame));
    EXPECT_HR(S_OK, m_pSource->DeliverBeginFlush());
    // Samples within a flush are refused.
    EXPECT_HR(S_FALSE, Send(frame));
    EXPECT_HR(S_OK, m_pSource->DeliverEndFlush());
    EXPECT_HR(S_OK, Send(frame));
    EXPECT_HR(S_OK, m_pSource->DeliverEndOfStream());
    EXPECT_EQ(1, m_pSink->EndOfStreams());
    // One frame from before the flush and one from after it; the frame sent in between must not
    // turn up later.
    EXPECT_EQ(2u, m_pSink->Samples().size());
}

TEST_F(YuvToRgbConverterTest, ATypeCarriedByASampleMustSuitTheOutput)
{
    ChainSmall();
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    const Yuv grey{126, 128, 128};

    // NV12 of the same size: converted as NV12 from then on.
    AM_MEDIA_TYPE nv12 = MakeYuvType(MEDIASUBTYPE_NV12, 32, 8);
    // At 384 bytes this fits a buffer meant for a 512-byte YUY2 frame. If it were still taken as
    // YUY2 it would be too short and be dropped, so its arrival shows that the new type is in
    // force.
    std::vector<BYTE> frame = SmallFrame(MEDIASUBTYPE_NV12, grey);
    EXPECT_HR(S_OK, m_pSource->Deliver(nullptr, nullptr, &nv12, 0));
    FreeTestMediaType(&nv12);
    EXPECT_HR(S_OK, Send(frame));
    std::vector<ReceivedSample> samples = m_pSink->Samples();
    // The sample that carried the type reaches the sink too, so there are two. Only the second has
    // known pixels, and the check below reads its first green level, 128.
    ASSERT_EQ(2u, samples.size());
    EXPECT_EQ(ReferenceRgb(grey).g, samples[1].payload[1]);

    // Another size would need another output type: a stream error, until
    // the graph stops.
    AM_MEDIA_TYPE larger = MakeYuvType(MEDIASUBTYPE_YUY2, 64, 16);
    EXPECT_HR(VFW_E_INVALIDMEDIATYPE, m_pSource->Deliver(nullptr, nullptr, &larger, 0));
    FreeTestMediaType(&larger);
    // The error sticks: even a frame that suits the output is refused until the graph has been
    // stopped and run again.
    EXPECT_HR(VFW_E_RUNTIME_ERROR, Send(frame));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Stop()));
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    // The same NV12 frame works after the restart, so the type accepted earlier is still in force
    // and the refused one never replaced it.
    EXPECT_HR(S_OK, Send(frame));
    EXPECT_EQ(3u, m_pSink->Samples().size());
}

TEST_F(YuvToRgbConverterTest, StopReleasesAStreamingThreadWaitingForAnOutputBuffer)
{
    ChainSmall();
    const std::vector<BYTE> frame = SmallFrame(MEDIASUBTYPE_YUY2, Yuv{80, 90, 100});
    // The sink keeps both output buffers, as a renderer that has not
    // finished with them.
    m_pSink->HoldSamples();
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_HR(S_OK, Send(frame));
    ASSERT_HR(S_OK, Send(frame));

    IMediaSample* pSample = nullptr;
    // The input side has its own buffers, so a sample can still be had here although no output
    // buffer is left.
    ASSERT_HR(S_OK, m_pSource->NewSample(&pSample));
    BYTE* pBuffer = nullptr;
    pSample->GetPointer(&pBuffer);
    std::memcpy(pBuffer, frame.data(), frame.size());
    pSample->SetActualDataLength(LONG(frame.size()));
    // The delivery has to run on another thread, because it will block inside the converter while
    // this one watches and then stops the graph.
    SampleSender sender(m_pInput, pSample);
    pSample->Release();
    // Still not done after 50 ms, so the sender is taken to be waiting for an output buffer when
    // Stop is called.
    EXPECT_FALSE(sender.WaitDone(kBlocked));

    // Stop has to free the waiting thread before it waits for that thread to leave the converter.
    // In the opposite order neither call would return.
    EXPECT_TRUE(SUCCEEDED(m_pControl->Stop()));
    EXPECT_TRUE(sender.WaitDone());
    // The frame never got an output buffer, so its delivery must report failure, and the sink
    // still has only the first two.
    EXPECT_TRUE(FAILED(sender.Result()));
    EXPECT_EQ(2u, m_pSink->Samples().size());
    // Buffers still held would keep their allocator alive and upset the object count in TearDown.
    m_pSink->ReleaseHeld();
}

} // namespace
