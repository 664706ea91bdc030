// The batch: recode and save every listed file.
#include "ui/cnv1.h"

void TForm1::N6Click() {}
