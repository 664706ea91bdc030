// The per-file view commands and the list's selection and focus.
#include "ui/cnv1.h"

void TForm1::N3Click() {}
void TForm1::N8Click() {}
void TForm1::Win12511Click() {}
void TForm1::ListBox1Click() {}
void TForm1::ListBox1Enter() {}
void TForm1::ListBox1Exit() {}
