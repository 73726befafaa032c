// The registry on POSIX: a regedit export file stands in for it.

#include <cstdlib>
#include <optional>
#include <string>

#include "failure.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "registry_export_file.h"
#include "text.h"

namespace zv::platform {
namespace {

std::optional<std::string> EnvironmentVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (name.empty() || value == nullptr) return std::nullopt;
  return std::string(value);
}

constexpr const char* kDefaultRegistryFile = "/etc/zarvex/registry.reg";

std::string RegistryFilePath() {
  const char* setting = std::getenv("ZARVEX_REGISTRY");
  return setting != nullptr && *setting != '\0' ? setting : kDefaultRegistryFile;
}

}  // namespace

std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName,
                               std::string_view defaultValue) {
  const std::string path = RegistryFilePath();
  if (!FileExists(path)) return std::string(defaultValue);
  ByteBuffer file;
  try {
    file = ReadWholeFile(path);
  } catch (const Failure&) {
    return std::string(defaultValue);
  }
  const std::string key = "HKEY_LOCAL_MACHINE\\" + std::string(keyPath);
  const std::optional<std::string> text =
      RegFileString(file.View(), key, valueName, EnvironmentVariable);
  // An empty or blank value counts as missing: a folder of no text would erase every placeholder
  // for good.
  return text && !Trimmed(*text).empty() ? *text : std::string(defaultValue);
}

}  // namespace zv::platform
