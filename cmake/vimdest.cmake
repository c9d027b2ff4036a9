# Helpers shared by the project's CMake files.

if(WIN32)
  set(VIMDEST_DLL_PREFIX "")
else()
  set(VIMDEST_DLL_PREFIX "lib")
endif()

# The product's version, defined once by the project version: the numbers that
# every module's VERSIONINFO, the package and exporthost --version carry.
set(VIMDEST_VERSION_DEFINITIONS
  VIMDEST_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  VIMDEST_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  VIMDEST_VERSION_PATCH=${PROJECT_VERSION_PATCH})

# vimdest_split_debug(target): after linking, moves the target's debug
# information into <file>.debug beside it and strips the file, which keeps a
# .gnu_debuglink to it (name and checksum): the shipped module stays small and a
# debugger that is given the .debug file reads a crash of it.
function(vimdest_split_debug target)
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
    VERBATIM)
endfunction()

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

# vimdest_test(NAME [OWN_MAIN] SOURCES files... LIBS libs... [LABELS labels...]
#              [RESOURCE_LOCK name] [OUTPUT_DIRECTORY dir]):
# a GoogleTest program whose tests CTest runs one process each (the plug-in has
# process-wide state). Under the win64 build they run through Wine. Tests that
# change what the processes of a run share (Wine's registry, say) name a
# RESOURCE_LOCK, so that CTest runs them one at a time. OUTPUT_DIRECTORY puts the
# program (and the working directory of its tests) into a folder of its own,
# for tests of what a program finds, or does not find, beside itself.
# A test that calls GTEST_SKIP (dialog tests without a display) is reported as
# skipped.
#
# CODE_PAGES: the program has tests for each ANSI code page, named ".../cpNNNN"
# (NNNN the code page). Natively they all run in the default discovery, where
# each sets the layer's code page itself. Under Wine a process's ANSI code page
# is fixed at its start by LC_ALL, so each code page's tests are discovered
# apart and run in the locale whose code page it is (65001 has no such locale
# and runs natively only).
# The pairs CODE_PAGE=LOCALE come from cmake/code_page_locales.txt, which the
# tests read as code_page_facts.h in the build folder.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/code_page_locales.txt code_page_lines REGEX "^[0-9]+ ")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/code_page_locales.txt)
set(VIMDEST_CODE_PAGE_LOCALES)
set(code_page_rows)
foreach(line ${code_page_lines})
  string(REGEX MATCH "^([0-9]+) *\\| *([^ |]+) *\\| *([0-9]+) ([^|]*[^ |]) *\\| *([^|]*[^ |]) *$" row "${line}")
  if(NOT row)
    message(FATAL_ERROR "cmake/code_page_locales.txt: a line not of four fields: ${line}")
  endif()
  list(APPEND VIMDEST_CODE_PAGE_LOCALES "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
  set(standIn "\"${CMAKE_MATCH_5}\"")
  if(CMAKE_MATCH_5 STREQUAL "-")
    set(standIn nullptr)
  endif()
  string(APPEND code_page_rows
    "    {${CMAKE_MATCH_1}, \"${CMAKE_MATCH_2}\", ${CMAKE_MATCH_3}, \"${CMAKE_MATCH_4}\", ${standIn}},\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/code_page_facts.h CONTENT
"// Made by cmake/vimdest.cmake from cmake/code_page_locales.txt: what is known
// of each ANSI code page that the tests cover.
#pragma once
#include <cstdint>

struct CodePageFacts {
    uint16_t codePage;
    const char* locale;       // the POSIX locale in which Wine has it
    uint16_t dialogPoints;    // the dialog font of that Windows
    const char* dialogFace;
    const char* standIn;      // the face that stands for it in Wine's prefix; null: Wine has it
};

inline constexpr CodePageFacts kCodePageFacts[] = {
${code_page_rows}};
" @ONLY)
function(vimdest_test name)
  cmake_parse_arguments(T "OWN_MAIN;CODE_PAGES" "RESOURCE_LOCK;OUTPUT_DIRECTORY" "SOURCES;LIBS;LABELS" ${ARGN})
  set(workdir ${VIMDEST_BIN})
  if(T_OUTPUT_DIRECTORY)
    set(workdir ${T_OUTPUT_DIRECTORY})
  endif()
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${T_OUTPUT_DIRECTORY})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vimdest_testing GTest::gtest)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  vimdest_warnings(${name})
  set(filter)
  if(T_CODE_PAGES AND WIN32)
    set(filter TEST_FILTER "-*/cp*")
  endif()
  list(GET T_LABELS 0 firstLabel)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter}
    WORKING_DIRECTORY ${workdir}
    # Each property one value: gtest_discover_tests flattens the list, so a
    # value holding a ";" would spill into the next property (a second label
    # once took the place of a property's name, and ENVIRONMENT was lost).
    PROPERTIES LABELS "${firstLabel}" ${lock}
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
               ENVIRONMENT "VIMDEST_BIN=${VIMDEST_BIN}"
               ENVIRONMENT_MODIFICATION "VIMDEST_SOURCE=set:${CMAKE_SOURCE_DIR}")
  # Several labels are set after discovery, by a file included after the
  # discovery's own, which defines ${name}_TESTS.
  list(LENGTH T_LABELS labelCount)
  if(labelCount GREATER 1)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${script}
      "foreach(test \${${name}_TESTS})\n"
      "  set_tests_properties(\${test} PROPERTIES LABELS \"${T_LABELS}\")\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
  if(T_CODE_PAGES AND WIN32)
    foreach(pair ${VIMDEST_CODE_PAGE_LOCALES})
      string(REPLACE "=" ";" pair ${pair})
      list(GET pair 0 codePage)
      list(GET pair 1 locale)
      gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "*/cp${codePage}"
        WORKING_DIRECTORY ${workdir} TEST_LIST ${name}_cp${codePage}
        PROPERTIES LABELS "${firstLabel}" ${lock} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
      # The discovered tests get their environment here, after discovery:
      # gtest_discover_tests cannot pass a property of several values.
      set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_cp${codePage}_environment.cmake)
      file(WRITE ${script}
        "foreach(test \${${name}_cp${codePage}})\n"
        "  set_tests_properties(\${test} PROPERTIES ENVIRONMENT\n"
        "    \"LC_ALL=${locale};LANG=${locale};VIMDEST_BIN=${VIMDEST_BIN};VIMDEST_SOURCE=${CMAKE_SOURCE_DIR}\")\n"
        "endforeach()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
    endforeach()
  endif()
endfunction()
