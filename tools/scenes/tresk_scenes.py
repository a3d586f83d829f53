#!/usr/bin/env python3
# Writes the Tresk scenes data/scenes/GameScene.json and HomeScene.json: the table's layout is kept
# here as code. Run from the repository folder: python3 tools/scenes/tresk_scenes.py data/scenes
import json, sys
WIDGETS = True  # buttons, toggles and the event system (the UI widget layer)
out_dir = sys.argv[1]
nid = [0]
def new_id():
    nid[0] += 1
    return nid[0]

def rect(anchor_min=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5), pos=(0, 0), size=(100, 100)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor_min), "anchorMax": list(anchor_max or anchor_min),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}}

def obj(name, comps=(), children=(), active=True, rt=None, oid=None, scale=None, rotation=None):
    o = {"id": oid or new_id(), "name": name}
    if not active: o["active"] = False
    if scale is not None: o["scale"] = list(scale)
    if rotation is not None: o["rotation"] = list(rotation)
    cs = [rt or rect()] + [c for c in comps if c]
    o["components"] = cs
    if children: o["children"] = list(children)
    return o

def comp(type_, fields=None, cid=None, enabled=True):
    c = {"type": type_}
    if cid: c["id"] = cid
    if not enabled: c["enabled"] = False
    if fields: c["fields"] = fields
    return c

def ref(i): return {"ref": i}
def asset(path, type_): return {"asset": path, "type": type_}

def image(color="#FFFFFF", sprite=None, raycast=True, extra=None):
    f = {"color": color, "raycastTarget": raycast}
    if sprite: f["sprite"] = asset(sprite, "Sprite")
    if extra: f.update(extra)
    return comp("UI.Image", f)

def text(s, size=28, color="#FFFFFF", align="MiddleCenter", style="Normal", cid=None):
    return comp("UI.Text", {"text": s, "fontSize": size, "color": color, "alignment": align, "fontStyle": style,
                            "raycastTarget": False, "horizontalOverflow": "Overflow", "verticalOverflow": "Overflow"}, cid=cid)

def button(listeners, cid=None, interactable=True):
    if not WIDGETS: return None
    return comp("UI.Button", {"onClick": listeners, "interactable": interactable}, cid=cid)

GPM = new_id()        # the GamePlayManager component
GSC = new_id()        # the GameScene component (menu and exit popups)
GM_OBJ = new_id()

objects = []

# ---- GameManager ----
objects.append({"id": GM_OBJ, "name": "GameManager", "components": [
    comp("AudioSource", {"playOnAwake": False}),
    comp("tresk.GameManager", {"buttonClip": asset("Sounds/Tresk/button", "AudioClip")})]})

def particle(name, pos, color, count_life=0.8, speed=260, size=14, active=True, cid=None):
    return obj(name, [comp("ParticleSystem", {"main": {"duration": 1, "looping": False, "playOnAwake": False,
        "startLifetime": count_life, "startSpeed": speed, "startSize": size, "startColor": color,
        "gravityModifier": 0, "rateOverTime": 0, "maxParticles": 200}}, cid=cid),
        comp("ParticleSystemRenderer")], rt=rect(pos=pos, size=(10, 10)), active=active)

# ---- the card template ----
L1, L2, L3, CARD = new_id(), new_id(), new_id(), new_id()
card_template = obj("CardTemplate", [image(sprite="Cards/BlankCard"),
    comp("tresk.Card", {"_isOpen": False, "label1": ref(L1), "label2": ref(L2), "label3": ref(L3), "moveSpeed": 0.3})],
    children=[
        obj("Label1", [text("", 26, style="Bold", cid=L1)], rt=rect((0.1875, 0.85), pos=(0, 0), size=(40, 36))),
        obj("Label2", [text("", 60, style="Bold", cid=L2)], rt=rect((0.5, 0.5), pos=(0, 0), size=(80, 70))),
        obj("Label3", [text("", 26, style="Bold", cid=L3)], rt=rect((0.8125, 0.15), pos=(0, 0), size=(40, 36))),
    ], active=False, rt=rect(size=(110, 165)), oid=CARD)

# ---- seats ----
SEAT_COMP = [new_id() for _ in range(4)]
seat_layout = [
    # seat position, hand size, avatar offset, name offset, message offset, maxSpace
    dict(pos=(0, -395), hand=(980, 175), avatar=(-600, 10), bar=(-600, -56), name=(-600, -88), msg=(0, 150), space=95),
    dict(pos=(-745, 30), hand=(300, 175), avatar=(0, 215), bar=(0, 149), name=(0, 120), msg=(0, 0), space=40),
    dict(pos=(0, 395), hand=(620, 175), avatar=(-430, 10), bar=(-430, -56), name=(-430, -88), msg=(0, -150), space=60),
    dict(pos=(745, 30), hand=(300, 175), avatar=(0, 215), bar=(0, 149), name=(0, 120), msg=(0, 0), space=40),
]
default_names = ["You", "West", "North", "East"]
seats = []
for i, L in enumerate(seat_layout):
    bg, panel, av, nm, msg, stars, timer, fill = (new_id() for _ in range(8))
    hand_w, hand_h = L["hand"]
    seat = obj(f"Player{i}", [comp("tresk.Player", {
            "CardPanelBG": ref(bg), "cardsPanel": ref(panel), "playerName": default_names[i], "isUserPlayer": i == 0,
            "avatarImage": ref(av), "avatarName": ref(nm), "messageLbl": ref(msg), "starParticleSystem": ref(stars),
            "timerImage": ref(fill), "timerOjbect": ref(timer)}, cid=SEAT_COMP[i])],
        children=[
            obj("CardPanelBG", [image("#00000038", raycast=False)], rt=rect(size=(hand_w + 30, hand_h + 24)), oid=bg, active=False),
            obj("Timer", [image("#00000080", raycast=False)], children=[
                obj("TimerFill", [image("#FFD54A", raycast=False, extra={"type": "Filled", "fillMethod": "Horizontal",
                    "fillOrigin": 0, "fillAmount": 0})], rt=rect((0, 0), (1, 1), size=(-4, -4)), oid=fill)],
                rt=rect(pos=L["bar"], size=(124, 14)), oid=timer, active=False),
            obj("Avatar", [image("#FFFFFF", raycast=False)], rt=rect(pos=L["avatar"], size=(112, 112)), oid=av),
            obj("Name", [text(default_names[i], 28, cid=nm), comp("EllipsisText", {"lengthLimit": 15})],
                rt=rect(pos=L["name"], size=(220, 40))),
            obj("CardsPanel", [comp("tresk.PlayerCards", {"maxSpace": L["space"], "cardSize": [110, 165]})],
                rt=rect(size=L["hand"]), oid=panel),
            obj("Message", [text("", 44, "#FFE066", style="Bold", cid=msg),
                            comp("Animator", {"controller": asset("Tresk/Anim/seat_message", "AnimatorController")})],
                rt=rect(pos=L["msg"], size=(360, 60)), scale=(0, 0, 1)),
            particle("Stars", L["avatar"], [1, 0.85, 0.2, 1], active=False, cid=stars),
        ], rt=rect(pos=L["pos"], size=(hand_w, hand_h)), active=False)
    seats.append(seat)

# ---- table middle ----
DECK, DECKBTN, ARROW, WASTE, TRESK, MENU, EFFECT, WILD = (new_id() for _ in range(8))
deck = obj("Deck", [], rt=rect(pos=(-150, 30), size=(110, 165)), oid=DECK)
deck_button = obj("DeckButton", [image(sprite="Cards/BlankCard"),
                                 button([{"target": ref(GPM), "method": "OnDeckClick"}])],
                  children=[obj("DeckShadow", [image("#00000000", raycast=False)], rt=rect(size=(110, 165)))],
                  rt=rect(pos=(-150, 30), size=(110, 165)), oid=DECKBTN, active=False)
arrow = obj("Arrow", [text("DRAW\n\u25bc", 30, "#FFE066", style="Bold")], rt=rect(pos=(-150, 160), size=(140, 80)),
            oid=ARROW, active=False)
waste = obj("WastePile", [image(sprite="UI/PileSlot", raycast=False, color="#FFFFFF")],
            rt=rect(pos=(120, 30), size=(200, 270)), oid=WASTE, active=False)
tresk_btn = obj("TreskButton", [image("#FF6F5E", sprite="UI/ButtonGrey"),
                                button([{"target": ref(GPM), "method": "OnTreskClick"}], interactable=False)],
                children=[obj("Label", [text("TRESK!", 36, style="Bold")], rt=rect(size=(240, 84)))],
                rt=rect(pos=(560, -300), size=(240, 84)), oid=TRESK, active=False)
menu_btn = obj("MenuButton", [image(sprite="UI/Button"), button([{"target": ref(GSC), "method": "ShowMenu"}])],
               children=[obj("Label", [text("Menu", 30, style="Bold")], rt=rect(size=(180, 70)))],
               rt=rect((0, 1), pivot=(0, 1), pos=(30, -30), size=(180, 70)), oid=MENU, active=False)
effect = obj("CardEffect", [comp("Animator", {"controller": asset("Tresk/Anim/card_effect", "AnimatorController")}, cid=EFFECT)],
             children=[
                 obj("Arrows", [text("\u21bb", 260, "#FFFFFF80")], rt=rect(size=(300, 300)), active=False),
                 obj("Burst", [text("\u2605", 260, "#FFE06690")], rt=rect(size=(300, 300)), active=False)],
             rt=rect(pos=(0, 30), size=(300, 300)))
wild = particle("WildParticle", (120, 30), [1, 1, 1, 1], speed=420, size=18, cid=WILD)

# ---- popups ----
def popup(name, panel_children, panel_size=(640, 420), active=True, close_on_esc=True, title=None, cid=None):
    mask, panel = new_id(), new_id()
    kids = []
    if title:
        kids.append(obj("Title", [text(title, 38, "#FFFFFF", style="Bold")], rt=rect(pos=(0, panel_size[1] / 2 - 40), size=(panel_size[0], 60))))
    kids += panel_children
    return obj(name, [comp("tresk.Popup", {"isOpen": False, "closeOnEsc": close_on_esc, "maskImage": ref(mask),
                                           "popupRect": ref(panel), "time": 0.25}, cid=cid)],
               children=[obj("Mask", [image("#000000A0")], rt=rect((0, 0), (1, 1), size=(0, 0)), oid=mask, active=False),
                         obj("Panel", [image(sprite="UI/Panel")], children=kids, rt=rect(size=panel_size),
                             oid=panel, scale=(0, 0, 1))],
               rt=rect((0, 0), (1, 1), size=(0, 0)), active=active)

COLOR_POPUP, PLAYER_POPUP, NONET_POPUP = new_id(), new_id(), new_id()
colour_buttons = []
for k, (nm, col) in enumerate([("Red", "#DA4241"), ("Yellow", "#F2D84D"), ("Green", "#4FAE95"), ("Blue", "#3C88C6")]):
    x = -210 + k * 140
    colour_buttons.append(obj(nm, [image("#FFFFFF", sprite="Cards/Number_%d" % (k + 1)),
                                   button([{"target": ref(GPM), "method": "OnColorSelect", "int": k + 1}])],
                              rt=rect(pos=(x, -30), size=(110, 165))))
color_popup = popup("ColorChoose", colour_buttons, title="Choose a colour", close_on_esc=False, cid=COLOR_POPUP)

player_kids = []
if WIDGETS:
    group = new_id()
    toggles = []
    for k, n in enumerate(["2", "3", "4"]):
        check = new_id()
        toggles.append(obj(n, [image(sprite="UI/ToggleOff"), comp("UI.Toggle", {"isOn": n == "4", "group": ref(group), "graphic": ref(check)})],
                           children=[obj("Checkmark", [image(sprite="UI/ToggleOn", raycast=False)], rt=rect(size=(100, 56)), oid=check),
                                     obj("Label", [text(n + " players", 28, "#3A3A3A")], rt=rect(pos=(0, -50), size=(160, 40)))],
                           rt=rect(pos=(-180 + 180 * k, 20), size=(100, 56))))
    player_kids.append(obj("Toggles", [comp("UI.ToggleGroup", {"allowSwitchOff": False}, cid=group)], children=toggles,
                           rt=rect(size=(600, 120))))
    player_kids.append(obj("Confirm", [image(sprite="UI/Button"),
                                       button([{"target": ref(GPM), "method": "OnPlayerSelect", "object": ref(group)}])],
                           children=[obj("Label", [text("Play", 32, style="Bold")], rt=rect(size=(240, 84)))],
                           rt=rect(pos=(0, -140), size=(240, 84))))
player_popup = popup("PlayerChoose", player_kids, title="How many players?", close_on_esc=False, cid=PLAYER_POPUP)
nonet_popup = popup("NoNetwork", [obj("Message", [text("No connection.\nThe game waits for the network.", 30, "#3A3A3A")],
                                      rt=rect(size=(560, 200)))], title="Offline", close_on_esc=False, cid=NONET_POPUP)
LOADING, BLOCKER = new_id(), new_id()
loading = obj("LoadingView", [image("#000000C0")], children=[obj("Label", [text("Finding players...", 44)], rt=rect(size=(800, 80)))],
              rt=rect((0, 0), (1, 1), size=(0, 0)), oid=LOADING, active=False)
blocker = obj("RayCastBlocker", [image("#00000000")], rt=rect((0, 0), (1, 1), size=(0, 0)), oid=BLOCKER, active=False)

# Labels: white on the green button, dark on the light grey one.
def label_color(sprite): return "#2E2E34" if sprite == "UI/ButtonGrey" else "#FFFFFF"

def wide_button(name, label, listeners, pos, sprite="UI/Button", size=(260, 84)):
    return obj(name, [image(sprite=sprite), button(listeners)],
               children=[obj("Label", [text(label, 30, label_color(sprite), style="Bold")], rt=rect(size=size))],
               rt=rect(pos=pos, size=size))

MENU_POPUP, EXIT_POPUP, SFX_TOGGLE = new_id(), new_id(), new_id()
sfx_check = new_id()
menu_popup = popup("MenuPopup", [
    obj("Sound", [image(sprite="UI/ToggleOff"), comp("UI.Toggle", {"isOn": True, "graphic": ref(sfx_check)}, cid=SFX_TOGGLE)],
        children=[obj("Checkmark", [image(sprite="UI/ToggleOn", raycast=False)], rt=rect(size=(100, 56)), oid=sfx_check),
                  obj("Label", [text("Sound", 28, "#3A3A3A")], rt=rect(pos=(-130, 0), size=(140, 40)))],
        rt=rect(pos=(60, 60), size=(100, 56))),
    wide_button("Resume", "Resume", [{"target": ref(GSC), "method": "HideMenu"}], (-140, -100)),
    wide_button("Home", "Home", [{"target": ref(GSC), "method": "CloseGame"}], (140, -100), sprite="UI/ButtonGrey"),
], title="Menu", cid=MENU_POPUP)
exit_popup = popup("ExitPopup", [
    obj("Message", [text("Leave this game?\nIts gold is lost.", 30, "#3A3A3A")], rt=rect(pos=(0, 40), size=(560, 120))),
    wide_button("Yes", "Leave", [{"target": ref(GSC), "method": "CloseGame"}], (-140, -110), sprite="UI/ButtonGrey"),
    wide_button("No", "Stay", [{"target": ref(GSC), "method": "HideExit"}], (140, -110)),
], title="Exit", cid=EXIT_POPUP)

# ---- game over ----
GAMEOVER, GO_STARS = new_id(), new_id()
rows = []
row_ids = []
for k in range(4):
    rid = new_id()
    row_ids.append(rid)
    rows.append(obj(f"Row{k}", [image("#00000018", raycast=False)], children=[
        obj("Place", [text(str(k + 1), 34, "#3A3A3A", style="Bold")], rt=rect(pos=(-230, 0), size=(60, 60))),
        obj("AvatarImage", [comp("Example2_2.CircleImage", {"color": "#FFFFFF", "raycastTarget": False, "segementCount": 60})],
            rt=rect(pos=(-150, 0), size=(64, 64))),
        obj("Name", [text("", 30, "#3A3A3A", align="MiddleLeft")], rt=rect(pos=(40, 0), size=(300, 50))),
    ], rt=rect(pos=(0, 90 - 78 * k), size=(560, 70)), oid=rid, active=False))
game_over = obj("GameOver", [comp("Animator", {"controller": asset("Tresk/Anim/game_over", "AnimatorController")}, enabled=False)],
                children=[
                    obj("Mask", [image("#000000A0")], rt=rect((0, 0), (1, 1), size=(0, 0))),
                    obj("Panel", [image(sprite="UI/Panel")], children=[
                        obj("Title", [text("", 40, "#FFFFFF", style="Bold")], rt=rect(pos=(0, 200), size=(600, 60))),
                        *rows,
                        obj("NewGame", [image(sprite="UI/Button"), button([{"target": ref(GSC), "method": "NewGame"}])],
                            children=[obj("Label", [text("New game", 30, style="Bold")], rt=rect(size=(240, 84)))],
                            rt=rect(pos=(-140, -235), size=(240, 84))),
                        obj("Home", [image(sprite="UI/ButtonGrey"), button([{"target": ref(GSC), "method": "CloseGame"}])],
                            children=[obj("Label", [text("Home", 30, label_color("UI/ButtonGrey"), style="Bold")],
                                          rt=rect(size=(240, 84)))],
                            rt=rect(pos=(140, -235), size=(240, 84))),
                    ], rt=rect(size=(700, 560))),
                    particle("Stars", (0, 240), [1, 0.85, 0.2, 1], speed=500, size=20, active=False, cid=GO_STARS),
                ], rt=rect((0, 0), (1, 1), size=(0, 0)), oid=GAMEOVER, active=False)

# ---- toast ----
TOAST_BG, TOAST_MSG = new_id(), new_id()
toast = obj("Toast", [comp("tresk.Toast", {"backgroundTransform": ref(TOAST_BG), "messageTransform": ref(TOAST_MSG)}),
                      comp("Animator", {"controller": asset("Tresk/Anim/toast", "AnimatorController")})],
            children=[obj("Background", [image("#000000C0", raycast=False)], children=[
                obj("Message", [text("", 32)], rt=rect(size=(600, 50)), oid=TOAST_MSG)],
                rt=rect(size=(400, 70)), oid=TOAST_BG)],
            rt=rect((0.5, 0), pivot=(0.5, 0), pos=(0, 250), size=(400, 70)))

gpm = comp("tresk.GamePlayManager", {
    "music_win_clip": asset("Sounds/Tresk/music_win", "AudioClip"),
    "music_loss_clip": asset("Sounds/Tresk/music_loss", "AudioClip"),
    "draw_card_clip": asset("Sounds/Tresk/draw_card", "AudioClip"),
    "throw_card_clip": asset("Sounds/Tresk/throw_card", "AudioClip"),
    "tresk_btn_clip": asset("Sounds/Tresk/tresk_btn", "AudioClip"),
    "choose_color_clip": asset("Sounds/Tresk/choose_color", "AudioClip"),
    "LeftRoomProbability": 10, "TreskProbability": 70, "LowercaseNameProbability": 30, "cardDealTime": 0.05,
    "_cardPrefab": ref(CARD), "cardDeckTransform": ref(DECK), "cardWastePile": ref(WASTE), "arrowObject": ref(ARROW),
    "treskBtn": ref(TRESK), "cardDeckBtn": ref(DECKBTN), "colorChoose": ref(COLOR_POPUP), "playerChoose": ref(PLAYER_POPUP),
    "noNetwork": ref(NONET_POPUP), "loadingView": ref(LOADING), "rayCastBlocker": ref(BLOCKER),
    "cardEffectAnimator": ref(EFFECT), "wildCardParticle": ref(WILD), "menuButton": ref(MENU),
    "players": [ref(s) for s in SEAT_COMP],
    "multiplayerNames": asset("Tresk/multiplayerNames", "TextAsset"),
    "computerProfiles": asset("Tresk/computerProfiles", "TextAsset"),
    "gameOverPopup": ref(GAMEOVER), "starParticle": ref(GO_STARS), "playerObject": [ref(r) for r in row_ids],
}, cid=GPM)

canvas = obj("Canvas", [comp("Canvas", {"renderMode": "ScreenSpaceOverlay"}), comp("UI.GraphicRaycaster") if WIDGETS else None,
                        comp("CanvasScaler", {"uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1920, 1080],
                                              "matchWidthOrHeight": 0.5})],
             children=[
                 obj("Background", [image("#1F5E3F", raycast=False)], rt=rect((0, 0), (1, 1), size=(0, 0))),
                 obj("Felt", [image("#2A7A52", raycast=False)], rt=rect(pos=(0, 30), size=(1180, 560))),
                 effect, waste, deck, deck_button, arrow, *seats, tresk_btn, menu_btn, wild,
                 color_popup, player_popup, nonet_popup, loading, blocker, game_over, menu_popup, exit_popup, toast, card_template,
             ], rt=rect(size=(1920, 1080)))

objects.append({"id": new_id(), "name": "GameScene", "components": [
    comp("tresk.GameScene", {"menuPopup": ref(MENU_POPUP), "exitPopup": ref(EXIT_POPUP), "menuSfxToggle": ref(SFX_TOGGLE)}, cid=GSC)]})
objects.append({"id": new_id(), "name": "GamePlayManager", "components": [gpm]})
objects.append(canvas)

if WIDGETS:
    objects.append({"id": new_id(), "name": "EventSystem", "components": [comp("UI.EventSystem"), comp("UI.StandaloneInputModule")]})

with open(f"{out_dir}/GameScene.json", "w") as f:
    json.dump({"version": 1, "objects": objects}, f, indent=1, ensure_ascii=False)
    f.write("\n")

# ---- the menu scene ----
nid[0] = 0
HOME = new_id()
A1, A2, NAME, GOLD, SOUND, SOUND_CHECK, SETTING, INPUT, INPUT_TEXT, HTOAST_BG, HTOAST_MSG = (new_id() for _ in range(11))
home_toast = obj("Toast", [comp("tresk.Toast", {"backgroundTransform": ref(HTOAST_BG), "messageTransform": ref(HTOAST_MSG)}),
                           comp("Animator", {"controller": asset("Tresk/Anim/toast", "AnimatorController")})],
                 children=[obj("Background", [image("#000000C0", raycast=False)], children=[
                     obj("Message", [text("", 32)], rt=rect(size=(600, 50)), oid=HTOAST_MSG)],
                     rt=rect(size=(400, 70)), oid=HTOAST_BG)],
                 rt=rect((0.5, 0), pivot=(0.5, 0), pos=(0, 120), size=(400, 70)))
profile = obj("Profile", [image("#00000040"), button([{"target": ref(HOME), "method": "ShowProfileChooser"}])], children=[
    obj("Avatar", [comp("UI.Image", {"color": "#FFFFFF", "raycastTarget": False}, cid=A1)],
        rt=rect(pos=(-110, 0), size=(120, 120))),
    obj("Name", [text("", 34, align="MiddleLeft", style="Bold", cid=NAME), comp("EllipsisText", {"lengthLimit": 15})],
        rt=rect(pos=(90, 20), size=(260, 50))),
    obj("Edit", [text("Tap to edit your profile", 22, "#FFFFFFB0", align="MiddleLeft")], rt=rect(pos=(90, -30), size=(260, 40))),
], rt=rect((0, 1), pivot=(0, 1), pos=(40, -40), size=(480, 150)))
gold = obj("Gold", [image("#00000040", raycast=False)], children=[
    obj("Coin", [image(sprite="UI/Coin", raycast=False)], rt=rect(pos=(-90, 0), size=(72, 72))),
    obj("Amount", [text("0", 40, "#FFE066", style="Bold", cid=GOLD)], rt=rect(pos=(40, 0), size=(200, 60))),
], rt=rect((1, 1), pivot=(1, 1), pos=(-40, -40), size=(320, 100)))
sound = obj("Sound", [image(sprite="UI/ToggleOff"), comp("UI.Toggle", {"isOn": True, "graphic": ref(SOUND_CHECK)}, cid=SOUND)],
            children=[obj("Checkmark", [image(sprite="UI/ToggleOn", raycast=False)], rt=rect(size=(100, 56)), oid=SOUND_CHECK),
                      obj("Label", [text("Sound", 28)], rt=rect(pos=(0, -50), size=(140, 40)))],
            rt=rect((1, 1), pivot=(1, 1), pos=(-420, -60), size=(100, 56)))
def menu_button(name, label, method, pos, sprite="UI/Button", size=(460, 110), size_font=40):
    return obj(name, [image(sprite=sprite), button([{"target": ref(HOME), "method": method}])],
               children=[obj("Label", [text(label, size_font, label_color(sprite), style="Bold")], rt=rect(size=size))],
               rt=rect(pos=pos, size=size))
setting = obj("AvatarSetting", [image("#000000A0")], children=[
    obj("Panel", [image(sprite="UI/Panel")], children=[
        obj("Title", [text("Your profile", 38, style="Bold")], rt=rect(pos=(0, 170), size=(600, 60))),
        obj("Avatar", [comp("UI.Image", {"color": "#FFFFFF", "raycastTarget": False}, cid=A2)], rt=rect(pos=(0, 60), size=(120, 120))),
        obj("NameInput", [image("#FFFFFF"), comp("UI.InputField", {"textComponent": ref(INPUT_TEXT), "characterLimit": 20}, cid=INPUT)],
            children=[obj("Text", [text("", 30, "#3A3A3A", cid=INPUT_TEXT)], rt=rect(size=(400, 60)))],
            rt=rect(pos=(0, -50), size=(420, 70))),
        menu_button("Continue", "Continue", "OnContine", (0, -160), size=(260, 84), size_font=30),
    ], rt=rect(size=(700, 460))),
], rt=rect((0, 0), (1, 1), size=(0, 0)), oid=SETTING, active=False)
home_canvas = obj("Canvas", [comp("Canvas", {"renderMode": "ScreenSpaceOverlay"}), comp("UI.GraphicRaycaster") if WIDGETS else None,
                             comp("CanvasScaler", {"uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1920, 1080],
                                                   "matchWidthOrHeight": 0.5})],
    children=[
        obj("Background", [image("#1F5E3F", raycast=False)], rt=rect((0, 0), (1, 1), size=(0, 0))),
        obj("Title", [text("Tresk", 140, style="Bold")], rt=rect(pos=(0, 220), size=(800, 180))),
        profile, gold, sound,
        menu_button("ComputerButton", "Play the computer", "OnComputerPlay", (0, 20)),
        menu_button("OnlineButton", "Play online", "OnMultiPlayerPlay", (0, -120)),
        obj("Cost", [text("A game costs 300 gold", 26, "#FFFFFFB0")], rt=rect(pos=(0, -210), size=(500, 40))),
        menu_button("BackButton", "Back", "BackToMain", (0, -380), sprite="UI/ButtonGrey", size=(260, 84), size_font=30),
        setting, home_toast,
    ], rt=rect(size=(1920, 1080)))
home_objects = [
    {"id": new_id(), "name": "GameManager", "components": [comp("AudioSource", {"playOnAwake": False}),
        comp("tresk.GameManager", {"buttonClip": asset("Sounds/Tresk/button", "AudioClip")})]},
    {"id": new_id(), "name": "HomeScene", "components": [comp("tresk.HomeScene", {
        "playerAvatar1": ref(A1), "playerAvatar2": ref(A2), "playerName": ref(NAME), "goldTxt": ref(GOLD),
        "soundToggle": ref(SOUND), "avatarSetting": ref(SETTING), "playerNameInput": ref(INPUT), "toggleList": []}, cid=HOME)]},
    home_canvas,
]
if WIDGETS:
    home_objects.append({"id": new_id(), "name": "EventSystem", "components": [comp("UI.EventSystem"), comp("UI.StandaloneInputModule")]})
home = {"version": 1, "objects": home_objects}
with open(f"{out_dir}/HomeScene.json", "w") as f:
    json.dump(home, f, indent=1, ensure_ascii=False)
    f.write("\n")
