// The registry on Windows: both views of HKEY_LOCAL_MACHINE, read-only.

#include <algorithm>
#include <optional>
#include <string>

#include "platform/registry.h"
#include "platform/system_windows.h"

namespace zv::platform {
namespace {

// Closes an open registry key when it goes out of scope.
class RegistryKey {
 public:
  explicit RegistryKey(HKEY key) : key_(key) {}
  ~RegistryKey() { ::RegCloseKey(key_); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  HKEY Get() const { return key_; }

 private:
  HKEY key_;
};

// A value that keeps growing between the size query and the read is given up after this many
// reads.
constexpr int kValueReads = 8;

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ;
}

// `text` with its %VARIABLES% expanded from the environment; as it is when that fails.
std::wstring Expanded(const std::wstring& text) {
  // Its count holds the terminating NUL, whether the text fitted or not.
  return GrownAnswer([&](wchar_t* buffer, DWORD size) {
           const DWORD length = ::ExpandEnvironmentStringsW(text.c_str(), buffer, size);
           return length > 0 && length <= size ? length - 1 : length;
         })
      .value_or(text);
}

// The text of a string value, up to its first NUL: a terminating NUL is dropped when it is there,
// and a value stored without one keeps its last character. An expandable value is expanded.
std::optional<std::wstring> TextValue(HKEY key, const std::wstring& name) {
  DWORD type = 0;
  DWORD size = 0;
  const LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS || !IsTextType(type)) return std::nullopt;
  for (int read = 0; read < kValueReads; ++read) {
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    const auto capacity = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    DWORD got = capacity;
    const LSTATUS readStatus = ::RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                                  reinterpret_cast<BYTE*>(data.data()), &got);
    if (readStatus == ERROR_MORE_DATA) {
      size = got;
      continue;
    }
    if (readStatus != ERROR_SUCCESS || !IsTextType(type)) return std::nullopt;
    data.resize(std::min(got, capacity) / sizeof(wchar_t));
    data.resize(std::min(data.size(), data.find(L'\0')));
    return type == REG_EXPAND_SZ ? Expanded(data) : data;
  }
  return std::nullopt;
}

// The value in one view of HKEY_LOCAL_MACHINE, with read access only: a lookup must not need
// administrator rights.
std::optional<std::wstring> ValueInView(const std::wstring& keyPath, const std::wstring& valueName,
                                        REGSAM view) {
  HKEY opened = nullptr;
  const LSTATUS status =
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | view, &opened);
  if (status != ERROR_SUCCESS) return std::nullopt;
  const RegistryKey key(opened);
  return TextValue(key.Get(), valueName);
}

}  // namespace

// The 32-bit view first, where the 32-bit application records its folder; the 64-bit view when
// the 32-bit one holds no text there: no key, no value, a value of another type, or an empty one.
// An empty value counts as missing: a folder of no text would erase every placeholder for good.
std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName,
                               std::string_view defaultValue) {
  const std::wstring key = Wide(keyPath);
  const std::wstring name = Wide(valueName);
  for (const REGSAM view : {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
    const std::optional<std::wstring> value = ValueInView(key, name, view);
    if (value && !value->empty()) return Utf8(*value);
  }
  return std::string(defaultValue);
}

}  // namespace zv::platform
