// Pathstamp: rewrites a configuration file, putting the Zarvex application's install folder
// wherever a placeholder path stands (the file is saved as docs/saving.md tells: by rename, or in
// place where a rename would not keep it what it is).
//
// usage: Pathstamp <filename> <repinstall> [<pattern to replace>]
//
//   <filename>     the file to rewrite
//   <repinstall>   the install folder to put in; MODEREG takes it from the registry value
//                  InstallFolder of HKEY_LOCAL_MACHINE\Software\Zarvex, and MODEREG2 then doubles
//                  its first backslash (keywords matched whole, case ignored)
//   <pattern>      the placeholder, found with case ignored; default c:\Zarvex123
//
// The whole file is saved again, in its own encoding (UTF-16, UTF-8 with or without its mark, or
// 8-bit text), so its line breaks become CR LF; a file that holds a NUL (a NUL byte, or U+0000 in
// UTF-16 text) is never rewritten, nor is one whose encoding cannot hold the folder. Exit status 0
// once the file is rewritten, and after the usage text; 1 when the registry value or the file is
// missing, and after any other failure ("Error: Unexpected!", the reason on standard error).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "placeholder.h"
#include "placeholder_stamp.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "target_text.h"
#include "text.h"
#include "tool_main.h"

namespace zv::rewriter {
namespace {

constexpr std::string_view kDefaultPattern = "c:\\Zarvex123";
constexpr std::string_view kRegistryKey = "Software\\Zarvex";
constexpr std::string_view kRegistryValue = "InstallFolder";
constexpr std::string_view kMissingValue = "?";

// Where the install folder comes from.
enum class FolderSource { Given, Registry, RegistryDoubled };

struct Options {
  std::string fileName;
  FolderSource folderSource = FolderSource::Given;
  std::string folder;  // as given; read from the registry for the other sources
  std::string pattern;
};

void PrintUsage() {
  ConsoleLine("Number of parameter is incorrect!");
  ConsoleLine("- Syntax is : Pathstamp <filename> <repinstall> <pattern to replace>");
  ConsoleLine("- if pattern parameter not specified, default pattern used : C:\\zarvex123 ");
  ConsoleLine(
      "- if repinstall parameter is MODEREG ,the install folder is got from Zarvex registry key");
  ConsoleLine("Pathstamp, install folder placeholder rewriter of the Zarvex batch tools");
}

// The options of a command line of two or more arguments.
Options ParseOptions(const Args& args) {
  Options options{args[1], FolderSource::Given, args[2],
                  args.Count() >= 3 ? args[3] : std::string(kDefaultPattern)};
  const std::string keyword = AsciiUppered(args[2]);
  if (keyword == "MODEREG") options.folderSource = FolderSource::Registry;
  if (keyword == "MODEREG2") options.folderSource = FolderSource::RegistryDoubled;
  return options;
}

// The install folder from the registry, or nothing (with the line that says so) when it is
// missing.
bool ReadFolderFromRegistry(Options& options) {
  options.folder = platform::ReadRegistryString(kRegistryKey, kRegistryValue, kMissingValue);
  if (options.folderSource == FolderSource::RegistryDoubled) {
    options.folder = AdjustedForModereg2(options.folder);
  }
  if (options.folder == kMissingValue) {
    ConsoleLine("Registry Key for Zarv not found. Can not proceed!");
    return false;
  }
  ConsoleLine("Install Folder found:" + options.folder);
  return true;
}

// The file is read in pieces while its new content is written beside it; it stays open (and
// locked) from its first read to the commit.
void RewriteFile(const Options& options) {
  TargetText target(options.fileName);
  const std::vector<std::string> texts =
      target.InItsForm({options.pattern, options.folder}, TargetText::Unfit::Fails);
  PlaceholderStamp(texts[0], texts[1]).Run(target.Pieces(), target.File());
  target.File().Commit();
}

int Rewrite(Options options) {
  if (options.folderSource != FolderSource::Given && !ReadFolderFromRegistry(options)) return 1;
  if (!platform::FileExists(options.fileName)) {
    ConsoleLine("Error: File not found:" + options.fileName);
    return 1;
  }
  RewriteFile(options);
  ConsoleLine("Completed!");
  return 0;
}

int Pathstamp(const Args& args) {
  if (args.Count() < 2) {
    PrintUsage();
    return 0;
  }
  return Rewrite(ParseOptions(args));
}

}  // namespace
}  // namespace zv::rewriter

// Every failure of the rewrite ends with the line that scripts look for, after the reason on
// standard error.
int main(int argc, char** argv) {
  return zv::RunTool("pathstamp", zv::rewriter::Pathstamp, argc, argv, "Error: Unexpected!");
}
