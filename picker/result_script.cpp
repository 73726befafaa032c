#include "result_script.h"

namespace zv::picker {

std::string_view StripExtension(std::string_view name) {
  const std::size_t last = name.find_last_of(".\\:");
  if (last == std::string_view::npos || name[last] != '.') return name;
  return name.substr(0, last);
}

std::string ResultLine(std::string_view value) {
  if (value.find_first_of("&|<>^%") == std::string_view::npos) {
    return "set ROMPICKED=" + std::string(value) + "\r\n";
  }
  std::string line = "set \"ROMPICKED=";
  for (const char c : value) {
    line += c;
    if (c == '%') line += '%';
  }
  return line + "\"\r\n";
}

}  // namespace zv::picker
