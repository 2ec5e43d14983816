// The camera's controls as sliders beside the picture: one row for each
// control the open camera has, with its name, a slider over its range, its
// value, and an "auto" box where the camera can run it by itself. Moving a
// slider sets the value (and manual mode); the box hands the control to
// the camera or takes it back.
#pragma once

#include <windows.h>

#include <vector>

#include "dscapture.h"

class ControlSliders {
public:
    // The rows go into `parent` from (x, y), each `width` wide.
    ControlSliders(int x, int y, int width) : m_x(x), m_y(y), m_width(width) {}

    // Rows for the controls of the capture in slot `device`, replacing the
    // ones before; none for -1.
    void ShowFor(HWND parent, int device);
    // A slider moved or a box was clicked; false when it is none of ours.
    bool OnScroll(HWND hSlider);
    bool OnCommand(int id, int code);
    // For unattended runs: the control's slider set to `value` as a user
    // drags it; false when the camera has no such control.
    bool MoveTo(int32_t control, int32_t value);

    int Count() const { return int(m_rows.size()); }

private:
    struct Row {
        int32_t control;
        DSCAPTURE_CONTROL_RANGE range;
        HWND hLabel;
        HWND hSlider;
        HWND hValue;
        HWND hAuto; // null when the control cannot be auto
    };

    void SetFromSlider(Row& row);
    // The value and mode the camera reports, shown in the row.
    void Refresh(Row& row);

    const int m_x;
    const int m_y;
    const int m_width;
    int m_device = -1;
    std::vector<Row> m_rows;
};
