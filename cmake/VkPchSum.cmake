# cmake -DVK_TARGET=<pch target> -DVK_SOURCE=<checkout> -DVK_BINARY=<build dir>
#       -DVK_COMPILER=<id version> -DVK_OUT=<file> -P VkPchSum.cmake
# Writes how the precompiled header of <pch target> is made, without the paths of this checkout:
# the compiler's identity and the header's compile command from compile_commands.json, the
# checkout and build directories replaced by names. ccache hashes this file in place of the
# precompiled header (cmake/VkCache.cmake), so any change of the command makes a miss.
foreach(v VK_TARGET VK_SOURCE VK_BINARY VK_COMPILER VK_OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "VkPchSum.cmake: ${v} is not set")
  endif()
endforeach()
file(STRINGS ${VK_BINARY}/compile_commands.json lines
     REGEX "\"command\": .*CMakeFiles/${VK_TARGET}\\.dir/cmake_pch\\.hxx\\.cxx\"")
list(LENGTH lines count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "VkPchSum.cmake: ${count} compile commands for the precompiled header of ${VK_TARGET}")
endif()
string(REGEX REPLACE "^ *\"command\": *\"(.*)\",?$" "\\1" command "${lines}")
string(REPLACE "${VK_BINARY}" "<build>" command "${command}")
string(REPLACE "${VK_SOURCE}" "<source>" command "${command}")
file(WRITE ${VK_OUT} "${VK_TARGET}\n${VK_COMPILER}\n${command}\n")
