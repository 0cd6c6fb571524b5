// Linkmill: pick bdhd and qvod links out of pasted text and turn them into
// ed2k links.
#include <QApplication>
#include <cstdlib>

#include "app/main_window.h"
#include "tasks/settings.h"
#include "tasks/start_task.h"
#include "tasks/task_runner.h"

int main(int argc, char** argv) {
  using namespace linkmill;
  QApplication app(argc, argv);

  const ServiceHosts hosts = DefaultServiceHosts();
  MainWindow window([&hosts](Controls& controls) {
    return std::make_unique<TaskRunner>(controls, StartTask, hosts);
  });
  window.show();
  const int status = app.exec();

  // Tasks may still be waiting for the window or the network. End the
  // process with them, before any destructor could run under their feet.
  std::_Exit(status);
}
