#include "app/ui/socket_dialog.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/cli/hardware.h"
#include "platform/dialogs.h"
#include "sim/bench.h"
#include "sim/chips.h"
#include "sim/socket_store.h"

namespace app::ui {

namespace {
constexpr const char* kEmpty = "(empty socket)";

void Warn(const std::string& text) {
  platform::Dialogs().MessageBox("Warning", text, platform::mbOK, platform::TMsgIcon::Exclamation);
}

// A line edit with a "..." button that opens a file dialog.
QLineEdit* FileRow(QDialog& dialog, QFormLayout* form, const QString& label,
                   const QString& objectName, const QString& title, const QString& filter) {
  auto* row = new QHBoxLayout;
  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName(objectName);
  auto* browse = new QPushButton("...", &dialog);
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, edit, title, filter] {
    const QString name = QFileDialog::getOpenFileName(&dialog, title, QString(), filter);
    if (!name.isEmpty()) edit->setText(name);
  });
  row->addWidget(edit);
  row->addWidget(browse);
  form->addRow(label, row);
  return edit;
}
}  // namespace

QString SocketText(sim::TBench* bench) {
  if (!bench) return {};
  const auto* device = bench->Socket();
  return "Simulated bench, socket: " +
         (device ? QString::fromStdString(device->Name()) : QString("empty"));
}

bool RunSocketDialog(QWidget* parent, sim::TBench& bench, const sim::TSocketStore* store) {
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

  // What the chip's memory starts from.
  auto* kept = new QRadioButton("The chip the socket kept", &dialog);
  kept->setObjectName("KeptRadio");
  auto* erased = new QRadioButton("An erased chip", &dialog);
  erased->setObjectName("ErasedRadio");
  auto* fromFile = new QRadioButton("An image file:", &dialog);
  fromFile->setObjectName("ImageRadio");
  kept->setChecked(true);
  auto* group = new QButtonGroup(&dialog);
  for (auto* b : {kept, erased, fromFile}) group->addButton(b);
  auto* startBox = new QVBoxLayout;
  for (auto* b : {kept, erased, fromFile}) startBox->addWidget(b);
  form->addRow("Memory", startBox);
  QLineEdit* image = FileRow(dialog, form, "Image file", "ImageEdit", "Initial memory",
                             "Binary File (*.bin);;All Files (*)");
  QObject::connect(image, &QLineEdit::textEdited, &dialog,
                   [fromFile] { fromFile->setChecked(true); });
  auto* keptInfo = new QLabel(&dialog);
  keptInfo->setObjectName("KeptInfo");
  keptInfo->setWordWrap(true);
  form->addRow("Kept in", keptInfo);
  auto showKept = [&] {
    const QListWidgetItem* item = list->currentItem();
    if (!store || !item || item->text() == kEmpty) {
      keptInfo->setText(store ? QString::fromStdString(store->Folder()) : QString("(not kept)"));
      return;
    }
    const std::string name = item->text().toStdString();
    keptInfo->setText(QString::fromStdString(store->PathOf(name)) +
                      (store->Has(name) ? "" : " (none yet: the chip starts erased)"));
  };
  QObject::connect(list, &QListWidget::currentRowChanged, &dialog, showKept);
  showKept();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return false;

  const QString choice = list->currentItem()->text();
  const std::string file = fromFile->isChecked() ? image->text().trimmed().toStdString() : "";
  if (fromFile->isChecked() && file.empty()) {
    Warn("Choose the image file the chip starts from");
    return false;
  }
  std::shared_ptr<sim::TVirtualDevice> device;
  std::string reason;
  if (choice != kEmpty) {
    device = sim::MakeVirtualDevice(choice.toStdString(), file, reason);
    if (!device) {
      Warn(reason);
      return false;
    }
  }
  // The chip that leaves the socket is kept before the new one may take its image.
  if (store && !KeepSocketChip(bench, *store, reason)) Warn(reason);
  if (!device) {
    bench.Unplug();
    return true;
  }
  bench.Plug(device);
  if (store) {
    std::string warning;
    RestoreSocketChip(bench, *store, file, erased->isChecked(), warning);
    if (!warning.empty()) Warn(warning);
  }
  return true;
}

bool RunMasterDialog(QWidget* parent, sim::TBench& bench) {
  QDialog dialog(parent);
  dialog.setObjectName("MasterDialog");
  dialog.setWindowTitle("Bench Master");
  auto* form = new QFormLayout(&dialog);
  auto* text = new QLabel(
      "The emulator's runs on the bench answer a virtual master that plays this file\n"
      "(one transaction a line: write A0 00 DE AD, read A0 00 2, wait 5ms) and end\n"
      "when it is done. Without a file a run waits for the Stop button.",
      &dialog);
  form->addRow(text);
  QLineEdit* file = FileRow(dialog, form, "Master file", "MasterEdit", "Master file",
                            "Text File (*.txt);;All Files (*)");
  file->setText(QString::fromStdString(bench.MasterFile()));
  file->setPlaceholderText("none");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QPushButton* none = buttons->addButton("None", QDialogButtonBox::ResetRole);
  none->setObjectName("NoMasterBtn");
  QObject::connect(none, &QPushButton::clicked, &dialog, [file] { file->clear(); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  bench.SetMasterFile(file->text().trimmed().toStdString());
  return true;
}

}  // namespace app::ui
