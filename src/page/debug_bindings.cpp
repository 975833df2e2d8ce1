// The debugging session as the worker's script sees it: one object, its
// controls by name, and the views as plain objects, each a window of the
// words so that a deep stack never crosses whole. Built for the browser only.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <memory>
#include <string>

#include "page/debug.hpp"

namespace quelbrin::page {

namespace {

using emscripten::val;

const char* stopName(run::Stop stop) {
    switch (stop) {
        case run::Stop::ended: return "ended";
        case run::Stop::faulted: return "faulted";
        case run::Stop::needsInput: return "needsInput";
        case run::Stop::stepsDone: return "stepped";
        case run::Stop::breakpoint: return "breakpoint";
        case run::Stop::interrupted: return "interrupted";
    }
    // A value no case names reads as an ordinary step, the word stepsDone gives too.
    return "stepped";
}

const char* roleName(run::WordRole role) {
    switch (role) {
        case run::WordRole::pushed: return "pushed";
        case run::WordRole::local: return "local";
        case run::WordRole::savedEbp: return "saved ebp";
        case run::WordRole::returnAddress: return "return address";
        case run::WordRole::argument: return "argument";
    }
    return "pushed";
}

val wordOf(const run::Word& word) {
    val shown = val::object();
    // A double holds every 32-bit address exactly, with no sign trouble for those in the upper
    // half.
    shown.set("address", static_cast<double>(word.address));
    shown.set("value", word.value);
    shown.set("written", word.written);
    return shown;
}

// One debugging session held for the script. The script has to ask canRun first: control,
// setBreakpoint, addInput, closeInput and view all go through the session pointer, which is null
// when the program could not be decoded. Only canRun and messages work without it.
class Session {
public:
    Session(const std::string& program, int target)
        : start_(startDebugging(program, target == targetWin32 ? targetWin32 : targetLinux)) {}

    bool canRun() const { return start_.session != nullptr; }
    // What was said when the session was made; a fault met later is told by view instead.
    std::string messages() const { return start_.messages; }

    // "step", "stepOver", "stepOut", "continue", "runToLine", "stepBack",
    // "backToBreakpoint", "restart"; what it stopped at.
    std::string control(const std::string& name, int line) {
        run::Debugger& session = *start_.session;
        if (name == "step") return stopName(session.step());
        if (name == "stepOver") return stopName(session.stepOver());
        if (name == "stepOut") return stopName(session.stepOut());
        if (name == "continue") return stopName(session.continueRun());
        if (name == "runToLine") {
            // The only command that reads line. An empty result means there was no stop to name,
            // so it gets a word of its own.
            const auto stop = session.runToLine(line);
            return stop ? stopName(*stop) : "noStatement";
        }
        // Going back answers with a bool, not a Stop. True borrows the word a forward move would
        // give, so the script can treat both directions alike; false becomes atStart.
        if (name == "stepBack") return session.stepBack() ? "stepped" : "atStart";
        if (name == "backToBreakpoint") return session.backToBreakpoint() ? "breakpoint" : "atStart";
        if (name == "restart") {
            session.restart();
            return "stepped";
        }
        // A name that matches nothing leaves the session as it was.
        return "unknown";
    }

    bool setBreakpoint(int line, bool set) { return start_.session->setBreakpoint(line, set); }
    void addInput(const std::string& bytes) { start_.session->addInput(bytes); }
    void closeInput() { start_.session->closeInput(); }

    // Everything the page shows, the stack and the frames from `stackFirst`
    // and `framesFirst` on, at most `most` of each.
    val view(double stackFirst, double framesFirst, double globalsFirst, double most) const {
        const run::Debugger& session = *start_.session;
        // One limit serves the stack, the globals, the frames and the cells in a frame. It and the
        // three first positions must not be negative or NaN, as such a double has no defined
        // conversion to size_t.
        const auto count = static_cast<std::size_t>(most);
        // Built anew on each call, so an object the script kept from an earlier stop does not
        // change when the session moves on.
        val shown = val::object();
        shown.set("count", static_cast<double>(session.statementCount()));
        shown.set("line", session.currentLine());
        shown.set("finished", session.finished());
        shown.set("output", session.output());
        // The fault is worded again at each view while the last stop was a fault; otherwise the
        // key still holds a string, an empty one.
        shown.set("messages", session.lastStop() == run::Stop::faulted ? faultMessages(session) : std::string());
        shown.set("esp", static_cast<double>(session.esp()));
        shown.set("ebp", static_cast<double>(session.ebp()));
        shown.set("stackSize", static_cast<double>(session.stackSize()));
        // The first positions go back as they were given, so the script can tell which window an
        // answer belongs to.
        shown.set("stackFirst", stackFirst);
        val stack = val::array();
        for (const run::X86Word& word : session.x86Stack(static_cast<std::size_t>(stackFirst), count)) {
            val entry = wordOf(word.entry.word);
            entry.set("role", std::string(roleName(word.entry.role)));
            // The main part is shown as 0 without asking lineOf; any other part is shown by its
            // line.
            entry.set("part", word.entry.part == run::mainPart ? 0 : session.lineOf(word.entry.part));
            entry.set("cell", word.entry.cell);
            entry.set("frame", word.entry.frame);
            entry.set("operand", word.operand);
            // On a stack entry these two keys carry the atEsp and atEbp marks, not the register
            // values the same keys hold on the outer object.
            entry.set("esp", word.atEsp);
            entry.set("ebp", word.atEbp);
            stack.call<void>("push", entry);
        }
        shown.set("stack", stack);
        shown.set("globalCount", static_cast<double>(session.globalCount()));
        shown.set("globalsFirst", globalsFirst);
        val globals = val::array();
        // Values and names come from two calls and are paired by index, so both must ask for the
        // same first position and count. The loop runs to the size of values and relies on named
        // being as long.
        const std::vector<run::GlobalEntry> values = session.globals(static_cast<std::size_t>(globalsFirst), count);
        const std::vector<run::X86Global> named = session.x86Globals(static_cast<std::size_t>(globalsFirst), count);
        for (std::size_t index = 0; index < values.size(); ++index) {
            val entry = wordOf(values[index].word);
            entry.set("name", named[index].name);
            entry.set("changed", values[index].changed);
            globals.call<void>("push", entry);
        }
        shown.set("globals", globals);
        shown.set("frameCount", static_cast<double>(session.frameCount()));
        shown.set("framesFirst", framesFirst);
        val frames = val::array();
        for (const run::FrameEntry& frame : session.frames(static_cast<std::size_t>(framesFirst), count)) {
            val entry = val::object();
            entry.set("routineLine", frame.routineLine);
            entry.set("callLine", frame.callLine);
            entry.set("returnsToLine", frame.returnsToLine);
            entry.set("entered", frame.view.entered);
            entry.set("ebp", static_cast<double>(frame.view.ebp));
            val cells = val::array();
            // Locals and arguments are each cut at count separately, so with a limit of 10 a frame
            // can show up to 20 cells.
            for (std::size_t local = 0; local < frame.view.locals.size() && local < count; ++local) {
                val cell = wordOf(frame.view.locals[local]);
                // Locals are numbered from 1 upwards: locals[0] is cell 1 and locals[2] is cell 3.
                cell.set("cell", static_cast<int>(local + 1));
                cells.call<void>("push", cell);
            }
            for (std::size_t argument = 0; argument < frame.view.arguments.size() && argument < count; ++argument) {
                val cell = wordOf(frame.view.arguments[argument]);
                // Arguments are numbered from -2 downwards: arguments[0] is cell -2 and
                // arguments[3] is cell -5. The sign tells them from locals in the shared array,
                // and neither kind uses 0 or -1.
                cell.set("cell", -2 - static_cast<int>(argument));
                cells.call<void>("push", cell);
            }
            entry.set("cells", cells);
            frames.call<void>("push", entry);
        }
        shown.set("frames", frames);
        val breakpoints = val::array();
        // Breakpoints are sent whole, outside the window limit.
        for (const std::int32_t line : session.breakpointLines()) breakpoints.call<void>("push", line);
        shown.set("breakpoints", breakpoints);
        return shown;
    }

private:
    // Filled once by the constructor and never replaced, so canRun gives the same answer for the
    // object's whole life; restart works on the session inside it.
    DebugStart start_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(quelbrin_debugging) {
    // An object the script makes from this class lives in the module's memory until the script
    // calls delete on it, and the session it owns goes with it.
    emscripten::class_<Session>("Session")
        .constructor<const std::string&, int>()
        .function("canRun", &Session::canRun)
        .function("messages", &Session::messages)
        .function("control", &Session::control)
        .function("setBreakpoint", &Session::setBreakpoint)
        .function("addInput", &Session::addInput)
        .function("closeInput", &Session::closeInput)
        .function("view", &Session::view);
}

}  // namespace quelbrin::page
