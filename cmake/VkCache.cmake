# What makes ccache hit from a clone of the checkout at another path (CI, other worktrees): the
# launcher's settings, precompiled headers hashed through a checksum of how each was made, and
# unity sources naming their parts by relative path. cmake/CacheTest.sh holds it: a clone
# elsewhere hits, a changed compile flag misses, and the unity batches are CMake's own.

# ccache with the checkout's parent as base directory and without the working directory in the
# hash, so that a clone at another place (or another worktree) hits the same cache entries.
# Depend mode takes the headers from the compiler's dependency file instead of running the
# preprocessor once more on every miss (a cold build is about 7 % faster). The compilers' malloc
# asks for transparent huge pages where the kernel gives them on request (glibc's hugetlb
# tunable): they fault a third to a sixth as many pages, and on two cores a cold default build
# took 9 % less processor time, the sanitizer build 2 % less.
# The settings go through env(1), which starts in a millisecond where `cmake -E env` took 30
# (the test script's three builds run about a thousand compilations).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  find_program(VK_ENV_PROGRAM env REQUIRED)
  get_filename_component(vk_ccache_base "${PROJECT_SOURCE_DIR}/.." ABSOLUTE)
  set(vk_launcher ${VK_ENV_PROGRAM} CCACHE_BASEDIR=${vk_ccache_base} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime,pch_defines CCACHE_DEPEND=1
      CCACHE_PCH_EXTSUM=1 GLIBC_TUNABLES=glibc.malloc.hugetlb=1
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${vk_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vk_launcher})
endif()
# The precompiled headers' checksums are taken from their compile commands.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# __FILE__ relative to the checkout (sources are compiled by absolute path): messages stay short
# and compilations give the same output, so ccache hits, in any checkout.
add_library(vk_cache_flags INTERFACE)
target_compile_options(vk_cache_flags INTERFACE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
# A precompiled header without its build time in it. The compilations that use it name only the
# generated header that includes it, and Clang's driver takes the precompiled header beside it
# (<header>.pch): so ccache sees the header's path relative to its base directory, finds the
# precompiled header by itself and hashes the checksum beside it (vk_pch_target).
if(VK_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(vk_cache_flags INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Xclang -fno-pch-timestamp>)
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()

# vk_pch_target(<name> <header> [compile options...]): a target that only makes the precompiled
# header cmake/<header>. A precompiled header holds the absolute paths of the checkout and build
# directory it was made in (and is refused where they are missing), so it is never taken from
# ccache: it is compiled without the launcher. The compilations that use it would then miss the
# cache in any other checkout, as ccache hashes the header file: beside it lies a checksum of how
# it was made, which ccache hashes instead (CCACHE_PCH_EXTSUM): the compiler's identity and the
# header's whole compile command with the checkout and build directories replaced by names,
# written before the header is compiled (cmake/VkPchSum.cmake). The headers inside it are hashed
# with each compilation that uses it (its dependency file lists them), and the generated header
# that includes it names it relative to the include path.
function(vk_pch_target name header)
  add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(${name} PRIVATE vk_system)
  target_precompile_headers(${name} PRIVATE "\"cmake/${header}\"")
  target_compile_options(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES C_COMPILER_LAUNCHER "" CXX_COMPILER_LAUNCHER "")
  set(dir ${CMAKE_BINARY_DIR}/CMakeFiles/${name}.dir)
  add_custom_command(OUTPUT ${dir}/cmake_pch.hxx.pch.sum
                     COMMAND ${CMAKE_COMMAND} -DVK_TARGET=${name} -DVK_SOURCE=${PROJECT_SOURCE_DIR}
                             -DVK_BINARY=${CMAKE_BINARY_DIR}
                             "-DVK_COMPILER=${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}"
                             -DVK_OUT=${dir}/cmake_pch.hxx.pch.sum
                             -P ${PROJECT_SOURCE_DIR}/cmake/VkPchSum.cmake
                     DEPENDS ${CMAKE_BINARY_DIR}/compile_commands.json ${PROJECT_SOURCE_DIR}/cmake/VkPchSum.cmake
                     VERBATIM)
  # (A source of the target: its compilations wait for it.)
  target_sources(${name} PRIVATE ${dir}/cmake_pch.hxx.pch.sum)
endfunction()

# vk_apply_unity_builds(): every target marked for a unity build (UNITY_BUILD, set through
# CMAKE_UNITY_BUILD or by the test suites) is given unity sources of our own, in place of
# CMake's: the same batches (UNITY_BUILD_BATCH_SIZE sources in the target's order; a source
# with compile options, definitions, flags or include directories of its own compiled alone),
# but each part is included by its path in the checkout, found through the checkout's include
# directory (so __FILE__ stays the part's own path). CMake's name their parts by absolute path,
# so a clone elsewhere never hit ccache with them. A target whose VK_OWN_UNITY is OFF keeps
# CMake's (cmake/CacheTest.sh compares the two). Called once, after every target is made.
function(vk_unity_target t)
  get_target_property(srcs ${t} SOURCES)
  get_target_property(dir ${t} SOURCE_DIR)
  get_target_property(bin ${t} BINARY_DIR)
  get_target_property(size ${t} UNITY_BUILD_BATCH_SIZE)
  if(NOT size)
    set(size 8)
  endif()
  set(unity_dir ${bin}/CMakeFiles/${t}.dir/VkUnity)
  set(kept "")
  set(unity "")
  set(batch "")
  set(count 0)
  set(index 0)
  foreach(src ${srcs})
    if(src MATCHES "\\$<")
      list(APPEND kept ${src})
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${src})
      set(src ${dir}/${src})
    endif()
    set(alone FALSE)
    if(NOT src MATCHES "\\.cpp$")
      set(alone TRUE)
    endif()
    foreach(p COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
            SKIP_UNITY_BUILD_INCLUSION GENERATED)
      get_source_file_property(v ${src} DIRECTORY ${dir} ${p})
      if(NOT "${v}" STREQUAL "NOTFOUND" AND NOT "${v}" STREQUAL "" AND NOT "${v}" STREQUAL "0")
        set(alone TRUE)
      endif()
    endforeach()
    if(alone)
      list(APPEND kept ${src})
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(rel MATCHES "^\\.\\./")
      set(rel ${src})
    endif()
    string(APPEND batch "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL size)
      set(file ${unity_dir}/unity_${index}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: a unity source.\n${batch}")
      list(APPEND unity ${file})
      math(EXPR index "${index} + 1")
      set(batch "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    set(file ${unity_dir}/unity_${index}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: a unity source.\n${batch}")
    list(APPEND unity ${file})
  endif()
  set_property(TARGET ${t} PROPERTY SOURCES ${kept} ${unity})
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR})
  set_property(TARGET ${t} PROPERTY UNITY_BUILD OFF)
endfunction()

function(vk_apply_unity_builds)
  vk_targets_of_type(targets "STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY")
  foreach(t ${targets})
    get_target_property(unity ${t} UNITY_BUILD)
    get_target_property(own ${t} VK_OWN_UNITY)
    if(unity AND NOT "${own}" STREQUAL "OFF")
      vk_unity_target(${t})
    endif()
  endforeach()
endfunction()
