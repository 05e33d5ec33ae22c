// SPDX-License-Identifier: GPL-3.0-or-later
// Identifying the radio from its version reply and refusing a file for
// another model.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "radio/radio_models.h"
#include "radio/reply.h"
#include "support/session_rig.h"

namespace {

struct VersionCase {
  const char* name;
  const char* file;
  const char* reply;
  int slotChoice;          // the personality dialog's answer; 0: no dialog expected
  std::int32_t lastModel;  // the model an earlier operation of this session identified
  const char* sent;        // what follows "?V\r"; "" for nothing
  const char* pane1;
  const char* message;  // "" for no message box
  bool running;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kNoMessage = "";

const VersionCase kVersionCases[] = {
    {"Merrow", "720-a.ruf", "VER 1234 720\r", 0, 0, "ZZ\r", "Merrow 720", kNoMessage, true},
    {"MerrowSlot4", "720-a.ruf", "VER-1234 720\r", 4, 0, "ZZ\r", "Merrow 720", kNoMessage, true},
    {"MerrowSlotCancelled", "720-a.ruf", "VER-1234 720\r", -1, 0, "P0\r", "", kNoMessage, false},
    // The extended-memory mark means nothing for another model.
    {"DashOnKR740", "740-a.ruf", "VER-1234 740\r", 0, 0, "ZZ\r", "Model KR740", kNoMessage, true},
    {"Model750", "750-a.ruf", "VER 1234 750\r", 0, 0, "ZZ\r", "Model 750", kNoMessage, true},
    {"KR740RefusesMerrowFile", "720-a.ruf", "VER 1234 740\r", 0, 0, "", "Model KR740",
     "The selected RUF file is not compatible with the Model KR740", false},
    // Eight characters are too short for a model field, whatever was read before.
    {"TalvoShortReply", "710-a.ruf", "VER 123\r", 0, 720, "XX\r", "Talvo 710", kNoMessage, true},
    {"TalvoModelZero", "720-a.ruf", "VER 1234 0\r", 0, 0, "", "Talvo 710",
     "The selected RUF file is not compatible with the Talvo", false},
    // Nine characters but no model field: nothing read from the radio of an
    // earlier operation stands in for it.
    {"MissingModelAfterAnEarlierRadio", "740-a.ruf", "VER 1234\r", 0, 740, "", "Talvo 710",
     "The selected RUF file is not compatible with the Talvo", false},
    {"MissingModelFirstTime", "710-a.ruf", "VER 1234\r", 0, 0, "XX\r", "Talvo 710", kNoMessage, true},
    // Every row's texts, spelling included.
    {"Refuse720", "100-a.ruf", "VER 1234 720\r", 0, 0, "", "Merrow 720",
     "The selected RUF file is not compatible with the Merrow", false},
    {"Refuse750", "100-a.ruf", "VER 1234 750\r", 0, 0, "", "Model 750",
     "The selected RUF file is not compatible with the Model 750", false},
    {"Refuse760", "100-a.ruf", "VER 1234 760\r", 0, 0, "", "KR-760 Reciever",
     "The selected RUF file is not compatible with the KR-760", false},
    {"Refuse770", "100-a.ruf", "VER 1234 770\r", 0, 0, "", "Brisal V Transceiver",
     "The selected RUF file is not compatible with the BRIS-V", false},
    {"Refuse780", "100-a.ruf", "VER 1234 780\r", 0, 0, "", "Sarnex 780",
     "The selected RUF file is not compatible with the Sarnex", false},
    {"Refuse781", "100-a.ruf", "VER 1234 781\r", 0, 0, "", "Sarnex 2 781",
     "The selected RUF file is not compatible with the Sarnex2", false},
    {"Accept781", "781-a.ruf", "VER 1234 781\r", 0, 0, "ZZ\r", "Sarnex 2 781", kNoMessage, true},
    // A name without a model number gives model 0, which no radio is.
    {"FileNamedWithoutModel", "firmware.ruf", "VER 1234 720\r", 0, 0, "", "Merrow 720",
     "The selected RUF file is not compatible with the Merrow", false},
};

class ModelIdentification : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ModelIdentification, VersionReply) {
  const VersionCase& c = GetParam();
  SessionRig r;
  if (c.lastModel != 0) {
    r.Start(std::to_string(c.lastModel) + "-a.ruf", kTwoRecords);
    r.Reply("VER 1234 " + std::to_string(c.lastModel) + "\r");
    r.Link().sent.clear();
  }
  r.slotChoice = c.slotChoice;
  r.Start(c.file, kTwoRecords);
  r.Reply(c.reply);

  std::vector<std::string> sent;
  for (std::size_t i = 1; i < r.SentCount(); ++i) sent.push_back(r.Sent(i));
  EXPECT_EQ(sent, std::string(c.sent).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
  EXPECT_EQ(r.seen.panes[1], c.pane1);
  // The row's own message leads the refusal; what follows it is
  // ModelMismatchText's (below).
  if (std::string(c.message).empty()) {
    EXPECT_TRUE(r.seen.messages.empty());
  } else {
    ASSERT_EQ(r.seen.messages.size(), 1u);
    EXPECT_TRUE(r.seen.messages[0].starts_with(std::string(c.message) + ": the radio is model ")) << r.seen.messages[0];
    ASSERT_FALSE(r.Outcomes().empty());
    EXPECT_EQ(r.Outcomes().back(), "model refused");
  }
  EXPECT_EQ(r.seen.slotQuestions, c.slotChoice == 0 ? 0 : 1);
  EXPECT_EQ(r.session.IsRunning(), c.running);
  // A start command awaits its answer; a refused file leaves no timer behind.
  EXPECT_EQ(r.loop.NextDue().has_value(), c.running);
  if (c.running) {
    // The Model 750's start command is repeated on silence, any other's is not.
    const std::size_t sent = r.SentCount();
    r.loop.Advance(5000);
    EXPECT_EQ(r.SentCount() - sent, std::string(c.file) == "750-a.ruf" ? 1u : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ModelIdentification, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelIdentification, UnknownModelShowsItsDspVersionAndSendsNothing) {
  struct Case {
    const char* reply;
    const char* versionText;
  };
  // A negative field is shown as the unsigned number it is stored as.
  for (const Case& c :
       {Case{"VER 1234 999\r", "DSP VERSION 1.234"}, Case{"VER   -1 999\r", "DSP VERSION 4294967.295"}}) {
    SCOPED_TRACE(c.reply);
    SessionRig r;
    r.Start("720-a.ruf", kTwoRecords);
    r.Reply(c.reply);
    EXPECT_EQ(r.seen.panes[2], c.versionText);
    EXPECT_EQ(r.seen.panes[1], "");
    EXPECT_NE(r.seen.log.find(std::string(" Unknown radio model 999 (") + c.versionText + ")"), std::string::npos)
        << r.seen.log;
    EXPECT_EQ(r.seen.log.substr(r.seen.log.size() - 2), "\r\n");
    EXPECT_EQ(r.SentCount(), 1u);
    EXPECT_TRUE(r.seen.messages.empty());
    EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"model unknown"});
    // No start command exists for it: a later READY must send nothing.
    r.Reply("READY\r");
    r.loop.Advance(60000);
    EXPECT_EQ(r.SentCount(), 1u);
  }
}

// The refusal says what decided it: which model the radio is, which the
// file's name gives, and the rule between them, the name as a terminal may
// show it.
TEST(ModelIdentification, RefusalNamesBothModelsAndTheNamingRule) {
  const struct {
    const char* file;
    const char* reply;
    const char* message;
  } cases[] = {
      {"740-demo.ruf", "VER 1234 720\r",
       "The selected RUF file is not compatible with the Merrow: the radio is model 720 (Merrow 720), and the file's "
       "name, 740-demo.ruf, gives model 740. A radio takes only a file whose name begins with its model number: "
       "720*.ruf for this one."},
      // A Talvo answers with model 0, and takes the files of 710.
      {"720-a.ruf", "VER 1234 0\r",
       "The selected RUF file is not compatible with the Talvo: the radio is model 710 (Talvo 710), and the file's "
       "name, 720-a.ruf, gives model 720. A radio takes only a file whose name begins with its model number: "
       "710*.ruf for this one."},
      {"firmware.ruf", "VER 1234 781\r",
       "The selected RUF file is not compatible with the Sarnex2: the radio is model 781 (Sarnex 2 781), and the "
       "file's name, firmware.ruf, begins with no model number. A radio takes only a file whose name begins with its "
       "model number: 781*.ruf for this one."},
      {"7\x1B]0;x\a.ruf", "VER 1234 740\r",
       "The selected RUF file is not compatible with the Model KR740: the radio is model 740 (Model KR740), and the "
       "file's name, 7\\x1B]0;x\\x07.ruf, gives model 7. A radio takes only a file whose name begins with its model "
       "number: 740*.ruf for this one."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SessionRig r;
    r.Start(c.file, kTwoRecords);
    r.Reply(c.reply);
    EXPECT_EQ(r.seen.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"model refused"});
  }
}

// What makes a reply a version reply: "VER" first, and fields that hold
// numbers in their range where they are there at all. A field that holds no
// such number makes the reply noise, never a model: the radio would be
// named by digits it never sent.
TEST(VersionReplyFields, AFieldThatHoldsNoNumberInRangeIsNoVersionReply) {
  const struct {
    const char* text;
    std::optional<std::int64_t> dsp;  // when it reads as a version reply
    std::optional<std::int64_t> model;
    bool isVersionReply;
    bool hasModelField;
  } cases[] = {
      {"VER 1234 720\r", 1234, 720, true, true},
      {"VER-1234 720\r", 1234, 720, true, true},
      // A Talvo's short replies: no model field, or nothing but the line end there.
      {"VER 1234\r", 1234, std::nullopt, true, true},
      {"VER 123\r", 123, std::nullopt, true, false},
      {"VER 1234 \r", 1234, std::nullopt, true, true},
      {"VER\r", std::nullopt, std::nullopt, true, false},
      {"VER 1234 0\r", 1234, 0, true, true},
      // A negative version is the unsigned number it is stored as; a model
      // is what three digits say.
      {"VER   -1 999\r", -1, 999, true, true},
      {"VER 99999 999\r", 99999, 999, true, true},
      {"VER 1234 1000\r", std::nullopt, std::nullopt, false, true},
      // The fields sit at fixed places: digits beyond what 32 bits hold run
      // on into the model's place.
      {"VER 99999999999999999999999 720\r", std::nullopt, std::nullopt, false, true},
      {"VER 4294967296\r", std::nullopt, std::nullopt, false, true},
      {"VER 1234 7200000000000000000000000000\r", std::nullopt, std::nullopt, false, true},
      {"VER 1234 -720\r", std::nullopt, std::nullopt, false, true},
      // Words where the numbers go.
      {"VERSION 1.2.3\r", std::nullopt, std::nullopt, false, true},
      {"VER 1234 X720\r", std::nullopt, std::nullopt, false, true},
      {"VER abc\r", std::nullopt, std::nullopt, false, false},
      {"xVER 1234 720\r", std::nullopt, std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string_view text = c.text;
    const std::optional<VersionReply> fields = ReadVersionReply(text);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(ClassifyReply(bytes) == ReplyKind::Version, c.isVersionReply);
    ASSERT_EQ(fields.has_value(), c.isVersionReply);
    if (!fields) continue;
    EXPECT_EQ(fields->dspVersion, c.dsp);
    EXPECT_EQ(fields->model, c.model);
    EXPECT_EQ(fields->hasModelField, c.hasModelField);
  }
}

// A reply that only looks like a version reply identifies nothing: the
// question is asked again once the radio has been silent for its period, and
// the real answer then counts. Identify reports no radio on it either.
TEST(VersionReplyFields, ALookAlikeIsAskedAgainOnTheSilenceRule) {
  for (const Mode mode : {Mode::Program, Mode::Identify}) {
    for (const char* lookAlike :
         {"VER 99999999999999999999999 720\r", "VER 1234 7200000000000000000000000000\r", "VERSION 1.2.3\r"}) {
      SCOPED_TRACE(lookAlike);
      SessionRig r;
      if (mode == Mode::Identify) {
        r.request.mode = Mode::Identify;
        ASSERT_TRUE(r.session.Start(r.request));
      } else {
        r.Start("720-a.ruf", kTwoRecords);
      }
      r.Reply(lookAlike);
      EXPECT_FALSE(r.seen.identified);
      EXPECT_EQ(r.seen.panes[1], "");
      EXPECT_TRUE(r.seen.results.empty());
      EXPECT_EQ(r.SentCount(), 1u);
      r.loop.Advance(kCheckedResponseTimeoutMs);
      ASSERT_EQ(r.SentCount(), 2u);
      EXPECT_EQ(r.LastSent(), "?V\r");
      r.Reply("VER 1234 720\r");
      ASSERT_TRUE(r.seen.identified);
      EXPECT_EQ(r.seen.identified->model, 720);
      EXPECT_EQ(r.seen.identified->dspVersion, 1234u);
      if (mode == Mode::Identify) {
        EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"identified"});
      } else {
        EXPECT_EQ(r.LastSent(), "ZZ\r");
      }
    }
  }
}

// The slot question may be answered later, as a window's dialog does; the
// radio waits meanwhile, and its silence is no communication failure.
TEST(ModelIdentification, SlotAnsweredLaterWithTheRadioSilentMeanwhile) {
  SessionRig r;
  r.Start("720-a.ruf", "#E010203\r\n" + std::string(kTwoRecords));
  r.Reply("VER-1234 720\r");
  EXPECT_EQ(r.seen.slotQuestions, 1);
  EXPECT_TRUE(r.session.IsChoosingSlot());
  r.loop.Advance(120000);
  EXPECT_TRUE(r.seen.results.empty());
  EXPECT_EQ(r.SentCount(), 1u);
  r.session.ChooseSlot(2);
  EXPECT_EQ(r.LastSent(), "ZZ\r");
  r.Reply("READY\r");
  EXPECT_EQ(r.LastSent(), std::string("E\x02\x00\x00\xFE\r", 6));
}

TEST(ModelIdentification, OperationEndedDuringTheSlotChoiceSendsNothing) {
  SessionRig r;
  r.Start("720-a.ruf", kTwoRecords);
  r.Reply("VER-1234 720\r");
  r.session.Abort("interrupted");
  r.session.ChooseSlot(4);
  EXPECT_EQ(r.SentCount(), 1u);
  EXPECT_EQ(r.seen.panes[1], "");
  EXPECT_TRUE(r.seen.messages.empty());
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"aborted"});
}

TEST(ModelIdentification, ReplyWhileTheSlotIsChosenStartsNothing) {
  SessionRig r;
  r.Start("720-a.ruf", "#E010203\r\n:03001000010203E7\r\n:00000001FF\r\n");
  r.Reply("VER-1234 720\r");
  r.Reply("READY\r");  // a stray reply while the user thinks
  ASSERT_EQ(r.SentCount(), 1u);
  r.session.ChooseSlot(2);
  ASSERT_EQ(r.SentCount(), 2u);  // the version query and the start command, no erase
  EXPECT_EQ(r.LastSent(), "ZZ\r");
  r.Reply("READY\r");
  EXPECT_EQ(r.LastSent(), std::string("E\x02\x00\x00\xFE\r", 6));
}

TEST(ModelIdentification, ChosenSlotReachesTheEraseCommand) {
  SessionRig r;
  r.slotChoice = 4;
  r.Start("720-a.ruf", "#E010203\r\n:02000002F0000C\r\n:03001000010203E7\r\n:00000001FF\r\n");
  r.Reply("VER-1234 720\r");
  r.Reply("READY\r");
  EXPECT_EQ(r.LastSent(), std::string("E\x04\x00\x00\xFC\r", 6));
  r.Reply("E\r");  // the extended address is left out for a stored program
  EXPECT_EQ(r.LastSent(), kRecord1Command);
}

// Without its extended addresses, a file whose segments share 16-bit
// addresses would write one segment over the other in a stored program: it
// is refused before anything is erased. The radio's main program takes it.
TEST(ModelIdentification, SegmentsThatOverlapWithoutTheirAddressesAreNoStoredProgram) {
  const std::string twoSegments =
      "#E010203\r\n:020000020000FC\r\n:03001000010203E7\r\n:020000020001FB\r\n:03001000010203E7\r\n:00000001FF\r\n";
  SessionRig r;
  r.slotChoice = 4;
  r.Start("720-a.ruf", twoSegments);
  r.Reply("VER-1234 720\r");
  EXPECT_EQ(r.SentCount(), 1u);  // the version query only: no start command, no erase
  ASSERT_EQ(r.seen.messages.size(), 1u);
  EXPECT_NE(r.seen.messages[0].find("cannot be stored as a radio personality: line 5"), std::string::npos)
      << r.seen.messages[0];
  EXPECT_NE(r.seen.log.find(r.seen.messages[0]), std::string::npos);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"file refused"});
  EXPECT_FALSE(r.loop.NextDue());
  r.Reply("READY\r");
  EXPECT_EQ(r.SentCount(), 1u);

  SessionRig main;
  main.Start("720-a.ruf", twoSegments);
  main.PassIdentification();
  EXPECT_EQ(main.LastSent(), std::string("E\x01\x02\x03\xFA\r", 6));
}

}  // namespace
