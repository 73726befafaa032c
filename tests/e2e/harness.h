#pragma once

// End-to-end checks: every case runs a real tool in a fresh temporary folder and compares its
// standard output lines, its exit status and the exact bytes of every file left behind.
//
// One table of cases serves two lanes: the native executables, and the Windows executables run
// under Wine (with a private prefix, its real registry and its batch interpreter).

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

// FaultSeamOnly: the Windows test build whose save fails as ZARVEX_FAIL says, under Wine, only.
enum class Lanes { Both, NativeOnly, WineOnly, FaultSeamOnly };

// A file of a case's folder. A name ending in '/' is a directory; a non-empty `linkTo` makes the
// entry a symlink to that path (native lane only). A name of a file left behind (`after`) that
// ends in '*' stands for one file whose name starts with the rest.
struct File {
  std::string name;
  std::string bytes;
  std::string linkTo;
};

// The registry value "InstallFolder" under HKEY_LOCAL_MACHINE\Software\Zarvex while a case runs:
// on POSIX through the .reg file named by ZARVEX_REGISTRY, under Wine through its registry.
struct RegistryValue {
  std::string data;
  bool expandable = false;  // REG_EXPAND_SZ rather than REG_SZ
  // Under Wine: written in the 64-bit view only, rather than in the 32-bit view the shipped
  // tools read first.
  bool only64BitView = false;
  // Under Wine: a value of no bytes at all, not even the NUL that ends an empty text.
  bool zeroLength = false;
  // Under Wine: a value of the 64-bit view beside the one of the 32-bit view.
  std::optional<std::string> in64BitView;
};

// Where a tool's standard output goes: a pipe the harness reads, a device that takes nothing
// (/dev/full, native lane only), or a pipe whose reading end is closed (native lane only), with
// SIGPIPE ignored as a calling script may have it. Native lane only too: standard output closed
// (`>&-`), standard error closed (`2>&-`; nothing of it is read), or all three standard
// descriptors closed.
enum class Output { Read, FullDevice, ClosedPipe, Closed, ErrorClosed, AllClosed };

struct Case {
  std::string name;
  std::string tool;  // "luckdip", "pathstamp", "linekeep"; "cmd" runs a batch file under Wine
  std::vector<std::string> args;
  std::vector<File> given;       // the folder's content before the run
  std::vector<std::string> out;  // the expected standard output lines
  int status = 0;
  std::vector<File> after;        // files the run creates or rewrites; every other one must stay
  std::vector<std::string> gone;  // given files the run removes
  std::string err;                // text standard error holds; empty: standard error is empty
  Lanes lanes = Lanes::Both;
  std::optional<RegistryValue> registry;
  std::string registryFile;  // POSIX only: the exact .reg file (overrides `registry`)
  // Standard input is a terminal: Wine's cmd then has a console, whose code page (the OEM one) it
  // writes redirected output in.
  bool console = false;
  // The locale (LC_ALL) the case runs in, which gives Wine its code pages; empty: the lane's own
  // (C.UTF-8 under Wine, the inherited one natively). A lane runs only the cases of its locales.
  std::string locale;
  // Settings ("NAME=value") added to the tool's environment.
  std::vector<std::string> environment;
  Output output = Output::Read;
  // The shipped 32-bit build's Wine lanes run this row too (they run the tagged rows alone, see
  // tagged_rows.h): its outcome can differ by bitness or by the emulated start (WOW64 file-system
  // and registry redirection, registry views and expansion, long paths, the 8.3 fallback, code
  // pages), or it stands for its table there.
  bool in32BitLane = false;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The bytes of UTF-16 text, with its byte-order mark, in either byte order.
std::string Utf16Le(std::u16string_view text);
std::string Utf16Be(std::u16string_view text);

// Names a case in test reports.
// The row, tagged for the shipped 32-bit build's Wine lanes (Case::in32BitLane).
inline Case Tagged(Case c) {
  c.in32BitLane = true;
  return c;
}

inline void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

enum class Lane { Native, Wine };
Lane CurrentLane();
bool RunsIn(Lanes lanes);

// A fresh temporary folder, removed again with its content.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The length of the Windows path that `relative`, inside a case's folder, has under Wine (Z: and
// the Unix path); rows that test lengths around MAX_PATH size their names by it.
std::size_t WinePathLength(const std::string& relative);

void CreateFiles(const fs::path& folder, const std::vector<File>& files);
std::string ReadBytes(const fs::path& file);

// Runs `tool` of the current lane in `folder` (its current directory); with `console`, its
// standard input is a terminal.
Outcome RunTool(const std::string& tool, const std::vector<std::string>& args,
                const fs::path& folder, const std::vector<std::string>& environment = {},
                bool console = false, Output output = Output::Read);

std::vector<std::string> Lines(const std::string& output);

// Runs one table case and checks everything it states.
void Check(const Case& c);

// Records a table of cases for the lanes that run its tagged rows alone (tagged_rows.h).
bool RegisterTable(const char* suite, std::span<const Case> rows);

// Parses --lane=, --bin=, --wine= (the Wine loader; "wine" unless given), --fault-seam (the
// executables are the Windows test copies whose save can be made to fail), --locales= (the
// comma-separated locales whose cases run; the lane's own unless given) and
// --wine-prefix-template= (a Wine prefix to copy instead of making one), removing them from argv,
// and prepares the lane. With --make-wine-prefix-template it only makes that template. Returns
// false when the lane cannot run here (no Wine, no Windows build, no 32-bit Wine for a 32-bit
// build, a locale that is not installed), which the caller reports as skipped.
bool SetUpLane(int& argc, char** argv);
void TearDownLane();

// True when the run only makes the Wine prefix that the lanes copy.
bool OnlyMakesPrefixTemplate();

}  // namespace e2e

// Declares a parameterised test over a table of cases, named after the cases, and records the
// table for the lanes that run its tagged rows alone.
#define E2E_TABLE(Suite, table)                                                      \
  class Suite : public testing::TestWithParam<e2e::Case> {};                         \
  [[maybe_unused]] const bool Suite##Registered = e2e::RegisterTable(#Suite, table); \
  TEST_P(Suite, Runs) {                                                              \
    e2e::Check(GetParam());                                                          \
  }                                                                                  \
  INSTANTIATE_TEST_SUITE_P(                                                          \
      Table, Suite, testing::ValuesIn(table),                                        \
      [](const testing::TestParamInfo<e2e::Case>& row) { return row.param.name; })
