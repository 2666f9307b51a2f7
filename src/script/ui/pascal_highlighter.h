// Syntax colours for script sources: reserved words, numbers, strings and characters,
// comments of the three kinds ({ }, (* *) and //, the first two across lines) and
// compiler directives.
#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace script::ui {

class TPascalHighlighter final : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  explicit TPascalHighlighter(QTextDocument* document);

  // The block states a line can end in: inside a { } or a (* *) comment.
  enum TState { kNormal = 0, kInBrace = 1, kInParen = 2 };

 protected:
  void highlightBlock(const QString& text) override;

 private:
  QTextCharFormat keyword_, number_, string_, comment_, directive_;
};

}  // namespace script::ui
