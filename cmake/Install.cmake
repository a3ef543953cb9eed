# What `cmake --install` puts where (FHS), the exported CMake package and the Debian packages, by component
# (one Debian package each, as `cpack -G DEB` makes them):
#   launcher  bin/zorvik-launcher, bin/zorvik-content, their man pages, share/doc/zorvik-launcher/, and in
#             development builds the sample game's built-in files in share/zorvik/builtin/ (the launcher's
#             default)
#   sdkdemo   bin/zorvik-sdk-demo and its man page
#   jni       lib/jni/libzorvik.so, the library a Java VM loads (docs/android.md), and the engine's Java
#             classes, share/zorvik/java/zorvik-java.jar
#   dev       lib/*.a, include/zorvik/, lib/cmake/zorvik/ (find_package(zorvik CONFIG)) and
#             share/zorvik/metadata/: what a game's modules and content are built with
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZORVIK_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvik)
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zorvik-launcher)
# The Debian package of each component.
set(zorvik_package_launcher zorvik-launcher)
set(zorvik_package_sdkdemo zorvik-sdk-demo)
set(zorvik_package_jni libzorvik-jni)
set(zorvik_package_dev zorvik-launcher-dev)

install(TARGETS zorvik-launcher zorvik-content RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT launcher)
# zorvik-sdk-demo hosts a Java VM, which a cross build has none of to link (ZORVIK_JVM_RUNS).
set(zorvik_components launcher jni dev)
if(TARGET zorvik-sdk-demo)
  install(TARGETS zorvik-sdk-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sdkdemo)
  list(APPEND zorvik_components sdkdemo)
endif()
# What a Java VM loads: java -Djava.library.path=<prefix>/lib/jni -cp share/zorvik/java/zorvik-java.jar
# com.zorvik.host.Main. A JNI library is no shared library for the dynamic linker's search path: Debian keeps
# them in /usr/lib/jni.
install(TARGETS zorvik LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/jni COMPONENT jni)
install(FILES ${ZORVIK_JAVA_JAR} DESTINATION ${ZORVIK_DATA_DESTINATION}/java COMPONENT jni)
install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT launcher)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT launcher)
# Every package's copyright file (with the notice of CLI11, compiled into the programs) and changelog.
set(CPACK_PACKAGE_CONTACT "The zorvik-launcher authors <zorvik-launcher@example.org>")
configure_file(cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/changelog RESULT_VARIABLE zorvik_gzip_status)
if(NOT zorvik_gzip_status EQUAL 0)
  message(FATAL_ERROR "cannot compress ${PROJECT_BINARY_DIR}/debian/changelog")
endif()
foreach(component IN LISTS zorvik_components)
  install(FILES cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${zorvik_package_${component}} COMPONENT ${component})
endforeach()

# The sample's built-in files, when the build made them (content/sample), and a man page per program from
# its --help and its commands', which a cross build cannot run.
if(TARGET zorvik_sample_built)
  install(DIRECTORY ${ZORVIK_SAMPLE_BUILTIN}/ DESTINATION ${ZORVIK_DATA_DESTINATION}/builtin COMPONENT launcher)
endif()
if(NOT CMAKE_CROSSCOMPILING)
  set(zorvik_man_pages "")
  foreach(entry "zorvik-launcher|launcher|brings a game's content up to date and starts it|"
                "zorvik-content|launcher|builds, verifies, publishes and serves a game's content|keygen,sign-keys,build,verify,publish,serve"
                "zorvik-sdk-demo|sdkdemo|the publisher SDK's demo screen against a desktop stand-in|")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 component)
    list(GET entry 2 summary)
    list(GET entry 3 commands)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program} "-DSUMMARY=${summary}"
              -DVERSION=${PROJECT_VERSION} "-DCOMMANDS=${commands}" -DOUT=${page}
              -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      COMMENT "Writing the man page of ${program}" VERBATIM)
    list(APPEND zorvik_man_pages ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endforeach()
  add_custom_target(zorvik_man_pages ALL DEPENDS ${zorvik_man_pages})
endif()

# The runtime a game builds on, as zorvik::<layer> (zorvik_engine is zorvik::engine) and all of it as
# zorvik::runtime. The headers keep their paths below include/zorvik ("runtime/engine/Engine.h").
# zorvik_content_settings carries no headers out of the build: only the libraries' sources read its keys.
set(zorvik_exported_libraries zorvik_base zorvik_tasks zorvik_engine zorvik_kit zorvik_web zorvik_assets_download
    zorvik_assets_trust zorvik_assets zorvik_timeline zorvik_engine_frontend zorvik_content_settings)
foreach(library IN LISTS zorvik_exported_libraries)
  string(REGEX REPLACE "^zorvik_" "" layer ${library})
  set_target_properties(${library} PROPERTIES EXPORT_NAME ${layer})
endforeach()
add_library(zorvik_runtime INTERFACE)
target_link_libraries(zorvik_runtime INTERFACE ${zorvik_exported_libraries})
set_target_properties(zorvik_runtime PROPERTIES EXPORT_NAME runtime)
add_library(zorvik::runtime ALIAS zorvik_runtime)

install(TARGETS ${zorvik_exported_libraries} zorvik_runtime zorvik_module_interface EXPORT zorvikTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvik)
# Every header of the runtime and of the system's code: a game module includes the launcher's own (the
# sample's includes boot/, hotupdate/ and patch/), and the build's keys header that some of them read.
install(DIRECTORY src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvik COMPONENT dev FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/generated/ContentKeys.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvik/generated
        COMPONENT dev)
# The metadata images of the launcher's built-in libraries: a game's content ships them beside its modules
# (content/sample/content.json), so the launcher can tell before loading that a module fits it.
set(ZORVIK_METADATA_DESTINATION ${ZORVIK_DATA_DESTINATION}/metadata)
install(FILES ${ZORVIK_METADATA_IMAGES} DESTINATION ${ZORVIK_METADATA_DESTINATION} COMPONENT dev)
set(zorvik_cmake_destination ${CMAKE_INSTALL_LIBDIR}/cmake/zorvik)
install(EXPORT zorvikTargets NAMESPACE zorvik:: DESTINATION ${zorvik_cmake_destination} COMPONENT dev)
configure_package_config_file(cmake/zorvikConfig.cmake.in ${PROJECT_BINARY_DIR}/zorvikConfig.cmake
                              INSTALL_DESTINATION ${zorvik_cmake_destination}
                              PATH_VARS ZORVIK_METADATA_DESTINATION)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zorvikConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zorvikConfig.cmake ${PROJECT_BINARY_DIR}/zorvikConfigVersion.cmake
              cmake/ZorvikCodeModule.cmake
        DESTINATION ${zorvik_cmake_destination} COMPONENT dev)

# cpack -G DEB: a package per component, each depending on Debian's runtime packages of the libraries its
# programs load (tests/package/debian_package.sh checks them), stripped, with the symbols in a -dbgsym package
# beside it.
set(CPACK_PACKAGE_NAME zorvik-launcher)
set(CPACK_PACKAGE_VENDOR "The zorvik-launcher authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${zorvik_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# CPack strips each ELF file itself once it has copied its symbols and debug information out.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(zorvik_runtime_depends "libc6, libstdc++6, libgcc-s1, libcurl4, libssl3, libsimdjson14, libfmt9, libzstd1, libutf8proc2")
set(zorvik_window_depends "libsdl2-2.0-0, libsdl2-ttf-2.0-0, libfontconfig1, libx11-6")

set(CPACK_DEBIAN_LAUNCHER_PACKAGE_NAME ${zorvik_package_launcher})
set(CPACK_DEBIAN_LAUNCHER_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_LAUNCHER_PACKAGE_DEPENDS "${zorvik_runtime_depends}, libcpp-httplib0.11, ${zorvik_window_depends}")
# The window front end draws Chinese text with a CJK font.
set(CPACK_DEBIAN_LAUNCHER_PACKAGE_RECOMMENDS fonts-noto-cjk)
# Each description: its synopsis, then lines for Debian's 80 columns.
set(CPACK_COMPONENT_LAUNCHER_DESCRIPTION "Game-client launcher: brings a game's content up to date, starts it
zorvik-launcher checks the content server, stops an app that is too old,
downloads the game's signed content and code modules after asking, and starts
the game; a patch window shows every step in a window, on a terminal or as
lines. zorvik-content builds, signs, verifies, publishes and serves content.")

set(CPACK_DEBIAN_SDKDEMO_PACKAGE_NAME ${zorvik_package_sdkdemo})
set(CPACK_DEBIAN_SDKDEMO_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_SDKDEMO_PACKAGE_DEPENDS
    "${zorvik_runtime_depends}, ${zorvik_window_depends}, openjdk-17-jre-headless, ${zorvik_package_jni} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_SDKDEMO_DESCRIPTION "Publisher SDK demo screen for the zorvik launcher
zorvik-sdk-demo triggers every request of the publisher SDK's game-side layer
with sample values against a desktop stand-in of the native SDK, run in a Java
VM, and logs every callback.")

set(CPACK_DEBIAN_JNI_PACKAGE_NAME ${zorvik_package_jni})
set(CPACK_DEBIAN_JNI_PACKAGE_SECTION java)
set(CPACK_DEBIAN_JNI_PACKAGE_DEPENDS "${zorvik_runtime_depends}")
set(CPACK_COMPONENT_JNI_DESCRIPTION "JNI library of the zorvik launcher and its Java classes
libzorvik.so is the library a Java VM loads by the name zorvik: the launcher's
runtime, its patch flow and the publisher SDK bridge, with the engine's Java
classes that drive it from Java.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${zorvik_package_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "${zorvik_package_launcher} (= ${PROJECT_VERSION}), libfmt-dev, libsimdjson-dev, libcurl4-openssl-dev, libssl-dev, libzstd-dev, libutf8proc-dev, pkg-config")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Development files of the zorvik launcher
The runtime's static libraries and headers, the CMake package (find_package
zorvik) with zorvik_code_module for a game's code modules, and the metadata
images of the launcher's built-in libraries that a game's content ships beside
its modules.")
if(TARGET zorvik-sdk-demo)
  # The Java VM's own library lives in the JDK's folder, which the dynamic linker does not search.
  file(WRITE ${PROJECT_BINARY_DIR}/debian/zorvik-sdk-demo.lintian-overrides
       "zorvik-sdk-demo: custom-library-search-path RUNPATH ${ZORVIK_JVM_DIR} [usr/bin/zorvik-sdk-demo]\n")
  install(FILES ${PROJECT_BINARY_DIR}/debian/zorvik-sdk-demo.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME zorvik-sdk-demo COMPONENT sdkdemo)
endif()
include(CPack)
