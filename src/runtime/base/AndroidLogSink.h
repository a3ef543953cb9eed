#pragma once

#include "runtime/base/Log.h"

#include <string_view>

namespace zorvik::base {

// The tag of every line the library writes to Android's system log (logcat -s zorvik).
inline constexpr const char* AndroidLogTag = "zorvik";

// A log sink that writes each line to Android's system log under AndroidLogTag, at its level's priority;
// the library adds it when it loads on Android, where stderr goes nowhere. A line longer than the system log
// takes in one entry goes out in pieces, in order. Built for Android only.
void WriteToAndroidLog(Level level, std::string_view line);

} // namespace zorvik::base
