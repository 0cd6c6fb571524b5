# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a product file includes a header of a layer above its own, or
# when a file below app/ includes Qt. Run: cmake -DROOT=<source dir> -P check_layering.cmake
#
# Layers from the bottom: text <- net, links <- convert <- local <- tasks <- app, cli;
# desktop (the desktop's URI handlers) stands alone under app and cli;
# services stands beside them on text and links; usage, the command lines'
# help and error wording, stands on text alone under cli and services.
#
# A folder inside a layer may be a room of its own (services/http): a file
# belongs to the deepest room that holds it, and an include to the deepest
# room that holds the header. The services' rooms stand on text/ (its byte
# helpers); http/ knows nothing of lookups, and takes from links/ only the
# one socket probe beside the service host grammar; store/ holds the driver interface, and its drivers sqlite/ and
# postgres/ stand on it and never on each other; the program on top uses both.
cmake_policy(VERSION 3.25)

set(allowed_text     text)
set(allowed_net      text net)
set(allowed_links    text links)
set(allowed_convert  text net links convert)
set(allowed_local    text net links convert local)
set(allowed_tasks    text net links convert local tasks)
set(allowed_desktop  desktop)
set(allowed_usage    text usage)
set(allowed_app      text net links convert local tasks desktop app)
set(allowed_cli      text net links convert local tasks desktop usage cli)
set(allowed_services/http            text links services/http)
set(allowed_services/store/sqlite    text services/store services/store/sqlite)
set(allowed_services/store/postgres  text services/store services/store/postgres)
set(allowed_services/store           text services/store services/store/sqlite services/store/postgres)
set(allowed_services text links usage services services/http services/store)
set(layers text net links convert local tasks desktop usage app cli services
           services/http services/store services/store/sqlite services/store/postgres)

# The deepest layer of ${layers} that holds path (a folder), in ${out}; empty when none.
function(layer_of path out)
  set(found "")
  set(length 0)
  foreach(layer ${layers})
    string(LENGTH "${layer}" n)
    if((path STREQUAL layer OR path MATCHES "^${layer}/") AND n GREATER length)
      set(found ${layer})
      set(length ${n})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(faults "")
foreach(top text net links convert local tasks desktop usage app cli services)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${top}/*.h ${ROOT}/${top}/*.cpp)
  foreach(file ${files})
    get_filename_component(folder ${file} DIRECTORY)
    layer_of(${folder} layer)
    file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_/]+)/[^/\"]+\"")
        layer_of(${CMAKE_MATCH_1} included)
        if(included AND NOT included IN_LIST allowed_${layer})
          string(APPEND faults "${file}: ${layer}/ may not include ${included}/: ${line}\n")
        endif()
      endif()
      if(NOT layer STREQUAL "app" AND line MATCHES "#[ \t]*include[ \t]*<Q")
        string(APPEND faults "${file}: only app/ may include Qt: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the layering:\n${faults}")
endif()
message(STATUS "layering: every include points down")
