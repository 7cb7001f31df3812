#!/usr/bin/env bash
# Measures Pixveil's opening and saving of 24 and 96 MP pictures (JPEG quality 75 and PNG)
# against libvips and Pillow on the same files in the same run, pinned with taskset to a wide
# and a narrow set of cores, and prints the medians and their ratios as one table, with the
# memory Pixveil holds after opening each picture. Not part of the tests.
#
#   Pixveil  bench/open_save_timer: read_picture_file + open_picture; save_picture (the atomic
#            write and its fsync included; encode_document_for_saving alone is shown below)
#   libvips  the vips command: `copy in out.v`, `jpegsave --Q 75`, `pngsave --compression 1`,
#            each a process of its own, less the median of `vips --version` (its start-up)
#   Pillow   python3 timing Image.open().load(), save(quality=75), save(compress_level=1)
#            inside one process, so its start-up is not counted
#
# Installs libvips-tools, python3-pil and time through apt-get when missing (sudo when not
# root) and builds open_save_timer in the release tree of scripts/run-benchmarks.sh.
#
#   PIXVEIL_BENCH_BUILD_DIR  build directory (default build/)
#   PIXVEIL_BENCH_JOBS       build jobs (default: every processor)
#   PIXVEIL_PEER_REPS        repetitions of each measurement, the median reported (default 3)
#   PIXVEIL_PEER_CORES       the core lists to pin to, e.g. "8-14 8,9" (default: 7 cores and 2)
#   PIXVEIL_PEER_DIR         scratch directory for pictures and outputs (default /tmp/pixveil-peers)
set -euo pipefail
# It takes no arguments: any (--help, say) shows the header above instead of running.
if [ $# -gt 0 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
  exit 0
fi
cd "$(dirname "$0")/.."
source scripts/peer-bench-setup.sh
build=${PIXVEIL_BENCH_BUILD_DIR:-build}
jobs=${PIXVEIL_BENCH_JOBS:-$(nproc)}
reps=${PIXVEIL_PEER_REPS:-3}
scratch=${PIXVEIL_PEER_DIR:-/tmp/pixveil-peers}
python=/usr/bin/python3  # the one python3-pil installs into, whatever else is on PATH

# ---- The peers
peer_bench_install libvips-tools python3-pil time

# ---- Pixveil's timer, in the release tree
echo "== release build of open_save_timer ($build)" >&2
peer_bench_build "$build" "$jobs" open_save_timer
timer=$(realpath "$build/bench/open_save_timer")

# ---- Core sets: 7 cores and 2, from the top of the machine where it has 15 or more
read -r -a core_sets <<<"$(peer_bench_core_sets)"

# ---- Pictures, made once and kept in the scratch directory
mkdir -p "$scratch"
sizes=(24MP 96MP)
declare -A dims=([24MP]="6000 4000" [96MP]="12000 8000")
for s in "${sizes[@]}"; do
  if [ ! -f "$scratch/photo-$s.jpg" ] || [ ! -f "$scratch/photo-$s.png" ]; then
    echo "== making the $s pictures" >&2
    # shellcheck disable=SC2086
    "$timer" make ${dims[$s]} "$scratch/photo-$s"
  fi
  # What libvips saves from: the PNG's pixels, decoded once (RGBA for PNG, RGB for JPEG).
  [ -f "$scratch/src4-$s.v" ] || vips copy "$scratch/photo-$s.png" "$scratch/src4-$s.v"
  [ -f "$scratch/src3-$s.v" ] || vips extract_band "$scratch/photo-$s.png" "$scratch/src3-$s.v" 0 --n 3
done

# ---- Measuring
# Median of the numbers on stdin.
median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Median wall time in ms of running "$@" $reps times.
time_process() {
  local i start end
  for ((i = 0; i < reps; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 ))"
  done | median | awk '{printf "%.1f", $1 / 1000}'
}

# One Pillow process per core set and size: prints "key value" lines.
pillow_times() {
  local cores=$1 s=$2
  taskset -c "$cores" "$python" - "$scratch/photo-$s.jpg" "$scratch/photo-$s.png" "$scratch" \
    "$reps" <<'EOF'
import os, statistics, sys, time
from PIL import Image
Image.MAX_IMAGE_PIXELS = None  # 96 MP is what is measured, not a decompression bomb
jpg, png, out, reps = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def median_ms(f):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000
def load(path):
    image = Image.open(path)
    image.load()
    return image
print("open_jpg", median_ms(lambda: load(jpg)))
print("open_png", median_ms(lambda: load(png)))
rgba = load(png)
rgb = rgba.convert("RGB")  # JPEG takes no alpha; converted outside the timed part
print("save_jpg", median_ms(lambda: rgb.save(os.path.join(out, "pillow-out.jpg"), quality=75)))
print("save_png", median_ms(lambda: rgba.save(os.path.join(out, "pillow-out.png"), compress_level=1)))
print("bytes_jpg", os.path.getsize(os.path.join(out, "pillow-out.jpg")))
print("bytes_png", os.path.getsize(os.path.join(out, "pillow-out.png")))
EOF
}

value() { awk -v k="$1" '$1 == k {print $2}'; }

declare -A px vp pl sz enc ncores vips_start_ms
for cores in "${core_sets[@]}"; do
  pin=(taskset -c "$cores")
  ncores[$cores]=$("${pin[@]}" nproc)
  vips_start=$(time_process "${pin[@]}" vips --version)
  vips_start_ms[$cores]=$vips_start
  for s in "${sizes[@]}"; do
    echo "== $s on cores $cores" >&2
    for ext in jpg png; do
      out=$("${pin[@]}" "$timer" open "$scratch/photo-$s.$ext" "$reps")
      px[open_$ext/$s/$cores]=$(value open_ms <<<"$out")
      read_cores=$(value cores <<<"$out")
      [ "$read_cores" = "${ncores[$cores]}" ] ||
        echo "warning: Pixveil counted $read_cores cores under taskset -c $cores" >&2
      out=$("${pin[@]}" "$timer" save "$scratch/photo-$s.png" "$ext" "$reps" "$scratch")
      px[save_$ext/$s/$cores]=$(value save_ms <<<"$out")
      enc[save_$ext/$s/$cores]=$(value encode_ms <<<"$out")
      sz[pixveil_$ext/$s]=$(value bytes <<<"$out")
    done
    t=$(time_process "${pin[@]}" vips copy "$scratch/photo-$s.jpg" "$scratch/vips-out.v")
    vp[open_jpg/$s/$cores]=$(awk -v a="$t" -v b="$vips_start" 'BEGIN {printf "%.1f", a - b}')
    t=$(time_process "${pin[@]}" vips copy "$scratch/photo-$s.png" "$scratch/vips-out.v")
    vp[open_png/$s/$cores]=$(awk -v a="$t" -v b="$vips_start" 'BEGIN {printf "%.1f", a - b}')
    t=$(time_process "${pin[@]}" vips jpegsave "$scratch/src3-$s.v" "$scratch/vips-out.jpg" --Q 75)
    vp[save_jpg/$s/$cores]=$(awk -v a="$t" -v b="$vips_start" 'BEGIN {printf "%.1f", a - b}')
    t=$(time_process "${pin[@]}" vips pngsave "$scratch/src4-$s.v" "$scratch/vips-out.png" \
          --compression 1)
    vp[save_png/$s/$cores]=$(awk -v a="$t" -v b="$vips_start" 'BEGIN {printf "%.1f", a - b}')
    sz[vips_jpg/$s]=$(stat -c %s "$scratch/vips-out.jpg")
    sz[vips_png/$s]=$(stat -c %s "$scratch/vips-out.png")
    out=$(pillow_times "$cores" "$s")
    for op in open_jpg open_png save_jpg save_png; do
      pl[$op/$s/$cores]=$(value "$op" <<<"$out" | awk '{printf "%.1f", $1}')
    done
    sz[pillow_jpg/$s]=$(value bytes_jpg <<<"$out")
    sz[pillow_png/$s]=$(value bytes_png <<<"$out")
  done
done

# Pixveil's memory when opening, on the wide core set: the peak (max resident, from
# /usr/bin/time) and what stays resident with the picture open.
declare -A rss held
for s in "${sizes[@]}"; do
  for ext in jpg png; do
    out=$(/usr/bin/time -v taskset -c "${core_sets[0]}" "$timer" open "$scratch/photo-$s.$ext" 1 2>&1)
    rss[$ext/$s]=$(awk -F: '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' <<<"$out")
    held[$ext/$s]=$(value resident_kib <<<"$out" | awk '{printf "%.0f", $1 / 1024}')
  done
done

# ---- The report
results="$build/bench-results"
mkdir -p "$results"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }
{
  echo "Pixveil against libvips $(vips --version | cut -d- -f2) and Pillow" \
       "$("$python" -c 'import PIL; print(PIL.__version__)'), $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "$(nproc) CPUs ($(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)," \
       "$(grep -o -w 'avx512f\|avx2' /proc/cpuinfo | sort -u | tr '\n' ' ')), load average" \
       "$(cut -d' ' -f1-3 /proc/loadavg); medians of $reps runs; times in ms"
  echo
  printf '%-10s %-5s %-6s %10s %10s %10s %13s %15s\n' operation size cores Pixveil vips Pillow \
         Pixveil/vips Pixveil/Pillow
  for op in open_jpg open_png save_jpg save_png; do
    for s in "${sizes[@]}"; do
      for cores in "${core_sets[@]}"; do
        k=$op/$s/$cores
        printf '%-10s %-5s %-6s %10s %10s %10s %13s %15s\n' "$op" "$s" "${ncores[$cores]}" \
               "${px[$k]}" "${vp[$k]}" "${pl[$k]}" "$(ratio "${px[$k]}" "${vp[$k]}")" \
               "$(ratio "${px[$k]}" "${pl[$k]}")"
      done
    done
  done
  echo
  echo "Pixveil's save is save_picture: encoding, then writing a temporary file, fsync and rename;"
  echo "the peers write without fsync. encode_document_for_saving alone (ms):"
  for op in save_jpg save_png; do
    for s in "${sizes[@]}"; do
      for cores in "${core_sets[@]}"; do
        printf '  %-9s %-5s %2s cores %10s\n' "$op" "$s" "${ncores[$cores]}" "${enc[$op/$s/$cores]}"
      done
    done
  done
  echo
  echo "Saved file sizes (MiB): Pixveil / vips / Pillow"
  for ext in jpg png; do
    for s in "${sizes[@]}"; do
      printf '  %-4s %-5s %8.1f %8.1f %8.1f\n' "$ext" "$s" \
             "$(awk -v b="${sz[pixveil_$ext/$s]}" 'BEGIN {print b / 1048576}')" \
             "$(awk -v b="${sz[vips_$ext/$s]}" 'BEGIN {print b / 1048576}')" \
             "$(awk -v b="${sz[pillow_$ext/$s]}" 'BEGIN {print b / 1048576}')"
    done
  done
  echo
  echo "Pixveil's memory, MiB: max resident while opening / resident with the picture open"
  echo "(the decoded RGBA picture alone is 92 MiB at 24 MP, 366 MiB at 96 MP)"
  for s in "${sizes[@]}"; do
    printf '  %-5s JPEG %6s / %-6s PNG %6s / %s\n' "$s" "${rss[jpg/$s]}" "${held[jpg/$s]}" \
           "${rss[png/$s]}" "${held[png/$s]}"
  done
  echo
  echo "vips start-up subtracted: $(for c in "${core_sets[@]}"; do printf '%s ms on %s cores; ' \
       "${vips_start_ms[$c]}" "${ncores[$c]}"; done)"
} | tee "$results/peers.txt"
