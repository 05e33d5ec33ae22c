#include "app/common/dialog_texts.h"

#include "base/text.h"

std::optional<int> OutcomeDialog(const SessionResult& result) {
  switch (result.outcome) {
    case Outcome::Completed:
      if (!result.judged) return kDialogNoErrorCheck;
      if (result.mode == Mode::Program) return result.Succeeded() ? kDialogUpdateDone : kDialogUpdateFailed;
      if (result.mode == Mode::Verify) return result.Succeeded() ? kDialogVerifyDone : kDialogVerifyFailed;
      return std::nullopt;
    case Outcome::CommFailure:
      return kDialogCommFailure;
    default:
      return std::nullopt;
  }
}

std::string SettingsNotReadText(const std::filesystem::path& path, std::error_code error) {
  return EscapeControlCharacters(path.string()) + " is not read (" + error.message() + "): the defaults are used.";
}
