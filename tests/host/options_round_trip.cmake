# A host's reuse of the options, end to end on a vim32 mail system: sends that
# store their options (--save-options, ANSI and --wide), the stored blocks
# printed (options), and sends from them. The later sends get no password from
# the host: the mail system asks for one and only the stored block has it.
#   -DHOST=program|args (split at "|"), -DREPORT=file, -DWORK=folder
string(REPLACE "|" ";" host "${HOST}")
include(${CMAKE_CURRENT_LIST_DIR}/mail_system.cmake)
mail_system("{
  \"outbox\": \"${WORK}/outbox\",
  \"logon\": {\"require\": \"password\", \"password\": \"Tr0ub4dor\"},
  \"addressBooks\": {\"VIM_PUBLIC\": [{\"name\": \"Ann Lee\", \"address\": \"ann@example.com\"},
                                    {\"name\": \"Bob Stone\", \"address\": \"bob@example.com\"}]}
}")

# step(EXPECTED_OUTPUT_REGEX ARGS...): runs exporthost; status 0, the output
# matches, and the password never shows.
function(step pattern)
  execute_process(COMMAND ${host} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}")
  if(NOT status STREQUAL "0" OR NOT output MATCHES "${pattern}" OR output MATCHES "Tr0ub4dor")
    message(FATAL_ERROR "exporthost ${ARGN}\nexit status ${status}; output:\n${output}\nexpected: ${pattern}")
  endif()
endfunction()

set(ENV{VIMDEST_PASSWORD} "Tr0ub4dor")
set(addressing --to "Ann Lee" --cc "Bob Stone" --subject "Monthly figures" --message "See the attachment."
               --user mary --no-dialogs)
step("options stored in .*stored.bin \\(1[0-9][0-9] bytes, ANSI form\\)"
     send ${addressing} --save-options "${WORK}/stored.bin" "${REPORT}")
step("options stored in .*wide.bin \\([0-9]+ bytes, wide form\\)"
     send ${addressing} --save-options "${WORK}/wide.bin" --wide "${REPORT}")
unset(ENV{VIMDEST_PASSWORD})

set(fields "To +\"Ann Lee\"\n  Cc +\"Bob Stone\"\n  Bcc +\"\"\n  Subject +\"Monthly figures\"\n  Message +\"See the attachment.\"\n  Login name +\"mary\"\n  Password +\\*+ \\(masked\\)")
step("ANSI form\n  ${fields}" options "${WORK}/stored.bin")
step("wide form\n  ${fields}" options --wide "${WORK}/wide.bin")

# Reused and stored again, a block comes back byte for byte.
step("sent 1 report file" send --options "${WORK}/stored.bin" --no-dialogs --save-options "${WORK}/again.bin" "${REPORT}")
file(READ "${WORK}/stored.bin" stored HEX)
file(READ "${WORK}/again.bin" again HEX)
if(NOT stored STREQUAL again)
  message(FATAL_ERROR "the block stored again differs:\n${stored}\n${again}")
endif()
step("sent 1 report file" send --options "${WORK}/wide.bin" --wide --no-dialogs "${REPORT}")

file(GLOB mails "${WORK}/outbox/new/*")
list(LENGTH mails count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "${count} mails in the outbox, expected 4")
endif()
