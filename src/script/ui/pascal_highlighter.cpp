#include "script/ui/pascal_highlighter.h"

#include <QSet>

namespace script::ui {

namespace {

const QSet<QString>& ReservedWords() {
  static const QSet<QString> words = {
      "and",      "array",    "begin",  "case",   "const",     "div",     "do",    "downto",
      "else",     "end",      "except", "exit",   "file",      "finally", "for",   "forward",
      "function", "goto",     "if",     "in",     "label",     "mod",     "nil",   "not",
      "of",       "or",       "out",    "packed", "procedure", "program", "raise", "record",
      "repeat",   "set",      "shl",    "shr",    "string",    "then",    "to",    "try",
      "type",     "unit",     "until",  "uses",   "var",       "while",   "with",  "xor",
      "break",    "continue", "on",     "true",   "false"};
  return words;
}

bool IsIdentStart(QChar c) { return c.isLetter() || c == '_'; }
bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }

}  // namespace

TPascalHighlighter::TPascalHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
  keyword_.setFontWeight(QFont::Bold);
  keyword_.setForeground(QColor(0, 0, 128));
  number_.setForeground(QColor(0, 0, 255));
  string_.setForeground(QColor(0, 0, 255));
  comment_.setForeground(QColor(0, 128, 0));
  comment_.setFontItalic(true);
  directive_.setForeground(QColor(0, 128, 128));
}

void TPascalHighlighter::highlightBlock(const QString& text) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  int state = previousBlockState() < 0 ? kNormal : previousBlockState();
  // A comment carried over from the previous line.
  auto closeComment = [&](qsizetype from, bool brace, const QTextCharFormat& format) {
    const qsizetype end = brace ? text.indexOf('}', from) : text.indexOf("*)", from);
    if (end < 0) {
      setFormat(from, n - from, format);
      state = brace ? kInBrace : kInParen;
      return n;
    }
    const qsizetype stop = end + (brace ? 1 : 2);
    setFormat(from, stop - from, format);
    state = kNormal;
    return stop;
  };
  if (state == kInBrace) i = closeComment(0, true, comment_);
  if (state == kInParen) i = closeComment(0, false, comment_);

  while (i < n) {
    const QChar c = text[i];
    if (c == '{') {
      const bool directive = i + 1 < n && text[i + 1] == '$';
      i = closeComment(i, true, directive ? directive_ : comment_);
    } else if (c == '(' && i + 1 < n && text[i + 1] == '*') {
      i = closeComment(i, false, comment_);
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      setFormat(i, n - i, comment_);
      i = n;
    } else if (c == '\'') {
      // '' inside a string is a quote; a line break ends an unterminated string.
      qsizetype j = i + 1;
      while (j < n) {
        if (text[j] == '\'') {
          if (j + 1 < n && text[j + 1] == '\'') {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      setFormat(i, j - i, string_);
      i = j;
    } else if (c == '#') {
      qsizetype j = i + 1;
      if (j < n && text[j] == '$') ++j;
      while (j < n && text[j].isLetterOrNumber()) ++j;
      setFormat(i, j - i, string_);
      i = j;
    } else if (c == '$' || c.isDigit()) {
      qsizetype j = i + 1;
      while (j < n && (text[j].isLetterOrNumber() || text[j] == '.')) {
        // "1..5" is a range, not a real.
        if (text[j] == '.' && j + 1 < n && text[j + 1] == '.') break;
        ++j;
      }
      setFormat(i, j - i, number_);
      i = j;
    } else if (IsIdentStart(c)) {
      qsizetype j = i + 1;
      while (j < n && IsIdentChar(text[j])) ++j;
      if (ReservedWords().contains(text.mid(i, j - i).toLower())) setFormat(i, j - i, keyword_);
      i = j;
    } else {
      ++i;
    }
  }
  setCurrentBlockState(state);
}

}  // namespace script::ui
