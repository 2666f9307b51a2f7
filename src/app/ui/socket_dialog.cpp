#include "app/ui/socket_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/dialogs.h"
#include "sim/bench.h"
#include "sim/chips.h"

namespace app::ui {

namespace {
constexpr const char* kEmpty = "(empty socket)";
}

QString SocketText(sim::TBench* bench) {
  if (!bench) return {};
  const auto* device = bench->Socket();
  return "Simulated bench, socket: " +
         (device ? QString::fromStdString(device->Name()) : QString("empty"));
}

bool RunSocketDialog(QWidget* parent, sim::TBench& bench) {
  QDialog dialog(parent);
  dialog.setObjectName("SocketDialog");
  dialog.setWindowTitle("Bench Socket");
  auto* form = new QFormLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("DeviceList");
  list->addItem(kEmpty);
  const QString current =
      bench.Socket() ? QString::fromStdString(bench.Socket()->Name()) : QString(kEmpty);
  for (const auto& name : sim::VirtualDeviceNames()) list->addItem(QString::fromStdString(name));
  const auto found = list->findItems(current, Qt::MatchFixedString);
  list->setCurrentRow(found.isEmpty() ? 0 : list->row(found.front()));
  form->addRow("Device", list);

  auto* imageRow = new QHBoxLayout;
  auto* image = new QLineEdit(&dialog);
  image->setObjectName("ImageEdit");
  image->setPlaceholderText("erased");
  auto* browse = new QPushButton("...", &dialog);
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
    const QString name = QFileDialog::getOpenFileName(&dialog, "Initial memory", QString(),
                                                      "Binary File (*.bin);;All Files (*)");
    if (!name.isEmpty()) image->setText(name);
  });
  imageRow->addWidget(image);
  imageRow->addWidget(browse);
  form->addRow("Image file", imageRow);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return false;

  const QString choice = list->currentItem()->text();
  if (choice == kEmpty) {
    bench.Unplug();
    return true;
  }
  std::string reason;
  auto device =
      sim::MakeVirtualDevice(choice.toStdString(), image->text().trimmed().toStdString(), reason);
  if (!device) {
    platform::Dialogs().MessageBox("Warning", reason, platform::mbOK,
                                   platform::TMsgIcon::Exclamation);
    return false;
  }
  bench.Plug(std::move(device));
  return true;
}

}  // namespace app::ui
