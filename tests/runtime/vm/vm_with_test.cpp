// vm_with_test.cpp - with-statements of the interpreter and of compiled code over a room of
// instances: visiting order, self and other inside and after, skipped targets, the early exit.
#include "runtime/vm/vm_fixture.h"
#include "runtime/vm/vm_world.h"

namespace {

std::vector<int32_t>& Visits() {
    static std::vector<int32_t> visits;
    return visits;
}

// record(): appends self's id (0 without self) and, as a negative number, other's id.
void Record(RValue*, CInstance* self, CInstance* other, int, RValue*) {
    Visits().push_back(self ? self->id : 0);
    Visits().push_back(other ? -other->id : 0);
}

class VMWith : public VMFixture {
protected:
    CInstance* outer = nullptr;
    void SetUp() override {
        VMFixture::SetUp();
        VMTestWorld::Install();
        Visits().clear();
        Code_Function_Add("record", Record, 0, 1);
        // The room: three instances of object 0 around one of object 1; a deactivated one of object 0.
        outer = VMTestWorld::Add(100001, 1);
        VMTestWorld::Add(100002, 0);
        VMTestWorld::Add(100003, 0);
        VMTestWorld::Add(100004, 0);
        VMTestWorld::Add(100005, 0)->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    }
    void TearDown() override {
        VMTestWorld::Uninstall();
        VMFixture::TearDown();
    }
    // with (target) record(); record();
    std::vector<int32_t> RunWith(const std::string& target, bool earlyExit = false) {
        std::string program = ".code main\n " + target + "\n pushenv end\nbody:\n call.i record 0\n popz.v\n";
        if (earlyExit) program += " popenv exit\n b after\n";
        program += "end:\n popenv body\nafter:\n call.i record 0\n popz.v\n";
        Load(program);
        Visits().clear();
        RValue r = Run("main", outer);
        Value_Free(&r);
        return Visits();
    }
    // The same through the compiled code's services.
    std::vector<int32_t> RunCompiled(int32_t target) {
        Visits().clear();
        CInstance* self = outer;
        CInstance* other = outer;
        WithState state;
        if (VM_WithBegin(&state, &self, &other, target) > 0) {
            do Record(nullptr, self, other, 0, nullptr);
            while (VM_WithNext(&state, &self));
        }
        VM_WithEnd(&state, &self, &other);
        Record(nullptr, self, other, 0, nullptr);
        return Visits();
    }
};

TEST_F(VMWith, VisitsTheInstancesATargetSelects) {
    struct Row {
        const char* push;
        int32_t target;
        std::vector<int32_t> visits;  // pairs self, -other; the last pair is after the statement
    };
    const std::vector<Row> rows = {
        {"push.i -3", -3, {100004, -100001, 100003, -100001, 100002, -100001, 100001, -100001, 100001, -100001}},
        {"push.i 0", 0, {100004, -100001, 100003, -100001, 100002, -100001, 100001, -100001}},
        {"push.i 1", 1, {100001, -100001, 100001, -100001}},
        {"push.e 2", 2, {100001, -100001}},
        {"push.i -4", -4, {100001, -100001}},
        {"push.i -1", -1, {100001, -100001, 100001, -100001}},
        {"push.d 100003\n conv.d.i", 100003, {100003, -100001, 100001, -100001}},
        {"push.d 100005\n conv.d.i", 100005, {100001, -100001}},
        {"push.d 100099\n conv.d.i", 100099, {100001, -100001}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.push);
        TearDown();
        SetUp();
        EXPECT_EQ(RunWith(row.push), row.visits);
        EXPECT_EQ(RunCompiled(row.target), row.visits);
    }
}

// With exactly two instances the interpreter's record holds the second as pending and visits in
// list order; compiled code walks its array from the last instance back, as for more.
TEST_F(VMWith, TwoInstances) {
    VMTestWorld::Room().back()->instanceFlags &= ~INSTANCE_FLAG_DEACTIVATED;
    VMTestWorld::Room()[2]->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    VMTestWorld::Room()[3]->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    EXPECT_EQ(RunWith("push.i 0"), (std::vector<int32_t>{100002, -100001, 100005, -100001, 100001, -100001}));
    EXPECT_EQ(RunCompiled(0), (std::vector<int32_t>{100005, -100001, 100002, -100001, 100001, -100001}));
}

TEST_F(VMWith, LeavingEarlyRestoresSelfAndOther) {
    for (const char* target : {"push.i 0", "push.i 1", "push.i -3"}) {
        SCOPED_TRACE(target);
        TearDown();
        SetUp();
        const std::vector<int32_t> visits = RunWith(target, true);
        ASSERT_EQ(visits.size(), 4u);
        EXPECT_EQ(std::vector<int32_t>(visits.end() - 2, visits.end()), (std::vector<int32_t>{100001, -100001}));
    }
}

// A script that returns from inside its with-statements gives its caller back the caller's self
// and other, whatever the record's form, however deep the withs, and when the caller itself is
// inside one. record() runs inside the callee, then in the caller after the call, then (for a
// caller inside a with) after the caller's with.
TEST_F(VMWith, AReturnFromInsideAWithGivesTheCallerItsSelfAndOther) {
    struct Row {
        const char* what;
        const char* callee;  // the body of script inner: its own with around `call.i record 0` and a return
        bool callerInsideWith;
        std::vector<int32_t> visits;
    };
    const std::string single = " push.d 100003\n conv.d.i\n pushenv e1\nb1:\n call.i record 0\n popz.v\n push.d 7\n conv.d.v\n ret.v\n"
                               "e1:\n popenv b1\n";
    const std::string many = " push.i 0\n pushenv e1\nb1:\n call.i record 0\n popz.v\n push.d 7\n conv.d.v\n ret.v\n"
                             "e1:\n popenv b1\n";
    const std::string nested = " push.i -1\n pushenv e1\nb1:\n push.d 100002\n conv.d.i\n pushenv e2\nb2:\n call.i record 0\n popz.v\n"
                               " push.d 7\n conv.d.v\n ret.v\ne2:\n popenv b2\ne1:\n popenv b1\n";
    const Row rows[] = {
        {"single record", single.c_str(), false, {100003, -100001, 100001, -100001}},
        {"many record", many.c_str(), false, {100004, -100001, 100001, -100001}},
        {"nested withs", nested.c_str(), false, {100002, -100001, 100001, -100001}},
        {"caller inside a with", single.c_str(), true, {100003, -100004, 100004, -100001, 100001, -100001}},
        {"caller and callee inside withs", nested.c_str(), true, {100002, -100004, 100004, -100001, 100001, -100001}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        std::string program = std::string(".code inner\n.script inner\n") + row.callee + " push.d 8\n conv.d.v\n ret.v\n.code main\n";
        const std::string call = " call.i inner 0\n popz.v\n call.i record 0\n popz.v\n";
        if (row.callerInsideWith)
            program += " push.d 100004\n conv.d.i\n pushenv end\nbody:\n" + call + "end:\n popenv body\n call.i record 0\n popz.v\n";
        else
            program += call;
        Load(program);
        // The first run's call prepares the callee's code; the second runs the call in the loop.
        for (int run = 0; run < 2; ++run) {
            Visits().clear();
            RValue r = Run("main", outer);
            Value_Free(&r);
            EXPECT_EQ(Visits(), row.visits) << "run " << run;
        }
    }
}

TEST_F(VMWith, LocalAndGlobalTargetsAreErrors) {
    Load(".code main\n push.i -7\n pushenv end\nend:\n popenv end\n");
    EXPECT_EQ(RunExpectingError("main", outer), "Cannot use local in with statement");
    TearDown();
    SetUp();
    Load(".code main\n push.i -5\n pushenv end\nend:\n popenv end\n");
    EXPECT_EQ(RunExpectingError("main", outer), "Cannot use global in with statement");
    WithState state;
    CInstance* self = outer;
    CInstance* other = outer;
    EXPECT_EQ(VM_WithBegin(&state, &self, &other, -7), -1);
    VM_WithEnd(&state, &self, &other);
}

}  // namespace
