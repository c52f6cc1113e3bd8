# platformdemo's log (argument 1): the HOME menu stayed open at least 0.5 s, and the first frame time
# measured after it closed leaves that out (well below it: a slow sanitizer frame on a busy
# machine can still take a tenth of a second).
log=$1
start=$(grep -nF -m1 'HOME menu: closed after' "$log" | cut -d: -f1)
[ -n "$start" ] || { echo "the HOME menu never closed" >&2; exit 1; }
# It stays open at least its 0.5 s (more on a loaded machine: the host's time, not the game's).
open=$(sed -n "${start}s/.*HOME menu: closed after \([0-9.]*\) s.*/\1/p" "$log")
awk -v t="$open" 'BEGIN { exit !(t >= 0.5) }' || { echo "the HOME menu closed after $open s, not 0.5" >&2; exit 1; }
after=$(awk -v start="$start" \
        'NR >= start && /measured frame time/ { sub(/.*measured frame time /, ""); sub(/ s.*/, ""); print; exit }' \
        "$log")
[ -n "$after" ] && awk -v t="$after" 'BEGIN { exit !(t < 0.4) }' ||
  { echo "the HOME menu's time is in the frame time ($after)" >&2; exit 1; }
