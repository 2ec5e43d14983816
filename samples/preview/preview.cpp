// preview: a live camera preview in a window, with plain GDI.
//
// Lists the cameras in a drop-down list, shows the chosen camera's picture
// as it arrives, switches between the camera's modes (each size in each
// subtype it lists) and between a few frame rates, shows the rate at which
// frames are received, and has a slider beside the picture for each control
// the camera offers.
//
// Frames arrive on the capture's streaming thread. The callback copies the
// frame into a mailbox and tells the window; the window takes the latest
// frame and paints it. Nothing but the copy happens on the streaming thread,
// so the capture is never held up by painting.
//
// For unattended runs (tests, demos), options drive the same controls a user
// would:
//   --device N         open the camera at position N (default: the first)
//   --size WxH         start at this size (one the camera lists)
//   --fps N            start at this rate
//   --frames N         after N frames were shown ...
//   --then-size WxH    ... choose this size,
//   --then-fps N       and this rate,
//   --then-control C=V and move control C (a DSCAPTURE_CONTROL) to V on its
//                      slider, and after N more frames (and two
//                      measurements of the rate at the new one) ...
//   --snapshot F.bmp   ... stop, and save the frame on screen to F.bmp,
//   --report F.txt     and describe the window in F.txt
//   --quit-file F      close once the file F exists
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "ControlSliders.h"
#include "dscapture.h"

namespace {

const int kMargin = 8;
const int kStripHeight = 40;       // the controls above the picture
const int kPictureWidth = 640;     // frames up to 640 x 480 are shown as they are,
const int kPictureHeight = 480;    // larger ones scaled down to fit
const int kPanelWidth = 340;       // the control sliders right of the picture
const int kModeListWidth = 170;
const UINT WM_APP_FRAME = WM_APP + 1;
const UINT_PTR kRateTimer = 1;
const UINT_PTR kQuitTimer = 2;
const DWORD kGiveUpAfter = 60000;  // an unattended run ends in any case

enum ControlId { ID_CAMERA_LIST = 101, ID_SIZE_LIST, ID_RATE_LIST, ID_STATUS_TEXT };

// The two sizes every capture can be asked for, where a camera lists no
// modes of its own; the library chooses the subtype.
const DSCAPTURE_MODE kFallbackModes[] = {{320, 240, DSCAPTURE_SUBTYPE_OTHER, 24, 0.0, 0.0},
                                         {640, 480, DSCAPTURE_SUBTYPE_OTHER, 24, 0.0, 0.0}};
const int kRates[] = {30, 15, 10, 5};

// "YUY2", "MJPG", "RGB24"; empty where the library chooses.
std::wstring SubtypeLabel(uint32_t subtype)
{
    if (subtype == DSCAPTURE_SUBTYPE_OTHER) {
        return L"";
    }
    if (subtype == DSCAPTURE_SUBTYPE_RGB24) {
        return L"RGB24";
    }
    std::wstring label;
    for (int shift = 0; shift < 32; shift += 8) {
        const wchar_t c = wchar_t((subtype >> shift) & 0xFF);
        label.push_back(c >= L' ' && c <= L'~' ? c : L'?');
    }
    return label;
}

int RowBytes(int width)
{
    return (width * 3 + 3) & ~3;
}

// The hand-over from the streaming thread to the window: the latest frame
// and whether the window was told about it already.
class FrameMailbox {
public:
    FrameMailbox() { InitializeCriticalSection(&m_cs); }
    ~FrameMailbox() { DeleteCriticalSection(&m_cs); }
    FrameMailbox(const FrameMailbox&) = delete;
    FrameMailbox& operator=(const FrameMailbox&) = delete;

    // On the streaming thread: keeps a copy. Answers true when the window
    // is to be told, which happens once for any number of frames it has
    // not taken yet.
    bool Put(const unsigned char* pixels, int width, int height)
    {
        const size_t bytes = size_t(RowBytes(width)) * height;
        EnterCriticalSection(&m_cs);
        m_pixels.assign(pixels, pixels + bytes);
        m_width = width;
        m_height = height;
        m_received++;
        const bool notify = !m_fPending;
        m_fPending = true;
        LeaveCriticalSection(&m_cs);
        return notify;
    }

    // On the window's thread: moves the latest frame out; false when no
    // frame came since the last call.
    bool Take(std::vector<unsigned char>* pPixels, int* pWidth, int* pHeight)
    {
        EnterCriticalSection(&m_cs);
        const bool fNew = m_fPending;
        if (fNew) {
            pPixels->swap(m_pixels);
            *pWidth = m_width;
            *pHeight = m_height;
            m_fPending = false;
        }
        LeaveCriticalSection(&m_cs);
        return fNew;
    }

    LONG Received()
    {
        EnterCriticalSection(&m_cs);
        const LONG received = m_received;
        LeaveCriticalSection(&m_cs);
        return received;
    }

private:
    CRITICAL_SECTION m_cs;
    std::vector<unsigned char> m_pixels;
    int m_width = 0;
    int m_height = 0;
    LONG m_received = 0;
    bool m_fPending = false;
};

struct Options {
    int device = -1;
    int width = 320; // the size to start at
    int height = 240;
    int rate = 0;   // index into kRates
    int frames = 0; // 0: no unattended run
    int thenWidth = 0; // 0: no size change
    int thenHeight = 0;
    int thenRate = -1;
    int thenControl = -1; // a DSCAPTURE_CONTROL
    int thenValue = 0;
    std::wstring snapshot;
    std::wstring report;
    std::wstring quitFile;
};

// The library calls back with plain values (a 32-bit context cannot hold a
// pointer on 64-bit Windows), so the one window and its mailbox are globals.
FrameMailbox g_mailbox;
HWND g_hwnd = nullptr;

void DSCAPTURE_CALL OnFrame(unsigned char* pixels, int32_t, int32_t width, int32_t height,
                            int32_t, int32_t, int32_t)
{
    if (pixels && width > 0 && height > 0 && g_mailbox.Put(pixels, width, height)) {
        PostMessageW(g_hwnd, WM_APP_FRAME, 0, 0);
    }
}

class PreviewWindow {
public:
    explicit PreviewWindow(const Options& options)
        : m_options(options),
          m_sliders(2 * kMargin + kPictureWidth, kStripHeight, kPanelWidth - kMargin)
    {
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* pThis = reinterpret_cast<PreviewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == WM_NCCREATE) {
            pThis = static_cast<PreviewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pThis));
        }
        return pThis ? pThis->Handle(hwnd, message, wParam, lParam)
                     : DefWindowProcW(hwnd, message, wParam, lParam);
    }

    int ExitCode() const { return m_exitCode; }

private:
    LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_CREATE:
            g_hwnd = hwnd;
            m_hwnd = hwnd;
            m_start = GetTickCount();
            CreateControls();
            ListCameras();
            SetTimer(hwnd, kRateTimer, 1000, nullptr);
            if (m_options.frames > 0) {
                SetTimer(hwnd, kQuitTimer, 100, nullptr);
            }
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                OnChoice(LOWORD(wParam));
            } else {
                m_sliders.OnCommand(LOWORD(wParam), HIWORD(wParam));
            }
            return 0;
        case WM_HSCROLL:
            m_sliders.OnScroll(reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_APP_FRAME:
            OnFrameArrived();
            return 0;
        case WM_TIMER:
            if (wParam == kRateTimer) {
                MeasureRate();
                ShowStatus();
            } else {
                CheckUnattendedEnd();
            }
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_DESTROY:
            // No callback comes after this returns, so the window may go.
            CloseCamera();
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }

    HWND AddCombo(int id, int x, int width)
    {
        return CreateWindowW(L"COMBOBOX", nullptr,
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x,
                             kMargin, width, 200, m_hwnd, reinterpret_cast<HMENU>(INT_PTR(id)),
                             nullptr, nullptr);
    }

    void CreateControls()
    {
        const int rateLeft = kMargin + 198 + kModeListWidth;
        m_hCamera = AddCombo(ID_CAMERA_LIST, kMargin, 190);
        m_hSize = AddCombo(ID_SIZE_LIST, kMargin + 198, kModeListWidth);
        m_hRate = AddCombo(ID_RATE_LIST, rateLeft, 70);
        m_hStatus = CreateWindowW(L"STATIC", L"no camera", WS_CHILD | WS_VISIBLE, rateLeft + 78,
                                  kMargin + 4, kPictureWidth + kMargin - rateLeft - 78, 20, m_hwnd,
                                  reinterpret_cast<HMENU>(INT_PTR(ID_STATUS_TEXT)), nullptr, nullptr);
        for (int rate : kRates) {
            wchar_t label[16];
            swprintf(label, 16, L"%d fps", rate);
            SendMessageW(m_hRate, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
        }
        SendMessageW(m_hRate, CB_SETCURSEL, m_options.rate, 0);
    }

    // The mode menu: every mode the camera lists, each size in each of its
    // subtypes, or the two sizes any capture takes where it lists none. The
    // first of the size asked for is chosen, else the first of all.
    void ListModes(int index, int width, int height)
    {
        m_modes.clear();
        int32_t count = 0;
        if (_GetModeCount(index, &count) == DSCAPTURE_OK && count > 0) {
            m_modes.resize(size_t(count));
            if (_GetModes(index, m_modes.data(), count, &count) != DSCAPTURE_OK) {
                count = 0;
            }
            m_modes.resize(size_t(count));
        }
        if (m_modes.empty()) {
            m_modes.assign(std::begin(kFallbackModes), std::end(kFallbackModes));
        }
        SendMessageW(m_hSize, CB_RESETCONTENT, 0, 0);
        for (const DSCAPTURE_MODE& mode : m_modes) {
            wchar_t label[48];
            swprintf(label, 48, L"%d x %d %ls", mode.width, mode.height,
                     SubtypeLabel(mode.subtype).c_str());
            SendMessageW(m_hSize, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
        }
        SendMessageW(m_hSize, CB_SETCURSEL, 0, 0);
        SelectSize(width, height);
    }

    // Chooses the first mode of that size; false when the camera has none.
    bool SelectSize(int width, int height)
    {
        for (size_t i = 0; i < m_modes.size(); i++) {
            if (m_modes[i].width == width && m_modes[i].height == height) {
                SendMessageW(m_hSize, CB_SETCURSEL, WPARAM(i), 0);
                return true;
            }
        }
        return false;
    }

    // The count skips devices without a readable name while positions do
    // not, so the walk goes on until every counted camera was found.
    void ListCameras()
    {
        const int32_t count = _GetCaptureCount();
        int choice = -1;
        for (int32_t index = 0, found = 0; found < count && index < DSCAPTURE_SLOTS; index++) {
            wchar_t* name = _GetCaptureName(index);
            if (!name) {
                continue;
            }
            found++;
            const LRESULT item = SendMessageW(m_hCamera, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
            SendMessageW(m_hCamera, CB_SETITEMDATA, item, index);
            SysFreeString(name);
            if (choice < 0 || index == m_options.device) {
                choice = int(item);
            }
        }
        if (choice >= 0) {
            SendMessageW(m_hCamera, CB_SETCURSEL, choice, 0);
            OpenCamera(int(SendMessageW(m_hCamera, CB_GETITEMDATA, choice, 0)));
        }
    }

    void OnChoice(int id)
    {
        if (id == ID_CAMERA_LIST) {
            const LRESULT item = SendMessageW(m_hCamera, CB_GETCURSEL, 0, 0);
            if (item != CB_ERR) {
                OpenCamera(int(SendMessageW(m_hCamera, CB_GETITEMDATA, item, 0)));
            }
        } else if ((id == ID_SIZE_LIST || id == ID_RATE_LIST) && m_device >= 0) {
            // Most cameras take a new format only while stopped.
            _StopCapture(m_device);
            ApplyFormat(id == ID_SIZE_LIST);
            _StartCapture(m_device);
        }
    }

    void OpenCamera(int index)
    {
        CloseCamera();
        if (!_CreateCapture(OnFrame, 0, index, 0)) {
            SetWindowTextW(m_hStatus, L"the camera could not be opened");
            return;
        }
        m_device = index;
        ListModes(index, m_options.width, m_options.height);
        ApplyFormat(true);
        m_sliders.ShowFor(m_hwnd, m_device);
        _StartCapture(m_device);
    }

    void CloseCamera()
    {
        if (m_device >= 0) {
            m_sliders.ShowFor(m_hwnd, -1);
            _ClearCapture(m_device);
            m_device = -1;
        }
    }

    // The mode request carries the rate too; a rate change alone keeps the
    // mode. A mode the camera refuses leaves the capture as it was.
    void ApplyFormat(bool fMode)
    {
        const LRESULT choice = SendMessageW(m_hSize, CB_GETCURSEL, 0, 0);
        if (m_device < 0 || choice < 0 || size_t(choice) >= m_modes.size()) {
            return;
        }
        const int rate = kRates[SendMessageW(m_hRate, CB_GETCURSEL, 0, 0)];
        if (fMode) {
            const DSCAPTURE_MODE& mode = m_modes[size_t(choice)];
            _SetCaptureMode(m_device, mode.width, mode.height, rate, mode.subtype);
        } else {
            _SetFrameRate(m_device, rate);
        }
    }

    void OnFrameArrived()
    {
        if (m_fFrozen || !g_mailbox.Take(&m_shown, &m_shownWidth, &m_shownHeight)) {
            return;
        }
        RECT picture = {kMargin, kStripHeight, kMargin + kPictureWidth, kStripHeight + kPictureHeight};
        InvalidateRect(m_hwnd, &picture, FALSE);
        UpdateWindow(m_hwnd);
        m_framesShown++;
        for (int size = 0; size < 2; size++) {
            if (kFallbackModes[size].width == m_shownWidth &&
                kFallbackModes[size].height == m_shownHeight) {
                m_sizesSeen |= 1 << size;
            }
        }
        StepUnattended();
    }

    // The rate over the last second, from the frames the mailbox received.
    void MeasureRate()
    {
        const DWORD now = GetTickCount();
        const LONG received = g_mailbox.Received();
        if (m_lastRateTick != 0 && now > m_lastRateTick) {
            m_rate = (received - m_lastReceived) * 1000.0 / (now - m_lastRateTick);
            m_ratesMeasured++;
        }
        m_lastRateTick = now;
        m_lastReceived = received;
    }

    void ShowStatus()
    {
        wchar_t text[64];
        swprintf(text, 64, L"%.1f fps received, %d x %d", m_rate, m_shownWidth, m_shownHeight);
        SetWindowTextW(m_hStatus, text);
    }

    void Paint()
    {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(m_hwnd, &ps);
        RECT picture = {kMargin, kStripHeight, kMargin + kPictureWidth, kStripHeight + kPictureHeight};
        if (!m_shown.empty()) {
            // Rows bottom-up, as the camera delivers them: a positive height.
            BITMAPINFO info = {};
            info.bmiHeader.biSize = sizeof(info.bmiHeader);
            info.bmiHeader.biWidth = m_shownWidth;
            info.bmiHeader.biHeight = m_shownHeight;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 24;
            info.bmiHeader.biCompression = BI_RGB;
            int width = m_shownWidth;
            int height = m_shownHeight;
            if (width <= kPictureWidth && height <= kPictureHeight) {
                SetDIBitsToDevice(hdc, picture.left, picture.top, width, height, 0, 0, 0, height,
                                  m_shown.data(), &info, DIB_RGB_COLORS);
            } else {
                // An HD frame fits the picture area whole, its shape kept.
                const double scale = (std::min)(double(kPictureWidth) / width,
                                              double(kPictureHeight) / height);
                width = int(width * scale);
                height = int(height * scale);
                SetStretchBltMode(hdc, HALFTONE);
                StretchDIBits(hdc, picture.left, picture.top, width, height, 0, 0, m_shownWidth,
                              m_shownHeight, m_shown.data(), &info, DIB_RGB_COLORS, SRCCOPY);
            }
            ExcludeClipRect(hdc, picture.left, picture.top, picture.left + width,
                            picture.top + height);
        }
        FillRect(hdc, &picture, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
        EndPaint(m_hwnd, &ps);
    }

    // The unattended run: switch the size after the first frames, freeze
    // after the next ones.
    void StepUnattended()
    {
        if (m_options.frames <= 0 || m_framesShown < m_options.frames) {
            return;
        }
        const bool fSwitch =
            m_options.thenWidth > 0 || m_options.thenRate >= 0 || m_options.thenControl >= 0;
        if (fSwitch && !m_fSwitched) {
            m_fSwitched = true;
            if (m_options.thenWidth > 0 && SelectSize(m_options.thenWidth, m_options.thenHeight)) {
                OnChoice(ID_SIZE_LIST);
            }
            if (m_options.thenRate >= 0) {
                SendMessageW(m_hRate, CB_SETCURSEL, m_options.thenRate, 0);
                OnChoice(ID_RATE_LIST);
            }
            if (m_options.thenControl >= 0) {
                m_sliders.MoveTo(m_options.thenControl, m_options.thenValue);
            }
            m_framesShown = 0;
            m_ratesMeasured = 0;
            return;
        }
        const bool fThen = m_fSwitched && m_options.thenWidth > 0;
        const int width = fThen ? m_options.thenWidth : m_options.width;
        const int height = fThen ? m_options.thenHeight : m_options.height;
        // The first second after a change straddles it; the second is all new.
        const bool fRateKnown = m_options.thenRate < 0 || m_ratesMeasured >= 2;
        if (m_shownWidth == width && m_shownHeight == height && fRateKnown) {
            Freeze();
        }
    }

    // Stops the capture with the last frame on screen, then tells what the
    // window shows: the frame itself and where it sits on the screen.
    void Freeze()
    {
        m_fFrozen = true;
        _StopCapture(m_device);
        ShowStatus();
        UpdateWindow(m_hwnd);
        GdiFlush();
        POINT origin = {kMargin, kStripHeight};
        ClientToScreen(m_hwnd, &origin);
        const bool fSaved = m_options.snapshot.empty() || SaveSnapshot(m_options.snapshot);
        if (!m_options.report.empty()) {
            // Written aside and renamed, so that a reader never sees half.
            const std::wstring part = m_options.report + L".part";
            if (FILE* file = _wfopen(part.c_str(), L"w")) {
                std::fprintf(file, "picture %ld %ld %d %d\n", origin.x, origin.y, m_shownWidth,
                             m_shownHeight);
                std::fprintf(file, "shown %d\nreceived %ld\nrate %.1f\nsizes%s%s\nsnapshot %s\n",
                             m_framesShown, g_mailbox.Received(), m_rate,
                             (m_sizesSeen & 1) ? " 320x240" : "", (m_sizesSeen & 2) ? " 640x480" : "",
                             fSaved ? "saved" : "failed");
                ReportControls(file);
                std::fclose(file);
                MoveFileExW(part.c_str(), m_options.report.c_str(), MOVEFILE_REPLACE_EXISTING);
            }
        }
        m_exitCode = fSaved ? 0 : 2;
    }

    // How many sliders the camera got, and the value the camera reports for
    // the control the run moved.
    void ReportControls(FILE* file) const
    {
        std::fprintf(file, "sliders %d\n", m_sliders.Count());
        int32_t value = 0;
        int32_t mode = 0;
        if (m_options.thenControl >= 0 &&
            _GetControl(m_device, m_options.thenControl, &value, &mode) == DSCAPTURE_OK) {
            std::fprintf(file, "control %d %d\n", m_options.thenControl, int(value));
        }
    }

    bool SaveSnapshot(const std::wstring& path) const
    {
        BITMAPINFOHEADER header = {};
        header.biSize = sizeof(header);
        header.biWidth = m_shownWidth;
        header.biHeight = m_shownHeight;
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        header.biSizeImage = DWORD(m_shown.size());
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42; // "BM"
        file.bfOffBits = sizeof(file) + sizeof(header);
        file.bfSize = file.bfOffBits + header.biSizeImage;
        FILE* out = _wfopen(path.c_str(), L"wb");
        if (!out) {
            return false;
        }
        const bool fWritten = std::fwrite(&file, sizeof(file), 1, out) == 1 &&
                              std::fwrite(&header, sizeof(header), 1, out) == 1 &&
                              std::fwrite(m_shown.data(), 1, m_shown.size(), out) == m_shown.size();
        return std::fclose(out) == 0 && fWritten;
    }

    void CheckUnattendedEnd()
    {
        const bool fQuit = !m_options.quitFile.empty() &&
                           GetFileAttributesW(m_options.quitFile.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (fQuit || GetTickCount() - m_start > kGiveUpAfter) {
            if (!fQuit || !m_fFrozen) {
                m_exitCode = 3;
            }
            DestroyWindow(m_hwnd);
        }
    }

    const Options m_options;
    ControlSliders m_sliders;
    HWND m_hwnd = nullptr;
    HWND m_hCamera = nullptr;
    HWND m_hSize = nullptr;
    HWND m_hRate = nullptr;
    HWND m_hStatus = nullptr;
    int m_device = -1;
    std::vector<DSCAPTURE_MODE> m_modes; // the mode menu's entries, in its order
    std::vector<unsigned char> m_shown;
    int m_shownWidth = 0;
    int m_shownHeight = 0;
    int m_framesShown = 0;
    int m_sizesSeen = 0;
    bool m_fSwitched = false;
    bool m_fFrozen = false;
    DWORD m_start = 0;
    DWORD m_lastRateTick = 0;
    LONG m_lastReceived = 0;
    double m_rate = 0.0;
    int m_ratesMeasured = 0;
    int m_exitCode = 0;
};

// "WxH", each side above zero.
bool ParseSize(const wchar_t* text, int* pWidth, int* pHeight)
{
    wchar_t rest = 0;
    return swscanf(text, L"%dx%d%lc", pWidth, pHeight, &rest) == 2 && *pWidth > 0 &&
           *pHeight > 0;
}

int RateIndex(int fps)
{
    for (int rate = 0; rate < int(sizeof(kRates) / sizeof(kRates[0])); rate++) {
        if (kRates[rate] == fps) {
            return rate;
        }
    }
    return -1;
}

bool ParseOptions(Options* pOptions)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    bool fOk = argv != nullptr;
    for (int arg = 1; fOk && arg < argc; arg++) {
        const std::wstring name = argv[arg];
        const wchar_t* value = arg + 1 < argc ? argv[++arg] : nullptr;
        if (!value) {
            fOk = false;
        } else if (name == L"--device") {
            pOptions->device = _wtoi(value);
        } else if (name == L"--size") {
            fOk = ParseSize(value, &pOptions->width, &pOptions->height);
        } else if (name == L"--then-size") {
            fOk = ParseSize(value, &pOptions->thenWidth, &pOptions->thenHeight);
        } else if (name == L"--fps") {
            fOk = (pOptions->rate = RateIndex(_wtoi(value))) >= 0;
        } else if (name == L"--then-fps") {
            fOk = (pOptions->thenRate = RateIndex(_wtoi(value))) >= 0;
        } else if (name == L"--then-control") {
            fOk = std::swscanf(value, L"%d=%d", &pOptions->thenControl, &pOptions->thenValue) == 2 &&
                  pOptions->thenControl >= 0 && pOptions->thenControl < DSCAPTURE_CONTROL_COUNT;
        } else if (name == L"--frames") {
            fOk = (pOptions->frames = _wtoi(value)) > 0;
        } else if (name == L"--snapshot") {
            pOptions->snapshot = value;
        } else if (name == L"--report") {
            pOptions->report = value;
        } else if (name == L"--quit-file") {
            pOptions->quitFile = value;
        } else {
            fOk = false;
        }
    }
    LocalFree(argv);
    return fOk;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    Options options;
    if (!ParseOptions(&options)) {
        MessageBoxW(nullptr,
                    L"preview [--device N] [--size WxH] [--fps 30|15|10|5]\n"
                    L"        [--frames N [--then-size WxH] [--then-fps N] [--then-control C=V] "
                    L"--snapshot F.bmp "
                    L"--report F.txt "
                    L"--quit-file F]",
                    L"dscapture preview", MB_OK);
        return 1;
    }
    // The sliders are the common controls' trackbars.
    INITCOMMONCONTROLSEX common = {sizeof(common), ICC_BAR_CLASSES};
    InitCommonControlsEx(&common);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = PreviewWindow::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"DsCapturePreview";
    RegisterClassW(&windowClass);

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame = {0, 0, 2 * kMargin + kPictureWidth + kPanelWidth,
                  kStripHeight + kPictureHeight + kMargin};
    AdjustWindowRect(&frame, style, FALSE);
    PreviewWindow window(options);
    HWND hwnd = CreateWindowW(L"DsCapturePreview", L"dscapture preview", style, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                              nullptr, nullptr, instance, &window);
    if (!hwnd) {
        return 1;
    }
    ShowWindow(hwnd, show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return window.ExitCode();
}
