# Run in the smoke test's directory: before the run (no argument) the first save's file cut to
# 3,000 bytes waits in s/; after it the player's "delete" answers have removed it.
if [ $# -eq 0 ]; then
  mkdir -p s && head -c 3000 ../../vk3380.game-save/run/s/VK3380_Save.wsv > s/VK3380_Save.wsv
  exit
fi
[ ! -e s/VK3380_Save.wsv ] || { echo "the damaged save is still there" >&2; exit 1; }
