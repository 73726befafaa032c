# Cross-builds the Windows executables next to the native build: 32-bit (the shipped form) and
# 64-bit; the Wine lanes run both. Each is a separate build of the same sources with a MinGW-w64
# toolchain; a missing cross compiler just leaves that build out, and the tests that need it
# report themselves as skipped. The 64-bit build also makes the test copies of the tools whose
# save can be made to fail on purpose (ZV_FAULT_SEAM, tests/windows), which are never shipped.

include(ExternalProject)

set(ZV_WINDOWS_ARCHES i686 x86_64)
foreach(arch IN LISTS ZV_WINDOWS_ARCHES)
  find_program(ZV_MINGW_CXX_${arch} ${arch}-w64-mingw32-g++)
  if(NOT ZV_MINGW_CXX_${arch})
    message(STATUS "No ${arch}-w64-mingw32-g++: the ${arch} Windows build is left out")
    continue()
  endif()
  # The 64-bit build, which is tested but not shipped, is a unity build (half the compile): the
  # shipped 32-bit one is built file by file, as a user builds it.
  set(fault_seam OFF)
  set(unity OFF)
  if(arch STREQUAL x86_64)
    set(fault_seam ON)
    set(unity ON)
  endif()
  ExternalProject_Add(windows-${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/windows-${arch}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-${arch}.cmake
      -DCMAKE_BUILD_TYPE=MinSizeRel
      -DBUILD_TESTING=OFF
      -DZV_FAULT_SEAM=${fault_seam}
      -DCMAKE_UNITY_BUILD=${unity}
      -DZV_WARNINGS_AS_ERRORS=${ZV_WARNINGS_AS_ERRORS}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
endforeach()

set(ZV_WINDOWS_BIN_x86_64_faults ${CMAKE_BINARY_DIR}/windows-x86_64/bin-faults)
set(ZV_WINDOWS_BIN_i686 ${CMAKE_BINARY_DIR}/windows-i686/bin)
set(ZV_WINDOWS_BIN_x86_64 ${CMAKE_BINARY_DIR}/windows-x86_64/bin)

if(TARGET windows-i686)
  add_custom_target(windows-package
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR}/windows-i686 --target release-zip
    DEPENDS windows-i686
    COMMENT "Packing the 32-bit Windows executables"
    USES_TERMINAL)
  set(ZV_WINDOWS_PACKAGE
      ${CMAKE_BINARY_DIR}/windows-i686/zarvex-tools-${PROJECT_VERSION}-i686.zip)
endif()
