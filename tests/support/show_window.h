// Showing a window offscreen so that it takes the focus like a real one.
#pragma once

class QWidget;

namespace testing_support {

// Shows the window, makes it the active one and waits until it is; fails the
// test when it does not become active.
void ShowActive(QWidget& window);

}  // namespace testing_support
