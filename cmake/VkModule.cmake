# Helpers that turn each module directory into one static library declaring the modules it
# uses, link the cycles of those uses as rescanned groups, and choose each target's
# precompiled header.

# Flags shared by all code of the project.
add_library(vk_common INTERFACE)
target_include_directories(vk_common INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(vk_common INTERFACE -Wall -Wextra -ffp-contract=off -fno-strict-aliasing)
# __FILE__ relative to the checkout (sources are compiled by absolute path): messages stay short
# and compilations give the same output, so ccache hits, in any checkout.
target_compile_options(vk_common INTERFACE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
# (The flags that keep compilations the same in any checkout: cmake/VkCache.cmake.)
target_link_libraries(vk_common INTERFACE vk_cache_flags)
find_package(Threads REQUIRED)
target_link_libraries(vk_common INTERFACE Threads::Threads)

# A target whose VK_NO_UBSAN is set is compiled with ASan's checks only (the test suites' own code:
# Tests/CMakeLists.txt); every program still links UBSan's runtime for the code that has its checks.
define_property(TARGET PROPERTY VK_NO_UBSAN BRIEF_DOCS "Compiled without UBSan's checks in the sanitizer build"
                FULL_DOCS "Read by vk_common's compile options.")

# UBSan without its pointer-overflow check: that check reports only pointer arithmetic that wraps
# around the address space or moves a null pointer, and such a pointer, once used, is caught by
# ASan or faults. It cost a tenth of the sanitizer build's processor time (577 against 639
# processor-seconds cold on two cores) and about as much of its suites' (physics: 13.6 against
# 15.8 s).
if(VK_SANITIZE_ADDRESS)
  set(vk_ubsan "$<NOT:$<BOOL:$<TARGET_PROPERTY:VK_NO_UBSAN>>>")
  target_compile_options(vk_common INTERFACE -fsanitize=address
                         "$<${vk_ubsan}:-fsanitize=undefined;-fno-sanitize=vptr,pointer-overflow;-fno-sanitize-recover=undefined>"
                         -fno-omit-frame-pointer)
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


# vk_module(<name> [RECURSE] [LIBS <modules and libraries it uses>])
# Builds every .cpp of the current directory (and its 3ds/ subdirectory, or all subdirectories
# with RECURSE) into the static library <name>. LIBS names every module whose headers or symbols
# it uses (scripts/check-includes holds the includes to them); modules that use one another in a
# cycle are also listed in a vk_link_cycle.
function(vk_module name)
  cmake_parse_arguments(ARG "RECURSE" "" "LIBS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/3ds/*.cpp)
  endif()
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  # (Sources named in VK_PROGRAM_SOURCES go into each program instead: vk_finish_modules.)
  if(VK_PROGRAM_SOURCES)
    list(REMOVE_ITEM srcs ${VK_PROGRAM_SOURCES})
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC vk_system ${ARG_LIBS})
  # Coverage for the fuzzers where the loaders live; the suites and tools need none.
  if(VK_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(VK_SHARED_ENGINE)
    set_property(TARGET ${name} PROPERTY POSITION_INDEPENDENT_CODE ON)
  endif()
  set_property(TARGET ${name} PROPERTY VK_PCH module)
  set_property(GLOBAL APPEND PROPERTY VK_MODULES ${name})
endfunction()

# vk_link_cycle(<name> <modules...>): modules that use one another in a cycle are linked as one
# rescanned group <name> (a single pass of the linker over archives in any order would miss the
# symbols one of them needs from one already passed). vk_all links each group.
function(vk_link_cycle name)
  list(JOIN ARGN "," joined)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE "$<LINK_GROUP:RESCAN,${joined}>")
  set_property(GLOBAL APPEND PROPERTY VK_LINK_CYCLES ${name})
  set_property(GLOBAL APPEND PROPERTY VK_LINK_CYCLE_MEMBERS ${ARGN})
endfunction()

# vk_all: every module (platform layer, base utilities, engine, API and game), for the programs
# that run the whole game or any part of it. The modules of a cycle are reached through its
# group only (a module named beside its group would put the group after the libraries it needs).
# The module sources named in VK_PROGRAM_SOURCES (the global operator new and delete) are
# compiled once and linked into every program that links vk_all, as objects: a program's own
# operators take the place of the sanitizer runtimes' weak ones, in a static link or beside a
# shared engine.
# With VK_SHARED_ENGINE every module is linked into one shared library, vk_engine, that vk_all
# links instead of the modules (the sanitizer build: 126 programs each linking the whole engine
# spent more on linking than on compiling the engine).
function(vk_finish_modules)
  get_property(all_modules GLOBAL PROPERTY VK_MODULES)
  get_property(cycles GLOBAL PROPERTY VK_LINK_CYCLES)
  get_property(members GLOBAL PROPERTY VK_LINK_CYCLE_MEMBERS)
  set(modules ${all_modules})
  list(REMOVE_ITEM modules ${members})
  add_library(vk_all INTERFACE)
  if(VK_PROGRAM_SOURCES)
    add_library(vk_program_objects OBJECT ${VK_PROGRAM_SOURCES})
    target_link_libraries(vk_program_objects PRIVATE vk_system)
    set_property(TARGET vk_program_objects PROPERTY VK_PCH OFF)
    target_sources(vk_all INTERFACE $<TARGET_OBJECTS:vk_program_objects>)
  endif()
  if(NOT VK_SHARED_ENGINE)
    target_link_libraries(vk_all INTERFACE ${cycles} ${modules} vk_system)
    return()
  endif()
  set(objects "")
  set(external "")
  foreach(m ${all_modules})
    list(APPEND objects $<TARGET_OBJECTS:${m}>)
    get_target_property(libs ${m} LINK_LIBRARIES)
    foreach(lib ${libs})
      if(NOT lib IN_LIST all_modules)
        list(APPEND external ${lib})
      endif()
    endforeach()
    # The modules' own include directories (the platform layer's system headers) for the users.
    target_include_directories(vk_all SYSTEM INTERFACE $<TARGET_PROPERTY:${m},INTERFACE_INCLUDE_DIRECTORIES>)
    set_property(TARGET ${m} PROPERTY EXCLUDE_FROM_ALL ON)
  endforeach()
  list(REMOVE_DUPLICATES external)
  add_library(vk_engine SHARED ${objects})
  target_link_libraries(vk_engine PRIVATE ${external})
  set_property(TARGET vk_engine PROPERTY LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_libraries(vk_all INTERFACE vk_engine vk_system)
endfunction()

# vk_tool(<name> <sources...>): a command-line program linked with everything.
function(vk_tool name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vk_all)
  set_property(TARGET ${name} PROPERTY VK_PCH std)
endfunction()

# vk_library(<name> <sources...>): a static library of system code for tools, tests and
# benchmarks (package writers, fixtures, tool support); link what it uses to it.
function(vk_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC vk_system)
  set_property(TARGET ${name} PROPERTY VK_PCH std)
endfunction()

# The precompiled header a target reuses (with VK_PCH), set where the target is made:
# std (the standard headers), test (the standard headers and GoogleTest, unoptimised, for the
# test suites), module (for the engine's modules: the standard headers with the fuzzers' coverage
# in a VK_FUZZ build and as position-independent code with VK_SHARED_ENGINE, else std) or OFF.
# A target that sets none takes std when it is system code (vk_system among the libraries it
# links, directly or not) and no libFuzzer program, and none otherwise. A program compiled
# unoptimised (vk_unoptimised_programs) takes the standard headers compiled so instead of std.
define_property(TARGET PROPERTY VK_PCH BRIEF_DOCS "Precompiled header: std, test, module or OFF"
                FULL_DOCS "Set where the target is made; read by vk_apply_precompiled_headers.")

function(vk_collect_targets out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    vk_collect_targets(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# vk_targets_of_type(<out> <types>): every target of the project whose TYPE matches the regular
# expression <types> (whole), in the order vk_collect_targets finds them.
function(vk_targets_of_type out types)
  vk_collect_targets(all ${PROJECT_SOURCE_DIR})
  set(found "")
  foreach(t ${all})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(${types})$")
      list(APPEND found ${t})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# vk_links_system(<target> <out>): whether vk_system is among the libraries <target> links.
function(vk_links_system t out)
  set(seen "")
  set(todo ${t})
  set(found FALSE)
  while(todo AND NOT found)
    list(POP_FRONT todo cur)
    if(cur STREQUAL "vk_system")
      set(found TRUE)
    elseif(TARGET ${cur} AND NOT cur IN_LIST seen)
      list(APPEND seen ${cur})
      get_target_property(type ${cur} TYPE)
      set(props INTERFACE_LINK_LIBRARIES)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND props LINK_LIBRARIES)
      endif()
      foreach(p ${props})
        get_target_property(libs ${cur} ${p})
        if(libs)
          list(APPEND todo ${libs})
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# vk_sanitizer_unoptimised(<module>): in the sanitizer builds the module is compiled unoptimised,
# for a module whose optimisation is a large part of those builds' processor time while their
# runs spend little time in its code (the measurements stand where it is called). Its one unity
# source is compiled without a precompiled header: the module's header is made optimised, and
# one made unoptimised for it alone would cost more than it saves.
function(vk_sanitizer_unoptimised name)
  if(VK_SANITIZE_ADDRESS OR VK_SANITIZE_THREAD)
    target_compile_options(${name} PRIVATE -O0)
    set_property(TARGET ${name} PROPERTY VK_PCH OFF)
  endif()
endfunction()

# vk_unoptimised_programs(): in the sanitizer builds every program's own sources are compiled
# unoptimised, as the test suites' are everywhere: a tool, demo or fuzz target parses its
# options, calls the engine and prints, while the engine and the libraries it links (the writers
# and fixtures) keep the build's optimisation. Measured in the sanitizer build: its tools, demos
# and fuzz targets compiled in 43 processor-seconds instead of 98, and its smoke runs took no
# longer; the writers and fixtures unoptimised would save 25 more but cost its suites 50. A
# program's VK_UNOPTIMISED says so. Called once, after every target is made.
function(vk_unoptimised_programs)
  if(NOT VK_SANITIZE_ADDRESS AND NOT VK_SANITIZE_THREAD)
    return()
  endif()
  vk_targets_of_type(targets EXECUTABLE)
  foreach(t ${targets})
    get_target_property(options ${t} COMPILE_OPTIONS)
    if(NOT "${options}" MATCHES "(^|;)-O0(;|$)")
      target_compile_options(${t} PRIVATE -O0)
    endif()
    set_property(TARGET ${t} PROPERTY VK_UNOPTIMISED ON)
  endforeach()
endfunction()

# vk_apply_precompiled_headers(): with VK_PCH, each library and executable reuses the precompiled
# header its VK_PCH names. Called once, after every target is made.
function(vk_apply_precompiled_headers)
  if(NOT VK_PCH)
    return()
  endif()
  vk_pch_target(vk_pch StdPch.h)
  set(pch_std vk_pch)
  set(pch_std_unoptimised vk_pch)
  set(pch_module vk_pch)
  set(pch_test vk_pch)
  if(VK_SANITIZE_ADDRESS OR VK_SANITIZE_THREAD)
    vk_pch_target(vk_program_pch StdPch.h -O0)
    set(pch_std_unoptimised vk_program_pch)
  endif()
  if(TARGET GTest::gtest)
    # The suites are compiled unoptimised, and without UBSan in the sanitizer build
    # (Tests/CMakeLists.txt): their header must be too.
    vk_pch_target(vk_test_pch TestPch.h -O0)
    set_property(TARGET vk_test_pch PROPERTY VK_NO_UBSAN ON)
    target_link_libraries(vk_test_pch PRIVATE GTest::gtest)
    set(pch_test vk_test_pch)
  endif()
  # The module libraries carry the fuzzers' coverage (VK_FUZZ) and are position-independent code
  # for a shared engine (VK_SHARED_ENGINE): theirs is compiled so too.
  if(VK_FUZZ OR VK_SHARED_ENGINE)
    set(flags "")
    if(VK_FUZZ)
      list(APPEND flags -fsanitize=fuzzer-no-link)
    endif()
    vk_pch_target(vk_module_pch StdPch.h ${flags})
    if(VK_SHARED_ENGINE)
      set_property(TARGET vk_module_pch PROPERTY POSITION_INDEPENDENT_CODE ON)
    endif()
    set(pch_module vk_module_pch)
  endif()
  vk_targets_of_type(targets "STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY")
  foreach(t ${targets})
    if(t MATCHES "^vk_(test_|module_|program_)?pch$")
      continue()
    endif()
    get_property(is_set TARGET ${t} PROPERTY VK_PCH SET)
    if(is_set)
      get_target_property(kind ${t} VK_PCH)
    else()
      vk_links_system(${t} system)
      get_target_property(options ${t} COMPILE_OPTIONS)
      set(kind OFF)
      # (A libFuzzer program's own -fsanitize=fuzzer makes every precompiled header refused.)
      if(system AND NOT "${options}" MATCHES "-fsanitize=fuzzer(;|$)")
        set(kind std)
      endif()
    endif()
    get_target_property(unoptimised ${t} VK_UNOPTIMISED)
    if(kind STREQUAL "std" AND unoptimised)
      set(kind std_unoptimised)
    endif()
    if(kind MATCHES "^(std|std_unoptimised|test|module)$")
      target_precompile_headers(${t} REUSE_FROM ${pch_${kind}})
    elseif(kind)
      message(FATAL_ERROR "${t}: VK_PCH is '${kind}' (std, test, module or OFF)")
    endif()
  endforeach()
endfunction()
