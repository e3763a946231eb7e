#pragma once
// The text of a message box whose helper shows each line as it is given (xmessage): a line wider
// than the box runs off its edge, so the text is wrapped first.
#include <optional>
#include <string>

// The widest line a fallback box is given, in columns of its fixed-width font.
inline constexpr int QORVIS_box_columns = 72;

// The text with each of its lines wrapped to at most `columns` columns: at blanks, and between
// wide characters (Chinese, Japanese), which take two columns each and need no blank to break; a
// word wider than a line is cut. The text's own line breaks stay; a run of blanks where a line
// breaks (or begins, or ends) goes, and one inside a line stays as it is (two blanks in a path).
std::string QORVIS_wrap_box_text(const std::string& text, int columns = QORVIS_box_columns);

// The text in ISO 8859-1, the only characters the fallback box's font draws: typographic quotes,
// dashes and the ellipsis become their plain forms; nothing when another character (Cyrillic,
// Japanese, Chinese) or a byte that is not UTF-8 is in it.
std::optional<std::string> QORVIS_latin1_box_text(const std::string& text);
