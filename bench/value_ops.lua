-- value_ops.lua - the yardstick twins of the value benchmarks: 32,000 appends to one table,
-- concatenation of two short strings, and the addition of two numbers. Prints "name ns" lines.
local clock = os.clock

local function time(name, n, body)
  local start = clock()
  body(n)
  local ns = (clock() - start) * 1e9 / n
  print(string.format("%s %.3f", name, ns))
end

time("append32000_ms", 200, function(n)
  for _ = 1, n do
    local t = {}
    for i = 1, 32000 do t[i] = 1 end
  end
end)

time("concat", 5000000, function(n)
  local a, b, r = "player_name_", "suffix"
  for _ = 1, n do r = a .. b end
  return r
end)

time("add", 50000000, function(n)
  local a, b, r = 1.25, 2.5, 0
  for _ = 1, n do r = a + b end
  return r
end)
