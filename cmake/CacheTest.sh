#!/usr/bin/env bash
# The build's cache machinery (cmake/VkCache.cmake) on a small project made of this checkout's
# cmake/ folder and one module, built with ccache into a cache of its own:
#   - a clone at another path hits the cache for every compilation;
#   - a compile option of the precompiled header alone makes every compilation using it miss;
#   - a changed compile flag makes every compilation miss;
#   - the unity sources' batches are the ones CMake makes for the same target.
# With GTEST_OUTPUT=xml:DIR/ (as the test script runs the suites) it writes a GoogleTest-style
# report DIR/CacheTest.xml. Exit 0 when every case passed, 1 otherwise.
set -uo pipefail
checkout=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vk-cache-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export CCACHE_DIR=$tmp/ccache
export CCACHE_MAXSIZE=0
unset CCACHE_DISABLE CCACHE_RECACHE CCACHE_READONLY CCACHE_BASEDIR CCACHE_NOHASHDIR

if ! command -v ccache >/dev/null || ! command -v clang++ >/dev/null; then
  echo "CacheTest: ccache and clang++ are needed" >&2
  exit 1
fi

# The project: this checkout's cmake/ folder (with a small standard header to precompile), a
# root like the checkout's and the module Mod; ModTwin has the same sources and keeps CMake's
# own unity sources.
make_project() {
  local root=$1
  mkdir -p "$root/Mod/Sub" "$root/Mod/3ds"
  cp -r "$checkout/cmake" "$root/cmake"
  printf '#pragma once\n#include <cstddef>\n' >"$root/cmake/StdPch.h"
  cat >"$root/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(VkCacheTest LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
option(VK_PCH "" ON)
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 4)
include(cmake/VkCache.cmake)
include(cmake/VkModule.cmake)
add_subdirectory(Mod)
vk_finish_modules()
vk_apply_precompiled_headers()
vk_apply_unity_builds()
# An option of the precompiled header alone (as vk_pch_target's own options are).
if(VK_TEST_PCH_OPTION)
  target_compile_options(vk_pch PRIVATE ${VK_TEST_PCH_OPTION})
endif()
EOF
  cat >"$root/Mod/CMakeLists.txt" <<'EOF'
vk_module(Mod RECURSE)
set_source_files_properties(b.cpp PROPERTIES COMPILE_DEFINITIONS VK_TEST_B=1)
set_source_files_properties(c.cpp PROPERTIES COMPILE_OPTIONS -Wno-unused-parameter)
set_source_files_properties(d.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
get_target_property(srcs Mod SOURCES)
add_library(ModTwin STATIC ${srcs} Mod.h)
target_link_libraries(ModTwin PRIVATE vk_system)
set_property(TARGET ModTwin PROPERTY VK_OWN_UNITY OFF)
target_sources(Mod PRIVATE Mod.h)
EOF
  printf '#pragma once\nint ModSum();\n' >"$root/Mod/Mod.h"
  local n
  for n in a b c d e f g h i j k; do
    printf '#include "Mod/Mod.h"\nint Mod_%s(int x) { return x + 1; }\n' "$n" >"$root/Mod/$n.cpp"
  done
  printf '#include <cstddef>\nint ModSub(int x) { return x * 2; }\n' >"$root/Mod/Sub/s.cpp"
  printf 'int ModImp(int x) { return x * 3; }\n' >"$root/Mod/3ds/imp.cpp"
}

configure() {
  cmake -S "$1" -B "$1/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ "${@:2}" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; return 1; }
}
build() {
  ccache -z >/dev/null
  cmake --build "$1/build" --target Mod >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; return 1; }
}
stat_of() { ccache --print-stats | awk -v k="$1" '$1 == k { print $2 }'; }
hits() { echo $(( $(stat_of direct_cache_hit) + $(stat_of preprocessed_cache_hit) )); }
misses() { stat_of cache_miss; }

results=()
record() { # name, ok (0/1), message
  results+=("$1|$2")
  if [ "$2" = 1 ]; then echo "CacheTest: $1: ok"; else echo "CacheTest: $1: FAILED: $3" >&2; fi
}

make_project "$tmp/a/proj"
make_project "$tmp/b/proj"
# 3 unity sources (4 + 4 + 1 parts) and the 3 sources compiled alone.
compilations=6

configure "$tmp/a/proj" && build "$tmp/a/proj" || exit 1
first_misses=$(misses)
record "the first build fills the cache" $([ "$first_misses" = $compilations ] && [ "$(hits)" = 0 ] && echo 1 || echo 0) \
  "$first_misses misses, $(hits) hits (expected $compilations misses)"

configure "$tmp/b/proj" && build "$tmp/b/proj" || exit 1
record "a clone at another path hits" $([ "$(hits)" = $compilations ] && [ "$(misses)" = 0 ] && echo 1 || echo 0) \
  "$(hits) hits, $(misses) misses (expected $compilations hits)"

configure "$tmp/b/proj" -DVK_TEST_PCH_OPTION=-fno-inline-functions && build "$tmp/b/proj" || exit 1
record "an option of the precompiled header alone misses" \
  $([ "$(misses)" = $compilations ] && [ "$(hits)" = 0 ] && echo 1 || echo 0) \
  "$(misses) misses, $(hits) hits (expected $compilations misses)"

configure "$tmp/b/proj" -DVK_TEST_PCH_OPTION= -DCMAKE_CXX_FLAGS=-DVK_TEST_FLAG=1 && build "$tmp/b/proj" || exit 1
record "a changed compile flag misses" \
  $([ "$(misses)" = $compilations ] && [ "$(hits)" = 0 ] && echo 1 || echo 0) \
  "$(misses) misses, $(hits) hits (expected $compilations misses)"

# The batches: each unity source's parts, relative to the project, CMake's beside ours.
batches() { # dir, prefix to strip
  local f
  for f in $(ls "$1" | sort -V); do
    sed -nE 's/^#include "(.*)"$/\1/p' "$1/$f" | sed "s#^$2##" | paste -sd' '
  done
}
root=$tmp/a/proj
ours=$(batches "$root/build/Mod/CMakeFiles/Mod.dir/VkUnity" "")
theirs=$(batches "$root/build/Mod/CMakeFiles/ModTwin.dir/Unity" "$root/")
record "the unity batches are CMake's" $([ -n "$ours" ] && [ "$ours" = "$theirs" ] && echo 1 || echo 0) \
  "ours:
$ours
CMake's:
$theirs"

failed=0
for r in "${results[@]}"; do [ "${r##*|}" = 1 ] || failed=$((failed + 1)); done
if [[ "${GTEST_OUTPUT:-}" == xml:* ]]; then
  out=${GTEST_OUTPUT#xml:}
  [ -d "$out" ] || [[ "$out" == */ ]] && out=${out%/}/CacheTest.xml
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuites tests=\"${#results[@]}\" failures=\"$failed\" disabled=\"0\" errors=\"0\" name=\"AllTests\">"
    echo "  <testsuite name=\"CacheTest\" tests=\"${#results[@]}\" failures=\"$failed\" disabled=\"0\" errors=\"0\">"
    for r in "${results[@]}"; do
      if [ "${r##*|}" = 1 ]; then
        echo "    <testcase name=\"${r%|*}\" status=\"run\"></testcase>"
      else
        echo "    <testcase name=\"${r%|*}\" status=\"run\"><failure message=\"failed\"/></testcase>"
      fi
    done
    echo '  </testsuite>'
    echo '</testsuites>'
  } >"$out"
fi
[ "$failed" = 0 ]
