// SPDX-License-Identifier: GPL-3.0-or-later
// The personality, About and outcome dialogs: their texts, their buttons
// (found by their object names) and what closing them gives.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/common/dialog_texts.h"
#include "app/gui/about_dialog.h"
#include "app/gui/dialog_look.h"
#include "app/gui/personality_dialog.h"
#include "app/gui/result_dialog.h"
#include "base/version.h"

namespace {

// Stands in for the desktop's mail program and browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Every URL handed to Open, in the order the dialog asked for them. The About test reads it by
  // index: two presses of each of two buttons give four entries.
  QList<QUrl> urls;

 public slots:
  // A slot, so QDesktopServices::setUrlHandler can reach it by the name "Open". It records the URL
  // rather than launching anything.
  void Open(const QUrl& url) { urls << url; }
};

// The dialog's child of this object name; the test fails without it.
template <typename T>
T* Named(const QWidget& dialog, const QString& name) {
  // findChild searches recursively by default, so a button inside a nested widget is still found.
  T* child = dialog.findChild<T*>(name);
  // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that gives a value.
  // The caller still gets nullptr and must check it before use, as the tests do with ASSERT_NE.
  EXPECT_NE(child, nullptr) << name.toStdString();
  return child;
}

// For n = 3 this gives "personality3Button". Every program button's name is built this way.
QString PersonalityButtonName(int n) { return QStringLiteral("personality%1Button").arg(n); }

// Labels with empty text are left out, so a label without words, such as the wrench, does not
// count toward the sizes the tests compare.
QStringList LabelTexts(const QWidget& dialog) {
  QStringList texts;
  for (const QLabel* label : dialog.findChildren<QLabel*>())
    if (!label->text().isEmpty()) texts << label->text();
  return texts;
}

TEST(PersonalityDialog, EachButtonChoosesItsProgramAndEveryOtherWayOutChoosesNone) {
  // A fresh dialog for each program, so each choice starts from kNoPersonality.
  for (int n = 1; n <= kPersonalityCount; ++n) {
    PersonalityDialog dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.Selection(), kNoPersonality);
    auto* button = Named<QPushButton>(dialog, PersonalityButtonName(n));
    ASSERT_NE(button, nullptr);
    // The '&' before the digit makes the digit the button's Alt letter, so Alt+n picks program n.
    EXPECT_EQ(button->text(), QStringLiteral("Radio Personality &%1").arg(n));
    QTest::mouseClick(button, Qt::LeftButton);
    // A click both closes the dialog and records n. The two checks together tell that the button
    // does more than hide it.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Selection(), n);
  }
  // Three ways out that name no program: the Cancel button, Escape and closing the window. Each
  // runs on its own fresh dialog.
  const std::function<void(PersonalityDialog&)> ways[] = {
      [](PersonalityDialog& d) { QTest::mouseClick(Named<QPushButton>(d, "cancelButton"), Qt::LeftButton); },
      [](PersonalityDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
      [](PersonalityDialog& d) { d.close(); },
  };
  for (const auto& closeIt : ways) {
    PersonalityDialog dialog(nullptr);
    dialog.show();
    closeIt(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Selection(), kNoPersonality);
  }
  // No button is the default: Return chooses nothing and closes nothing.
  PersonalityDialog dialog(nullptr);
  dialog.show();
  // Both flags are checked because a QPushButton with autoDefault in a dialog becomes the default
  // when it takes focus, and then Return would press it.
  for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
    EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
  }
  // With no default button, Return must leave the dialog open and the selection unchanged.
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.Selection(), kNoPersonality);
}

TEST(PersonalityDialog, ShowsItsCaptionAndQuestion) {
  PersonalityDialog dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("flash-update"));
  // Exactly one label has text, so index 0 below is the question and no other text sits in the
  // dialog.
  ASSERT_EQ(LabelTexts(dialog).size(), 1);
  EXPECT_TRUE(LabelTexts(dialog)[0].startsWith(
      QStringLiteral("The Merrow with Extended Memory can store multiple radio programs onboard the radio.")));
  // Ties the text found among all labels to the object named "question".
  EXPECT_EQ(Named<QLabel>(dialog, "question")->text(), LabelTexts(dialog)[0]);
  EXPECT_EQ(Named<QPushButton>(dialog, "cancelButton")->text(), QStringLiteral("&Cancel"));
}

// Laid out, whatever the font: the question on top, the six programs below
// it in order, Cancel last; and the whole question fits.
TEST(PersonalityDialog, LaysOutTheQuestionTheProgramsAndThenCancel) {
  PersonalityDialog dialog(nullptr);
  dialog.show();
  ASSERT_NE(dialog.layout(), nullptr);
  auto* question = Named<QLabel>(dialog, "question");
  // heightForWidth gives the height the wrapped text needs at the label's current width. A smaller
  // height would clip its last lines.
  EXPECT_GE(question->height(), question->heightForWidth(question->width()));
  QWidget* above = question;
  for (int n = 1; n <= kPersonalityCount; ++n) {
    auto* button = Named<QPushButton>(dialog, PersonalityButtonName(n));
    // geometry().bottom() is the last pixel row inside the widget, so a strictly greater y means
    // the button does not overlap the one above.
    EXPECT_GT(button->y(), above->geometry().bottom()) << n;
    // Every program button shares Cancel's width, so the column lines up.
    EXPECT_EQ(button->width(), Named<QPushButton>(dialog, "cancelButton")->width());
    above = button;
  }
  auto* cancel = Named<QPushButton>(dialog, "cancelButton");
  EXPECT_GT(cancel->y(), above->geometry().bottom());
  // Cancel lies wholly inside the dialog's rectangle, so nothing below the programs is cut off.
  EXPECT_TRUE(dialog.rect().contains(cancel->geometry()));
}

// Tab goes from Cancel to the six programs in order, and round to Cancel.
TEST(PersonalityDialog, TabOrderStartsAtCancel) {
  // The dialog is not shown. The order is read from nextInFocusChain as the widgets were built,
  // with no keys pressed.
  PersonalityDialog dialog(nullptr);
  QStringList order;
  QWidget* widget = Named<QPushButton>(dialog, "cancelButton");
  // Walks the chain from Cancel until it comes back to Cancel, or until the chain ends. Only
  // widgets that take Tab are recorded, so labels in the chain are skipped.
  do {
    if (widget->focusPolicy() & Qt::TabFocus) order << widget->objectName();
    widget = widget->nextInFocusChain();
  } while (widget != nullptr && widget->objectName() != QStringLiteral("cancelButton"));
  QStringList expected{QStringLiteral("cancelButton")};
  for (int n = 1; n <= kPersonalityCount; ++n) expected << PersonalityButtonName(n);
  EXPECT_EQ(order, expected);
}

TEST(AboutDialog, ShowsTheProductVersionAndBuildAndOpensTheAddressesAgainAndAgain) {
  AboutDialog dialog(nullptr);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("flash-update"));
  const QStringList texts = LabelTexts(dialog);
  EXPECT_TRUE(texts.contains(QStringLiteral("Halvern")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Varnel ROM Loader")));
  EXPECT_EQ(Named<QLabel>(dialog, "makerText")->text(), QStringLiteral("Halvern"));
  EXPECT_EQ(Named<QLabel>(dialog, "productText")->text(), QStringLiteral("Varnel ROM Loader"));
  // The version of the build (project(VERSION) in CMake), as --version shows it.
  EXPECT_EQ(Named<QLabel>(dialog, "versionText")->text(),
            QStringLiteral("Version ") +
                QString::fromLatin1(kProgramVersion.data(), static_cast<qsizetype>(kProgramVersion.size())));
  // The licence, as --version names it.
  EXPECT_TRUE(Named<QLabel>(dialog, "licenceText")->text().contains(QStringLiteral("GPL-3.0-or-later")));
  // "Aug 13 2008, 08:44:17", as the compiler tells the build's date and time.
  const QString builtOn = Named<QLabel>(dialog, "builtOnText")->text();
  // The pattern takes a three-letter month, a day whose first place may be a space, a four-digit
  // year and a 24-hour time: the layout of __DATE__ ", " __TIME__.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}$"))
                  .match(builtOn)
                  .hasMatch())
      << builtOn.toStdString();

  UrlCatcher catcher;
  // Routes both schemes to the catcher, so no mail program or browser starts. The slot is named as
  // a string, which is why Open is a slot.
  QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "Open");
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
  auto* email = Named<QPushButton>(dialog, "emailButton");
  auto* updates = Named<QPushButton>(dialog, "updatesButton");
  ASSERT_NE(email, nullptr);
  ASSERT_NE(updates, nullptr);
  // Two rounds: a button that worked only once would leave fewer than four URLs.
  for (int press = 0; press < 2; ++press) {
    QTest::mouseClick(email, Qt::LeftButton);
    QTest::mouseClick(updates, Qt::LeftButton);
  }
  // Unset before the checks, so catcher, a local, is no longer the handler once the test ends.
  QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_TRUE(dialog.isVisible());
  // The order is email, updates, email, updates. Entries 0 and 2 are the email presses, and entry
  // 1 is the first updates press.
  ASSERT_EQ(catcher.urls.size(), 4);
  EXPECT_EQ(catcher.urls[0], catcher.urls[2]);
  EXPECT_EQ(catcher.urls[0].scheme(), QStringLiteral("mailto"));
  // FullyDecoded turns the percent-encoded space back, so the subject compares as plain text.
  EXPECT_EQ(catcher.urls[0].query(QUrl::FullyDecoded), QStringLiteral("subject=Flash Update Support"));
  // For a mailto URL the path is the mail address, so the button shows the same address it opens.
  EXPECT_TRUE(email->text().startsWith(QStringLiteral("&email: ") + catcher.urls[0].path()));
  EXPECT_EQ(updates->text(), QStringLiteral("&Updates: ") + catcher.urls[1].toString());

  auto* close = Named<QPushButton>(dialog, "closeButton");
  EXPECT_EQ(close->text(), QStringLiteral("&Close"));
  EXPECT_TRUE(close->isDefault());
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
}

// Every outcome's caption is the program's name, the failures' too.
TEST(ResultDialog, EachOutcomeHasTheProgramsCaptionItsTextAndOkButton) {
  struct Case {
    int resource;
    QString textStart;
  };
  // Only each text's start is given here. The whole text is compared against DialogTextOf below.
  const Case cases[] = {
      {kDialogCommFailure, "Communication with the radio has failed. Since a programming"},
      {kDialogUpdateDone, "Flash Update Successfuly Completed !"},
      {kDialogVerifyDone, "File and Firmware Sucessfully Verified"},
      {kDialogNoErrorCheck, "File Processing Complete! \n\nThere is no way to determine"},
      {kDialogVerifyFailed, "The selected file does not match the contents of the radio's Flash Memory"},
      {kDialogUpdateFailed, "Unable to update the radio's Flash Memory with the selected file."},
  };
  for (const Case& c : cases) {
    // On a failure, gtest prints the resource number with it.
    SCOPED_TRACE(c.resource);
    ResultDialog dialog(nullptr, c.resource);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("flash-update"));
    const QStringList texts = LabelTexts(dialog);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(c.textStart)) << texts[0].toStdString();
    // The whole label equals the resource's text passed through WithLineFeeds. The startsWith
    // check above keeps the failure message readable.
    EXPECT_EQ(texts[0], WithLineFeeds(DialogTextOf(c.resource).text));
    // Only the failure dialog has the wrench.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("wrench")) != nullptr, c.resource == kDialogCommFailure);
    auto* ok = Named<QPushButton>(dialog, "okButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(ok->isDefault());
    // The whole text fits: the label gets the height its wrapped lines need.
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("text"));
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // Return presses OK because OK is the default, so the dialog closes as Accepted.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
}

// No colour of their own: a theme's text is never lost on it.
TEST(DialogLook, DialogsAndMessageBoxesTakeTheThemesColours) {
  // One custom dialog and one message box from ShowMessage, each compared role by role with the
  // application's palette.
  ResultDialog dialog(nullptr, kDialogUpdateDone);
  QMessageBox* box = ShowMessage(nullptr, "Unable to open file");
  for (const QWidget* widget : {static_cast<const QWidget*>(&dialog), static_cast<const QWidget*>(box)}) {
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
      EXPECT_EQ(widget->palette().color(role), QApplication::palette().color(role)) << role;
  }
  EXPECT_EQ(box->windowTitle(), QStringLiteral("flash-update"));
  EXPECT_EQ(box->text(), QStringLiteral("Unable to open file"));
  box->close();
}

// The log's report of the records given up: its heading says what the
// ranges are, and an operation that gave none up has none.
TEST(DialogTexts, FailedRangesReportByMode) {
  SessionResult result;
  result.failedRecords = {{12, 0xF0010, 16}, {11, 0xF0000, 16}, {40, 0xF0400, 8}};
  result.mode = Mode::Program;
  // Lines end in CR LF, addresses have six hex digits, and ranges use an en dash (U+2013). One
  // line reads "line", more read "lines".
  EXPECT_EQ(FailedRangesLogText(result),
            "\r\n The radio did not take the file's records for:\r\n"
            "   0x0F0000\u20130x0F001F (lines 11\u201312)\r\n"
            "   0x0F0400\u20130x0F0407 (line 40)\r\n");
  // Only the heading changes with the mode: Verify reports where the flash differs.
  result.mode = Mode::Verify;
  EXPECT_TRUE(FailedRangesLogText(result).starts_with("\r\n The radio's flash differs from the file at:\r\n"));
  result.failedRecords.clear();
  // With no records given up there is no heading either, just an empty string.
  EXPECT_EQ(FailedRangesLogText(result), "");
}

// A radio that never answered is told apart from one that stopped: the
// advice comes first in the communication failure's dialog, whose own text
// stays whole below it.
TEST(ResultDialog, AdviceForARadioThatNeverAnsweredComesBeforeTheFailureText) {
  SessionResult result;
  result.outcome = Outcome::CommFailure;
  // radioAnswered is left as SessionResult sets it, and the advice still comes. A new result
  // therefore counts as a radio that never answered.
  ASSERT_EQ(OutcomeAdvice(result), std::optional<std::string_view>(kNoAnswerText));
  result.radioAnswered = true;
  EXPECT_EQ(OutcomeAdvice(result), std::nullopt);
  // Advice comes only with a communication failure. A completed run gives none even if the radio
  // never answered.
  result.outcome = Outcome::Completed;
  result.radioAnswered = false;
  EXPECT_EQ(OutcomeAdvice(result), std::nullopt);

  // The third argument puts the advice in the dialog as its own label, beside the failure text.
  ResultDialog dialog(nullptr, kDialogCommFailure, kNoAnswerText);
  dialog.show();
  EXPECT_EQ(LabelTexts(dialog).size(), 2);
  auto* advice = dialog.findChild<QLabel*>(QStringLiteral("advice"));
  auto* text = dialog.findChild<QLabel*>(QStringLiteral("text"));
  ASSERT_NE(advice, nullptr);
  EXPECT_EQ(advice->text(), FromBytes(kNoAnswerText));
  EXPECT_EQ(text->text(), WithLineFeeds(kCommFailureText));
  // The advice's last row lies above the text's first row, so the advice comes first and the two
  // do not overlap.
  EXPECT_LT(advice->geometry().bottom(), text->geometry().top());
  // Each label is at least as tall as its wrapped text needs.
  for (QLabel* label : {advice, text}) EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

}  // namespace

#include "dialogs_test.moc"
