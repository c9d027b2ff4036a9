# Runs one command and checks its exit status and output (stdout and stderr
# together). -DCOMMAND=a|b|c (the program and its arguments, split at "|"),
# -DSTATUS=N, -DPATTERN=regex that the output must match, optional
# -DABSENT=regex that it must not match.
# Optional: -DCONFIG=file, a mail-system configuration whose "@OUTBOX@" becomes
# a fresh outbox under -DRUN_DIR and "@RUN@" that folder (in the command too),
# named to the program by VIM32_CONFIG;
# -DSET_ENV=NAME=VALUE for one more environment variable.
string(REPLACE "|" ";" command "${COMMAND}")
if(DEFINED CONFIG)
  file(REMOVE_RECURSE ${RUN_DIR})
  file(MAKE_DIRECTORY ${RUN_DIR})
  file(READ ${CONFIG} config)
  string(REPLACE "@OUTBOX@" "${RUN_DIR}/outbox" config "${config}")
  string(REPLACE "@RUN@" "${RUN_DIR}" config "${config}")
  string(REPLACE "@RUN@" "${RUN_DIR}" command "${command}")
  file(WRITE ${RUN_DIR}/vim32.json "${config}")
  set(ENV{VIM32_CONFIG} ${RUN_DIR}/vim32.json)
else()
  unset(ENV{VIM32_CONFIG})
endif()
unset(ENV{VIMDEST_PASSWORD})
if(DEFINED SET_ENV)
  string(FIND "${SET_ENV}" "=" at)
  string(SUBSTRING "${SET_ENV}" 0 ${at} name)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${SET_ENV}" ${at} -1 value)
  set(ENV{${name}} "${value}")
endif()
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
