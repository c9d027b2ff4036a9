# Helpers shared by the project's CMake files.

if(WIN32)
  set(VIMDEST_DLL_PREFIX "")
else()
  set(VIMDEST_DLL_PREFIX "lib")
endif()

# vimdest_sources(OUT dir...): the .cpp files of the given folders, without the
# other platform's *_win.cpp or *_posix.cpp files.
function(vimdest_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(f ${files})
      if(WIN32 AND f MATCHES "_posix\\.cpp$")
        continue()
      endif()
      if(NOT WIN32 AND f MATCHES "_win\\.cpp$")
        continue()
      endif()
      list(APPEND result ${f})
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(vimdest_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VIMDEST_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# vimdest_test(NAME [OWN_MAIN] SOURCES files... LIBS libs... [LABELS labels...]):
# a GoogleTest program whose tests CTest runs one process each (the plug-in has
# process-wide state). Under the win64 build they run through Wine.
function(vimdest_test name)
  cmake_parse_arguments(T "OWN_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vimdest_testing gtest)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE gtest_main)
  endif()
  vimdest_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${VIMDEST_BIN}
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "VIMDEST_BIN=${VIMDEST_BIN};VIMDEST_SOURCE=${CMAKE_SOURCE_DIR}")
endfunction()
