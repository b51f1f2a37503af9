// Artwork to Screen bytes, and the check that drawing those bytes in the console model gives
// exactly the artwork.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "compiler/art.h"
#include "compiler/diagnostics.h"

namespace qwc {

// Framed screens, pictures and advertisements: rows from absolute positions, blank stretches
// skipped where that is shorter, the shortest rendition changes, rows drawn to column 80 running
// on into the next. Pictures also use relative moves and line feeds where they are shorter.
std::string EmitArt(const Art& art);

// The cells of the intro in drawing order: the frame clockwise from the top left, then the
// letters, line of letters by line, left to right, each stroke by stroke.
std::vector<std::pair<int, int>> IntroStrokeOrder(const Art& art);

// The intro: each glyph drawn alone after a cursor move of its own (an absolute position where
// the cursor already stands there) and followed by save-cursor sequences.
std::string EmitIntro(const Art& art);

// Emits the art's Screen (EmitArt or EmitIntro) and checks it: the encoding subset, the kind's
// beginning and end, and the drawing in the model (from normal colours, and for screens that
// clear in colours of their own, from any state) against every cell, the cursor and the colours.
// Returns the bytes, or nothing after reporting.
std::optional<std::string> CompileArt(const Art& art, const SourceRef& source,
                                      Diagnostics& diagnostics);

// CheckScreen for an artwork's bytes alone (used by CompileArt; exposed for the tests).
bool CheckArtScreen(const Art& art, std::string_view bytes, const SourceRef& source,
                    Diagnostics& diagnostics);

}  // namespace qwc
