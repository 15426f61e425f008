#!/usr/bin/env python3
"""Fails when a built-in could read its arguments out of argument order.

A built-in's argument may be a script object whose conversion runs script code that can throw or
change state, so the reads of the argument array must happen left to right in every build. C++
leaves the evaluation order of a call's arguments and of most binary operators' operands open: two
reads there are converted right to left by one compiler and left to right by another.

This check lists every expression where two reads of an argument array sit in such unsequenced
places. A read is a call (function, constructor with parentheses, macro) that gets the argument
array itself (`args`, `args + 1`, `&args[2]`...) among its own arguments. Sequenced places are
fine: separate statements, the declarators of one declaration, braced initialisers, `&&`, `||`,
`?:`, the comma operator, `<<`/`>>`, an assignment, and a call's callee before its arguments.

It also follows each routine's body statement by statement: along every path the first read of
each argument must come in increasing index order (see "Order along a routine's body" below).

Reads are seen through three further forms: a helper of the file that reads the argument one of its
parameters names (`A(call, 2)` for `double A(const ActionCall& call, int i) { return
JXGR(call.args, i); }`); a loop's read past a known first index (`R(args, i + 1)`), after which
a read of an earlier argument comes late; and a pack expansion whose index counts down (`R(args,
n - 1 - I)...` in a template), which reads from the last argument to the first.

Usage: check_arg_order.py [files or folders...]   (default: src/; exit 1 when any is found)
"""
import os
import re
import sys

ARRAY_NAME = "args"

PUNCTUATORS = sorted(
    """>>= <<= <=> ->* ... :: -> ++ -- << >> <= >= == != && || += -= *= /= %= &= |= ^= .* ##
    { } ( ) [ ] ; : , . ? ~ ! + - * / % ^ & | = < > #""".split(),
    key=len,
    reverse=True,
)

KEYWORDS_NOT_CALLEES = {
    "if", "while", "for", "switch", "return", "sizeof", "alignof", "decltype", "catch", "case",
    "throw", "noexcept", "else", "do", "co_return", "co_await", "co_yield", "and", "or", "not",
    "new", "delete", "typeid",
}
OPERAND_KEYWORDS = {"this", "true", "false", "nullptr"}

# Binary operators by how loosely they bind (lower binds looser) and whether C++ sequences their
# operands. Assignments and ?: are sequenced (right operand before the left / condition first, one
# branch only); shifts and pointer-to-member are sequenced left to right.
BINARY = {}
for ops, level, sequenced in [
    ("= += -= *= /= %= &= |= ^= <<= >>= ? :", 2, True),
    ("||", 3, True),
    ("&&", 4, True),
    ("|", 5, False),
    ("^", 6, False),
    ("&", 7, False),
    ("== !=", 8, False),
    ("<=>", 9, False),
    ("< > <= >=", 10, False),
    ("<< >>", 11, True),
    ("+ -", 12, False),
    ("* / %", 13, False),
    (".* ->*", 14, True),
]:
    for op in ops.split():
        BINARY[op] = (level, sequenced)


class Tok:
    __slots__ = ("kind", "text", "line", "start", "in_macro")

    def __init__(self, kind, text, line, start=0, in_macro=False):
        self.kind, self.text, self.line, self.start, self.in_macro = kind, text, line, start, in_macro

    def __repr__(self):
        return self.text


class Group:
    """A bracketed run: `(`, `[`, `{`, or `<` for a template's argument list."""

    __slots__ = ("open", "children", "parent", "is_call", "is_lambda_body", "line", "last_line", "start", "end")

    def __init__(self, open_text, line, parent, start=0):
        self.open, self.children, self.parent, self.line, self.start, self.end = open_text, [], parent, line, start, start
        self.is_call = False
        self.is_lambda_body = False
        self.last_line = line


# ---------------------------------------------------------------------------------------------
# Tokens

TOKEN = re.compile(
    r"""(?P<nl>\n)|(?P<cont>\\\n)|(?P<ws>[ \t\r\f\v]+)|(?P<comment>//[^\n]*|/\*.*?\*/)
    |(?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
    |(?P<string>(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*"|(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*')
    |(?P<ident>[A-Za-z_]\w*)|(?P<number>\.?\d(?:[eEpP][+-]|[\w.'])*)
    |(?P<punct>""" + "|".join(re.escape(p) for p in PUNCTUATORS) + r""")|(?P<other>.)""",
    re.X | re.S,
)
DEFINE = re.compile(r"#\s*define\s+[A-Za-z_]\w*(?:\([^)]*\))?")
DIRECTIVE = re.compile(r"#(?:[^\n\\]|\\.)*", re.S)


def tokenize(text):
    """The file's tokens without comments and preprocessor lines; a #define's body is kept (it is
    code the built-ins run) and ends with a `;` so that it stands as statements of its own."""
    toks, pos, n, line = [], 0, len(text), 1
    at_line_start, in_define = True, False
    while pos < n:
        m = TOKEN.match(text, pos)
        kind, value = m.lastgroup, m.group()
        if kind == "delim":
            kind = "raw"
        pos = m.end()
        if kind == "nl":
            if in_define:
                toks.append(Tok("punct", ";", line, pos - 1, True))
                in_define = False
            line += 1
            at_line_start = True
            continue
        if kind in ("cont", "ws", "comment"):
            line += value.count("\n")
            continue
        if value == "#" and at_line_start:
            m = DEFINE.match(text, pos - 1) or DIRECTIVE.match(text, pos - 1)
            pos = m.end()
            if m.re is DEFINE:
                in_define = True
            else:
                line += m.group().count("\n")
            continue
        at_line_start = False
        if kind == "raw":
            toks.append(Tok("string", 'R"..."', line, m.start(), in_define))
            line += value.count("\n")
        elif kind != "other":
            toks.append(Tok("punct" if kind == "punct" else kind, value, line, m.start(), in_define))
    if in_define:
        toks.append(Tok("punct", ";", line, pos, True))
    return toks


# ---------------------------------------------------------------------------------------------
# Bracket tree

CLOSERS = {"(": ")", "[": "]", "{": "}"}


def build_tree(toks):
    root = Group("{", 1, None)
    cur = root
    for t in toks:
        if t.kind == "punct" and t.text in CLOSERS:
            g = Group(t.text, t.line, cur, t.start)
            cur.children.append(g)
            cur = g
        elif t.kind == "punct" and t.text in (")", "]", "}"):
            cur.last_line, cur.end = t.line, t.start + 1
            if cur.parent is not None:
                cur = cur.parent
        else:
            cur.children.append(t)
    fold_templates(root)
    mark_calls(root)
    return root


# `-` and `+` for index arithmetic in a pack expansion's template arguments (`get<n - 1 - I>`).
TEMPLATE_INSIDE = {"::", ",", "*", "&", "&&", "...", "const", "volatile", "unsigned", "signed", "-", "+"}


def template_end(children, start):
    """Index of the `>` closing a template argument list opened at children[start], or None when
    the `<` reads as a comparison."""
    depth = 0
    for k in range(start, len(children)):
        c = children[k]
        if isinstance(c, Group):
            if c.open != "(":
                return None
            continue
        if c.kind in ("ident", "number"):
            continue
        if c.text == "<":
            depth += 1
        elif c.text in (">", ">>"):
            depth -= 1 if c.text == ">" else 2
            if depth <= 0:
                # `a >> b` closing two lists at once is fine only when both were open here.
                return k if depth == 0 else None
        elif c.text not in TEMPLATE_INSIDE:
            return None
    return None


def fold_templates(group):
    kids = group.children
    out, k = [], 0
    while k < len(kids):
        c = kids[k]
        if isinstance(c, Tok) and c.text == "<" and out and isinstance(out[-1], Tok) and out[-1].kind == "ident" \
                and out[-1].text not in OPERAND_KEYWORDS:
            end = template_end(kids, k)
            if end is not None:
                g = Group("<", c.line, group, c.start)
                g.end = kids[end].start + 1
                g.children = kids[k + 1:end]
                for x in g.children:
                    if isinstance(x, Group):
                        x.parent = g
                out.append(g)
                k = end + 1
                continue
        out.append(c)
        k += 1
    group.children = out
    for c in group.children:
        if isinstance(c, Group):
            fold_templates(c)


def ends_operand(c):
    """Whether c, just before a bracket or an operator, ends an operand (so `(` calls it and `-`
    after it is binary)."""
    if isinstance(c, Group):
        return c.open in ("(", "[", "{", "<")
    if c.kind == "ident":
        return c.text not in KEYWORDS_NOT_CALLEES
    if c.kind in ("number", "string"):
        return True
    return c.text in ("++", "--")


def opens_lambda(intro, before):
    """Whether the `[...]` group intro, after before, opens a lambda rather than a subscript."""
    return isinstance(intro, Group) and intro.open == "[" and (before is None or not ends_operand(before))


def mark_calls(group):
    prev = prev2 = prev3 = None
    for c in group.children:
        if isinstance(c, Group):
            if c.open == "{":
                # `[captures] { ... }`, `[captures](params) { ... }`, `... mutable {`
                c.is_lambda_body = opens_lambda(prev, prev2) or (
                    isinstance(prev, Group) and prev.open == "(" and opens_lambda(prev2, prev3))
            if c.open == "(" and prev is not None:
                if isinstance(prev, Group):
                    # `[captures](params)` opens a lambda; a subscript's `a[i](x)` is a call.
                    if prev.open == "[":
                        c.is_call = prev2 is not None and ends_operand(prev2)
                    else:
                        c.is_call = prev.open in ("(", "<")
                else:
                    c.is_call = prev.kind == "ident" and prev.text not in KEYWORDS_NOT_CALLEES
            mark_calls(c)
        prev3, prev2, prev = prev2, prev, c


# ---------------------------------------------------------------------------------------------
# Reads of the argument array


def is_declaration(group, k):
    """Whether the array name at group.children[k] is a parameter or variable being declared
    (`RValue* args`, `const RValue *args`)."""
    if k < 2:
        return False
    before, type_name = group.children[k - 1], group.children[k - 2]
    return isinstance(before, Tok) and before.text in ("*", "&", "&&") and isinstance(type_name, Tok) \
        and type_name.kind == "ident" and type_name.text not in OPERAND_KEYWORDS


def literal(c):
    return int(c.text) if isinstance(c, Tok) and c.kind == "number" and c.text.isdigit() else None


def argument_index(group, k):
    """The index of the argument the use of the array at group.children[k] reaches, or None when
    it is not a literal (or the whole array goes): `args[2]`, `&args[2]`, `args + 2`, and the
    readers' `R(args, 2)`."""
    kids = group.children
    after = kids[k + 1] if k + 1 < len(kids) else None
    if isinstance(after, Group) and after.open == "[" and len(after.children) == 1:
        return literal(after.children[0])
    if isinstance(after, Tok) and after.text == "+" and k + 2 < len(kids):
        return literal(kids[k + 2])
    if isinstance(after, Tok) and after.text == "," and group.is_call and k + 2 < len(kids):
        end = kids[k + 3] if k + 3 < len(kids) else None
        if end is None or (isinstance(end, Tok) and end.text == ","):
            return literal(kids[k + 2])
    return None


def index_tokens(group, k):
    """The tokens, brackets flattened, of the index argument after the array at group.children[k] in
    a reader's call (`R(args, <index>)`), or None when the array is not followed by one."""
    kids = group.children
    if not group.is_call or k + 2 >= len(kids) or not (isinstance(kids[k + 1], Tok) and kids[k + 1].text == ","):
        return None
    out = []

    def flatten(c):
        if isinstance(c, Group):
            for x in c.children:
                flatten(x)
        else:
            out.append(c)

    for c in kids[k + 2:]:
        if isinstance(c, Tok) and c.text == ",":
            break
        flatten(c)
    return out


def index_shape(group, k):
    """What a read with a non-literal index tells of its order: ("from", n) for `i + n` (a loop's
    read of argument n or later), ("descending",) for an index counting down a template's pack
    (`n - 1 - I`), else None."""
    toks = index_tokens(group, k)
    if not toks:
        return None
    if len(toks) == 3 and toks[0].kind == "ident" and toks[1].text == "+" and literal(toks[2]) is not None:
        return ("from", literal(toks[2]))
    if any(a.text == "-" and b.kind == "ident" for a, b in zip(toks, toks[1:])) and in_pack_expansion(group):
        return ("descending",)
    return None


def in_pack_expansion(group):
    """Whether group sits inside a fold or pack expansion (`(... , ...)`, `f(x)...`)."""
    g = group
    while g is not None and g.open != "{":
        if any(isinstance(c, Tok) and c.text == "..." for c in g.children):
            return True
        g = g.parent
    return False


def is_member_access(kids, k):
    return k < len(kids) and isinstance(kids[k], Tok) and kids[k].text in (".", "->")


def mark_reads(group, reads, shapes=None):
    """Maps the id of every read's parentheses to the argument indices it reaches itself (None for
    one it cannot tell): for each use of the array name, the innermost call whose own argument
    list holds it (through brackets that are not calls, as in `(args + 1)` or `args[i]`). A field
    of an argument (`args[0].kind`), the array's own member (`args.size()`) and a lambda's capture
    are no reads."""
    for k, c in enumerate(group.children):
        if isinstance(c, Group):
            mark_reads(c, reads, shapes)
        elif c.kind == "ident" and c.text == ARRAY_NAME and not is_declaration(group, k):
            kids = group.children
            if group.open == "[" or is_member_access(kids, k + 1) or (
                    k + 2 < len(kids) and isinstance(kids[k + 1], Group) and kids[k + 1].open == "["
                    and is_member_access(kids, k + 2)):
                continue  # a lambda's capture, the array's own member, an argument's field
            g = group
            while g is not None and g.open != "{" and not (g.open == "(" and g.is_call):
                g = g.parent
            if g is not None and g.open == "(":
                index = argument_index(group, k) if g is group else None
                reads.setdefault(id(g), []).append(index)
                shape = index_shape(group, k) if g is group and index is None else None
                if shape and shapes is not None:
                    shapes[id(g)] = shape


def parameter_names(params):
    """The names of a parameter list's parameters, in order (the last name of each)."""
    names, last = [], None
    for c in params.children + [Tok("punct", ",", 0)]:
        if isinstance(c, Tok) and c.text == ",":
            names.append(last)
            last = None
        elif isinstance(c, Tok) and c.kind == "ident":
            last = c.text
    return names


def forwarding_readers(routines, reads):
    """The file's helpers that read the argument a parameter names, as name -> that parameter's
    position: `double A(const ActionCall& call, int i) { return JXGR(call.args, i); }` is 1."""
    found = {}

    def visit(g, names, name):
        for c in g.children:
            if not isinstance(c, Group):
                continue
            if id(c) in reads:
                kids = c.children
                for k, t in enumerate(kids[:-2]):
                    if isinstance(t, Tok) and t.text == ARRAY_NAME and isinstance(kids[k + 1], Tok) \
                            and kids[k + 1].text == "," and k + 3 == len(kids) and isinstance(kids[k + 2], Tok) \
                            and kids[k + 2].text in names:
                        found[name] = names.index(kids[k + 2].text)
            visit(c, names, name)

    for name, params, body in routines:
        if name != "(lambda)":
            visit(body, parameter_names(params), name)
    return found


def mark_forwarded_reads(group, readers, reads):
    """Calls of the forwarding readers, each a read of the literal argument it names."""
    for c in group.children:
        if not isinstance(c, Group):
            continue
        if c.open == "(" and c.is_call and id(c) not in reads:
            position = readers.get(callee_name(c).split("::")[-1])
            if position is not None:
                pieces = [p for p in split_pieces(c)]
                if position < len(pieces) and pieces[position][1] - pieces[position][0] == 1:
                    index = literal(c.children[pieces[position][0]])
                    if index is not None:
                        reads[id(c)] = [index]
        mark_forwarded_reads(c, readers, reads)


def callee_text(call):
    kids = call.parent.children
    j = next(k for k, c in enumerate(kids) if c is call) - 1
    parts = []
    while j >= 0 and isinstance(kids[j], Tok) and (kids[j].kind == "ident" or kids[j].text in ("::", ".", "->")):
        parts.insert(0, kids[j].text)
        j -= 1
    return "".join(parts) or "(...)"


def render(node, limit=60):
    out = []

    def emit(c):
        if isinstance(c, Group):
            out.append(c.open)
            for x in c.children:
                emit(x)
            out.append({"(": ")", "[": "]", "{": "}", "<": ">"}[c.open])
        else:
            out.append(c.text)

    emit(node)
    text = ""
    for piece in out:
        if text and (piece[0].isalnum() or piece[0] == "_") and (text[-1].isalnum() or text[-1] == "_"):
            text += " "
        text += piece + (" " if piece == "," else "")
    return text if len(text) <= limit else text[: limit - 3] + "..."


# ---------------------------------------------------------------------------------------------
# Sequencing


def split_pieces(group):
    """The child index ranges of a group's sequenced pieces: statements and declarators in a block,
    elements of a braced list, a call's arguments (which are not sequenced among themselves: the
    caller tells), operands of the comma operator."""
    kids = group.children
    separators = {","} | ({";"} if group.open in ("{", "(") else set())
    pieces, start = [], 0
    for k, c in enumerate(kids):
        if isinstance(c, Tok) and c.text in separators:
            pieces.append((start, k))
            start = k + 1
        elif isinstance(c, Group) and c.open == "{" and group.open == "{" and k + 1 < len(kids):
            # A block ends a statement (`if (c) { ... } x = ...`) or a definition; a braced
            # initialiser goes on with `;`, `,` or a member access.
            nxt = kids[k + 1]
            if isinstance(nxt, Group) or nxt.text not in (";", ",", ".", "->"):
                pieces.append((start, k + 1))
                start = k + 1
    pieces.append((start, len(kids)))
    return pieces


def piece_of(pieces, k):
    for n, (a, b) in enumerate(pieces):
        if a <= k < b:
            return n
    return None


def loosest_operator(kids, a, b):
    """The loosest-binding binary operator strictly between children a and b, as (level,
    sequenced, text), or None when none sits there (one postfix chain: callee, subscript)."""
    best = None
    for k in range(a + 1, b):
        c = kids[k]
        if not isinstance(c, Tok) or c.text not in BINARY:
            continue
        if c.text not in ("?", ":") and not ends_operand(kids[k - 1]):
            continue  # unary: -x, *p, &x
        level, sequenced = BINARY[c.text]
        if best is None or level < best[0]:
            best = (level, sequenced, c.text)
    return best


def unsequenced_children(group, pieces, ka, kb):
    """Where what children ka < kb of group evaluate may run in either order: the piece both sit
    in (or -1 for two arguments of one call), else None."""
    pa, pb = piece_of(pieces, ka), piece_of(pieces, kb)
    if pa != pb:
        # Only a call's commas leave its parts open; a `;` there stands in a macro's statements.
        kids = group.children
        between = (kids[pieces[n][1]] for n in range(pa, pb))
        if group.open == "(" and group.is_call and all(t.text == "," for t in between):
            return -1
        return None
    found = loosest_operator(group.children, ka, kb)
    return pa if found is not None and not found[1] else None


def reads_after(own, inner):
    """Whether a call reaching arguments own (indices, None unknown) reads them after all the
    reads inside its argument list, which run first, in argument order."""
    inner_indices = [i for indices in inner for i in indices]
    if None in own or None in inner_indices:
        return False
    return min(own) > max(inner_indices)


def find_unsequenced(group, reads, findings):
    """The outermost reads under group. Records in findings, as (kind, reads): every expression
    where reads under two of group's children meet unsequenced, and every read whose own argument
    list holds reads of later arguments (those run before the call reads its own)."""
    under = []
    for k, c in enumerate(group.children):
        if isinstance(c, Group):
            below = find_unsequenced(c, reads, findings)
            if c.is_lambda_body:
                continue  # runs when called, not where it stands
            if id(c) in reads:
                if below and not reads_after(reads[id(c)], [reads[id(r)] for r in below]):
                    findings.append(("read inside a read", below + [c]))
                below = [c]
            if below:
                under.append((k, below))
    if len(under) > 1:
        pieces = split_pieces(group)
        hits = {}
        for i in range(len(under)):
            for j in range(i + 1, len(under)):
                where = unsequenced_children(group, pieces, under[i][0], under[j][0])
                if where is not None:
                    hits.setdefault(where, set()).update((i, j))
        for where in sorted(hits):
            findings.append(("unsequenced reads", [r for i in sorted(hits[where]) for r in under[i][1]]))
    return [r for _, below in under for r in below]


# ---------------------------------------------------------------------------------------------
# Order along a routine's body
#
# Separate statements run in their written order, so a routine that reads argument 2 in one
# statement and argument 0 in a later one converts them right to left whatever the compiler. Along
# every path through a routine's body, the first read of each argument must come in increasing
# index order. Reads are followed through the branches of if/else (each path on its own), an
# assignment's right side before its left, and the routines of the same file that are handed the
# whole array. A read whose order scripts can tell apart on purpose (which error wins, say) carries
# a `// arg-order: <why>` comment on its line or the line above.

EXEMPT = re.compile(r"//\s*arg-order:\s*\S")
CONTROL = {"if", "for", "while", "switch", "catch"}
QUALIFIERS = {"const", "noexcept", "override", "final", "mutable", "volatile"}
JUMPS = {"return", "throw", "break", "continue", "goto"}
# Calls that take an argument without converting it: kind tests, copies, an array's elements, the
# values and keys a data structure stores as they are, the buffer's fast paths (taken for plain
# numbers only).
NO_CONVERSION = {
    "IsString", "IsNumber", "IsReal", "IsMatrix", "PlatformIsString", "IsFunctionValue", "JS_IsCallable",
    "JS_IsPrimitive", "Value_KindName", "CheckArray", "Value_CopyConstruct", "Value_Assign", "Value_Copy",
    "ActionValue_Copy", "DsArg_CopyInto", "std::move", "Value_Free", "Value_InitUndefined",
    "Array_GetElement", "Array_SetElement", "Array_ArgElement", "N_BUFFER_Write", "N_BUFFER_Read",
    "DsSlot_Store", "DsSlot_CopyOut", "map->Set", "map->Replace", "list->Set", "list->AddPlainInPlace",
    "ListOfNumber", "CopyPlainItem", "BufferIndexOf", "Value_StringTextOrNull", "JS_Str_Arg",
}
ASSIGNMENTS = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}


def declares_array(params):
    kids = params.children
    return any(isinstance(c, Tok) and c.text == ARRAY_NAME and is_declaration(params, k) for k, c in enumerate(kids))


def parameters_before(kids, k):
    """The parameter list just before the block at kids[k] when that block is a routine's body (a
    function, a constructor after its initialisers, a lambda), else None."""
    j = k - 1
    while j >= 0 and isinstance(kids[j], Tok) and kids[j].text in QUALIFIERS:
        j -= 1
    if j >= 0 and isinstance(kids[j], Group) and kids[j].open == "(" and j >= 1 and isinstance(kids[j - 1], Tok) \
            and kids[j - 1].text == "noexcept":
        j -= 2
        while j >= 0 and isinstance(kids[j], Tok) and kids[j].text in QUALIFIERS:
            j -= 1
    if j < 0 or not isinstance(kids[j], Group) or kids[j].open != "(":
        return None
    before = kids[j - 1] if j >= 1 else None
    if isinstance(before, Tok) and before.text in CONTROL:
        return None
    return j


def routine_name(kids, j):
    """`name(...) {`, or the built-in's own name in a `MACRO(name) {` definition."""
    params = kids[j]
    before = kids[j - 1] if j >= 1 else None
    if not isinstance(before, Tok) or before.kind != "ident":
        return "(lambda)"
    inner = params.children
    if before.text.isupper() and len(inner) == 1 and isinstance(inner[0], Tok) and inner[0].kind == "ident":
        return inner[0].text
    return before.text


def find_routines(group, routines, in_body=False):
    """Every routine body under group as (name, params, body): those at namespace, class or table
    scope, and the lambdas inside a body that take an argument array of their own."""
    kids = group.children
    for k, c in enumerate(kids):
        if not isinstance(c, Group):
            continue
        j = parameters_before(kids, k) if c.open == "{" else None
        own = j is not None and (not in_body or (c.is_lambda_body and declares_array(kids[j])))
        if own:
            routines.append((routine_name(kids, j), kids[j], c))
        find_routines(c, routines, in_body or j is not None)


class PathState:
    __slots__ = ("seen", "highest")

    def __init__(self, seen=frozenset(), highest=-1):
        self.seen, self.highest = seen, highest

    @staticmethod
    def merge(states):
        """Reads every path made: an argument counts as read only when all paths read it."""
        seen = frozenset.intersection(*[s.seen for s in states])
        return PathState(seen, max(s.highest for s in states))


def starts_with(kids, lo, hi, words):
    return lo < hi and isinstance(kids[lo], Tok) and kids[lo].text in words


class OrderWalk:
    """Follows one routine's body in evaluation order and records every first read of an
    argument that comes after a read of a later one."""

    def __init__(self, reads, helpers, exempt_lines, shapes=None):
        self.reads, self.helpers, self.exempt_lines, self.shapes = reads, helpers, exempt_lines, shapes or {}
        self.late = []  # (line, what was read late)

    def read(self, state, index, line):
        if index in state.seen:
            return state
        if index < state.highest and line not in self.exempt_lines:
            self.late.append((line, f"argument {index} after argument {state.highest}"))
        return PathState(state.seen | {index}, max(state.highest, index))

    def loose_read(self, state, shape, line):
        """A read whose index is no literal: past a first index, or counting down a pack."""
        if shape[0] == "from":
            return PathState(state.seen, max(state.highest, shape[1]))
        if line not in self.exempt_lines:
            self.late.append((line, "its arguments from the last to the first"))
        return state

    # Statements -------------------------------------------------------------------------------

    def block(self, group, state):
        kids = group.children
        pieces = split_pieces(group)
        n = 0
        while n < len(pieces):
            lo, hi = pieces[n]
            if starts_with(kids, lo, hi, {"if"}):
                chain = [pieces[n]]
                while n + 1 < len(pieces) and starts_with(kids, *pieces[n + 1], {"else"}):
                    n += 1
                    chain.append(pieces[n])
                state = self.if_chain(kids, chain, state)
            else:
                state = self.statement(kids, lo, hi, state)
            n += 1
        return state

    def statement(self, kids, lo, hi, state):
        if starts_with(kids, lo, hi, {"if"}):
            return self.if_chain(kids, [(lo, hi)], state)
        if starts_with(kids, lo, hi, {"for", "while", "switch"}) and lo + 1 < hi:
            state = self.expression(kids[lo + 1].children, 0, len(kids[lo + 1].children), state)
            return self.statement(kids, lo + 2, hi, state)
        if hi - lo == 1 and isinstance(kids[lo], Group) and kids[lo].open == "{":
            return self.block(kids[lo], state)
        return self.expression(kids, lo, hi, state)

    def if_chain(self, kids, chain, state):
        ends, tested = [], state
        for n, (lo, hi) in enumerate(chain):
            if n > 0:
                lo += 1  # else
            if starts_with(kids, lo, hi, {"if"}):
                lo += 1
                if starts_with(kids, lo, hi, {"constexpr"}):
                    lo += 1
                cond = kids[lo]
                tested = self.expression(cond.children, 0, len(cond.children), tested)
                lo += 1
                after = self.statement(kids, lo, hi, tested)
                if not self.leaves(kids, lo, hi):
                    ends.append(after)
                if n == len(chain) - 1:
                    ends.append(tested)  # no else: the test failed
            else:
                after = self.statement(kids, lo, hi, tested)
                if not self.leaves(kids, lo, hi):
                    ends.append(after)
        return PathState.merge(ends) if ends else tested

    @staticmethod
    def leaves(kids, lo, hi):
        """Whether a branch ends in a jump, so that its reads do not reach what follows."""
        if hi - lo == 1 and isinstance(kids[lo], Group) and kids[lo].open == "{":
            inner = kids[lo].children
            last = [p for p in split_pieces(kids[lo]) if p[0] < p[1]]
            return bool(last) and starts_with(inner, *last[-1], JUMPS)
        return starts_with(kids, lo, hi, JUMPS)

    # Expressions ------------------------------------------------------------------------------

    def expression(self, kids, lo, hi, state):
        """Reads among kids[lo:hi] in the order they run: an assignment's right side first."""
        for k in range(lo, hi):
            c = kids[k]
            if isinstance(c, Tok) and c.text in ASSIGNMENTS:
                state = self.expression(kids, k + 1, hi, state)
                return self.expression(kids, lo, k, state)
        for k in range(lo, hi):
            c = kids[k]
            if isinstance(c, Group):
                state = self.group(c, state)
        return state

    def group(self, g, state):
        if g.open == "{" and not g.is_lambda_body and g.parent is not None and self.is_statement_block(g):
            return self.block(g, state)
        if g.open == "{" and g.is_lambda_body:
            return self.block(g, state)
        if g.open == "{":
            for lo, hi in split_pieces(g):
                state = self.expression(g.children, lo, hi, state)
            return state
        # A lambda handed to a call runs inside it, after the call's own reads.
        lambdas = [c for c in g.children if isinstance(c, Group) and c.is_lambda_body]
        for k, c in enumerate(g.children):
            if isinstance(c, Group) and not c.is_lambda_body:
                state = self.group(c, state)
        if callee_name(g) not in NO_CONVERSION:
            for index in self.reads.get(id(g), []):
                if index is None and id(g) in self.shapes:
                    state = self.loose_read(state, self.shapes[id(g)], g.line)
                    continue
                found = [index] if index is not None else self.helper_reads(g)
                for i in found:
                    state = self.read(state, i, g.line)
        for c in lambdas:
            state = self.block(c, state)
        return state

    @staticmethod
    def is_statement_block(g):
        return any(isinstance(c, Tok) and c.text == ";" for c in g.children)

    def helper_reads(self, call):
        return helper_reads(self.helpers, call)


def callee_name(call):
    """The called name as written (`F`, `ns::F`, `list->Set`), without a keyword or a type before it."""
    kids = call.parent.children
    j = next(k for k, c in enumerate(kids) if c is call) - 1
    parts, want_name = [], True
    while j >= 0 and isinstance(kids[j], Tok):
        t = kids[j]
        if want_name and t.kind == "ident" and t.text not in KEYWORDS_NOT_CALLEES:
            parts.insert(0, t.text)
        elif not want_name and t.text in ("::", ".", "->"):
            parts.insert(0, t.text)
        else:
            break
        want_name = not want_name
        j -= 1
    return "".join(parts)


def helper_reads(helpers, call):
    """The first reads, in order, of a routine of this file that a call hands the array; a
    resource argument's reader (`GridArg(args)`, `PathArg(args)`) reads argument 0."""
    name = callee_name(call).split("::")[-1]
    return helpers.get(name) or ([0] if name.endswith("Arg") else [])


def first_reads(reads, helpers, body):
    """A routine's first reads in written order, with its helpers' spliced in (for its callers)."""
    order = []

    def visit(g):
        for c in g.children:
            if isinstance(c, Group):
                visit(c)
                if callee_name(c) in NO_CONVERSION:
                    continue
                for index in reads.get(id(c), []):
                    found = [index] if index is not None else helper_reads(helpers, c)
                    order.extend(i for i in found if i not in order)

    visit(body)
    return order


def check_routines(root, reads, text, shapes, routines):
    exempt = set()
    for number, line in enumerate(text.split("\n"), 1):
        if EXEMPT.search(line):
            exempt.update((number, number + 1))
    helpers = {}
    for name, params, body in routines:
        if declares_array(params) and name != "(lambda)":
            helpers[name] = first_reads(reads, helpers, body)
    late = []
    for name, _, body in routines:
        walk = OrderWalk(reads, helpers, exempt, shapes)
        walk.block(body, PathState())
        if walk.late:
            line, what = walk.late[0]
            more = f" (and {len(walk.late) - 1} more)" if len(walk.late) > 1 else ""
            late.append((line, f"{name} reads {what}{more}"))
    return late


def check_file(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if not re.search(r"\b" + ARRAY_NAME + r"\b", text):
        return []
    root = build_tree(tokenize(text))
    reads, shapes, routines = {}, {}, []
    mark_reads(root, reads, shapes)
    find_routines(root, routines)
    mark_forwarded_reads(root, forwarding_readers(routines, reads), reads)
    findings = []
    find_unsequenced(root, reads, findings)
    out = []
    for kind, calls in findings:
        line = min(c.line for c in calls)
        shown = ", ".join(callee_text(c) + render(c, 40) for c in calls)
        out.append((line, f"{path}:{line}: {kind}: {shown}"))
    out += [(line, f"{path}:{line}: out of order: {what}") for line, what in check_routines(root, reads, text, shapes, routines)]
    return [text for _, text in sorted(out)]


def source_files(targets):
    for target in targets:
        if os.path.isfile(target):
            yield target
            continue
        for dirpath, _, names in os.walk(target):
            for name in sorted(names):
                if name.endswith((".cpp", ".h", ".inc")):
                    yield os.path.join(dirpath, name)


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    targets = argv[1:] or [os.path.join(root, "src")]
    found = []
    for path in sorted(source_files(targets)):
        found += check_file(path)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} places read a built-in's arguments out of order (or in an order the compiler "
              "picks); read them into locals, argument 0 first", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
