# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a product file includes a header of a layer above its own, or
# when a file below app/ includes Qt. Run: cmake -DROOT=<source dir> -P check_layering.cmake
#
# Layers from the bottom: text <- net, links <- convert <- tasks <- app, cli;
# desktop (the desktop's URI handlers) stands alone under app and cli;
# services stands beside them on text and links; usage, the command lines'
# help and error wording, stands alone under cli and services.
cmake_policy(VERSION 3.25)

set(allowed_text     text)
set(allowed_net      text net)
set(allowed_links    text links)
set(allowed_convert  text net links convert)
set(allowed_tasks    text net links convert tasks)
set(allowed_desktop  desktop)
set(allowed_usage    usage)
set(allowed_app      text net links convert tasks desktop app)
set(allowed_cli      text net links convert tasks desktop usage cli)
set(allowed_services text links usage services)
set(layers text net links convert tasks desktop usage app cli services)

set(faults "")
foreach(layer ${layers})
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${includes})
      if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/")
        set(folder ${CMAKE_MATCH_1})
        if(folder IN_LIST layers AND NOT folder IN_LIST allowed_${layer})
          string(APPEND faults "${file}: ${layer}/ may not include ${folder}/: ${line}\n")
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
