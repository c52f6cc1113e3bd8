# Run in the smoke test's directory: before the run (no argument) the damaged save's name in the
# save directory is a link to a file outside it; after it (the output's file as argument) that
# file is unchanged and the name holds the 4-byte damaged save itself.
if [ $# -eq 0 ]; then
  mkdir -p data outside && printf 'keep\n' >outside/target.txt && ln -s ../outside/target.txt data/Damaged.wsv
  exit
fi
[ "$(cat outside/target.txt)" = keep ] || { echo "the file outside the save directory was written" >&2; exit 1; }
[ ! -L data/Damaged.wsv ] && [ -f data/Damaged.wsv ] && [ "$(stat -c %s data/Damaged.wsv)" = 4 ] ||
  { echo "data/Damaged.wsv is not the 4-byte damaged save" >&2; exit 1; }
