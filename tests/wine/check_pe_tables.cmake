cmake_minimum_required(VERSION 3.20)
# The PE tables of the built DLLs, read with objdump -p:
# - both are PE files of the build's architecture (FORMAT: pei-i386 or
#   pei-x86-64);
# - dscapture.dll exports exactly the functions of the header's export
#   list, undecorated, at the ordinals the list gives;
# - the camera server exports its five COM entry points by name, and the
#   tests' VirtualCameraUnplug, VirtualCameraRefuseStart and
#   VirtualCameraProbe;
# - both import only DLLs that every Windows system has (no toolchain
#   runtime such as libgcc_s, libstdc++ or libwinpthread).
set(SYSTEM_DLLS advapi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll user32.dll
    winmm.dll ntdll.dll)

function(read_pe file out_exports out_imports)
    execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "objdump -p failed on ${file}")
    endif()
    string(REGEX MATCH "file format ([^\n]+)" _ "${dump}")
    if(NOT "${CMAKE_MATCH_1}" STREQUAL "${FORMAT}")
        message(SEND_ERROR "${file} is ${CMAKE_MATCH_1}, not ${FORMAT}")
    endif()
    string(REGEX MATCH "Ordinal Base ([0-9]+)" _ "${dump}")
    set(base ${CMAKE_MATCH_1})
    # The name table lists each name with its index from the ordinal base.
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)*)"
           _ "${dump}")
    string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${CMAKE_MATCH_1}")
    set(exports "")
    foreach(entry ${entries})
        string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${entry}")
        math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
        list(APPEND exports "${ordinal}:${CMAKE_MATCH_2}")
    endforeach()
    list(SORT exports COMPARE NATURAL)
    string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
    set(imports "")
    foreach(name ${names})
        string(REGEX REPLACE "DLL Name: " "" name "${name}")
        string(TOLOWER "${name}" name)
        list(APPEND imports ${name})
    endforeach()
    set(${out_exports} "${exports}" PARENT_SCOPE)
    set(${out_imports} "${imports}" PARENT_SCOPE)
endfunction()

function(check_system_imports file imports)
    foreach(name ${imports})
        if(NOT name IN_LIST SYSTEM_DLLS)
            message(SEND_ERROR "${file} imports ${name}, which is not a system DLL")
        endif()
    endforeach()
endfunction()

read_pe(${LIBRARY} exports imports)
file(READ ${HEADER} header)
string(REGEX MATCHALL "\n +X\\([0-9]+, [A-Za-z]+\\)" entries "${header}")
set(expected "")
foreach(entry ${entries})
    string(REGEX REPLACE ".*X\\(([0-9]+), ([A-Za-z]+)\\)" "\\1:_\\2" export "${entry}")
    list(APPEND expected ${export})
endforeach()
list(SORT expected COMPARE NATURAL)
if(NOT exports STREQUAL expected)
    message(SEND_ERROR "dscapture.dll exports: ${exports}\nexpected: ${expected}")
endif()
check_system_imports(${LIBRARY} "${imports}")
message(STATUS "dscapture.dll exports: ${exports}")
message(STATUS "dscapture.dll imports: ${imports}")

read_pe(${SERVER} exports imports)
set(names "")
foreach(entry ${exports})
    string(REGEX REPLACE "^[0-9]+:" "" name "${entry}")
    list(APPEND names ${name})
endforeach()
list(SORT names)
set(expected DllCanUnloadNow DllGetClassObject DllInstall DllRegisterServer DllUnregisterServer
    VirtualCameraProbe VirtualCameraRefuseStart VirtualCameraUnplug)
if(NOT names STREQUAL expected)
    message(SEND_ERROR "vcamserver.dll exports: ${names}\nexpected: ${expected}")
endif()
check_system_imports(${SERVER} "${imports}")
message(STATUS "vcamserver.dll imports: ${imports}")
