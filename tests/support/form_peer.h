// Lets a test call the window's private operations on the working text, the
// way its commands call them.
#pragma once

#include <string>

#include "ui/cnv1.h"

class TForm1Peer {
 public:
  static bool ShowFile(TForm1& form, const std::string& path) { return form.ShowFile(path); }
  static int DetectCharset(TForm1& form) { return form.DetectCharset(); }
  static void RecodeText(TForm1& form, unsigned char direction) { form.RecodeText(direction); }
  static void RewriteCharset(TForm1& form, int target) { form.RewriteCharset(target); }
};
