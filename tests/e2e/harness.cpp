// The case runner: a case's folder made from its rows, the tool run in it, and everything the
// row states checked against what the run left.

#include "harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "lane.h"
#include "tagged_rows.h"

namespace e2e {
namespace {

// Turns raw bytes into ASCII text so that a failing comparison shows every byte. Printable ASCII
// is kept, CR and LF become \r and \n, and any other byte becomes \x and two lowercase hex digits:
// 0xC3 has high nibble 12 and low nibble 3, so it gives "\xc3". Snapshots hold their contents in
// this form, so expected and actual sides must both pass through it.
std::string Printable(const std::string& bytes) {
  std::ostringstream text;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    // The backslash is doubled first, so a literal "\x41" in a file stays distinguishable from an
    // escaped byte.
    if (c == '\\') {
      text << "\\\\";
    } else if (c >= 32 && c < 127) {
      text << c;
    } else if (c == '\r') {
      text << "\\r";
    } else if (c == '\n') {
      text << "\\n";
    } else {
      text << "\\x"
           << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    }
  }
  return text.str();
}

// What a folder holds: path -> bytes, "<dir>" for a directory, "-> target" for a symlink.
using Snapshot = std::map<std::string, std::string>;

// Gives the same three forms that Take records. A link is tested first, so a link whose name ends
// in '/' is still recorded as a link.
std::string Describe(const File& file) {
  if (!file.linkTo.empty()) return "-> " + file.linkTo;
  if (file.name.ends_with('/')) return "<dir>";
  return Printable(file.bytes);
}

Snapshot Take(const fs::path& folder) {
  Snapshot snapshot;
  // The symlink test comes before the directory test because is_directory follows links, so a link
  // to a folder would otherwise be recorded as "<dir>". Directory keys get a trailing '/' to match
  // directory File names.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (it->is_symlink()) {
      snapshot[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      snapshot[name + "/"] = "<dir>";
    } else {
      snapshot[name] = Printable(ReadBytes(it->path()));
    }
  }
  return snapshot;
}

// Later rows win. Given files are entered first, `after` overwrites any name it shares with them,
// and `gone` removes names last.
Snapshot Expected(const Case& c) {
  Snapshot expected;
  for (const File& file : c.given)
    expected[file.name] = Describe(file);
  for (const File& file : c.after)
    expected[file.name] = Describe(file);
  for (const std::string& name : c.gone)
    expected.erase(name);
  // The folders that hold the files are there too.
  Snapshot withFolders = expected;
  for (const auto& entry : expected) {
    // Adds each parent prefix: "roms/sub/a.zip" adds "roms/" and "roms/sub/". The `slash + 1 <
    // size` test stops at the final slash of a directory name such as "roms/", which already has
    // its own entry.
    for (std::size_t slash = entry.first.find('/');
         slash != std::string::npos && slash + 1 < entry.first.size();
         slash = entry.first.find('/', slash + 1)) {
      withFolders[entry.first.substr(0, slash + 1)] = "<dir>";
    }
  }
  return withFolders;
}

// An expected name ending in '*' stands for the one file whose name starts with the rest (a
// name the tool made up), which `actual` loses once it is checked.
void CheckMadeUpName(const std::string& pattern, const std::string& content, Snapshot& actual) {
  const std::string start = pattern.substr(0, pattern.size() - 1);
  auto found = actual.end();
  int matches = 0;
  for (auto it = actual.begin(); it != actual.end(); ++it) {
    // The size test requires at least one character after the prefix, so the bare prefix never
    // counts as a match.
    if (it->first.starts_with(start) && it->first.size() > start.size()) {
      found = it;
      ++matches;
    }
  }
  if (matches != 1) {
    ADD_FAILURE() << matches << " files named " << pattern;
    return;
  }
  EXPECT_EQ(found->second, content) << "content of " << found->first;
  // Erased so that the unexpected-file loop in CheckFiles does not report the matched file.
  actual.erase(found);
}

// `actual` is taken by copy because the made-up names are removed from it before the exact names
// and the leftovers are checked.
void CheckFiles(const Snapshot& expected, Snapshot actual) {
  for (const auto& [name, content] : expected) {
    if (name.ends_with('*')) CheckMadeUpName(name, content, actual);
  }
  for (const auto& [name, content] : expected) {
    if (name.ends_with('*')) continue;
    const auto found = actual.find(name);
    if (found == actual.end()) {
      ADD_FAILURE() << "missing file " << name;
    } else {
      EXPECT_EQ(found->second, content) << "content of " << name;
    }
  }
  for (const auto& [name, content] : actual) {
    if (!expected.contains(name)) ADD_FAILURE() << "unexpected file " << name << ": " << content;
  }
}

}  // namespace

// Writes the FF FE mark, then each code unit low byte first, so 'é' (U+00E9) becomes E9 00.
// Surrogate pairs pass through as their two units.
std::string Utf16Le(std::u16string_view text) {
  std::string bytes = "\xff\xfe";
  for (const char16_t unit : text)
    bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  return bytes;
}

std::string Utf16Be(std::u16string_view text) {
  std::string bytes = "\xfe\xff";
  for (const char16_t unit : text)
    bytes += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
  return bytes;
}

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / kCaseFolderPattern).string();
  // mkdtemp fills in the pattern's placeholder in place and creates the folder, so `pattern` then
  // holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Owner rights are restored on the top folder first so that remove_all can delete its content
  // even if a run took them away. Errors go to `ignored` so the destructor never throws.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void CreateFiles(const fs::path& folder, const std::vector<File>& files) {
  for (const File& file : files) {
    const fs::path path = folder / file.name;
    fs::create_directories(path.parent_path());
    if (!file.linkTo.empty()) {
      fs::create_symlink(file.linkTo, path);
    } else if (file.name.ends_with('/')) {
      fs::create_directories(path);
    } else {
      // Binary mode writes the bytes exactly, with no newline translation.
      std::ofstream(path, std::ios::binary) << file.bytes;
    }
  }
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    // One trailing CR is dropped, so CRLF output from Windows tools compares like native output:
    // "a\r\nb" gives {"a", "b"}. Empty output gives no lines.
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

void Check(const Case& c) {
  if (!RunsIn(c.lanes)) GTEST_SKIP() << "not a case for this lane";
  if (!RunsInLocale(c.locale)) GTEST_SKIP() << "a case of another locale";
  if (!TakesRow(c)) GTEST_SKIP() << "this lane runs the tagged rows alone";
  TempFolder folder;
  // Registry files are kept outside the case folder, so the snapshot of the case folder never sees
  // them.
  TempFolder registryFolder;
  CreateFiles(folder.Path(), c.given);
  const Snapshot expected = Expected(c);
  std::vector<std::string> environment = c.tool == "pathstamp" || c.tool == "cmd"
                                             ? PrepareRegistry(c, registryFolder.Path())
                                             : std::vector<std::string>{};
  if (!c.locale.empty()) environment.push_back("LC_ALL=" + c.locale);
  // The case's own settings come last, after the registry and locale settings.
  environment.insert(environment.end(), c.environment.begin(), c.environment.end());
  const Outcome outcome = RunTool(c.tool, c.args, folder.Path(), environment, c.console, c.output);
  EXPECT_EQ(Lines(outcome.out), c.out) << "standard output:\n" << outcome.out;
  EXPECT_EQ(outcome.status, c.status) << "standard error:\n" << outcome.err;
  // An empty `err` demands a completely empty standard error. Otherwise `err` only has to appear
  // somewhere in it.
  if (c.err.empty()) {
    EXPECT_EQ(outcome.err, "");
  } else {
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << "standard error:\n" << outcome.err;
  }
  CheckFiles(expected, Take(folder.Path()));
}

}  // namespace e2e
