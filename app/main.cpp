// quindara: the gallery application. See app/QDApplicationMain.h.

#include "app/QDApplicationMain.h"

int main(int argc, char** argv) { return QDApplicationMain(argc, argv); }
