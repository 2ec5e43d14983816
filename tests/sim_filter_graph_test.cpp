// The simulated filter graph manager, driven through its interfaces with
// test filters: membership and names, connections, state changes and their
// order, the reference clock and start time, live sources, events, and what
// the graph's last release leaves behind. Needs no hardware.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "GraphFixture.h"
#include "channel/FilterNames.h"

namespace {

// Builds small graphs out of test filters, calls the graph through m_pGraph, m_pControl and
// m_pMediaFilter, and checks the returned HRESULT against what the filters noted about themselves:
// joins, peers, clocks, start times and reference counts. The fixture keeps the first reference to
// a filter, so a count of 1 means that the graph has let go and 2 that the graph alone holds it
// besides. Order is checked through m_log for filter calls and through the platform record for the
// graph's own steps; both are cleared just before the calls under test. Registered converters and
// injected failures live outside the graph, so ConnectTest unregisters its converters before the
// fixture tears down.
class GraphTest : public GraphFixture {};

// --- membership -----------------------------------------------------------------

TEST_F(GraphTest, AddFilterHoldsTheFilterAndJoinsItWithoutReferencingTheGraph)
{
    TestFilter* pSource = NewSource("source");
    // Taken before the add: a member that held a reference on its graph would form a cycle with
    // the graph's reference on the member, and the last release would never come.
    ULONG cGraphRefs = RefCount(m_pGraph);

    EXPECT_HR(S_OK, m_pGraph->AddFilter(pSource, kDeviceFilterName));
    // One reference is the fixture's and one the graph's.
    EXPECT_EQ(2u, pSource->RefCount());
    EXPECT_EQ(static_cast<IFilterGraph*>(m_pGraph), pSource->Graph());
    EXPECT_EQ(std::wstring(kDeviceFilterName), pSource->JoinedName());
    EXPECT_EQ(cGraphRefs, RefCount(m_pGraph));

    // A second add is refused even under a new name, and before anything is touched: neither the
    // reference count nor the number of joins moves.
    EXPECT_HR(E_FAIL, m_pGraph->AddFilter(pSource, L"Again"));
    EXPECT_EQ(2u, pSource->RefCount());
    EXPECT_EQ(1, pSource->Joins());
    EXPECT_HR(E_POINTER, m_pGraph->AddFilter(nullptr, L"Nothing"));
}

TEST_F(GraphTest, NamesAreMadeUnique)
{
    TestFilter* pFirst = NewFilter("first");
    TestFilter* pSecond = NewFilter("second");
    TestFilter* pUnnamed = NewFilter("unnamed");
    TestFilter* pOtherUnnamed = NewFilter("other unnamed");
    Add(pFirst, L"Tee");
    // A success code: the filter is in the graph, but under a changed name, so a caller that
    // compares with S_OK alone would take this for a failure.
    EXPECT_HR(VFW_S_DUPLICATE_NAME, m_pGraph->AddFilter(pSecond, L"Tee"));
    EXPECT_EQ(std::wstring(L"Tee 0001"), pSecond->JoinedName());
    Add(pUnnamed, nullptr);
    Add(pOtherUnnamed, nullptr);
    // A null name is allowed. The graph makes one up, and two made-up names must differ or a
    // search by name could not tell the filters apart.
    EXPECT_FALSE(pUnnamed->JoinedName().empty());
    EXPECT_NE(pUnnamed->JoinedName(), pOtherUnnamed->JoinedName());

    IBaseFilter* pFound = nullptr;
    // The changed name is the one the graph searches by, not just the one it told the filter.
    ASSERT_HR(S_OK, m_pGraph->FindFilterByName(L"Tee 0001", &pFound));
    EXPECT_EQ(static_cast<IBaseFilter*>(pSecond), pFound);
    pFound->Release();
}

TEST_F(GraphTest, LongNamesAreCutToTheFilterInfoBuffer)
{
    // Longer than FILTER_INFO::achName, which has room for MAX_FILTER_NAME characters with the
    // terminator, hence the expected length of MAX_FILTER_NAME - 1.
    std::wstring longName(200, L'x');
    TestFilter* pFirst = NewFilter("first");
    TestFilter* pSecond = NewFilter("second");
    Add(pFirst, longName.c_str());
    EXPECT_HR(VFW_S_DUPLICATE_NAME, m_pGraph->AddFilter(pSecond, longName.c_str()));
    EXPECT_EQ(size_t(MAX_FILTER_NAME - 1), pFirst->JoinedName().size());
    // The second name is as long as the first and still differs, so what makes it unique has to
    // replace the end of the cut name; appended after the cut it would be lost.
    EXPECT_EQ(size_t(MAX_FILTER_NAME - 1), pSecond->JoinedName().size());
    EXPECT_NE(pFirst->JoinedName(), pSecond->JoinedName());
}

TEST_F(GraphTest, AddFilterHonoursAnInjectedFailure)
{
    TestFilter* pSource = NewSource("source");
    // The failure strikes one call and is then used up, which is why the same add succeeds at the
    // end.
    SimInjectFailure("IFilterGraph::AddFilter", E_OUTOFMEMORY, 0, 1);
    EXPECT_HR(E_OUTOFMEMORY, m_pGraph->AddFilter(pSource, L"Source"));
    // A failed add leaves no trace on the filter: no reference kept and no join made, so the
    // caller may simply try again.
    EXPECT_EQ(1u, pSource->RefCount());
    EXPECT_EQ(0, pSource->Joins());
    EXPECT_HR(S_OK, m_pGraph->AddFilter(pSource, L"Source"));
}

TEST_F(GraphTest, EnumFiltersListsTheNewestFirstAndNoticesChanges)
{
    TestFilter* pA = NewFilter("a");
    TestFilter* pB = NewFilter("b");
    TestFilter* pC = NewFilter("c");
    // Kept out of the graph for now; adding it later is the change that the enumerator has to
    // notice.
    TestFilter* pD = NewFilter("d");
    Add(pA, L"A");
    Add(pB, L"B");
    Add(pC, L"C");
    ULONG cGraphRefs = RefCount(m_pGraph);

    IEnumFilters* pEnum = nullptr;
    ASSERT_HR(S_OK, m_pGraph->EnumFilters(&pEnum));
    // The enumerator holds a reference on the graph, so the graph cannot go away while someone is
    // still walking its filters.
    EXPECT_EQ(cGraphRefs + 1, RefCount(m_pGraph));
    IBaseFilter* apFilters[4] = {};
    ULONG cFetched = 0;
    // Filters were added as A, B, C and come back as C, B, A. Each pointer carries a reference of
    // its own, which the loop below gives back.
    ASSERT_HR(S_OK, pEnum->Next(3, apFilters, &cFetched));
    ASSERT_EQ(3u, cFetched);
    EXPECT_EQ(static_cast<IBaseFilter*>(pC), apFilters[0]);
    EXPECT_EQ(static_cast<IBaseFilter*>(pB), apFilters[1]);
    EXPECT_EQ(static_cast<IBaseFilter*>(pA), apFilters[2]);
    for (ULONG n = 0; n < cFetched; ++n) {
        apFilters[n]->Release();
    }
    // At the end of the list the call answers S_FALSE and sets the count to zero, so a stale count
    // from the previous fetch cannot mislead the caller.
    EXPECT_HR(S_FALSE, pEnum->Next(1, apFilters, &cFetched));
    EXPECT_EQ(0u, cFetched);

    EXPECT_HR(S_OK, pEnum->Reset());
    // Steps over C. The clone made next copies this position, so its first filter is B rather than
    // C.
    EXPECT_HR(S_OK, pEnum->Skip(1));
    IEnumFilters* pClone = nullptr;
    ASSERT_HR(S_OK, pEnum->Clone(&pClone));
    ASSERT_HR(S_OK, pClone->Next(1, apFilters, nullptr));
    EXPECT_EQ(static_cast<IBaseFilter*>(pB), apFilters[0]);
    apFilters[0]->Release();
    // Only A is left behind B, so skipping five runs off the end, which is S_FALSE and not an
    // error.
    EXPECT_HR(S_FALSE, pClone->Skip(5));

    Add(pD, L"D");
    // The change of membership makes the existing position meaningless. Next and Skip both refuse
    // from here on, and the count is still set to zero; only Reset brings the enumerator back into
    // step.
    EXPECT_HR(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Next(1, apFilters, &cFetched));
    EXPECT_EQ(0u, cFetched);
    EXPECT_HR(VFW_E_ENUM_OUT_OF_SYNC, pEnum->Skip(1));
    EXPECT_HR(S_OK, pEnum->Reset());
    ASSERT_HR(S_OK, pEnum->Next(1, apFilters, nullptr));
    // After the reset the walk starts from the changed list, where D is the newest.
    EXPECT_EQ(static_cast<IBaseFilter*>(pD), apFilters[0]);
    apFilters[0]->Release();

    // The clone was never reset and is still out of step; it must release cleanly all the same.
    // Afterwards the graph's count is back where it was before the first enumerator.
    EXPECT_EQ(0u, pClone->Release());
    EXPECT_EQ(0u, pEnum->Release());
    EXPECT_EQ(cGraphRefs, RefCount(m_pGraph));
}

TEST_F(GraphTest, FindFilterByName)
{
    TestFilter* pSource = NewSource("source");
    Add(pSource, kDeviceFilterName);
    IBaseFilter* pFound = nullptr;
    ASSERT_HR(S_OK, m_pGraph->FindFilterByName(kDeviceFilterName, &pFound));
    EXPECT_EQ(static_cast<IBaseFilter*>(pSource), pFound);
    // The fixture's reference, the graph's, and the one that came with the returned pointer, which
    // the caller has to release.
    EXPECT_EQ(3u, pSource->RefCount());
    pFound->Release();

    // A value that is not null, so that the check below proves the failed search cleared the
    // pointer instead of leaving it alone.
    pFound = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_HR(VFW_E_NOT_FOUND, m_pGraph->FindFilterByName(kSinkFilterName, &pFound));
    EXPECT_EQ(nullptr, pFound);
    EXPECT_HR(E_POINTER, m_pGraph->FindFilterByName(kDeviceFilterName, nullptr));
}

TEST_F(GraphTest, RemoveFilterDisconnectsBothEndsLeavesAndReleases)
{
    TestFilter* pSource = NewSource("source");
    TestFilter* pSink = NewSink("sink");
    Add(pSource, L"Source");
    Add(pSink, L"Sink");
    ASSERT_HR(S_OK, m_pGraph->ConnectDirect(pSource->Pin(0), pSink->Pin(0), nullptr));
    // A pause makes the graph choose a clock and hand it to the filters. Without this step the
    // sink would have no clock to lose, and the null check after the removal would prove nothing.
    ASSERT_HR(S_OK, m_pControl->Pause());
    ASSERT_HR(S_OK, m_pControl->Stop());
    ASSERT_NE(nullptr, pSink->SyncSource());

    EXPECT_HR(S_OK, m_pGraph->RemoveFilter(pSink));
    // Only the fixture's reference is left.
    EXPECT_EQ(1u, pSink->RefCount());
    EXPECT_EQ(1, pSink->Leaves());
    EXPECT_EQ(nullptr, pSink->Graph());
    EXPECT_EQ(nullptr, pSink->SyncSource());
    EXPECT_FALSE(pSink->Pin(0)->Connected());
    // The source stays in the graph, yet its pin is freed too; a peer pointer left here would
    // refer to a pin that is no longer in the graph.
    EXPECT_FALSE(pSource->Pin(0)->Connected());

    // The filter is no longer a member, so a second removal fails instead of releasing a reference
    // the graph does not hold.
    EXPECT_HR(E_FAIL, m_pGraph->RemoveFilter(pSink));
    IBaseFilter* pFound = nullptr;
    EXPECT_HR(VFW_E_NOT_FOUND, m_pGraph->FindFilterByName(L"Sink", &pFound));
    EXPECT_HR(E_POINTER, m_pGraph->RemoveFilter(nullptr));
}

// --- connections ------------------------------------------------------------------

TEST_F(GraphTest, ConnectDirectNeedsBothFiltersInTheGraphAndUsesTheGivenType)
{
    TestFilter* pSource = NewSource("source");
    TestFilter* pSink = NewSink("sink");
    Add(pSource, L"Source");
    // Membership is checked before either pin is asked to connect, so the source's pin stays free
    // although the source itself is in the graph.
    EXPECT_HR(VFW_E_NOT_IN_GRAPH, m_pGraph->ConnectDirect(pSource->Pin(0), pSink->Pin(0), nullptr));
    EXPECT_FALSE(pSource->Pin(0)->Connected());

    Add(pSink, L"Sink");
    // The output pin goes first and the input pin second; the graph does not swap them for the
    // caller.
    EXPECT_HR(VFW_E_INVALID_DIRECTION,
              m_pGraph->ConnectDirect(pSink->Pin(0), pSource->Pin(0), nullptr));
    EXPECT_HR(E_POINTER, m_pGraph->ConnectDirect(nullptr, pSink->Pin(0), nullptr));

    // A width of 640 on purpose: the source's own offer is 320 wide, so the widths read below show
    // that the given type was used and not the offer.
    AM_MEDIA_TYPE mt = MakeVideoType(MEDIASUBTYPE_RGB24, 640, 480, 24);
    EXPECT_HR(S_OK, m_pGraph->ConnectDirect(pSource->Pin(0), pSink->Pin(0), &mt));
    // The type still belongs to the caller after the call. It is freed before the pins are asked,
    // so what they report has to be their own copy.
    FreeTestMediaType(&mt);
    EXPECT_EQ(640, VideoWidth(pSource->Pin(0)->ConnectionType()));
    EXPECT_EQ(640, VideoWidth(pSink->Pin(0)->ConnectionType()));
    EXPECT_HR(VFW_E_ALREADY_CONNECTED,
              m_pGraph->ConnectDirect(pSource->Pin(0), pSink->Pin(0), nullptr));
}

TEST_F(GraphTest, ConnectTriesADirectConnectionAndHasNoConverterBeyondIt)
{
    TestFilter* pSource = NewSource("source");
    TestFilter* pSink = NewSink("sink");
    // Takes YUY2 alone, which the source does not offer, and this test registers no converter that
    // could stand between the two.
    TestFilter* pYuvSink = NewFilter("yuv sink");
    pYuvSink->AddPin(L"In", PINDIR_INPUT)->Accept(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
    Add(pSource, L"Source");
    Add(pSink, L"Sink");
    Add(pYuvSink, L"YUV Sink");

    EXPECT_HR(VFW_E_CANNOT_CONNECT, m_pGraph->Connect(pSource->Pin(0), pYuvSink->Pin(0)));
    // The failed attempt has to leave both pins free, otherwise the next connection from the same
    // source pin would be refused.
    EXPECT_FALSE(pSource->Pin(0)->Connected());
    EXPECT_FALSE(pYuvSink->Pin(0)->Connected());

    EXPECT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
    EXPECT_EQ(320, VideoWidth(pSink->Pin(0)->ConnectionType()));
    // The same pair answered VFW_E_CANNOT_CONNECT above. Now that the source pin is taken, this is
    // noticed before any types are compared.
    EXPECT_HR(VFW_E_ALREADY_CONNECTED, m_pGraph->Connect(pSource->Pin(0), pYuvSink->Pin(0)));
}

// --- intelligent connect --------------------------------------------------------

// Graphs with converters a test registers with the platform's filter mapper.
class ConnectTest : public GraphFixture {
protected:
    // A registered converter class: each filter it makes has an input pin
    // "In" taking `input` and an output pin offering `output` at 320x240.
    struct Converter {
        // Null in the initializers of the tests; Register fills it in, so Create must not run
        // before that.
        ConnectTest* pTest;
        const char* pName;
        GUID input;
        GUID output;
        const wchar_t* pOutputName;
        // Every filter made so far, in order, including those the graph has thrown out again. The
        // pointers stay usable because the fixture holds a reference on each filter.
        std::vector<TestFilter*> made;

        static HRESULT Create(void* pContext, IBaseFilter** ppFilter)
        {
            // The context is the address given to SimRegisterFilter, so a Converter must neither
            // move nor go out of scope while the graph may still look for converters.
            Converter* pClass = static_cast<Converter*>(pContext);
            TestFilter* pFilter = pClass->pTest->NewConverter(pClass->pName, pClass->input,
                                                              pClass->output, pClass->pOutputName);
            pClass->made.push_back(pFilter);
            // The fixture keeps the filter's first reference; this one is
            // the caller's.
            pFilter->AddRef();
            *ppFilter = pFilter;
            return S_OK;
        }
    };

    void TearDown() override
    {
        // The registrations point at Converter objects that were locals of the test body and are
        // gone by now, so they are withdrawn before the fixture does anything with the graph.
        for (int nCookie : m_cookies) {
            SimUnregisterFilter(nCookie);
        }
        GraphFixture::TearDown();
    }

    TestFilter* NewConverter(const char* pName, REFGUID input, REFGUID output,
                             const wchar_t* pOutputName = L"Out")
    {
        // The input is added first, so Pin(0) is the input and Pin(1) the output; the tests index
        // the pins by this order. The filter is not in a graph yet.
        TestFilter* pFilter = NewFilter(pName);
        pFilter->AddPin(L"In", PINDIR_INPUT)->Accept(MEDIATYPE_Video, input);
        OfferVideo(pFilter->AddPin(pOutputName, PINDIR_OUTPUT), output, 320, 240);
        return pFilter;
    }

    void Register(Converter* pClass, const wchar_t* pName, DWORD merit)
    {
        pClass->pTest = this;
        const SimMediaTypePair input{MEDIATYPE_Video, pClass->input};
        // The address of the Converter becomes the context for Create. A cookie of 0 means that
        // the registration failed. The ASSERT leaves only this helper, not the test that called
        // it.
        const int nCookie = SimRegisterFilter(pName, merit, &input, 1, &Converter::Create, pClass);
        ASSERT_NE(0, nCookie);
        m_cookies.push_back(nCookie);
    }

    TestFilter* NewYuvSource(const char* pName)
    {
        TestFilter* pFilter = NewFilter(pName);
        // YUY2 is the only type offered. The RGB24 sink of these tests does not take it, so the
        // two cannot meet without a converter between them.
        AM_MEDIA_TYPE mt = MakeYuvType(MEDIASUBTYPE_YUY2, 320, 240);
        pFilter->AddPin(L"Out", PINDIR_OUTPUT)->Offer(mt);
        FreeTestMediaType(&mt);
        return pFilter;
    }

    struct Ends {
        TestFilter* pSource;
        TestFilter* pSink;
    };
    // A YUY2 source and an RGB24 sink in the graph, not connected.
    Ends AddYuvSourceAndSink()
    {
        Ends ends{NewYuvSource("source"), NewSink("sink")};
        Add(ends.pSource, L"Source");
        Add(ends.pSink, L"Sink");
        return ends;
    }

    size_t FiltersInGraph()
    {
        // Walks the graph one filter at a time and gives each reference back at once. Since
        // EXPECT_HR goes on after a failure, the null checks keep a failed EnumFilters from being
        // followed by a crash.
        IEnumFilters* pEnum = nullptr;
        EXPECT_HR(S_OK, m_pGraph->EnumFilters(&pEnum));
        size_t nCount = 0;
        IBaseFilter* pFilter = nullptr;
        while (pEnum && pEnum->Next(1, &pFilter, nullptr) == S_OK) {
            pFilter->Release();
            ++nCount;
        }
        if (pEnum) {
            pEnum->Release();
        }
        return nCount;
    }

    // The filter that owns the peer of `pPin`, or null.
    static IBaseFilter* PeerFilter(TestPin* pPin)
    {
        PIN_INFO info{};
        if (!pPin->Peer() || FAILED(pPin->Peer()->QueryPinInfo(&info))) {
            return nullptr;
        }
        // QueryPinInfo returns the filter with a reference, which is given back here. The result
        // is therefore good for comparing only; the filter itself is kept alive by its other
        // holders.
        info.pFilter->Release();
        return info.pFilter;
    }

    // Registrations to withdraw in TearDown. A test that unregisters by itself has to clear the
    // list as well.
    std::vector<int> m_cookies;
};

TEST_F(ConnectTest, ARegisteredConverterJoinsPinsThatDoNotMeet)
{
    Converter converter{nullptr, "converter", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, L"Out", {}};
    Register(&converter, L"Converter", MERIT_NORMAL);
    const auto [pSource, pSink] = AddYuvSourceAndSink();

    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
    ASSERT_EQ(1u, converter.made.size());
    TestFilter* pConverter = converter.made[0];
    // The converter joins the graph under the name it was registered with, not under the name the
    // test filter was made with.
    EXPECT_EQ(std::wstring(L"Converter"), pConverter->JoinedName());
    EXPECT_EQ(static_cast<IBaseFilter*>(pConverter), PeerFilter(pSource->Pin(0)));
    EXPECT_EQ(static_cast<IBaseFilter*>(pConverter), PeerFilter(pSink->Pin(0)));
    // The chain is YUY2 from the source into the converter and RGB24 from the converter into the
    // sink, so each end keeps a type it knows.
    EXPECT_TRUE(pSink->Pin(0)->ConnectionType().subtype == MEDIASUBTYPE_RGB24);
    EXPECT_EQ(3u, FiltersInGraph());
}

TEST_F(ConnectTest, ADirectConnectionComesFirst)
{
    // Would fit in as far as its output goes, and has a high merit. That it is never even made
    // shows that the direct connection is tried before the registry is looked at.
    Converter converter{nullptr, "converter", GUID_NULL, MEDIASUBTYPE_RGB24, L"Out", {}};
    Register(&converter, L"Converter", MERIT_PREFERRED);
    TestFilter* pSource = NewSource("source");
    TestFilter* pSink = NewSink("sink");
    Add(pSource, L"Source");
    Add(pSink, L"Sink");
    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
    EXPECT_EQ(static_cast<IBaseFilter*>(pSink), PeerFilter(pSource->Pin(0)));
    EXPECT_TRUE(converter.made.empty());
}

// Highest merit first; one that cannot reach the sink (its output is RGB32)
// is taken out of the graph again; none at or below MERIT_DO_NOT_USE is
// ever made.
TEST_F(ConnectTest, ConvertersAreTriedByMeritAndTheFailedOnesTakenOut)
{
    Converter unlikely{nullptr, "unlikely", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, L"Out", {}};
    Converter normal{nullptr, "normal", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, L"Out", {}};
    // The highest merit of the four but the wrong output, so the search has to try it, undo it and
    // go on to the next.
    Converter preferred{nullptr, "preferred", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB32, L"Out", {}};
    Converter doNotUse{nullptr, "do not use", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, L"Out", {}};
    // Registered in an order unlike that of the merits, so the outcome cannot come from the order
    // of registration.
    Register(&unlikely, L"Unlikely", MERIT_UNLIKELY);
    Register(&doNotUse, L"Do Not Use", MERIT_DO_NOT_USE);
    Register(&normal, L"Normal", MERIT_NORMAL);
    Register(&preferred, L"Preferred", MERIT_PREFERRED);
    const auto [pSource, pSink] = AddYuvSourceAndSink();

    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
    ASSERT_EQ(1u, preferred.made.size());
    // Tried and taken out: no graph, no connection, and only the fixture's reference left.
    EXPECT_EQ(nullptr, preferred.made[0]->Graph());
    EXPECT_FALSE(preferred.made[0]->Pin(0)->Connected());
    EXPECT_EQ(1u, preferred.made[0]->RefCount()) << "the graph still holds the failed one";
    ASSERT_EQ(1u, normal.made.size());
    EXPECT_EQ(static_cast<IBaseFilter*>(normal.made[0]), PeerFilter(pSink->Pin(0)));
    // The search stops at the first converter that reaches the sink, so one of lower merit is not
    // created at all.
    EXPECT_TRUE(unlikely.made.empty());
    EXPECT_TRUE(doNotUse.made.empty());
    // Source, sink and the one converter that worked.
    EXPECT_EQ(3u, FiltersInGraph());
}

// Among equal merits the documentation sets no order: the converter for
// the source's earlier type comes first, whatever the order of
// registration, so that a camera connects in the type it offers first.
TEST_F(ConnectTest, AmongEqualMeritsTheSourcesEarlierTypeDecides)
{
    Converter forLater{nullptr, "for yuy2", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, L"Out", {}};
    Converter forFirst{nullptr, "for mjpg", MEDIASUBTYPE_MJPG, MEDIASUBTYPE_RGB24, L"Out", {}};
    // The converter for the later type is registered first; if the order of registration decided,
    // it would win.
    Register(&forLater, L"For YUY2", MERIT_NORMAL);
    Register(&forFirst, L"For MJPG", MERIT_NORMAL);
    TestFilter* pSource = NewFilter("source");
    TestPin* pOut = pSource->AddPin(L"Out", PINDIR_OUTPUT);
    AM_MEDIA_TYPE mjpg = MakeVideoType(MEDIASUBTYPE_MJPG, 320, 240, 24);
    AM_MEDIA_TYPE yuy2 = MakeVideoType(MEDIASUBTYPE_YUY2, 320, 240, 16);
    // The order of these two calls is what the test is about: MJPG is offered first, so its
    // converter has to be chosen.
    pOut->Offer(mjpg);
    pOut->Offer(yuy2);
    FreeTestMediaType(&mjpg);
    FreeTestMediaType(&yuy2);
    TestFilter* pSink = NewSink("sink");
    Add(pSource, L"Source");
    Add(pSink, L"Sink");
    ASSERT_HR(S_OK, m_pGraph->Connect(pOut, pSink->Pin(0)));
    ASSERT_EQ(1u, forFirst.made.size());
    EXPECT_TRUE(forLater.made.empty());
    EXPECT_TRUE(pOut->ConnectionType().subtype == MEDIASUBTYPE_MJPG);
}

TEST_F(ConnectTest, NoChainEndsInCannotConnectAndLeavesTheGraphAsItWas)
{
    // `made` is how many filters of the unfit class the search is expected to create at this
    // merit.
    struct MeritCase {
        DWORD merit;
        size_t made;
    };
    // Made, tried and removed above MERIT_DO_NOT_USE; never made at or below.
    for (const MeritCase test : {MeritCase{MERIT_NORMAL, 1}, MeritCase{MERIT_DO_NOT_USE, 0},
                                 MeritCase{MERIT_SW_COMPRESSOR, 0}}) {
        SCOPED_TRACE(test.merit);
        Converter wrong{nullptr, "wrong", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB32, L"Out", {}};
        Register(&wrong, L"Wrong", test.merit);
        Converter right{nullptr, "right", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, L"Out", {}};
        // At these merits a converter that would fit is registered as well, so only the merit can
        // explain the failure. At MERIT_NORMAL it would make the connection succeed, so it is left
        // out there.
        if (test.merit <= MERIT_DO_NOT_USE) {
            Register(&right, L"Right", test.merit);
        }
        const auto [pSource, pSink] = AddYuvSourceAndSink();
        EXPECT_HR(VFW_E_CANNOT_CONNECT, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
        EXPECT_EQ(test.made, wrong.made.size());
        EXPECT_TRUE(right.made.empty());
        EXPECT_FALSE(pSource->Pin(0)->Connected());
        EXPECT_FALSE(pSink->Pin(0)->Connected());
        // Source and sink alone: the unfit converter did not stay behind.
        EXPECT_EQ(2u, FiltersInGraph());
        // The next pass adds filters under the same names and again expects two in the graph, so
        // this pair has to leave first.
        ASSERT_HR(S_OK, m_pGraph->RemoveFilter(pSource));
        ASSERT_HR(S_OK, m_pGraph->RemoveFilter(pSink));
        // `wrong` and `right` end with this pass, so their registrations must go before it does.
        for (int nCookie : m_cookies) {
            SimUnregisterFilter(nCookie);
        }
        // Otherwise TearDown would unregister the same cookies a second time.
        m_cookies.clear();
    }
}

TEST_F(ConnectTest, AFilterInTheGraphWithAFreeInputComesBeforeTheRegistry)
{
    Converter converter{nullptr, "registered", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, L"Out", {}};
    // The highest merit used in these tests, and still it loses to a filter that is already in the
    // graph.
    Register(&converter, L"Registered", MERIT_PREFERRED);
    const auto [pSource, pSink] = AddYuvSourceAndSink();
    TestFilter* pPresent = NewConverter("present", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24);
    Add(pPresent, L"Present");
    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
    EXPECT_EQ(static_cast<IBaseFilter*>(pPresent), PeerFilter(pSink->Pin(0)));
    EXPECT_TRUE(converter.made.empty());
}

// Output pins of intermediate filters named with a leading '~' are not
// tried; a filter whose only way on is such a pin leads nowhere.
TEST_F(ConnectTest, OutputPinsNamedWithATildeAreSkipped)
{
    Converter hidden{nullptr, "hidden", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, L"~Out", {}};
    // Ranked above the other converter so that it is tried first; its failure is what leads the
    // search on to the second.
    Register(&hidden, L"Hidden", MERIT_PREFERRED);
    Converter shown{nullptr, "shown", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, L"Out", {}};
    Register(&shown, L"Shown", MERIT_NORMAL);
    const auto [pSource, pSink] = AddYuvSourceAndSink();
    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
    // Made once, because its input does fit the source. It is given up only when no output is
    // found to go on from.
    ASSERT_EQ(1u, hidden.made.size());
    EXPECT_EQ(nullptr, hidden.made[0]->Graph());
    ASSERT_EQ(1u, shown.made.size());
    EXPECT_EQ(static_cast<IBaseFilter*>(shown.made[0]), PeerFilter(pSink->Pin(0)));
}

TEST_F(ConnectTest, ChainsOfConvertersReachTheSink)
{
    // Neither class is enough alone: MJPG becomes YUY2 in the first and YUY2 becomes RGB24 in the
    // second.
    Converter decoder{nullptr, "decoder", MEDIASUBTYPE_MJPG, MEDIASUBTYPE_YUY2, L"Out", {}};
    Converter converter{nullptr, "converter", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, L"Out", {}};
    Register(&decoder, L"Decoder", MERIT_NORMAL);
    Register(&converter, L"Converter", MERIT_NORMAL);
    TestFilter* pSource = NewFilter("source");
    AM_MEDIA_TYPE mjpg = MakeVideoType(MEDIASUBTYPE_MJPG, 320, 240, 24);
    pSource->AddPin(L"Out", PINDIR_OUTPUT)->Offer(mjpg);
    FreeTestMediaType(&mjpg);
    TestFilter* pSink = NewSink("sink");
    Add(pSource, L"Source");
    Add(pSink, L"Sink");
    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
    ASSERT_EQ(1u, decoder.made.size());
    ASSERT_EQ(1u, converter.made.size());
    EXPECT_EQ(static_cast<IBaseFilter*>(decoder.made[0]), PeerFilter(pSource->Pin(0)));
    // Pin(1) is the decoder's output, since NewConverter adds the input first.
    EXPECT_EQ(static_cast<IBaseFilter*>(converter.made[0]), PeerFilter(decoder.made[0]->Pin(1)));
    EXPECT_EQ(static_cast<IBaseFilter*>(converter.made[0]), PeerFilter(pSink->Pin(0)));
    EXPECT_EQ(4u, FiltersInGraph());
}

// Render ends where a filter has no outputs: a renderer in the graph,
// reached through a registered converter; a converter that only leads to
// its own unrendered output is taken out again.
TEST_F(ConnectTest, RenderGoesThroughConvertersToARendererInTheGraph)
{
    Converter converter{nullptr, "converter", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, L"Out", {}};
    Register(&converter, L"Converter", MERIT_NORMAL);
    TestFilter* pSource = NewYuvSource("source");
    Add(pSource, L"Source");
    // The converter takes the source's type, but its RGB24 output has nowhere to go while no
    // renderer is in the graph, so the whole path fails and is undone.
    EXPECT_HR(VFW_E_CANNOT_RENDER, m_pGraph->Render(pSource->Pin(0)));
    ASSERT_EQ(1u, converter.made.size());
    EXPECT_EQ(nullptr, converter.made[0]->Graph());
    EXPECT_EQ(1u, FiltersInGraph());

    TestFilter* pSink = NewSink("sink");
    Add(pSink, L"Sink");
    ASSERT_HR(S_OK, m_pGraph->Render(pSource->Pin(0)));
    // Each attempt creates a filter of its own. The one from the failed Render is not used again,
    // so the filter in the graph is the second.
    ASSERT_EQ(2u, converter.made.size());
    EXPECT_EQ(static_cast<IBaseFilter*>(converter.made[1]), PeerFilter(pSink->Pin(0)));
    EXPECT_EQ(3u, FiltersInGraph());
}

// Converters that feed each other and never reach the sink: the chain ends
// at four filters (a bound of the simulation's own, as the documentation
// names none), and every one tried is taken out again.
TEST_F(ConnectTest, ConvertersFeedingEachOtherEndInCannotConnect)
{
    Converter there{nullptr, "there", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_MJPG, L"Out", {}};
    Converter back{nullptr, "back", MEDIASUBTYPE_MJPG, MEDIASUBTYPE_YUY2, L"Out", {}};
    Register(&there, L"There", MERIT_NORMAL);
    Register(&back, L"Back", MERIT_NORMAL);
    const auto [pSource, pSink] = AddYuvSourceAndSink();
    EXPECT_HR(VFW_E_CANNOT_CONNECT, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
    // From YUY2 the chain can only grow as there, back, there, back. That is four filters, two of
    // each class, and then the bound ends it.
    EXPECT_EQ(2u, there.made.size());
    EXPECT_EQ(2u, back.made.size());
    for (const Converter* pClass : {&there, &back}) {
        for (TestFilter* pFilter : pClass->made) {
            EXPECT_EQ(nullptr, pFilter->Graph());
            EXPECT_EQ(1u, pFilter->RefCount());
        }
    }
    EXPECT_FALSE(pSource->Pin(0)->Connected());
    EXPECT_EQ(2u, FiltersInGraph());
}

// Rendering through a filter with two outputs where only one reaches a
// renderer is partial (the platform's VFW_S_PARTIAL_RENDER).
TEST_F(ConnectTest, RenderingOnlySomeOutputsIsPartial)
{
    const auto [pSource, pSink] = AddYuvSourceAndSink();
    TestFilter* pSplitter = NewConverter("splitter", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24);
    // Becomes Pin(2), behind the input and the RGB24 output. The sink takes no RGB32, so nothing
    // in the graph can render this one.
    OfferVideo(pSplitter->AddPin(L"Other", PINDIR_OUTPUT), MEDIASUBTYPE_RGB32, 320, 240);
    Add(pSplitter, L"Splitter");
    // A success code: the connections that were possible stay in place, and the caller has to look
    // for this value to learn that an output was left open.
    EXPECT_HR(VFW_S_PARTIAL_RENDER, m_pGraph->Render(pSource->Pin(0)));
    EXPECT_EQ(static_cast<IBaseFilter*>(pSplitter), PeerFilter(pSource->Pin(0)));
    EXPECT_EQ(static_cast<IBaseFilter*>(pSplitter), PeerFilter(pSink->Pin(0)));
    EXPECT_FALSE(pSplitter->Pin(2)->Connected());
}

// The platform's own converters by profile: none (Wine 8.0, measured), or
// the YUV to RGB path (Windows), counted as the platform's objects.
TEST_F(ConnectTest, TheWindowsProfileConvertsYuvForAnRgbSink)
{
    // The profile without converters comes first. The other pass leaves its converter in the
    // graph, where its free input would be found before any search of the platform's own.
    for (int profile : {SIM_CONVERTERS_NONE, SIM_CONVERTERS_WINDOWS}) {
        SCOPED_TRACE(profile);
        SimSetConverterProfile(profile);
        const auto [pSource, pSink] = AddYuvSourceAndSink();
        if (profile == SIM_CONVERTERS_NONE) {
            EXPECT_HR(VFW_E_CANNOT_CONNECT, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
            // The failure comes from there being no converter at all, not from one that was made
            // and then rejected.
            EXPECT_EQ(0, SimLiveObjects("YuvToRgbConverter"));
        } else {
            ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
            EXPECT_EQ(1, SimLiveObjects("YuvToRgbConverter"));
            EXPECT_EQ(320, VideoWidth(pSink->Pin(0)->ConnectionType()));
            EXPECT_TRUE(pSink->Pin(0)->ConnectionType().subtype == MEDIASUBTYPE_RGB24);
            EXPECT_EQ(3u, FiltersInGraph());
        }
        // Clears the names and the ends for the next pass. The converter is not removed with them
        // and stays in the graph without its neighbours.
        ASSERT_HR(S_OK, m_pGraph->RemoveFilter(pSource));
        ASSERT_HR(S_OK, m_pGraph->RemoveFilter(pSink));
    }
    // Left in the graph, the converter goes with it; the fixture checks.
}

TEST_F(GraphTest, DisconnectTakesApartOneEndOnly)
{
    TestFilter* pSource = NewSource("source");
    TestFilter* pSink = NewSink("sink");
    Add(pSource, L"Source");
    Add(pSink, L"Sink");
    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));

    // A connection is known to both pins, and each has to be told separately. A caller that stops
    // after one call leaves the other pin holding its peer.
    EXPECT_HR(S_OK, m_pGraph->Disconnect(pSource->Pin(0)));
    EXPECT_FALSE(pSource->Pin(0)->Connected());
    EXPECT_TRUE(pSink->Pin(0)->Connected());
    EXPECT_HR(S_OK, m_pGraph->Disconnect(pSink->Pin(0)));
    // A pin that is not connected answers S_FALSE, so a caller may disconnect without asking
    // first.
    EXPECT_HR(S_FALSE, m_pGraph->Disconnect(pSink->Pin(0)));
    EXPECT_HR(E_POINTER, m_pGraph->Disconnect(nullptr));
}

// A reconnection is made on a thread of the graph's, after the call has
// returned, as the platform documents; Wine makes it before the call
// returns (measured under Wine 8.0). Either way the pins agree on a type
// afresh, and the checks answer at once.
struct ReconnectCase {
    // Becomes the last part of the test's name, so it may hold only characters that GoogleTest
    // accepts there.
    const char* name;
    int nMode;
};

class ReconnectTest : public GraphFixture, public ::testing::WithParamInterface<ReconnectCase> {
protected:
    bool OnWorker() const { return GetParam().nMode == SIM_RECONNECT_ON_WORKER; }

    // A source and a sink in the graph, not connected yet, with the mode.
    void AddPair()
    {
        // Chosen before any Reconnect, as it decides which thread does the work.
        SimSetReconnectMode(GetParam().nMode);
        m_pSource = NewSource("source");
        m_pSink = NewSink("sink");
        Add(m_pSource, L"Source");
        Add(m_pSink, L"Sink");
    }

    // Reconnects through `pPin` and waits (bounded) until it is done: a
    // queued reconnection holds a reference on the graph until then.
    ::testing::AssertionResult Reconnect(IPin* pPin)
    {
        // The baseline has to be read before the call: a queued reconnection raises the count at
        // once, and reading it afterwards could wait for a value that never returns.
        const ULONG nReferences = RefCount(m_pGraph);
        const HRESULT hr = m_pGraph->Reconnect(pPin);
        if (hr != S_OK) {
            return ::testing::AssertionFailure() << "Reconnect answered " << HResultText(hr);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // In the mode without a worker the count is already back and the loop ends at once. The
        // deadline turns a reconnection that hangs into a failed test instead of a test that never
        // ends.
        while (RefCount(m_pGraph) != nReferences) {
            if (std::chrono::steady_clock::now() > deadline) {
                return ::testing::AssertionFailure() << "the reconnection never ended";
            }
            std::this_thread::yield();
        }
        return ::testing::AssertionSuccess();
    }

    // Set by AddPair and null before it; the fixture holds the references.
    TestFilter* m_pSource = nullptr;
    TestFilter* m_pSink = nullptr;
};

TEST_P(ReconnectTest, AgreesOnATypeAfresh)
{
    AddPair();
    TestFilter* pSource = m_pSource;
    TestFilter* pSink = m_pSink;
    EXPECT_HR(VFW_E_NOT_CONNECTED, m_pGraph->Reconnect(pSource->Pin(0)));
    EXPECT_HR(E_POINTER, m_pGraph->Reconnect(nullptr));
    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
    ASSERT_EQ(320, VideoWidth(pSink->Pin(0)->ConnectionType()));
    // Read after the two refused calls and before the first real reconnection, so a worker started
    // for a refused call would be noticed below.
    const LONG nThreads = SimLiveThreads();

    // The source's format changed, as after IAMStreamConfig::SetFormat.
    pSource->Pin(0)->ClearOffers();
    // Changing the offers does not touch the existing connection, which still has the width 320;
    // only the reconnection makes the pins agree on 640.
    OfferVideo(pSource->Pin(0), MEDIASUBTYPE_RGB24, 640, 480);
    ASSERT_TRUE(Reconnect(pSource->Pin(0)));
    EXPECT_EQ(640, VideoWidth(pSource->Pin(0)->ConnectionType()));
    EXPECT_EQ(640, VideoWidth(pSink->Pin(0)->ConnectionType()));
    // The worker stays for the graph's life; the fixture's end sees it go.
    EXPECT_EQ(nThreads + (OnWorker() ? 1 : 0), SimLiveThreads());

    // Either end may ask.
    pSource->Pin(0)->ClearOffers();
    OfferVideo(pSource->Pin(0), MEDIASUBTYPE_RGB24, 320, 240);
    // Asked through the input pin this time; the new type still comes from what the source offers.
    ASSERT_TRUE(Reconnect(pSink->Pin(0)));
    EXPECT_EQ(320, VideoWidth(pSink->Pin(0)->ConnectionType()));
    // Still one more thread than at the start, not two: the second reconnection uses the worker of
    // the first.
    EXPECT_EQ(nThreads + (OnWorker() ? 1 : 0), SimLiveThreads());
}

// On the worker, a reconnection that fails does so after the call has
// succeeded, and leaves both pins unconnected.
TEST_P(ReconnectTest, AFailureComesAfterTheCall)
{
    AddPair();
    TestFilter* pSource = m_pSource;
    TestFilter* pSink = m_pSink;
    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
    // Nothing the sink takes any more.
    pSource->Pin(0)->ClearOffers();
    OfferVideo(pSource->Pin(0), MEDIASUBTYPE_YUY2, 320, 240);
    if (OnWorker()) {
        // The helper insists on S_OK from the call itself, so this also proves that the failure
        // was not reported to the caller.
        ASSERT_TRUE(Reconnect(pSource->Pin(0)));
    } else {
        // On the caller's thread the failure is the answer of the call, so the helper, which takes
        // it for an error, cannot be used.
        EXPECT_TRUE(FAILED(m_pGraph->Reconnect(pSource->Pin(0))));
    }
    EXPECT_FALSE(pSource->Pin(0)->Connected());
    EXPECT_FALSE(pSink->Pin(0)->Connected());
}

INSTANTIATE_TEST_SUITE_P(Modes, ReconnectTest,
                         ::testing::Values(ReconnectCase{"OnWorker", SIM_RECONNECT_ON_WORKER},
                                           ReconnectCase{"OnCaller", SIM_RECONNECT_ON_CALLER}),
                         [](const ::testing::TestParamInfo<ReconnectCase>& info) {
                             // Names the tests after the mode instead of numbering them.
                             return std::string(info.param.name);
                         });

TEST_F(GraphTest, ConnectionsRefuseWhileRunning)
{
    TestFilter* pSource = NewSource("source");
    TestFilter* pSink = NewSink("sink");
    Add(pSource, L"Source");
    Add(pSink, L"Sink");
    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
    ASSERT_HR(S_OK, m_pControl->Run());
    // Agreeing on a type afresh means taking the connection apart, which pins allow only while
    // their filters are stopped.
    EXPECT_HR(VFW_E_NOT_STOPPED, m_pGraph->Reconnect(pSource->Pin(0)));
    // The sink is stopped to leave, but its running peer will not let go.
    EXPECT_HR(VFW_E_NOT_STOPPED, m_pGraph->RemoveFilter(pSink));
    IBaseFilter* pFound = nullptr;
    // The refused removal must leave the sink a full member, still to be found by its name.
    ASSERT_HR(S_OK, m_pGraph->FindFilterByName(L"Sink", &pFound));
    pFound->Release();
    EXPECT_HR(S_OK, m_pControl->Stop());
}

// --- states -------------------------------------------------------------------------

// source -> middle -> sink, added in an order unlike the stream's.
TEST_F(GraphTest, StateChangesGoDownstreamFirst)
{
    TestFilter* pSource = NewSource("source");
    TestFilter* pMiddle = NewFilter("middle");
    pMiddle->AddPin(L"In", PINDIR_INPUT)->Accept(MEDIATYPE_Video, GUID_NULL);
    OfferVideo(pMiddle->AddPin(L"Out", PINDIR_OUTPUT), MEDIASUBTYPE_RGB24, 320, 240);
    TestFilter* pSink = NewSink("sink");
    // Added as sink, source, middle. The expected order of sink, middle, source is neither this
    // one nor its reverse, so it can only come from the connections.
    Add(pSink, L"Sink");
    Add(pSource, L"Source");
    Add(pMiddle, L"Middle");
    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pMiddle->Pin(0)));
    ASSERT_HR(S_OK, m_pGraph->Connect(pMiddle->Pin(1), pSink->Pin(0)));
    // Drops what building the graph has logged, so the lists below hold the state changes and
    // nothing else.
    m_log.Clear();
    SimClearRecord();

    EXPECT_HR(S_OK, m_pControl->Run());
    // From stopped to running the graph passes through paused: every filter is paused before the
    // first one runs. Downstream goes first so that a filter is ready before its neighbour
    // upstream starts to deliver.
    EXPECT_EQ((std::vector<std::string>{"sink Pause", "middle Pause", "source Pause", "sink Run",
                                        "middle Run", "source Run"}),
              m_log.Entries());
    m_log.Clear();
    // The graph is running already, so no filter is called again.
    EXPECT_HR(S_OK, m_pControl->Run());
    EXPECT_TRUE(m_log.Entries().empty());

    EXPECT_HR(S_OK, m_pControl->Stop());
    // Running to stopped passes through paused as well, again with the sink first.
    EXPECT_EQ((std::vector<std::string>{"sink Pause", "middle Pause", "source Pause", "sink Stop",
                                        "middle Stop", "source Stop"}),
              m_log.Entries());
    m_log.Clear();
    EXPECT_HR(S_OK, m_pControl->Stop());
    EXPECT_TRUE(m_log.Entries().empty());

    // The platform's record is kept apart from m_log and shows the graph's own calls, not those of
    // the filters.
    std::string record = PlatformRecord();
    size_t run = record.find("FilterGraph Run ");
    size_t stop = record.find("FilterGraph Stop ");
    ASSERT_NE(std::string::npos, run) << record;
    ASSERT_NE(std::string::npos, stop) << record;
    EXPECT_LT(run, stop);
}

TEST_F(GraphTest, GetStateReportsTheGraphsState)
{
    TestFilter* pSource = NewSource("source");
    Add(pSource, L"Source");
    // No valid state, so the comparison below shows that the call has really written its answer.
    OAFilterState state = -1;
    EXPECT_HR(S_OK, m_pControl->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    ASSERT_HR(S_OK, m_pControl->Pause());
    EXPECT_HR(S_OK, m_pControl->GetState(0, &state));
    EXPECT_EQ(State_Paused, state);
    ASSERT_HR(S_OK, m_pControl->Run());
    FILTER_STATE filterState = State_Stopped;
    // IMediaFilter and IMediaControl have different types for the state, but both report the same
    // one state of the graph.
    EXPECT_HR(S_OK, m_pMediaFilter->GetState(0, &filterState));
    EXPECT_EQ(State_Running, filterState);
    EXPECT_EQ(State_Running, pSource->State());
    EXPECT_HR(S_OK, m_pControl->StopWhenReady());
    EXPECT_EQ(State_Stopped, pSource->State());
    EXPECT_HR(E_POINTER, m_pControl->GetState(0, nullptr));
}

struct StateCase {
    const char* name;
    // The first four fields are put into the two test filters: what each answers to Pause, and to
    // GetState while it is paused. The last three are what the graph should make of them.
    HRESULT hrSourcePause;
    HRESULT hrSourcePausedState;
    HRESULT hrSinkPause;
    HRESULT hrSinkPausedState;
    HRESULT hrPause;      // the graph's Pause from stopped
    HRESULT hrPausedState; // the graph's GetState while paused
    HRESULT hrRun;        // the graph's Run from stopped
};

// Runs the same steps for each StateCase, on the plain graph fixture.
class GraphStateTest : public GraphTest, public ::testing::WithParamInterface<StateCase> {};

// A live source cannot cue while paused; a renderer waiting for its first
// sample has not finished pausing; a failing filter fails the change.
TEST_P(GraphStateTest, PauseAndRunAnswerWhatTheFiltersSay)
{
    const StateCase& c = GetParam();
    TestFilter* pSource = NewSource("source");
    TestFilter* pSink = NewSink("sink");
    // Set before the graph is asked to pause, since the filters give these answers during the
    // change.
    pSource->m_hrPause = c.hrSourcePause;
    pSource->m_hrPausedState = c.hrSourcePausedState;
    pSink->m_hrPause = c.hrSinkPause;
    pSink->m_hrPausedState = c.hrSinkPausedState;
    Add(pSource, L"Source");
    Add(pSink, L"Sink");
    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));

    EXPECT_HR(c.hrPause, m_pControl->Pause());
    OAFilterState state = -1;
    EXPECT_HR(c.hrPausedState, m_pControl->GetState(0, &state));
    // Holds for the failing case too: Pause answers E_FAIL, yet the graph reports itself as paused
    // and needs the Stop below before it can start afresh.
    EXPECT_EQ(State_Paused, state);
    EXPECT_HR(S_OK, m_pControl->Stop());

    // Starts from stopped, so the filters are paused again on the way and their answers to Pause
    // count for the result of Run.
    EXPECT_HR(c.hrRun, m_pControl->Run());
    // After a failed Run no particular state is expected; the Stop below is still required to
    // succeed.
    if (SUCCEEDED(c.hrRun)) {
        EXPECT_HR(S_OK, m_pControl->GetState(0, &state));
        EXPECT_EQ(State_Running, state);
    }
    EXPECT_HR(S_OK, m_pControl->Stop());
}

// Shows how the answers combine. For LiveSource the sink says S_FALSE and the source
// VFW_S_CANT_CUE: the graph passes on the latter for Pause but answers S_OK to Run. For
// RendererWaiting, where nothing says VFW_S_CANT_CUE, the sink's S_FALSE reaches the caller of
// both. A failure from one filter outweighs the other's S_OK.
INSTANTIATE_TEST_SUITE_P(
    Filters, GraphStateTest,
    ::testing::Values(
        StateCase{"Ready", S_OK, S_OK, S_OK, S_OK, S_OK, S_OK, S_OK},
        StateCase{"LiveSource", VFW_S_CANT_CUE, VFW_S_CANT_CUE, S_FALSE,
                  VFW_S_STATE_INTERMEDIATE, VFW_S_CANT_CUE, VFW_S_CANT_CUE, S_OK},
        StateCase{"RendererWaiting", S_OK, S_OK, S_FALSE, VFW_S_STATE_INTERMEDIATE, S_FALSE,
                  VFW_S_STATE_INTERMEDIATE, S_FALSE},
        StateCase{"SinkFails", S_OK, S_OK, E_FAIL, S_OK, E_FAIL, S_OK, E_FAIL}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// --- clock ------------------------------------------------------------------------------

TEST_F(GraphTest, AFilterThatIsAClockBecomesEveryFiltersClock)
{
    TestFilter* pSink = NewSink("sink");
    TestFilter* pSource = NewSource("source");
    // Before the filter joins, so that the graph can find the clock when it chooses one.
    pSource->ExposeClock(0);
    Add(pSink, L"Sink");
    Add(pSource, L"Source");
    // Compared again after the pause: an unchanged count shows that no system clock was created
    // beside the filter's own.
    LONG nClocks = SimLiveObjects("ReferenceClock");

    ASSERT_HR(S_OK, m_pControl->Pause());
    IReferenceClock* pExpected = static_cast<IReferenceClock*>(pSource);
    EXPECT_EQ(pExpected, pSource->SyncSource());
    EXPECT_EQ(pExpected, pSink->SyncSource());
    IReferenceClock* pClock = nullptr;
    ASSERT_HR(S_OK, m_pMediaFilter->GetSyncSource(&pClock));
    EXPECT_EQ(pExpected, pClock);
    pClock->Release();
    EXPECT_EQ(nClocks, SimLiveObjects("ReferenceClock"));
    ASSERT_HR(S_OK, m_pControl->Stop());

    // Once the clock's filter leaves, the next pause chooses again.
    ASSERT_HR(S_OK, m_pGraph->RemoveFilter(pSource));
    // The clock was part of the filter that left, so the graph takes it from the remaining filters
    // at once and does not wait for the next state change.
    EXPECT_EQ(nullptr, pSink->SyncSource());
    ASSERT_HR(S_OK, m_pControl->Pause());
    EXPECT_NE(nullptr, pSink->SyncSource());
    // A clock is there again, and it is not the one of the filter that was removed.
    EXPECT_NE(pExpected, pSink->SyncSource());
    EXPECT_HR(S_OK, m_pControl->Stop());
}

TEST_F(GraphTest, WithoutAClockFilterTheSystemClockServesEveryFilter)
{
    TestFilter* pSource = NewSource("source");
    TestFilter* pSink = NewSink("sink");
    Add(pSource, L"Source");
    Add(pSink, L"Sink");
    LONG nClocks = SimLiveObjects("ReferenceClock");
    // Joining alone gives a filter no clock; the graph chooses one at the first change out of
    // stopped.
    EXPECT_EQ(nullptr, pSource->SyncSource());

    ASSERT_HR(S_OK, m_pControl->Run());
    // Exactly one more: the filters share a single clock object, without which their start times
    // could not be compared.
    EXPECT_EQ(nClocks + 1, SimLiveObjects("ReferenceClock"));
    ASSERT_NE(nullptr, pSource->SyncSource());
    EXPECT_EQ(pSource->SyncSource(), pSink->SyncSource());

    // A filter added later is given the same clock.
    TestFilter* pLate = NewSink("late");
    EXPECT_HR(S_OK, m_pControl->Stop());
    Add(pLate, L"Late");
    // Given on joining, without another pause or run. It also shows that Stop does not make the
    // graph drop its clock.
    EXPECT_EQ(pSource->SyncSource(), pLate->SyncSource());
}

TEST_F(GraphTest, ANullSyncSourceRunsWithoutAClock)
{
    TestFilter* pSource = NewSource("source");
    Add(pSource, L"Source");
    LONG nClocks = SimLiveObjects("ReferenceClock");
    // Setting null is a choice, unlike setting nothing: the graph must not create the system clock
    // on the next run.
    ASSERT_HR(S_OK, m_pMediaFilter->SetSyncSource(nullptr));
    ASSERT_HR(S_OK, m_pControl->Run());
    EXPECT_EQ(nullptr, pSource->SyncSource());
    // Without a clock there is no present time to add a delay to, so the start time is zero.
    EXPECT_EQ(0, pSource->RunStart());
    EXPECT_EQ(nClocks, SimLiveObjects("ReferenceClock"));
    EXPECT_HR(S_OK, m_pControl->Stop());
}

TEST_F(GraphTest, TheStreamStartsShortlyAfterTheClocksPresentTime)
{
    TestFilter* pSource = NewSource("source");
    TestFilter* pSink = NewSink("sink");
    Add(pSource, L"Source");
    Add(pSink, L"Sink");
    // This clock stands still until the test moves it, so the start times can be worked out
    // exactly.
    IReferenceClock* pClock = SimCreateManualClock(50 * kSecond);
    ASSERT_HR(S_OK, m_pMediaFilter->SetSyncSource(pClock));

    ASSERT_HR(S_OK, m_pControl->Run());
    REFERENCE_TIME tFirstStart = pSource->RunStart();
    EXPECT_GT(tFirstStart, 50 * kSecond);
    // Later than the present time, so that the filters have a moment to get going, but by no more
    // than a tenth of a second.
    EXPECT_LE(tFirstStart, 50 * kSecond + kSecond / 10);
    EXPECT_EQ(tFirstStart, pSink->RunStart());

    // Paused two seconds in, resumed at sixty: the stream goes on from
    // where it stood, after the same short delay.
    SimManualClockSet(pClock, 52 * kSecond);
    ASSERT_HR(S_OK, m_pControl->Pause());
    SimManualClockSet(pClock, 60 * kSecond);
    ASSERT_HR(S_OK, m_pControl->Run());
    // Let d be the delay, so the first start is 50 s + d and 2 s - d have been played at the
    // pause. The resumed start must then be 60 s + d less what was played, that is 58 s + 2d. With
    // a delay of 10 ms this would be 58.02 s.
    REFERENCE_TIME tPlayed = 52 * kSecond - tFirstStart;
    EXPECT_EQ(tFirstStart - 50 * kSecond, pSource->RunStart() + tPlayed - 60 * kSecond);

    // After a stop the stream starts from the beginning again.
    ASSERT_HR(S_OK, m_pControl->Stop());
    SimManualClockSet(pClock, 70 * kSecond);
    ASSERT_HR(S_OK, m_pControl->Run());
    // Only the delay is left between the clock and the start: Stop has discarded the time played,
    // which a pause keeps.
    EXPECT_EQ(tFirstStart - 50 * kSecond, pSource->RunStart() - 70 * kSecond);

    // A start time given to the graph itself goes to every filter.
    ASSERT_HR(S_OK, m_pControl->Pause());
    // Run on IMediaFilter takes the start time as an argument and passes it on unchanged, with no
    // delay added, unlike Run on IMediaControl.
    ASSERT_HR(S_OK, m_pMediaFilter->Run(90 * kSecond));
    EXPECT_EQ(90 * kSecond, pSink->RunStart());
    ASSERT_HR(S_OK, m_pControl->Stop());
    // The graph and its filters hold references on the clock. Letting the graph go first makes the
    // test's reference the last one, so the zero below proves that they were given back.
    ReleaseGraph();
    EXPECT_EQ(0u, pClock->Release());
}

// --- interfaces and events ------------------------------------------------------------

TEST_F(GraphTest, MediaControlQueryHonoursAnInjectedFailure)
{
    SimInjectFailure("IGraphBuilder::QueryInterface(IMediaControl)", E_NOINTERFACE, 0, 1);
    // Not null on purpose, so that the check shows the failed query has cleared it.
    IMediaControl* pControl = reinterpret_cast<IMediaControl*>(1);
    EXPECT_HR(E_NOINTERFACE,
              m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)));
    EXPECT_EQ(nullptr, pControl);
    ASSERT_HR(S_OK, m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)));
    // The very pointer the fixture was given: repeated queries do not create separate control
    // objects.
    EXPECT_EQ(m_pControl, pControl);
    pControl->Release();

    UINT nCount = 0;
    EXPECT_HR(E_NOTIMPL, m_pControl->GetTypeInfoCount(&nCount));
    EXPECT_HR(E_NOTIMPL, m_pControl->RenderFile(nullptr));
    EXPECT_HR(E_NOTIMPL, m_pGraph->RenderFile(L"clip.avi", nullptr));
    IUnknown* pUnknown = nullptr;
    // An interface the graph does not have; the query fails and again leaves null behind.
    EXPECT_HR(E_NOINTERFACE, m_pGraph->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pUnknown)));
    EXPECT_EQ(nullptr, pUnknown);
}

TEST_F(GraphTest, EndOfStreamIsPassedOnOnceEveryRendererHasSentIt)
{
    TestFilter* pFirst = NewSink("first");
    TestFilter* pSecond = NewSink("second");
    // Marks the filter as one whose end of stream the graph has to wait for. Two of them are
    // needed to see the first report held back.
    pFirst->SetRenderer();
    pSecond->SetRenderer();
    Add(pFirst, L"First");
    Add(pSecond, L"Second");
    IMediaEventSink* pSink = nullptr;
    ASSERT_HR(S_OK, m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink)));
    ASSERT_HR(S_OK, m_pControl->Run());
    // Run leaves entries of its own, and the counts below are meant for events only.
    SimClearRecord();

    // One of two renderers is done, so the event is kept inside the graph. The second report
    // releases a single EC_COMPLETE, not two.
    EXPECT_HR(S_OK, pSink->Notify(EC_COMPLETE, S_OK, 0));
    EXPECT_EQ(0, RecordEntries("FilterGraph event "));
    EXPECT_HR(S_OK, pSink->Notify(EC_COMPLETE, S_OK, 0));
    // The code 0x1 is EC_COMPLETE, followed by its two parameters, both zero.
    EXPECT_EQ(1, RecordEntries(" 0x1 0 0"));
    // Other events do not wait for anyone: a single report goes through at once and makes the
    // total two.
    EXPECT_HR(S_OK, pSink->Notify(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0));
    EXPECT_EQ(2, RecordEntries("FilterGraph event "));
    pSink->Release();
    EXPECT_HR(S_OK, m_pControl->Stop());
}

// The application's queue: each event the graph passes on, oldest first,
// read without waiting or with a bounded wait; E_ABORT once none came in
// time ("IMediaEvent::GetEvent").
TEST_F(GraphTest, TheApplicationReadsThePassedOnEventsInTheirOrder)
{
    TestFilter* pSinkFilter = NewSink("sink");
    pSinkFilter->SetRenderer();
    Add(pSinkFilter, L"Sink");
    IMediaEventSink* pSink = nullptr;
    IMediaEvent* pEvents = nullptr;
    ASSERT_HR(S_OK, m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink)));
    ASSERT_HR(S_OK, m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvents)));
    ASSERT_HR(S_OK, m_pControl->Run());
    LONG lCode = -1;
    LONG_PTR lParam1 = -1, lParam2 = -1;
    // A timeout of zero does not wait, so an empty queue answers at once.
    EXPECT_HR(E_ABORT, pEvents->GetEvent(&lCode, &lParam1, &lParam2, 0));

    EXPECT_HR(S_OK, pSink->Notify(EC_DEVICE_LOST, 1234, 0));
    // With one renderer in the graph this single report is enough for the event to be passed on.
    EXPECT_HR(S_OK, pSink->Notify(EC_COMPLETE, S_OK, 0));
    const struct {
        LONG lCode;
        LONG_PTR lParam1;
    } kExpected[] = {{EC_DEVICE_LOST, 1234}, {EC_COMPLETE, S_OK}};
    for (const auto& expected : kExpected) {
        ASSERT_HR(S_OK, pEvents->GetEvent(&lCode, &lParam1, &lParam2, 0));
        EXPECT_EQ(expected.lCode, lCode);
        EXPECT_EQ(expected.lParam1, lParam1);
        EXPECT_EQ(0, lParam2);
        // The platform asks for this after each GetEvent, as the parameters of some events own
        // memory.
        EXPECT_HR(S_OK, pEvents->FreeEventParams(lCode, lParam1, lParam2));
    }
    EXPECT_HR(E_ABORT, pEvents->GetEvent(&lCode, &lParam1, &lParam2, 0));
    EXPECT_HR(E_POINTER, pEvents->GetEvent(nullptr, &lParam1, &lParam2, 0));

    // A waiting reader gets an event sent meanwhile from another thread.
    std::thread sender([pSink] { pSink->Notify(EC_DEVICE_LOST, 5678, 1); });
    // An EXPECT and not an ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which ends the whole program. The timeout keeps a lost event from blocking for ever.
    EXPECT_HR(S_OK, pEvents->GetEvent(&lCode, &lParam1, &lParam2, 10000));
    sender.join();
    EXPECT_EQ(EC_DEVICE_LOST, lCode);
    EXPECT_EQ(1, lParam2);

    // Only after the join, as the sender uses pSink until then. Both interfaces belong to the
    // graph and would keep it alive past the fixture's release.
    pEvents->Release();
    pSink->Release();
    EXPECT_HR(S_OK, m_pControl->Stop());
}

// --- lifetime ---------------------------------------------------------------------------

TEST_F(GraphTest, TheLastReleaseStopsDisconnectsAndLetsGoOfEveryFilter)
{
    TestFilter* pSource = NewSource("source");
    TestFilter* pSink = NewSink("sink");
    Add(pSource, L"Source");
    Add(pSink, L"Sink");
    ASSERT_HR(S_OK, m_pGraph->Connect(pSource->Pin(0), pSink->Pin(0)));
    // The graph is left running, so its last release has to do the stopping itself.
    ASSERT_HR(S_OK, m_pControl->Run());
    m_log.Clear();
    SimClearRecord();

    ReleaseGraph();
    std::vector<std::string> entries = m_log.Entries();
    // An entry that was not logged gets the position past the end. An absent Stop therefore fails
    // its comparison by itself, but an absent Leave would look like a late one, which is why the
    // sink's Leave is also checked against the end.
    auto position = [&entries](const std::string& entry) {
        for (size_t n = 0; n < entries.size(); ++n) {
            if (entries[n] == entry) {
                return n;
            }
        }
        return entries.size();
    };
    // Filters must have stopped before they leave, since a running one might still call into the
    // graph that is being destroyed.
    EXPECT_LT(position("sink Stop"), position("source Stop"));
    EXPECT_LT(position("source Stop"), position("source Leave"));
    EXPECT_LT(position("sink Stop"), position("sink Leave"));
    EXPECT_NE(entries.size(), position("sink Leave"));
    EXPECT_EQ(1u, pSource->RefCount());
    EXPECT_EQ(1u, pSink->RefCount());
    EXPECT_FALSE(pSource->Pin(0)->Connected());
    EXPECT_FALSE(pSink->Pin(0)->Connected());
    EXPECT_EQ(nullptr, pSource->Graph());
    // The clock is taken back too; a filter that kept it would hold an object beyond the life of
    // the graph that chose it.
    EXPECT_EQ(nullptr, pSink->SyncSource());

    std::string record = PlatformRecord();
    size_t stop = record.find("FilterGraph Stop ");
    size_t destroyed = record.find("FilterGraph destroyed ");
    ASSERT_NE(std::string::npos, stop) << record;
    ASSERT_NE(std::string::npos, destroyed) << record;
    // The stop belongs to the teardown itself and has to come before the graph is recorded as
    // gone.
    EXPECT_LT(stop, destroyed);
    EXPECT_EQ(0, SimLiveObjects("FilterGraph"));
}

} // namespace
