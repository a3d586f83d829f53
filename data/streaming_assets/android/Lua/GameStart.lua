-- The entry module of the sample content. The host requires it once the three icon atlases have
-- been handled; the global table GameStart receives the pause, resume and focus calls. GameStart
-- is already the table of the host's entry class (GameStart.Instance, GameStart.m_AsyncThreadTask,
-- GameStart.m_MainThreadTask): the four functions are added to it, not to a new table, which
-- would hide those from every script.

local util = require("sample.util")

local started = os.clock()

function GameStart:OnApplicationPause()
  print("GameStart: the app was paused")
end

function GameStart:OnApplicationResume()
  print("GameStart: the app was resumed")
end

function GameStart:OnApplicationFocusIn()
  print("GameStart: the app gained focus")
end

function GameStart:OnApplicationFocusOut()
  print("GameStart: the app lost focus")
end

print("GameStart: scripts loaded (" .. _VERSION .. ")")

-- A small utility: the device's MD5 digests.
print("GameStart: MD5 of 'hello' is " .. Utils.GetStringMD5("hello") .. " / " .. Utils.GetMD5("hello"))
print("GameStart: device id " .. Utils.GetDeviceID())

-- Remote values, with their built-in defaults until a fetch brings others.
local config = RemoteConfigInfo.Instance
if config ~= nil then
  print("GameStart: remote value OnlineWinReward = " .. tostring(config:GetOnlineWinReward()))
  print("GameStart: remote value DailyRewardCount = " .. tostring(config:GetDailyRewardCount()))
end

-- Timers run in scaled game time on the fixed step.
local timers = TimerManager.Instance
local ticks = 0
timers:StartTimer(0.5, 0.5, 3, function()
  print("GameStart: timer finished after " .. ticks .. " updates")
end, function(step)
  ticks = ticks + 1
  util.Advance(step)
  print(util.Stamp("GameStart: timer update " .. ticks .. " (+" .. step .. " s)"))
end)

print(util.Stamp("GameStart: setup took " .. string.format("%.3f", os.clock() - started) .. " s of processor time"))

-- The host screen (sample/host_screen.lua): the app's name and a button for each game.
if require("sample.settings").open_game == "host" then
  require("sample.host_screen").Start()
end

-- Opening a game, as the sample's settings ask (sample/settings.lua).
local settings = require("sample.settings")
if settings.open_game == "Solitaire" then
  local game = GameObject.Find("Solitaire")
  if game == nil then
    print("GameStart: the scene has no Solitaire object; nothing was opened")
  else
    game.transform.localScale = {1, 1, 1}
    local host = GameObject.Find("Corvane")
    if host ~= nil then host.transform.localScale = {0, 0, 0} end
    -- A frame later the board has its cards; then a game starts.
    timers:StartTimer(0.05, function()
      UIManager.StartNewGame()
      print("GameStart: Solitaire opened, a game is dealt")
      if settings.open_popup ~= nil and settings.open_popup ~= "none" then
        timers:StartTimer(2.0, function() UIManager.ShowPopup(settings.open_popup) end)
      end
    end)
  end
end
if settings.open_game == "Tresk" then
  -- The host is hidden, kept across the load so that Tresk's way back finds it, and Tresk's menu
  -- scene replaces the host's scene at the end of this frame.
  local host = GameObject.Find("Corvane")
  if host ~= nil then
    host.transform.localScale = {0, 0, 0}
    GameObject.DontDestroyOnLoad(host)
  end
  Utils.SetScreenType(1)  -- Tresk is played in landscape
  SceneManager.LoadScene("HomeScene")
  print("GameStart: Tresk opened")
end
