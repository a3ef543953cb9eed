# zorvik_code_module(NAME SOURCES ...): a code module, an ELF shared object named NAME.so that includes the
# launcher's headers and links to none of its libraries: its engine symbols come from the host at load time
# (docs/modules.md). The same function serves this project and a game built on the installed package
# (find_package(zorvik) includes this file); zorvik::module carries the include paths and fmt.
function(zorvik_code_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  target_link_libraries(${name} PRIVATE zorvik::module)
endfunction()
