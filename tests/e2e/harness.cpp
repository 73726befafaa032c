#include "harness.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <algorithm>
#include <array>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

struct LaneSettings {
  Lane lane = Lane::Native;
  fs::path bin;
  fs::path winePrefix;
  std::string wine = "wine";  // the loader that starts Wine's own programs and the tools
  std::vector<std::string> locales = {""};  // the locales whose cases run; "" is the lane's own
  bool faultSeam = false;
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

// Reads what is ready on the open pipes into their sinks, waiting up to `waitMs`; a pipe that
// reached its end is closed and marked -1.
void ReadReady(std::array<pollfd, 2>& fds, const std::array<std::string*, 2>& sinks, int waitMs) {
  if (::poll(fds.data(), fds.size(), waitMs) <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char buffer[65536];
    const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      ::close(fds[i].fd);
      fds[i].fd = -1;
    }
  }
}

// Collects the child's output until it exits (a background process it leaves behind, such as a
// Wine server, may hold the pipes open for much longer) or the deadline passes. Returns the wait
// status, or nothing on timeout.
std::optional<int> Collect(pid_t child, int outFd, int errFd, std::string& out, std::string& err,
                           std::chrono::steady_clock::time_point deadline) {
  std::array<pollfd, 2> fds{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
  const std::array<std::string*, 2> sinks{&out, &err};
  std::optional<int> status;
  while (!status && std::chrono::steady_clock::now() < deadline) {
    ReadReady(fds, sinks, 20);
    int wstatus = 0;
    if (::waitpid(child, &wstatus, WNOHANG) == child) status = wstatus;
  }
  if (!status) {
    ::kill(-child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  // What the child wrote just before it ended is still in the pipes.
  for (int round = 0; round < 50 && (fds[0].fd >= 0 || fds[1].fd >= 0); ++round) {
    const std::size_t before = out.size() + err.size();
    ReadReady(fds, sinks, 10);
    if (out.size() + err.size() == before) break;
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  return status;
}

// The far end of a pseudo-terminal, for a child's standard input. The near end stays open, unread,
// until the child is done: nothing writes to it while standard output and error are pipes.
class Terminal {
 public:
  Terminal() : near_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (near_ < 0 || ::grantpt(near_) != 0 || ::unlockpt(near_) != 0 ||
        ::fcntl(near_, F_SETFD, FD_CLOEXEC) != 0)
      throw std::runtime_error("no pseudo-terminal");
    farName_ = ::ptsname(near_);
  }
  ~Terminal() { ::close(near_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  const std::string& FarName() const { return farName_; }

 private:
  int near_;
  std::string farName_;
};

// `input` is the file that becomes standard input: /dev/null, or a terminal.
[[noreturn]] void ExecChild(const std::vector<std::string>& command, const fs::path& folder,
                            const std::vector<std::string>& environment, int outFd, int errFd,
                            const std::string& input) {
  ::setpgid(0, 0);
  ::dup2(outFd, 1);
  ::dup2(errFd, 2);
  const int inputFd = ::open(input.c_str(), O_RDWR | O_NOCTTY);
  ::dup2(inputFd, 0);
  if (::chdir(folder.c_str()) != 0) ::_exit(126);
  for (const std::string& setting : environment)
    ::putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv;
  for (const std::string& word : command)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// Settings later in `environment` override earlier ones, those of the lane included.
Outcome Spawn(const std::vector<std::string>& command, const fs::path& folder,
              std::vector<std::string> environment, bool console = false) {
  const std::vector<std::string> laneEnvironment = LaneEnvironment();
  environment.insert(environment.begin(), laneEnvironment.begin(), laneEnvironment.end());
  std::optional<Terminal> terminal;
  if (console) terminal.emplace();
  const std::string input = terminal ? terminal->FarName() : "/dev/null";
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) ExecChild(command, folder, environment, outPipe[1], errPipe[1], input);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  Outcome outcome;
  const std::optional<int> wstatus =
      Collect(child, outPipe[0], errPipe[0], outcome.out, outcome.err,
              std::chrono::steady_clock::now() + Timeout());
  if (!wstatus) {
    ADD_FAILURE() << "timed out after " << Timeout().count() << " s: " << command.front();
    return outcome;
  }
  outcome.status = WIFEXITED(*wstatus) ? WEXITSTATUS(*wstatus) : 128 + WTERMSIG(*wstatus);
  return outcome;
}

// Wine's own programs (reg) can fail to start while a new prefix is still settling; such a start
// is tried again.
Outcome SpawnWineProgram(const std::vector<std::string>& command, const fs::path& folder) {
  Outcome outcome;
  for (int attempt = 0; attempt < 5; ++attempt) {
    outcome = Spawn(command, folder, {});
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

std::string Printable(const std::string& bytes) {
  std::ostringstream text;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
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

std::string Describe(const File& file) {
  if (!file.linkTo.empty()) return "-> " + file.linkTo;
  if (file.name.ends_with('/')) return "<dir>";
  return Printable(file.bytes);
}

Snapshot Take(const fs::path& folder) {
  Snapshot snapshot;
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
  actual.erase(found);
}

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

Lane CurrentLane() {
  return lane.lane;
}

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

bool RunsIn(Lanes lanes) {
  if (lanes == Lanes::FaultSeamOnly || lane.faultSeam) {
    return lanes == Lanes::FaultSeamOnly && lane.faultSeam;
  }
  return lanes == Lanes::Both || (lanes == Lanes::NativeOnly) == (lane.lane == Lane::Native);
}

constexpr std::string_view kCaseFolderPattern = "zv-e2e-XXXXXX";

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / kCaseFolderPattern).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::size_t WinePathLength(const std::string& relative) {
  return WindowsPath(fs::temp_directory_path() / kCaseFolderPattern / relative).size();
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
      std::ofstream(path, std::ios::binary) << file.bytes;
    }
  }
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Outcome RunTool(const std::string& tool, const std::vector<std::string>& args,
                const fs::path& folder, const std::vector<std::string>& environment, bool console) {
  return Spawn(Command(tool, args), folder, environment, console);
}

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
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
  for (const std::string view : {"/reg:32", "/reg:64"})
    SpawnWineProgram({lane.wine, "reg", "delete", kZarvexKey, "/f", view}, registryFolder);
  if (!c.registry) return {};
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

bool RunsInLocale(const std::string& locale) {
  return std::find(lane.locales.begin(), lane.locales.end(), locale) != lane.locales.end();
}

}  // namespace

void Check(const Case& c) {
  if (!RunsIn(c.lanes)) GTEST_SKIP() << "not a case for this lane";
  if (!RunsInLocale(c.locale)) GTEST_SKIP() << "a case of another locale";
  TempFolder folder;
  TempFolder registryFolder;
  CreateFiles(folder.Path(), c.given);
  const Snapshot expected = Expected(c);
  std::vector<std::string> environment = c.tool == "pathstamp" || c.tool == "cmd"
                                             ? PrepareRegistry(c, registryFolder.Path())
                                             : std::vector<std::string>{};
  if (!c.locale.empty()) environment.push_back("LC_ALL=" + c.locale);
  environment.insert(environment.end(), c.environment.begin(), c.environment.end());
  const Outcome outcome = RunTool(c.tool, c.args, folder.Path(), environment, c.console);
  EXPECT_EQ(Lines(outcome.out), c.out) << "standard output:\n" << outcome.out;
  EXPECT_EQ(outcome.status, c.status) << "standard error:\n" << outcome.err;
  if (c.err.empty()) {
    EXPECT_EQ(outcome.err, "");
  } else {
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << "standard error:\n" << outcome.err;
  }
  CheckFiles(expected, Take(folder.Path()));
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

// A private Wine prefix for this run, with a persistent server so that every start is quick.
bool SetUpWine() {
  if (!OnPath(lane.wine) || !OnPath("wineserver") || !fs::exists(lane.bin / "luckdip.exe")) {
    std::cout << "no Wine or no Windows build here\n";
    return false;
  }
  std::string pattern = (fs::temp_directory_path() / "zv-wine-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  lane.winePrefix = pattern;
  Spawn({"wineserver", "-p"}, lane.winePrefix, {});
  const Outcome boot = Spawn({lane.wine, "wineboot", "-i"}, lane.winePrefix, {});
  if (boot.status != 0) {
    std::cerr << "wineboot -i failed (" << boot.status << "):\n" << boot.err;
    return false;
  }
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
    } else if (arg == "--fault-seam") {
      lane.faultSeam = true;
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
  Spawn({"wineserver", "-k"}, lane.winePrefix, {});
  std::error_code ignored;
  fs::remove_all(lane.winePrefix, ignored);
}

}  // namespace e2e
