# A send whose names do not fit the options record's text: the plug-in refuses
# to store them, and exporthost says why in the plug-in's words.
#   -DHOST=program|args (split at "|"), -DREPORT=file, -DWORK=folder
string(REPLACE "|" ";" host "${HOST}")
include(${CMAKE_CURRENT_LIST_DIR}/mail_system.cmake)
# A hundred names "N 0000001" ... typed with ";" fit 999 characters; resolved
# and joined with "; " they would need 1098.
mail_system(
  "{\"outbox\": \"${WORK}/outbox\", \"addressBooks\": {\"VIM_PUBLIC\": {\"generate\": 100, \"prefix\": \"N\"}}}")
set(names)
foreach(i RANGE 1 100)
  string(LENGTH "${i}" digits)
  math(EXPR zeros "7 - ${digits}")
  string(REPEAT "0" ${zeros} pad)
  list(APPEND names "N ${pad}${i}")
endforeach()
list(JOIN names ";" to)
execute_process(COMMAND ${host} send --to "${to}" --subject S --no-dialogs --save-options "${WORK}/stored.bin"
                        "${REPORT}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(output "${out}${err}")
if(NOT status STREQUAL "5" OR NOT output MATCHES "the options were not stored \\(code 5\\): Too many names: from <N 0000"
   OR EXISTS "${WORK}/stored.bin")
  message(FATAL_ERROR "exit status ${status}; output:\n${output}")
endif()
