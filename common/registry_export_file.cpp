#include "registry_export_file.h"

#include <vector>

#include "encoding.h"
#include "lines.h"
#include "text.h"
#include "text_decoder.h"

namespace zv {
namespace {

constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kVersion4Header = "REGEDIT4";

// Thrown inside the reader for anything that does not parse; the lookup then finds nothing.
struct Malformed {};

enum class Format { Version4, Version5 };

struct ValueLine {
  std::string name;
  std::string data;
};

std::string Utf16LeToUtf8(std::string_view bytes) {
  DecodedText text = DecodeUtf16(bytes, TextEncoding::Utf16Le);
  if (!text.exact || !text.wellFormed) throw Malformed{};
  return std::move(text.utf8);
}

// The lines of the file as the decoder reads it (UTF-16 as UTF-8, a mark no part of the text).
// `file` keeps the text they are views into.
std::vector<std::string_view> FileLines(std::string_view bytes, zv::FileText& file) {
  file = DecodeFileText(ByteBuffer::CopyOf(bytes));
  if (!file.exact || !file.wellFormed) throw Malformed{};
  return SplitLines(file.text);
}

Format HeaderFormat(const std::vector<std::string_view>& lines) {
  const std::string_view header = lines.empty() ? std::string_view() : Trimmed(lines.front());
  if (header == kVersion5Header) return Format::Version5;
  if (header == kVersion4Header) return Format::Version4;
  throw Malformed{};
}

bool SameName(std::string_view a, std::string_view b) {
  return AsciiUppered(a) == AsciiUppered(b);
}

// The quoted text that starts at `at`, with its escapes resolved; `at` moves past it.
std::string Unquoted(std::string_view line, std::size_t& at) {
  if (at >= line.size() || line[at] != '"') throw Malformed{};
  std::string text;
  for (++at; at < line.size(); ++at) {
    if (line[at] == '"') {
      ++at;
      return text;
    }
    if (line[at] == '\\') {
      if (++at == line.size() || (line[at] != '\\' && line[at] != '"')) throw Malformed{};
    }
    text += line[at];
  }
  throw Malformed{};
}

std::string_view SectionName(std::string_view line) {
  if (!line.ends_with(']') || line.size() < 2) throw Malformed{};
  return line.substr(1, line.size() - 2);
}

// "name"=data or @=data (the key's default value, whose name is empty).
ValueLine ParseValueLine(std::string_view line) {
  std::size_t at = 0;
  ValueLine value;
  if (line.starts_with('@')) {
    at = 1;
  } else {
    value.name = Unquoted(line, at);
  }
  const std::string_view rest = Trimmed(line.substr(at));
  if (!rest.starts_with('=')) throw Malformed{};
  value.data = Trimmed(rest.substr(1));
  return value;
}

// Hex data goes on over the next lines while a line ends in a backslash.
bool ContinuesOnNextLine(std::string_view data) {
  return !data.starts_with('"') && data.ends_with('\\');
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char upper = AsciiUpper(c);
  if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
  throw Malformed{};
}

// Comma-separated two-digit hex bytes.
std::string HexBytes(std::string_view list) {
  std::string bytes;
  if (Trimmed(list).empty()) return bytes;
  for (std::size_t from = 0;;) {
    const std::size_t comma = list.find(',', from);
    const std::string_view token = Trimmed(list.substr(from, comma - from));
    if (token.size() != 2) throw Malformed{};
    bytes +=
        static_cast<char>(static_cast<unsigned char>(HexDigit(token[0]) * 16 + HexDigit(token[1])));
    if (comma == std::string_view::npos) return bytes;
    from = comma + 1;
  }
}

// UTF-16LE text up to its first NUL unit.
std::string Utf16TextUpToNul(std::string_view bytes) {
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    if (bytes[at] == '\0' && bytes[at + 1] == '\0') return Utf16LeToUtf8(bytes.substr(0, at));
  }
  return Utf16LeToUtf8(bytes);
}

// The text of a value's data; nothing for a removed value or one that holds no text.
std::optional<std::string> DataText(std::string_view data, Format format, VariableLookup variable) {
  if (data.starts_with('"')) {
    std::size_t at = 0;
    std::string text = Unquoted(data, at);
    if (at != data.size()) throw Malformed{};
    return text;
  }
  const std::string kind = AsciiLowered(data.substr(0, data.find(':') + 1));
  if (kind == "hex(1):" || kind == "hex(2):") {
    const std::string bytes = HexBytes(data.substr(kind.size()));
    std::string text =
        format == Format::Version5 ? Utf16TextUpToNul(bytes) : std::string(UpToFirstNul(bytes));
    return kind == "hex(2):" && variable != nullptr ? ExpandVariables(text, variable) : text;
  }
  if (data == "-" || kind == "dword:" || kind.starts_with("hex")) return std::nullopt;
  throw Malformed{};
}

std::optional<std::string> Lookup(std::string_view file, std::string_view keyPath,
                                  std::string_view valueName, VariableLookup variable) {
  zv::FileText text;
  const std::vector<std::string_view> lines = FileLines(file, text);
  const Format format = HeaderFormat(lines);
  std::optional<std::string> found;
  bool inSection = false;
  bool inKey = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = Trimmed(lines[i]);
    if (line.empty() || line.starts_with(';')) continue;
    if (line.starts_with('[')) {
      const std::string_view section = SectionName(line);
      if (section.starts_with('-') && SameName(section.substr(1), keyPath)) found.reset();
      inSection = true;
      inKey = SameName(section, keyPath);
      continue;
    }
    if (!inSection) throw Malformed{};
    ValueLine value = ParseValueLine(line);
    while (ContinuesOnNextLine(value.data) && i + 1 < lines.size()) {
      value.data.pop_back();
      value.data += Trimmed(lines[++i]);
    }
    if (inKey && SameName(value.name, valueName)) found = DataText(value.data, format, variable);
  }
  return found;
}

}  // namespace

std::string ExpandVariables(std::string_view text, VariableLookup variable) {
  std::string expanded;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t open = text.find('%', at);
    const std::size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) {
      expanded += text.substr(at);
      break;
    }
    const std::optional<std::string> value = variable(text.substr(open + 1, close - open - 1));
    expanded += text.substr(at, open - at);
    if (value) {
      expanded += *value;
      at = close + 1;
    } else {
      expanded += '%';  // the closing % may open the next reference
      at = open + 1;
    }
  }
  return expanded;
}

std::optional<std::string> RegFileString(std::string_view file, std::string_view keyPath,
                                         std::string_view valueName, VariableLookup variable) {
  try {
    return Lookup(file, keyPath, valueName, variable);
  } catch (const Malformed&) {
    return std::nullopt;
  }
}

}  // namespace zv
