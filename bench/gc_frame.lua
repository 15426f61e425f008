-- gc_frame.lua - the frame loop of bench/gc_frame.cpp for other script engines: a tree of live
-- objects (numbers, a link and an array of children each); every frame makes short-lived objects,
-- rewrites links of random nodes and replaces random leaves. Prints one line:
--   live frame_p50_ms frame_p99_ms frame_max_ms
-- Usage: lua gc_frame.lua LIVE WARMUP FRAMES [generational|incremental]
local live = tonumber(arg[1]) or 10000
local warmup = tonumber(arg[2]) or 60
local frames = tonumber(arg[3]) or 600
local mode = arg[4]
if mode == "generational" or mode == "incremental" then
  -- LuaJIT knows neither mode and answers 0; that is fine.
  pcall(collectgarbage, mode)
end

local FANOUT, TEMPORARIES, LINK_WRITES, LEAF_SWAPS = 4, 1000, 100, 10

-- MINSTD, as the C++ side (exact in doubles: products stay below 2^53).
local state = 1
local function below(n)
  state = (state * 48271) % 2147483647
  return state % n
end

local proto = { toString = 1, valueOf = 2 }
local mt = { __index = proto }
local function newNode(x, y) return setmetatable({ x = x, y = y }, mt) end

local floor = math.floor
local root = newNode(0, 0)
local nodes = { [0] = root }
for i = 1, live - 1 do
  local parent = nodes[floor((i - 1) / FANOUT)]
  local kids = parent.kids
  if not kids then kids = {}; parent.kids = kids end
  local n = newNode(i, -i)
  kids[(i - 1) % FANOUT + 1] = n
  nodes[i] = n
end
nodes = nil
local firstLeaf = floor((live - 2) / FANOUT) + 1

local path = {}
local function nodeAt(index)
  local depth = 0
  local i = index
  while i > 0 do
    depth = depth + 1
    path[depth] = (i - 1) % FANOUT
    i = floor((i - 1) / FANOUT)
  end
  local node = root
  while depth > 0 do
    node = node.kids[path[depth] + 1]
    depth = depth - 1
  end
  return node
end

local function frame(f)
  for i = 0, TEMPORARIES - 1 do
    local o = newNode(i, f)
    o.ref = nodeAt(below(live))
  end
  for i = 0, LINK_WRITES - 1 do
    local node = nodeAt(below(live))
    node.link = newNode(f, i)
  end
  for _ = 1, LEAF_SWAPS do
    local leaf = firstLeaf + below(live - firstLeaf)
    local parent = nodeAt(floor((leaf - 1) / FANOUT))
    parent.kids[(leaf - 1) % FANOUT + 1] = newNode(leaf, f)
  end
end

local clock = os.clock
local f = 0
for _ = 1, warmup do frame(f); f = f + 1 end
local times = {}
for k = 1, frames do
  local t0 = clock()
  frame(f)
  times[k] = (clock() - t0) * 1000
  f = f + 1
end
table.sort(times)
local function pct(p) return times[floor(p * (#times - 1) + 0.5) + 1] end
print(string.format("%d %.3f %.3f %.3f", live, pct(0.5), pct(0.99), times[#times]))
