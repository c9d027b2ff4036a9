# Every way by which exporthost takes a password, with a copy of exporthost
# that counts the freed blocks still holding it (freed_secrets.cpp): a password
# file, the environment, the terminal (typed, not echoed), stored blocks (ANSI
# and wide) read to send and to print, and the mail system's configuration that
# holds it too. No module of the process (exporthost, the plug-in, the mail
# system) may free a copy; the environment must not keep it.
#   -DHOST=program (the counting copy), -DREPORT=file, -DWORK=folder,
#   -DPYTHON=Debian's python3, -DTYPE_PASSWORD=type_password.py
include(${CMAKE_CURRENT_LIST_DIR}/mail_system.cmake)
set(secret "Wipe-Me-7Qx2-Kp9")
mail_system("{
  \"outbox\": \"${WORK}/outbox\",
  \"logon\": {\"require\": \"password\", \"password\": \"${secret}\"},
  \"addressBooks\": {\"VIM_PUBLIC\": [{\"name\": \"Ann Lee\", \"address\": \"ann@example.com\"}]}
}")
file(WRITE "${WORK}/password.txt" "${secret}\nthe rest of the file\n")
set(ENV{VIMDEST_FREED_SECRET} "${secret}")
set(ENV{ASAN_OPTIONS} "fast_unwind_on_malloc=0")

# step([TYPED] ARGS...): runs the counting exporthost (TYPED: on a terminal,
# where the password is typed at its prompt); status 0, nothing freed with the
# password, the environment clean, and the password nowhere in the output.
function(step)
  set(args ${ARGN})
  set(run "${HOST}")
  if(args MATCHES "^TYPED;")
    list(POP_FRONT args)
    set(run "${PYTHON}" "${TYPE_PASSWORD}" "${secret}" "${HOST}")
  endif()
  execute_process(COMMAND ${run} ${args} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}")
  if(NOT status STREQUAL "0" OR output MATCHES "${secret}" OR
     NOT output MATCHES "freed secrets: exporthost 0, plug-in 0, elsewhere 0; environment clean; check live")
    message(FATAL_ERROR "exporthost ${ARGN}\nexit status ${status}; output:\n${output}")
  endif()
endfunction()

set(addressing --to "Ann Lee" --subject "Figures" --message "Attached." --user mary --no-dialogs)
# VIMDEST_PASSWORD is set for every run but the typed one: exporthost must
# remove it whatever it runs, and whether or not it uses it (the file wins).
set(ENV{VIMDEST_PASSWORD} "${secret}")
step(send ${addressing} --password-file "${WORK}/password.txt" --save-options "${WORK}/stored.bin" "${REPORT}")
step(send ${addressing} --save-options "${WORK}/wide.bin" --wide "${REPORT}")
unset(ENV{VIMDEST_PASSWORD})
step(TYPED send ${addressing} "${REPORT}")
set(ENV{VIMDEST_PASSWORD} "${secret}")
step(send --options "${WORK}/stored.bin" --no-dialogs "${REPORT}")
step(send --options "${WORK}/wide.bin" --wide --no-dialogs "${REPORT}")
step(options "${WORK}/stored.bin")
step(options --wide "${WORK}/wide.bin")
