#pragma once
// The ids of the menu commands and of the controls that the dialogs and the
// tests refer to. They are the ids the program's users and its settings have
// always known, so they stay as they are.

#include <QObject>
#include <QWidget>

enum CommandId : int {
  kCommandAbout = 100,
  kCommandUpdateRadio = 32768,
  kCommandVerifyProgram = 32769,
  kCommandQueryMode = 32770,
  kCommandQuit = 32772,
  kCommandToggleIgnoreErrors = 32778,
  kCommandTestMode = 32784,
  kCommandSetup = 32785,
};

enum ControlId : int {
  kControlOk = 1,
  kControlCancel = 2,
  kControlLogView = 102,
  kControlStatusBar = 104,
  // About
  kControlBuiltOn = 1003,
  kControlEmailButton = 1008,
  kControlUpdatesButton = 1009,
  kControlVersion = 1010,
  // Setup Communications
  kControlPortList = 1005,
  kControlStopOnErrors = 1007,
  kControlSerial = 1011,
  kControlEthernet = 1012,
  kControlIpAddress = 1013,
  kControlUdpPort = 1014,
  kControlPasscode = 1015,
  // Merrow - Extended Memory: the six stored programs
  kControlPersonality1 = 1014,
};

// A control carries its id as a property, so that a test (or a later
// accessibility layer) can find it the way the dialog's description names it.
inline constexpr const char* kControlIdProperty = "controlId";

inline void SetControlId(QObject* control, int id) { control->setProperty(kControlIdProperty, id); }

inline int ControlIdOf(const QObject* control) {
  const QVariant id = control->property(kControlIdProperty);
  return id.isValid() ? id.toInt() : 0;
}

// The first child of parent, at any depth, of type T with this id.
template <typename T>
T* FindControl(const QObject* parent, int id) {
  for (T* child : parent->findChildren<T*>())
    if (ControlIdOf(child) == id) return child;
  return nullptr;
}
