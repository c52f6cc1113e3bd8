#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing. On a fresh machine the
# boot-time apt jobs may hold the package lock for a while: apt waits for it (up to 10 minutes)
# instead of giving up.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang lld libclang-rt-14-dev ccache pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
      libpng-dev zlib1g-dev libmimalloc-dev libbullet-dev libeigen3-dev librecast-dev libsdl2-dev xvfb libegl-dev libgles-dev
      libegl-mesa0 python3 libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libopenal-dev)
# One query for all of them (a query per package cost seconds on every scripts/run).
mapfile -t installed < <(dpkg-query -W -f='${Package} ${Status}\n' "${pkgs[@]}" 2>/dev/null |
                         sed -nE 's/^([^ :]+)(:[^ ]+)? install ok installed$/\1/p')
missing=()
for p in "${pkgs[@]}"; do
  [[ " ${installed[*]} " == *" $p "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  wait_lock=(-o DPkg::Lock::Timeout=600)
  # The package lists' lock is not covered by the timeout on every apt version: retry it.
  for try in $(seq 1 60); do
    $SUDO apt-get "${wait_lock[@]}" update -qq && break
    [ "$try" -eq 60 ] && { echo "deps: apt-get update keeps failing" >&2; exit 1; }
    echo "deps: apt-get update failed (lock held?), retrying in 10 s" >&2
    sleep 10
  done
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${wait_lock[@]}" install -y -qq "${missing[@]}" >/dev/null
fi
