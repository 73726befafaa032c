// The POSIX platform layer's shared helpers.

#include "platform/system_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "failure.h"

namespace zv::platform {
namespace {

constexpr int kMostLinks = 40;

// The components of a native path, in order; empty ones (doubled or final slashes) included.
std::deque<std::string> Components(std::string_view path) {
  std::deque<std::string> components;
  for (std::size_t at = 0;;) {
    const std::size_t slash = path.find('/', at);
    components.emplace_back(path.substr(at, slash - at));
    if (slash == std::string_view::npos) return components;
    at = slash + 1;
  }
}

bool IsSharedSticky(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// The walk along a path: the open folder reached so far and the components still to follow.
class PathWalk {
 public:
  explicit PathWalk(std::string_view asGiven) : asGiven_(asGiven) {}

  // Starts at the root or the current folder, with the components of `path` to follow.
  void StartAt(std::string_view path, OpenedPath& at) {
    const bool absolute = path.starts_with('/');
    at.folder.Reset(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at.folder.Valid()) Fail("cannot open", asGiven_, errno);
    at.shownFolder.clear();
    if (absolute) at.shownFolder.push_back('/');
    std::deque<std::string> components = Components(absolute ? path.substr(1) : path);
    rest_.insert(rest_.begin(), components.begin(), components.end());
  }

  bool Done() const { return rest_.empty(); }
  std::string Next() {
    std::string component = std::move(rest_.front());
    rest_.pop_front();
    return component;
  }

  // Goes into the folder `name`, following it when it is a link.
  void Enter(const std::string& name, OpenedPath& at) {
    const int folder =
        ::openat(at.folder.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
      at.folder.Reset(folder);
      at.shownFolder.append(name).push_back('/');
      return;
    }
    const int error = errno;
    if (!FollowIfLink(name, at)) Fail("cannot open", asGiven_, error);
  }

  // When `name` in the current folder is a symlink, checks the link rule and puts the link's
  // text in front of the components still to follow. False when it is no link.
  bool FollowIfLink(const std::string& name, OpenedPath& at) {
    struct stat link {};
    if (::fstatat(at.folder.Get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode)) {
      return false;
    }
    if (++links_ > kMostLinks) Fail("cannot open", asGiven_, ELOOP);
    RefuseForeignLink(at.folder.Get(), link);
    const std::string text = LinkText(at.folder.Get(), name, link);
    if (text.empty()) Fail("cannot follow the link", asGiven_, ENOENT);
    if (text.starts_with('/')) {
      StartAt(text, at);
    } else {
      std::deque<std::string> components = Components(text);
      rest_.insert(rest_.begin(), components.begin(), components.end());
    }
    return true;
  }

 private:
  void RefuseForeignLink(int folder, const struct stat& link) const {
    struct stat info {};
    if (::fstat(folder, &info) != 0) Fail("cannot open", asGiven_, errno);
    if (IsSharedSticky(info) && link.st_uid != info.st_uid && link.st_uid != ::geteuid()) {
      throw Failure("'" + std::string(asGiven_) +
                    "' leads through a link that another user made in a shared folder; it is "
                    "not followed");
    }
  }

  std::string LinkText(int folder, const std::string& name, const struct stat& link) const {
    std::string text(link.st_size > 0 ? static_cast<std::size_t>(link.st_size) + 1 : 4096, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), text.data(), text.size());
    if (length < 0) Fail("cannot follow the link", asGiven_, errno);
    text.resize(static_cast<std::size_t>(length));
    return text;
  }

  std::string_view asGiven_;
  std::deque<std::string> rest_;
  int links_ = 0;
};

}  // namespace

std::string NativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

[[noreturn]] void Fail(std::string_view what, std::string_view path, int error) {
  throw Failure(std::string(what) + " '" + std::string(path) + "': " + std::strerror(error));
}

OpenedPath OpenByLinkRules(std::string_view asGiven,
                           const std::function<int(int folder, const char* name)>& openLast) {
  const std::string native = NativePath(asGiven);
  if (native.empty()) Fail("cannot open", asGiven, ENOENT);
  OpenedPath at;
  PathWalk walk(asGiven);
  walk.StartAt(native, at);
  for (;;) {
    std::string name = walk.Next();
    if (!walk.Done()) {
      if (!name.empty() && name != ".") walk.Enter(name, at);
      continue;
    }
    if (name.empty()) name.push_back('.');
    const int file = openLast(at.folder.Get(), name.c_str());
    const int error = errno;
    if (file < 0 && walk.FollowIfLink(name, at)) continue;
    at.name = std::move(name);
    at.file.Reset(file);
    at.error = file < 0 ? error : 0;
    return at;
  }
}

}  // namespace zv::platform
