/*
 * Holds the editing logic of InputField and the selection logic of Dropdown, and registers both.
 * Typed characters, Backspace and calls from code all converge on InputField::Set, which filters,
 * cuts, compares, stores, redraws and then notifies. Focus is a state apart from selection: a
 * click or submit turns it on, and Return, Escape or deselection ends it through one method that
 * reports the finished edit. Dropdown follows the same pattern with a clamped index in place of
 * the text, and in both Set methods the listeners run last, when state and display already agree.
 */
#include "engine/ui/input_field.h"

#include <algorithm>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/ui/detail/ui_state.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"

namespace engine::ui {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits tell them from ASCII and
// lead bytes.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Splits UTF-8 text into code points (a malformed byte stands alone).
std::vector<std::string> CodePoints(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    // The byte at i is taken whatever it is, so the loop advances on bad input too. At most three
    // continuation bytes join it: "é" (C3 A9) becomes one entry of two bytes.
    std::size_t n = 1;
    while (i + n < s.size() && IsContinuation(static_cast<unsigned char>(s[i + n])) && n < 4) ++n;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

bool IsDigit(const std::string& cp) { return cp.size() == 1 && cp[0] >= '0' && cp[0] <= '9'; }
bool IsAsciiLetter(const std::string& cp) {
  return cp.size() == 1 && ((cp[0] >= 'a' && cp[0] <= 'z') || (cp[0] >= 'A' && cp[0] <= 'Z'));
}
// Any multi-byte code point counts as a letter, without a Unicode table, so é passes and so does a
// non-ASCII symbol.
bool IsLetter(const std::string& cp) { return IsAsciiLetter(cp) || cp.size() > 1; }

}  // namespace

// Thins the text instead of rejecting it: DecimalNumber turns "a-1.2.3" into "-1.23". The minus
// test looks at what was kept so far, so a minus after dropped characters still counts as leading.
std::string InputField::Validate(ContentType type, const std::string& t) {
  std::string out;
  bool dot = false;
  for (const std::string& cp : CodePoints(t)) {
    bool keep = true;
    switch (type) {
      case ContentType::IntegerNumber: keep = IsDigit(cp) || (cp == "-" && out.empty()); break;
      case ContentType::DecimalNumber:
        keep = IsDigit(cp) || (cp == "-" && out.empty()) || (cp == "." && !dot);
        if (cp == "." && keep) dot = true;
        break;
      case ContentType::Pin: keep = IsDigit(cp); break;
      case ContentType::Alphanumeric: keep = IsDigit(cp) || IsAsciiLetter(cp); break;
      case ContentType::Name: keep = IsLetter(cp) || cp == " " || cp == "'" || cp == "-"; break;
      case ContentType::EmailAddress:
        keep = IsDigit(cp) || IsAsciiLetter(cp) || std::string_view("@._-+!#$%&'*/=?^`{|}~").find(cp) != std::string_view::npos;
        break;
      default: keep = cp != "\r" && cp != "\n"; break;  // one line
    }
    if (keep) out += cp;
  }
  return out;
}

void InputField::Set(std::string t, bool send) {
  // Filtering comes before the cut so that refused characters do not use up the limit: "1a23" as
  // IntegerNumber with limit 3 gives "123", not "12".
  t = Validate(contentType, t);
  if (characterLimit > 0) {
    auto cps = CodePoints(t);
    if (static_cast<int>(cps.size()) > characterLimit) {
      std::string cut;
      for (int i = 0; i < characterLimit; ++i) cut += cps[static_cast<std::size_t>(i)];
      t = std::move(cut);
    }
  }
  // The comparison uses the filtered text, so typing a refused character causes no redraw and no
  // event. It also stops the recursion when a listener sets the same text again.
  if (t == text) return;
  text = std::move(t);
  Show();
  if (send) onValueChanged.Invoke(text);
}

void InputField::SetCharacterLimit(int n) {
  characterLimit = std::max(0, n);
  Set(text, true);
}

void InputField::SetContentType(ContentType t) {
  contentType = t;
  Set(text, true);
  // Set returns early when the text survives unchanged, yet the display may still have to switch,
  // as from Standard to Password.
  Show();
}

void InputField::SetTextComponent(Text* t) {
  textComponent = t;
  Show();
}

void InputField::SetPlaceholder(Graphic* g) {
  placeholder = g;
  Show();
}

void InputField::Show() {
  if (Text* t = textComponent.Get()) {
    if (contentType == ContentType::Password || contentType == ContentType::Pin) {
      // One asterisk per code point, not per byte: "né" is three bytes and shows two.
      t->SetText(std::string(CodePoints(text).size(), '*'));
    } else {
      t->SetText(text);
    }
  }
  if (Graphic* p = placeholder.Get()) p->SetEnabled(text.empty());
}

void InputField::ActivateInputField() {
  if (!IsInteractable() || readOnly) return;
  focused_ = true;
  Select();
}

void InputField::DeactivateInputField() {
  // Return followed by a deselection reports the end once. The flag drops before the event, so a
  // listener that deactivates again returns here.
  if (!focused_) return;
  focused_ = false;
  ended_frame_ = Time::FrameCount();
  onEndEdit.Invoke(text);
}

void InputField::AppendText(const std::string& typed) {
  if (!focused_ || readOnly) return;
  SetText(text + typed);
}

void InputField::OnPointerClick(PointerEventData* d) {
  if (d && d->button != InputButton::Left) return;
  ActivateInputField();
}

void InputField::OnUpdateSelected(BaseEventData* d) {
  if (!focused_) return;
  // While focused the field takes the keys: the arrows do not move the selection away.
  if (d) d->Use();
  if (const std::string& typed = Input::InputString(); !typed.empty()) {
    // Line breaks and other control characters are not text here (Return ends the edit).
    std::string clean;
    for (char ch : typed) {
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and get
      // dropped as control characters.
      if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f) clean += ch;
    }
    if (!clean.empty()) AppendText(clean);
    // AppendText runs listeners, and one of them may have ended the edit, so the remaining keys
    // must not act.
    if (!focused_) return;
  }
  if (Input::GetKeyDown(KeyCode::Backspace) && !text.empty()) {
    // Removes a whole code point, which can be one typed in this same frame, since the typed text
    // was added first.
    auto cps = CodePoints(text);
    cps.pop_back();
    std::string shorter;
    for (const auto& cp : cps) shorter += cp;
    SetText(shorter);
  }
  // Both keys keep the text as edited; Escape does not restore the earlier one.
  if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::Escape)) DeactivateInputField();
}

void InputField::OnSubmit(BaseEventData*) {
  // The Return that ended the edit in this frame does not start another.
  if (!focused_ && ended_frame_ != Time::FrameCount()) ActivateInputField();
}

void InputField::OnDeselect(BaseEventData* d) {
  DeactivateInputField();
  Selectable::OnDeselect(d);
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  Show();
}

void InputField::OnDisable() {
  // Cleared directly, so disabling drops the focus without firing onEndEdit. Doing it before the
  // base call means a deselection during that call finds no edit to end.
  focused_ = false;
  Selectable::OnDisable();
}

// ---------------------------------------------------------------------------------------------
// Dropdown

void Dropdown::Set(int v, bool send) {
  // An empty list gives last = -1, and the value then rests at 0. With three options a request for
  // 7 becomes 2.
  const int last = static_cast<int>(options.size()) - 1;
  v = last < 0 ? 0 : std::clamp(v, 0, last);
  if (v == value) {
    // The index can stay the same while the option behind it is new, so the caption is refreshed
    // even without a change.
    RefreshShownValue();
    return;
  }
  value = v;
  RefreshShownValue();
  if (send) onValueChanged.Invoke(value);
}

void Dropdown::SetOptions(std::vector<std::string> o) {
  options = std::move(o);
  // Keeps the index, not the chosen text. With value 4 and a new list of two, the value drops to 1
  // and the event fires.
  Set(value, true);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& o) {
  options.insert(options.end(), o.begin(), o.end());
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options.clear();
  // Resets without an event, unlike a change made through SetValue.
  value = 0;
  RefreshShownValue();
}

void Dropdown::SetCaptionText(Text* t) {
  captionText = t;
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  Text* t = captionText.Get();
  if (!t) return;
  // Value 0 with no options is a normal state and gives a blank caption.
  const bool valid = value >= 0 && value < static_cast<int>(options.size());
  t->SetText(valid ? options[static_cast<std::size_t>(value)] : std::string());
}

}  // namespace engine::ui

using engine::ui::Dropdown;
using engine::ui::InputField;
using engine::ui::detail::SerializedProperty;

ENGINE_REGISTER_ENUM(engine::ui::ContentType, "UI.InputField.ContentType") {
  using C = engine::ui::ContentType;
  e.Value("Standard", C::Standard).Value("Autocorrected", C::Autocorrected).Value("IntegerNumber", C::IntegerNumber);
  e.Value("DecimalNumber", C::DecimalNumber).Value("Alphanumeric", C::Alphanumeric).Value("Name", C::Name);
  e.Value("EmailAddress", C::EmailAddress).Value("Password", C::Password).Value("Pin", C::Pin).Value("Custom", C::Custom);
}

ENGINE_REGISTER_CLASS(InputField, "UI.InputField") {
  c.Base<engine::ui::Selectable>().Factory();
  // Registered through the setters, so values assigned by name get the same filtering and redraw
  // as calls from code.
  SerializedProperty(c, "textComponent", &InputField::TextComponent, &InputField::SetTextComponent);
  SerializedProperty(c, "placeholder", &InputField::Placeholder, &InputField::SetPlaceholder);
  SerializedProperty(c, "contentType", &InputField::GetContentType, &InputField::SetContentType);
  SerializedProperty(c, "characterLimit", &InputField::CharacterLimit, &InputField::SetCharacterLimit);
  SerializedProperty(c, "readOnly", &InputField::ReadOnly, &InputField::SetReadOnly);
  SerializedProperty(c, "text", &InputField::GetText, &InputField::SetText);
  c.Field("onValueChanged", &InputField::onValueChanged);
  c.Field("onEndEdit", &InputField::onEndEdit);
  c.Property("isFocused", &InputField::IsFocused);
  c.Method("SetTextWithoutNotify", &InputField::SetTextWithoutNotify);
  c.Method("ActivateInputField", &InputField::ActivateInputField);
  c.Method("DeactivateInputField", &InputField::DeactivateInputField);
}

ENGINE_REGISTER_CLASS(Dropdown, "UI.Dropdown") {
  c.Base<engine::ui::Selectable>().Factory();
  SerializedProperty(c, "captionText", &Dropdown::CaptionText, &Dropdown::SetCaptionText);
  SerializedProperty(c, "options", &Dropdown::Options, &Dropdown::SetOptions);
  SerializedProperty(c, "value", &Dropdown::GetValue, &Dropdown::SetValue);
  c.Field("onValueChanged", &Dropdown::onValueChanged);
  c.Method("SetValueWithoutNotify", &Dropdown::SetValueWithoutNotify);
  c.Method("AddOptions", &Dropdown::AddOptions);
  c.Method("ClearOptions", &Dropdown::ClearOptions);
  c.Method("RefreshShownValue", &Dropdown::RefreshShownValue);
}
