// The analyser file ("ltf"): one trace per file, little-endian, no magic number.
//
//   header, 260 bytes: Description (offset 2, length byte + 16 chars), Input1Name..
//   Input4Name (19, 28, 37, 46: length byte + 8 chars each), DataRecord (60: first record
//   in 8-byte units), Period (64, u32 ns per sample), DeviceCode (68, length byte + 16
//   chars); every other byte is not interpreted.
//   records, 8 bytes each, from DataRecord x 8 to the end of the file: end sample index
//   (u32) and level byte; a trailing partial record is ignored.
//
// The writer puts the records right after the header (DataRecord 33) and zeros in the
// bytes nobody reads. A length byte larger than its field is cut to the field.
#pragma once

#include <string>
#include <string_view>

#include "analyser/trace.h"
#include "hexedit/file_io.h"

namespace analyser {

inline constexpr size_t kLtfHeaderSize = 260;
inline constexpr size_t kLtfRecordSize = 8;
inline constexpr uint8_t kLtfWriterDataRecord = 33;  // first 8-byte unit past the header
// The most entries a file may hold (512 MiB of records): larger files are refused before
// anything is allocated for them. A capture holds far fewer.
inline constexpr int32_t kMaxTraceEntries = int32_t{1} << 26;

// Reads a whole file image. On failure `trace` is unchanged and `error` says why (a file
// shorter than its header or than the position of its first record is truncated).
bool DecodeLtf(std::string_view bytes, TTrace& trace, hexedit::TFileError& error);
std::string EncodeLtf(const TTrace& trace);

bool LoadLtfFile(const std::string& name, TTrace& trace, hexedit::TFileError* error = nullptr);
// Through a temporary file and a rename; an existing file is replaced without a question.
bool SaveLtfFile(const std::string& name, const TTrace& trace,
                 hexedit::TFileError* error = nullptr);

}  // namespace analyser
