// The kinds of Screen the compiler makes, and for each kind of artwork the rules its file and its
// Screen keep: one table, read by the artwork parser, the emitter and its check.
#pragma once

#include <span>
#include <string_view>

namespace qwc {

enum class ArtKind { kFramed, kPicture, kAdvert, kIntro };

// Every Screen of the issue, as the index of the compiled issue names it.
enum class ScreenKind {
  kFramed,
  kTextPage,
  kEmptyPage,
  kPicturePage,
  kAdvert,
  kNotice,
  kIntro,
  kClear,
  kReset,
};

// Where an emitted artwork leaves the cursor at its end, in column 1 of its `end` row.
enum class EndMove {
  kFramedEnd,    // "ESC [23;1H" always, the way every framed screen ends
  kCheapest,     // the shortest move there, relative moves and line feeds included
  kWhereNeeded,  // an absolute position, unless the drawing ended there
  kOwn,          // the intro's own ending (EmitIntro)
};

struct ArtRules {
  ArtKind kind;
  std::string_view name;             // as "kind:" names it
  ScreenKind screen;                 // what its Screen is in the index
  int lowestEnd, highestEnd;         // the rows "end:" may give
  bool endOptional = false;          // "end:" may be left out (the end is then lowestEnd)
  bool clearNone = false;            // "clear: none" is allowed
  bool clearNormalOnly = false;      // "clear:" may only name light grey on black
  bool noRenditionWhenNone = false;  // with clear: none, no rendition at all
  bool finalKeep = false;            // "final: keep" is allowed
  int firstRow = 1, lastRow = 25;    // the rows the picture may draw in
  bool rowOneEmptyAtEnd25 = false;   // with end: 25, row 1 is empty (the line feed scrolls it)
  bool opensWithRendition = true;    // cleared, its clear colours selected, cleared again
  bool relativeMoves = false;        // relative moves and line feeds where they are shorter
  bool strokeByStroke = false;       // drawn glyph by glyph in the intro's stroke order
  EndMove endMove = EndMove::kWhereNeeded;
  std::string_view closing = "\x1b[0m";  // its last bytes, when it ends in normal colours
};

inline constexpr ArtRules kArtRules[] = {
    {.kind = ArtKind::kFramed,  // menus, the masthead, the closing screens
     .name = "framed",
     .screen = ScreenKind::kFramed,
     .lowestEnd = 23,
     .highestEnd = 23,
     .firstRow = 2,
     .lastRow = 22,
     .endMove = EndMove::kFramedEnd,
     .closing = "\x1b[23;1H\x1b[0m"},
    {.kind = ArtKind::kPicture,  // the pages of the sections without a menu
     .name = "picture",
     .screen = ScreenKind::kPicturePage,
     .lowestEnd = 22,
     .highestEnd = 24,
     .clearNone = true,
     .relativeMoves = true,
     .endMove = EndMove::kCheapest},
    {.kind = ArtKind::kAdvert,  // a full-screen advertisement
     .name = "advert",
     .screen = ScreenKind::kAdvert,
     .lowestEnd = 10,
     .highestEnd = 25,
     .clearNone = true,
     .noRenditionWhenNone = true,
     .finalKeep = true,
     .rowOneEmptyAtEnd25 = true},
    {.kind = ArtKind::kIntro,  // the animated title
     .name = "intro",
     .screen = ScreenKind::kIntro,
     .lowestEnd = 24,
     .highestEnd = 24,
     .endOptional = true,
     .clearNone = true,
     .clearNormalOnly = true,
     .opensWithRendition = false,
     .strokeByStroke = true,
     .endMove = EndMove::kOwn,
     .closing = "\x1b[19H\x1b[0m\n\n\n\n\n"},
};

// The row of a kind (every kind has one).
constexpr const ArtRules& RulesOf(ArtKind kind) {
  for (const ArtRules& rules : kArtRules) {
    if (rules.kind == kind) return rules;
  }
  return kArtRules[0];
}

constexpr std::string_view ArtKindName(ArtKind kind) {
  return RulesOf(kind).name;
}

std::string_view ScreenKindName(ScreenKind kind);

}  // namespace qwc
