# Settings shared by the content tool and the launcher: the bundle key, the module signing key and the root
# key of signed releases. They land in one generated header, generated/ContentKeys.h (target
# zorvik_content_settings).

set(ZORVIK_BUNDLE_KEY "0xA7" CACHE STRING
    "One-byte XOR key of \"stream\" bundles; the content tool encrypts with it and the launcher decrypts")
set(ZORVIK_SIGNING_PUBLIC_KEY_FILE "" CACHE FILEPATH
    "Ed25519 public key (PEM) compiled into the launcher for module signatures; empty: a development key pair generated into the build tree")
set(ZORVIK_SIGNING_SECRET_KEY_FILE "" CACHE FILEPATH
    "Secret key (PEM) that zorvik-content build signs with when no --secret-key is given; set with the public key")

set(ZORVIK_ROOT_PUBLIC_KEY_FILE "" CACHE FILEPATH
    "Ed25519 root public key (PEM) compiled into the launcher: it signs the keys statement that names the release keys; required for Release builds, empty otherwise: a development root pair generated into the build tree")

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

if(ZORVIK_SIGNING_PUBLIC_KEY_FILE)
  set(zorvik_public_key "${ZORVIK_SIGNING_PUBLIC_KEY_FILE}")
  set(zorvik_secret_key "${ZORVIK_SIGNING_SECRET_KEY_FILE}")
else()
  zorvik_development_key_pair(signing)
  set(zorvik_public_key "${CMAKE_BINARY_DIR}/signing/dev-signing.pub")
  set(zorvik_secret_key "${CMAKE_BINARY_DIR}/signing/dev-signing.key")
endif()
file(READ "${zorvik_public_key}" ZORVIK_SIGNING_PUBLIC_KEY_PEM)
string(STRIP "${ZORVIK_SIGNING_PUBLIC_KEY_PEM}" ZORVIK_SIGNING_PUBLIC_KEY_PEM)
set(ZORVIK_DEFAULT_SECRET_KEY_FILE "${zorvik_secret_key}")

# The root key of signed releases. A development build makes a root and a release pair, and the content tool
# issues a keys statement with them on its own; a release build must be given the real root, whose secret
# half never comes near a build machine (docs/security.md).
if(ZORVIK_ROOT_PUBLIC_KEY_FILE)
  set(zorvik_root_key "${ZORVIK_ROOT_PUBLIC_KEY_FILE}")
  set(ZORVIK_DEFAULT_ROOT_SECRET_KEY_FILE "")
  set(ZORVIK_DEFAULT_RELEASE_SECRET_KEY_FILE "")
elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
  message(FATAL_ERROR "A Release build needs the root key of signed releases: make a root key pair on an "
                      "offline machine with\n"
                      "  zorvik-content keygen --root DIR     (from a development build)\n"
                      "or\n"
                      "  openssl genpkey -algorithm ed25519 -out root.key && openssl pkey -in root.key -pubout -out root.pub\n"
                      "and configure with -DZORVIK_ROOT_PUBLIC_KEY_FILE=<path of the public key>. "
                      "docs/security.md says how to keep the secret half offline.")
else()
  zorvik_development_key_pair(root)
  zorvik_development_key_pair(release)
  set(zorvik_root_key "${CMAKE_BINARY_DIR}/signing/dev-root.pub")
  set(ZORVIK_DEFAULT_ROOT_SECRET_KEY_FILE "${CMAKE_BINARY_DIR}/signing/dev-root.key")
  set(ZORVIK_DEFAULT_RELEASE_SECRET_KEY_FILE "${CMAKE_BINARY_DIR}/signing/dev-release.key")
endif()
file(READ "${zorvik_root_key}" ZORVIK_ROOT_PUBLIC_KEY_PEM)
string(STRIP "${ZORVIK_ROOT_PUBLIC_KEY_PEM}" ZORVIK_ROOT_PUBLIC_KEY_PEM)

configure_file("${CMAKE_CURRENT_LIST_DIR}/ContentKeys.h.in" "${CMAKE_BINARY_DIR}/generated/ContentKeys.h" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${zorvik_public_key}" "${zorvik_root_key}")

add_library(zorvik_content_settings INTERFACE)
target_include_directories(zorvik_content_settings INTERFACE "$<BUILD_INTERFACE:${CMAKE_BINARY_DIR}>")
