# Run in the smoke test's directory: before the run (no argument) a FIFO named as the damaged
# save waits in the save directory; after it (the output's file as argument) a regular file of
# 4 bytes has taken its name.
if [ $# -eq 0 ]; then
  mkdir -p data && mkfifo data/Damaged.wsv
  exit
fi
[ -f data/Damaged.wsv ] && [ ! -p data/Damaged.wsv ] && [ "$(stat -c %s data/Damaged.wsv)" = 4 ] ||
  { echo "data/Damaged.wsv is not the 4-byte damaged save" >&2; exit 1; }
