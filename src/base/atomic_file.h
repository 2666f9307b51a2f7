// The one way the program writes a file the user keeps (buffers, traces, scripts, settings,
// lists, socket images, logs). Whatever happens during the write (an error, a full disk, the
// process killed or the power lost), the file holds either its old content or the complete
// new one, never a part:
//  - the bytes go to a temporary file in the same folder, which is flushed to the disk
//    (fsync) and then renamed over the file; the folder is flushed after the rename, so the
//    new name survives a power loss too;
//  - any failure removes the temporary file and leaves the file as it was;
//  - a file being replaced keeps its permission bits; a new one gets 0666 less the umask;
//  - when the name is a symbolic link, the file it points to is replaced.
// A process killed mid-write leaves its temporary file (".<name>.tmp-<pid>-<n>"); the next
// save of the same file removes such leftovers of processes that no longer run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

class TAtomicFile {
 public:
  TAtomicFile() = default;
  ~TAtomicFile();  // removes the temporary file unless committed
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // False when the file cannot be written (Error() says why); nothing was touched.
  bool Open(const std::string& path);
  // Takes all n bytes; false on an error (the temporary file is gone, Commit fails too).
  bool Write(const void* data, size_t n);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  // Replaces the file with what was written; false when it could not (the file unchanged).
  bool Commit();

  // The file being written (a symbolic link resolved).
  const std::string& Path() const { return target_; }
  // Why the last step failed, e.g. "File too large"; empty when none did.
  const std::string& Error() const { return error_; }
  // "Cannot save <file>: <why>" for a message box or a terminal.
  std::string Message() const;

 private:
  void Abandon();
  bool Fail(std::string why);

  std::string given_;
  std::string target_;
  std::string temp_;
  std::string error_;
  int fd_ = -1;
};

// Writes the whole content at once; false with "Cannot save <file>: <why>" in `reason`.
bool WriteFileAtomically(const std::string& path, std::string_view content,
                         std::string* reason = nullptr);

// "Cannot save <file>: <why>".
std::string SaveFailure(const std::string& path, const std::string& why);

}  // namespace base
