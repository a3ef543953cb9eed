#pragma once

#include "runtime/base/Result.h"
#include "runtime/modules/ModuleFileDescriptor.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace zorvik::modules {

// How an anonymous memory file is made: through the C library's memfd_create, or by the system call itself
// where the C library lacks the wrapper (bionic declares it only from API level 30; the kernel has the call
// on every device the app supports).
enum class MemoryFileCall { LibraryWrapper, SystemCall };

#if defined(__ANDROID__) && __ANDROID_API__ < 30
inline constexpr MemoryFileCall BuildMemoryFileCall = MemoryFileCall::SystemCall;
#else
inline constexpr MemoryFileCall BuildMemoryFileCall = MemoryFileCall::LibraryWrapper;
#endif

// Writes `bytes` to a new anonymous memory file, which has no name in any file system, and seals it against
// writing, growing, shrinking and unsealing: from then on nobody can change a byte of it. `name` shows only
// in /proc/<pid>/maps.
[[nodiscard]] base::Result<ModuleFileDescriptor>
WriteSealedMemoryFile(std::string_view name, std::span<const std::uint8_t> bytes,
                      MemoryFileCall call = BuildMemoryFileCall);

} // namespace zorvik::modules
