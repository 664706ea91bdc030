// The window's batch as a program of its own, for a test to run under a
// recorder: the window offscreen, its state in STATE, the PAGES listed, the
// target TARGET (0 Windows-1251, 1 KOI8-R, 2 UTF-8), lower-case names as asked,
// then Перекодировать answered OK. Exits 0 once the batch ended with
// "Готово !!!", 1 otherwise.
//   window_batch_run STATE TARGET LOWERCASE(0|1) PAGE...
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fake_services.h"
#include "tests/support/list_entries.h"
#include "ui/cnv1.h"

int main(int argc, char* argv[]) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: window_batch_run STATE TARGET LOWERCASE PAGE...\n");
    return 2;
  }
  QApplication app(argc, argv);
  testing_support::FakeServices services;
  auto form = std::make_unique<TForm1>(services, argv[1]);
  form->show();
  form->SetRG1Index(std::atoi(argv[2]));
  form->findChild<QCheckBox*>("CheckBox3")->setChecked(std::string(argv[3]) == "1");
  testing_support::ListPaths(*form, std::vector<std::string>(argv + 4, argv + argc));
  services.log.clear();
  services.confirm_answers = {true};
  form->findChild<QAction*>("N6")->trigger();
  int status = 1;
  for (const testing_support::Shown& shown : services.log) {
    if (shown.text == "Готово !!!") status = 0;
  }
  if (status != 0) {
    for (const testing_support::Shown& shown : services.log) {
      std::fprintf(stderr, "%s\n%s\n", shown.text.toStdString().c_str(),
                   shown.informative.toStdString().c_str());
    }
  }
  // The state it would write at close is not what is measured.
  std::fflush(nullptr);
  std::_Exit(status);
}
