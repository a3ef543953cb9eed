# What `cmake --install` puts where (FHS), the exported CMake package and the Debian package.
#   bin/                              zorvik-launcher, zorvik-content, zorvik-sdk-demo
#   share/zorvik/java/                the engine's Java classes (zorvik-java.jar)
#   share/zorvik/builtin/             the sample game's built-in files, the launcher's default (development
#                                     builds only)
#   share/man/man1/, share/doc/zorvik-launcher/
#   lib/libzorvik.so                  the library a Java VM loads (docs/android.md)
#   share/zorvik/metadata/            the metadata images a game's content ships beside its modules
#   lib/, include/zorvik/, lib/cmake/zorvik/   the runtime's libraries, the headers and zorvik_code_module
#                                     for a game's modules: find_package(zorvik CONFIG)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZORVIK_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvik)
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zorvik-launcher)

install(TARGETS zorvik-launcher zorvik-content RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# zorvik-sdk-demo hosts a Java VM, which a cross build has none of to link (ZORVIK_JVM_RUNS).
if(TARGET zorvik-sdk-demo)
  install(TARGETS zorvik-sdk-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# What a Java VM loads: java -Djava.library.path=<libdir> -cp share/zorvik/java/zorvik-java.jar com.zorvik.host.Main
install(TARGETS zorvik LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${ZORVIK_JAVA_JAR} DESTINATION ${ZORVIK_DATA_DESTINATION}/java)
install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The sample's built-in files, when the build made them (content/sample), and a man page per program from
# its --help, which a cross build cannot run.
if(TARGET zorvik_sample_built)
  install(DIRECTORY ${ZORVIK_SAMPLE_BUILTIN}/ DESTINATION ${ZORVIK_DATA_DESTINATION}/builtin)
endif()
if(NOT CMAKE_CROSSCOMPILING)
  set(zorvik_man_pages "")
  foreach(entry "zorvik-launcher|brings a game's content up to date and starts it"
                "zorvik-content|builds, verifies, publishes and serves a game's content"
                "zorvik-sdk-demo|the publisher SDK's demo screen against a desktop stand-in")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 summary)
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program} "-DSUMMARY=${summary}"
              -DVERSION=${PROJECT_VERSION} -DOUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      COMMENT "Writing the man page of ${program}" VERBATIM)
    list(APPEND zorvik_man_pages ${page})
  endforeach()
  add_custom_target(zorvik_man_pages ALL DEPENDS ${zorvik_man_pages})
  install(FILES ${zorvik_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvik)
# Every header of the runtime and of the system's code: a game module includes the launcher's own (the
# sample's includes boot/, hotupdate/ and patch/), and the build's keys header that some of them read.
install(DIRECTORY src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvik FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/generated/ContentKeys.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvik/generated)
# The metadata images of the launcher's built-in libraries: a game's content ships them beside its modules
# (content/sample/content.json), so the launcher can tell before loading that a module fits it.
set(ZORVIK_METADATA_DESTINATION ${ZORVIK_DATA_DESTINATION}/metadata)
install(FILES ${ZORVIK_METADATA_IMAGES} DESTINATION ${ZORVIK_METADATA_DESTINATION})
set(zorvik_cmake_destination ${CMAKE_INSTALL_LIBDIR}/cmake/zorvik)
install(EXPORT zorvikTargets NAMESPACE zorvik:: DESTINATION ${zorvik_cmake_destination})
configure_package_config_file(cmake/zorvikConfig.cmake.in ${PROJECT_BINARY_DIR}/zorvikConfig.cmake
                              INSTALL_DESTINATION ${zorvik_cmake_destination}
                              PATH_VARS ZORVIK_METADATA_DESTINATION)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zorvikConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zorvikConfig.cmake ${PROJECT_BINARY_DIR}/zorvikConfigVersion.cmake
              cmake/ZorvikCodeModule.cmake
        DESTINATION ${zorvik_cmake_destination})

# cpack -G DEB: one package with the programs and the runtime's libraries, depending on Debian's runtime
# packages of the libraries the programs load.
set(CPACK_PACKAGE_NAME zorvik-launcher)
set(CPACK_PACKAGE_VENDOR "The zorvik-launcher authors")
set(CPACK_PACKAGE_CONTACT "The zorvik-launcher authors <zorvik-launcher@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Game-client launcher: brings a game's content up to date and starts it")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
string(CONCAT CPACK_DEBIAN_PACKAGE_DEPENDS
       "libc6, libstdc++6, libgcc-s1, libcurl4, libssl3, libsimdjson14, libfmt9, libzstd1, libutf8proc2"
       ", libcpp-httplib0.11, libsdl2-2.0-0, libsdl2-ttf-2.0-0, libfontconfig1, libx11-6, openjdk-17-jre-headless")
# The window front end draws Chinese text with a CJK font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-cjk)
include(CPack)
