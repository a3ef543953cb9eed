# Settings shared by the content tool and the launcher: the bundle key and the module signing key.
# They land in one generated header, generated/ContentKeys.h (target zorvik_content_settings).

set(ZORVIK_BUNDLE_KEY "0xA7" CACHE STRING
    "One-byte XOR key of \"stream\" bundles; the content tool encrypts with it and the launcher decrypts")
set(ZORVIK_SIGNING_PUBLIC_KEY_FILE "" CACHE FILEPATH
    "Ed25519 public key (PEM) compiled into the launcher for module signatures; empty: a development key pair generated into the build tree")
set(ZORVIK_SIGNING_SECRET_KEY_FILE "" CACHE FILEPATH
    "Secret key (PEM) that zorvik-content build signs with when no --secret-key is given; set with the public key")

if(NOT ZORVIK_BUNDLE_KEY MATCHES "^(0x[0-9A-Fa-f][0-9A-Fa-f]?|[0-9]+)$")
  message(FATAL_ERROR "ZORVIK_BUNDLE_KEY must be one byte, decimal or 0x hex: ${ZORVIK_BUNDLE_KEY}")
endif()
math(EXPR zorvik_bundle_key_value "${ZORVIK_BUNDLE_KEY}")
if(zorvik_bundle_key_value GREATER 255)
  message(FATAL_ERROR "ZORVIK_BUNDLE_KEY must be one byte: ${ZORVIK_BUNDLE_KEY}")
endif()

if(ZORVIK_SIGNING_PUBLIC_KEY_FILE)
  set(zorvik_public_key "${ZORVIK_SIGNING_PUBLIC_KEY_FILE}")
  set(zorvik_secret_key "${ZORVIK_SIGNING_SECRET_KEY_FILE}")
else()
  set(zorvik_key_dir "${CMAKE_BINARY_DIR}/signing")
  set(zorvik_public_key "${zorvik_key_dir}/dev-signing.pub")
  set(zorvik_secret_key "${zorvik_key_dir}/dev-signing.key")
  if(NOT EXISTS "${zorvik_public_key}")
    find_program(ZORVIK_OPENSSL openssl REQUIRED)
    file(MAKE_DIRECTORY "${zorvik_key_dir}")
    execute_process(COMMAND ${ZORVIK_OPENSSL} genpkey -algorithm ed25519 -out "${zorvik_secret_key}"
                    RESULT_VARIABLE zorvik_result)
    if(NOT zorvik_result EQUAL 0)
      message(FATAL_ERROR "cannot generate the development signing key")
    endif()
    file(CHMOD "${zorvik_secret_key}" PERMISSIONS OWNER_READ OWNER_WRITE)
    execute_process(COMMAND ${ZORVIK_OPENSSL} pkey -in "${zorvik_secret_key}" -pubout -out "${zorvik_public_key}"
                    RESULT_VARIABLE zorvik_result)
    if(NOT zorvik_result EQUAL 0)
      message(FATAL_ERROR "cannot derive the development public key")
    endif()
  endif()
endif()
file(READ "${zorvik_public_key}" ZORVIK_SIGNING_PUBLIC_KEY_PEM)
string(STRIP "${ZORVIK_SIGNING_PUBLIC_KEY_PEM}" ZORVIK_SIGNING_PUBLIC_KEY_PEM)
set(ZORVIK_DEFAULT_SECRET_KEY_FILE "${zorvik_secret_key}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/ContentKeys.h.in" "${CMAKE_BINARY_DIR}/generated/ContentKeys.h" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${zorvik_public_key}")

add_library(zorvik_content_settings INTERFACE)
target_include_directories(zorvik_content_settings INTERFACE "${CMAKE_BINARY_DIR}")
