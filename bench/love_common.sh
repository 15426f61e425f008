# love_common.sh - what every *_vs_love.sh script shares: sourced with the name of our benchmark
# program, it installs the comparison engine, sets `root`, `bench` (the first argument, or our
# program in build/release) and a `work` folder removed at exit, and writes the LÖVE window
# settings (800 x 600, vsync off, no audio) as $work/conf.lua. The script then writes main.lua.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" --bench
bench="${BENCH_PROGRAM_PATH:-$root/build/release/$1}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat > "$work/conf.lua" <<'LUA'
function love.conf(t)
  t.window.width = 800
  t.window.height = 600
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
end
LUA
