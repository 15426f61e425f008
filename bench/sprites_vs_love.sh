#!/usr/bin/env bash
# sprites_vs_love.sh - the sprite stress scene in our runner (bench_sprites) and the same scene in
# LÖVE (headless under Xvfb, vsync off): N moving 32 x 32 sprites, each updated and drawn one by
# one every frame, at 10k, 50k and 100k. Prints frames per second side by side.
# Usage: bench/sprites_vs_love.sh [path to bench_sprites]
set -euo pipefail
BENCH_PROGRAM_PATH="${1:-}" source "$(dirname "$0")/love_common.sh" bench_sprites

# The same scene: a soft-edged round sprite with its origin at the centre, random positions and
# speeds in -2..2, bouncing off the 800 x 600 edges, drawn with the plain per-sprite draw call.
cat > "$work/main.lua" <<'LUA'
local count = tonumber(os.getenv("SPRITES") or "10000")
local sprites, image = {}, nil
local warm, frames, measured = 3, 0, 0
function love.load()
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function(x, y)
    local dx, dy = x - 16, y - 16
    local d2 = dx * dx + dy * dy
    if d2 < 196 then return 0.94, 0.75, 0.25, 1 elseif d2 < 256 then return 0.94, 0.75, 0.25, 0.5 end
    return 0, 0, 0, 0
  end)
  image = love.graphics.newImage(data)
  math.randomseed(12345)
  for i = 1, count do
    sprites[i] = {x = math.random() * 800, y = math.random() * 600, vx = math.random() * 4 - 2, vy = math.random() * 4 - 2}
  end
end
function love.update(dt)
  for i = 1, count do
    local s = sprites[i]
    s.x = s.x + s.vx
    s.y = s.y + s.vy
    if s.x < 0 or s.x > 800 then s.vx = -s.vx end
    if s.y < 0 or s.y > 600 then s.vy = -s.vy end
  end
end
local start
function love.draw()
  love.graphics.clear(0.125, 0.125, 0.125)
  for i = 1, count do
    local s = sprites[i]
    love.graphics.draw(image, s.x, s.y, 0, 1, 1, 16, 16)
  end
  frames = frames + 1
  if frames == warm then start = love.timer.getTime() end
  if frames > warm then
    measured = love.timer.getTime() - start
    if measured >= 2.0 then
      print(string.format("love %d sprites: %.1f fps", count, (frames - warm) / measured))
      love.event.quit()
    end
  end
end
LUA

echo "== ours (bench_sprites) =="
"$bench" --benchmark_counters_tabular=true 2>&1 | grep -E "BM_Sprites|fps" || true
echo "== LÖVE (Xvfb) =="
for n in 10000 50000 100000; do
  SPRITES=$n xvfb-run -a -s "-screen 0 800x600x24" love "$work" 2>/dev/null | grep "love " || echo "love $n sprites: no result"
done
