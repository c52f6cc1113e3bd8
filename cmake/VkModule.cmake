# Helpers that turn each module directory into one static library, and each test
# directory into one test executable.

# Flags shared by all code of the project.
add_library(vk_common INTERFACE)
target_include_directories(vk_common INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(vk_common INTERFACE -Wall -Wextra -ffp-contract=off -fno-strict-aliasing)
# __FILE__ relative to the checkout (unity sources name their parts by absolute path): messages
# stay short and compilations give the same output, so ccache hits, in any checkout.
target_compile_options(vk_common INTERFACE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
find_package(Threads REQUIRED)
target_link_libraries(vk_common INTERFACE Threads::Threads)

if(VK_SANITIZE_ADDRESS)
  target_compile_options(vk_common INTERFACE -fsanitize=address,undefined -fno-sanitize=vptr
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vk_common INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(vk_common INTERFACE VK_ASAN=1)
endif()
if(VK_SANITIZE_THREAD)
  target_compile_options(vk_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vk_common INTERFACE -fsanitize=thread)
  target_compile_definitions(vk_common INTERFACE VK_TSAN=1)
endif()

# System code: no exceptions, no run-time type information, null from a failing new.
add_library(vk_system INTERFACE)
target_link_libraries(vk_system INTERFACE vk_common)
target_compile_options(vk_system INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fcheck-new>)

set_property(GLOBAL PROPERTY VK_GROUP_LIBS "")

# vk_module(<name> [RECURSE] [LIBS <extra libraries>])
# Builds every .cpp of the current directory (and its 3ds/ subdirectory, or all
# subdirectories with RECURSE) into the static library <name>. Engine, API and game
# libraries call each other in both directions at link time (the engine reaches the
# game only through GLGetLogicFn), so they are linked as one rescanned group.
function(vk_module name)
  cmake_parse_arguments(ARG "RECURSE;NOGROUP" "" "LIBS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/3ds/*.cpp)
  endif()
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC vk_system ${ARG_LIBS})
  if(NOT ARG_NOGROUP)
    set_property(GLOBAL APPEND PROPERTY VK_GROUP_LIBS ${name})
  endif()
endfunction()

# vk_all: every engine, API and game library, plus the platform layer and base utilities.
function(vk_finish_link_group)
  get_property(libs GLOBAL PROPERTY VK_GROUP_LIBS)
  list(JOIN libs "," joined)
  add_library(vk_all INTERFACE)
  target_link_libraries(vk_all INTERFACE "$<LINK_GROUP:RESCAN,${joined}>" BaseUtils Platform vk_system)
endfunction()

# vk_tool(<name> <sources...>): a command-line program linked with everything.
function(vk_tool name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vk_all)
endfunction()

