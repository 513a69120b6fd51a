/*
 * Composes the whole song into one long grid of cells and then cuts it into one pattern per
 * section. For each section, the drum, harmony and melody writers fill that section's rows on
 * their own channels. The held pad pitches carry over from one section to the next, so tied chords
 * span pattern boundaries. A jump on the final row sends playback back to the first order.
 * MeasureLength replays the order list with the speed, tempo, jump and break effects to count the
 * rows and seconds before playback repeats a position.
 */
#include "tools/sondrel4/song.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sondrel4/instruments.h"

namespace zf::sondrel4 {
namespace {

using s3m::Cell;
using s3m::kNoteCut;
using s3m::kNoteNone;
using s3m::kNoVolume;

// Channel numbers in the module; the pad takes three consecutive channels, so eleven channels are
// counted in all.
enum Channel {
  kKickCh,
  kSnareCh,
  kHatCh,
  kBassCh,
  kPadCh,  // three voices
  kLeadCh = kPadCh + 3,
  kEchoCh,
  kBellCh,
  kFxCh,
  kChannelCount
};
// One pan per channel, in Channel order; the array bound ties its length to kChannelCount.
constexpr int kPans[kChannelCount] = {8, 7, 10, 8, 3, 8, 12, 6, 11, 12, 8};

// Numbered from 1 in the same order as m.instruments, so the instrument with number n sits at
// index n - 1.
enum Instrument {
  kKick = 1,
  kSnare,
  kClosedHat,
  kOpenHat,
  kCrash,
  kBass,
  kPad,
  kLead,
  kBell,
};

constexpr int kBar = 16;
// The melodies each span four 16-row bars and must fill exactly kRows, so they need a 64-row
// pattern, giving four bars.
constexpr int kPatternBars = s3m::kRows / kBar;

// Semitones from octave 0's C, as in "A#3".
int Pitch(std::string_view name) {
  // A letter's index here is its semitone above C; the spaces stand where only sharps fall, so a
  // name that begins with a space is rejected.
  static constexpr std::string_view kLetters = "C D EF G A B";
  const auto letter = kLetters.find(name.empty() ? ' ' : name[0]);
  std::size_t at = 1;
  int pitch = static_cast<int>(letter);
  if (at < name.size() && name[at] == '#') ++pitch, ++at;
  // After the letter and an optional '#', exactly one octave digit from 0 to 7 must remain.
  if (letter == std::string_view::npos || name[0] == ' ' || at + 1 != name.size() ||
      name[at] < '0' || name[at] > '7') {
    throw std::logic_error("bad note name " + std::string(name));
  }
  // Example: "A#3" gives 3 * 12 + 10 = 46, and "C4" gives 48.
  return (name[at] - '0') * 12 + pitch;
}

// Splits a pitch back into octave and semitone; it expects a non-negative pitch, since / and %
// truncate toward zero.
std::uint8_t Note(int pitch) {
  return s3m::MakeNote(pitch / 12, pitch % 12);
}

// tones[v] is played on channel kPadCh + v; bass goes to the bass channel.
struct Chord {
  int bass;
  std::array<int, 3> tones;
};

// Voicings chosen so that neighbouring chords share or move by step.
Chord ChordNamed(std::string_view name) {
  if (name == "Am") return {Pitch("A2"), {Pitch("A3"), Pitch("C4"), Pitch("E4")}};
  if (name == "F") return {Pitch("F2"), {Pitch("A3"), Pitch("C4"), Pitch("F4")}};
  if (name == "C") return {Pitch("C3"), {Pitch("G3"), Pitch("C4"), Pitch("E4")}};
  if (name == "G") return {Pitch("G2"), {Pitch("G3"), Pitch("B3"), Pitch("D4")}};
  if (name == "Em") return {Pitch("E2"), {Pitch("G3"), Pitch("B3"), Pitch("E4")}};
  // Any name other than these five throws, so a misspelt progression fails at compose time.
  throw std::logic_error("unknown chord " + std::string(name));
}

using Progression = std::array<const char*, kPatternBars>;
// One chord per bar.
constexpr Progression kVerse = {"Am", "F", "C", "G"};
constexpr Progression kChorus = {"F", "G", "Em", "Am"};

// Melodies: note:rows or r:rows (a rest); '|' marks a bar line and is checked.
constexpr const char* kThemeA =
    "E5:4 A5:4 C6:2 B5:2 A5:4 | C6:6 A5:2 F5:4 A5:4 | G5:4 E5:2 G5:2 C6:4 E6:4 |"
    " D6:6 B5:2 G5:4 r:4";
// Every theme adds up to 64 rows; for example, this first bar is 2+2+2+2+4+4 = 16. They are
// written high and lowered through Section::octave.
constexpr const char* kThemeA2 =
    "E5:2 A5:2 C6:2 E6:2 D6:4 C6:4 | A5:6 C6:2 A5:4 F5:4 | G5:2 C6:2 E6:2 G6:2 E6:4 C6:4 |"
    " B5:8 D6:4 B5:2 G5:2";
constexpr const char* kThemeB =
    "A5:4 C6:4 F6:4 E6:2 C6:2 | D6:8 B5:4 G5:4 | E6:4 B5:2 G5:2 E5:4 G5:4 | A5:12 r:4";
constexpr const char* kThemeB2 =
    "C6:2 A5:2 C6:2 F6:2 E6:4 C6:4 | D6:4 G6:4 F6:2 E6:2 D6:4 | E6:6 D6:2 B5:4 G5:4 |"
    " A5:8 E6:4 C6:2 B5:2";
constexpr const char* kHymn = "A5:16 | B5:8 D6:8 | E6:12 D6:4 | C6:8 B5:8";
constexpr const char* kFarewell = "E5:8 A5:8 | C6:8 A5:8 | G5:8 E5:8 | D5:12 r:4";

enum class Drums { kNone, kHats, kKick, kFull, kHalf, kOutro };
enum class BassLine { kNone, kLong, kDrive };
enum class Bells { kNone, kQuarters, kEighths };
enum class Fill { kNone, kHalfBar, kRoll };

// Each field selects one behaviour in WriteDrums, WriteHarmony or WriteMelody.
struct Section {
  Progression chords;
  Drums drums;
  BassLine bass;
  Bells bells;
  Fill fill;
  const char* melody;  // nullptr: the lead rests
  // Adds 12 semitones per step to each melody pitch.
  int octave;          // melody transposition in octaves
  // Strikes the crash on the fx channel at the section's first row.
  bool crash;
};

// One section a pattern; each starts where the demo's scenes change (16 steps apart).
const Section kSections[] = {
    {kVerse, Drums::kNone, BassLine::kNone, Bells::kQuarters, Fill::kNone, nullptr, 0, false},
    {kVerse, Drums::kHats, BassLine::kLong, Bells::kEighths, Fill::kNone, nullptr, 0, false},
    {kVerse, Drums::kKick, BassLine::kDrive, Bells::kEighths, Fill::kNone, nullptr, 0, true},
    {kVerse, Drums::kFull, BassLine::kDrive, Bells::kEighths, Fill::kRoll, nullptr, 0, false},
    {kVerse, Drums::kFull, BassLine::kDrive, Bells::kNone, Fill::kNone, kThemeA, -1, true},
    {kVerse, Drums::kFull, BassLine::kDrive, Bells::kNone, Fill::kNone, kThemeA2, -1, false},
    {kVerse, Drums::kFull, BassLine::kDrive, Bells::kEighths, Fill::kHalfBar, kThemeA, -1, false},
    {kChorus, Drums::kFull, BassLine::kDrive, Bells::kNone, Fill::kNone, kThemeB, -1, true},
    {kChorus, Drums::kFull, BassLine::kDrive, Bells::kNone, Fill::kNone, kThemeB2, -1, false},
    {kChorus, Drums::kFull, BassLine::kDrive, Bells::kEighths, Fill::kNone, kThemeB, -1, true},
    {kChorus, Drums::kFull, BassLine::kDrive, Bells::kEighths, Fill::kHalfBar, kThemeB2, -1, false},
    {kVerse, Drums::kFull, BassLine::kDrive, Bells::kEighths, Fill::kRoll, kThemeA2, -1, false},
    {kChorus, Drums::kNone, BassLine::kLong, Bells::kEighths, Fill::kNone, nullptr, 0, true},
    {kChorus, Drums::kHalf, BassLine::kLong, Bells::kEighths, Fill::kRoll, kHymn, -1, false},
    {kVerse, Drums::kFull, BassLine::kDrive, Bells::kEighths, Fill::kNone, kThemeA, 0, true},
    {kVerse, Drums::kFull, BassLine::kDrive, Bells::kEighths, Fill::kNone, kThemeA2, 0, false},
    {kChorus, Drums::kFull, BassLine::kDrive, Bells::kEighths, Fill::kHalfBar, kThemeB2, 0, true},
    {kVerse, Drums::kOutro, BassLine::kDrive, Bells::kQuarters, Fill::kNone, kFarewell, -1, false},
};
// Eighteen sections, which become eighteen patterns played once each in order.
constexpr int kSectionCount = static_cast<int>(std::size(kSections));
constexpr int kPadVolume = 26;

// Row-major grid of rows × kChannelCount cells covering the whole song; later writes to a cell
// replace earlier ones.
class Score {
 public:
  explicit Score(int rows) : rows_(rows), cells_(static_cast<std::size_t>(rows * kChannelCount)) {}
  int Rows() const { return rows_; }
  // Events past the end are dropped: only echoes reach that far.
  void Put(int row, int channel, Cell cell) {
    if (row < rows_) cells_[static_cast<std::size_t>(row * kChannelCount + channel)] = cell;
  }
  // The default pitch, C4, is the one at which the drums sound as recorded.
  void Hit(int row, int channel, int instrument, int volume, int pitch = Pitch("C4")) {
    Put(row, channel, {Note(pitch), instrument, volume});
  }
  // Unlike Put, this does no bounds check, so row must be below Rows().
  Cell& At(int row, int channel) {
    return cells_[static_cast<std::size_t>(row * kChannelCount + channel)];
  }

 private:
  int rows_;
  std::vector<Cell> cells_;
};

// Writes each bar in the chosen style. The fill then overwrites snare cells of the last bar, and
// the crash marks the section start.
void WriteDrums(Score& score, int start, const Section& s) {
  for (int bar = 0; bar < kPatternBars; ++bar) {
    const int r = start + bar * kBar;
    switch (s.drums) {
      case Drums::kNone:
        break;
      case Drums::kHats:
        // Hats on even rows, louder off the beat: rows 2, 6, 10 and 14 get 30, and rows 0, 4, 8
        // and 12 get 18.
        for (int i = 0; i < kBar; i += 2) score.Hit(r + i, kHatCh, kClosedHat, i % 4 ? 30 : 18);
        break;
      case Drums::kKick:
        for (int i = 0; i < kBar; ++i) {
          if (i % 4 == 0) score.Hit(r + i, kKickCh, kKick, 60);
          score.Hit(r + i, kHatCh, kClosedHat, i % 4 == 2 ? 34 : i % 2 ? 12 : 20);
        }
        break;
      case Drums::kOutro:
        // The first two bars fall through to the full beat. Bars 2 and 3 keep only quarter-note
        // kicks, fading from 60 to 50.
        if (bar >= 2) {
          for (int i = 0; i < kBar; i += 4) score.Hit(r + i, kKickCh, kKick, 60 - 10 * (bar - 2));
          break;
        }
        [[fallthrough]];
      case Drums::kFull:
        for (int i = 0; i < kBar; ++i) {
          if (i % 4 == 0) score.Hit(r + i, kKickCh, kKick, 60);
          if (i == 4 || i == 12) score.Hit(r + i, kSnareCh, kSnare, 52);
          // In odd bars, row 14 takes an open hat instead of the closed one.
          if (i == 14 && bar % 2) {
            score.Hit(r + i, kHatCh, kOpenHat, 30);
          } else {
            score.Hit(r + i, kHatCh, kClosedHat, i % 4 == 2 ? 36 : i % 2 ? 12 : 20);
          }
        }
        // Only kFull gets here with bar == 3, because the outro's last bar takes its kick-only
        // branch.
        if (bar == kPatternBars - 1) score.Hit(r + 14, kKickCh, kKick, 40);
        break;
      case Drums::kHalf:
        score.Hit(r, kKickCh, kKick, 56);
        score.Hit(r + 8, kKickCh, kKick, 50);
        score.Hit(r + 12, kSnareCh, kSnare, 40);
        for (int i = 0; i < kBar; i += 2) score.Hit(r + i, kHatCh, kClosedHat, 18);
        break;
    }
  }
  const int last = start + (kPatternBars - 1) * kBar;
  if (s.fill == Fill::kHalfBar) {
    // A crescendo on rows 8 to 15 of the last bar, from 26 to 54, which replaces the beat's snare
    // on row 12.
    for (int i = 8; i < kBar; ++i) score.Hit(last + i, kSnareCh, kSnare, 26 + 4 * (i - 8));
  } else if (s.fill == Fill::kRoll) {
    // Sixteen snares across the whole last bar, rising from 14 to 59.
    for (int i = 0; i < kBar; ++i) score.Hit(last + i, kSnareCh, kSnare, 14 + 3 * i);
  }
  if (s.crash) score.Hit(start, kFxCh, kCrash, 40);
}

// held holds the pitch each pad voice last struck, and it carries across calls. swell makes the
// first bar rise from near silence, and fade makes the last bar die away.
void WriteHarmony(Score& score, int start, const Section& s, std::array<int, 3>& held, bool swell,
                  bool fade) {
  for (int bar = 0; bar < kPatternBars; ++bar) {
    const int r = start + bar * kBar;
    const Chord chord = ChordNamed(s.chords[bar]);
    // Voices that keep their note are tied over rather than struck again.
    for (int v = 0; v < 3; ++v) {
      // In a swell, the first bar is always struck, quietly at 6, even if the voice already holds
      // that pitch.
      if (held[v] != chord.tones[v] || (swell && bar == 0)) {
        score.Hit(r, kPadCh + v, kPad, swell && bar == 0 ? 6 : kPadVolume, chord.tones[v]);
        held[v] = chord.tones[v];
      }
    }
    if (swell && bar == 0) {
      for (int i = 1; i < kBar; ++i) {
        // Volume-only cells ramp up with integer division: row 1 gives 7 and row 15 gives 6 + 60 /
        // 3 = 26, which is kPadVolume.
        for (int v = 0; v < 3; ++v) score.Put(r + i, kPadCh + v, {kNoteNone, 0, 6 + 4 * i / 3});
      }
    }
    if (fade && bar == kPatternBars - 1) {
      for (int i = 0; i < kBar; ++i) {
        for (int v = 0; v < 3; ++v) {
          Cell& c = score.At(r + i, kPadCh + v);
          // Rewrites the volume of every cell in the last bar, struck or not, from 26 down to 26 -
          // 45 / 2 = 4.
          c.volume = kPadVolume - 3 * i / 2;
        }
      }
      // Marks every voice as silent, so no later chord counts as tied to it.
      held = {-1, -1, -1};
    }

    const int root = chord.bass;
    switch (s.bass) {
      case BassLine::kNone:
        // The bass sample sustains, so a note left over from before must be stopped.
        if (bar == 0) score.Put(r, kBassCh, {kNoteCut});
        break;
      case BassLine::kLong:
        // The root is struck on row 0 and again, softer, on row 10.
        score.Hit(r, kBassCh, kBass, 38, root);
        score.Hit(r + 10, kBassCh, kBass, 30, root);
        break;
      case BassLine::kDrive: {
        static constexpr int kRow[] = {0, 2, 4, 6, 8, 10, 12, 14};
        // Offsets above the root: an octave or a fifth. For Am (A2) the rows play A2 A2 A3 A2 A2
        // A3 A2 E3.
        static constexpr int kStep[] = {0, 0, 12, 0, 0, 12, 0, 7};
        static constexpr int kVolume[] = {40, 28, 34, 28, 38, 28, 34, 30};
        const bool fading = fade && bar == kPatternBars - 1;
        for (int i = 0; i < 8; ++i) {
          // In the fading bar, each note is scaled by (8 - i) / 8: the first stays at 40 and the
          // last drops to 30 / 8 = 3.
          const int volume = fading ? kVolume[i] * (8 - i) / 8 : kVolume[i];
          score.Hit(r + kRow[i], kBassCh, kBass, volume, root + kStep[i]);
        }
        break;
      }
    }

    // The three pad tones, followed by the lower two an octave higher.
    const std::array<int, 5> arp = {chord.tones[0], chord.tones[1], chord.tones[2],
                                    chord.tones[0] + 12, chord.tones[1] + 12};
    if (s.bells == Bells::kEighths) {
      // Climbs the five tones and comes back down, over eight eighths, an octave above the arp,
      // with the downbeat accented.
      static constexpr int kOrder[] = {0, 1, 2, 3, 4, 3, 2, 1};
      for (int i = 0; i < 8; ++i) {
        score.Hit(r + 2 * i, kBellCh, kBell, i == 0 ? 30 : 22, arp[kOrder[i]] + 12);
      }
    } else if (s.bells == Bells::kQuarters && bar >= 2 && !(fade && bar == kPatternBars - 1)) {
      for (int i = 0; i < 4; ++i) score.Hit(r + 4 * i, kBellCh, kBell, 24, arp[i] + 12);
    }
  }
}

// The lead plays at 60 and a copy plays three rows later at 20 on the echo channel. Without a
// melody, both are cut, the echo three rows late so a tail from the previous section can finish.
void WriteMelody(Score& score, int start, const Section& s) {
  if (!s.melody) {
    score.Put(start, kLeadCh, {kNoteCut});
    score.Put(start + 3, kEchoCh, {kNoteCut});
    return;
  }
  constexpr int kEchoDelay = 3;
  std::string_view text = s.melody;
  int row = 0;
  while (!text.empty()) {
    const auto end = text.find(' ');
    const std::string_view token = text.substr(0, end);
    // Consumes the token and its space; doubled spaces give empty tokens, which are skipped.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (token.empty()) continue;
    if (token == "|") {
      // A bar line must fall on a multiple of 16 rows into the melody.
      if (row % kBar) throw std::logic_error("melody bar line off the beat");
      continue;
    }
    const auto colon = token.find(':');
    if (colon == std::string_view::npos) throw std::logic_error("melody token without length");
    // std::stoi throws on a length that is not a number.
    const int length = std::stoi(std::string(token.substr(colon + 1)));
    const std::string_view name = token.substr(0, colon);
    const int r = start + row;
    if (name == "r") {
      score.Put(r, kLeadCh, {kNoteCut});
      // A rest also silences the echo when its delay has passed.
      score.Put(r + kEchoDelay, kEchoCh, {kNoteCut});
    } else {
      const int pitch = Pitch(name) + 12 * s.octave;
      score.Put(r, kLeadCh, {Note(pitch), kLead, 60});
      // Echoes from the last three rows land in the next pattern's first rows; after the final
      // pattern, Put drops them.
      score.Put(r + kEchoDelay, kEchoCh, {Note(pitch), kLead, 20});
      // Long notes sing with a gentle vibrato after they have settled.
      for (int i = 3; length >= 6 && i < length; ++i) {
        // Rows 3 to length - 1 of each note six or more rows long carry the vibrato effect.
        score.Put(r + i, kLeadCh, {kNoteNone, 0, kNoVolume, 'H', 0x42});
      }
    }
    row += length;
  }
  // The tokens must add up to exactly one pattern of rows.
  if (row != s3m::kRows) throw std::logic_error("melody does not fill its pattern");
}

}  // namespace

s3m::Module ComposeSondrel4() {
  s3m::Module m;
  m.title = "sondrel4";
  m.initialSpeed = 6;
  m.initialTempo = 120;  // 2.5 * 6 / 120 = 125 ms a row
  m.globalVolume = 64;
  m.masterVolume = 48;
  for (int pan : kPans) m.channels.push_back({pan});
  // Must follow the Instrument enum's order.
  m.instruments = {Kick(), Snare(), ClosedHat(), OpenHat(), Crash(), Bass(), Pad(), Lead(), Bell()};
  // Lowers the default volume of the bell instrument.
  m.instruments[kBell - 1].volume = 48;

  Score score(kSectionCount * s3m::kRows);
  // Starting with -1 means the first bar strikes every pad voice.
  std::array<int, 3> held = {-1, -1, -1};
  for (int i = 0; i < kSectionCount; ++i) {
    const Section& s = kSections[i];
    const int start = i * s3m::kRows;
    WriteDrums(score, start, s);
    WriteHarmony(score, start, s, held, i == 0, i == kSectionCount - 1);
    WriteMelody(score, start, s);
  }
  // Back to the start: the intro's swell follows the outro's fade.
  score.Put(score.Rows() - 1, kFxCh, {kNoteNone, 0, kNoVolume, 'B', 0});

  for (int i = 0; i < kSectionCount; ++i) {
    s3m::Pattern p(kChannelCount);
    for (int row = 0; row < s3m::kRows; ++row) {
      for (int ch = 0; ch < kChannelCount; ++ch) p.at(row, ch) = score.At(i * s3m::kRows + row, ch);
    }
    m.patterns.push_back(std::move(p));
    // Orders simply list the patterns 0 to 17.
    m.orders.push_back(i);
  }
  return m;
}

// Validate throws before the walk starts. seen records each order and row already played, and the
// walk stops at the first one reached twice.
Length MeasureLength(const s3m::Module& m) {
  s3m::Validate(m);
  const int orders = static_cast<int>(m.orders.size());
  std::vector<std::array<bool, s3m::kRows>> seen(static_cast<std::size_t>(orders));
  // Skips kOrderSkip entries, and past the end of the list it wraps to the first playable order.
  const auto playable = [&](int order) {
    while (order < orders && m.orders[order] == s3m::kOrderSkip) ++order;
    if (order < orders) return order;
    order = 0;  // the end of the list loops to the start
    while (m.orders[order] == s3m::kOrderSkip) ++order;
    return order;
  };
  int speed = m.initialSpeed, tempo = m.initialTempo;
  int order = playable(0), row = 0;
  Length length;
  while (!seen[order][row]) {
    seen[order][row] = true;
    const s3m::Pattern& p = m.patterns[static_cast<std::size_t>(m.orders[order])];
    int jump = -1, breakRow = -1;
    for (int ch = 0; ch < p.Channels(); ++ch) {
      const Cell& c = p.at(row, ch);
      // A with 0 and T below 0x20 are ignored, as a player ignores them.
      if (c.effect == 'A' && c.param > 0) speed = c.param;
      if (c.effect == 'T' && c.param >= 0x20) tempo = c.param;
      if (c.effect == 'B') jump = c.param;
      // C's parameter is decimal in its two nibbles: 0x32 breaks to row 32.
      if (c.effect == 'C') breakRow = (c.param >> 4) * 10 + (c.param & 15);
    }
    ++length.rows;
    // Each row lasts 2.5 * speed / tempo seconds; at speed 6 and tempo 120 that is 0.125 s.
    length.seconds += 2.5 * speed / tempo;
    if (jump >= 0 || breakRow >= 0) {
      // B chooses the order and C the row; a C alone moves on to the next order. For this song,
      // the jump on the last row returns to order 0, row 0, giving 18 × 64 = 1152 rows and 144 s.
      order = jump >= 0 ? jump : order + 1;
      row = breakRow >= 0 ? breakRow : 0;
    } else if (++row == s3m::kRows) {
      row = 0;
      ++order;
    }
    order = playable(order);
  }
  return length;
}

}  // namespace zf::sondrel4
