// The Open dialog's choice back to native bytes: a name that is not valid UTF-8
// is found by how it shows, and only when no other name shows the same.
#include "ui/chosen_path.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;
using ui::DialogText;

TEST(ChosenPath, FindsTheOneNameThatShowsTheSame) {
  TempDir dir;
  const std::string name = dir / "\xCF\xF0 \xFF.htm";
  WriteFile(name, "x");
  WriteFile(dir / "other.htm", "x");
  EXPECT_EQ(ui::ChosenPath(DialogText(name)), name);
  EXPECT_EQ(ui::ChosenPath(DialogText(dir / "other.htm")), dir / "other.htm");
  // What names no file comes back as given, to be reported as not found.
  const std::string missing = dir / "\xFE\xFE.htm";
  const QByteArray shown = DialogText(missing).toUtf8();
  EXPECT_EQ(ui::ChosenPath(DialogText(missing)), shown.toStdString());
}

TEST(ChosenPath, TwoNamesThatShowAlikeAreNotGuessed) {
  TempDir dir;
  WriteFile(dir / "\xFF.htm", "x");
  WriteFile(dir / "\xFE.htm", "x");
  const QString shown = DialogText(dir / "\xFF.htm");
  ASSERT_EQ(shown, DialogText(dir / "\xFE.htm"));
  EXPECT_EQ(ui::ChosenPath(shown), shown.toUtf8().toStdString());
}

}  // namespace
