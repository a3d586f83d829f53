#include "engine/core/player_prefs.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <limits>
#include <optional>
#include <nlohmann/json.hpp>

#include "engine/core/detail/state.h"
#include "engine/core/engine.h"
#include "engine/core/file_util.h"
#include "engine/core/log.h"

namespace engine {

namespace {
constexpr const char* kFileName = "playerprefs.json";
}  // namespace

std::string PlayerPrefs::FilePath() {
  Engine& e = Engine::Require();
  return (std::filesystem::path(e.AppStateRef().persistent_data_path) / kFileName).string();
}

namespace {

// Moves a file that cannot be used out of the way, so that the next save does not overwrite what
// may still be recovered by hand.
// Each file set aside gets a name of its own ("<file>.unreadable", then ".unreadable.2", ...), so
// a file damaged later never replaces one set aside before.
void SetAside(const std::string& path, const std::string& why) {
  std::string aside = path + ".unreadable";
  std::error_code ec;
  for (int n = 2; !ec && std::filesystem::exists(aside, ec); ++n) aside = path + ".unreadable." + std::to_string(n);
  if (!ec) std::filesystem::rename(path, aside, ec);
  if (ec) {
    Log::Error("Player preferences in " + path + " cannot be used (" + why + ") nor moved aside (" + ec.message() +
               "); the app starts with none and the next save replaces the file.");
  } else {
    Log::Error("Player preferences in " + path + " cannot be used (" + why + "); the file was moved to " + aside +
               " and the app starts with none.");
  }
}

// The dirty flag drops only after the write has succeeded. After a failure it stays set, so a
// later Save tries again instead of reporting that there is nothing to do.
bool WriteTo(detail::PrefsState& s) {
  std::string text = prefs_file::Write(s.entries);
  std::string error;
  if (!WriteFileAtomically(s.path, text, &error)) {
    Log::Error("Player preferences cannot be saved: " + error);
    return false;
  }
  s.dirty = false;
  return true;
}

// A save writes "<file>.tmp<pid>" and renames it over the file; a process killed in between
// leaves it behind. The ones of processes that no longer run (and this process's own, which is
// not saving while it loads) are removed; another running process may be saving through its own.
void RemoveStaleTemporaries(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path file(path);
  const std::string prefix = file.filename().string() + ".tmp";
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    pid_t pid = 0;
    auto [end_of_number, parsed] = std::from_chars(first, last, pid);
    if (parsed != std::errc() || end_of_number != last || *first < '0' || *first > '9' || pid <= 0) continue;
    if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM)) continue;
    std::error_code rm;
    if (!it->is_regular_file(rm) || !fs::remove(it->path(), rm)) continue;
    Log::Info("Player preferences: removed " + it->path().string() + ", left by a save that was cut short.");
  }
}

detail::PrefsState& LoadedFrom(detail::PrefsState& s, const std::string& path) {
  if (s.loaded && s.path == path) return s;
  // The persistent data folder moved: what was not saved yet goes to the old file first.
  if (s.loaded && s.dirty) WriteTo(s);
  s.entries.clear();
  s.loaded = true;
  s.dirty = false;
  s.path = path;
  RemoveStaleTemporaries(path);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return s;
  std::string error;
  auto text = ReadWholeFile(path, &error);
  if (!text) {
    SetAside(path, error);
    return s;
  }
  std::vector<std::string> skipped;
  if (!prefs_file::Parse(*text, s.entries, &error, &skipped)) {
    s.entries.clear();
    SetAside(path, "damaged: " + error);
    return s;
  }
  for (const std::string& key : skipped) {
    Log::Warning("Player preferences in " + path + ": the entry '" + key +
                 "' cannot be used (a value that cannot be read or that its type cannot hold, or an unknown "
                 "type); it is left out and the other entries are kept.");
  }
  if (!skipped.empty()) s.dirty = true;  // the next save drops what could not be read
  return s;
}

}  // namespace

namespace prefs_file {

namespace {
constexpr const char* kInfinity = "Infinity";
constexpr const char* kMinusInfinity = "-Infinity";
constexpr const char* kNaN = "NaN";

std::optional<Entry> ReadEntry(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto type = entry.find("type");
  auto value = entry.find("value");
  if (type == entry.end() || value == entry.end() || !type->is_string()) return std::nullopt;
  const std::string& t = type->get_ref<const std::string&>();
  if (t == "int") {
    if (value->is_number_unsigned()) {
      auto v = value->get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
      return Entry(static_cast<int>(v));
    }
    if (value->is_number_integer()) {
      auto v = value->get<std::int64_t>();
      if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
      return Entry(static_cast<int>(v));
    }
    return std::nullopt;  // 1e10, 1.5, text: not an int
  }
  if (t == "float") {
    if (value->is_number()) {
      double v = value->get<double>();
      if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
      return Entry(static_cast<float>(v));
    }
    if (value->is_string()) {
      const std::string& v = value->get_ref<const std::string&>();
      if (v == kInfinity) return Entry(std::numeric_limits<float>::infinity());
      if (v == kMinusInfinity) return Entry(-std::numeric_limits<float>::infinity());
      if (v == kNaN) return Entry(std::numeric_limits<float>::quiet_NaN());
    }
    return std::nullopt;
  }
  if (t == "string") {
    if (!value->is_string()) return std::nullopt;
    return Entry(value->get<std::string>());
  }
  return std::nullopt;
}

// Reads the file's text as JSON, with one difference from a strict reader: a value that cannot be
// read in itself (a string with bytes that are not UTF-8, a control byte, a broken escape or a lone
// surrogate; a number that is malformed or out of the range of a double) is kept as a discarded
// value, and so is the value of a member whose name cannot be read. The entry holding it is then
// skipped like any other entry that cannot be used, and the rest of the file is kept. Only text
// whose structure is broken (cut short, stray characters, nested too deeply) fails as a whole.
class LenientReader {
 public:
  explicit LenientReader(std::string_view text) : text_(text) {}

  bool Document(nlohmann::json& out) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;  // a byte-order mark, as an editor may write
    Space();
    if (!Value(out, 0)) return false;
    Space();
    return at_ == text_.size();
  }

 private:
  static constexpr int kMaxDepth = 64;

  bool Value(nlohmann::json& out, int depth) {
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{' || c == '[') {
      if (depth >= kMaxDepth) return false;
      return c == '{' ? Object(out, depth + 1) : Array(out, depth + 1);
    }
    if (c == '"') {
      std::string str;
      if (!String(str)) return false;
      out = readable_ ? nlohmann::json(std::move(str)) : nlohmann::json(nlohmann::json::value_t::discarded);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      Number(out);
      return true;
    }
    for (auto [word, value] : {std::pair<std::string_view, nlohmann::json>{"true", true}, {"false", false},
                               {"null", nullptr}}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        out = std::move(value);
        return true;
      }
    }
    return false;
  }

  bool Object(nlohmann::json& out, int depth) {
    out = nlohmann::json::object();
    ++at_;
    Space();
    if (Take('}')) return true;
    while (true) {
      Space();
      if (at_ >= text_.size() || text_[at_] != '"') return false;
      std::string key;
      if (!String(key)) return false;
      const bool key_readable = readable_;
      Space();
      if (!Take(':')) return false;
      Space();
      nlohmann::json value;
      if (!Value(value, depth)) return false;
      if (key_readable) {
        out[key] = std::move(value);  // a key given twice keeps its last value
      } else if (!out.contains(key)) {
        out[key] = nlohmann::json(nlohmann::json::value_t::discarded);
      }
      Space();
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }

  bool Array(nlohmann::json& out, int depth) {
    out = nlohmann::json::array();
    ++at_;
    Space();
    if (Take(']')) return true;
    while (true) {
      Space();
      nlohmann::json value;
      if (!Value(value, depth)) return false;
      out.push_back(std::move(value));
      Space();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  // From the opening quote to the closing one. False only when the text ends first; `readable_`
  // tells whether the string is text (what cannot be read is replaced by U+FFFD in `out`).
  bool String(std::string& out) {
    readable_ = true;
    ++at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        Escape(out);
      } else if (c < 0x20) {
        Unreadable(out, 1);
      } else if (c < 0x80) {
        out += static_cast<char>(c);
        ++at_;
      } else {
        Utf8(out);
      }
    }
    return false;
  }

  void Unreadable(std::string& out, std::size_t bytes) {
    readable_ = false;
    out += "\xEF\xBF\xBD";
    at_ += bytes;
  }

  // One UTF-8 sequence as RFC 3629 allows it (no overlong forms, no surrogates, at most U+10FFFF).
  void Utf8(std::string& out) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text_[at_ + k]); };
    const unsigned char c = b(0);
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    if (n == 0 || at_ + n > text_.size()) return Unreadable(out, 1);
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
      if (b(k) < lo || b(k) > hi) return Unreadable(out, k);
    }
    out.append(text_.substr(at_, n));
    at_ += n;
  }

  void Escape(std::string& out) {
    if (at_ + 1 >= text_.size()) return Unreadable(out, 1);
    const char c = text_[at_ + 1];
    const char* simple = nullptr;
    switch (c) {
      case '"': simple = "\""; break;
      case '\\': simple = "\\"; break;
      case '/': simple = "/"; break;
      case 'b': simple = "\b"; break;
      case 'f': simple = "\f"; break;
      case 'n': simple = "\n"; break;
      case 'r': simple = "\r"; break;
      case 't': simple = "\t"; break;
      case 'u': break;
      default: return Unreadable(out, 2);
    }
    if (simple) {
      out += simple;
      at_ += 2;
      return;
    }
    std::uint32_t unit = 0;
    if (!Hex4(at_ + 2, unit)) return Unreadable(out, 2);
    at_ += 6;
    std::uint32_t code = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      std::uint32_t second = 0;
      if (text_.substr(at_, 2) != "\\u" || !Hex4(at_ + 2, second) || second < 0xDC00 || second > 0xDFFF) {
        return Unreadable(out, 0);
      }
      at_ += 6;
      code = 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return Unreadable(out, 0);
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool Hex4(std::size_t from, std::uint32_t& out) const {
    if (from + 4 > text_.size()) return false;
    out = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char h = text_[from + k];
      int v = -1;
      if (h >= '0' && h <= '9') v = h - '0';
      if (h >= 'a' && h <= 'f') v = h - 'a' + 10;
      if (h >= 'A' && h <= 'F') v = h - 'A' + 10;
      if (v < 0) return false;
      out = out * 16 + static_cast<std::uint32_t>(v);
    }
    return true;
  }

  // The run of characters a number may hold; as a strict reader reads it when it is a JSON number
  // (a whole number that fits 64 bits as an integer, anything else as a double), else discarded.
  void Number(nlohmann::json& out) {
    const std::size_t start = at_;
    while (at_ < text_.size() && std::string_view("0123456789+-.eE").find(text_[at_]) != std::string_view::npos) ++at_;
    const std::string_view token = text_.substr(start, at_ - start);
    out = nlohmann::json(nlohmann::json::value_t::discarded);
    if (!IsJsonNumber(token)) return;
    const char* first = token.data();
    const char* last = first + token.size();
    if (token.find_first_of(".eE") == std::string_view::npos) {
      if (token[0] == '-') {
        std::int64_t v = 0;
        if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) {
          out = v;
          return;
        }
      } else {
        std::uint64_t v = 0;
        if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) {
          out = v;
          return;
        }
      }
    }
    double v = 0;
    if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last && std::isfinite(v)) out = v;
  }

  static bool IsJsonNumber(std::string_view t) {
    std::size_t i = 0;
    auto digits = [&] {
      const std::size_t from = i;
      while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
      return i > from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0') {
      ++i;
    } else if (!digits()) {
      return false;
    }
    if (i < t.size() && t[i] == '.') {
      ++i;
      if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      if (!digits()) return false;
    }
    return i == t.size();
  }

  void Space() {
    while (at_ < text_.size() && std::string_view(" \t\n\r").find(text_[at_]) != std::string_view::npos) ++at_;
  }
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  bool readable_ = true;  // of the string read last
};

}  // namespace

bool Parse(std::string_view text, Entries& out, std::string* error, std::vector<std::string>* skipped) {
  nlohmann::json doc;
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!LenientReader(text).Document(doc)) return fail("not valid JSON");
  if (!doc.is_object()) return fail("not a JSON object");
  auto entries = doc.find("entries");
  if (entries == doc.end() || !entries->is_object()) return fail("no \"entries\" object");
  for (const auto& [key, entry] : entries->items()) {
    if (auto e = ReadEntry(entry)) {
      out[key] = std::move(*e);
    } else if (skipped) {
      skipped->push_back(key);
    }
  }
  return true;
}

std::string Write(const Entries& entries) {
  nlohmann::json list = nlohmann::json::object();
  for (const auto& [key, value] : entries) {
    if (auto* i = std::get_if<int>(&value)) {
      list[key] = {{"type", "int"}, {"value", *i}};
    } else if (auto* f = std::get_if<float>(&value)) {
      nlohmann::json v;
      // JSON has no number for NaN or the infinities and the library would write them as null, so
      // they go out as the words that ReadEntry recognises.
      if (std::isnan(*f)) {
        v = kNaN;
      } else if (std::isinf(*f)) {
        v = *f > 0 ? kInfinity : kMinusInfinity;
      } else {
        // Widening to double is exact, so narrowing on load gives the same float back: 0.1f is
        // stored as 0.10000000149011612.
        v = static_cast<double>(*f);
      }
      list[key] = {{"type", "float"}, {"value", v}};
    } else {
      list[key] = {{"type", "string"}, {"value", std::get<std::string>(value)}};
    }
  }
  nlohmann::json doc = {{"version", 1}, {"entries", list}};
  // Invalid UTF-8 in a key or value is replaced rather than failing the whole save.
  return doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace prefs_file

namespace {
// The path is worked out afresh on each access; that is how a change of the data folder is
// noticed. It needs a running engine, unlike Save.
detail::PrefsState& State() { return LoadedFrom(Engine::Require().PrefsStateRef(), PlayerPrefs::FilePath()); }
}  // namespace

void PlayerPrefs::SetInt(std::string_view key, int value) {
  auto& s = State();
  // Assigning to the variant also replaces the type, so a key that held a string is an int from
  // here on and GetString then gives its default.
  s.entries[std::string(key)] = value;
  s.dirty = true;
}

int PlayerPrefs::GetInt(std::string_view key, int default_value) {
  auto& s = State();
  // The map's transparent comparator lets find take the string_view without building a string, and
  // find, unlike operator[], adds no entry for an unknown key.
  auto it = s.entries.find(key);
  if (it == s.entries.end()) return default_value;
  if (auto* i = std::get_if<int>(&it->second)) return *i;
  return default_value;
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
  auto& s = State();
  s.entries[std::string(key)] = value;
  s.dirty = true;
}

float PlayerPrefs::GetFloat(std::string_view key, float default_value) {
  auto& s = State();
  auto it = s.entries.find(key);
  if (it == s.entries.end()) return default_value;
  // Types are matched exactly, with no conversion: a key stored by SetInt gives the default here.
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  return default_value;
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
  auto& s = State();
  s.entries[std::string(key)] = std::string(value);
  s.dirty = true;
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view default_value) {
  auto& s = State();
  auto it = s.entries.find(key);
  if (it == s.entries.end()) return std::string(default_value);
  if (auto* str = std::get_if<std::string>(&it->second)) return *str;
  return std::string(default_value);
}

bool PlayerPrefs::HasKey(std::string_view key) { return State().entries.count(key) > 0; }

void PlayerPrefs::DeleteKey(std::string_view key) {
  auto& s = State();
  auto it = s.entries.find(key);
  // Deleting an unknown key leaves the dirty flag alone, so it does not cause a write on the next
  // Save.
  if (it != s.entries.end()) {
    s.entries.erase(it);
    s.dirty = true;
  }
}

// The file keeps its old contents until the next save, which writes an empty entry list.
void PlayerPrefs::DeleteAll() {
  auto& s = State();
  s.entries.clear();
  s.dirty = true;
}

// Goes to the state directly instead of through State, so saving never loads a file first, and it
// writes to the path the entries were loaded from. True also covers the case of nothing to write;
// without an engine the result is false.
bool PlayerPrefs::Save() {
  Engine* e = Engine::Current();
  if (!e) return false;
  auto& s = e->PrefsStateRef();
  if (!s.loaded || !s.dirty) return true;
  return WriteTo(s);
}

}  // namespace engine
