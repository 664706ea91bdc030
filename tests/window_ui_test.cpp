// The main window's first state, its keys and its error report, offscreen.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "platform/file_error.h"
#include "tests/support/fake_services.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_fixture.h"
#include "ui/cnv1.h"

namespace {

using testing_support::Shown;

using WindowTest = testing_support::WindowFixture;

// Walks the window as the fixture hands it over, before any file is listed or any item triggered.
// Captions are compared whole, trailing blanks and colons included, so a change to a caption in
// the form has to be made here too.
TEST_F(WindowTest, FirstStateCaptionsAndVisibility) {
  EXPECT_EQ(form.windowTitle(), "Конвертация HTML-страниц");
  EXPECT_EQ(Find<QGroupBox>("RG1")->title(), "Конвертировать в :  ");
  EXPECT_EQ(Find<QRadioButton>("RG1Item0")->text(), "Windows-1251");
  EXPECT_EQ(Find<QRadioButton>("RG1Item1")->text(), "Koi8-r");
  EXPECT_EQ(Find<QRadioButton>("RG1Item2")->text(), "UTF-8");
  // -1 means that no target encoding is chosen yet. The items count from 0 in the order of the
  // three captions above, so 2 would be UTF-8.
  EXPECT_EQ(form.RG1Index(), -1);
  EXPECT_EQ(Find<QGroupBox>("GroupBox2")->title(), "Список файлов (HTML-странички) : ");
  EXPECT_EQ(Find<QGroupBox>("GroupBox1")->title(), "Текст : ");
  EXPECT_EQ(Find<QGroupBox>("GroupBox3")->title(), "Расширения HNML-док. :  ");
  // One extension to a line; the line break after the last one is part of the expected text.
  EXPECT_EQ(Find<QPlainTextEdit>("Memo4")->toPlainText(), "HTM\nHTML\n");
  EXPECT_TRUE(Find<QPlainTextEdit>("Memo1")->toPlainText().isEmpty());
  EXPECT_EQ(Find<ui::FileListBox>("ListBox1")->count(), 0);
  EXPECT_TRUE(Find<QLabel>("Label1")->text().isEmpty());
  EXPECT_EQ(Find<QLabel>("Label2")->text(), "Правая кнопка мыши - меню");

  auto* tabs = Find<QTabWidget>("TN1");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(tabs->tabText(0), "Список");
  EXPECT_EQ(tabs->tabText(1), "Настройка");

  EXPECT_EQ(Find<QCheckBox>("CheckBox1")->text(),
            "Автоматически открывать текст при перемещении по списку");
  EXPECT_EQ(Find<QCheckBox>("CheckBox2")->text(),
            "Автоматически перекодировать в Windows-1251 (при просмотре)");
  EXPECT_EQ(Find<QCheckBox>("CheckBox3")->text(), "Сохранять файлы с именами в строчных символах");

  // The six context items start hidden; the pop-up separator is always shown.
  EXPECT_FALSE(Find<QLabel>("Label2")->isVisible());
  // A QMenu widget is itself visible only while popped up, so whether the menu is offered on the
  // bar is read from its menuAction().
  EXPECT_FALSE(Find<QMenu>("N10")->menuAction()->isVisible());
  for (const char* name : {"N3", "N4", "N8", "Win12511"}) {
    EXPECT_FALSE(Find<QAction>(name)->isVisible()) << name;
  }
  EXPECT_TRUE(Find<QAction>("N7")->isVisible());
  EXPECT_TRUE(Find<QAction>("N7")->isSeparator());
}

// Checks each item's caption and shortcut by name first, then the exact order of the bar and of
// every menu. An item added to the form needs a place in both halves, as the sizes are compared
// too.
TEST_F(WindowTest, MenusHoldTheirItemsInOrder) {
  struct Item {
    const char* name;
    const char* caption;
    const char* key;
  };
  const Item items[] = {
      {"N2", "Открыть", ""},
      {"N6", "Перекодировать и сохранить (заменив старые файлы)", ""},
      {"N11", "Посмотреть текст", "F4"},
      {"N12", "Запуск внешнего броузера(по умолчанию)", "F3"},
      {"N13", "Перекодировать для просмотра", "F2"},
      {"N14", "Удалить файл из списка", "F8"},
      {"N9", "?", ""},
      {"N3", "Посмотреть текст (F4)", ""},
      {"N8", "Запуск внешнего броузера(по умолчанию) (F3)", ""},
      {"Win12511", "Перекодировать для просмотра (F2)", ""},
      {"N4", "Удалить файл из списка (F8)", ""},
      // Added after the original items of their menus.
      {"ShowByContent", "Показать по содержимому", ""},
      {"ClearList", "Очистить список", ""},
      {"Quit", "Выход", "Ctrl+Q"},
      {"HelpManual", "Справка", "F1"},
      {"AboutItem", "О программе", ""},
  };
  for (const Item& item : items) {
    auto* action = Find<QAction>(item.name);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromUtf8(item.caption)) << item.name;
    // An item without a shortcut gives an empty string. The pop-up items N3, N8, Win12511 and N4
    // name their key in the caption alone, while N11 to N14 hold the real shortcuts: Qt runs
    // neither of two enabled actions that claim one key in the same window.
    EXPECT_EQ(action->shortcut().toString(), item.key) << item.name;
    // Qt reports a hidden action as disabled; no item is ever disabled by hand.
    if (action->isVisible()) {
      EXPECT_TRUE(action->isEnabled()) << item.name;
    }
  }

  const auto bar = Find<QMenuBar>("MainMenu1")->actions();
  // ASSERT leaves the test when the size is wrong, so the indexing below never reads past the
  // list. The same holds for each menu that follows.
  ASSERT_EQ(bar.size(), 3);
  EXPECT_EQ(bar[0]->text(), "Файл");
  EXPECT_EQ(bar[1]->text(), "СтрокаСписка");
  EXPECT_EQ(bar[2], Find<QAction>("N9"));

  const auto file = Find<QMenu>("N1")->actions();
  ASSERT_EQ(file.size(), 7);
  EXPECT_EQ(file[0], Find<QAction>("N2"));
  EXPECT_TRUE(file[1]->isSeparator());
  EXPECT_EQ(file[2], Find<QAction>("N6"));
  EXPECT_EQ(file[3], Find<QAction>("UndoLast"));  // after the original items
  EXPECT_EQ(file[4], Find<QAction>("UndoChoose"));
  EXPECT_TRUE(file[5]->isSeparator());
  EXPECT_EQ(file[6], Find<QAction>("Quit")) << "last";

  const auto popup = Find<QMenu>("PopupMenu1")->actions();
  // The separator N7 is listed by its object name like the items, so its place is checked with
  // theirs.
  const std::vector<QString> popup_order = {
      "N3", "N8", "Win12511", "N7", "N4", "ShowByContent", "ClearList"};
  ASSERT_EQ(popup.size(), popup_order.size());
  for (std::size_t i = 0; i < popup_order.size(); ++i) {
    EXPECT_EQ(popup[i]->objectName(), popup_order[i]);
  }
  const auto line = Find<QMenu>("N10")->actions();
  const std::vector<QString> line_order = {"N11", "N12",           "N13",
                                           "N14", "ShowByContent", "ClearList"};
  ASSERT_EQ(line.size(), line_order.size());
  for (std::size_t i = 0; i < line_order.size(); ++i) {
    EXPECT_EQ(line[i]->objectName(), line_order[i]);
  }

  // "?" holds the manual first, then the About box.
  const auto help = Find<QMenu>("HelpMenu")->actions();
  ASSERT_EQ(help.size(), 2);
  EXPECT_EQ(help[0], Find<QAction>("HelpManual"));
  EXPECT_EQ(help[1], Find<QAction>("AboutItem"));
  // N9 is the action that opens this menu, which ties the third entry of the bar to the two items
  // above.
  EXPECT_EQ(Find<QMenu>("HelpMenu")->menuAction(), Find<QAction>("N9"));
}

// F4, F3, F2 and F8 reach their items from every control while the menu that
// holds them is hidden; with Shift, Ctrl or Alt they run nothing.
TEST_F(WindowTest, FunctionKeysWorkFromEveryControlWhileTheirMenuIsHidden) {
  struct Key {
    Qt::Key key;
    const char* item;
  };
  const Key keys[] = {
      {Qt::Key_F4, "N11"}, {Qt::Key_F3, "N12"}, {Qt::Key_F2, "N13"}, {Qt::Key_F8, "N14"}};
  // A precondition: with N10 showing, the presses below would prove nothing about a hidden menu.
  ASSERT_FALSE(Find<QMenu>("N10")->menuAction()->isVisible());
  const char* controls[] = {"ListBox1", "Memo1", "RG1Item0", "TN1", "CheckBox1", "Memo4"};
  for (const char* control : controls) {
    auto* widget = Find<QWidget>(control);
    // A control on a tab page that is not current cannot take the focus, so its page is opened
    // first. SettingsPage is no ancestor of TN1 itself, which therefore gets page 0.
    form.findChild<QTabWidget*>("TN1")->setCurrentIndex(
        form.findChild<QWidget*>("SettingsPage")->isAncestorOf(widget) ? 1 : 0);
    widget->setFocus();
    QApplication::processEvents();
    for (const Key& k : keys) {
      // A new spy for each key starts from 0, so the counts below belong to this control and key
      // alone.
      QSignalSpy fired(Find<QAction>(k.item), &QAction::triggered);
      // The focused widget is asked for anew at each press, since the focus may rest on a child of
      // the control or move when an item runs.
      QTest::keyClick(QApplication::focusWidget(), k.key);
      EXPECT_EQ(fired.count(), 1) << control << " " << k.item;
      for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        QTest::keyClick(QApplication::focusWidget(), k.key, modifier);
      }
      // Still the one plain press: had Shift+F4 run the item as well, the count would be 2.
      EXPECT_EQ(fired.count(), 1) << control << " " << k.item << " with a modifier";
    }
  }
}

TEST_F(WindowTest, TheAboutItemUnderTheQuestionMarkOpensTheAboutBox) {
  Find<QAction>("AboutItem")->trigger();
  ASSERT_EQ(services.log.size(), 1u);
  EXPECT_EQ(services.log[0].kind, Shown::kExec);
  EXPECT_EQ(services.log[0].text, "AboutBox");
}

// Guard must catch the exception, report it once and return normally. The cases fix the ending: a
// full stop is added after a letter, Latin or Cyrillic, while "!", ")" and a blank at the end
// leave the message as it is.
TEST_F(WindowTest, GuardTurnsAFileErrorIntoTheStandardReport) {
  struct Case {
    const char* message;
    const char* shown;
  };
  const Case cases[] = {
      {"Cannot open file /tmp/x.htm", "Cannot open file /tmp/x.htm."},
      {"Text exceeds memo capacity", "Text exceeds memo capacity."},
      {"Готово !!!", "Готово !!!"},
      {"ends in a bracket)", "ends in a bracket)"},
      {"ends in a blank ", "ends in a blank "},
      {"Не найден", "Не найден."},
  };
  for (const Case& c : cases) {
    // Without this the second case would find two entries and fail the size check.
    services.log.clear();
    bool after = false;
    form.Guard([&] {
      throw platform::FileError(c.message);
      after = true;
    });
    // The throw leaves the lambda before the assignment, so the flag stays false.
    EXPECT_FALSE(after);
    ASSERT_EQ(services.log.size(), 1u);
    EXPECT_EQ(services.log[0].kind, Shown::kErrorReport);
    EXPECT_EQ(services.log[0].text, QString::fromUtf8(c.shown));
  }
}

}  // namespace
