-- Helpers of the sample scripts, loaded through the host's module loader as "sample.util".

local util = {}

-- Prefixes a line with the game time the timers run on.
local elapsed = 0
function util.Advance(seconds)
  elapsed = elapsed + seconds
end

function util.Stamp(text)
  return string.format("[%.2f s] %s", elapsed, text)
end

return util
