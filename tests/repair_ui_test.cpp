// The window and text decoded twice, offscreen: the list marks such a page,
// the batch repairs it only with the option on, the window's undo gives it
// back, and the option is kept with the other settings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "convert/page/document.h"
#include "tests/support/list_entries.h"
#include "tests/support/window_fixture.h"
#include "ui/win1251_codec.h"

namespace {

using testing_support::ReadFile;
using testing_support::Shown;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::filesystem::path kSamples = std::filesystem::path(TEST_DATA_DIR) / "mojibake";
constexpr char kDamaged[] = "utf-8_as_windows-1251_one_paragraph";

class RepairWindowTest : public testing_support::WindowFixture {
 protected:
  RepairWindowTest() {
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    WriteFile(damaged, ReadFile(kSamples / (std::string(kDamaged) + ".htm")));
    WriteFile(clean, ReadFile(kSamples / "clean_typography.htm"));
    testing_support::ListPaths(form, {damaged, clean});
    form.SetRG1Index(2);  // UTF-8, the pages' own
  }

  void ClickRepairOption() {
    form.TN1->setCurrentIndex(1);
    QTest::mouseClick(form.RepairOption, Qt::LeftButton);
    form.TN1->setCurrentIndex(0);
  }

  // Runs the batch, answering its question with OK; returns the question's facts.
  QString RunBatch() {
    services.log.clear();
    services.confirm_answers = {true};
    form.N6->trigger();
    for (const Shown& shown : services.log) {
      if (shown.kind == Shown::kConfirm) return shown.details;
    }
    ADD_FAILURE() << "no question";
    return {};
  }

  TempDir state;
  TempDir site;
  const std::string damaged = site / "damaged.htm";
  const std::string clean = site / "clean.htm";
};

TEST_F(RepairWindowTest, TheOptionStandsAfterTheOthersOffByDefault) {
  auto* options = static_cast<QVBoxLayout*>(form.GroupBox4->layout());
  ASSERT_EQ(options->count(), 6);
  EXPECT_EQ(options->itemAt(3)->widget(), form.CheckBox4);
  EXPECT_EQ(options->itemAt(4)->widget(), form.NamesToUtf8Box);
  EXPECT_EQ(options->itemAt(5)->widget(), form.RepairOption);
  EXPECT_EQ(form.RepairOption->text(), "Исправлять дважды перекодированный текст");
  EXPECT_FALSE(form.RepairOption->isChecked());
}

TEST_F(RepairWindowTest, MarkedRepairedWithTheOptionOnlyAndUndone) {
  const testing_support::ListedEntry marked = testing_support::Entry(form.ListBox1, 0);
  QTRY_VERIFY(form.MarksRead());
  EXPECT_EQ(marked.toolTip(),
            ui::DisplayPath(damaged) + "\nЕсть дважды перекодированный текст (участков: 1)");
  EXPECT_FALSE(marked.icon().isNull());
  EXPECT_TRUE(testing_support::Entry(form.ListBox1, 1).icon().isNull());
  EXPECT_EQ(testing_support::Entry(form.ListBox1, 1).toolTip(),
            testing_support::Entry(form.ListBox1, 1).text());

  // Off, the batch writes the page back (line breaks) with its damage.
  const QString off = RunBatch();
  EXPECT_FALSE(off.contains(QStringLiteral("Дважды"))) << off.toStdString();
  const std::string damaged_bytes = ReadFile(damaged);
  EXPECT_EQ(damaged_bytes,
            convert::NormalizeLineBreaks(ReadFile(kSamples / (std::string(kDamaged) + ".htm"))));
  QTRY_VERIFY(form.MarksRead());
  EXPECT_FALSE(marked.icon().isNull()) << "still damaged";

  // On, it is repaired; the mark goes with the damage.
  ClickRepairOption();
  ASSERT_TRUE(form.RepairOption->isChecked());
  const QString on = RunBatch();
  EXPECT_TRUE(on.endsWith("\nДважды перекодированный текст будет исправлен.")) << on.toStdString();
  EXPECT_EQ(ReadFile(damaged), convert::NormalizeLineBreaks(
                                   ReadFile(kSamples / (std::string(kDamaged) + ".repaired.htm"))));
  QTRY_VERIFY(form.MarksRead());
  EXPECT_TRUE(marked.icon().isNull());
  EXPECT_EQ(marked.toolTip(), marked.text());

  // The window's undo brings the damage back, and its mark.
  services.log.clear();
  services.confirm_answers = {true};
  form.UndoLast->trigger();
  EXPECT_EQ(ReadFile(damaged), damaged_bytes);
  QTRY_VERIFY(form.MarksRead());
  EXPECT_FALSE(marked.icon().isNull());
}

// The batch's question reads the marks not read yet on the window's thread,
// encodings alone; text decoded twice is still looked for in the background.
TEST_F(RepairWindowTest, MarksReadForTheQuestionStillGetTheirSearch) {
  services.confirm_answers = {false};
  form.N6->trigger();
  ASSERT_EQ(services.Count(Shown::kConfirm), 1);
  QTRY_VERIFY(form.MarksRead());
  EXPECT_FALSE(testing_support::Entry(form.ListBox1, 0).icon().isNull());
  EXPECT_TRUE(testing_support::Entry(form.ListBox1, 0).toolTip().endsWith("(участков: 1)"));
}

TEST_F(RepairWindowTest, TheOptionIsKeptWithTheSettings) {
  ClickRepairOption();
  EXPECT_TRUE(form.close());
  EXPECT_NE(ReadFile(dir / "Tarvolin.ini").find("YesRepairDoubleDecoded=1\r\n"), std::string::npos);
  TForm1 next(services, dir.path());
  EXPECT_TRUE(next.RepairOption->isChecked());
  next.TN1->setCurrentIndex(1);
  QTest::mouseClick(next.RepairOption, Qt::LeftButton);
  EXPECT_TRUE(next.close());
  EXPECT_NE(ReadFile(dir / "Tarvolin.ini").find("YesRepairDoubleDecoded=0\r\n"), std::string::npos);
}

}  // namespace
