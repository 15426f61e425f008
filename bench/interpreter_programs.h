// interpreter_programs.h - the programs of the interpreter benchmark, in assembler text; the Lua
// twins in interpreter_vs_lua.sh compute the same things the same way.
#pragma once

// fib(n) by naive recursion; main runs fib(27).
inline const char* kBenchFib = R"(
.code fib args=1
.script fib
    push.v arg.0
    push.d 2
    set.d.v lt
    bf recurse
    push.v arg.0
    ret.v
recurse:
    push.v arg.0
    push.d 1
    sub.d.v
    call.i fib 1
    push.v arg.0
    push.d 2
    sub.d.v
    call.i fib 1
    add.v.v
    ret.v
.code main
    push.d 27
    conv.d.v
    call.i fib 1
    ret.v
)";

// s = 0; for (i = 0; i < 10000000; i += 1) s += i; return s.
inline const char* kBenchLoop = R"(
.code main
    push.i 0
    conv.i.v
    pop.v.v local.s
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 10000000
    set.d.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)";

// s = ""; repeat 20000 times: s = s + "ab"; return the length through the last character count.
inline const char* kBenchConcat = R"(
.code main
    push.s ""
    conv.s.v
    pop.v.v local.s
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 20000
    set.d.v lt
    bf done
    push.l.v local.s
    push.s "ab"
    add.s.v
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)";

// a[i] = i for i from 999999 down to 0 (writing the highest index first sizes the array once, the
// language's idiom), then the sum of a in index order.
inline const char* kBenchArray = R"(
.code main
    push.i 999999
    conv.i.v
    pop.v.v local.i
fill:
    push.l.v local.i
    push.d 0
    set.d.v ge
    bf filled
    push.l.v local.i
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.i
    push.i 1
    conv.i.v
    sub.v.v
    pop.v.v local.i
    b fill
filled:
    push.i 0
    conv.i.v
    pop.v.v local.s
    push.i 0
    conv.i.v
    pop.v.v local.i
sum:
    push.l.v local.i
    push.d 1000000
    set.d.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b sum
done:
    push.l.v local.s
    ret.v
)";

// Mixed int32 and real arithmetic with comparisons: x = 0.5; for (i = 0; i < 3000000; i++)
// { k = i * 3 + 1 (int32); if (k % 7 < 3) x = x * 1.000001 + k / 1000.0 else x = x - 0.25 }.
inline const char* kBenchArith = R"(
.code main
    push.d 0.5
    conv.d.v
    pop.v.v local.x
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 3000000
    set.d.v lt
    bf done
    push.l.v local.i
    conv.v.i
    push.i 3
    mul.i.i
    push.i 1
    add.i.i
    dup.i 0
    push.i 7
    mod.i.i
    push.i 3
    set.i.i lt
    bf else
    conv.i.d
    push.d 1000
    div.d.d
    push.l.v local.x
    push.d 1.000001
    mul.d.v
    add.v.d
    pop.v.v local.x
    b next
else:
    popz.i
    push.l.v local.x
    push.d 0.25
    sub.d.v
    pop.v.v local.x
next:
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.x
    ret.v
)";

// One game-logic step of an instance: x += speed; if (x > 1000) x = 0; hp = clamp(hp - 0.01),
// where clamp(v) is a script answering max(v, 0). "init" gives an instance its four variables.
inline const char* kBenchStep = R"(
.code clamp args=1
.script clamp
    push.v arg.0
    push.d 0
    set.d.v lt
    bf positive
    push.d 0
    conv.d.v
    ret.v
positive:
    push.v arg.0
    ret.v
.code init
    push.d 0
    conv.d.v
    pop.v.v self.x
    push.d 0
    conv.d.v
    pop.v.v self.y
    push.d 100
    conv.d.v
    pop.v.v self.hp
    push.d 1.5
    conv.d.v
    pop.v.v self.speed
.code main
    push.v self.x
    push.v self.speed
    add.v.v
    pop.v.v self.x
    push.v self.x
    push.d 1000
    set.d.v gt
    bf keep
    push.d 0
    conv.d.v
    pop.v.v self.x
keep:
    push.v self.hp
    push.d 0.01
    sub.d.v
    call.i clamp 1
    pop.v.v self.hp
)";

// Calls of a built-in from the loop: s = 0; for (i = 0; i < 1000000; i += 1) s += abs(i).
inline const char* kBenchBuiltinCall = R"(
.code main
    push.i 0
    conv.i.v
    pop.v.v local.s
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 1000000
    set.d.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    call.i abs 1
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)";

// The same loop without the call: the floor under kBenchBuiltinCall, whose difference is what the
// calls cost.
inline const char* kBenchBuiltinCallFloor = R"(
.code main
    push.i 0
    conv.i.v
    pop.v.v local.s
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 1000000
    set.d.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)";

// A text grown by a piece each pass and read by position meanwhile: s += PIECE; n += length(s);
// c = char_at(s, length(s)), 20,000 passes. %PIECE% is the piece appended.
inline const char* kBenchGrowAndRead = R"(
.code main
    push.s ""
    conv.s.v
    pop.v.v local.s
    push.i 0
    conv.i.v
    pop.v.v local.n
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 20000
    set.d.v lt
    bf done
    push.l.v local.s
    push.s "%PIECE%"
    add.s.v
    pop.v.v local.s
    push.l.v local.s
    call.i string_length 1
    push.l.v local.n
    add.v.v
    pop.v.v local.n
    push.l.v local.s
    call.i string_length 1
    push.l.v local.s
    call.i string_char_at 2
    pop.v.v local.c
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.n
    ret.v
)";

// ----- the same programs in the other idioms of real bytecode -----
// The generic idiom reads every local through push.v (the typed form's push.l.v written the way a
// writer that knows no typed reads emits it); the game builder's idiom (tools/gamedata/asm_text.h)
// has every expression leave a value: constants as push.d; conv.d.v, comparisons set.v.v, every
// operation on values (.v.v). The typed idiom is the programs above.

// s = 0; i = 0; n = 10000000; while (i < n) { s += i; i += 1 } (the bound in a local).
inline const char* kBenchLoopLocalBound = R"(
.code main
    push.i 0
    conv.i.v
    pop.v.v local.s
    push.i 0
    conv.i.v
    pop.v.v local.i
    push.d 10000000
    conv.d.v
    pop.v.v local.n
top:
    push.l.v local.i
    push.l.v local.n
    set.v.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)";

inline const char* kGameFib = R"(
.code fib args=1
.script fib
    push.v arg.0
    push.d 2
    conv.d.v
    set.v.v lt
    bf recurse
    push.v arg.0
    ret.v
recurse:
    push.v arg.0
    push.d 1
    conv.d.v
    sub.v.v
    call.i fib 1
    push.v arg.0
    push.d 2
    conv.d.v
    sub.v.v
    call.i fib 1
    add.v.v
    ret.v
.code main
    push.d 27
    conv.d.v
    call.i fib 1
    ret.v
)";

inline const char* kGameLoop = R"(
.code main
    push.d 0
    conv.d.v
    pop.v.v local.s
    push.d 0
    conv.d.v
    pop.v.v local.i
top:
    push.v local.i
    push.d 10000000
    conv.d.v
    set.v.v lt
    bf done
    push.v local.s
    push.v local.i
    add.v.v
    pop.v.v local.s
    push.v local.i
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.v local.s
    ret.v
)";

inline const char* kGameLoopLocalBound = R"(
.code main
    push.d 0
    conv.d.v
    pop.v.v local.s
    push.d 0
    conv.d.v
    pop.v.v local.i
    push.d 10000000
    conv.d.v
    pop.v.v local.n
top:
    push.v local.i
    push.v local.n
    set.v.v lt
    bf done
    push.v local.s
    push.v local.i
    add.v.v
    pop.v.v local.s
    push.v local.i
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.v local.s
    ret.v
)";

inline const char* kGameConcat = R"(
.code main
    push.s ""
    conv.s.v
    pop.v.v local.s
    push.d 0
    conv.d.v
    pop.v.v local.i
top:
    push.v local.i
    push.d 20000
    conv.d.v
    set.v.v lt
    bf done
    push.v local.s
    push.s "ab"
    conv.s.v
    add.v.v
    pop.v.v local.s
    push.v local.i
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.v local.s
    ret.v
)";

inline const char* kGameArray = R"(
.code main
    push.d 999999
    conv.d.v
    pop.v.v local.i
fill:
    push.v local.i
    push.d 0
    conv.d.v
    set.v.v ge
    bf filled
    push.v local.i
    push.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.v local.i
    push.d 1
    conv.d.v
    sub.v.v
    pop.v.v local.i
    b fill
filled:
    push.d 0
    conv.d.v
    pop.v.v local.s
    push.d 0
    conv.d.v
    pop.v.v local.i
sum:
    push.v local.i
    push.d 1000000
    conv.d.v
    set.v.v lt
    bf done
    push.v local.s
    push.v local.i
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v local.s
    push.v local.i
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v local.i
    b sum
done:
    push.v local.s
    ret.v
)";

// x = 0.5; for (i = 0; i < 3000000; i += 1) { k = i * 3 + 1; if (k mod 7 < 3) x = x * 1.000001 + k / 1000
// else x = x - 0.25 }, every value a number variable.
inline const char* kGameArith = R"(
.code main
    push.d 0.5
    conv.d.v
    pop.v.v local.x
    push.d 0
    conv.d.v
    pop.v.v local.i
top:
    push.v local.i
    push.d 3000000
    conv.d.v
    set.v.v lt
    bf done
    push.v local.i
    push.d 3
    conv.d.v
    mul.v.v
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v local.k
    push.v local.k
    push.d 7
    conv.d.v
    mod.v.v
    push.d 3
    conv.d.v
    set.v.v lt
    bf else
    push.v local.x
    push.d 1.000001
    conv.d.v
    mul.v.v
    push.v local.k
    push.d 1000
    conv.d.v
    div.v.v
    add.v.v
    pop.v.v local.x
    b next
else:
    push.v local.x
    push.d 0.25
    conv.d.v
    sub.v.v
    pop.v.v local.x
next:
    push.v local.i
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.v local.x
    ret.v
)";

inline const char* kGameStep = R"(
.code clamp args=1
.script clamp
    push.v arg.0
    push.d 0
    conv.d.v
    set.v.v lt
    bf positive
    push.d 0
    conv.d.v
    ret.v
positive:
    push.v arg.0
    ret.v
.code init
    push.d 0
    conv.d.v
    pop.v.v self.x
    push.d 0
    conv.d.v
    pop.v.v self.y
    push.d 100
    conv.d.v
    pop.v.v self.hp
    push.d 1.5
    conv.d.v
    pop.v.v self.speed
.code main
    push.v self.x
    push.v self.speed
    add.v.v
    pop.v.v self.x
    push.v self.x
    push.d 1000
    conv.d.v
    set.v.v gt
    bf keep
    push.d 0
    conv.d.v
    pop.v.v self.x
keep:
    push.v self.hp
    push.d 0.01
    conv.d.v
    sub.v.v
    call.i clamp 1
    pop.v.v self.hp
)";

// A script object with two members x, y and two methods (function values kept as its members, as
// a constructor's methods are): p.move(1, 2) adds to x and y, p.sum() answers x + y; main sums
// p.sum() after each move, 300,000 times. The typed idiom reads locals with push.l.v and
// compares with a real constant; the game builder's keeps every operand a value.
inline const char* kBenchMethods = R"(
.code move args=2
.script move
    push.v self.x
    push.v arg.0
    add.v.v
    pop.v.v self.x
    push.v self.y
    push.v arg.1
    add.v.v
    pop.v.v self.y
.code sum
.script sum
    push.v self.x
    push.v self.y
    add.v.v
    ret.v
.code main
    call.i @@NewObject@@ 0
    pop.v.v local.p
    push.i 0
    conv.i.v
    push.l.v local.p
    pop.v.v stacktop.x
    push.i 0
    conv.i.v
    push.l.v local.p
    pop.v.v stacktop.y
    push.i 100000
    conv.i.v
    call.i @@script_ref@@ 1
    push.l.v local.p
    pop.v.v stacktop.move
    push.i 100001
    conv.i.v
    call.i @@script_ref@@ 1
    push.l.v local.p
    pop.v.v stacktop.sum
    push.i 0
    conv.i.v
    pop.v.v local.s
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 300000
    set.d.v lt
    bf done
    push.i 2
    conv.i.v
    push.i 1
    conv.i.v
    push.l.v local.p
    push.l.v local.p
    push.v stacktop.move
    call.v 2
    popz.v
    push.l.v local.s
    push.l.v local.p
    push.l.v local.p
    push.v stacktop.sum
    call.v 0
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)";

inline const char* kGameMethods = R"(
.code move args=2
.script move
    push.v self.x
    push.v arg.0
    add.v.v
    pop.v.v self.x
    push.v self.y
    push.v arg.1
    add.v.v
    pop.v.v self.y
.code sum
.script sum
    push.v self.x
    push.v self.y
    add.v.v
    ret.v
.code main
    call.i @@NewObject@@ 0
    pop.v.v local.p
    push.d 0
    conv.d.v
    push.v local.p
    pop.v.v stacktop.x
    push.d 0
    conv.d.v
    push.v local.p
    pop.v.v stacktop.y
    push.d 100000
    conv.d.v
    call.i @@script_ref@@ 1
    push.v local.p
    pop.v.v stacktop.move
    push.d 100001
    conv.d.v
    call.i @@script_ref@@ 1
    push.v local.p
    pop.v.v stacktop.sum
    push.d 0
    conv.d.v
    pop.v.v local.s
    push.d 0
    conv.d.v
    pop.v.v local.i
top:
    push.v local.i
    push.d 300000
    conv.d.v
    set.v.v lt
    bf done
    push.d 2
    conv.d.v
    push.d 1
    conv.d.v
    push.v local.p
    push.v local.p
    push.v stacktop.move
    call.v 2
    popz.v
    push.v local.s
    push.v local.p
    push.v local.p
    push.v stacktop.sum
    call.v 0
    add.v.v
    pop.v.v local.s
    push.v local.i
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.v local.s
    ret.v
)";

// The methods of kBenchMethods with a local each, as nearly every real script has: move keeps each
// new coordinate in t before storing it, sum its answer in r. Put in place of the methods of the
// Methods programs (before their ".code main").
inline const char* kMethodsWithLocals = R"(
.code move args=2
.script move
    push.v self.x
    push.v arg.0
    add.v.v
    pop.v.v local.t
    push.l.v local.t
    pop.v.v self.x
    push.v self.y
    push.v arg.1
    add.v.v
    pop.v.v local.t
    push.l.v local.t
    pop.v.v self.y
.code sum
.script sum
    push.v self.x
    push.v self.y
    add.v.v
    pop.v.v local.r
    push.l.v local.r
    ret.v
)";
