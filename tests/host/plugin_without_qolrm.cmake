# exporthost beside the plug-in but without the host's qolrm.dll, which the
# plug-in imports: exporthost starts (it does not import qolrm itself) and says
# that the plug-in is there but a DLL it needs is missing.
#   -DEMULATOR=wine-run.sh -DEXPORTHOST=exporthost.exe -DPLUGIN=vimdest.dll -DWORK=folder
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${EXPORTHOST}" "${PLUGIN}" DESTINATION "${WORK}")
get_filename_component(host_name "${EXPORTHOST}" NAME)
execute_process(COMMAND ${EMULATOR} "${WORK}/${host_name}" destinations
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(output "${out}${err}")
if(NOT status STREQUAL "65" OR NOT output MATCHES
   "cannot load the plug-in \"vimdest.dll\" \\(error 126\\): the file is there, but a DLL it needs is missing: the host's resource-locale library qolrm.dll")
  message(FATAL_ERROR "exit status ${status}; output:\n${output}")
endif()
