/*
 * Shows first, then activates; a timed-out wait is a non-fatal failure, so the test continues.
 */
#include "tests/support/show_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

namespace testing_support {

void ShowActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

}  // namespace testing_support
