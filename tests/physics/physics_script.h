// physics_script.h - pieces of assembler text for the physics scripts the run tests write: pushed
// numbers, variables and texts, built-in calls, printed labels and frame conditions.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace physics_script {

inline std::string Num(double v) {
    std::ostringstream s;
    s.precision(17);
    s << "    push.d " << v << "\n    conv.d.v\n";
    return s.str();
}
inline std::string Var(const std::string& name) { return "    push.v " + name + "\n"; }
inline std::string Text(const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; }
// A call with its arguments (each a push) pushed last first; leaves the result on the stack.
inline std::string Call(const std::string& name, std::initializer_list<std::string> args) {
    std::string code;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) code += *it;
    return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
inline std::string Do(const std::string& call) { return call + "    popz.v\n"; }
inline std::string Store(const std::string& value, const std::string& variable) {
    return value + "    pop.v.v " + variable + "\n";
}
// show_debug_message of "label" followed by the value as text.
inline std::string Print(const std::string& label, const std::string& value) {
    return Text(label) + value + "    call.i string 1\n    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
}
// Code that runs only while global.frames equals `frame` (labels must be unique in the entry).
inline std::string AtFrame(int frame, const std::string& label, const std::string& code) {
    return Var("global.frames") + "    push.d " + std::to_string(frame) + "\n    set.d.v eq\n    bf " + label + "\n" + code +
           label + ":\n";
}
inline std::string CountFrame() { return Var("global.frames") + "    push.d 1\n    add.d.v\n    pop.v.v global.frames\n"; }

// The "label:number" lines of a run's output, the last value of each label.
inline std::map<std::string, double> Figures(const std::string& output) {
    std::map<std::string, double> seen;
    std::stringstream s(output);
    for (std::string line; std::getline(s, line);) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && colon + 1 < line.size() && line.find(' ') == std::string::npos)
            seen[line.substr(0, colon)] = std::atof(line.c_str() + colon + 1);
    }
    return seen;
}

}  // namespace physics_script
