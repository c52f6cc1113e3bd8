# Helpers that turn each module directory into one static library, and each test
# directory into one test executable.

# Flags shared by all code of the project.
add_library(vk_common INTERFACE)
target_include_directories(vk_common INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(vk_common INTERFACE -Wall -Wextra -ffp-contract=off -fno-strict-aliasing)
# __FILE__ relative to the checkout (sources are compiled by absolute path): messages stay short
# and compilations give the same output, so ccache hits, in any checkout.
target_compile_options(vk_common INTERFACE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
# A precompiled header without its build time in it. The compilations that use it name only the
# generated header that includes it, and Clang's driver takes the precompiled header beside it
# (<header>.pch): so ccache sees the header's path relative to its base directory, finds the
# precompiled header by itself and hashes the checksum beside it (vk_pch_target).
if(VK_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(vk_common INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Xclang -fno-pch-timestamp>)
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()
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
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang links its static ThreadSanitizer runtime whole, with an operator new and delete of
    # its own that clash with the engine's global ones (Engine/Memory/MMGlobalNew.cpp). The
    # runtime is linked here without its C++ part: the engine's operator new reaches malloc,
    # which the runtime intercepts, as with GCC's shared runtime.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.tsan-x86_64.a
                    OUTPUT_VARIABLE vk_tsan_rt OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${vk_tsan_rt}")
      message(FATAL_ERROR "ThreadSanitizer runtime not found (${vk_tsan_rt})")
    endif()
    target_link_options(vk_common INTERFACE -fsanitize=thread -fno-sanitize-link-runtime
                        "LINKER:--whole-archive,${vk_tsan_rt},--no-whole-archive"
                        "LINKER:--dynamic-list=${vk_tsan_rt}.syms")
    target_link_libraries(vk_common INTERFACE ${CMAKE_DL_LIBS} rt m)
  else()
    target_link_options(vk_common INTERFACE -fsanitize=thread)
  endif()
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
  # Coverage for the fuzzers where the loaders live; the suites and tools need none.
  if(VK_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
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


# vk_apply_precompiled_headers(): with VK_PCH, every library and executable of the tree reuses
# one precompiled header of standard headers; the test suites reuse one that adds GoogleTest, and
# the libraries with the fuzzers' coverage one compiled with it. Called once, after every target
# is made.
function(vk_collect_targets out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    vk_collect_targets(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# vk_pch_target(<name> <header> [compile options...]): a target that only makes the precompiled
# header. A precompiled header holds the absolute paths of the checkout and build directory it
# was made in (and is refused where they are missing), so it is never taken from ccache: it is
# compiled without the launcher. The compilations that use it would then miss the cache in any
# other checkout, as ccache hashes the header file: beside it lies a checksum of how it was made
# (compiler, flags, options; no paths), which ccache hashes instead (CCACHE_PCH_EXTSUM). The
# headers inside it are hashed with each compilation that uses it (its dependency file lists
# them), and the generated header that includes it names it relative to the include path.
function(vk_pch_target name header)
  add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(${name} PRIVATE vk_system)
  target_precompile_headers(${name} PRIVATE "\"cmake/${header}\"")
  target_compile_options(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES C_COMPILER_LAUNCHER "" CXX_COMPILER_LAUNCHER "")
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(how "${name}: cmake/${header}\n${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n")
  foreach(part CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_${config} CMAKE_CXX_STANDARD VK_SANITIZE_ADDRESS
          VK_SANITIZE_THREAD VK_FUZZ)
    string(APPEND how "${part}: ${${part}}\n")
  endforeach()
  foreach(from vk_common vk_system)
    get_target_property(options ${from} INTERFACE_COMPILE_OPTIONS)
    get_target_property(definitions ${from} INTERFACE_COMPILE_DEFINITIONS)
    string(APPEND how "${from}: ${options} ${definitions}\n")
  endforeach()
  string(APPEND how "${name}: ${ARGN}\n")
  string(REPLACE "${PROJECT_SOURCE_DIR}" "<source>" how "${how}")
  file(WRITE ${CMAKE_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx.pch.sum "${how}")
endfunction()

function(vk_apply_precompiled_headers)
  if(NOT VK_PCH)
    return()
  endif()
  vk_pch_target(vk_pch StdPch.h)
  set(with_tests FALSE)
  if(TARGET GTest::gtest)
    set(with_tests TRUE)
    # The suites are compiled unoptimised (Tests/CMakeLists.txt): their header must be too.
    vk_pch_target(vk_test_pch TestPch.h -O0)
    target_link_libraries(vk_test_pch PRIVATE GTest::gtest)
  endif()
  # The module libraries carry the fuzzers' coverage (VK_FUZZ): theirs is compiled with it too.
  if(VK_FUZZ)
    vk_pch_target(vk_fuzz_pch StdPch.h -fsanitize=fuzzer-no-link)
  endif()
  vk_collect_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(options ${t} COMPILE_OPTIONS)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$" OR t MATCHES "^vk_(test_|fuzz_)?pch$")
      continue()
    endif()
    get_target_property(links ${t} LINK_LIBRARIES)
    # Only code built with the system flags (no exceptions, no RTTI) can share the header.
    if(NOT "${links}" MATCHES "vk_all|vk_system|vk_test_support|vk_fuzz_support|PakWriter|PakFixtures|Fixtures")
      continue()
    endif()
    if("${options}" MATCHES "fsanitize=fuzzer-no-link")
      target_precompile_headers(${t} REUSE_FROM vk_fuzz_pch)
    elseif("${options}" MATCHES "fsanitize=fuzzer")
      # (A libFuzzer program compiled with the fuzzer's own flags.)
      continue()
    elseif(with_tests AND t MATCHES "^test_")
      target_precompile_headers(${t} REUSE_FROM vk_test_pch)
    else()
      target_precompile_headers(${t} REUSE_FROM vk_pch)
    endif()
  endforeach()
endfunction()

# vk_apply_unity_builds(): every target marked for a unity build (UNITY_BUILD, set through
# CMAKE_UNITY_BUILD or by the test suites) is given unity sources of our own, in place of
# CMake's: the same batches (UNITY_BUILD_BATCH_SIZE sources in the target's order; a source
# with compile options, definitions, flags or include directories of its own compiled alone),
# but each part is included by its path in the checkout, found through the checkout's include
# directory (so __FILE__ stays the part's own path). CMake's name their parts by absolute path,
# so a clone elsewhere never hit ccache with them. Called once, after every target is made.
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
  vk_collect_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    get_target_property(unity ${t} UNITY_BUILD)
    if(unity)
      vk_unity_target(${t})
    endif()
  endforeach()
endfunction()
