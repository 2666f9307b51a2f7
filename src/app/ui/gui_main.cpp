#include "app/ui/gui_main.h"

#include <QApplication>
#include <QMainWindow>

namespace app::ui {

int RunGui(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Varnix 2.2");
  window.show();
  return application.exec();
}

}  // namespace app::ui
