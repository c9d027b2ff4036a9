# Texts from outside printed by exporthost: address-book names that the mail
# system lists for a mail, the fields of a stored block, the plug-in's error
# text echoing a typed name. Their control characters (CR, LF, ESC, BEL, C1)
# must come out escaped: no line is split, no terminal command gets through.
#   -DHOST=program|args (split at "|"), -DREPORT=file, -DWORK=folder
string(REPLACE "|" ";" host "${HOST}")
include(${CMAKE_CURRENT_LIST_DIR}/mail_system.cmake)
# (No "[" in an argument: CMake would not split the list at the ";" after it.)
string(ASCII 27 esc)
string(ASCII 7 bel)
string(ASCII 127 del)
string(ASCII 194 157 osc)  # U+009D in UTF-8
string(ASCII 194 c1_lead)  # U+0080 to U+009F: C2 80 to C2 9F
string(ASCII 128 c1_low)
string(ASCII 159 c1_high)
set(split_name "Eve\r\nbcc: Mallory <mallory@example.com>")
set(reset_name "Ray${esc}c${bel}")
mail_system("{
  \"outbox\": \"${WORK}/outbox\",
  \"log\": \"${WORK}/vim32.log\",
  \"addressBooks\": {\"VIM_PUBLIC\": [
    {\"name\": \"Eve\\r\\nbcc: Mallory <mallory@example.com>\", \"address\": \"eve@example.com\"},
    {\"name\": \"Ray\\u001bc\\u0007\", \"address\": \"ray@example.com\"}]}
}")

# step(STATUS EXPECTED_OUTPUT_REGEX ARGS...): runs exporthost; the status and
# the output as expected, and no control character but the line ends in it.
function(step expected pattern)
  execute_process(COMMAND ${host} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}")
  string(REGEX MATCH "[\r\t${esc}${bel}${del}]|${c1_lead}[${c1_low}-${c1_high}]" raw "${output}")
  if(NOT status STREQUAL "${expected}" OR NOT output MATCHES "${pattern}" OR raw)
    message(FATAL_ERROR "exporthost ${ARGN}\nexit status ${status}; output:\n${output}\nexpected: ${pattern}")
  endif()
endfunction()

step(0 "\nto: Eve\\\\r\\\\nbcc: Mallory <mallory@example.com> <eve@example.com>\ncc: Ray\\\\x1Bc\\\\x07 <ray@example.com>\n"
     send --to "${split_name}" --cc "${reset_name}" --subject "Q${esc}c${del}" --no-dialogs
          --mail-log "${WORK}/vim32.log" --save-options "${WORK}/stored.bin" "${REPORT}")
step(0 "\n  To +\"Eve\\\\r\\\\nbcc: Mallory <mallory@example.com>\"\n  Cc +\"Ray\\\\x1Bc\\\\x07\"\n  Bcc +\"\"\n  Subject +\"Q\\\\x1Bc\\\\x7F\"\n"
     options "${WORK}/stored.bin")
# A C1 control (U+009D, the one-byte OSC) in a name the plug-in echoes.
step(255 "No match could be found for <Nobody\\\\x1Bc[^\n]*\\\\u009D>"
     send --to "Nobody${esc}c${osc}" --subject S --no-dialogs "${REPORT}")
