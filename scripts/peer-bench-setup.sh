# shellcheck shell=bash
# Sourced by the scripts that measure Pixveil against other programs on the same files: the
# peers' packages, the release build of what they time, and the cores they pin the runs to.
#
#   peer_bench_install PACKAGE...
#       installs those of the Debian packages that are not installed, through apt-get (with
#       sudo when not root).
#   peer_bench_build BUILD_DIR JOBS TARGET...
#       configures BUILD_DIR as the release tree with the benchmarks (Ninja when it is new) and
#       builds the targets with JOBS jobs.
#   peer_bench_core_sets
#       prints the core lists to pin to, apart by spaces: those of PIXVEIL_PEER_CORES or, by
#       default, 7 cores and 2, from the top of the machine where it has 15 or more, from the
#       bottom otherwise.

peer_bench_install() {
  local p sudo=""
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

peer_bench_build() {
  local build=$1 jobs=$2
  shift 2
  local generator=()
  [ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXVEIL_WERROR=ON \
        -DPIXVEIL_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j "$jobs" --target "$@" >/dev/null
}

peer_bench_core_sets() {
  local n
  if [ -n "${PIXVEIL_PEER_CORES:-}" ]; then
    echo "$PIXVEIL_PEER_CORES"
  elif [ "$(nproc)" -ge 15 ]; then
    echo "8-14 8,9"
  else
    n=$(nproc)
    echo "0-$(( n < 7 ? n - 1 : 6 )) 0-$(( n < 2 ? 0 : 1 ))"
  fi
}
