// A window shown offscreen with scripted services and a temporary folder, for
// tests that drive it like a user.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTest>

#include "tests/support/fake_services.h"
#include "tests/support/show_window.h"
#include "tests/support/temp_dir.h"
#include "ui/cnv1.h"

namespace testing_support {

class WindowFixture : public ::testing::Test {
 protected:
  WindowFixture() : form(services, dir.path()) { ShowActive(form); }

  template <typename T>
  T* Find(const char* name) {
    T* found = form.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  TempDir dir;
  FakeServices services;
  TForm1 form;
};

// Types text into the widget key by key, each key carrying its character, as a
// keyboard with the right layout would (QTest::keyClicks handles Latin-1 only).
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    if (c == u'\n') {
      QTest::keyClick(widget, Qt::Key_Return);
    } else {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

}  // namespace testing_support
