# A committed generated file must be what its generator makes today: run the
# generator into a scratch file and compare. A difference means the generator
# or its input changed without the file being made anew, or the machine's
# Python (whose codecs and Unicode data the generators read) is another one;
# either way the committed file is what the build uses, and the message says
# how to make it anew after checking the difference.
#   cmake -DCOMMITTED=F -DSCRATCH=F [-DSTDOUT=ON] -P generated_file.cmake -- GENERATOR ARGS...
# Without STDOUT the generator takes the output file as its first argument;
# with it the generator writes to its standard output.
set(command)
set(take OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(take)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(take ON)
  endif()
endforeach()
list(POP_FRONT command python generator)
set(arguments ${command})
if(STDOUT)
  execute_process(COMMAND ${python} ${generator} ${arguments} OUTPUT_FILE ${SCRATCH} RESULT_VARIABLE status)
else()
  execute_process(COMMAND ${python} ${generator} ${SCRATCH} ${arguments} RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${generator} failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${SCRATCH} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is not what ${generator} makes now (see ${SCRATCH}); "
                      "once the difference is meant, copy ${SCRATCH} over it and commit it")
endif()
message(STATUS "${COMMITTED} is what ${generator} makes")
