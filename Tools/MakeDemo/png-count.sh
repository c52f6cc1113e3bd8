# vk3380 --frames 20 --png png --png-every 4: every 4th frame of the three displays, from the
# first that shows something drawn (the frames while the main package loads show nothing).
n=$(ls png | wc -l)
frames=$(ls png | sed -nE 's/^frame0*([0-9]+)-upper-left[.]png$/\1/p' | sort -n)
[ "$n" -ge 6 ] && [ $((n % 3)) = 0 ] ||
  { echo "vk3380 --png-every 4 wrote $n files, not whole frames of 3 displays (at least 2)" >&2; exit 1; }
prev=""
for f in $frames; do
  [ $((f % 4)) = 0 ] || { echo "vk3380 --png-every 4 wrote frame $f" >&2; exit 1; }
  [ -z "$prev" ] || [ "$f" = $((prev + 4)) ] || { echo "vk3380 --png-every 4 skipped from frame $prev to $f" >&2; exit 1; }
  prev=$f
done
