# Run in the smoke test's directory before the run: the first save's file (slot 0 in use, so
# that the front end's title opens the save slots and the main menu) waits in s/.
mkdir -p s && cp ../../vk3380.game-save/run/s/VK3380_Save.wsv s/
