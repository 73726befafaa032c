// Feeds arbitrary files to the registry export reader: it must never fail other than by finding
// nothing, and a value it finds holds no NUL.

#include <cstdlib>
#include <string_view>

#include "registry_export_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const auto value =
      zv::RegFileString(file, "HKEY_LOCAL_MACHINE\\Software\\Zarvex", "InstallFolder");
  if (value && value->find('\0') != std::string::npos) std::abort();
  return 0;
}
