// interpreter_forms_run_test.cpp - the programs of the interpreter's forms benchmark load (the
// verifier takes them) and answer right at a small size: a change of the interpreter that breaks
// one shows here, not as a figure of a benchmark that measured a wrong program.
#include <gtest/gtest.h>

#include <string>

#include "../../bench/interpreter_forms_runner.h"

namespace {

class InterpreterFormsPrograms : public ::testing::Test {
protected:
    void SetUp() override { started = runner.Start(forms::AllPrograms(forms::kCheckIterations, true), &error); }
    void TearDown() override { runner.Stop(); }

    std::string Answer(const std::string& entry) {
        std::string answer;
        runner.Run(entry, &answer);
        return answer;
    }

    forms::FormsRunner runner;
    bool started = false;
    std::string error;
};

TEST_F(InterpreterFormsPrograms, EveryFormLoopRunsItsPasses) {
    ASSERT_TRUE(started) << error;
    const std::string passes = std::to_string(forms::kCheckIterations);
    for (size_t row = 0; row < forms::FormRows().size(); ++row) {
        SCOPED_TRACE(std::string(forms::FormRows()[row].form) + " " + forms::FormRows()[row].kind);
        EXPECT_EQ(Answer(forms::FormEntry(row, true)), passes);
        EXPECT_EQ(Answer(forms::FormEntry(row, false)), passes);
    }
}

TEST_F(InterpreterFormsPrograms, EveryWholeProgramAnswersRight) {
    ASSERT_TRUE(started) << error;
    for (const forms::WholeProgram& program : forms::WholePrograms()) EXPECT_EQ(Answer(program.entry), program.checkAnswer) << program.name;
}

}  // namespace
