# cmake -DSOURCE=dir -P include_floors.cmake
# Fails when a file of the plug-in's side or of exporthost includes a folder
# that stands above its own: the floors run down the list below (the layout of
# the house, top first), and exporthost stands on contracts/ and platform/
# alone. vim32, a product of its own, keeps the floors of its wings itself.
set(floors plugin vim dialogs host options recipients destination base contracts platform resources)
set(host_ground host contracts platform)

set(violations)
foreach(folder ${floors})
  list(FIND floors ${folder} level)
  file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp"
       "${SOURCE}/${folder}/*.c")
  foreach(file ${files})
    file(STRINGS "${SOURCE}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" named "${line}")
      list(FIND floors ${named} namedLevel)
      if(folder STREQUAL "host")
        list(FIND host_ground ${named} allowed)
        if(allowed EQUAL -1)
          list(APPEND violations "${file} includes ${named}/, and exporthost stands on contracts/ and platform/ alone")
        endif()
      elseif(namedLevel GREATER_EQUAL 0 AND namedLevel LESS level)
        list(APPEND violations "${file} includes ${named}/, a floor above ${folder}/")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes that run back up:\n  ${text}")
endif()
