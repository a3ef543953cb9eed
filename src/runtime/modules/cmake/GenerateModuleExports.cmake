# Writes the one list of symbols that a module host (the launcher, libzorvik.so, the module tests' programs)
# exports to the code modules it loads: the symbols of our own namespace that the module interface libraries
# define as code or data, and the objects of vague linkage among them (inline variables, function-local
# statics, typeinfo and vtables), so that a module's copy of such an object binds to the host's one. Weak
# functions (inline code) are not exported: a module carries its own copy. Nothing of the standard library,
# fmt, CLI11 or the programs' own code is.
# Inputs: NM, ARCHIVES (;-separated), OUTPUT_LIST (one symbol a line, for the export check),
# OUTPUT_DYNAMIC_LIST (for executables), OUTPUT_VERSION_SCRIPT (for libzorvik.so, with its JNI entry points).

# The mangled forms of a name in namespace zorvik: functions and data, const and ref-qualified members,
# function-local statics and their guards, vtables, typeinfo and its name, thunks, thread-local wrappers.
set(ours "^_Z(GV|GR|TH|TW|TV|TI|TS|Thn?[0-9]+_|Tvn?[0-9]+_n?[0-9]+_)?Z?N[KRVO]*6zorvik")
set(JNI_ENTRY_POINTS JNI_OnLoad JNI_OnUnload)

set(symbols "")
foreach(archive IN LISTS ARCHIVES)
  execute_process(COMMAND "${NM}" -P -g --defined-only "${archive}" OUTPUT_VARIABLE listing
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "(^|\n)[^ \n]+ [TDBRVuGSi] " matches "${listing}")
  foreach(match IN LISTS matches)
    string(REGEX REPLACE "^\n?([^ ]+) .*$" "\\1" symbol "${match}")
    if(symbol MATCHES "${ours}")
      list(APPEND symbols "${symbol}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES symbols)
list(SORT symbols)
list(LENGTH symbols count)
if(count EQUAL 0)
  message(FATAL_ERROR "the module interface libraries define no symbols of ours")
endif()

string(REPLACE ";" "\n" lines "${symbols}")
string(REPLACE ";" ";\n    " entries "${symbols}")
string(REPLACE ";" ";\n    " jni "${JNI_ENTRY_POINTS}")
function(write_if_changed file text)
  file(WRITE "${file}.tmp" "${text}")
  file(COPY_FILE "${file}.tmp" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.tmp")
endfunction()
write_if_changed("${OUTPUT_LIST}" "${lines}\n")
write_if_changed("${OUTPUT_DYNAMIC_LIST}" "{\n    ${entries};\n};\n")
write_if_changed("${OUTPUT_VERSION_SCRIPT}" "{\n  global:\n    ${jni};\n    ${entries};\n  local:\n    *;\n};\n")
