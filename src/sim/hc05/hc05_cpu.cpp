#include "sim/hc05/hc05_cpu.h"

#include <cstdio>

namespace sim {

namespace {

using M = THc05Mode;

constexpr THc05Opcode kIllegal{"?", M::Illegal, 0};

// The map as the reference manual lays it out: rows by the high nibble, columns by the low.
std::array<THc05Opcode, 256> BuildOpcodes() {
  std::array<THc05Opcode, 256> t;
  t.fill(kIllegal);
  static const char* const kBrset[16] = {"BRSET0", "BRCLR0", "BRSET1", "BRCLR1", "BRSET2", "BRCLR2",
                                         "BRSET3", "BRCLR3", "BRSET4", "BRCLR4", "BRSET5", "BRCLR5",
                                         "BRSET6", "BRCLR6", "BRSET7", "BRCLR7"};
  static const char* const kBset[16] = {"BSET0", "BCLR0", "BSET1", "BCLR1", "BSET2", "BCLR2",
                                        "BSET3", "BCLR3", "BSET4", "BCLR4", "BSET5", "BCLR5",
                                        "BSET6", "BCLR6", "BSET7", "BCLR7"};
  static const char* const kBranch[16] = {"BRA",  "BRN",  "BHI", "BLS", "BCC", "BCS", "BNE", "BEQ",
                                          "BHCC", "BHCS", "BPL", "BMI", "BMC", "BMS", "BIL", "BIH"};
  for (int i = 0; i < 16; ++i) {
    t[0x00 + i] = {kBrset[i], M::BitBranch, 5};
    t[0x10 + i] = {kBset[i], M::BitDirect, 5};
    t[0x20 + i] = {kBranch[i], M::Relative, 3};
  }
  // Read-modify-write group: columns 0 NEG, 3 COM, 4 LSR, 6 ROR, 7 ASR, 8 LSL, 9 ROL,
  // A DEC, C INC, D TST, F CLR; rows DIR, A, X, IX1, IX.
  static const char* const kRmw[16] = {"NEG", nullptr, nullptr, "COM", "LSR", nullptr,
                                       "ROR", "ASR",   "LSL",   "ROL", "DEC", nullptr,
                                       "INC", "TST",   nullptr, "CLR"};
  const M rmwModes[5] = {M::Direct, M::Inherent, M::Inherent, M::Indexed1, M::Indexed0};
  const uint8_t rmwCycles[5] = {5, 3, 3, 6, 5};
  static const char* const kSuffix[5] = {"", "A", "X", "", ""};
  static std::array<std::string, 80> names;  // mnemonics with their A/X suffix
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 16; ++col) {
      if (!kRmw[col]) continue;
      const int op = 0x30 + row * 16 + col;
      names[row * 16 + col] = std::string(kRmw[col]) + kSuffix[row];
      const uint8_t cycles =
          static_cast<uint8_t>(rmwCycles[row] - (col == 0xD && rmwCycles[row] > 3 ? 1 : 0));
      t[op] = {names[row * 16 + col].c_str(), rmwModes[row], cycles};
    }
  t[0x42] = {"MUL", M::Inherent, 11};
  t[0x80] = {"RTI", M::Inherent, 9};
  t[0x81] = {"RTS", M::Inherent, 6};
  t[0x83] = {"SWI", M::Inherent, 10};
  t[0x8E] = {"STOP", M::Inherent, 2};
  t[0x8F] = {"WAIT", M::Inherent, 2};
  t[0x97] = {"TAX", M::Inherent, 2};
  t[0x98] = {"CLC", M::Inherent, 2};
  t[0x99] = {"SEC", M::Inherent, 2};
  t[0x9A] = {"CLI", M::Inherent, 2};
  t[0x9B] = {"SEI", M::Inherent, 2};
  t[0x9C] = {"RSP", M::Inherent, 2};
  t[0x9D] = {"NOP", M::Inherent, 2};
  t[0x9F] = {"TXA", M::Inherent, 2};
  // Register/memory group: rows IMM, DIR, EXT, IX2, IX1, IX.
  static const char* const kRm[16] = {"SUB", "CMP", "SBC", "CPX", "AND", "BIT", "LDA", "STA",
                                      "EOR", "ADC", "ORA", "ADD", "JMP", "JSR", "LDX", "STX"};
  const M rmModes[6] = {M::Immediate, M::Direct,   M::Extended,
                        M::Indexed2,  M::Indexed1, M::Indexed0};
  const uint8_t loadCycles[6] = {2, 3, 4, 5, 4, 3};
  const uint8_t storeCycles[6] = {0, 4, 5, 6, 5, 4};
  const uint8_t jmpCycles[6] = {0, 2, 3, 4, 3, 2};
  const uint8_t jsrCycles[6] = {6, 5, 6, 7, 6, 5};  // immediate row: BSR
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 16; ++col) {
      const int op = 0xA0 + row * 16 + col;
      if (row == 0 && (col == 0x7 || col == 0xC || col == 0xF)) continue;  // no STA/JMP/STX #
      uint8_t cycles = loadCycles[row];
      if (col == 0x7 || col == 0xF) cycles = storeCycles[row];
      if (col == 0xC) cycles = jmpCycles[row];
      if (col == 0xD) cycles = jsrCycles[row];
      t[op] = {kRm[col], rmModes[row], cycles};
    }
  t[0xAD] = {"BSR", M::Relative, 6};
  return t;
}

}  // namespace

const std::array<THc05Opcode, 256>& Hc05Opcodes() {
  static const std::array<THc05Opcode, 256> table = BuildOpcodes();
  return table;
}

int Hc05Length(THc05Mode mode) {
  switch (mode) {
    case M::Illegal:
      return 0;
    case M::Inherent:
    case M::Indexed0:
      return 1;
    case M::Immediate:
    case M::Direct:
    case M::Indexed1:
    case M::Relative:
    case M::BitDirect:
      return 2;
    case M::Extended:
    case M::Indexed2:
    case M::BitBranch:
      return 3;
  }
  return 0;
}

void THc05Cpu::Reset(uint16_t pc) {
  PC = pc;
  SP = 0xFF;
  CCR = static_cast<uint8_t>(CCR | 0xE0 | kCcrI);
  state_ = TState::Running;
  haltReason_.clear();
}

void THc05Cpu::Halt(uint8_t op) {
  state_ = TState::Halted;
  char text[64];
  std::snprintf(text, sizeof text, "undefined opcode %02X at %04X", op,
                static_cast<unsigned>(static_cast<uint16_t>(PC - 1)));
  haltReason_ = text;
}

uint16_t THc05Cpu::EffectiveAddress(THc05Mode mode) {
  switch (mode) {
    case M::Direct:
      return Fetch();
    case M::Extended:
      return Fetch16();
    case M::Indexed2:
      return static_cast<uint16_t>(Fetch16() + X);
    case M::Indexed1:
      return static_cast<uint16_t>(Fetch() + X);
    case M::Indexed0:
      return X;
    default:
      return 0;
  }
}

bool THc05Cpu::BranchTaken(uint8_t op) const {
  const bool c = Flag(kCcrC), z = Flag(kCcrZ), n = Flag(kCcrN), h = Flag(kCcrH), i = Flag(kCcrI);
  bool taken = false;
  switch ((op >> 1) & 7) {
    case 0:
      taken = true;  // BRA / BRN
      break;
    case 1:
      taken = !(c || z);  // BHI / BLS
      break;
    case 2:
      taken = !c;  // BCC / BCS
      break;
    case 3:
      taken = !z;  // BNE / BEQ
      break;
    case 4:
      taken = !h;  // BHCC / BHCS
      break;
    case 5:
      taken = !n;  // BPL / BMI
      break;
    case 6:
      taken = !i;  // BMC / BMS
      break;
    case 7:
      taken = !IrqPin;  // BIL / BIH
      break;
  }
  return (op & 1) ? !taken : taken;
}

uint8_t THc05Cpu::ReadModifyWrite(uint8_t op, uint8_t m) {
  uint8_t r = m;
  switch (op & 0x0F) {
    case 0x0:  // NEG
      r = static_cast<uint8_t>(-m);
      SetFlag(kCcrC, r != 0);
      break;
    case 0x3:  // COM
      r = static_cast<uint8_t>(~m);
      SetFlag(kCcrC, true);
      break;
    case 0x4:  // LSR
      SetFlag(kCcrC, m & 1);
      r = static_cast<uint8_t>(m >> 1);
      break;
    case 0x6:  // ROR
      r = static_cast<uint8_t>((m >> 1) | (Flag(kCcrC) ? 0x80 : 0));
      SetFlag(kCcrC, m & 1);
      break;
    case 0x7:  // ASR
      SetFlag(kCcrC, m & 1);
      r = static_cast<uint8_t>((m & 0x80) | (m >> 1));
      break;
    case 0x8:  // LSL
      SetFlag(kCcrC, m & 0x80);
      r = static_cast<uint8_t>(m << 1);
      break;
    case 0x9:  // ROL
      r = static_cast<uint8_t>((m << 1) | (Flag(kCcrC) ? 1 : 0));
      SetFlag(kCcrC, m & 0x80);
      break;
    case 0xA:  // DEC
      r = static_cast<uint8_t>(m - 1);
      break;
    case 0xC:  // INC
      r = static_cast<uint8_t>(m + 1);
      break;
    case 0xD:  // TST
      break;
    case 0xF:  // CLR
      r = 0;
      break;
  }
  SetNZ(r);
  return r;
}

void THc05Cpu::RegisterMemory(uint8_t op, THc05Mode mode) {
  const int col = op & 0x0F;
  // Stores and jumps take the address; the others the operand.
  if (col == 0x7 || col == 0xF || col == 0xC || col == 0xD) {
    const uint16_t ea = EffectiveAddress(mode);
    switch (col) {
      case 0x7:
        bus_.Write(ea, A);
        SetNZ(A);
        break;
      case 0xF:
        bus_.Write(ea, X);
        SetNZ(X);
        break;
      case 0xC:
        PC = ea;
        break;
      case 0xD:
        Push(static_cast<uint8_t>(PC));
        Push(static_cast<uint8_t>(PC >> 8));
        PC = ea;
        break;
    }
    return;
  }
  const uint8_t m = mode == M::Immediate ? Fetch() : bus_.Read(EffectiveAddress(mode));
  switch (col) {
    case 0x0:    // SUB
    case 0x1:    // CMP
    case 0x2:    // SBC
    case 0x3: {  // CPX
      const uint8_t reg = col == 0x3 ? X : A;
      const unsigned borrow = (col == 0x2 && Flag(kCcrC)) ? 1 : 0;
      const unsigned diff = static_cast<unsigned>(reg) - m - borrow;
      const uint8_t r = static_cast<uint8_t>(diff);
      SetNZ(r);
      SetFlag(kCcrC, diff > 0xFF);  // a borrow wraps the unsigned difference
      if (col == 0x0 || col == 0x2) A = r;
      break;
    }
    case 0x4:  // AND
      A &= m;
      SetNZ(A);
      break;
    case 0x5:  // BIT
      SetNZ(static_cast<uint8_t>(A & m));
      break;
    case 0x6:  // LDA
      A = m;
      SetNZ(A);
      break;
    case 0x8:  // EOR
      A ^= m;
      SetNZ(A);
      break;
    case 0x9:    // ADC
    case 0xB: {  // ADD
      const unsigned carry = (col == 0x9 && Flag(kCcrC)) ? 1 : 0;
      const unsigned sum = static_cast<unsigned>(A) + m + carry;
      SetFlag(kCcrH, ((A & 0x0F) + (m & 0x0F) + carry) > 0x0F);
      SetFlag(kCcrC, sum > 0xFF);
      A = static_cast<uint8_t>(sum);
      SetNZ(A);
      break;
    }
    case 0xA:  // ORA
      A |= m;
      SetNZ(A);
      break;
    case 0xE:  // LDX
      X = m;
      SetNZ(X);
      break;
  }
}

int THc05Cpu::Step() {
  if (state_ != TState::Running) return 0;
  const uint8_t op = Fetch();
  const THc05Opcode& info = Hc05Opcodes()[op];
  switch (info.Mode) {
    case M::Illegal:
      Halt(op);
      return 0;
    case M::BitBranch: {
      const uint8_t m = bus_.Read(Fetch());
      const int8_t rel = static_cast<int8_t>(Fetch());
      const bool set = ((m >> ((op >> 1) & 7)) & 1) != 0;
      SetFlag(kCcrC, set);
      if (set == !(op & 1)) PC = static_cast<uint16_t>(PC + rel);
      break;
    }
    case M::BitDirect: {
      const uint8_t a = Fetch();
      const uint8_t bit = static_cast<uint8_t>(1u << ((op >> 1) & 7));
      const uint8_t m = bus_.Read(a);
      bus_.Write(a, (op & 1) ? static_cast<uint8_t>(m & ~bit) : static_cast<uint8_t>(m | bit));
      break;
    }
    case M::Relative: {
      const int8_t rel = static_cast<int8_t>(Fetch());
      if (op == 0xAD) {  // BSR
        Push(static_cast<uint8_t>(PC));
        Push(static_cast<uint8_t>(PC >> 8));
        PC = static_cast<uint16_t>(PC + rel);
      } else if (BranchTaken(op)) {
        PC = static_cast<uint16_t>(PC + rel);
      }
      break;
    }
    default:
      if (op >= 0x30 && op < 0x80) {
        const int row = op >> 4;
        if (row == 0x4 && op == 0x42) {  // MUL
          const unsigned p = static_cast<unsigned>(X) * A;
          X = static_cast<uint8_t>(p >> 8);
          A = static_cast<uint8_t>(p);
          SetFlag(kCcrH, false);
          SetFlag(kCcrC, false);
        } else if (row == 0x4) {
          A = ReadModifyWrite(op, A);
        } else if (row == 0x5) {
          X = ReadModifyWrite(op, X);
        } else {
          const uint16_t ea = EffectiveAddress(info.Mode);
          const uint8_t r = ReadModifyWrite(op, bus_.Read(ea));
          if ((op & 0x0F) != 0xD) bus_.Write(ea, r);  // TST only reads
        }
      } else if (op >= 0xA0) {
        RegisterMemory(op, info.Mode);
      } else {
        switch (op) {
          case 0x80:  // RTI
            CCR = static_cast<uint8_t>(Pull() | 0xE0);
            A = Pull();
            X = Pull();
            PC = static_cast<uint16_t>(Pull() << 8);
            PC = static_cast<uint16_t>(PC | Pull());
            break;
          case 0x81:  // RTS
            PC = static_cast<uint16_t>(Pull() << 8);
            PC = static_cast<uint16_t>(PC | Pull());
            break;
          case 0x83:  // SWI: the vector below the reset vector at the top of the map
            Push(static_cast<uint8_t>(PC));
            Push(static_cast<uint8_t>(PC >> 8));
            Push(X);
            Push(A);
            Push(CCR);
            SetFlag(kCcrI, true);
            PC = static_cast<uint16_t>((bus_.Read(static_cast<uint16_t>(VectorTop - 3)) << 8) |
                                       bus_.Read(static_cast<uint16_t>(VectorTop - 2)));
            break;
          case 0x8E:
            state_ = TState::Stopped;
            SetFlag(kCcrI, false);
            break;
          case 0x8F:
            state_ = TState::Waiting;
            SetFlag(kCcrI, false);
            break;
          case 0x97:
            X = A;
            break;
          case 0x98:
            SetFlag(kCcrC, false);
            break;
          case 0x99:
            SetFlag(kCcrC, true);
            break;
          case 0x9A:
            SetFlag(kCcrI, false);
            break;
          case 0x9B:
            SetFlag(kCcrI, true);
            break;
          case 0x9C:
            SP = 0xFF;
            break;
          case 0x9D:
            break;
          case 0x9F:
            A = X;
            break;
        }
      }
      break;
  }
  cycles_ += info.Cycles;
  ++instructions_;
  return info.Cycles;
}

}  // namespace sim
