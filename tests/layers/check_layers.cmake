cmake_minimum_required(VERSION 3.20)
# Keeps the layers apart: nothing under port/ or nimbus/ includes a header of the engine
# (libs/Zorvane/src/<module>/) or of the game (src/). Run by CTest as
#   cmake -DROOT=<source tree> -P check_layers.cmake
# and prints each offending include as "file: #include line".
set(allowed "")

file(GLOB engine_modules RELATIVE "${ROOT}/libs/Zorvane/src" "${ROOT}/libs/Zorvane/src/*")
set(module_dirs "")
foreach(module ${engine_modules})
  if(IS_DIRECTORY "${ROOT}/libs/Zorvane/src/${module}")
    list(APPEND module_dirs "${module}")
  endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE "${ROOT}"
  "${ROOT}/port/*.h" "${ROOT}/port/*.cpp" "${ROOT}/nimbus/*.h" "${ROOT}/nimbus/*.cpp")
set(offences 0)
foreach(source ${sources})
  if(source IN_LIST allowed)
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
    string(REGEX REPLACE "/.*$" "" first "${header}")
    if(header MATCHES "^(libs|src)/" OR (header MATCHES "/" AND first IN_LIST module_dirs))
      message("${source}: ${line}")
      math(EXPR offences "${offences} + 1")
    endif()
  endforeach()
endforeach()
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} include(s) of the engine or the game from port/ or nimbus/")
endif()
