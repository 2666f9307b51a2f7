// The windows of the instruments and utilities: thin Qt views over the models in tools/.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <array>

#include "tools/compare.h"
#include "tools/freq_meter.h"
#include "tools/hard_test.h"
#include "tools/hex_dec.h"
#include "tools/pulse_gen.h"

namespace sim {
class TBench;
}

namespace tools::ui {

// "Hex - Dec Converter": a stay-on-top tool window.
class THexDecWindow : public QDialog {
  Q_OBJECT
 public:
  explicit THexDecWindow(QWidget* parent = nullptr);
  THexDecForm& Model() { return model_; }
  QLineEdit *HexEdit, *DecEdit;
  QToolButton *DataTypeBtn, *DataOrderBtn;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Sync();
  THexDecForm model_;
};

// "Compare": a stay-on-top tool window over two hex editor pages.
class TCompareWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TCompareWindow(QWidget* parent = nullptr);
  TCompareForm& Model() { return model_; }
  QLabel *File1Text, *File2Text;
  QToolButton* CompareBtn;
  QListWidget* CompareList;
  QStatusBar* StatusBar;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Sync();
  TCompareForm model_;
};

// "Pulse Generator", shown modally.
class TPulsGenWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TPulsGenWindow(QWidget* parent = nullptr);
  ~TPulsGenWindow() override;
  TPulsGenForm& Model() { return model_; }
  void done(int result) override;
  QComboBox* OutputComboBox;
  QToolButton *PeriodBtn, *WidthBtn, *ModeBtn, *PowerBtn, *StatusBtn;
  QLineEdit *PeriodEdit, *WidthEdit;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Sync();
  TPulseSettings settings_;
  TPulsGenForm model_{settings_};
};

// "Frequency Meter ", shown modally.
class TFreqMeterWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TFreqMeterWindow(QWidget* parent = nullptr);
  ~TFreqMeterWindow() override;
  TFreqMeterForm& Model() { return model_; }
  void done(int result) override;
  QComboBox* InputComboBox;
  QLabel* DisplayText;
  QToolButton* StatusBtn;
  QTimer* Timer1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Sync();
  TFreqMeterState state_;
  TFreqMeterForm model_{state_};
};

// "Hardware Test", shown modally, with the diagnosis of the port set-up.
class THardTestWindow : public QDialog {
  Q_OBJECT
 public:
  // `bench`: the simulated bench when the program runs on it, for the diagnosis.
  explicit THardTestWindow(sim::TBench* bench, QWidget* parent = nullptr);
  THardTestForm& Model() { return model_; }
  void done(int result) override;
  QTabWidget* PageControl;
  QComboBox *ComboBox1, *ComboBox2;
  std::array<QCheckBox*, 8> DCheck;
  QCheckBox *StrobeCheck, *BUSYCheck, *ACKCheck, *PECheck, *SLCTCheck, *ERRORCheck;
  QCheckBox *DTRCheck, *RTSCheck, *CDCheck, *DSRCheck, *CTSCheck, *RICheck;
  QLabel *LPTGNDLabel, *TxDLabel, *RxDLabel, *COMGNDLabel, *RxDStatic;
  QLineEdit* TxDEdit;
  QToolButton* DiagnoseBtn;
  QPlainTextEdit* DiagnoseText;
  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Sync();
  THardTestForm model_;
  sim::TBench* bench_;
  bool open_ = false;
};

}  // namespace tools::ui
