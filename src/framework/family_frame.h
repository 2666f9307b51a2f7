// What the programmer panel knows of a device frame: it is given the page's buffer, it
// is created with its window, and picking a device of its family hands it the index.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/controls.h"

namespace hexedit {
class TBytescope;
}

namespace framework {

// A check box's handler runs after the view put the new state into Checked; a radio
// button's handler checks it and clears the others of its Group in the model.
enum class TControlKind { Label, Edit, Button, CheckBox, Radio };

// One control of a frame as a view lays it out: a label followed by an edit share a row,
// everything else takes the frame's width, in the order listed (top to bottom).
struct TControlBinding {
  const char* Name;  // the control's own name ("StartEdit", "ReadBtn")
  TControlKind Kind;
  TControl* Control;
  // A button's click, an edit's change (run after the view put the typed text into
  // Caption), a check box's toggle (after the view set Checked); empty when the control
  // has none.
  std::function<void()> Handler;
  int Group = 0;  // radio buttons: the group they belong to
  // An edit lost the focus (the entry was left).
  std::function<void()> OnExit = {};
};

class TFamilyFrame {
 public:
  virtual ~TFamilyFrame() = default;
  // Takes the device and comes to the front of the panel.
  virtual void SetDevice(uint16_t deviceIndex) = 0;
  // The window's creation; families hide or show controls after the inherited part.
  virtual void CreateWnd() {}
  // The controls the frame shows, for a view that renders any family the same way.
  virtual std::vector<TControlBinding> Controls() { return {}; }

  void SetBuffer(hexedit::TBytescope* buffer) { buffer_ = buffer; }
  hexedit::TBytescope* Buffer() const { return buffer_; }
  const std::string& Name() const { return name_; }

  // The frame came to the front of its parent (the view raises it).
  std::function<void(TFamilyFrame&)> OnBringToFront;

 protected:
  void BringToFront() {
    if (OnBringToFront) OnBringToFront(*this);
  }
  hexedit::TBytescope* buffer_ = nullptr;  // the page's buffer; not owned
  std::string name_;
};

}  // namespace framework
