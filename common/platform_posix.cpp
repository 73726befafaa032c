/*
 * The POSIX platform layer: paths given with backslashes are turned into slash paths, files are
 * read through descriptors, and a FileReplacement writes into a hidden temporary file beside the
 * target (its links followed) and renames it over the target only at Commit, removing it when
 * Commit never ran. Registry lookups read a .reg file instead of a registry, and the text
 * conversions pass bytes through unchanged, since the program's text and the system's are both
 * UTF-8.
 */
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "failure.h"
#include "platform.h"
#include "reg_file.h"
#include "text.h"
#include "utf16.h"

namespace zv::platform {
namespace {

// The path-taking functions below pass their path through here first, so a path written with
// backslashes still reaches the system.
std::string NativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

// The message reads what 'path': followed by the system's text for `error`, e.g. cannot open
// 'a.txt': No such file or directory.
[[noreturn]] void Fail(std::string_view what, std::string_view path, int error) {
  throw Failure(std::string(what) + " '" + std::string(path) + "': " + std::strerror(error));
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  // Hands the descriptor over without closing it; Commit uses this to close it itself and see
  // whether the close failed.
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Some file systems report DT_UNKNOWN, and a link reports DT_LNK; stat follows the link, so a link
// to a folder counts as a folder, while a broken link fails stat and is treated as a file.
bool IsDirectoryEntry(const std::string& folder, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  return ::stat((folder + '/' + entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symlinks from `path` to the entry that a write must replace (which need not exist).
std::string ResolveLinks(std::string path, std::string_view asGiven) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    // A path that is not a link, or that lstat cannot see (such as one that does not exist yet),
    // is the entry to replace.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    // A link's st_size is the length of its target; readlink does not add a NUL, so the string is
    // cut to the length it returns.
    std::string target(static_cast<std::size_t>(info.st_size) + 256, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) Fail("cannot follow the link", asGiven, errno);
    target.resize(static_cast<std::size_t>(length));
    // A relative target is taken from the link's folder: the link /d/x pointing to y/z continues
    // at /d/y/z.
    path = target.starts_with('/') ? target : FolderOf(path) + '/' + target;
  }
  Fail("cannot follow the link", asGiven, ELOOP);
}

mode_t NewFileMode() {
  // The mask can only be read by setting it, so it is put back at once; with the mask 022 a new
  // file gets 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::optional<std::string> EnvironmentVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (name.empty() || value == nullptr) return std::nullopt;
  return std::string(value);
}

constexpr const char* kDefaultRegistryFile = "/etc/zarvex/registry.reg";

// ZARVEX_REGISTRY wins when it is set and not empty.
std::string RegistryFilePath() {
  const char* setting = std::getenv("ZARVEX_REGISTRY");
  return setting != nullptr && *setting != '\0' ? setting : kDefaultRegistryFile;
}

// The character classes of the user's locale (LC_CTYPE from the environment), made once; the
// C locale when the environment names none that exists.
locale_t UserCharacterLocale() {
  static const locale_t locale = [] {
    const locale_t user = ::newlocale(LC_CTYPE_MASK, "", locale_t{});
    return user != locale_t{} ? user : ::newlocale(LC_CTYPE_MASK, "C", locale_t{});
  }();
  return locale;
}

// Bytes below 0x80 fold as ASCII in every locale; any other byte goes through toupper_l, and a
// result that is not a byte leaves the byte as it was.
char LocaleUpper(char c, locale_t locale) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x80 || locale == locale_t{}) return AsciiUpper(c);
  const int upper = ::toupper_l(byte, locale);
  return upper >= 0 && upper <= 0xFF ? static_cast<char>(upper) : c;
}

}  // namespace

Args ProgramArguments(int argc, char** argv) {
  // argv[0] is dropped; std::min keeps argc 0 from starting past the end, giving an empty list.
  return Args(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

bool FileExists(std::string_view path) {
  struct stat info {};
  // stat follows links, and a folder does not count as a file.
  return ::stat(NativePath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void ForEachFileIn(std::string_view folder, const std::function<void(std::string_view)>& visit) {
  const std::string native = NativePath(folder);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(native.c_str()), ::closedir);
  if (dir == nullptr) Fail("cannot list the folder", folder, errno);
  // readdir returns null both at the end and on an error, so errno is cleared before each call and
  // only a set errno afterwards marks a failure.
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    // Only entries that are not folders are visited, so "." and ".." never are.
    if (!IsDirectoryEntry(native, *entry)) visit(entry->d_name);
    errno = 0;
  }
  if (errno != 0) Fail("cannot list the folder", folder, errno);
}

struct InputFile::State {
  std::string asGiven;
  Descriptor file;
  std::uint64_t size = 0;
};

InputFile::InputFile(std::string_view path) : state_(std::make_unique<State>()) {
  state_->asGiven = path;
  state_->file.Reset(::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (state_->file.Get() < 0) Fail("cannot open", path, errno);
  struct stat info {};
  if (::fstat(state_->file.Get(), &info) != 0) Fail("cannot read", path, errno);
  // The size is taken once at opening; a negative size counts as 0.
  state_->size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
}

InputFile::~InputFile() = default;

std::uint64_t InputFile::SizeWhenOpened() const {
  return state_->size;
}

void InputFile::Rewind() {
  // For SEEK_SET the returned offset must be 0; -1 means failure.
  if (::lseek(state_->file.Get(), 0, SEEK_SET) != 0) Fail("cannot read", state_->asGiven, errno);
}

// Returns 0 only at the end of the file and may return fewer bytes than asked; a read cut short by
// a signal is tried again.
std::size_t InputFile::Read(char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(state_->file.Get(), data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) Fail("cannot read", state_->asGiven, errno);
  }
}

struct FileReplacement::State {
  std::string asGiven;
  std::string target;
  std::string temporary;
  Descriptor file;
  bool committed = false;

  // The descriptor is closed before the temporary file is unlinked, so an unfinished replacement
  // leaves the target untouched.
  ~State() {
    file.Reset();
    if (!temporary.empty() && !committed) ::unlink(temporary.c_str());
  }
};

FileReplacement::FileReplacement(std::string_view target) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.asGiven = target;
  s.target = ResolveLinks(NativePath(target), target);
  const std::string folder = FolderOf(s.target);
  // The pattern makes a hidden name beside the target, e.g. /d/.name.XXXXXX, so the final rename
  // stays inside one folder; mkostemp fills in the X's.
  std::string pattern = folder + "/." + s.target.substr(s.target.rfind('/') + 1) + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) Fail("cannot create a file in the folder of", target, errno);
  s.file.Reset(fd);
  s.temporary = pattern;
  struct stat old {};
  // A regular file being replaced lends the new file its permission bits, and when running as root
  // also its owner, a failure of fchown being ignored; otherwise the mode comes from the umask.
  if (::stat(s.target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd, old.st_mode & 07777) != 0)
      Fail("cannot set the permissions of", target, errno);
    if (::geteuid() == 0) (void)!::fchown(fd, old.st_uid, old.st_gid);
  } else if (::fchmod(fd, NewFileMode()) != 0) {
    Fail("cannot set the permissions of", target, errno);
  }
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::Write(const char* data, std::size_t size) {
  // write may put fewer bytes than asked, so the rest is written in further calls.
  while (size > 0) {
    const ssize_t put = ::write(state_->file.Get(), data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) Fail("cannot write", state_->asGiven, errno);
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

// copy_file_range copies inside the kernel; where the file systems cannot, the bytes go through
// memory instead.
void FileReplacement::CopyFrom(std::string_view source, std::uint64_t size) {
  const Descriptor in(::open(NativePath(source).c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) Fail("cannot open", source, errno);
  constexpr std::uint64_t kMostAtOnce = 1 << 30;
  // At most 1 GiB is asked for in one call.
  for (std::uint64_t left = size; left > 0;) {
    const ssize_t copied = ::copy_file_range(in.Get(), nullptr, state_->file.Get(), nullptr,
                                             static_cast<std::size_t>(std::min(left, kMostAtOnce)), 0);
    if (copied < 0 && errno == EINTR) continue;
    // The fallback is taken only before any byte was copied, since CopyByReading starts again from
    // the first byte of `source`.
    if (copied < 0 && left == size &&
        (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
         errno == EBADF)) {
      CopyByReading(source, size, *this);
      return;
    }
    if (copied < 0) Fail("cannot write", state_->asGiven, errno);
    // A copy that ends before `size` bytes means the source shrank meanwhile.
    if (copied == 0) throw Failure("'" + std::string(source) + "' changed while it was read");
    left -= static_cast<std::uint64_t>(copied);
  }
}

void FileReplacement::Commit() {
  State& s = *state_;
  // A write error that shows only at close is reported before the rename puts the new content in
  // the target's place.
  if (::close(s.file.Release()) != 0) Fail("cannot write", s.asGiven, errno);
  if (::rename(s.temporary.c_str(), s.target.c_str()) != 0)
    Fail("cannot replace", s.asGiven, errno);
  // Set only after the rename succeeded, so a failed rename still lets the destructor remove the
  // temporary file.
  s.committed = true;
}

std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName,
                               std::string_view defaultValue) {
  const std::string path = RegistryFilePath();
  // A missing or unreadable registry file gives the default, as does a key or value the file does
  // not hold.
  if (!FileExists(path)) return std::string(defaultValue);
  ByteBuffer file;
  try {
    file = ReadWholeFile(path);
  } catch (const Failure&) {
    return std::string(defaultValue);
  }
  // The key is written as a .reg file names it, under HKEY_LOCAL_MACHINE; EnvironmentVariable is
  // handed to RegFileString as its lookup of the environment.
  const std::string key = "HKEY_LOCAL_MACHINE\\" + std::string(keyPath);
  return RegFileString(file.View(), key, valueName, EnvironmentVariable)
      .value_or(std::string(defaultValue));
}

// Each byte is folded on its own, so the text keeps its length and positions.
std::string LocaleUppered(std::string_view text) {
  const locale_t locale = UserCharacterLocale();
  std::string upper(text);
  for (char& c : upper) {
    c = LocaleUpper(c, locale);
  }
  return upper;
}

}  // namespace zv::platform

namespace zv::platform {

// The program's text and an 8-bit file's are the same bytes; Unicode files hold UTF-8.
std::string AnsiToText(std::string_view ansi) {
  return std::string(ansi);
}

// Never nothing here: every text passes unchanged.
std::optional<std::string> TextToAnsi(std::string_view text) {
  return std::string(text);
}

// The only check is that the bytes are valid UTF-8.
std::optional<std::string> TextToUtf8(std::string_view text) {
  if (!IsValidUtf8(text)) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> TextToBatchCodePage(std::string_view text) {
  return std::string(text);
}

// No short names exist here, so there is never an ASCII alternative.
std::optional<std::string> AsciiPathOf(std::string_view) {
  return std::nullopt;
}

// The line ends with LF alone.
void WriteLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

std::u16string LocaleUppered(std::u16string_view text) {
  const locale_t locale = UserCharacterLocale();
  std::u16string upper(text);
  for (char16_t& unit : upper) {
    // ASCII folds directly; a surrogate unit is left alone, and a folded result is kept only when
    // it fits one unit and is not itself a surrogate.
    if (unit < 0x80) {
      unit = static_cast<char16_t>(AsciiUpper(static_cast<char>(unit)));
    } else if ((unit < 0xD800 || unit >= 0xE000) && locale != locale_t{}) {
      const wint_t folded = ::towupper_l(unit, locale);
      if (folded <= 0xFFFF && (folded < 0xD800 || folded >= 0xE000)) {
        unit = static_cast<char16_t>(folded);
      }
    }
  }
  return upper;
}

}  // namespace zv::platform
