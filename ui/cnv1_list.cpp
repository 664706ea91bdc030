// The file list: the Open command, the folder scan and the remove command.
#include "ui/cnv1.h"

void TForm1::N2Click() {}
void TForm1::AddFolderFiles() {}
void TForm1::N4Click() {}
