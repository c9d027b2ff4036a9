# Where a stored options block goes: it holds the password, so the file must
# end up readable by its owner alone (mode 0600 here, under Wine too: Wine gives
# a file the mode of its DACL), whatever was planted at its name beforehand, and
# a symbolic link planted there must not be followed.
#   -DHOST=program|args (split at "|"), -DREPORT=file, -DWORK=folder, -DWINE=1 under Wine
string(REPLACE "|" ";" host "${HOST}")
include(${CMAKE_CURRENT_LIST_DIR}/mail_system.cmake)
mail_system("{
  \"outbox\": \"${WORK}/outbox\",
  \"addressBooks\": {\"VIM_PUBLIC\": [{\"name\": \"Ann Lee\", \"address\": \"ann@example.com\"}]}
}")
set(ENV{VIMDEST_PASSWORD} "Tr0ub4dor")

# save(STATUS PATTERN TARGET): stores the options of a send in TARGET.
function(save expected pattern target)
  execute_process(COMMAND ${host} send --to "Ann Lee" --subject S --user mary --no-dialogs
                          --save-options "${target}" "${REPORT}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected}" OR NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "--save-options ${target}: exit status ${status}; output:\n${out}${err}")
  endif()
endfunction()

# owner_only(FILE): a plain file (no link) of mode 0600 that holds a block.
# Under Wine (-DWINE=1) the mode is Wine's image of the DACL: an entry for the
# user gives the group bits as well (Wine maps every SID of the process's token
# to them), so there only "others get nothing" can be read from the mode.
function(owner_only path)
  execute_process(COMMAND stat -c "%a %F" "${path}" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(SIZE "${path}" size)
  set(wanted "^600 regular file$")
  if(WINE)
    set(wanted "^6[0-7]0 regular file$")
  endif()
  if(NOT mode MATCHES "${wanted}" OR size LESS 60)
    message(FATAL_ERROR "${path}: \"${mode}\", ${size} bytes; expected a block in a regular file of mode 600")
  endif()
endfunction()

# A file planted before, readable and writable by everyone, that its planter
# keeps a way into (here a second name; an open handle would do the same). A
# chmod would not help: the block must go to a new file.
file(WRITE "${WORK}/planted.bin" "")
file(CHMOD "${WORK}/planted.bin" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ GROUP_WRITE WORLD_READ WORLD_WRITE)
file(CREATE_LINK "${WORK}/planted.bin" "${WORK}/planter.bin")
save(0 "options stored in" "${WORK}/planted.bin")
owner_only("${WORK}/planted.bin")
file(SIZE "${WORK}/planter.bin" planter)
if(NOT planter EQUAL 0)
  message(FATAL_ERROR "the block was written into the planted file")
endif()

# A symbolic link planted at the name, to a file that others may read.
file(WRITE "${WORK}/elsewhere.txt" "not the block")
file(CREATE_LINK "${WORK}/elsewhere.txt" "${WORK}/linked.bin" SYMBOLIC)
save(0 "options stored in" "${WORK}/linked.bin")
owner_only("${WORK}/linked.bin")
file(READ "${WORK}/elsewhere.txt" elsewhere)
if(NOT elsewhere STREQUAL "not the block")
  message(FATAL_ERROR "the block was written through the symbolic link")
endif()

# No place for it: a clear error, and nothing is left behind.
save(65 "cannot write \"[^\n]*missing/stored.bin\"" "${WORK}/missing/stored.bin")
file(MAKE_DIRECTORY "${WORK}/folder.bin")
save(65 "cannot write \"[^\n]*folder.bin\": the new file cannot take its place" "${WORK}/folder.bin")
file(GLOB left "${WORK}/*.new")
if(left)
  message(FATAL_ERROR "new files left behind: ${left}")
endif()
