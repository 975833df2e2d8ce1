#pragma once
// Straight runs of statements decoded once into a few operations on
// registers, for the machine's run where nothing asks to stop inside them.
//
// A straight run is a stretch of statements that no jump or call enters but
// at its first, none of which can fault once the run's entry checks pass:
// LIT, LOAD, LOADA, STORE and WRITE of a global or a frame cell, PUSH, ADD,
// SUB, MUL, the comparisons, and DIV and MOD by a constant that cannot
// fault; it may end with the JMC or the routine's JMP after it. A JMC may
// also leave it in the middle, where the statements after the JMC pop no
// deeper than those before: the run's words pushed so far are then on the
// stack, and the statements it did not run are not counted.
// Such a run takes LOADI and STOREI too: through the address of a global
// at once, and otherwise it leaves at the statement, which then runs on its
// own with its checks. A local it reads first past where it may leave is
// checked there in the same way. Leaving at such a statement, the words the
// run has pending are written to the stack only then, by steps kept apart
// after the run's last.
//
// Its values are followed at decode time: a LIT, LOAD or LOADA of a global
// pushes nothing but is read where it is used, a result stays in an accumulator
// until something else needs it, and only the words the run leaves on the
// stack are written there, when it ends. What the run's entry must check
// (how many words it pops below its entry, how far the stack grows, which
// frame cells it reads and writes) is known here; when the machine finds
// one of those checks failing, it runs the statements one by one instead,
// and they meet the fault the check foresaw at its own statement.
//
// A run that goes on to another run enters it without its checks where its
// own checks imply them: the stack it leaves has the words the other pops
// and room for those it pushes, and its frame cells take in the other's.
// A loop of such runs is checked once, when it is entered. A routine's INIT
// enters the run after it in the same way when the frame it makes decides
// that run's checks: the run pops nothing and reads no local before writing
// it, and its locals are the INIT's.
//
// The code keeps the program's indexes: the first statement of each run
// becomes Op::straightRun naming the run, the others stay as they were.

#include <cstdint>
#include <vector>

#include "run/program.hpp"

namespace quelbrin::run {

// Where an operand's word is: the memory spaces are a base the machine
// keeps (glob 1, ebp's frame cell 0, the stack's top at the run's entry, the
// run's temporaries) and an offset in words from it.
enum class Space : std::uint8_t { global, frame, stack, temporary };

// An operation's operands and result: M a word in memory, K a constant, A
// the accumulator. One list makes the enum and the machine's handlers.
#define QUELBRIN_ARITHMETIC_SHAPES(X, op)                                                                     \
    X(op, M, M, A) X(op, M, K, A) X(op, M, A, A) X(op, A, M, A) X(op, A, K, A) X(op, M, M, M) X(op, M, K, M) \
        X(op, M, A, M) X(op, A, M, M) X(op, A, K, M)
#define QUELBRIN_DIVISION_SHAPES(X, op) X(op, M, K, A) X(op, A, K, A) X(op, M, K, M) X(op, A, K, M)
#define QUELBRIN_STEP_KINDS(X, Y)                                                                                  \
    QUELBRIN_ARITHMETIC_SHAPES(X, add) QUELBRIN_ARITHMETIC_SHAPES(X, subtract)                                    \
    QUELBRIN_ARITHMETIC_SHAPES(X, multiply) QUELBRIN_ARITHMETIC_SHAPES(X, equal)                                  \
    QUELBRIN_ARITHMETIC_SHAPES(X, greater) QUELBRIN_ARITHMETIC_SHAPES(X, less)                                    \
    QUELBRIN_ARITHMETIC_SHAPES(X, greaterOrEqual) QUELBRIN_ARITHMETIC_SHAPES(X, lessOrEqual)                      \
    QUELBRIN_ARITHMETIC_SHAPES(X, notEqual) QUELBRIN_DIVISION_SHAPES(X, divide)                                   \
    QUELBRIN_DIVISION_SHAPES(X, modulo)                                                                           \
    Y(moveMM) Y(moveKM) Y(moveAM) Y(moveMA) Y(moveKA) /* a word copied */                                         \
    Y(writeM) Y(writeK) Y(writeA)                     /* WRITE */                                                 \
    Y(addressA) Y(addressM)                           /* LOADA of frame cell `a` */                               \
    Y(branchMM) Y(branchMK) Y(branchMA) Y(branchAM) Y(branchAK) /* a comparison and its JMC */                    \
    Y(jumpIfZeroM) Y(jumpIfZeroA)                     /* a JMC of a word */                                       \
    Y(exitMM) Y(exitMK) Y(exitMA) Y(exitAM) Y(exitAK) /* the same, leaving the run only when it jumps */          \
    Y(exitIfZeroM) Y(exitIfZeroA)                                                                                 \
    Y(loadIndirectA) Y(loadIndirectM)                 /* LOADI, STOREI through frame cell `a`: a global's */     \
    Y(storeIndirectM) Y(storeIndirectK) Y(storeIndirectA) /* address, or the run leaves at the statement */       \
    Y(leave)                                          /* the run leaves at `target`, settled */                 \
    Y(mark)                                           /* local `a` written, once the run may have left */         \
    Y(checkWritten)                                   /* local `a` read: written, or the run leaves at `target` */ \
    Y(go)                                             /* on to `target` */

#define QUELBRIN_STEP_SHAPE(op, a, b, d) op##_##a##b##d,
#define QUELBRIN_STEP_NAME(name) name,
enum class StepKind : std::uint16_t { QUELBRIN_STEP_KINDS(QUELBRIN_STEP_SHAPE, QUELBRIN_STEP_NAME) };
#undef QUELBRIN_STEP_SHAPE
#undef QUELBRIN_STEP_NAME

// One operation of a run: d = a op b, or what its kind says.
struct Step {
    StepKind kind = StepKind::go;
    Space aSpace = Space::global, bSpace = Space::global, dSpace = Space::global;
    // A branch: the relations that make it jump, as bits of
    // (a > b) - (a < b) + 1 (bit 0 less, bit 1 equal, bit 2 greater).
    std::uint8_t relation = 0;
    std::int32_t a = 0, b = 0, d = 0;  // offsets, or constants
    // The last step: where the run goes on (the jump's statement, and the
    // next one for a branch not taken), and by how many words the stack
    // pointer moves at the run's end.
    std::int32_t target = 0, otherwise = 0;
    std::int32_t moves = 0;
    // The runs at `target` and `otherwise` that are entered without their
    // checks, since this run's checks imply them; -1 for none.
    std::int32_t targetRun = -1, otherwiseRun = -1;
    // A step that leaves the run before its end: the run's statements after
    // it, which its entry counted.
    std::int32_t uncounted = 0;
    // A LOADI or STOREI whose run has words pending: how many steps on are
    // those that write them to the stack when it leaves, ending with a leave
    // step (the run keeps them pending while it stays); 0 for none.
    std::int32_t settling = 0;
};

// A frame cell a run uses, checked at its entry.
struct CellUse {
    std::int32_t cell = 0;
    bool written = false;     // the run writes it
    bool readFirst = false;  // the run reads it before writing it
    // Written before the run can leave, and so marked written at its entry;
    // a local written after that is marked by a step where it is written.
    bool markedAtEntry = false;
    // Read first once the run may have left: checked by a step there, not
    // at the entry.
    bool checkedByStep = false;
};

struct StraightRun {
    std::uint32_t firstStep = 0, lastStep = 0;
    std::uint32_t statements = 0;
    std::uint32_t needs = 0;  // words popped below the entry's top, at most
    std::uint32_t reach = 0;  // words pushed above it, at most
    // The frame cells it uses: the highest local, and the arguments the
    // caller must have pushed for its lowest parameter (0 for none), and in
    // StraightRuns::cellUses each cell.
    bool usesCells = false;
    bool readsLocalsFirst = false;  // a local before the run writes it
    bool writesLocals = false;  // before it can leave: its entry marks them written
    std::uint32_t highestLocal = 0, arguments = 0;
    std::uint32_t firstCell = 0, cells = 0;
};

struct StraightRuns {
    std::vector<Instruction> code;  // the program's, with Op::straightRun at each run's start
    std::vector<StraightRun> runs;
    std::vector<Step> steps;
    std::vector<CellUse> cellUses;
};

// The most temporaries a run keeps at once.
inline constexpr std::int32_t mostTemporaries = 32;

StraightRuns findStraightRuns(const std::vector<Instruction>& code);

}  // namespace quelbrin::run
