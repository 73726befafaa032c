// The lane a run of the end-to-end tests checks: the native executables, or the Windows ones under
// Wine, with a private prefix and its registry, in the locales the run names.

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "harness.h"
#include "lane.h"
#include "process.h"
#include "tagged_rows.h"

namespace e2e {
namespace {

struct LaneSettings {
  Lane lane = Lane::Native;
  fs::path bin;
  fs::path winePrefix;
  std::string wine = "wine";  // the loader that starts Wine's own programs and the tools
  std::vector<std::string> locales = {""};  // the locales whose cases run; "" is the lane's own
  bool faultSeam = false;
  bool registryHoldsValues = false;  // a case may have written the key since the prefix was made
  fs::path prefixTemplate;           // a prefix made once for every lane of a run, copied by each
  bool makesPrefixTemplate = false;  // this run only makes that prefix
};
LaneSettings lane;

std::chrono::seconds Timeout() {
  return lane.lane == Lane::Wine ? std::chrono::seconds(180) : std::chrono::seconds(30);
}

std::string WindowsPath(const fs::path& path) {
  std::string windows = "Z:" + path.string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

// Batch files find the tools through %TOOLS%. Wine reads the Unix command line and the names of
// files in the locale's encoding: UTF-8 brings every name across intact. Each process takes its
// code pages from the locale, whatever the one the prefix was made in: C.UTF-8 gives the ANSI
// code page 1252 and the OEM code page 437; a case may run in another locale.
std::vector<std::string> LaneEnvironment() {
  if (lane.lane == Lane::Native) return {};
  return {"WINEPREFIX=" + lane.winePrefix.string(), "WINEDEBUG=-all",
          "WINEDLLOVERRIDES=mscoree,mshtml=", "LC_ALL=C.UTF-8", "TOOLS=" + WindowsPath(lane.bin)};
}

// Settings later in `environment` override earlier ones, those of the lane included.
Outcome SpawnInLane(const std::vector<std::string>& command, const fs::path& folder,
                    std::vector<std::string> environment, ChildStreams streams = {}) {
  const std::vector<std::string> laneEnvironment = LaneEnvironment();
  environment.insert(environment.begin(), laneEnvironment.begin(), laneEnvironment.end());
  return Spawn(command, folder, environment, streams, Timeout());
}

// Wine's own programs (reg) can fail to start while a new prefix is still settling; such a start
// is tried again.
Outcome SpawnWineProgram(const std::vector<std::string>& command, const fs::path& folder) {
  Outcome outcome;
  for (int attempt = 0; attempt < 5; ++attempt) {
    outcome = SpawnInLane(command, folder, {});
    if (outcome.err.find("could not be started") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return outcome;
}

std::vector<std::string> Command(const std::string& tool, const std::vector<std::string>& args) {
  std::vector<std::string> command;
  if (lane.lane == Lane::Wine) {
    command = {lane.wine, tool == "cmd" ? "cmd" : (lane.bin / (tool + ".exe")).string()};
  } else {
    command = {(lane.bin / tool).string()};
  }
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

}  // namespace

Lane CurrentLane() {
  return lane.lane;
}

bool RunsIn(Lanes lanes) {
  if (lanes == Lanes::FaultSeamOnly || lane.faultSeam) {
    return lanes == Lanes::FaultSeamOnly && lane.faultSeam;
  }
  return lanes == Lanes::Both || (lanes == Lanes::NativeOnly) == (lane.lane == Lane::Native);
}

std::size_t WinePathLength(const std::string& relative) {
  return WindowsPath(fs::temp_directory_path() / kCaseFolderPattern / relative).size();
}

Outcome RunTool(const std::string& tool, const std::vector<std::string>& args,
                const fs::path& folder, const std::vector<std::string>& environment, bool console,
                Output output) {
  return SpawnInLane(Command(tool, args), folder, environment, {console, output});
}

namespace {

std::string RegEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

const std::string kZarvexKey = "HKLM\\Software\\Zarvex";

// Writes InstallFolder into one view of Wine's registry.
void AddWineValue(const RegistryValue& value, const std::string& data, const std::string& view,
                  const fs::path& registryFolder) {
  const Outcome added =
      SpawnWineProgram({lane.wine, "reg", "add", kZarvexKey, "/v", "InstallFolder", "/t",
                        value.expandable ? "REG_EXPAND_SZ" : "REG_SZ", "/d", data, "/f", view},
                       registryFolder);
  EXPECT_EQ(added.status, 0) << "reg add failed: " << added.out << added.err;
}

// `reg add` gives every text its NUL; a value of no bytes comes from an import.
void ImportZeroLengthWineValue(const RegistryValue& value, const std::string& view,
                               const fs::path& registryFolder) {
  const fs::path file = registryFolder / "zero-length.reg";
  std::ofstream(file, std::ios::binary)
      << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Zarvex]\r\n"
         "\"InstallFolder\"=hex("
      << (value.expandable ? 2 : 1) << "):\r\n";
  const Outcome imported =
      SpawnWineProgram({lane.wine, "reg", "import", WindowsPath(file), view}, registryFolder);
  EXPECT_EQ(imported.status, 0) << "reg import failed: " << imported.out << imported.err;
}

// Removes the key from both views, unless no case has written it since the last removal (each
// start of `reg` costs a Wine process).
void RemoveWineValues(const fs::path& registryFolder) {
  if (!lane.registryHoldsValues) return;
  for (const std::string view : {"/reg:32", "/reg:64"})
    SpawnWineProgram({lane.wine, "reg", "delete", kZarvexKey, "/f", view}, registryFolder);
  lane.registryHoldsValues = false;
}

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// True when `executable` is a 32-bit x86 Windows program (PE machine type 0x14c).
bool Is32BitProgram(const fs::path& executable) {
  const std::string bytes = ReadBytes(executable);
  const auto byteAt = [&](std::size_t at) {
    return at < bytes.size() ? static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]))
                             : 0u;
  };
  const std::uint32_t header =
      byteAt(0x3C) | byteAt(0x3D) << 8 | byteAt(0x3E) << 16 | byteAt(0x3F) << 24;
  return (byteAt(header + 4) | byteAt(header + 5) << 8) == 0x14C;
}

// Whether Wine starts 32-bit programs here: that needs its 32-bit loader, and a kernel that runs
// 32-bit code (or an emulator registered for it).
bool Runs32BitPrograms() {
  const Outcome probe = SpawnWineProgram(
      {lane.wine, "C:\\windows\\syswow64\\cmd.exe", "/c", "echo 32-bit"}, lane.winePrefix);
  return probe.status == 0 && probe.out.find("32-bit") != std::string::npos;
}

bool BootPrefix() {
  const Outcome boot = SpawnInLane({lane.wine, "wineboot", "-i"}, lane.winePrefix, {});
  if (boot.status != 0) {
    std::cerr << "wineboot -i failed (" << boot.status << "):\n" << boot.err;
    return false;
  }
  return true;
}

// Making a prefix costs Wine a minute of work, much of it in 32-bit programs that may run under
// emulation: one run makes it and leaves it for the lanes, once its server has written the
// registry out and ended.
bool MakePrefixTemplate() {
  std::error_code ignored;
  fs::remove_all(lane.prefixTemplate, ignored);
  fs::create_directories(lane.prefixTemplate);
  lane.winePrefix = lane.prefixTemplate;
  const bool made = BootPrefix();
  SpawnInLane({"wineserver", "-w"}, lane.winePrefix, {});
  lane.winePrefix.clear();
  if (!made) fs::remove_all(lane.prefixTemplate, ignored);
  return made;
}

// Wine's own libraries (the folders of DLLs) are shared with the template through hard links, as
// no case writes them; every other file is copied.
bool SharedWithTemplate(const fs::path& relative) {
  const std::string path = relative.generic_string();
  return path.starts_with("drive_c/windows/system32/") ||
         path.starts_with("drive_c/windows/syswow64/") ||
         path.starts_with("drive_c/windows/winsxs/");
}

void CopyPrefixTemplate() {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(lane.prefixTemplate)) {
    const fs::path relative = entry.path().lexically_relative(lane.prefixTemplate);
    const fs::path copy = lane.winePrefix / relative;
    if (entry.is_symlink()) {
      fs::copy_symlink(entry.path(), copy);
    } else if (entry.is_directory()) {
      fs::create_directory(copy);
    } else if (SharedWithTemplate(relative)) {
      fs::create_hard_link(entry.path(), copy);
    } else {
      fs::copy_file(entry.path(), copy);
    }
  }
}

// A private Wine prefix for this run (a copy of the run's template where there is one), with a
// persistent server so that every start is quick.
bool SetUpWine() {
  if (!OnPath(lane.wine) || !OnPath("wineserver") || !fs::exists(lane.bin / "luckdip.exe")) {
    std::cout << "no Wine or no Windows build here\n";
    return false;
  }
  if (lane.makesPrefixTemplate) return MakePrefixTemplate();
  std::string pattern = (fs::temp_directory_path() / "zv-wine-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  lane.winePrefix = pattern;
  const bool fromTemplate =
      !lane.prefixTemplate.empty() && fs::exists(lane.prefixTemplate / "system.reg");
  if (fromTemplate) CopyPrefixTemplate();
  SpawnInLane({"wineserver", "-p"}, lane.winePrefix, {});
  if (!fromTemplate && !BootPrefix()) return false;
  // The first start of a program of Wine's own, once the prefix has settled.
  SpawnWineProgram({lane.wine, "reg", "query", "HKLM\\Software"}, lane.winePrefix);
  if (Is32BitProgram(lane.bin / "luckdip.exe") && !Runs32BitPrograms()) {
    std::cout << "Wine runs no 32-bit program here\n";
    return false;
  }
  return true;
}

std::vector<std::string> CommaSeparated(std::string_view list) {
  std::vector<std::string> items;
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    items.emplace_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// Without the locale installed, Wine would fall back to other code pages.
bool LocalesInstalled() {
  for (const std::string& name : lane.locales) {
    if (name.empty()) continue;
    const locale_t probe = ::newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (probe == nullptr) {
      std::cout << "locale " << name << " is not installed\n";
      return false;
    }
    ::freelocale(probe);
  }
  return true;
}

}  // namespace

// Puts the case's registry value in place. Natively the tools read a .reg file named by
// ZARVEX_REGISTRY (one that does not exist when the case sets no value); under Wine the value
// goes into the prefix's registry, in the 32-bit view the shipped tools read first (or in the
// 64-bit view only, or in both), after the key is removed from both views.
std::vector<std::string> PrepareRegistry(const Case& c, const fs::path& registryFolder) {
  if (lane.lane == Lane::Native) {
    const fs::path file = registryFolder / "registry.reg";
    std::string content = c.registryFile;
    if (content.empty() && c.registry) {
      content =
          "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Zarvex]\r\n"
          "\"InstallFolder\"=\"" +
          RegEscaped(c.registry->data) + "\"\r\n";
    }
    if (!content.empty()) std::ofstream(file, std::ios::binary) << content;
    return {"ZARVEX_REGISTRY=" + file.string()};
  }
  RemoveWineValues(registryFolder);
  if (!c.registry) return {};
  lane.registryHoldsValues = true;
  const RegistryValue& value = *c.registry;
  const std::string view = value.only64BitView ? "/reg:64" : "/reg:32";
  if (value.zeroLength) {
    ImportZeroLengthWineValue(value, view, registryFolder);
  } else {
    AddWineValue(value, value.data, view, registryFolder);
  }
  if (value.in64BitView) AddWineValue(value, *value.in64BitView, "/reg:64", registryFolder);
  return {};
}

bool OnlyMakesPrefixTemplate() {
  return lane.makesPrefixTemplate;
}

bool RunsInLocale(const std::string& locale) {
  return std::find(lane.locales.begin(), lane.locales.end(), locale) != lane.locales.end();
}

bool SetUpLane(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--lane=wine") {
      lane.lane = Lane::Wine;
    } else if (arg.starts_with("--bin=")) {
      lane.bin = fs::absolute(std::string(arg.substr(6)));
    } else if (arg.starts_with("--wine=")) {
      lane.wine = arg.substr(7);
    } else if (arg.starts_with("--wine-prefix-template=")) {
      lane.prefixTemplate = fs::absolute(std::string(arg.substr(23)));
    } else if (arg == "--make-wine-prefix-template") {
      lane.makesPrefixTemplate = true;
    } else if (arg == "--fault-seam") {
      lane.faultSeam = true;
    } else if (arg == "--tagged-rows") {
      RunTaggedRowsOnly();
    } else if (arg.starts_with("--locales=")) {
      lane.locales = CommaSeparated(arg.substr(10));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (!LocalesInstalled()) return false;
  if (lane.lane == Lane::Native || SetUpWine()) return true;
  TearDownLane();
  return false;
}

void TearDownLane() {
  if (lane.winePrefix.empty()) return;
  SpawnInLane({"wineserver", "-k"}, lane.winePrefix, {});
  std::error_code ignored;
  fs::remove_all(lane.winePrefix, ignored);
}

}  // namespace e2e
