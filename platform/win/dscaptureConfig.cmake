# The CMake package of dscapture's Windows build, in lib/cmake/dscapture of
# a release archive or an install prefix:
#
#   find_package(dscapture CONFIG REQUIRED)
#   target_link_libraries(app PRIVATE dscapture::dscapture)
#
# dscapture::dscapture is the DLL with the header's folder and the import
# library of the consumer's toolchain: dscapture.lib for Visual Studio's
# linker (and clang-cl), libdscapture.dll.a for MinGW. Its location,
# $<TARGET_FILE:dscapture::dscapture>, is the DLL to put beside the
# program. The version file beside this one takes a consumer only of the
# package's own architecture.
if(NOT WIN32)
    set(dscapture_FOUND FALSE)
    set(dscapture_NOT_FOUND_MESSAGE
        "dscapture's package is for Windows programs; this build targets ${CMAKE_SYSTEM_NAME}")
    return()
endif()

get_filename_component(_dscapture_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(MSVC)
    set(_dscapture_implib "${_dscapture_prefix}/lib/dscapture.lib")
else()
    set(_dscapture_implib "${_dscapture_prefix}/lib/libdscapture.dll.a")
endif()
foreach(_dscapture_file "${_dscapture_prefix}/bin/dscapture.dll" "${_dscapture_implib}"
                        "${_dscapture_prefix}/include/dscapture.h")
    if(NOT EXISTS "${_dscapture_file}")
        set(dscapture_FOUND FALSE)
        set(dscapture_NOT_FOUND_MESSAGE "dscapture's package lacks ${_dscapture_file}")
        unset(_dscapture_prefix)
        unset(_dscapture_implib)
        return()
    endif()
endforeach()

if(NOT TARGET dscapture::dscapture)
    add_library(dscapture::dscapture SHARED IMPORTED)
    # oleaut32 for SysFreeString, which frees the names the library returns.
    set_target_properties(dscapture::dscapture PROPERTIES
        IMPORTED_LOCATION "${_dscapture_prefix}/bin/dscapture.dll"
        IMPORTED_IMPLIB "${_dscapture_implib}"
        INTERFACE_INCLUDE_DIRECTORIES "${_dscapture_prefix}/include"
        INTERFACE_LINK_LIBRARIES oleaut32)
endif()
unset(_dscapture_prefix)
unset(_dscapture_implib)
unset(_dscapture_file)
