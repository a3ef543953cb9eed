# Settings shared by the content tool and the launcher: the bundle key, the module signing key and the root
# key of signed releases. They land in one generated header, generated/ContentKeys.h (target
# zorvik_content_settings).

set(ZORVIK_BUNDLE_KEY "0xA7" CACHE STRING
    "One-byte XOR key of \"stream\" bundles; the content tool encrypts with it and the launcher decrypts")
set(ZORVIK_SIGNING_PUBLIC_KEY_FILE "" CACHE FILEPATH
    "Ed25519 public key (PEM) compiled into the launcher for module signatures (zorvik-content keygen DIR: DIR/signing.pub)")
set(ZORVIK_SIGNING_SECRET_KEY_FILE "" CACHE FILEPATH
    "Its secret half, which this build tree's zorvik-content build signs with when no --secret-key is given; optional")
set(ZORVIK_ROOT_PUBLIC_KEY_FILE "" CACHE FILEPATH
    "Ed25519 root public key (PEM) compiled into the launcher: it signs the keys statement that names the release keys (zorvik-content keygen --root DIR: DIR/root.pub)")
# Development keys are a choice made by name: a build that does not make it (Release, RelWithDebInfo, None as
# Debian's tooling passes, or any other) must be given the studio's keys, so that no package ever trusts a key
# that nobody chose.
option(ZORVIK_DEVELOPMENT_KEYS
       "Generate a development root, release and module key pair into <build>/signing/ for each key not given (on in the dev and sanitize presets and scripts/test); never for a build that ships"
       OFF)

if(NOT ZORVIK_BUNDLE_KEY MATCHES "^(0x[0-9A-Fa-f][0-9A-Fa-f]?|[0-9]+)$")
  message(FATAL_ERROR "ZORVIK_BUNDLE_KEY must be one byte, decimal or 0x hex: ${ZORVIK_BUNDLE_KEY}")
endif()
math(EXPR zorvik_bundle_key_value "${ZORVIK_BUNDLE_KEY}")
if(zorvik_bundle_key_value GREATER 255)
  message(FATAL_ERROR "ZORVIK_BUNDLE_KEY must be one byte: ${ZORVIK_BUNDLE_KEY}")
endif()

# zorvik_development_key_pair(NAME): <build>/signing/dev-NAME.key and .pub, generated once.
function(zorvik_development_key_pair name)
  set(secret "${CMAKE_BINARY_DIR}/signing/dev-${name}.key")
  set(public "${CMAKE_BINARY_DIR}/signing/dev-${name}.pub")
  if(EXISTS "${public}")
    return()
  endif()
  find_program(ZORVIK_OPENSSL openssl REQUIRED)
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/signing")
  execute_process(COMMAND ${ZORVIK_OPENSSL} genpkey -algorithm ed25519 -out "${secret}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot generate the development ${name} key")
  endif()
  file(CHMOD "${secret}" PERMISSIONS OWNER_READ OWNER_WRITE)
  execute_process(COMMAND ${ZORVIK_OPENSSL} pkey -in "${secret}" -pubout -out "${public}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot derive the development ${name} public key")
  endif()
endfunction()

set(zorvik_missing_keys "")
if(NOT ZORVIK_ROOT_PUBLIC_KEY_FILE)
  list(APPEND zorvik_missing_keys ZORVIK_ROOT_PUBLIC_KEY_FILE)
endif()
if(NOT ZORVIK_SIGNING_PUBLIC_KEY_FILE)
  list(APPEND zorvik_missing_keys ZORVIK_SIGNING_PUBLIC_KEY_FILE)
endif()
if(zorvik_missing_keys AND NOT ZORVIK_DEVELOPMENT_KEYS)
  list(JOIN zorvik_missing_keys " and " zorvik_missing_names)
  message(FATAL_ERROR "This build has no ${zorvik_missing_names}: a launcher built without the studio's own keys "
                      "would trust keys nobody chose. Make the keys once (openssl is enough where no zorvik-content "
                      "is installed yet):\n"
                      "  zorvik-content keygen --root /media/offline/root   # root.key stays offline\n"
                      "  zorvik-content keygen keys/modules                 # signing.key signs code modules\n"
                      "  zorvik-content keygen --release keys/release       # release.key signs each release\n"
                      "or, for each of them:\n"
                      "  openssl genpkey -algorithm ed25519 -out root.key && openssl pkey -in root.key -pubout -out root.pub\n"
                      "and configure with\n"
                      "  -DZORVIK_ROOT_PUBLIC_KEY_FILE=/media/offline/root/root.pub\n"
                      "  -DZORVIK_SIGNING_PUBLIC_KEY_FILE=keys/modules/signing.pub\n"
                      "For development only, -DZORVIK_DEVELOPMENT_KEYS=ON (cmake --preset dev does) generates keys into "
                      "the build tree instead. docs/security.md tells the whole sequence.")
endif()
foreach(file IN ITEMS ZORVIK_ROOT_PUBLIC_KEY_FILE ZORVIK_SIGNING_PUBLIC_KEY_FILE ZORVIK_SIGNING_SECRET_KEY_FILE)
  if(${file} AND NOT EXISTS "${${file}}")
    message(FATAL_ERROR "${file}: no such file: ${${file}}")
  endif()
endforeach()

if(ZORVIK_SIGNING_PUBLIC_KEY_FILE)
  set(zorvik_public_key "${ZORVIK_SIGNING_PUBLIC_KEY_FILE}")
  set(zorvik_secret_key "${ZORVIK_SIGNING_SECRET_KEY_FILE}")
  set(ZORVIK_DEVELOPMENT_SIGNING_KEY false)
else()
  zorvik_development_key_pair(signing)
  set(zorvik_public_key "${CMAKE_BINARY_DIR}/signing/dev-signing.pub")
  set(zorvik_secret_key "${CMAKE_BINARY_DIR}/signing/dev-signing.key")
  set(ZORVIK_DEVELOPMENT_SIGNING_KEY true)
endif()
file(READ "${zorvik_public_key}" ZORVIK_SIGNING_PUBLIC_KEY_PEM)
string(STRIP "${ZORVIK_SIGNING_PUBLIC_KEY_PEM}" ZORVIK_SIGNING_PUBLIC_KEY_PEM)
set(ZORVIK_DEFAULT_SECRET_KEY_FILE "${zorvik_secret_key}")

# The root key of signed releases. A development root comes with a release pair, and the content tool
# issues a keys statement with them on its own; a given root's secret half never comes near a build machine
# (docs/security.md), so such a build issues none.
if(ZORVIK_ROOT_PUBLIC_KEY_FILE)
  set(zorvik_root_key "${ZORVIK_ROOT_PUBLIC_KEY_FILE}")
  set(ZORVIK_DEFAULT_ROOT_SECRET_KEY_FILE "")
  set(ZORVIK_DEFAULT_RELEASE_SECRET_KEY_FILE "")
  set(ZORVIK_DEVELOPMENT_ROOT_KEY false)
else()
  zorvik_development_key_pair(root)
  zorvik_development_key_pair(release)
  set(zorvik_root_key "${CMAKE_BINARY_DIR}/signing/dev-root.pub")
  set(ZORVIK_DEFAULT_ROOT_SECRET_KEY_FILE "${CMAKE_BINARY_DIR}/signing/dev-root.key")
  set(ZORVIK_DEFAULT_RELEASE_SECRET_KEY_FILE "${CMAKE_BINARY_DIR}/signing/dev-release.key")
  set(ZORVIK_DEVELOPMENT_ROOT_KEY true)
endif()
file(READ "${zorvik_root_key}" ZORVIK_ROOT_PUBLIC_KEY_PEM)
string(STRIP "${ZORVIK_ROOT_PUBLIC_KEY_PEM}" ZORVIK_ROOT_PUBLIC_KEY_PEM)

configure_file("${CMAKE_CURRENT_LIST_DIR}/ContentKeys.h.in" "${CMAKE_BINARY_DIR}/generated/ContentKeys.h" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${zorvik_public_key}" "${zorvik_root_key}")

add_library(zorvik_content_settings INTERFACE)
target_include_directories(zorvik_content_settings INTERFACE "$<BUILD_INTERFACE:${CMAKE_BINARY_DIR}>")
