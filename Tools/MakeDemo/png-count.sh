# vk3380 --frames 10 --png png --png-every 4: three frames of the three displays.
n=$(ls png | wc -l)
[ "$n" = 9 ] || { echo "vk3380 --png-every 4 wrote $n files, not 3 frames of 3 displays" >&2; exit 1; }
