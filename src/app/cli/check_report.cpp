// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/check_report.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/cli/file_open_failure.h"
#include "base/text.h"
#include "radio/radio_models.h"
#include "ruf/ruf_survey.h"

namespace {

// Capitalizes the first character and adds a full stop; the cast to unsigned char keeps
// std::toupper defined for bytes above 127, and an empty clause becomes just ".".
std::string Sentence(std::string clause) {
  if (!clause.empty()) clause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(clause[0])));
  return clause + ".";
}

}  // namespace

// Exit status is 3 when the file can't be opened or read; otherwise it is 0 only when the survey
// is sound and the name gives a known radio, so a sound file named for no radio still returns 1.
int PrintCheckReport(const std::string& path) {
  RufFile file;
  if (!file.Open(path)) {
    std::fprintf(stderr, "%s\n", FileOpenFailureText(path, errno).c_str());
    return 3;
  }
  const RufSurvey r = SurveyRufFile(file);
  if (r.readError != 0) {
    std::fprintf(stderr, "Unable to read %s: %s\n", EscapeControlCharacters(path).c_str(), std::strerror(r.readError));
    return 3;
  }
  std::printf("File:          %s\n", EscapeControlCharacters(path).c_str());
  // Every radio refuses a file whose name does not begin with its model
  // number: a name that gives no model of a radio is as bad as a damaged file.
  const std::int32_t model = ModelFromFileName(path);
  const RadioModel* radio = RadioForFiles(model);
  // Without a slash, find_last_of gives npos and npos + 1 wraps to 0, so "720-x.ruf" is taken
  // whole; "dir/720-x.ruf" gives "720-x.ruf".
  const std::string_view name = std::string_view(path).substr(path.find_last_of('/') + 1);
  // A name whose first three characters read as a number, such as "999-x.ruf", is told apart from
  // one with no number at all.
  if (radio)
    std::printf("Model:         %d (from the file name)\n", model);
  else if (ReadLeadingDecimal(name.substr(0, 3)))
    std::printf("Model:         %d (from the file name): no radio has this model\n", model);
  else
    std::printf("Model:         none: the file name does not begin with a model number\n");
  std::printf("Data lines:    %d\n", r.dataLines);
  for (const auto& [kind, count] : r.recordsByKind) std::printf("  %-27s %d\n", kind.c_str(), count);
  std::printf("Comment lines: %d\nDirectives:    %d\nBlank lines:   %d\n", r.commentLines, r.directiveLines,
              r.blankLines);
  if (r.hasData)
    std::printf("Addresses:     %08X-%08X (%u bytes span)\n", r.lowAddress, r.highAddress,
                r.highAddress - r.lowAddress + 1);
  else
    std::printf("Addresses:     no data\n");
  std::printf("End record:    %s\n", r.endsWithEndRecord ? "yes" : "no (the file may be cut short)");
  int listed = 0;
  for (const RufProblem& problem : r.problems) {
    std::printf("%s\n", Sentence(problem.text).c_str());
    ++listed;
  }
  // problemCount counts every problem while the list may hold fewer: 25 counted and 20 listed
  // prints "5 more".
  if (r.problemCount > listed) std::printf("... and %d more problems not listed.\n", r.problemCount - listed);
  if (r.slotOverlap) std::printf("Stored program: not possible: %s.\n", r.slotOverlap->text.c_str());
  if (!radio)
    std::printf(
        "No radio takes this file: a radio takes only a file whose name begins with its model number "
        "(720-x.ruf for a Merrow 720).\n");
  // The checks run in order of weight: a problem that refuses every mode comes first, then damage,
  // and only a sound file is refused for its name.
  if (r.firstEveryModeProblem)
    std::printf("Result:        REFUSED: this file is not sent to a radio in any mode\n");
  else if (!r.IsSound())
    std::printf("Result:        DAMAGED: do not program this file\n");
  else if (!radio)
    std::printf("Result:        REFUSED: no radio takes a file of this name\n");
  else
    std::printf("Result:        sound\n");
  return r.IsSound() && radio ? 0 : 1;
}
