#pragma once
// InputField and Dropdown: thin widgets over a Text.
//
// InputField keeps `text` (validated by `contentType`, cut to `characterLimit` code points; 0: no
// limit) and shows it in its text component (Password and Pin as '*'), with the placeholder shown
// while the text is empty. A click focuses it; while focused (and selected), the frame's typed text
// (Input::InputString, from the platform; or AppendText), Backspace, Return (ends the edit) and
// Escape (ends it too) act on it, and the arrow keys do not move the selection. Every
// change of the text fires onValueChanged; the end of an edit fires onEndEdit.
//
// Dropdown keeps a list of option texts and a value (the index of the chosen one, clamped to the
// list); its caption shows the chosen option's text. Setting the value fires onValueChanged when it
// changed. A click does not open a list here: code and scripts choose.

#include <string>
#include <vector>

#include "engine/core/persistent_event.h"
#include "engine/ui/selectable.h"

namespace engine::ui {

class Text;

enum class ContentType {
  Standard = 0, Autocorrected = 1, IntegerNumber = 2, DecimalNumber = 3, Alphanumeric = 4, Name = 5,
  EmailAddress = 6, Password = 7, Pin = 8, Custom = 9
};

class InputField : public Selectable, public IPointerClickHandler, public IUpdateSelectedHandler, public ISubmitHandler {
 public:
  PersistentEvent<std::string> onValueChanged;
  PersistentEvent<std::string> onEndEdit;

  const std::string& GetText() const { return text; }
  void SetText(std::string t) { Set(std::move(t), true); }
  void SetTextWithoutNotify(std::string t) { Set(std::move(t), false); }
  int CharacterLimit() const { return characterLimit; }
  void SetCharacterLimit(int n);
  ContentType GetContentType() const { return contentType; }
  void SetContentType(ContentType t);
  Text* TextComponent() const { return textComponent.Get(); }
  void SetTextComponent(Text* t);
  Graphic* Placeholder() const { return placeholder.Get(); }
  void SetPlaceholder(Graphic* g);
  bool ReadOnly() const { return readOnly; }
  void SetReadOnly(bool v) { readOnly = v; }
  bool IsFocused() const { return focused_; }

  void ActivateInputField();
  void DeactivateInputField();
  // Typed text while focused: what the content type refuses is dropped, the limit cuts the rest.
  void AppendText(const std::string& typed);
  // What a content type keeps of a text.
  static std::string Validate(ContentType type, const std::string& text);

  void OnPointerClick(PointerEventData* eventData) override;
  void OnUpdateSelected(BaseEventData* eventData) override;
  void OnSubmit(BaseEventData* eventData) override;
  void OnDeselect(BaseEventData* eventData) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Set(std::string t, bool send);
  void Show();
  std::string text;
  int characterLimit = 0;
  ContentType contentType = ContentType::Standard;
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  bool readOnly = false;
  bool focused_ = false;
  std::int64_t ended_frame_ = -1;
};

class Dropdown : public Selectable {
 public:
  PersistentEvent<int> onValueChanged;

  int GetValue() const { return value; }
  void SetValue(int v) { Set(v, true); }
  void SetValueWithoutNotify(int v) { Set(v, false); }
  const std::vector<std::string>& Options() const { return options; }
  void SetOptions(std::vector<std::string> o);
  void AddOptions(const std::vector<std::string>& o);
  void ClearOptions();
  Text* CaptionText() const { return captionText.Get(); }
  void SetCaptionText(Text* t);
  void RefreshShownValue();

 private:
  void Set(int v, bool send);
  int value = 0;
  std::vector<std::string> options;
  Ref<Text> captionText;
};

}  // namespace engine::ui
