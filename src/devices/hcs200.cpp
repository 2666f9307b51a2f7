#include "devices/hcs200.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "base/convert.h"
#include "base/format.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hw/adapter_lines.h"
#include "hw/guards.h"
#include "platform/dialogs.h"

namespace devices {

namespace {

using framework::TControl;
using hw::TLine;

// The encoder's programming wiring.
struct THcsWiring {
  static constexpr TLine Clock = TLine::Out4;
  static constexpr TLine Data = TLine::Out2;
  static constexpr TLine DataIn = TLine::In2;
};
// Clock and data low, Out3 and Out5 low throughout, the other lines high.
constexpr uint8_t kIdle = hw::DataValue(
    {{TLine::Out2, false}, {TLine::Out3, false}, {TLine::Out4, false}, {TLine::Out5, false}});
static_assert(kIdle == 0x1E);

// Microseconds.
constexpr int32_t kEntryClockHigh = 4000, kEntryDataHigh = 4000, kEntryDataLow = 200,
                  kEntryClockLow = 4000, kClockHigh = 200, kClockLow = 200, kWriteTime = 37000;

std::atomic<unsigned> g_instances{0};

void ShowError(const std::string& text) {
  platform::Dialogs().MessageBox("Error", text, platform::mbOK, platform::TMsgIcon::Error);
}

void UpperCase(TControl& c) {
  std::string up = c.Caption;
  std::transform(up.begin(), up.end(), up.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  if (up == c.Caption) return;
  c.Caption = up;
  c.SelStart = static_cast<int>(up.size());
  c.SelLength = 0;
}

}  // namespace

Thcs200BaseFrame::Thcs200BaseFrame() {
  name_ = base::Format("HCS200BaseFrame_%u", g_instances.fetch_add(1));
  Label1.Caption = "Manufacturer's Code";
  Label2.Caption = "Serial No";
  Label3.Caption = "Seed Value";
  Label4.Caption = "Counter";
  Label5.Caption = "Encryption Key";
  Label6.Caption = "Discrim. Bits";
  for (TControl* c : {&MH, &ML, &SN, &SV, &KH, &KL}) c->Caption = "00000000";
  Counter.Caption = "0000";
  DB.Caption = "000";
  for (TControl* c : {&KH, &KL, &DB}) c->Enabled = false;  // read-only displays
  GroupBox1.Caption = " Trip Point ";
  VTS9.Caption = "9V";
  VTS9.Checked = true;
  VTS6.Caption = "6V";
  GroupBox2.Caption = " Baudrate ";
  BS400.Caption = "400us";
  BS200.Caption = "200us";
  BS200.Checked = true;
  BitBtn2.Caption = "Program";
}

std::vector<framework::TControlBinding> Thcs200BaseFrame::Controls() {
  using K = framework::TControlKind;
  auto change = [this](TControl& c) {
    return [this, &c] {
      UpperCase(c);
      MHChange();
    };
  };
  return {
      {"Label1", K::Label, &Label1, {}},
      {"MH", K::Edit, &MH, change(MH), 0, [this] { MHExit(); }},
      {"ML", K::Edit, &ML, change(ML), 0, [this] { MLExit(); }},
      {"Label2", K::Label, &Label2, {}},
      {"SN", K::Edit, &SN, change(SN), 0, [this] { SNExit(); }},
      {"Label3", K::Label, &Label3, {}},
      {"SV", K::Edit, &SV, change(SV), 0, [this] { SVExit(); }},
      {"Label4", K::Label, &Label4, {}},
      {"Counter", K::Edit, &Counter, change(Counter), 0, [this] { CounterExit(); }},
      {"Label5", K::Label, &Label5, {}},
      {"KH", K::Edit, &KH, {}},
      {"KL", K::Edit, &KL, {}},
      {"Label6", K::Label, &Label6, {}},
      {"DB", K::Edit, &DB, {}},
      {"GroupBox1", K::Label, &GroupBox1, {}},
      {"VTS9", K::Radio, &VTS9, [this] { Radio(VTS9, VTS6); }, 1},
      {"VTS6", K::Radio, &VTS6, [this] { Radio(VTS6, VTS9); }, 1},
      {"GroupBox2", K::Label, &GroupBox2, {}},
      {"BS400", K::Radio, &BS400, [this] { Radio(BS400, BS200); }, 2},
      {"BS200", K::Radio, &BS200, [this] { Radio(BS200, BS400); }, 2},
      {"BitBtn2", K::Button, &BitBtn2, [this] { BitBtn2Click(); }},
  };
}

void Thcs200BaseFrame::Radio(TControl& on, TControl& off) {
  on.Checked = true;
  off.Checked = false;
  MHChange();
}

void Thcs200BaseFrame::SetDevice(uint16_t deviceIndex) {
  deviceIndex_ = deviceIndex;
  BringToFront();
  if (!buffer_) return;
  buffer_->SetDataSize(static_cast<int64_t>(framework::DeviceInfo(deviceIndex).Size) - 1);
  buffer_->Refresh();
  buffer_->SetModified(true);
}

void Thcs200BaseFrame::SelectEncoder() {
  BringToFront();
  if (!buffer_) return;
  buffer_->SetDataSize(kImageBytes - 1);
  buffer_->Refresh();
  buffer_->SetModified(true);
}

int Thcs200BaseFrame::CalculateKey() {
  int errors = 0;
  const auto counter = base::TryStrToInt("$" + Counter.Caption);
  if (!counter || Counter.Caption.size() > 4)
    ++errors;
  else
    counter_ = static_cast<uint16_t>(*counter);
  if (const auto v = base::TryStrToInt("$" + SN.Caption))
    serial_ = static_cast<uint32_t>(*v);
  else
    ++errors;
  if (const auto v = base::TryStrToInt("$" + SV.Caption))
    seed_ = static_cast<uint32_t>(*v);
  else
    ++errors;
  const auto ml = base::TryStrToInt64("$" + ML.Caption);
  const auto mh = base::TryStrToInt64("$" + MH.Caption);
  if (!ml) ++errors;
  if (!mh) ++errors;
  const uint32_t manLo = ml ? static_cast<uint32_t>(*ml) : 0;
  const uint32_t manHi = mh ? static_cast<uint32_t>(*mh) : 0;

  const uint32_t keyLo = seed_ ^ manLo;
  const uint32_t keyHi = serial_ ^ manHi;
  const uint16_t disc = static_cast<uint16_t>(serial_ & 0x0FFF);
  const uint16_t config =
      static_cast<uint16_t>(disc | (VTS9.Checked ? 0x1000 : 0) | (BS200.Checked ? 0x2000 : 0));
  words_ = {static_cast<uint16_t>(keyLo),
            static_cast<uint16_t>(keyLo >> 16),
            static_cast<uint16_t>(keyHi),
            static_cast<uint16_t>(keyHi >> 16),
            counter_,
            0,
            static_cast<uint16_t>(serial_),
            static_cast<uint16_t>(serial_ >> 16),
            static_cast<uint16_t>(seed_),
            static_cast<uint16_t>(seed_ >> 16),
            0,
            config};
  if (errors == 0) {
    KL.Caption = base::Format("%.8x", keyLo);
    KH.Caption = base::Format("%.8x", keyHi);
    DB.Caption = base::Format("%3.3x", disc);
    if (buffer_) {
      // Straight into the bytes: no undo step, the modified flag unchanged.
      for (int w = 0; w < kWords; ++w) {
        buffer_->SetByte(2 * w, static_cast<uint8_t>(words_[w]));
        buffer_->SetByte(2 * w + 1, static_cast<uint8_t>(words_[w] >> 8));
      }
      buffer_->Refresh();
    }
  }
  return errors;
}

void Thcs200BaseFrame::MHChange() {
  if (CalculateKey() != 0) ShowError("Can not calculate encription key ");
}

void Thcs200BaseFrame::ExitCheck(const TControl& field, size_t tooLong, const char* message) {
  if (field.Caption.size() >= tooLong) ShowError(message);
}
void Thcs200BaseFrame::MHExit() { ExitCheck(MH, 9, "Wrong Manufacturer Code"); }
void Thcs200BaseFrame::MLExit() { ExitCheck(ML, 9, "Wrong Manufacturer Code"); }
void Thcs200BaseFrame::SNExit() { ExitCheck(SN, 9, "Wrong Serial Number"); }
void Thcs200BaseFrame::SVExit() { ExitCheck(SV, 9, "Wrong SEED  VALUE"); }
void Thcs200BaseFrame::CounterExit() { ExitCheck(Counter, 5, "Wrong COUNTER VALUE"); }

bool Thcs200BaseFrame::BitBtn2Click() {
  errors_ = 0;
  // A shorter buffer has no image to send: refused before the adapter is touched.
  if (!buffer_ || buffer_->DataSize() < kImageBytes) {
    platform::Dialogs().MessageBox(
        "Warning",
        base::Format("The encoder image takes %d bytes; the buffer holds only %d.", kImageBytes,
                     buffer_ ? buffer_->DataSize() : 0),
        platform::mbOK, platform::TMsgIcon::Exclamation);
    return false;
  }
  std::array<uint16_t, kWords> image{};
  for (int w = 0; w < kWords; ++w)
    image[w] = static_cast<uint16_t>(buffer_->GetByte(2 * w) | (buffer_->GetByte(2 * w + 1) << 8));

  auto& status = framework::e2StatusForm();
  status.BeginStatus(framework::smProgram, DeviceName(), 0, kImageBytes - 1);
  const hw::TWaitCycles entryClockHigh(kEntryClockHigh), entryDataHigh(kEntryDataHigh),
      entryDataLow(kEntryDataLow), entryClockLow(kEntryClockLow), clockHigh(kClockHigh),
      clockLow(kClockLow), writeTime(kWriteTime);
  using W = THcsWiring;
  hw::TLineDriver<hw::TCopy::Private> lines(kIdle);
  lines.Write(kIdle);
  {
    // Declared in this order so that normal priority comes back before the power-off.
    hw::TPowerGuard power;
    hw::TPriorityGuard priority;
    writeTime();
    lines.Hi(W::Clock);
    entryClockHigh();
    lines.Hi(W::Data);
    entryDataHigh();
    lines.Lo(W::Data);
    entryDataLow();
    lines.Lo(W::Clock);
    entryClockLow();
    for (uint16_t word : image) {
      for (int bit = 0; bit < 16; ++bit) {
        lines.Set(W::Data, ((word >> bit) & 1) != 0);
        lines.Hi(W::Clock);
        clockHigh();
        lines.Lo(W::Clock);
        clockLow();
      }
      writeTime();
    }
    lines.Hi(W::Data);  // released: the encoder drives it now
    for (uint16_t word : image) {
      writeTime();
      uint16_t read = 0;
      for (int bit = 0; bit < 16; ++bit) {
        if (lines.In(W::DataIn)) read = static_cast<uint16_t>(read | (1u << bit));
        lines.Hi(W::Clock);
        clockHigh();
        lines.Lo(W::Clock);
        clockLow();
      }
      if (read != word) ++errors_;
    }
    writeTime();
  }
  status.EndStatus(errors_ == 0, false, static_cast<uint32_t>(errors_));
  return errors_ == 0;
}

void THCSXXXFrame::CreateWnd() {
  Thcs200BaseFrame::CreateWnd();
  for (TControl* c :
       {&Label1, &MH, &ML,     &Label2, &SN,        &Label3, &SV,   &Label4,    &Counter, &Label5,
        &KH,     &KL, &Label6, &DB,     &GroupBox1, &VTS9,   &VTS6, &GroupBox2, &BS400,   &BS200})
    c->Visible = false;
}

std::unique_ptr<framework::TFamilyFrame> CreateHCS200Frame() {
  return std::make_unique<THCS200Frame>();
}
std::unique_ptr<framework::TFamilyFrame> CreateHCSXXXFrame() {
  return std::make_unique<THCSXXXFrame>();
}

}  // namespace devices
