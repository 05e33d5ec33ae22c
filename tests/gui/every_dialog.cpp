// SPDX-License-Identifier: GPL-3.0-or-later
#include "every_dialog.h"

#include "app/common/dialog_texts.h"
#include "app/gui/about_dialog.h"
#include "app/gui/dialog_look.h"
#include "app/gui/personality_dialog.h"
#include "app/gui/result_dialog.h"
#include "app/gui/setup_dialog.h"

namespace {

// Owned by the test, not by its own close.
std::unique_ptr<QDialog> Kept(QMessageBox* box) {
  // Turning off delete-on-close leaves the unique_ptr as the only owner: a box that deleted itself
  // when a test closed it would otherwise be freed a second time when the vector goes.
  box->setAttribute(Qt::WA_DeleteOnClose, false);
  return std::unique_ptr<QDialog>(box);
}

// Both the serial and the network fields hold values, so every field of Setup has text for the
// tests to check.
SetupValues TypicalSetup() {
  SetupValues values;
  values.comPort = "COM1";
  values.serial = true;
  values.ipAddress = "192.168.1.10";
  values.udpPort = 49220;
  values.passcode = 12345;
  return values;
}

}  // namespace

std::vector<KnownDialog> EveryDialog() {
  std::vector<KnownDialog> dialogs;
  // The third argument is a function that returns the serial ports to offer; it yields one
  // adapter, so the dialog's port list is not empty.
  dialogs.push_back({"Setup", std::make_unique<SetupDialog>(nullptr, TypicalSetup(), [] {
                       SerialPortInfo adapter;
                       adapter.path = "/dev/ttyUSB0";
                       return std::vector<SerialPortInfo>{adapter};
                     })});
  dialogs.push_back({"About", std::make_unique<AboutDialog>(nullptr)});
  dialogs.push_back({"personality", std::make_unique<PersonalityDialog>(nullptr)});
  // Each of the six outcome codes gets its own dialog, named by its number, such as "outcome "
  // followed by the value of kDialogUpdateDone.
  for (const int outcome : {kDialogCommFailure, kDialogUpdateDone, kDialogVerifyDone, kDialogNoErrorCheck,
                            kDialogVerifyFailed, kDialogUpdateFailed})
    dialogs.push_back({"outcome " + std::to_string(outcome), std::make_unique<ResultDialog>(nullptr, outcome)});
  // The same failure with advice text added covers the outcome dialog's longer form.
  dialogs.push_back(
      {"outcome with advice", std::make_unique<ResultDialog>(nullptr, kDialogCommFailure, kNoAnswerText)});
  // The message boxes are wrapped by Kept, so the vector owns them like the other dialogs.
  dialogs.push_back(
      {"message", Kept(MakeMessageBox(nullptr, QMessageBox::NoIcon, "Unable to open file", QMessageBox::Ok))});
  // The model and DSP version give IdentifiedRadioText the fields it writes.
  RadioIdentified radio;
  radio.modelName = "Merrow 720";
  radio.dspVersion = 1234;
  dialogs.push_back(
      {"Identify", Kept(MakeMessageBox(nullptr, QMessageBox::NoIcon, IdentifiedRadioText(radio), QMessageBox::Ok))});
  // This question is the one box here with two buttons and an icon.
  dialogs.push_back({"question", Kept(MakeMessageBox(nullptr, QMessageBox::Warning, kStopDuringUpdateText,
                                                     QMessageBox::Yes | QMessageBox::No))});
  return dialogs;
}
