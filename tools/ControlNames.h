// The camera controls by the names the tool's options and listings use.
#pragma once

#include <cstdint>
#include <string>

// "brightness", "white-balance", ... for a control of the library's list;
// null for any other number.
const char* ControlName(int32_t control);

// The control called `name`; false for a name that is none of them.
bool FindControl(const std::string& name, int32_t* pControl);
