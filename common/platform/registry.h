#pragma once

// The Windows registry, or what stands in for it on POSIX.

#include <string>
#include <string_view>

namespace zv::platform {

// The string value `valueName` of the key `keyPath` under HKEY_LOCAL_MACHINE, as seen by a 32-bit
// program and, when it is missing there, in the 64-bit view; `defaultValue` when the key or the
// value is missing, cannot be read, or holds no text. The text is taken up to its first NUL; an
// expandable value has its %VARIABLES% expanded from the environment. On POSIX a regedit export
// file stands in for the registry: the one that ZARVEX_REGISTRY names, else
// /etc/zarvex/registry.reg (see registry_export_file.h for what it may hold).
std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName,
                               std::string_view defaultValue);

}  // namespace zv::platform
