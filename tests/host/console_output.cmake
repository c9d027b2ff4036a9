# On a console exporthost writes wide (WriteConsoleW), so every character shows
# whatever the console's own code page is. Under Wine a program whose output
# is a terminal gets a console that writes to it in UTF-8; `script` gives the
# program that terminal. Windows builds only.
#   -DHOST=program|args (split at "|"), -DREPORT=file
string(REPLACE "|" ";" host "${HOST}")
set(command)
foreach(word ${host} send --to "Ann Lee" --subject "件名 Grüße" "${REPORT}")
  string(REPLACE "'" "'\\''" word "${word}")
  string(APPEND command " '${word}'")
endforeach()
set(ENV{LC_ALL} "de_DE.UTF-8")
execute_process(COMMAND script -qec "${command}" /dev/null TIMEOUT 120
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "65" OR
   NOT out MATCHES "exporthost: --subject \"件名 Grüße\" has a character that the ANSI code page 1252")
  message(FATAL_ERROR "exit status ${status}; the terminal showed:\n${out}${err}")
endif()
