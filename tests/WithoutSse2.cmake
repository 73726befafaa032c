# The scanning routines as a processor without SSE2 runs them, the portable code that a Linux build
# on ARM takes: lines.cpp, the caseless finder (caseless_find.cpp, caseless_blocks.cpp) and the
# search by starts (start_search.cpp, with start_blocks.h) compiled with -mno-sse2 into objects that
# a test links in front of zv_common, so that the library's own copies of them are never linked
# (were they, the link would fail on the twice-defined routines). Only an x86 compiler has SSE2 to
# leave out; elsewhere the usual tests already run the portable code.
include_guard(GLOBAL)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set(ZV_SCANS_WITHOUT_SSE2 ON)
  add_library(zv_scans_without_sse2 OBJECT ${PROJECT_SOURCE_DIR}/common/lines.cpp
                                           ${PROJECT_SOURCE_DIR}/common/caseless_find.cpp
                                           ${PROJECT_SOURCE_DIR}/common/caseless_blocks.cpp
                                           ${PROJECT_SOURCE_DIR}/common/start_search.cpp)
  target_include_directories(zv_scans_without_sse2 PRIVATE ${PROJECT_SOURCE_DIR}/common)
  target_compile_options(zv_scans_without_sse2 PRIVATE -mno-sse2)
  target_link_libraries(zv_scans_without_sse2 PRIVATE zv_defaults)
else()
  set(ZV_SCANS_WITHOUT_SSE2 OFF)
endif()
