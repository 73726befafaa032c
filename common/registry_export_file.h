#pragma once

#include <optional>
#include <string>
#include <string_view>

// A reader of regedit's export files, in portable code: on POSIX such a file stands in for the
// registry (platform/registry_posix.cpp).
namespace zv {

// Looks up one text value in a registry export file, as regedit writes it: the header "Windows
// Registry Editor Version 5.00" (or "REGEDIT4"), then sections such as
// [HKEY_LOCAL_MACHINE\Software\Zarvex] holding lines such as "InstallFolder"="D:\\Games\\Zarvex".
//
// - The file is 8-bit text, or UTF-16LE (with its byte-order mark, or plainly without one); UTF-16
//   text comes out as UTF-8.
// - Key and value names are compared with ASCII letters folded.
// - Quoted data knows the escapes \\ and \" only. hex(1) and hex(2) data (text and expandable
//   text, one line or continued with a final backslash) are decoded up to their first NUL: from
//   UTF-16LE in version 5 files, as 8-bit bytes in REGEDIT4 files. Expandable text (hex(2)) has
//   its %NAME% references replaced by what `variable` gives for NAME; a reference that it gives
//   nothing for stays as it is, as Windows leaves it.
// - Later lines win, as they would on import: a value set to - and a [-section] remove it.
//
// Nothing comes back for a missing key or value, a value of another kind (dword:, hex:, ...), or a
// malformed file: no header, a value line before any section, a line that is neither a section,
// a value, a comment nor blank, or data of the wanted value that does not parse.
using VariableLookup = std::optional<std::string> (*)(std::string_view name);

std::optional<std::string> RegFileString(std::string_view file, std::string_view keyPath,
                                         std::string_view valueName,
                                         VariableLookup variable = nullptr);

// `text` with each %NAME% that `variable` knows replaced by its value.
std::string ExpandVariables(std::string_view text, VariableLookup variable);

}  // namespace zv
