#!/usr/bin/env bash
# particles_vs_love.sh - the particle stress scene in our runner (bench_particles) and the same
# scene with LÖVE's ParticleSystem (headless under Xvfb, vsync off): N live particles of one kind
# (64 x 64 disk, random direction and speed, gravity, three colours and alphas over the life,
# growing and spinning) updated and drawn every frame, at 10k, 50k and 100k. Prints frames per
# second side by side.
# Usage: bench/particles_vs_love.sh [path to bench_particles]
set -euo pipefail
BENCH_PROGRAM_PATH="${1:-}" source "$(dirname "$0")/love_common.sh" bench_particles

# Speeds and accelerations are per second at 60 frames per second of the scene's per-frame values
# (0.5..2 pixels, gravity 0.01 pixels per frame squared).
cat > "$work/main.lua" <<'LUA'
local count = tonumber(os.getenv("PARTICLES") or "10000")
local ps
local warm, frames, measured = 3, 0, 0
function love.load()
  local data = love.image.newImageData(64, 64)
  data:mapPixel(function(x, y)
    local dx, dy = (x + 0.5) / 32 - 1, (y + 0.5) / 32 - 1
    local r = math.sqrt(dx * dx + dy * dy)
    local a = math.max(0, math.min(1, (0.95 - r) * 32))
    return 1, 1, 1, a
  end)
  local image = love.graphics.newImage(data)
  math.randomseed(12345)
  ps = love.graphics.newParticleSystem(image, count)
  ps:setParticleLifetime(1000000)
  ps:setEmissionArea("uniform", 400, 300)
  ps:setPosition(400, 300)
  ps:setSpeed(30, 120)
  ps:setDirection(0)
  ps:setSpread(2 * math.pi)
  ps:setLinearAcceleration(0, 36, 0, 36)
  ps:setColors(0.94, 0.75, 0.25, 1, 0.25, 0.75, 0.94, 0.8, 0.94, 0.25, 0.25, 0.2)
  ps:setSizes(0.1, 0.2)
  ps:setSizeVariation(1)
  ps:setSpin(1, 1)
  ps:setRotation(0, 2 * math.pi)
  ps:emit(count)
end
function love.update(dt)
  ps:update(1 / 60)
end
local start
function love.draw()
  love.graphics.clear(0.125, 0.125, 0.125)
  love.graphics.draw(ps)
  frames = frames + 1
  if frames == warm then start = love.timer.getTime() end
  if frames > warm then
    measured = love.timer.getTime() - start
    if measured >= 2.0 then
      print(string.format("love %d particles: %.1f fps (%d live)", count, (frames - warm) / measured, ps:getCount()))
      love.event.quit()
    end
  end
end
LUA

echo "== ours (bench_particles) =="
"$bench" --benchmark_counters_tabular=true --benchmark_filter=BM_ParticlesUpdateDraw 2>&1 | grep -E "BM_Particles|fps" || true
echo "== LÖVE (Xvfb) =="
for n in 10000 50000 100000; do
  PARTICLES=$n xvfb-run -a -s "-screen 0 800x600x24" love "$work" 2>/dev/null | grep "love " || echo "love $n particles: no result"
done
