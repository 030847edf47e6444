cmake_minimum_required(VERSION 3.20)
# Keeps the layers in the README's order: each folder includes only the layers below it.
#   src/ (the game) > libs/ (the engine) > port/ (PC layer, console services) > nimbus/ > the host layer
# and inside nimbus, gx/ (API, FIFO, decoder) and gfx/ (graphics core) include nothing of each other
# or of gx_gpu/, the back end that joins them. Run by CTest as
#   cmake -DROOT=<source tree> -P check_layers.cmake
# and prints each offending include as "file: #include line".
set(host "port/platform")

file(GLOB engine_modules RELATIVE "${ROOT}/libs/Zorvane/src" "${ROOT}/libs/Zorvane/src/*")
set(module_dirs "")
foreach(module ${engine_modules})
  if(IS_DIRECTORY "${ROOT}/libs/Zorvane/src/${module}")
    list(APPEND module_dirs "${module}")
  endif()
endforeach()

# What a header path names: game, engine, port, nimbus/gx, nimbus/gfx, nimbus/gx_gpu, nimbus, host,
# or nothing of ours (a system or library header, or a path relative to the including file).
function(layer_of header out)
  string(REGEX REPLACE "/.*$" "" first "${header}")
  if(header MATCHES "^src/")
    set(layer game)
  elseif(header MATCHES "^libs/" OR (header MATCHES "/" AND first IN_LIST module_dirs))
    set(layer engine)
  elseif(header MATCHES "^${host}/")
    set(layer host)
  elseif(header MATCHES "^port/")
    set(layer port)
  elseif(header MATCHES "^nimbus/gx/")
    set(layer nimbus_gx)
  elseif(header MATCHES "^nimbus/gfx/")
    set(layer nimbus_gfx)
  elseif(header MATCHES "^nimbus/gx_gpu/")
    set(layer nimbus_gx_gpu)
  elseif(header MATCHES "^nimbus/")
    set(layer nimbus)
  else()
    set(layer "")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# The layers a folder's files may not include.
set(forbidden_engine game)
set(forbidden_port game engine)
set(forbidden_nimbus game engine port)
set(forbidden_nimbus_gx game engine port nimbus_gfx nimbus_gx_gpu)
set(forbidden_nimbus_gfx game engine port nimbus_gx nimbus_gx_gpu)
set(forbidden_nimbus_gx_gpu game engine port)
set(forbidden_host game engine port nimbus nimbus_gx nimbus_gfx nimbus_gx_gpu)

file(GLOB_RECURSE sources RELATIVE "${ROOT}"
  "${ROOT}/libs/*.h" "${ROOT}/libs/*.cpp" "${ROOT}/port/*.h" "${ROOT}/port/*.cpp"
  "${ROOT}/nimbus/*.h" "${ROOT}/nimbus/*.cpp" "${ROOT}/${host}/*.h" "${ROOT}/${host}/*.cpp")
list(REMOVE_DUPLICATES sources)
set(offences 0)
foreach(source ${sources})
  layer_of("${source}" from)
  if(from STREQUAL "")
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
    layer_of("${header}" to)
    if(NOT to STREQUAL "" AND to IN_LIST forbidden_${from})
      message("${source}: ${line}   (${from} may not include ${to})")
      math(EXPR offences "${offences} + 1")
    endif()
  endforeach()
endforeach()
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} include(s) against the layer order")
endif()
