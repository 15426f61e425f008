#!/usr/bin/env bash
# tilemap_vs_love.sh - the scrolling tile map in our runner (bench_tilemap) and the same map in
# LÖVE (a SpriteBatch of the 128 x 128 tiles, headless under Xvfb, vsync off): 32 x 32 tiles of a
# 256 x 256 tile set, the 4096 x 4096 map scrolled diagonally each frame in an 800 x 600 window.
# Prints frames per second side by side.
# Usage: bench/tilemap_vs_love.sh [path to bench_tilemap]
set -euo pipefail
BENCH_PROGRAM_PATH="${1:-}" source "$(dirname "$0")/love_common.sh" bench_tilemap

cat > "$work/main.lua" <<'LUA'
local batch, image
local warm, frames, start = 3, 0, nil
local scroll = 0
function love.load()
  local data = love.image.newImageData(256, 256)
  data:mapPixel(function(x, y)
    local k = math.floor(y / 32) * 8 + math.floor(x / 32)
    return (k * 4) / 255, ((x % 32) * 8) / 255, ((y % 32) * 8) / 255, 1
  end)
  image = love.graphics.newImage(data)
  local quads = {}
  for k = 0, 63 do
    quads[k] = love.graphics.newQuad((k % 8) * 32, math.floor(k / 8) * 32, 32, 32, 256, 256)
  end
  batch = love.graphics.newSpriteBatch(image, 128 * 128, "static")
  local seed = 12345
  for y = 0, 127 do
    for x = 0, 127 do
      seed = (seed * 1664525 + 1013904223) % 4294967296
      local k = 1 + math.floor(seed / 256) % 63
      local sx = (math.floor(seed / 16) % 2 == 1) and -1 or 1
      local sy = (math.floor(seed / 32) % 2 == 1) and -1 or 1
      batch:add(quads[k], x * 32 + 16, y * 32 + 16, 0, sx, sy, 16, 16)
    end
  end
end
function love.draw()
  love.graphics.clear(0.125, 0.125, 0.125)
  scroll = scroll + 3
  if scroll > 4096 - 800 then scroll = 0 end
  love.graphics.draw(batch, -scroll, -scroll * 0.75)
  frames = frames + 1
  if frames == warm then start = love.timer.getTime() end
  if frames > warm then
    local measured = love.timer.getTime() - start
    if measured >= 2.0 then
      print(string.format("love tile map: %.1f fps", (frames - warm) / measured))
      love.event.quit()
    end
  end
end
LUA

echo "== ours (bench_tilemap) =="
"$bench" --benchmark_counters_tabular=true 2>&1 | grep -E "BM_Tilemap|fps" || true
echo "== LÖVE (Xvfb) =="
xvfb-run -a -s "-screen 0 800x600x24" love "$work" 2>/dev/null | grep "love " || echo "love tile map: no result"
