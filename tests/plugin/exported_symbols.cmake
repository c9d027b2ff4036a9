# cmake -DLIBRARY=file -DDEF=vimdest.def -DTOOL=nm|objdump -P exported_symbols.cmake
# Fails unless the built plug-in exports exactly the functions its module
# definition file names: natively the dynamic symbols it defines (nm -D), on
# Windows the export directory of the DLL (objdump -p).
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/def_exports.cmake")
vimdest_def_exports(expected "${DEF}")

if(TOOL MATCHES "objdump")
  execute_process(COMMAND "${TOOL}" -p "${LIBRARY}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  # The name table lists "[ordinal] name" lines after its heading.
  string(REGEX REPLACE ".*\\[Ordinal/Name Pointer\\] Table\n" "" table "${out}")
  string(REGEX REPLACE "\n[ \t]*\n.*" "" table "${table}")
  # Without the "[n]" ordinals first: a bracket would group list elements.
  string(REGEX REPLACE "\\[ *[0-9]+\\]" " " table "${table}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" names "${table}")
else()
  execute_process(COMMAND "${TOOL}" -D --defined-only --format=posix "${LIBRARY}"
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  string(REGEX MATCHALL "(^|\n)[^ \n]+" names "${out}")
  list(TRANSFORM names STRIP)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${LIBRARY}")
endif()
list(SORT names)
list(SORT expected)
if(NOT names STREQUAL expected)
  list(LENGTH names count)
  message(FATAL_ERROR "${LIBRARY} exports ${count} names:\n  ${names}\nexpected exactly:\n  ${expected}")
endif()
list(LENGTH names count)
message(STATUS "${LIBRARY}: exactly the ${count} exports of the module definition file")
