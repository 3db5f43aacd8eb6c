#pragma once

#include <QString>

// An announcement's HTML cut to what the text document converts and the sheet lays out quickly.
// The document's parser takes time that grows far faster than the nesting depth (20,000 nested
// elements took minutes) and faster than the length for some shapes (paragraphs without end
// tags), and laying the text out costs about as much again for each of its lines: the text is cut
// at `maxLength` characters, where the costliest shapes (a line for every few characters) open
// the sheet in well under the 100 ms a window may wait and an ordinary long announcement (about
// 4,000 characters) is still whole, and start tags nested deeper than `maxNesting` elements are
// left out with their end tags, their text kept in place. Tags are read as the document's parser reads them, so
// that every element it would open counts, whatever its name ("<@>", "< b>"). The cut falls
// between two characters (a letter with its marks, an emoji, a character reference such as
// "&amp;", is one). HTML within both bounds comes back unchanged.
namespace BoundedHtml {

inline constexpr qsizetype maxLength = 8192;
inline constexpr int maxNesting = 64;
// How far past the cut `cutsText` looks for text: as far again as the cut itself, so that the
// look costs no more than the cut HTML's own walk, however long the HTML goes on.
inline constexpr qsizetype lookAhead = maxLength;

QString bounded(const QString& html);
// Whether text the document shows lies past the cut, so that the text shown of `html` ends early.
// Markup, white space (spaces, "&nbsp;" and the like) and what the elements that show nothing hold
// (style sheets, scripts, the title, the head, links) are no text. What an element holds is told
// as the document's parser nests it, whatever end tags the markup leaves out: a head without its
// end holds all up to the body, which ends it. HTML going on past the look ahead counts as text cut.
bool cutsText(const QString& html);

} // namespace BoundedHtml
