# Debian's simdjson development package cannot be installed for two architectures at once, and the build
# machine keeps its own. The header is the same for every architecture, so the cross build takes it from
# there and links the arm64 shared library that multiarch installs beside it (libsimdjson14:arm64).
include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_library(ZORVIK_ARM64_SIMDJSON NAMES libsimdjson.so.14 simdjson REQUIRED)
find_path(ZORVIK_SIMDJSON_INCLUDE simdjson.h REQUIRED)
add_library(simdjson::simdjson SHARED IMPORTED)
set_target_properties(simdjson::simdjson PROPERTIES
  IMPORTED_LOCATION "${ZORVIK_ARM64_SIMDJSON}"
  IMPORTED_SONAME "libsimdjson.so.14"
  INTERFACE_COMPILE_DEFINITIONS "SIMDJSON_THREADS_ENABLED=1"
  INTERFACE_INCLUDE_DIRECTORIES "${ZORVIK_SIMDJSON_INCLUDE}"
  INTERFACE_LINK_LIBRARIES Threads::Threads)
set(simdjson_FOUND TRUE)
