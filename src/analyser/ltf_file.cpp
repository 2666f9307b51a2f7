#include "analyser/ltf_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace analyser {

namespace {

constexpr size_t kDescriptionAt = 2;
constexpr size_t kInputNameAt[4] = {19, 28, 37, 46};
constexpr size_t kDataRecordAt = 60;
constexpr size_t kPeriodAt = 64;
constexpr size_t kDeviceCodeAt = 68;

uint32_t U32At(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

void PutU32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// A length-prefixed string of at most `chars` characters.
std::string StrAt(std::string_view b, size_t at, size_t chars) {
  const size_t len = std::min<size_t>(static_cast<uint8_t>(b[at]), chars);
  return std::string(b.substr(at + 1, len));
}

void PutStr(std::string& b, size_t at, const std::string& s, size_t chars) {
  const size_t len = std::min(s.size(), chars);
  b[at] = static_cast<char>(len);
  std::memcpy(&b[at + 1], s.data(), len);
}

}  // namespace

bool DecodeLtf(std::string_view bytes, TTrace& trace, hexedit::TFileError& error) {
  if (bytes.size() < kLtfHeaderSize) {
    error.Cause = "truncated: shorter than the 260-byte header";
    return false;
  }
  TAnalyserHeader h;
  h.Description = StrAt(bytes, kDescriptionAt, TAnalyserHeader::kDescriptionChars);
  std::string* names[4] = {&h.Input1Name, &h.Input2Name, &h.Input3Name, &h.Input4Name};
  for (int i = 0; i < 4; ++i)
    *names[i] = StrAt(bytes, kInputNameAt[i], TAnalyserHeader::kInputNameChars);
  h.DataRecord = static_cast<uint8_t>(bytes[kDataRecordAt]);
  h.Period = U32At(bytes, kPeriodAt);
  h.DeviceCode = StrAt(bytes, kDeviceCodeAt, TAnalyserHeader::kDeviceCodeChars);

  // A first record beyond the end would give a negative count: the file is cut short.
  const size_t records = bytes.size() / kLtfRecordSize;
  if (records < h.DataRecord) {
    error.Cause = "truncated: the first trace record lies beyond the end of the file";
    return false;
  }
  const size_t count = records - h.DataRecord;
  if (count > static_cast<size_t>(kMaxTraceEntries)) {
    error.Cause = "more trace records than an analyser page holds";
    return false;
  }
  TTrace t;
  t.Header = std::move(h);
  t.Count = static_cast<int32_t>(count);
  t.Data.resize(count);
  t.Times.resize(count);
  size_t at = size_t{t.Header.DataRecord} * kLtfRecordSize;
  for (size_t i = 0; i < count; ++i, at += kLtfRecordSize) {
    t.Times[i] = U32At(bytes, at);
    t.Data[i] = static_cast<uint8_t>(bytes[at + 4]);
  }
  trace = std::move(t);
  return true;
}

std::string EncodeLtf(const TTrace& trace) {
  const size_t count = trace.Count > 0 ? static_cast<size_t>(trace.Count) : 0;
  std::string b(size_t{kLtfWriterDataRecord} * kLtfRecordSize + count * kLtfRecordSize, '\0');
  const TAnalyserHeader& h = trace.Header;
  PutStr(b, kDescriptionAt, h.Description, TAnalyserHeader::kDescriptionChars);
  const std::string* names[4] = {&h.Input1Name, &h.Input2Name, &h.Input3Name, &h.Input4Name};
  for (int i = 0; i < 4; ++i)
    PutStr(b, kInputNameAt[i], *names[i], TAnalyserHeader::kInputNameChars);
  b[kDataRecordAt] = static_cast<char>(kLtfWriterDataRecord);
  PutU32(b, kPeriodAt, h.Period);
  PutStr(b, kDeviceCodeAt, h.DeviceCode, TAnalyserHeader::kDeviceCodeChars);
  size_t at = size_t{kLtfWriterDataRecord} * kLtfRecordSize;
  for (size_t i = 0; i < count; ++i, at += kLtfRecordSize) {
    PutU32(b, at, trace.Times[i]);
    b[at + 4] = static_cast<char>(trace.Data[i]);
  }
  return b;
}

bool LoadLtfFile(const std::string& name, TTrace& trace, hexedit::TFileError* error) {
  hexedit::TFileError local;
  hexedit::TFileError& e = error ? *error : local;
  e = {};
  e.FileName = name;
  hexedit::TFileSource source;
  if (!source.Open(name, e)) return false;
  std::vector<uint8_t> bytes;
  constexpr size_t kMaxFile =
      255 * kLtfRecordSize + (size_t{kMaxTraceEntries} + 1) * kLtfRecordSize;
  if (!hexedit::ReadAll(source, bytes, kMaxFile, e)) return false;
  return DecodeLtf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   trace, e);
}

bool SaveLtfFile(const std::string& name, const TTrace& trace, hexedit::TFileError* error) {
  hexedit::TFileError local;
  hexedit::TFileError& e = error ? *error : local;
  e = {};
  e.FileName = name;
  const std::string bytes = EncodeLtf(trace);
  hexedit::TAtomicFileWriter writer;
  if (!writer.Open(name, e)) return false;
  if (!writer.Write(bytes.data(), bytes.size())) {
    writer.Commit(e);  // fails and says why
    return false;
  }
  return writer.Commit(e);
}

}  // namespace analyser
