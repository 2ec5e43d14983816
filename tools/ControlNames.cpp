/*
 * Ties the library's control numbers to the words typed and printed for them: one table is indexed
 * directly one way and searched by exact, case-sensitive match the other.
 */
#include "ControlNames.h"

#include "include/dscapture.h"

namespace {

// In the order of the library's list.
const char* const kNames[DSCAPTURE_CONTROL_COUNT] = {
    "brightness", "contrast", "hue",  "saturation", "sharpness", "gamma",
    "color-enable", "white-balance", "backlight-compensation", "gain", "pan",
    "tilt",       "roll",     "zoom", "exposure",   "iris",      "focus",
};

} // namespace

const char* ControlName(int32_t control)
{
    return control >= 0 && control < DSCAPTURE_CONTROL_COUNT ? kNames[control] : nullptr;
}

bool FindControl(const std::string& name, int32_t* pControl)
{
    for (int32_t control = 0; control < DSCAPTURE_CONTROL_COUNT; control++) {
        if (name == kNames[control]) {
            *pControl = control;
            // `*pControl` is written only on a match, so it keeps its old value on false.
            return true;
        }
    }
    return false;
}
