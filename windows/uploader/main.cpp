// uploader: the loader's window. Drop a DVP program file on it to load it into the controller
// or the emulator.
#include "UploaderApp.h"

int main(int argc, char** argv) {
  quillon::CuploaderApp app(argc, argv);
  if (!app.InitInstance()) return 1;
  return app.exec();
}
