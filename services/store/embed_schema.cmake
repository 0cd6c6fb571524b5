# SPDX-License-Identifier: GPL-3.0-or-later
# Writes OUT, a C++ file defining FUNCTION(): the schema files of DIR,
# 1.sql, 2.sql ... with no gap, as SchemaSteps (services/store/schema.h).
# Run: cmake -DDIR=<schema folder> -DFUNCTION=<name> -DOUT=<file.cpp> -P embed_schema.cmake
cmake_policy(VERSION 3.25)

file(GLOB files RELATIVE ${DIR} ${DIR}/*.sql)
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "${DIR}: no schema files")
endif()
set(steps "")
foreach(version RANGE 1 ${count})
  if(NOT EXISTS ${DIR}/${version}.sql)
    message(FATAL_ERROR "${DIR}: ${count} schema files, but no ${version}.sql; they are numbered from 1 with no gap")
  endif()
  file(READ ${DIR}/${version}.sql sql)
  string(FIND "${sql}" ")schema\"" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${DIR}/${version}.sql holds )schema\", which would end its literal")
  endif()
  string(APPEND steps "    R\"schema(${sql})schema\",\n")
endforeach()

file(WRITE ${OUT}.new
"// Made by services/store/embed_schema.cmake from ${DIR}; do not edit.
#include \"services/store/schema.h\"

namespace linkmill::services {

SchemaSteps ${FUNCTION}() {
  static constexpr std::string_view kSteps[] = {
${steps}  };
  return kSteps;
}

}  // namespace linkmill::services
")
# Unchanged files keep their time, so nothing is rebuilt for nothing.
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
