-- The sample's own switches. A copy of this file under <persistent data>/patch/Lua/sample/ wins
-- over the shipped one, so a build can be told to start elsewhere without changing the app.

return {
  -- What the sample opens at start: "host" shows the host screen, whose buttons open the games
  -- (sample/host_screen.lua); "Solitaire" shows the Klondike board and deals a game at once;
  -- "Tresk" hides the host and opens Tresk's menu scene "HomeScene" (its "Back" returns to the
  -- host); "none" leaves the host's scene as it is.
  open_game = "host",
  -- A pop-up of the Solitaire HUD shown a moment after the deal ("PopSetting", "PopStatistics",
  -- "PopAudioSetting", "HowToPlayGuide", ...), for looking at it headless with open_game = "Solitaire"; "none" shows none.
  open_popup = "none",
}
