#!/usr/bin/env bash
# text_vs_love.sh - the text stress scene in our runner (bench_text) and the same scene in LÖVE
# (headless under Xvfb, vsync off): 1,000 texts of 40 characters printed every frame with
# love.graphics.print, once with LÖVE's default font and once with DejaVu Sans Mono at the size
# bench_text rasterises it. Prints frames per second side by side.
# Usage: bench/text_vs_love.sh [path to bench_text]
set -euo pipefail
BENCH_PROGRAM_PATH="${1:-}" source "$(dirname "$0")/love_common.sh" bench_text

# The same 1,000 texts and positions as bench_text.
cat > "$work/main.lua" <<'LUA'
local texts, xs, ys = {}, {}, {}
local warm, frames, start = 3, 0, nil
local fontFile = os.getenv("FONT_FILE")
function love.load()
  if fontFile and fontFile ~= "" then
    local data = love.filesystem.newFileData(io.open(fontFile, "rb"):read("*a"), "font.ttf")
    -- 12 points at 96 dpi, as the runner sets its character size.
    love.graphics.setFont(love.graphics.newFont(data, 16))
  end
  for i = 0, 999 do
    local s = string.format("Score %06d lives %d level %02d time %02d:%02d", (i * 37) % 1000000, i % 10, i % 100,
                            i % 60, (i * 7) % 60)
    texts[i + 1] = (s .. string.rep(".", 40)):sub(1, 40)
    xs[i + 1] = (i * 53) % 500
    ys[i + 1] = (i * 29) % 580
  end
end
function love.draw()
  love.graphics.clear(0.125, 0.125, 0.125)
  for i = 1, 1000 do love.graphics.print(texts[i], xs[i], ys[i]) end
  frames = frames + 1
  if frames == warm then start = love.timer.getTime() end
  if frames > warm then
    local measured = love.timer.getTime() - start
    if measured >= 2.0 then
      print(string.format("love %s: %.1f fps", fontFile and "DejaVu Sans Mono" or "default font",
                          (frames - warm) / measured))
      love.event.quit()
    end
  end
end
LUA

echo "== ours (bench_text) =="
"$bench" --benchmark_counters_tabular=true 2>&1 | grep -E "BM_DrawText|fps" || true
echo "== LÖVE (Xvfb) =="
xvfb-run -a -s "-screen 0 800x600x24" love "$work" 2>/dev/null | grep "love " || echo "love default font: no result"
FONT_FILE=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf xvfb-run -a -s "-screen 0 800x600x24" love "$work" 2>/dev/null |
  grep "love " || echo "love DejaVu Sans Mono: no result"
