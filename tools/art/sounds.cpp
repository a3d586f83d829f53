// The games' sounds, synthesised: short clicks and tones for the card games (wav), two short
// jingles for Tresk, and the host's music loop (mp3 in its own bundle folder).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "tools/art/art.h"

namespace art {

namespace {

constexpr int kRate = 44100;
constexpr float kTau = 2 * std::numbers::pi_v<float>;

using Buffer = std::vector<float>;

Buffer Silence(float seconds) { return Buffer(static_cast<std::size_t>(std::lround(seconds * kRate)), 0.0f); }

float Midi(int note) { return 440.0f * std::pow(2.0f, (note - 69) / 12.0f); }

// A repeatable noise source, so that every build writes the same files.
class Noise {
 public:
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24) * 2 - 1;
  }

 private:
  std::uint32_t state_ = 0x2545F491u;
};

struct Voice {
  float attack = 0.005f;   // seconds to full level
  float decay = 0.2f;      // time constant of the fall after the attack
  float sustain = 0.0f;    // level held while the note lasts (share of full)
  float release = 0.05f;   // fade after the note ends
  std::vector<float> harmonics = {1.0f};  // levels of the partials 1, 2, 3, ...
  float glide = 0.0f;      // pitch change over the note, in octaves
};

// Adds a note of `freq` Hz starting at `start` for `length` seconds (plus its release). In a loop
// of `wrap` samples, what runs past the end is added at the start, so the loop joins cleanly.
void Note(Buffer& buf, float start, float length, float freq, float level, const Voice& v, bool wrap = false) {
  std::size_t first = static_cast<std::size_t>(std::lround(start * kRate));
  std::size_t count = static_cast<std::size_t>((length + v.release) * kRate);
  float phase = 0;
  for (std::size_t i = 0; i < count; ++i) {
    float t = static_cast<float>(i) / kRate;
    float env = t < v.attack ? t / v.attack : v.sustain + (1 - v.sustain) * std::exp(-(t - v.attack) / v.decay);
    if (t > length) env *= std::max(0.0f, 1 - (t - length) / v.release);
    float f = freq * std::pow(2.0f, v.glide * std::min(1.0f, t / std::max(length, 1e-3f)));
    phase += f / kRate;
    float s = 0;
    for (std::size_t h = 0; h < v.harmonics.size(); ++h) s += v.harmonics[h] * std::sin(kTau * phase * (h + 1));
    std::size_t at = first + i;
    if (at >= buf.size()) {
      if (!wrap) break;
      at %= buf.size();
    }
    buf[at] += s * env * level;
  }
}

// Noise through a one-pole filter: `bright` near 1 keeps the highs, near 0 only the lows.
void Burst(Buffer& buf, float start, float length, float level, float bright, float decay, Noise& noise, bool wrap = false) {
  std::size_t first = static_cast<std::size_t>(std::lround(start * kRate));
  std::size_t count = static_cast<std::size_t>(length * kRate);
  float low = 0;
  for (std::size_t i = 0; i < count; ++i) {
    float t = static_cast<float>(i) / kRate;
    float n = noise.Next();
    low += (n - low) * bright;
    float s = bright > 0.5f ? n - low * 0.7f : low;  // bright bursts lose some lows, dark ones their highs
    float env = std::min(1.0f, t / 0.002f) * std::exp(-t / decay);
    std::size_t at = first + i;
    if (at >= buf.size()) {
      if (!wrap) break;
      at %= buf.size();
    }
    buf[at] += s * env * level;
  }
}

void Normalise(Buffer& buf, float peak) {
  float top = 0;
  for (float s : buf) top = std::max(top, std::abs(s));
  if (top > 0) {
    for (float& s : buf) s *= peak / top;
  }
  // A short fade at both ends keeps clips free of clicks.
  std::size_t fade = std::min<std::size_t>(buf.size() / 2, kRate / 400);
  for (std::size_t i = 0; i < fade; ++i) {
    float g = static_cast<float>(i) / fade;
    buf[i] *= g;
    buf[buf.size() - 1 - i] *= g;
  }
}

Buffer Finished(Buffer buf, float peak = 0.7f) {
  Normalise(buf, peak);
  return buf;
}

// Card and button sounds.
Buffer Pick(Noise& n) {  // a card lifted: a short, bright swish
  Buffer b = Silence(0.09f);
  Burst(b, 0, 0.09f, 0.6f, 0.7f, 0.025f, n);
  Note(b, 0, 0.06f, 700, 0.25f, {.attack = 0.004f, .decay = 0.02f, .glide = 0.5f});
  return Finished(b, 0.6f);
}
Buffer Drop(Noise& n) {  // a card landing: a soft knock
  Buffer b = Silence(0.12f);
  Note(b, 0, 0.1f, 150, 0.9f, {.attack = 0.002f, .decay = 0.03f, .harmonics = {1, 0.3f}, .glide = -0.6f});
  Burst(b, 0, 0.03f, 0.5f, 0.25f, 0.008f, n);
  return Finished(b);
}
Buffer Flip(Noise& n) {  // a card turned over: two quick flicks
  Buffer b = Silence(0.14f);
  Burst(b, 0, 0.05f, 0.7f, 0.8f, 0.012f, n);
  Burst(b, 0.055f, 0.06f, 0.5f, 0.6f, 0.016f, n);
  return Finished(b, 0.6f);
}
Buffer Click(Noise& n, float freq) {  // a button press
  Buffer b = Silence(0.06f);
  Note(b, 0, 0.05f, freq, 0.8f, {.attack = 0.001f, .decay = 0.012f, .harmonics = {1, 0.2f}});
  Burst(b, 0, 0.004f, 0.3f, 0.9f, 0.002f, n);
  return Finished(b, 0.6f);
}
Buffer Notes(const std::vector<int>& notes, float step, float length, float tail, const Voice& v, float peak = 0.7f) {
  Buffer b = Silence(step * (notes.size() - 1) + length + tail);
  for (std::size_t i = 0; i < notes.size(); ++i) Note(b, step * i, length, Midi(notes[i]), 0.5f, v);
  return Finished(b, peak);
}
const Voice kBell{.attack = 0.004f, .decay = 0.18f, .release = 0.08f, .harmonics = {1, 0.25f, 0.1f}};

Buffer Win() {  // a rising arpeggio onto a held chord
  Buffer b = Silence(2.0f);
  const int run[] = {72, 76, 79, 84};
  for (int i = 0; i < 4; ++i) Note(b, 0.12f * i, 0.2f, Midi(run[i]), 0.5f, kBell);
  Voice held{.attack = 0.01f, .decay = 0.5f, .sustain = 0.3f, .release = 0.5f, .harmonics = {1, 0.3f, 0.12f}};
  for (int note : {72, 76, 79, 84}) Note(b, 0.55f, 0.9f, Midi(note), 0.3f, held);
  return Finished(b);
}
Buffer Loss() {  // a falling, wavering line
  Buffer b = Silence(2.0f);
  Voice sad{.attack = 0.02f, .decay = 0.4f, .sustain = 0.5f, .release = 0.15f, .harmonics = {1, 0.4f, 0.2f}};
  const int line[] = {67, 66, 65};
  for (int i = 0; i < 3; ++i) Note(b, 0.3f * i, 0.28f, Midi(line[i]), 0.5f, sad);
  Voice last = sad;
  last.glide = -0.08f;
  Note(b, 0.9f, 0.8f, Midi(64), 0.5f, last);
  return Finished(b);
}

// The host's music: eight bars at 100 beats a minute over I-vi-IV-V-I-vi-ii-V in C, with pad,
// bass, arpeggio, melody and a light shaker. Notes that ring past the end are folded onto the
// start, so the track loops without a seam.
Buffer Music() {
  constexpr float kBeat = 0.6f;
  constexpr int kBars = 8;
  Buffer b = Silence(kBeat * 4 * kBars);
  const int chords[kBars][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62},
                                {60, 64, 67}, {57, 60, 64}, {50, 53, 57}, {55, 59, 62}};
  Voice pad{.attack = 0.25f, .decay = 1.0f, .sustain = 0.7f, .release = 0.6f, .harmonics = {1, 0.35f, 0.1f}};
  Voice bass{.attack = 0.005f, .decay = 0.35f, .sustain = 0.2f, .release = 0.1f, .harmonics = {1, 0.5f, 0.15f}};
  Voice pluck{.attack = 0.003f, .decay = 0.22f, .release = 0.1f, .harmonics = {1, 0.2f, 0.12f, 0.05f}};
  Voice lead{.attack = 0.03f, .decay = 0.4f, .sustain = 0.55f, .release = 0.2f, .harmonics = {1, 0.12f, 0.11f, 0.03f, 0.04f}};
  struct Step {
    float beat, beats;
    int note;
  };
  const std::vector<Step> melody = {
      {0, 2, 76},  {2, 1, 79},  {3, 1, 77},  {4, 2, 76},  {6, 2, 72},  {8, 1, 74},  {9, 1, 76},  {10, 2, 77},
      {12, 3, 79}, {15, 1, 74}, {16, 1, 76}, {17, 1, 79}, {18, 2, 84}, {20, 1, 83}, {21, 1, 81}, {22, 2, 79},
      {24, 1, 77}, {25, 1, 76}, {26, 2, 74}, {28, 2, 71}, {30, 2, 74}};
  const int arp[8] = {0, 1, 2, 1, 0, 1, 2, 1};
  Noise noise;
  for (int bar = 0; bar < kBars; ++bar) {
    float t0 = bar * 4 * kBeat;
    for (int k = 0; k < 3; ++k) Note(b, t0, 4 * kBeat, Midi(chords[bar][k]), 0.07f, pad, true);
    int root = chords[bar][0] - 12 - (chords[bar][0] >= 57 ? 12 : 0);
    Note(b, t0, 1.5f * kBeat, Midi(root), 0.28f, bass, true);
    Note(b, t0 + 2 * kBeat, 1.2f * kBeat, Midi(root), 0.22f, bass, true);
    Note(b, t0 + 3.5f * kBeat, 0.4f * kBeat, Midi(root + 7), 0.16f, bass, true);
    for (int e = 0; e < 8; ++e) {
      int note = chords[bar][arp[e]] + 12 + (e == 2 ? 12 : 0);
      Note(b, t0 + e * kBeat / 2, kBeat / 2, Midi(note), e % 2 ? 0.05f : 0.07f, pluck, true);
      Burst(b, t0 + e * kBeat / 2, 0.05f, e % 2 ? 0.035f : 0.018f, 0.9f, 0.015f, noise, true);
    }
  }
  for (const auto& s : melody) Note(b, s.beat * kBeat, s.beats * kBeat * 0.95f, Midi(s.note), 0.16f, lead, true);
  // The loop is left without end fades: it is meant to run on.
  float top = 0;
  for (float s : b) top = std::max(top, std::abs(s));
  for (float& s : b) s *= 0.8f / top;
  return b;
}

}  // namespace

void MakeSounds(const Output& out, Writer& w) {
  Noise n;
  auto solitaire = out.resources / "Sounds" / "Solitaire";
  w.Sound(Pick(n), kRate, solitaire / "pick_card.wav");
  w.Sound(Drop(n), kRate, solitaire / "drop_card.wav");
  w.Sound(Flip(n), kRate, solitaire / "reverse_card.wav");
  w.Sound(Click(n, 1500), kRate, solitaire / "btn_click.wav");

  auto tresk = out.resources / "Sounds" / "Tresk";
  w.Sound(Click(n, 1000), kRate, tresk / "button.wav");
  w.Sound(Notes({76, 83}, 0.07f, 0.1f, 0.1f, kBell), kRate, tresk / "tresk_btn.wav");
  w.Sound(Pick(n), kRate, tresk / "draw_card.wav");
  w.Sound(Drop(n), kRate, tresk / "throw_card.wav");
  w.Sound(Notes({76, 79, 84}, 0.06f, 0.08f, 0.12f, kBell), kRate, tresk / "choose_color.wav");
  w.Sound(Win(), kRate, tresk / "music_win.wav");
  w.Sound(Loss(), kRate, tresk / "music_loss.wav");

  auto kit = out.resources / "Sounds" / "Kit";
  w.Sound(Click(n, 1200), kRate, kit / "button_default.wav");
  w.Sound(Notes({72, 79}, 0.08f, 0.1f, 0.1f, kBell), kRate, kit / "other1.wav");
  w.Sound(Notes({79, 72}, 0.08f, 0.1f, 0.1f, kBell), kRate, kit / "other2.wav");

  Buffer music = Music();
  w.Sound(music, kRate, out.bundles / "music_bgm" / "music_bgm.mp3");
  w.Sound(music, kRate, kit / "main_music.ogg");
}

}  // namespace art
