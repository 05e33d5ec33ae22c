#include "app/cli/check_report.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/cli/file_open_failure.h"
#include "base/text.h"
#include "ruf/ruf_survey.h"

namespace {

std::string Sentence(std::string clause) {
  if (!clause.empty()) clause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(clause[0])));
  return clause + ".";
}

}  // namespace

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
  std::printf("Model:         %d (from the file name)\n", ModelFromFileName(path));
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
  if (r.problemCount > listed) std::printf("... and %d more problems not listed.\n", r.problemCount - listed);
  if (r.slotOverlap)
    std::printf("Stored program: not possible: %s.\n", r.slotOverlap->text.c_str());
  if (r.firstEveryModeProblem)
    std::printf("Result:        REFUSED: this file is not sent to a radio in any mode\n");
  else if (!r.IsSound())
    std::printf("Result:        DAMAGED: do not program this file\n");
  else
    std::printf("Result:        sound\n");
  return r.IsSound() ? 0 : 1;
}
