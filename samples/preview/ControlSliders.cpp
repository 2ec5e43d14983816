/*
 * Builds a row of child windows for each control whose range the capture library reports, and
 * keeps those rows in step with the camera. Window messages are matched to a row by slider handle
 * or box identifier, the new setting goes to the library, and Refresh then reads back what the
 * camera reports. The camera therefore has the last word on what a row shows. ShowFor must have
 * run for a device before the other methods find a row.
 */
#include "ControlSliders.h"

#include <commctrl.h>

#include <cwchar>

namespace {

const int kRowHeight = 26;
const int kLabelWidth = 96;
const int kValueWidth = 56;
const int kAutoWidth = 52;
// Window identifiers of a row's slider and box, by control.
const int kFirstSliderId = 200;
// The control number is added to each base, so the two ranges stay apart only up to 100 controls.
const int kFirstAutoId = 300;

// Indexed by control number, so the order must follow the library's numbering.
const wchar_t* const kLabels[DSCAPTURE_CONTROL_COUNT] = {
    L"Brightness", L"Contrast", L"Hue",  L"Saturation", L"Sharpness", L"Gamma",
    L"Colour",     L"White balance", L"Backlight",   L"Gain",      L"Pan",
    L"Tilt",       L"Roll",     L"Zoom", L"Exposure",   L"Iris",      L"Focus",
};

// The nearest value the control's step reaches from its minimum.
int32_t Snapped(const DSCAPTURE_CONTROL_RANGE& range, LONG position)
{
    // Also keeps a zero step out of the division below.
    if (range.step <= 1) {
        return position;
    }
    // Adding half a step rounds to the nearest: with minimum 0 and step 30, position 50 gives 65 /
    // 30 = 2 steps, so 60. The 64-bit type keeps a wide range from overflowing.
    const LONGLONG steps = (LONGLONG(position) - range.minimum + range.step / 2) / range.step;
    const LONGLONG value = range.minimum + steps * range.step;
    // Rounding up can pass a maximum that is off the grid: position 110 of 0 to 110 in steps of 30
    // gives 120, cut to 110.
    return int32_t(value > range.maximum ? range.maximum : value);
}

} // namespace

void ControlSliders::ShowFor(HWND parent, int device)
{
    for (const Row& row : m_rows) {
        for (HWND hwnd : {row.hLabel, row.hSlider, row.hValue, row.hAuto}) {
            if (hwnd) {
                DestroyWindow(hwnd);
            }
        }
    }
    m_rows.clear();
    m_device = device;
    if (device < 0) {
        return;
    }
    const int sliderWidth = m_width - kLabelWidth - kValueWidth - kAutoWidth;
    for (int32_t control = 0; control < DSCAPTURE_CONTROL_COUNT; control++) {
        Row row = {control, {}, nullptr, nullptr, nullptr, nullptr};
        if (_GetControlRange(device, control, &row.range) != DSCAPTURE_OK) {
            continue;
        }
        // Counts the rows made so far, not the control number, so skipped controls leave no gap.
        const int y = m_y + int(m_rows.size()) * kRowHeight;
        row.hLabel = CreateWindowW(L"STATIC", kLabels[control], WS_CHILD | WS_VISIBLE, m_x, y + 4,
                                   kLabelWidth, 18, parent, nullptr, nullptr, nullptr);
        row.hSlider = CreateWindowW(TRACKBAR_CLASSW, nullptr,
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS,
                                    m_x + kLabelWidth, y, sliderWidth, 24, parent,
                                    reinterpret_cast<HMENU>(INT_PTR(kFirstSliderId + control)),
                                    nullptr, nullptr);
        SendMessageW(row.hSlider, TBM_SETRANGEMIN, FALSE, row.range.minimum);
        SendMessageW(row.hSlider, TBM_SETRANGEMAX, TRUE, row.range.maximum);
        SendMessageW(row.hSlider, TBM_SETLINESIZE, 0, row.range.step > 0 ? row.range.step : 1);
        // A tenth of the range, and at least 1: 0 to 255 gives 26.
        SendMessageW(row.hSlider, TBM_SETPAGESIZE, 0,
                     (row.range.maximum - row.range.minimum) / 10 + 1);
        row.hValue = CreateWindowW(L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_RIGHT,
                                   m_x + kLabelWidth + sliderWidth, y + 4, kValueWidth - 4, 18,
                                   parent, nullptr, nullptr, nullptr);
        if (row.range.modes & DSCAPTURE_CONTROL_AUTO) {
            row.hAuto = CreateWindowW(L"BUTTON", L"auto",
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                      m_x + m_width - kAutoWidth, y + 2, kAutoWidth, 20, parent,
                                      reinterpret_cast<HMENU>(INT_PTR(kFirstAutoId + control)),
                                      nullptr, nullptr);
        }
        m_rows.push_back(row);
        Refresh(m_rows.back());
    }
}

void ControlSliders::Refresh(Row& row)
{
    int32_t value = 0;
    int32_t mode = 0;
    if (_GetControl(m_device, row.control, &value, &mode) != DSCAPTURE_OK) {
        SetWindowTextW(row.hValue, L"?");
        return;
    }
    // Setting the position by message sends no WM_HSCROLL, so this doesn't loop back into
    // OnScroll.
    SendMessageW(row.hSlider, TBM_SETPOS, TRUE, value);
    wchar_t text[16];
    swprintf(text, 16, L"%d", value);
    SetWindowTextW(row.hValue, text);
    if (row.hAuto) {
        SendMessageW(row.hAuto, BM_SETCHECK, mode == DSCAPTURE_CONTROL_AUTO ? BST_CHECKED : BST_UNCHECKED,
                     0);
    }
}

// A value the camera refuses leaves the row showing what it has.
void ControlSliders::SetFromSlider(Row& row)
{
    const int32_t value = Snapped(row.range, LONG(SendMessageW(row.hSlider, TBM_GETPOS, 0, 0)));
    _SetControl(m_device, row.control, value);
    Refresh(row);
}

bool ControlSliders::OnScroll(HWND hSlider)
{
    for (Row& row : m_rows) {
        if (row.hSlider == hSlider) {
            SetFromSlider(row);
            return true;
        }
    }
    return false;
}

bool ControlSliders::OnCommand(int id, int code)
{
    for (Row& row : m_rows) {
        if (row.hAuto && id == kFirstAutoId + row.control && code == BN_CLICKED) {
            // The automatic check box has already toggled itself when the click arrives, so this
            // reads the new state.
            if (SendMessageW(row.hAuto, BM_GETCHECK, 0, 0) == BST_CHECKED) {
                _SetControlAuto(m_device, row.control);
                Refresh(row);
            } else {
                SetFromSlider(row);
            }
            return true;
        }
    }
    return false;
}

bool ControlSliders::MoveTo(int32_t control, int32_t value)
{
    for (Row& row : m_rows) {
        if (row.control == control) {
            // The trackbar limits the position to its range, so SetFromSlider reads back a value
            // already in bounds.
            SendMessageW(row.hSlider, TBM_SETPOS, TRUE, value);
            SetFromSlider(row);
            return true;
        }
    }
    return false;
}
