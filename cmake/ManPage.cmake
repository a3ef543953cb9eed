# cmake -DPROGRAM=<path> -DNAME=<name> -DSUMMARY=<one line> -DVERSION=<version> [-DCOMMANDS=a,b] -DOUT=<file.1.gz>
#       -P ManPage.cmake
# A man page made from the program's own --help and each of its commands' (COMMANDS), so that the page
# never disagrees with the program and names every option; compressed as Debian installs man pages.

# The text of `PROGRAM ARGS... --help`, escaped for roff: a backslash is written \e; a line starting with .
# or ' would be a request.
function(help_text out)
  execute_process(COMMAND "${PROGRAM}" ${ARGN} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "${PROGRAM} ${command} --help exited with ${status}")
  endif()
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  set(${out} "${help}" PARENT_SCOPE)
endfunction()

help_text(help)
string(REPLACE "," ";" COMMANDS "${COMMANDS}")
set(commands "")
foreach(command IN LISTS COMMANDS)
  help_text(command_help ${command})
  string(APPEND commands ".SS ${NAME} ${command}\n.nf\n${command_help}.fi\n")
endforeach()
if(commands)
  set(commands ".SH COMMANDS\n${commands}")
endif()
string(TIMESTAMP date "%Y-%m-%d" UTC)
get_filename_component(page_dir "${OUT}" DIRECTORY)
get_filename_component(page_name "${OUT}" NAME_WLE)
set(page "${page_dir}/${page_name}")
file(WRITE "${page}" ".TH ${NAME} 1 \"${date}\" \"${NAME} ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${SUMMARY}
.SH DESCRIPTION
.nf
${help}.fi
${commands}.SH SEE ALSO
The documents in /usr/share/doc/zorvik-launcher.
")
# -n: no name or time stamp inside, so that the same page compresses to the same bytes.
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${page} exited with ${status}")
endif()
