// Instructions the executor meets rarely, kept out of its dispatch loop so that the loop
// stays small: the real functions, Format, Delete/Insert on strings and the run-time
// library functions of the RTL instruction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/engine/bytecode.h"
#include "script/engine/engine.h"
#include "script/engine/value.h"

namespace script::engine::rare {

// The TMathFn `fn` of x into r; false for an invalid operation (Sqrt or Ln of a number
// outside their domain).
bool MathFn(int fn, double x, double& r);
// Format(fmt, [args]) of an FMT instruction over the frame R; nullptr with the reason in
// `error` when the format does not fit its arguments.
TStrRep* Format(const TValue* R, const TInstr& in, const int64_t* kint, std::string& error);
// Delete(s, index, count) and Insert(source, s, index) on the string in `slot`.
void DeleteStr(TValue& slot, int64_t index, int64_t count);
void InsertStr(std::string_view source, TValue& slot, int64_t index);
// The TRtlFn `fn` of an RTL instruction over the frame R; an error code (None when it ran)
// with its message in `error`.
TErrorCode Rtl(int fn, TValue* R, const TInstr& in, const TTypeTables& tables, std::string& error);

}  // namespace script::engine::rare
