#pragma once
// Straight runs of statements fused into one instruction each, for the run
// without -trace: a comparison of a variable with a constant and its JMC, a
// constant added to a variable, LIT 0 and JMC, a constant operand of an
// arithmetic statement; and a PUSH, which does nothing when it runs, is
// taken into the instruction before it. The stack depths inside such a run are known
// before it runs, so that it checks at most its first pop and its frame
// cell, and none of the words it would push and pop goes to the stack.
//
// The fused program has the same indexes as the decoded one: the first
// statement of a run holds the fused instruction, the others stay as they
// were, and no statement inside a run but its first is the target of a
// jump or the return point of a call. So a fused instruction whose check
// fails hands over to the decoded program at its first statement, which
// then meets the same fault, statement by statement, and names it exactly.

#include <vector>

#include "run/program.hpp"

namespace quelbrin::run {

std::vector<Instruction> fuseStraightRuns(const std::vector<Instruction>& code);

}  // namespace quelbrin::run
