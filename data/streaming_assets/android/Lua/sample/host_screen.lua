-- The sample's host screen: the app's name and a button for each game, made from the prefab
-- "HostScreen" (data/resources/HostScreen.prefab) under the main scene's "ThirdCanvas". Its
-- buttons are reached through the prefab's UIPanel binding and receive clicks through
-- UIEventTrigger.
--
-- Solitaire opens as the sample always opened it ("Solitaire" at scale 1, "Corvane" at scale 0,
-- then a deal); it leaves by scaling "Corvane" back to 1 and "Solitaire" to 0, and the screen comes
-- back. Tresk opens by loading "HomeScene"; its way back loads scene 1 again, and the screen is
-- made anew in the new main scene. A watch every few frames notices both. It counts frames, not
-- game time: Solitaire's settings menu stops game time while it is open, and its "Exit game"
-- leaves the game with the menu still open, so a watch on the game's timers would never run.

local M = {}

local WATCH_FRAMES = 3 -- frames between two looks at the scene
local HOST_MUSIC = "Assets/ResourcesAb/Music/music_bgm.mp3"

local screen = nil   -- the host screen object, nil before it is made
local ui = nil       -- the panel's bound table (BtnSolitaire, BtnTresk, TxtTitle)
local open = nil     -- the game open now: nil, "Solitaire" or "Tresk"
local watching = false
local failed_on = nil -- the ThirdCanvas on which the screen could not be made: not tried again
local music_started = false

local function ScaleX(go)
  local ok, s = pcall(function() return go.transform.localScale end)
  if not ok or s == nil then return nil end
  local x = nil
  pcall(function() x = s.x end)
  if x == nil then pcall(function() x = s[1] end) end
  return x
end

local function SetScale(name, v)
  local go = GameObject.Find(name)
  if go ~= nil then go.transform.localScale = {v, v, v} end
  return go
end

local function Make()
  local canvas = GameObject.Find("ThirdCanvas")
  if canvas == nil then
    print("HostScreen: the scene has no ThirdCanvas; the host screen is not shown")
    return false
  end
  local prefab = Resources.Load("HostScreen")
  if IsNull(prefab) then
    failed_on = canvas
    print("HostScreen: the prefab HostScreen is missing from the resources or cannot be read; the host " ..
      "screen is not shown until the main scene is loaded again")
    return false
  end
  screen = GameObject.Instantiate(prefab, canvas.transform)
  screen.name = "HostScreen"
  -- Below any dialog made later on the same canvas.
  screen.transform:SetAsFirstSibling()
  ui = {}
  screen:GetComponent(UIPanel):BindLua(ui)
  UIEventTrigger.Get(ui.BtnSolitaire).onClick = function() M.OpenSolitaire() end
  UIEventTrigger.Get(ui.BtnTresk).onClick = function() M.OpenTresk() end
  return true
end

-- The host music, when the screen first shows, as Tresk's way back plays it: through the audio
-- service, if the music switch is on (PlayMusic does not restart a track that plays). The service
-- plays music on the first active audio source of the loaded scenes and keeps that source's root
-- across scene loads (StopMusic looks it up too): a root object of the host's own, "HostMusic",
-- made the scene's first root, holds that source, so that the music neither takes Solitaire's
-- sound source nor keeps its canvas (or the host's) across Tresk's scene loads.
local function StartMusic()
  if music_started then return end
  music_started = true
  local holder = GameObject("HostMusic")
  holder.transform:SetAsFirstSibling()
  holder:AddComponent(AudioSource).playOnAwake = false
  if LuaAudioPlayer.GetMusicEnableState() then
    LuaAudioPlayer.PlayMusic(HOST_MUSIC)
  else
    LuaAudioPlayer.StopMusic()
  end
end

function M.Show()
  if IsNull(screen) and not Make() then return end
  SetScale("Solitaire", 0)
  SetScale("Corvane", 1)
  screen:SetActive(true)
  open = nil
  StartMusic()
  print("HostScreen: shown")
end

function M.Hide()
  if not IsNull(screen) then screen:SetActive(false) end
end

function M.OpenSolitaire()
  local game = GameObject.Find("Solitaire")
  if game == nil then
    print("HostScreen: the scene has no Solitaire object; nothing was opened")
    return
  end
  M.Hide()
  open = "Solitaire"
  game.transform.localScale = {1, 1, 1}
  SetScale("Corvane", 0)
  -- A frame later the board has its cards; then a game starts.
  TimerManager.Instance:StartTimer(0.05, function()
    UIManager.StartNewGame()
    print("HostScreen: Solitaire opened, a game is dealt")
  end)
end

function M.OpenTresk()
  M.Hide()
  open = "Tresk"
  Utils.SetScreenType(1)  -- Tresk is played in landscape; its way back turns the screen back
  SceneManager.LoadScene("HomeScene")
  print("HostScreen: Tresk opened")
end

-- One look at the scene: the host screen comes back when the open game has left.
local function Watch()
  if open == "Solitaire" then
    local corvane = GameObject.Find("Corvane")
    local game = GameObject.Find("Solitaire")
    if corvane ~= nil and game ~= nil and ScaleX(game) == 0 and ScaleX(corvane) ~= 0 then
      -- Left through the settings menu's "Exit game", which leaves the menu open and game time
      -- stopped: the menu is closed, so that time runs again (the host's buttons wait for it).
      local menu = GameObject.Find("PopSetting")
      if menu ~= nil then menu:SetActive(false) end
      M.Show()
    end
  elseif IsNull(screen) then
    -- The main scene was loaded again (Tresk's way back): make the screen in it. Where it could
    -- not be made (a damaged prefab), it is tried again only in a newly loaded main scene.
    local canvas = GameObject.Find("ThirdCanvas")
    if canvas ~= nil and (IsNull(failed_on) or canvas ~= failed_on) then M.Show() end
  end
end

-- Looks at the scene every WATCH_FRAMES frames, from a main-thread task queue of its own (run
-- once a frame, whatever the time scale, and kept across scene loads): each look queues the
-- next before it looks.
local function WatchEveryFewFrames()
  local holder = GameObject("HostScreenWatch")
  GameObject.DontDestroyOnLoad(holder)
  local tasks = holder:AddComponent(MainThreadTask)
  local frames = 0
  local function step()
    if IsNull(tasks) then return end
    tasks:RunOnMainThread(step)
    frames = frames + 1
    if frames >= WATCH_FRAMES then
      frames = 0
      Watch()
    end
  end
  tasks:RunOnMainThread(step)
end

function M.Start()
  M.Show()
  if not watching then
    watching = true
    WatchEveryFewFrames()
  end
end

return M
