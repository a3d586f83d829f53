// Text layout: rich-text parsing, line breaking, alignment and the preferred sizes. See the
// "Text and fonts" section of docs/ui.md for the rules.

#include "engine/ui/text/text_layout.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "engine/ui/text/font.h"

namespace engine::ui {
namespace {

constexpr float kEpsilon = 1e-3f;

// One character after the tags are read: what it is and how it is drawn.
struct Char {
  char32_t code = 0;
  FontStyle style = FontStyle::Normal;
  int size = 0;  // local units
  Color color;
  std::size_t source_begin = 0;  // byte range in the text (for stripping)
  std::size_t source_end = 0;
};

// Decodes one UTF-8 sequence at text[i]; malformed bytes read as U+FFFD, one byte at a time.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + extra >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

struct NamedColor {
  const char* name;
  std::uint32_t rgb;
};
constexpr NamedColor kColorNames[] = {
    {"aqua", 0x00ffff},     {"black", 0x000000},  {"blue", 0x0000ff},   {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},     {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff}, {"green", 0x008000},
    {"grey", 0x808080},     {"gray", 0x808080},   {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
    {"magenta", 0xff00ff},  {"maroon", 0x800000}, {"navy", 0x000080},   {"olive", 0x808000},
    {"orange", 0xffa500},   {"purple", 0x800080}, {"red", 0xff0000},    {"silver", 0xc0c0c0},
    {"teal", 0x008080},     {"white", 0xffffff},  {"yellow", 0xffff00},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

std::optional<Color> ParseColor(std::string_view v) {
  v = Unquote(v);
  if (!v.empty() && v[0] == '#') {
    std::string_view hex = v.substr(1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (ec != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
    if (hex.size() == 6) value = (value << 8) | 0xFF;
    return Color{((value >> 24) & 0xFF) / 255.0f, ((value >> 16) & 0xFF) / 255.0f, ((value >> 8) & 0xFF) / 255.0f,
                 (value & 0xFF) / 255.0f};
  }
  std::string name = Lower(v);
  for (const NamedColor& c : kColorNames) {
    if (name == c.name) {
      return Color{((c.rgb >> 16) & 0xFF) / 255.0f, ((c.rgb >> 8) & 0xFF) / 255.0f, (c.rgb & 0xFF) / 255.0f, 1.0f};
    }
  }
  return std::nullopt;
}

std::optional<int> ParseSize(std::string_view v) {
  v = Unquote(v);
  float f = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
  if (ec != std::errc() || end != v.data() + v.size() || !(f >= 0) || f > 10000) return std::nullopt;
  return static_cast<int>(std::lround(f));
}

// Reads the text into characters, applying the tags when rich text is on. A tag is read only when
// it is well formed (a known name, a valid value) and, for a closing tag, when a tag of its kind is
// open; anything else is shown as written. Tags left open apply to the end of the text.
std::vector<Char> Parse(std::string_view text, const TextSettings& s) {
  std::vector<Char> out;
  out.reserve(text.size());
  int bold = 0;
  int italic = 0;
  std::vector<int> sizes;
  std::vector<Color> colors;
  auto style = [&] {
    bool b = bold > 0 || s.style == FontStyle::Bold || s.style == FontStyle::BoldItalic;
    bool i = italic > 0 || s.style == FontStyle::Italic || s.style == FontStyle::BoldItalic;
    return b && i ? FontStyle::BoldItalic : b ? FontStyle::Bold : i ? FontStyle::Italic : FontStyle::Normal;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (s.rich_text && text[i] == '<') {
      std::size_t close = text.find('>', i + 1);
      if (close != std::string_view::npos) {
        std::string_view body = text.substr(i + 1, close - i - 1);
        bool closing = !body.empty() && body[0] == '/';
        if (closing) body.remove_prefix(1);
        std::size_t eq = body.find('=');
        std::string name = Lower(body.substr(0, eq));
        std::string_view value = eq == std::string_view::npos ? std::string_view{} : body.substr(eq + 1);
        bool taken = false;
        if (closing && eq == std::string_view::npos) {
          if (name == "b" && bold > 0) --bold, taken = true;
          else if (name == "i" && italic > 0) --italic, taken = true;
          else if (name == "size" && !sizes.empty()) sizes.pop_back(), taken = true;
          else if (name == "color" && !colors.empty()) colors.pop_back(), taken = true;
        } else if (!closing) {
          if (eq == std::string_view::npos && name == "b") ++bold, taken = true;
          else if (eq == std::string_view::npos && name == "i") ++italic, taken = true;
          else if (name == "size" && eq != std::string_view::npos) {
            if (auto v = ParseSize(value)) sizes.push_back(*v), taken = true;
          } else if (name == "color" && eq != std::string_view::npos) {
            if (auto v = ParseColor(value)) colors.push_back(*v), taken = true;
          }
        }
        if (taken) {
          i = close + 1;
          continue;
        }
      }
    }
    std::size_t begin = i;
    char32_t code = DecodeUtf8(text, i);
    if (code == '\r') {
      // "\r\n" is one break; a lone carriage return is one too.
      if (i < text.size() && text[i] == '\n') ++i;
      code = '\n';
    }
    out.push_back({code, style(), sizes.empty() ? s.font_size : sizes.back(), colors.empty() ? s.color : colors.back(),
                   begin, i});
  }
  return out;
}

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }
bool IsBreakable(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

struct Line {
  std::size_t begin = 0;  // characters [begin, end) of the parsed text
  std::size_t end = 0;
  float width = 0;         // without trailing spaces
  float ascent = 0;
  float descent = 0;
  float height = 0;        // the font's line height, largest size on the line
};

class Measurer {
 public:
  Measurer(const Font& font, const TextSettings& s) : font_(font), scale_(s.scale_factor > 0 ? s.scale_factor : 1.0f) {}
  int PixelSize(int size) const { return static_cast<int>(std::lround(size * scale_)); }
  // Advance of c after prev (kerning when both are at the same size), local units.
  float Advance(const Char* prev, const Char& c) const {
    if (c.code == '\n') return 0;
    char32_t code = c.code == '\t' ? U' ' : c.code;
    int px = PixelSize(c.size);
    float a = font_.Advance(code, px, c.style);
    if (prev && prev->size == c.size && prev->code != '\n') a += font_.Kerning(prev->code, code, px);
    return a / scale_;
  }
  float Ascent(int size) const { return font_.Ascent(PixelSize(size)) / scale_; }
  float Descent(int size) const { return font_.Descent(PixelSize(size)) / scale_; }
  float LineHeight(int size) const { return font_.LineHeight(PixelSize(size)) / scale_; }
  float scale() const { return scale_; }

 private:
  const Font& font_;
  float scale_;
};

// Breaks the characters into lines: at explicit breaks and, when wrapping, before the word that
// would pass max_width (a word longer than a line breaks between characters). The spaces where a
// line wraps belong to the line that ends there and do not count in its width.
std::vector<Line> BreakLines(const std::vector<Char>& chars, const Measurer& m, const TextSettings& s, bool wrap,
                             float max_width) {
  std::vector<Line> lines;
  auto finish = [&](std::size_t begin, std::size_t end) {
    Line line;
    line.begin = begin;
    line.end = end;
    float x = 0;
    float visible = 0;
    int largest = -1;
    for (std::size_t k = begin; k < end; ++k) {
      if (chars[k].code == '\n') continue;
      x += m.Advance(k > begin ? &chars[k - 1] : nullptr, chars[k]);
      if (!IsSpace(chars[k].code)) visible = x;
      largest = std::max(largest, chars[k].size);
    }
    // An empty line takes the size of the break that ends it (or of the one before it).
    if (largest < 0) largest = end < chars.size() ? chars[end].size : begin > 0 ? chars[begin - 1].size : s.font_size;
    line.width = visible;
    line.ascent = m.Ascent(largest);
    line.descent = m.Descent(largest);
    line.height = m.LineHeight(largest);
    lines.push_back(line);
  };

  std::size_t line_begin = 0;
  std::size_t k = 0;
  float x = 0;                   // pen at k
  std::size_t last_break = 0;    // index just after the last breakable space on this line; 0: none
  while (k < chars.size()) {
    const Char& c = chars[k];
    if (c.code == '\n') {
      finish(line_begin, k);
      ++k;
      line_begin = k;
      x = 0;
      last_break = 0;
      continue;
    }
    float adv = m.Advance(k > line_begin ? &chars[k - 1] : nullptr, c);
    if (wrap && !IsSpace(c.code) && x + adv > max_width + kEpsilon && k > line_begin) {
      std::size_t end = last_break > line_begin ? last_break : k;
      finish(line_begin, end);
      line_begin = end;
      // Spaces at the start of a wrapped line are dropped with the break.
      k = end;
      x = 0;
      last_break = 0;
      continue;
    }
    x += adv;
    ++k;
    if (IsBreakable(c.code)) {
      // Take the whole run of spaces with this break.
      while (k < chars.size() && IsBreakable(chars[k].code)) {
        x += m.Advance(&chars[k - 1], chars[k]);
        ++k;
      }
      last_break = k;
    }
  }
  finish(line_begin, chars.size());
  return lines;
}

// The height of lines [0, n): the first line's height, then each later one's times the spacing.
float LinesHeight(const std::vector<Line>& lines, std::size_t n, float spacing) {
  float h = 0;
  for (std::size_t i = 0; i < n; ++i) h += i == 0 ? lines[i].height : lines[i].height * spacing;
  return h;
}

const Font* FontOf(const TextSettings& s) { return s.font ? s.font : Font::Default(); }

}  // namespace

TextLayout LayoutText(std::string_view text, const TextSettings& s) {
  TextLayout out;
  const Font* font = FontOf(s);
  if (!font || text.empty()) return out;
  std::vector<Char> chars = Parse(text, s);
  Measurer m(*font, s);
  bool wrap = s.horizontal_overflow == HorizontalWrapMode::Wrap && s.extents.x > 0;
  std::vector<Line> lines = BreakLines(chars, m, s, wrap, s.extents.x);

  // Lines that do not fit the height whole are not shown when truncating.
  std::size_t shown = lines.size();
  if (s.vertical_overflow == VerticalWrapMode::Truncate) {
    shown = 0;
    while (shown < lines.size() && LinesHeight(lines, shown + 1, s.line_spacing) <= s.extents.y + kEpsilon) ++shown;
  }
  float height = LinesHeight(lines, shown, s.line_spacing);
  int column = static_cast<int>(s.alignment) % 3;
  int row = static_cast<int>(s.alignment) / 3;
  float top = row == 0 ? s.extents.y : row == 1 ? (s.extents.y + height) * 0.5f : height;

  float widest = 0;
  for (std::size_t li = 0; li < shown; ++li) {
    const Line& line = lines[li];
    // The line's box ends LinesHeight(li + 1) below the top; the baseline sits its descent above.
    float baseline = top - LinesHeight(lines, li + 1, s.line_spacing) + line.descent;
    widest = std::max(widest, line.width);
    float x = column == 0 ? 0 : column == 1 ? (s.extents.x - line.width) * 0.5f : s.extents.x - line.width;
    for (std::size_t k = line.begin; k < line.end; ++k) {
      const Char& c = chars[k];
      if (c.code == '\n') continue;
      float plain = m.Advance(nullptr, c);
      x += k > line.begin ? m.Advance(&chars[k - 1], c) - plain : 0;  // kerning with the previous character
      if (!IsSpace(c.code) && c.code >= 0x20 && c.code != 0x7F) {
        out.glyphs.push_back({c.code, c.style, m.PixelSize(c.size), {x, baseline}, c.color});
      }
      x += plain;
    }
  }
  out.size = {widest, height};
  out.line_count = static_cast<int>(shown);
  return out;
}

float PreferredWidth(std::string_view text, const TextSettings& s) {
  const Font* font = FontOf(s);
  if (!font || text.empty()) return 0;
  std::vector<Char> chars = Parse(text, s);
  Measurer m(*font, s);
  float widest = 0;
  for (const Line& line : BreakLines(chars, m, s, false, 0)) widest = std::max(widest, line.width);
  return widest;
}

float PreferredHeight(std::string_view text, const TextSettings& s) {
  const Font* font = FontOf(s);
  if (!font || text.empty()) return 0;
  std::vector<Char> chars = Parse(text, s);
  Measurer m(*font, s);
  bool wrap = s.horizontal_overflow == HorizontalWrapMode::Wrap && s.extents.x > 0;
  std::vector<Line> lines = BreakLines(chars, m, s, wrap, s.extents.x);
  return LinesHeight(lines, lines.size(), s.line_spacing);
}

std::string StripRichText(std::string_view text) {
  TextSettings s;
  s.rich_text = true;
  std::string out;
  out.reserve(text.size());
  for (const Char& c : Parse(text, s)) out.append(text.substr(c.source_begin, c.source_end - c.source_begin));
  return out;
}

}  // namespace engine::ui
