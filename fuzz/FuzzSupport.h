#pragma once

#include "runtime/base/Log.h"

#include <cstdlib>

namespace zorvik::fuzz_support {

// A broken invariant is a finding: abort, so that libFuzzer keeps the input.
inline void Require(bool condition) {
    if (!condition)
        std::abort();
}

// The parsers log what they refuse; a fuzzer run would drown in it.
inline void SilenceLog() {
    base::Log::AddSink([](base::Level, std::string_view) {});
}

} // namespace zorvik::fuzz_support
