#!/usr/bin/env python3
"""Cases for check_arg_order.py's order along a routine's body: small routines that must or must
not be reported. Run by ctest; exit 1 on a case that goes the wrong way."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_arg_order  # noqa: E402

HELPER = "int32_t Grid(RValue* args) { return R(args, 0); }\ndouble A(const Call& call, int i) { return R(call.args, i); }\n"

# (what the case shows, the routine's body, whether it is reported)
CASES = [
    ("statements from the last argument back", "int b = R(args, 2); int a = R(args, 0);", True),
    ("statements in argument order", "int a = R(args, 0); int b = R(args, 1); int c = R(args, 1);", False),
    ("a kind test is no read", "if (args[1].Kind() == 3) return; int a = R(args, 0);", False),
    ("each branch in order", "int a; if (c) { a = R(args, 0); } else { a = R(args, 1); } int b = R(args, 2);", False),
    ("a branch that may read a later one", "int b = c ? 0 : 1; if (c) b = R(args, 2); int a = R(args, 1);", True),
    ("a branch that returns does not reach what follows", "if (c) { R(args, 2); return; } int a = R(args, 0);", False),
    ("an assignment's right side runs first", "x[R(args, 1)] = R(args, 0);", False),
    ("an assignment's right side runs first (out of order)", "x[R(args, 0)] = R(args, 1);", True),
    ("a helper of the file handed the array", "int b = R(args, 1); Grid(args);", True),
    ("a lambda handed to a call runs inside it", "Change(Grid(args), [args](P& p) { p.Set(R(args, 1)); });", False),
    ("a marked read", "int b = R(args, 1);\n// arg-order: the id again, for the message\nint a = R(args, 0);", False),
    ("a call that stores the value as it is", "int b = R(args, 1); DsSlot_Store(cell, &args[0]);", False),
    ("a helper that reads the argument its parameter names", "int b = A(c, 2); int a = A(c, 0);", True),
    ("that helper in argument order", "int a = A(c, 0); int b = A(c, 1);", False),
    ("that helper's reads passed straight into one call", "Draw(A(c, 0), A(c, 1));", True),
    ("a loop's reads past the first, then the first", "for (int i = 0; i < n; ++i) v[i] = R(args, i + 1); int u = R(args, 0);", True),
    ("the first, then a loop's reads past it", "int u = R(args, 0); for (int i = 0; i < n; ++i) v[i] = R(args, i + 1);", False),
    ("a pack expansion counting down", "((std::get<n - 1 - I>(v) = R(args, int(n - 1 - I))), ...);", True),
    ("a pack expansion counting up", "((std::get<I>(v) = R(args, int(I))), ...);", False),
]


def reported(body):
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
        f.write(HELPER + "BUILTIN(F_Case) {\n" + body + "\n}\n")
    try:
        return check_arg_order.check_file(f.name)
    finally:
        os.unlink(f.name)


def main():
    wrong = 0
    for what, body, want in CASES:
        found = reported(body)
        if bool(found) != want:
            wrong += 1
            print(f"{what}: {'not reported' if want else 'reported'}, expected otherwise: {found}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
