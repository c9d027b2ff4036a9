# Runs one command and checks its exit status and output (stdout and stderr
# together). -DCOMMAND=a|b|c (the program and its arguments, split at "|"),
# -DSTATUS=N, -DPATTERN=regex that the output must match, optional
# -DABSENT=regex that it must not match.
string(REPLACE "|" ";" command "${COMMAND}")
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(output "${out}${err}")
if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}; output:\n${output}")
endif()
if(NOT output MATCHES "${PATTERN}")
  message(FATAL_ERROR "output does not match \"${PATTERN}\":\n${output}")
endif()
if(DEFINED ABSENT AND output MATCHES "${ABSENT}")
  message(FATAL_ERROR "output matches \"${ABSENT}\", which it must not:\n${output}")
endif()
