# Settings every target of the project shares: strict warnings (errors with
# ZV_WARNINGS_AS_ERRORS), the sanitizer build,
# the C++ runtime linked into the native tools, and fully static Windows executables that need no
# DLL beyond the system's own.

add_library(zv_defaults INTERFACE)
set(zv_warnings
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor -Wcast-align -Wimplicit-fallthrough)
if(ZV_WARNINGS_AS_ERRORS)
  list(APPEND zv_warnings -Werror)
endif()
# C++ only: the resource compiler of the Windows builds takes no such options.
target_compile_options(zv_defaults INTERFACE "$<$<COMPILE_LANGUAGE:CXX>:${zv_warnings}>")

if(ZV_SANITIZE)
  target_compile_options(zv_defaults INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  target_link_options(zv_defaults INTERFACE -fsanitize=address,undefined)
endif()

if(ZV_FUZZ)
  # Every library is instrumented for the fuzzers' coverage; only the fuzzers link libFuzzer.
  target_compile_options(zv_defaults INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -g)
  target_link_options(zv_defaults INTERFACE -fsanitize=address,undefined)
endif()

if(WIN32)
  # Each executable carries a manifest and a version resource (cmake/windows/tool.rc.in).
  enable_language(RC)
  # The wide (W) Windows API throughout; keep <windows.h> lean.
  target_compile_definitions(zv_defaults INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # No link time and no build folder in the executables: two builds of one commit, anywhere and
  # at any time, give the same bytes.
  target_link_options(zv_defaults INTERFACE -static -static-libgcc -static-libstdc++ -s
                      -Wl,--no-insert-timestamp)
  target_compile_options(zv_defaults INTERFACE
    "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=;-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")
endif()

set(ZV_PRODUCT_NAME "Zarvex batch tools")

# The project version as the four numbers of a Windows version resource: "1,0,0,0".
function(zv_version_numbers out)
  string(REPLACE "." ";" numbers "${PROJECT_VERSION}")
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN numbers "," joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# The manifest and version resource of a tool's Windows executable, compiled from
# cmake/windows/tool.rc.in with the tool's description.
function(zv_windows_resources name description)
  set(template_dir ${PROJECT_SOURCE_DIR}/cmake/windows)
  set(ZV_MANIFEST_FILE ${template_dir}/tool.manifest)
  set(ZV_TOOL_FILE_NAME ${name}.exe)
  string(REPLACE "\"" "\"\"" ZV_TOOL_DESCRIPTION "${description}")
  zv_version_numbers(ZV_VERSION_NUMBERS)
  set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  configure_file(${template_dir}/tool.rc.in ${rc_file} @ONLY)
  set_source_files_properties(${rc_file} PROPERTIES OBJECT_DEPENDS ${ZV_MANIFEST_FILE})
  target_sources(${name} PRIVATE ${rc_file})
endfunction()

# A native tool carries the C++ runtime in itself: a run on a small file would otherwise spend
# most of its time in the dynamic loader, binding the runtime's symbols. The C library stays
# shared, so that what a user preloads (eatmydata, for one) still applies. The sanitizer and
# fuzzing builds keep the shared runtime their own libraries expect; the Windows builds are
# static already (above).
function(zv_native_start_up name)
  if(NOT WIN32 AND NOT ZV_SANITIZE AND NOT ZV_FUZZ)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# zv_tool(<name> DESCRIPTION <text> SOURCES <sources...>): a console executable linked with the
# shared layer; the description is what Windows shows of the executable.
function(zv_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 tool "" "DESCRIPTION" "SOURCES")
  if(NOT tool_DESCRIPTION OR NOT tool_SOURCES OR tool_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "usage: zv_tool(<name> DESCRIPTION <text> SOURCES <sources...>)")
  endif()
  # A fuzzing build runs the routines alone: its tools are built only when asked for.
  if(ZV_FUZZ)
    add_executable(${name} EXCLUDE_FROM_ALL ${tool_SOURCES})
  else()
    add_executable(${name} ${tool_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE zv_common zv_defaults)
  zv_native_start_up(${name})
  if(WIN32)
    target_link_libraries(${name} PRIVATE zv_save_calls)
    zv_windows_resources(${name} "${tool_DESCRIPTION}")
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION .)
endfunction()
