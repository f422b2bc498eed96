// The receive command against the virtual TI-85: what the calculator sends,
// what the user answers, what the file holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/command_rig.h"
#include "transfer/var_file.h"

namespace {

using ::testing::ElementsAre;

const KeyCode Receive = Key::Alt('r');

TEST(Receive, OneProgramLandsInItsOwnFile) {
  CommandRig rig;
  const CalcVariable hello = SampleNamed("HELLO");
  rig.calc->pressSend(JobOf({hello}));
  rig.saveAs("hello");
  rig.run(Receive);
  EXPECT_THAT(rig.errors(), ElementsAre());
  ASSERT_EQ(rig.dialogs().size(), 1u);
  EXPECT_EQ(rig.dialogs()[0].mask, "*.85p");
  std::optional<Bytes> bytes = rig.file("hello.85p");
  ASSERT_TRUE(bytes);
  VarFileCheck check = ReadVarFile(*bytes);
  ASSERT_TRUE(check.ok()) << check.tail;
  ASSERT_EQ(check.file.entries.size(), 1u);
  EXPECT_EQ(check.file.entries[0].header, hello.header);
  EXPECT_EQ(check.file.entries[0].parts.at(0), hello.data);
}

}  // namespace
