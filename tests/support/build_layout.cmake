# What the build compiles, read from its compile_commands.json:
#  - no source file is compiled twice: code that several targets need (the
#    example's blocks, the model kit's standard blocks) is compiled once
#    into a library they link; only the kit's entry program is compiled once
#    a model, with that model's sizes header;
#  - every C++ file is compiled with one of the two shared precompiled
#    headers: the standard headers of the libraries, tools, models and child
#    programs (precompiled by the runtime library) or GoogleTest's (by the
#    first test executable), so that no target parses them file by file;
#  - with SANITIZED (a sanitizer build, compiled at -O1): the files of the
#    hydraulic passes and of the Crank-Nicolson sums compile at -O2 of their
#    own (fluid/ and thermal/CMakeLists.txt), and they alone without the
#    shared header, which GCC cannot read into a compile at another level.
# With EXECUTABLES (a sanitizer build): each of these files is an executable
# linked at a fixed address (ELF type EXEC), whose start relocates none of
# the sanitizers' records.
#
#   cmake -DCOMMANDS=<compile_commands.json> -DSOURCE_DIR=<repository>
#         [-DSANITIZED=ON] [-DEXECUTABLES=<file>|<file>...] -P build_layout.cmake
cmake_minimum_required(VERSION 3.20)
foreach(variable COMMANDS SOURCE_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "build_layout: ${variable} is not set")
  endif()
endforeach()

file(READ ${COMMANDS} commands)
string(JSON count LENGTH "${commands}")
set(faults "")
set(compiled "")
set(checked 0)
set(own_level "")
if(SANITIZED)
  foreach(name fluid/hydraulics fluid/hydraulic_pass fluid/hydraulic_judge fluid/hydraulic_starts fluid/pivoting_solve
               fluid/shared_kernels fluid/hydraulic_structure thermal/slcrnc thermal/entry_copy)
    list(APPEND own_level ${SOURCE_DIR}/${name}.cpp)
  endforeach()
endif()
set(own_level_left ${own_level})
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON file GET "${commands}" ${index} file)
  string(JSON command GET "${commands}" ${index} command)
  # The precompiled headers' own compiles, and C files (the preloaded shims).
  if(file MATCHES "cmake_pch\\.hxx\\.cxx$" OR NOT file MATCHES "\\.(cpp|cxx)$")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  if(file IN_LIST compiled AND NOT file STREQUAL "${SOURCE_DIR}/tools/model_kit/model_entry.cpp")
    string(APPEND faults "  ${file} is compiled more than once\n")
  endif()
  list(APPEND compiled ${file})
  if(file IN_LIST own_level)
    list(REMOVE_ITEM own_level_left ${file})
    if(NOT command MATCHES " -O2( |$)")
      string(APPEND faults "  ${file} is compiled at the build's level, not at -O2\n")
    endif()
  elseif(NOT command MATCHES "-include [^ ]*/(tna_runtime|runtime_tests)\\.dir/cmake_pch\\.hxx( |$)")
    string(APPEND faults "  ${file} is compiled without a shared precompiled header\n")
  endif()
endforeach()
foreach(file IN LISTS own_level_left)
  string(APPEND faults "  ${file} is not compiled\n")
endforeach()
if(checked EQUAL 0)
  string(APPEND faults "  no C++ file in ${COMMANDS}\n")
endif()

string(REPLACE "|" ";" executables "${EXECUTABLES}")
foreach(executable IN LISTS executables)
  # e_type, the 16-bit little-endian word at offset 16: 2 EXEC, 3 DYN (PIE).
  file(READ ${executable} type OFFSET 16 LIMIT 2 HEX)
  if(NOT type STREQUAL "0200")
    string(APPEND faults "  ${executable} is not linked at a fixed address (ELF type ${type})\n")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "build_layout:\n${faults}")
endif()
list(LENGTH executables linked)
message(STATUS "build_layout: ${checked} compiles, ${linked} executables checked")
