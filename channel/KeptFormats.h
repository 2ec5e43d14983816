// The device's media types a capture may ask for later, each with the
// frame times its capabilities allow, and the choice among those of one
// size for a frame rate.
#pragma once

#include "platform.h"

class KeptFormats {
public:
    KeptFormats();
    ~KeptFormats();

    KeptFormats(const KeptFormats&) = delete;
    KeptFormats& operator=(const KeptFormats&) = delete;

    // Keeps every usable type of the pin's stream capabilities, asking for
    // no index past their count; false when the pin has none to give.
    bool KeepCapabilities(IAMStreamConfig* pConfig);
    // Keeps a type from a media-type enumerator, whose rates nobody tells;
    // takes it over, and frees it when it is of no use.
    void KeepEnumerated(AM_MEDIA_TYPE* pmt);
    void Clear();

    // A new copy of the kept type of that size (and of `pSubtype`, unless
    // null) that serves `fps` best, set to run at its frame time where the
    // type allows it and else as close as it allows; `fps` 0 asks for no
    // rate and keeps the type's own. Null when no such type is kept (or no
    // memory). The caller frees it with DeleteMediaType.
    AM_MEDIA_TYPE* Choose(LONG width, LONG height, double fps, const GUID* pSubtype) const;
    // The frame time nearest `tAsked` that a kept type of `mt`'s size and
    // subtype allows: `tAsked` itself where one reaches it, where their
    // rates are unknown, or where none is kept. For a connection whose type
    // tells no frame time.
    REFERENCE_TIME ReachableFrameTime(const AM_MEDIA_TYPE& mt, REFERENCE_TIME tAsked) const;

    // A rate a device can have: above zero, and with a frame time of
    // 10,000,000 / fps that is at least one unit of 100 ns once truncated
    // and fits a REFERENCE_TIME.
    static bool IsUsableFrameRate(double fps);
    // The frame time of `fps`, in 100 ns units, as the device is asked for it.
    static REFERENCE_TIME FrameTime(double fps);

private:
    // How well a type serves the sink, best first: a 24-bit type, as the
    // sink takes it; the uncompressed formats of webcams, which a converter
    // of the platform turns into RGB24; motion JPEG, which needs a decoder
    // (its header says 24 bits too, but it is no 24-bit image).
    enum Rank { kNotKept = 0, kCompressed = 1, kUncompressed = 2, kTwentyFourBit = 3 };
    struct Entry {
        AM_MEDIA_TYPE* pmt;
        Rank rank;
        // The frame times the type runs at; 0 where nobody said.
        REFERENCE_TIME tFastest;
        REFERENCE_TIME tSlowest;
    };

    static Rank RankOf(const AM_MEDIA_TYPE& mt);
    static bool Reaches(const Entry& entry, REFERENCE_TIME tFrame);
    // `tFrame` bounded to the frame times the entry allows.
    static REFERENCE_TIME Bound(const Entry& entry, REFERENCE_TIME tFrame);
    void Keep(AM_MEDIA_TYPE* pmt, REFERENCE_TIME tFastest, REFERENCE_TIME tSlowest);
    // Of the types of that size (and subtype), the one to ask for at
    // `tFrame` (0: any).
    const Entry* Find(LONG width, LONG height, const GUID* pSubtype, REFERENCE_TIME tFrame) const;

    // A webcam lists a few dozen; what lies beyond is not kept.
    static const int kMaxEntries = 64;
    Entry m_aEntries[kMaxEntries];
    int m_nEntries;
};
