#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace base {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// The folder and the name of a path ("." for a bare name).
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string TempPrefix(const std::string& name) { return "." + name + ".tmp-"; }

// Removes the temporary files that saves of `name` by processes no longer running left
// behind (killed mid-write). A running process's file stays: it may be saving right now.
void RemoveLeftovers(const std::string& dir, const std::string& name) {
  const std::string prefix = TempPrefix(name);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(entry.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || !end || *end != '-') continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    (void)::unlinkat(::dirfd(d), entry.c_str(), 0);
  }
  ::closedir(d);
}

// Makes a rename in `dir` last through a power loss. File systems that cannot flush a
// folder say so (EINVAL); the rename has happened either way.
void SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string SaveFailure(const std::string& path, const std::string& why) {
  return "Cannot save " + path + ": " + why;
}

TAtomicFile::~TAtomicFile() { Abandon(); }

void TAtomicFile::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool TAtomicFile::Fail(std::string why) {
  error_ = std::move(why);
  Abandon();
  return false;
}

std::string TAtomicFile::Message() const { return SaveFailure(given_, error_); }

bool TAtomicFile::Open(const std::string& path) {
  static std::atomic<unsigned> serial{0};
  Abandon();
  given_ = target_ = path;
  error_.clear();
  if (path.empty()) return Fail("no file name");
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    const auto resolved = std::filesystem::weakly_canonical(path, ec);
    if (!ec) target_ = resolved.string();
  }
  struct stat st {};
  const bool replacing = ::stat(target_.c_str(), &st) == 0;
  if (replacing && S_ISDIR(st.st_mode)) return Fail("it is a directory");
  if (replacing && !S_ISREG(st.st_mode)) return Fail("it is not a regular file");
  if (!target_.empty() && target_.back() == '/') return Fail("it is a directory");

  const auto [dir, name] = SplitPath(target_);
  RemoveLeftovers(dir, name);
  const std::string prefix = (dir == "/" ? "/" : dir + "/") + TempPrefix(name);
  int err = 0;
  // A name in use is another save of this process or a leftover: try the next number.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = prefix + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    err = errno;
    if (fd_ < 0 && err != EEXIST) break;
  }
  if (fd_ < 0) {
    temp_.clear();
    return Fail(ErrnoText(err));
  }
  if (replacing) (void)::fchmod(fd_, st.st_mode & 07777);
  return true;
}

bool TAtomicFile::Write(const void* data, size_t n) {
  if (fd_ < 0) {
    if (error_.empty()) error_ = "the file is not open";
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t k = ::write(fd_, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrnoText(errno));
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool TAtomicFile::Commit() {
  if (fd_ < 0) {
    if (error_.empty()) error_ = "the file is not open";
    return false;
  }
  // The data reaches the disk before the name does: a crash after the rename must not
  // leave the file empty.
  if (::fsync(fd_) != 0) return Fail(ErrnoText(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail(ErrnoText(errno));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(ErrnoText(errno));
  temp_.clear();
  SyncFolder(SplitPath(target_).first);
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* reason) {
  TAtomicFile file;
  if (file.Open(path) && file.Write(content) && file.Commit()) return true;
  if (reason) *reason = file.Message();
  return false;
}

}  // namespace base
