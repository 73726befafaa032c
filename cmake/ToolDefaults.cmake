# Settings every target of the project shares: strict warnings, the sanitizer build,
# and fully static Windows executables that need no DLL beyond the system's own.

add_library(zv_defaults INTERFACE)
target_compile_options(zv_defaults INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  -Wnon-virtual-dtor -Wcast-align -Wimplicit-fallthrough -Werror)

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
  # The wide (W) Windows API throughout; keep <windows.h> lean.
  target_compile_definitions(zv_defaults INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  target_link_options(zv_defaults INTERFACE -static -static-libgcc -static-libstdc++ -s)
endif()

# zv_tool(<name> <sources...>): a console executable linked with the shared layer.
function(zv_tool name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE zv_common zv_defaults)
  install(TARGETS ${name} RUNTIME DESTINATION .)
endfunction()
