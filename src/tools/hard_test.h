// The hardware test: every LPT and COM output driven by hand, every input watched twice a
// second, the check boxes labelled with the pins of the chosen cable or adapter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/doctor.h"

namespace tools {

// The pin captions of one cable or adapter variant. Parallel: D0..D7, STROBE, ACK, BUSY,
// PE, SLCT, ERROR, GND. Serial: CD, RxD, TxD, DTR, GND, DSR, RTS, CTS, RI. An empty caption
// leaves the control without text.
struct TParallelVariant {
  const char* name;
  std::array<const char*, 15> captions;
};
struct TSerialVariant {
  const char* name;
  std::array<const char*, 9> captions;
};
extern const std::array<TParallelVariant, 11> kParallelVariants;
extern const std::array<TSerialVariant, 3> kSerialVariants;

enum TParallelControl { kD0 = 0, kStrobe = 8, kAck, kBusy, kPE, kSlct, kError, kLptGnd };
enum TSerialControl { kCD = 0, kRxD, kTxD, kDTR, kComGnd, kDSR, kRTS, kCTS, kRI };

class THardTestForm {
 public:
  static constexpr const char* kCaption = "Hardware Test";
  static constexpr int kTimerInterval = 500;

  THardTestForm() { FormCreate(); }

  void FormCreate();
  void FormShow();   // opens the COM port at 9600 baud, starts the timer
  void FormClose();  // stops the timer, clears the data register, power off, closes the port
  void ComboBox1Change(int index);
  void ComboBox2Change(int index);
  void SerialPageShow();
  void SerialPageHide();
  void Timer1Timer();
  // The port set-up diagnosis for the configured names, into DiagnoseLines. `bench` is
  // the simulated bench when the program runs on it.
  void DiagnoseBtnClick(sim::TBench* bench);

  // The data register the parallel outputs give (bit n = DnCheck XOR the flag).
  uint8_t DataByte() const;

  // ---- Parallel Port page ----
  int ComboBox1Index = 0;
  std::array<std::string, 15> ParallelCaptions;
  std::array<bool, 8> DCheck{};
  bool StrobeCheck = false;
  bool BUSYCheck = false, ACKCheck = false, PECheck = false, SLCTCheck = false, ERRORCheck = false;
  // ---- Serial Port page ----
  int ComboBox2Index = 0;
  std::array<std::string, 9> SerialCaptions;
  std::string TxDEdit = "AA";
  std::string RxDStatic;
  bool DTRCheck = false, RTSCheck = false;
  bool CDCheck = false, DSRCheck = false, CTSCheck = false, RICheck = false;

  bool Timer1Enabled = false;
  bool ParallelInvert = false;  // recomputed at every tick
  bool SerialInvert = true;
  std::vector<TDoctorLine> DiagnoseLines;

  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  bool ComOpen() const;
};

}  // namespace tools
