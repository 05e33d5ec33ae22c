// SPDX-License-Identifier: GPL-3.0-or-later
// Every dialog as a screen reader meets it: each control it can reach has a
// name to say, found through Qt's accessibility tree as the reader asks it.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QSet>
#include <vector>

#include "every_dialog.h"

namespace {

// What a person acts on: these must be named, where a picture or a pane
// need not be.
bool IsControl(QAccessible::Role role) {
  static const QSet<QAccessible::Role> kControls{
      QAccessible::PushButton, QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::EditableText,
      QAccessible::ComboBox,   QAccessible::SpinBox,  QAccessible::List,
  };
  return kControls.contains(role);
}

struct Unnamed {
  QAccessible::Role role;
  QString objectName;
};

void CollectUnnamed(QAccessibleInterface* node, QList<Unnamed>& unnamed, QStringList& named, int depth = 0) {
  // The depth bounds a tree that would loop.
  constexpr int kDeepest = 16;
  if (node == nullptr || !node->isValid() || depth > kDeepest) return;
  if (IsControl(node->role())) {
    const QString name = node->text(QAccessible::Name).trimmed();
    const QString objectName = node->object() != nullptr ? node->object()->objectName() : QString();
    if (name.isEmpty())
      unnamed.push_back({node->role(), objectName});
    else
      named << name;
  }
  for (int i = 0; i < node->childCount(); ++i) CollectUnnamed(node->child(i), unnamed, named, depth + 1);
}

TEST(DialogAccessibility, EveryControlOfEveryDialogHasAName) {
  for (KnownDialog& known : EveryDialog()) {
    SCOPED_TRACE(known.name);
    known.dialog->show();
    QList<Unnamed> unnamed;
    QStringList named;
    CollectUnnamed(QAccessible::queryAccessibleInterface(known.dialog.get()), unnamed, named);
    EXPECT_FALSE(named.isEmpty());
    for (const Unnamed& control : unnamed)
      ADD_FAILURE() << "role " << control.role << " \"" << control.objectName.toStdString() << "\" has no name";
  }
}

// Setup's fields are said by the words beside them: the label names each,
// and its example describes it.
TEST(DialogAccessibility, SetupFieldsAreNamedByTheirLabelsAndDescribedByTheirExamples) {
  const struct {
    const char* field;
    const char* name;  // null: Qt's own
    const char* description;
  } cases[] = {
      {"ipAddressField", "IP Address of radio", "Example: 192.168.1.10"},
      {"udpPortField", "UDP port of radio", "Example: 49220"},
      {"passcodeField", "Passcode of radio", "Example: 12345 (five digits)"},
      // On Linux Qt names a combo box by its value, its label being told
      // apart as what labels it.
      {"portList", nullptr, "Select the serial communications port that you want to use."},
  };
  std::vector<KnownDialog> dialogs = EveryDialog();
  QDialog& setup = *dialogs.front().dialog;
  ASSERT_EQ(setup.objectName(), QStringLiteral("setup"));
  for (const auto& c : cases) {
    auto* field = setup.findChild<QWidget*>(QLatin1String(c.field));
    ASSERT_NE(field, nullptr) << c.field;
    QAccessibleInterface* said = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(said, nullptr) << c.field;
    if (c.name != nullptr) {
      EXPECT_EQ(said->text(QAccessible::Name), QLatin1String(c.name));
    }
    EXPECT_EQ(said->text(QAccessible::Description), QLatin1String(c.description));
  }
}

}  // namespace
