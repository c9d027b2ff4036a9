# exporthost in the ANSI code page of the system it runs on: Windows hands it
# the wide command line, it opens files by their wide names and gives the
# plug-in every text and path in the code page (under Wine, the one LC_ALL
# sets: de_DE 1252, ja_JP 932, zh_CN 936, ko_KR 949, ru_RU 1251, pl_PL 1250).
# What the code page cannot hold is refused with exit 65 and the character
# named, never sent as "?". Natively the POSIX layer's code page is set
# instead, and paths stay the file system's bytes (so the table of other code
# pages names its files in ASCII there).
# Each mail is read back with Python's email package: its subject and its
# attachment names are exactly what was given.
#   -DHOST=program|args (split at "|"), -DWORK=folder, -DWINE=0|1,
#   -DPYTHON=Debian's python3, -DMAIL_SUMMARY=mail_summary.py
string(REPLACE "|" ";" host "${HOST}")
include(${CMAKE_CURRENT_LIST_DIR}/mail_system.cmake)
mail_system("{
  \"outbox\": \"${WORK}/outbox\",
  \"addressBooks\": {\"VIM_PUBLIC\": [{\"name\": \"Ann Lee\", \"address\": \"ann@example.com\"}]}
}")
unset(ENV{VIMDEST_PASSWORD})
# In code page 932 both 表 (95 5C) and ソ (83 5C) end in the byte of "\".
foreach(name "Größe.txt" "表ソフト.csv")
  file(WRITE "${WORK}/${name}" "${name}\n")
endforeach()

function(code_page number locale)
  if(WINE)
    set(ENV{LC_ALL} "${locale}")
  else()
    set(ENV{VIMDEST_ANSI_CODE_PAGE} "${number}")
  endif()
endfunction()

# step(STATUS PATTERN ARGS...): runs exporthost; the status and the output as
# expected, and no "?" put in place of a character.
function(step expected pattern)
  execute_process(COMMAND ${host} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}")
  if(NOT status STREQUAL "${expected}" OR NOT output MATCHES "${pattern}" OR output MATCHES "\\?")
    message(FATAL_ERROR "exporthost ${ARGN}\nexit status ${status}; output:\n${output}\nexpected: ${pattern}")
  endif()
endfunction()

# sent(MAIL_COUNT SUMMARY): the outbox holds MAIL_COUNT mails and the newest
# reads back as SUMMARY (mail_summary.py's lines). Its attachments show that the
# mail system opened every file by the ANSI path it was given. Natively the
# attachment names come from the file system's UTF-8 bytes, which the plug-in
# takes for ANSI text: there only their number is compared.
function(sent count summary)
  file(GLOB mails "${WORK}/outbox/new/*")
  list(LENGTH mails have)
  list(SORT mails)
  list(GET mails -1 newest)
  execute_process(COMMAND "${PYTHON}" "${MAIL_SUMMARY}" "${newest}" OUTPUT_VARIABLE read_back RESULT_VARIABLE status)
  if(NOT WINE)
    string(REGEX REPLACE "Attachment: [^\n]*" "Attachment:" read_back "${read_back}")
    string(REGEX REPLACE "Attachment: [^\n]*" "Attachment:" summary "${summary}")
  endif()
  if(NOT have EQUAL count OR NOT status STREQUAL "0" OR NOT read_back STREQUAL "${summary}")
    message(FATAL_ERROR "${have} mails (expected ${count}); the newest reads back as:\n${read_back}expected:\n${summary}")
  endif()
endfunction()

set(send send --to "Ann Lee" --no-dialogs)

code_page(1252 de_DE.UTF-8)
step(0 "sent 1 report file" ${send} --subject "Grüße aus Köln" --save-options "${WORK}/german.bin" "${WORK}/Größe.txt")
sent(1 "Subject: Grüße aus Köln\nAttachment: Größe.txt\n")
step(0 "Subject +\"Grüße aus Köln\"" options "${WORK}/german.bin")
step(65 "--subject \"Grüße 中文\" has a character that the ANSI code page 1252 cannot hold: \"中\" \\(U\\+4E2D\\)"
     ${send} --subject "Grüße 中文" "${WORK}/Größe.txt")
set(ENV{VIMDEST_PASSWORD} "Пароль")
execute_process(COMMAND ${host} ${send} --subject S --user anna "${WORK}/Größe.txt"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
unset(ENV{VIMDEST_PASSWORD})
if(NOT status EQUAL 65 OR NOT err MATCHES "the password in VIMDEST_PASSWORD has a character that the ANSI code page 1252"
   OR "${out}${err}" MATCHES "Пароль")
  message(FATAL_ERROR "a Cyrillic password on 1252: exit status ${status}; output:\n${out}${err}")
endif()
if(WINE)
  step(65 "the report file \"[^\n]*表ソフト.csv\" has a character that the ANSI code page 1252 cannot hold: \"表\" \\(U\\+8868\\)"
       ${send} --subject S "${WORK}/表ソフト.csv")
endif()

code_page(932 ja_JP.UTF-8)
step(0 "sent 2 report file" ${send} --subject "月次報告" --save-options "${WORK}/japanese.bin"
     "${WORK}/表ソフト.csv" "${WORK}/表ソフト.csv")
sent(2 "Subject: 月次報告\nAttachment: 表ソフト.csv\nAttachment: 表ソフト.csv\n")
step(0 "Subject +\"月次報告\"" options "${WORK}/japanese.bin")
step(65 "--subject \"Größe\" has a character that the ANSI code page 932 cannot hold: \"ö\" \\(U\\+00F6\\)"
     ${send} --subject "Größe" "${WORK}/表ソフト.csv")
if(WINE)
  step(65 "the report file \"[^\n]*Größe.txt\" has a character that the ANSI code page 932 cannot hold: \"ö\" \\(U\\+00F6\\)"
       ${send} --subject S "${WORK}/Größe.txt")
endif()

# The other code pages, one send each: a file named and a subject written in
# the language of the locale arrive as they were given.
set(cases
  "936|zh_CN.UTF-8|季度数据.csv|第三季度报告"
  "949|ko_KR.UTF-8|분기 자료.txt|분기별 보고서"
  "1251|ru_RU.UTF-8|Отчёт.txt|Ежемесячный отчёт"
  "1250|pl_PL.UTF-8|Łódź.txt|Zażółć gęślą jaźń")
set(mails 2)
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 number)
  list(GET case 1 locale)
  list(GET case 2 name)
  list(GET case 3 subject)
  code_page(${number} ${locale})
  if(NOT WINE)
    set(name "report-${number}.txt")
  endif()
  file(WRITE "${WORK}/${name}" "${name}\n")
  step(0 "sent 1 report file" ${send} --subject "${subject}" "${WORK}/${name}")
  math(EXPR mails "${mails} + 1")
  sent(${mails} "Subject: ${subject}\nAttachment: ${name}\n")
endforeach()
