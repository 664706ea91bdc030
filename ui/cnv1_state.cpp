// The state kept between runs in the state folder.
#include "ui/cnv1.h"

void TForm1::LoadState() {}
void TForm1::SaveState() {}
