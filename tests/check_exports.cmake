# The library exports exactly its nine functions: every other symbol is
# hidden. Linker-defined section markers are not the library's own.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported "")
foreach(line ${lines})
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
    if(NOT name MATCHES "^(__bss_start|_edata|_end|_init|_fini)$")
        list(APPEND exported ${name})
    endif()
endforeach()
list(SORT exported)
set(expected _ClearCapture _CreateCapture _GetCaptureCount _GetCaptureName _GetResolution
    _SetFrameRate _SetVideoResolution _StartCapture _StopCapture)
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "exports: ${exported}\nexpected: ${expected}")
endif()
message(STATUS "exactly the nine exports")
