// The 68HC05 core against the family's reference manual: each case runs one instruction
// from 0x0200 and checks registers, condition codes, memory and the bus-cycle count.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "sim/hc05/hc05_cpu.h"

namespace {

using sim::kCcrC;
using sim::kCcrH;
using sim::kCcrI;
using sim::kCcrN;
using sim::kCcrZ;

class TFlatBus : public sim::THc05Bus {
 public:
  std::array<uint8_t, 0x10000> mem{};
  uint8_t Read(uint16_t a) override { return mem[a]; }
  void Write(uint16_t a, uint8_t v) override { mem[a] = v; }
};

struct TCase {
  const char* name;
  std::vector<uint8_t> code;  // at 0x0200
  uint8_t a, x, ccr;          // before (CCR without its top three bits)
  std::vector<std::pair<uint16_t, uint8_t>> memBefore;
  uint8_t wantA, wantX, wantCcr;
  uint16_t wantPc;
  int cycles;
  std::vector<std::pair<uint16_t, uint8_t>> memAfter = {};
};

constexpr uint8_t N = kCcrN, Z = kCcrZ, C = kCcrC, H = kCcrH, I = kCcrI;

const TCase kCases[] = {
    // Loads, stores and the register/memory modes with their cycle counts.
    {"LDA #", {0xA6, 0x80}, 0, 0, 0, {}, 0x80, 0, N, 0x202, 2},
    {"LDA dir", {0xB6, 0x40}, 1, 0, 0, {{0x40, 0x00}}, 0x00, 0, Z, 0x202, 3},
    {"LDA ext", {0xC6, 0x12, 0x34}, 0, 0, 0, {{0x1234, 0x7F}}, 0x7F, 0, 0, 0x203, 4},
    {"LDA ix2", {0xD6, 0x12, 0x00}, 0, 0x34, 0, {{0x1234, 5}}, 5, 0x34, 0, 0x203, 5},
    {"LDA ix1", {0xE6, 0xFF}, 0, 0x02, 0, {{0x101, 9}}, 9, 2, 0, 0x202, 4},
    {"LDA ix", {0xF6}, 0, 0x44, 0, {{0x44, 0xF0}}, 0xF0, 0x44, N, 0x201, 3},
    {"LDX #", {0xAE, 0x00}, 0, 7, N, {}, 0, 0, Z, 0x202, 2},
    {"STA dir", {0xB7, 0x60}, 0x81, 0, Z, {}, 0x81, 0, N, 0x202, 4, {{0x60, 0x81}}},
    {"STA ext", {0xC7, 0x01, 0x23}, 0, 0, 0, {}, 0, 0, Z, 0x203, 5, {{0x123, 0}}},
    {"STA ix2", {0xD7, 0x01, 0x00}, 3, 0x10, 0, {}, 3, 0x10, 0, 0x203, 6, {{0x110, 3}}},
    {"STA ix1", {0xE7, 0x7E}, 0x55, 1, 0, {}, 0x55, 1, 0, 0x202, 5, {{0x7F, 0x55}}},
    {"STA ix", {0xF7}, 0x66, 0x70, 0, {}, 0x66, 0x70, 0, 0x201, 4, {{0x70, 0x66}}},
    {"STX dir", {0xBF, 0x61}, 0, 0xFE, 0, {}, 0, 0xFE, N, 0x202, 4, {{0x61, 0xFE}}},
    // Arithmetic and logic with their flags.
    {"ADD # half carry", {0xAB, 0x09}, 0x08, 0, 0, {}, 0x11, 0, H, 0x202, 2},
    {"ADD # carry zero", {0xAB, 0x01}, 0xFF, 0, 0, {}, 0x00, 0, Z | C | H, 0x202, 2},
    {"ADC # with carry", {0xA9, 0x10}, 0x20, 0, C, {}, 0x31, 0, 0, 0x202, 2},
    {"SUB # borrow", {0xA0, 0x02}, 0x01, 0, 0, {}, 0xFF, 0, N | C, 0x202, 2},
    {"SBC # with carry", {0xA2, 0x01}, 0x05, 0, C, {}, 0x03, 0, 0, 0x202, 2},
    {"CMP # equal", {0xA1, 0x42}, 0x42, 0, C, {}, 0x42, 0, Z, 0x202, 2},
    {"CPX # less", {0xA3, 0x10}, 0, 0x0F, 0, {}, 0, 0x0F, N | C, 0x202, 2},
    {"AND #", {0xA4, 0x0F}, 0xF0, 0, N, {}, 0x00, 0, Z, 0x202, 2},
    {"ORA #", {0xAA, 0x80}, 0x01, 0, 0, {}, 0x81, 0, N, 0x202, 2},
    {"EOR #", {0xA8, 0xFF}, 0xFF, 0, 0, {}, 0x00, 0, Z, 0x202, 2},
    {"BIT # keeps A", {0xA5, 0x80}, 0xC0, 0, C, {}, 0xC0, 0, N | C, 0x202, 2},
    {"MUL", {0x42}, 0x80, 0x04, H | C, {}, 0x00, 0x02, 0, 0x201, 11},
    // Read-modify-write on A, X and memory; TST is a cycle shorter on memory.
    {"NEGA", {0x40}, 0x01, 0, 0, {}, 0xFF, 0, N | C, 0x201, 3},
    {"NEGA zero", {0x40}, 0x00, 0, C, {}, 0x00, 0, Z, 0x201, 3},
    {"COMX", {0x53}, 0, 0x0F, 0, {}, 0, 0xF0, N | C, 0x201, 3},
    {"LSRA", {0x44}, 0x81, 0, N, {}, 0x40, 0, C, 0x201, 3},
    {"RORA", {0x46}, 0x02, 0, C, {}, 0x81, 0, N, 0x201, 3},
    {"ASRA", {0x47}, 0x81, 0, 0, {}, 0xC0, 0, N | C, 0x201, 3},
    {"LSLA", {0x48}, 0x80, 0, 0, {}, 0x00, 0, Z | C, 0x201, 3},
    {"ROLA", {0x49}, 0x40, 0, C, {}, 0x81, 0, N, 0x201, 3},
    {"DECX", {0x5A}, 0, 0x01, 0, {}, 0, 0x00, Z, 0x201, 3},
    {"INCA wraps, C kept", {0x4C}, 0xFF, 0, C, {}, 0x00, 0, Z | C, 0x201, 3},
    {"CLRX", {0x5F}, 0, 0x33, N | C, {}, 0, 0, Z | C, 0x201, 3},
    {"INC dir", {0x3C, 0xCE}, 0, 0, 0, {{0xCE, 0xFF}}, 0, 0, Z, 0x202, 5, {{0xCE, 0}}},
    {"TST dir", {0x3D, 0x50}, 0, 0, 0, {{0x50, 0x80}}, 0, 0, N, 0x202, 4},
    {"NEG ix1", {0x60, 0x10}, 0, 0x20, 0, {{0x30, 0x02}}, 0, 0x20, N | C, 0x202, 6, {{0x30, 0xFE}}},
    {"TST ix1", {0x6D, 0x10}, 0, 0x20, 0, {{0x30, 0x00}}, 0, 0x20, Z, 0x202, 5},
    {"DEC ix", {0x7A}, 0, 0x30, 0, {{0x30, 0x80}}, 0, 0x30, 0, 0x201, 5, {{0x30, 0x7F}}},
    {"TST ix", {0x7D}, 0, 0x30, 0, {{0x30, 0x01}}, 0, 0x30, 0, 0x201, 4},
    // Control and inherent.
    {"TAX", {0x97}, 0x12, 0, 0, {}, 0x12, 0x12, 0, 0x201, 2},
    {"TXA", {0x9F}, 0, 0x34, Z, {}, 0x34, 0x34, Z, 0x201, 2},  // no flags change
    {"SEC", {0x99}, 0, 0, 0, {}, 0, 0, C, 0x201, 2},
    {"CLC", {0x98}, 0, 0, C | Z, {}, 0, 0, Z, 0x201, 2},
    {"SEI", {0x9B}, 0, 0, 0, {}, 0, 0, I, 0x201, 2},
    {"CLI", {0x9A}, 0, 0, I, {}, 0, 0, 0, 0x201, 2},
    {"NOP", {0x9D}, 1, 2, N, {}, 1, 2, N, 0x201, 2},
    {"JMP ext", {0xCC, 0x12, 0x34}, 0, 0, 0, {}, 0, 0, 0, 0x1234, 3},
    {"JMP ix1", {0xEC, 0x10}, 0, 0x20, 0, {}, 0, 0x20, 0, 0x30, 3},
    {"JMP dir", {0xBC, 0x80}, 0, 0, 0, {}, 0, 0, 0, 0x80, 2},
    {"JSR dir", {0xBD, 0x80}, 0, 0, 0, {}, 0, 0, 0, 0x80, 5, {{0xFF, 0x02}, {0xFE, 0x02}}},
    {"JSR ext", {0xCD, 0x04, 0x00}, 0, 0, 0, {}, 0, 0, 0, 0x400, 6, {{0xFF, 0x03}, {0xFE, 0x02}}},
    {"BSR", {0xAD, 0x10}, 0, 0, 0, {}, 0, 0, 0, 0x212, 6, {{0xFF, 0x02}, {0xFE, 0x02}}},
    // Branches: 3 cycles taken or not.
    {"BRA back", {0x20, 0xFE}, 0, 0, 0, {}, 0, 0, 0, 0x200, 3},
    {"BRN", {0x21, 0x10}, 0, 0, 0, {}, 0, 0, 0, 0x202, 3},
    {"BNE taken", {0x26, 0x04}, 0, 0, 0, {}, 0, 0, 0, 0x206, 3},
    {"BNE not", {0x26, 0x04}, 0, 0, Z, {}, 0, 0, Z, 0x202, 3},
    {"BEQ taken", {0x27, 0xFC}, 0, 0, Z, {}, 0, 0, Z, 0x1FE, 3},
    {"BHI not (C)", {0x22, 0x04}, 0, 0, C, {}, 0, 0, C, 0x202, 3},
    {"BLS taken (Z)", {0x23, 0x04}, 0, 0, Z, {}, 0, 0, Z, 0x206, 3},
    {"BCC taken", {0x24, 0x02}, 0, 0, 0, {}, 0, 0, 0, 0x204, 3},
    {"BCS taken", {0x25, 0x02}, 0, 0, C, {}, 0, 0, C, 0x204, 3},
    {"BPL not", {0x2A, 0x02}, 0, 0, N, {}, 0, 0, N, 0x202, 3},
    {"BMI taken", {0x2B, 0x02}, 0, 0, N, {}, 0, 0, N, 0x204, 3},
    {"BHCS taken", {0x29, 0x02}, 0, 0, H, {}, 0, 0, H, 0x204, 3},
    {"BMS taken", {0x2D, 0x02}, 0, 0, I, {}, 0, 0, I, 0x204, 3},
    {"BIH taken (pin high)", {0x2F, 0x02}, 0, 0, 0, {}, 0, 0, 0, 0x204, 3},
    {"BIL not", {0x2E, 0x02}, 0, 0, 0, {}, 0, 0, 0, 0x202, 3},
    // Bit operations in page 0.
    {"BSET3", {0x16, 0x07}, 0, 0, 0, {{0x07, 0x01}}, 0, 0, 0, 0x202, 5, {{0x07, 0x09}}},
    {"BCLR1", {0x13, 0x07}, 0, 0, 0, {{0x07, 0x07}}, 0, 0, 0, 0x202, 5, {{0x07, 0x05}}},
    {"BRCLR5 taken", {0x0B, 0x10, 0xFD}, 0, 0, C, {{0x10, 0x00}}, 0, 0, 0, 0x200, 5},
    {"BRCLR5 not", {0x0B, 0x10, 0xFD}, 0, 0, 0, {{0x10, 0x20}}, 0, 0, C, 0x203, 5},
    {"BRSET7 taken", {0x0E, 0x10, 0x05}, 0, 0, 0, {{0x10, 0x80}}, 0, 0, C, 0x208, 5},
};

TEST(Hc05Cpu, EveryInstructionGroupGivesTheManualsResultFlagsAndCycles) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TFlatBus bus;
    for (size_t i = 0; i < c.code.size(); ++i) bus.mem[0x200 + i] = c.code[i];
    for (auto [a, v] : c.memBefore) bus.mem[a] = v;
    sim::THc05Cpu cpu(bus);
    cpu.Reset(0x200);
    cpu.A = c.a;
    cpu.X = c.x;
    cpu.CCR = static_cast<uint8_t>(0xE0 | c.ccr);
    EXPECT_EQ(cpu.Step(), c.cycles);
    EXPECT_EQ(cpu.A, c.wantA);
    EXPECT_EQ(cpu.X, c.wantX);
    EXPECT_EQ(cpu.CCR, 0xE0 | c.wantCcr);
    EXPECT_EQ(cpu.PC, c.wantPc);
    for (auto [a, v] : c.memAfter) EXPECT_EQ(bus.mem[a], v) << std::hex << a;
    // The table's own mnemonic, length and cycles agree with the run.
    const auto& op = sim::Hc05Opcodes()[c.code[0]];
    EXPECT_EQ(op.Cycles, c.cycles);
    EXPECT_EQ(static_cast<size_t>(sim::Hc05Length(op.Mode)), c.code.size());
  }
}

TEST(Hc05Cpu, StackSubroutinesAndInterruptReturn) {
  TFlatBus bus;
  // 0x200: JSR 0x300; 0x203: NOP. 0x300: LDA #5; RTS.
  const uint8_t main[] = {0xCD, 0x03, 0x00, 0x9D};
  const uint8_t sub[] = {0xA6, 0x05, 0x81};
  std::copy(std::begin(main), std::end(main), bus.mem.begin() + 0x200);
  std::copy(std::begin(sub), std::end(sub), bus.mem.begin() + 0x300);
  sim::THc05Cpu cpu(bus);
  cpu.Reset(0x200);
  EXPECT_EQ(cpu.SP, 0xFF);
  cpu.Step();
  EXPECT_EQ(cpu.SP, 0xFD);
  cpu.Step();
  EXPECT_EQ(cpu.Step(), 6);  // RTS
  EXPECT_EQ(cpu.PC, 0x203);
  EXPECT_EQ(cpu.SP, 0xFF);
  EXPECT_EQ(cpu.A, 5);

  // SWI pushes PC, X, A and CCR and takes the vector below the reset vector; RTI undoes it.
  bus.mem[0x400] = 0x83;
  bus.mem[0x1FFC] = 0x05;
  bus.mem[0x1FFD] = 0x00;
  bus.mem[0x500] = 0x80;
  cpu.Reset(0x400);
  cpu.A = 0x11;
  cpu.X = 0x22;
  cpu.CCR = 0xE0 | C;
  EXPECT_EQ(cpu.Step(), 10);
  EXPECT_EQ(cpu.PC, 0x500);
  EXPECT_TRUE(cpu.CCR & I);
  EXPECT_EQ(cpu.SP, 0xFA);
  cpu.A = cpu.X = 0;
  EXPECT_EQ(cpu.Step(), 9);
  EXPECT_EQ(cpu.PC, 0x401);
  EXPECT_EQ(cpu.A, 0x11);
  EXPECT_EQ(cpu.X, 0x22);
  EXPECT_EQ(cpu.CCR, 0xE0 | C);

  // The stack pointer stays within 0xC0..0xFF; RSP resets it.
  cpu.Reset(0x600);
  for (int i = 0; i < 70; ++i) {
    bus.mem[0x600 + 2 * i] = 0xAD;  // BSR to the next instruction: two bytes pushed each
    bus.mem[0x601 + 2 * i] = 0x00;
  }
  for (int i = 0; i < 40; ++i) cpu.Step();
  EXPECT_GE(cpu.SP, 0xC0);
  bus.mem[cpu.PC] = 0x9C;
  cpu.Step();
  EXPECT_EQ(cpu.SP, 0xFF);
}

TEST(Hc05Cpu, TheOpcodeMapHasTheFamilysInstructionsAndHaltsOnTheRest) {
  int defined = 0;
  for (const auto& op : sim::Hc05Opcodes())
    if (op.Mode != sim::THc05Mode::Illegal) ++defined;
  EXPECT_EQ(defined, 210);  // the HC05 instruction set's opcode count
  TFlatBus bus;
  bus.mem[0x200] = 0x31;
  sim::THc05Cpu cpu(bus);
  cpu.Reset(0x200);
  EXPECT_EQ(cpu.Step(), 0);
  EXPECT_EQ(cpu.State(), sim::THc05Cpu::TState::Halted);
  EXPECT_EQ(cpu.HaltReason(), "undefined opcode 31 at 0200");
}

}  // namespace
