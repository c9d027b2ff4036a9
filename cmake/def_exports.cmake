# vimdest_def_exports(OUT file): the names that a module definition file lists
# after EXPORTS, in their order. Used by the build (the native library's
# version script) and by the test of what the built library exports.
function(vimdest_def_exports out def)
  file(STRINGS "${def}" lines)
  set(names)
  set(inExports FALSE)
  foreach(line ${lines})
    string(STRIP "${line}" line)
    if(line STREQUAL "EXPORTS")
      set(inExports TRUE)
    elseif(inExports AND NOT line STREQUAL "")
      list(APPEND names "${line}")
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
