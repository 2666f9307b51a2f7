// Byte sources and sinks for the buffer readers and writers, the reason a file operation
// failed, and writing a file through a temporary file and a rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"

namespace hexedit {

// Why a read or write failed: the file, the line (0 when no line applies) and the cause.
struct TFileError {
  std::string FileName;
  int Line = 0;
  std::string Cause;
  // Nothing went wrong: the rules or the user declined (an empty buffer for a text format,
  // No to the overwrite question). There is nothing to report.
  bool Declined = false;
  // After a successful read: what the reader let pass ("warning: ..."), or empty.
  std::string Warning = {};
  // "name: warning: ..." for a terminal or a message line.
  std::string WarningMessage() const {
    return FileName.empty() ? Warning : FileName + ": " + Warning;
  }

  // "name:12: cause", "name: cause", or just the cause when there is no name.
  std::string Message() const;
};

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // Reads up to n bytes; returns the count, 0 at the end, or -1 on an error (Error() says
  // which).
  virtual ptrdiff_t Read(uint8_t* buffer, size_t n) = 0;
  virtual std::string Error() const { return {}; }
  // How many bytes the source is expected to hold; 0 when unknown. Only sizes buffers.
  virtual uint64_t SizeHint() const { return 0; }
};

class TMemorySource final : public TByteSource {
 public:
  explicit TMemorySource(std::string_view bytes) : bytes_(bytes) {}
  ptrdiff_t Read(uint8_t* buffer, size_t n) override;
  uint64_t SizeHint() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
};

// Reads a file; Open reports failure (missing, unreadable, a directory) in `error`.
class TFileSource final : public TByteSource {
 public:
  TFileSource() = default;
  ~TFileSource() override;
  TFileSource(const TFileSource&) = delete;
  TFileSource& operator=(const TFileSource&) = delete;

  bool Open(const std::string& name, TFileError& error);
  ptrdiff_t Read(uint8_t* buffer, size_t n) override;
  std::string Error() const override { return error_; }
  // The file's size when Open found a regular file.
  uint64_t SizeHint() const override { return size_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string error_;
};

// Reads a whole source into `bytes`, refusing more than maxSize bytes.
bool ReadAll(TByteSource& source, std::vector<uint8_t>& bytes, size_t maxSize, TFileError& error);

class TByteSink {
 public:
  virtual ~TByteSink() = default;
  // Takes all n bytes; false on an error.
  virtual bool Write(const void* data, size_t n) = 0;
};

class TStringSink final : public TByteSink {
 public:
  bool Write(const void* data, size_t n) override {
    text.append(static_cast<const char*>(data), n);
    return true;
  }
  std::string text;
};

// A buffer or trace writer's sink: base::TAtomicFile (see there for what survives a failed
// or cut-off write). Errors come back as "Cannot save <file>: <why>".
class TAtomicFileWriter final : public TByteSink {
 public:
  bool Open(const std::string& name, TFileError& error);
  bool Write(const void* data, size_t n) override { return file_.Write(data, n); }
  bool Commit(TFileError& error);

 private:
  base::TAtomicFile file_;
};

bool FileExists(const std::string& name);

// Saving under a name other than the document's own: true when no file has that name, or
// when "File Exists. Overwrite?" is answered Yes.
bool MayOverwrite(const std::string& name);

}  // namespace hexedit
