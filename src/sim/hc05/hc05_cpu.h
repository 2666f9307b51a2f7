// A 68HC05 CPU core: the whole instruction set with its addressing modes, condition codes,
// stack and the bus-cycle counts of the family's reference manual. Memory and the on-chip
// peripherals are reached through THc05Bus, so the same core serves any member of the
// family. Undefined opcodes halt the core and say where.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sim {

class THc05Bus {
 public:
  virtual ~THc05Bus() = default;
  virtual uint8_t Read(uint16_t address) = 0;
  virtual void Write(uint16_t address, uint8_t value) = 0;
};

// Condition code bits.
inline constexpr uint8_t kCcrC = 0x01, kCcrZ = 0x02, kCcrN = 0x04, kCcrI = 0x08, kCcrH = 0x10;

enum class THc05Mode : uint8_t {
  Illegal,
  Inherent,   // no operand (also the A and X forms of the read-modify-write group)
  Immediate,  // #opr8
  Direct,     // opr8 in page 0
  Extended,   // opr16
  Indexed2,   // opr16,X
  Indexed1,   // opr8,X
  Indexed0,   // ,X
  Relative,   // rel8
  BitDirect,  // BSET/BCLR n,opr8
  BitBranch,  // BRSET/BRCLR n,opr8,rel8
};

struct THc05Opcode {
  const char* Mnemonic;
  THc05Mode Mode;
  uint8_t Cycles;  // bus cycles (branches: the same whether taken or not)
};

// The opcode map, indexed by opcode.
const std::array<THc05Opcode, 256>& Hc05Opcodes();
// Length of an instruction in bytes (0 for an undefined opcode).
int Hc05Length(THc05Mode mode);

class THc05Cpu {
 public:
  explicit THc05Cpu(THc05Bus& bus) : bus_(bus) {}

  // Registers. SP is nine bits wide in the address space but only its low six change:
  // it always lies in 0x00C0..0x00FF.
  uint8_t A = 0, X = 0;
  uint8_t CCR = 0xE0 | kCcrI;  // bits 7..5 read as ones
  uint8_t SP = 0xFF;
  uint16_t PC = 0;
  // The level of the IRQ pin, as BIH and BIL test it.
  bool IrqPin = true;
  // Last address of the part's map: the vectors lie below it (SWI at VectorTop - 3).
  uint16_t VectorTop = 0x1FFF;

  // Starts at `pc` with the state a reset leaves (SP 0xFF, I set).
  void Reset(uint16_t pc);
  // Executes one instruction and returns its bus cycles; 0 when the core is halted.
  int Step();
  uint64_t Cycles() const { return cycles_; }
  uint64_t Instructions() const { return instructions_; }

  enum class TState { Running, Stopped, Waiting, Halted };
  TState State() const { return state_; }
  // Why the core halted (an undefined opcode), empty otherwise.
  const std::string& HaltReason() const { return haltReason_; }

 private:
  uint8_t Fetch() { return bus_.Read(PC++); }
  uint16_t Fetch16() {
    const uint16_t hi = Fetch();
    return static_cast<uint16_t>((hi << 8) | Fetch());
  }
  void Push(uint8_t v) {
    bus_.Write(SP, v);
    SP = static_cast<uint8_t>(0xC0 | ((SP - 1) & 0x3F));
  }
  uint8_t Pull() {
    SP = static_cast<uint8_t>(0xC0 | ((SP + 1) & 0x3F));
    return bus_.Read(SP);
  }
  void SetNZ(uint8_t r) {
    CCR = static_cast<uint8_t>((CCR & ~(kCcrN | kCcrZ)) | (r & 0x80 ? kCcrN : 0) |
                               (r == 0 ? kCcrZ : 0));
  }
  void SetFlag(uint8_t flag, bool on) {
    CCR = on ? static_cast<uint8_t>(CCR | flag) : static_cast<uint8_t>(CCR & ~flag);
  }
  bool Flag(uint8_t flag) const { return (CCR & flag) != 0; }
  uint16_t EffectiveAddress(THc05Mode mode);
  uint8_t ReadModifyWrite(uint8_t op, uint8_t m);
  void RegisterMemory(uint8_t op, THc05Mode mode);
  bool BranchTaken(uint8_t op) const;
  void Halt(uint8_t op);

  THc05Bus& bus_;
  uint64_t cycles_ = 0;
  uint64_t instructions_ = 0;
  TState state_ = TState::Running;
  std::string haltReason_;
};

}  // namespace sim
