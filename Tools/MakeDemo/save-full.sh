# Run in the smoke test's directory: before the run (no argument) the first save's file (of the
# save smoke test) is copied into s/ and kept aside; after it the file must be byte for byte
# what it was.
if [ $# -eq 0 ]; then
  mkdir -p s && cp ../../vk3380.game-save/run/s/VK3380_Save.wsv s/ && cp s/VK3380_Save.wsv before.wsv
  exit
fi
cmp s/VK3380_Save.wsv before.wsv || { echo "the previous save changed" >&2; exit 1; }
