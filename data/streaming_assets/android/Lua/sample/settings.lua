-- The sample's own switches. A copy of this file under <persistent data>/patch/Lua/sample/ wins
-- over the shipped one, so a build can be told to start elsewhere without changing the app.

return {
  -- The game the sample opens at start: "Solitaire" shows the Klondike board and deals a game;
  -- "Tresk" hides the host and opens Tresk's menu scene "HomeScene" (its "Back" returns to the
  -- host); "none" leaves the host's screen as it is.
  open_game = "Solitaire",
  -- A pop-up of the Solitaire HUD shown a moment after the deal ("PopSetting", "PopStatistics",
  -- ...), for looking at it headless; "none" shows none.
  open_popup = "none",
}
