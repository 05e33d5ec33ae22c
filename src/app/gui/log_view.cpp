// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/log_view.h"

#include <QScrollBar>
#include <QTextCursor>

#include "app/gui/dialog_look.h"

namespace {

// The displayed form of a piece of the log. A "\r\n" split across two
// appends becomes one line end too, since a lone '\r' is never shown.
QString Displayed(std::string_view text) {
  QString shown = FromBytes(text);
  shown.remove(QLatin1Char('\r'));
  return shown;
}

}  // namespace

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("logView"));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameShape(QFrame::NoFrame);
  setUndoRedoEnabled(false);
}

void LogView::Clear() {
  log_.clear();
  shown_.clear();
  clear();
  document()->setModified(false);
}

void LogView::Append(std::string_view text) {
  log_.append(text);
  const QString piece = Displayed(text);
  shown_ += piece;
  if (document()->isModified()) {
    // The user typed into the log: the program's log comes back whole.
    setPlainText(shown_);
  } else if (!piece.isEmpty()) {
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(piece);
  }
  document()->setModified(false);
  ShowNewestLine();
}

void LogView::ShowNewestLine() {
  moveCursor(QTextCursor::End);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}
