// The registry on Windows: both views of HKEY_LOCAL_MACHINE, read-only.

#include <algorithm>
#include <optional>
#include <string>

#include "platform/registry.h"
#include "platform/system_windows.h"
#include "text.h"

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

bool IsDefined(const std::wstring& variable) {
  return ::GetEnvironmentVariableW(variable.c_str(), nullptr, 0) > 0;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The variable that holds what `name` means to a program of the view's bitness, where that is
// not the tool's own reading: on 64-bit Windows a 32-bit program's %ProgramFiles% and
// %CommonProgramFiles% are the (x86) folders, a 64-bit program's the native ones, whatever the
// tool's own bitness. Both variables of each pair are defined for programs of either bitness there;
// on 32-bit Windows neither is, and every name keeps its one meaning.
std::optional<std::wstring> ViewsVariable(std::wstring_view name, REGSAM view) {
  struct Meaning {
    std::wstring_view name;
    const wchar_t* in32BitView;
    const wchar_t* in64BitView;
  };
  static constexpr Meaning kMeanings[] = {
      {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"},
      {L"CommonProgramFiles", L"CommonProgramFiles(x86)", L"CommonProgramW6432"},
  };
  for (const Meaning& meaning : kMeanings) {
    if (!SameName(name, meaning.name)) continue;
    const std::wstring variable =
        view == KEY_WOW64_32KEY ? meaning.in32BitView : meaning.in64BitView;
    if (IsDefined(variable)) return variable;
  }
  return std::nullopt;
}

// `text` with each %VARIABLE% whose meaning depends on the view named by the variable that holds
// that meaning. The pairs of % are taken as ExpandEnvironmentStringsW takes them: a % that starts
// no defined variable's name is kept, and the next one may start one.
std::wstring WithTheViewsVariables(const std::wstring& text, REGSAM view) {
  std::wstring out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(L'%', at);
    const std::size_t close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
    if (close == std::wstring::npos) break;
    out.append(text, at, open - at);
    const std::wstring name = text.substr(open + 1, close - open - 1);
    if (const std::optional<std::wstring> variable = ViewsVariable(name, view)) {
      out += L'%' + *variable + L'%';
      at = close + 1;
    } else if (!name.empty() && IsDefined(name)) {
      out.append(text, open, close - open + 1);
      at = close + 1;
    } else {
      out.append(text, open, close - open);
      at = close;
    }
  }
  out.append(text, std::min(at, text.size()));
  return out;
}

// `text` with its %VARIABLES% expanded from the environment as a program of the view's bitness
// would expand them; as it is when that fails.
std::wstring Expanded(const std::wstring& given, REGSAM view) {
  const std::wstring text = WithTheViewsVariables(given, view);
  // Its count holds the terminating NUL, whether the text fitted or not.
  return GrownAnswer([&](wchar_t* buffer, DWORD size) {
           const DWORD length = ::ExpandEnvironmentStringsW(text.c_str(), buffer, size);
           return length > 0 && length <= size ? length - 1 : length;
         })
      .value_or(given);
}

// The text of a string value, up to its first NUL: a terminating NUL is dropped when it is there,
// and a value stored without one keeps its last character. An expandable value is expanded as
// the view it was read from means it.
std::optional<std::wstring> TextValue(HKEY key, const std::wstring& name, REGSAM view) {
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
    return type == REG_EXPAND_SZ ? Expanded(data, view) : data;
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
  return TextValue(key.Get(), valueName, view);
}

}  // namespace

// The 32-bit view first, where the 32-bit application records its folder; the 64-bit view when
// the 32-bit one holds no text there: no key, no value, a value of another type, or one that is
// empty or blank. Such a value counts as missing: a folder of no text would erase every
// placeholder for good.
std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName,
                               std::string_view defaultValue) {
  const std::wstring key = Wide(keyPath);
  const std::wstring name = Wide(valueName);
  for (const REGSAM view : {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
    const std::optional<std::wstring> value = ValueInView(key, name, view);
    if (!value) continue;
    std::string text = Utf8(*value);
    if (!Trimmed(text).empty()) return text;
  }
  return std::string(defaultValue);
}

}  // namespace zv::platform
