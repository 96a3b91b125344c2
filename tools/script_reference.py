#!/usr/bin/env python3
"""Writes the reference page of one script library from its declaration
files (the same .pkg files the binding generator reads): its classes with
their bases, their functions with argument and result types, its free
functions and its constants. A second output, a Lua table of the same names,
lets a test check the page against the library as scripts see it.

    script_reference.py --library NAME --markdown OUT.md --index OUT.lua MAIN.pkg
"""

import argparse
import os
import re
import sys


class Scope:
    def __init__(self, name, kind, bases=()):
        self.name = name
        self.kind = kind  # "class", "struct" or "module" (the library itself)
        self.bases = list(bases)
        # (lua name, arguments, result, static, the C function when written by hand)
        self.functions = []
        self.fields = []  # (name, type, read-only)
        self.constants = []  # (name, value)


class ParseError(Exception):
    pass


def strip_comment(line):
    # declaration files have no strings with "//" in them outside $ lines
    at = line.find("//")
    return line if at < 0 else line[:at]


def split_arguments(text):
    args, depth, current = [], 0, ""
    for ch in text:
        if ch in "<({":
            depth += 1
        elif ch in ">)}":
            depth -= 1
        if ch == "," and depth == 0:
            args.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        args.append(current.strip())
    if args == ["void"]:
        return []
    return args


def describe_argument(text):
    """'const char* name = NULL' -> ('const char*', 'name', 'NULL')"""
    default = None
    if "=" in text:
        text, default = text.split("=", 1)
        text, default = text.strip(), default.strip()
    m = re.match(r"^(.*?)(\w+)(\s*\[\s*\w*\s*\])?$", text)
    if not m or not m.group(1).strip():
        return tidy_type(text), "", default
    type_text = m.group(1).strip() + (m.group(3) or "")
    return tidy_type(type_text), m.group(2), default


def tidy_type(text):
    text = re.sub(r"\s+", " ", text.strip())
    text = re.sub(r"\s*([*&])", r"\1", text)
    if text == "LUA_FUNCTION":
        return "function"
    return text


# tolua++'s basic types: an argument of one of these (after the library's
# typedefs) taken by pointer or reference is also returned, after the
# function's own result, with its value after the call. Text (char*), raw
# pointers (void*) and the Lua state are taken as they are.
BASIC_TYPES = {"char", "int", "short", "long", "unsigned", "float", "double", "bool", "string", "std::string",
               "lua_Object", "LUA_VALUE", "lua_Function"}


def returned_argument(type_text, typedefs):
    """The type an argument gives back as an extra result, or None."""
    text = type_text.replace("const ", "").strip()
    # a pointer to a pointer or a reference to one gives back the pointer
    if re.search(r"\*\s*[*&]$", text):
        return tidy_type(text[:-1])
    m = re.match(r"^(.*?)\s*([*&])$", text)
    if not m:
        return None
    words = m.group(1).split()
    if not words:
        return None
    base, seen = words[-1], set()
    while base in typedefs and base not in seen:
        seen.add(base)
        base = typedefs[base].split()[-1]
    if base not in BASIC_TYPES or (base in ("char", "void") and m.group(2) == "*"):
        return None
    return " ".join(words)


FUNCTION = re.compile(
    r"^(?P<pre>[^()]*?)(?P<name>~?\w+)\s*(?:@\s*(?P<lua>\w+)\s*)?\((?P<args>.*)\)\s*(?:const)?\s*;$")
HAND_WRITTEN = re.compile(
    r'^tolua_function\s*\(\s*tolua_S\s*,\s*"(?P<name>[\w.]+)"\s*,\s*(?P<symbol>\w+)\s*\)\s*;\s*'
    r'(?://\s*(?P<static>static\s+)?\((?P<args>.*)\)\s*(?:->\s*(?P<result>.+))?)?$')
FIELD = re.compile(r"^(?P<type>[^()]*?)\b(?P<name>\w+)\s*(?P<array>\[\s*\w*\s*\])?\s*;$")


class Reader:
    def __init__(self, library):
        self.library = Scope(library, "module")
        self.classes = []
        self.stack = [self.library]
        self.enum = None  # constants of an enumeration being read
        self.enum_name = None
        self.in_code = None  # "$<" C block or "$[" Lua block
        self.pending = ""  # a declaration over several lines, so far
        self.typedefs = {}  # name: the type it names (enumerations left out)

    def scope(self):
        return self.stack[-1]

    def read_file(self, path, seen):
        path = os.path.abspath(path)
        if path in seen:
            raise ParseError("%s is included twice" % path)
        seen.add(path)
        folder = os.path.dirname(path)
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                try:
                    self.read_line(line.rstrip("\n"), folder, seen)
                except ParseError as e:
                    raise ParseError("%s:%d: %s" % (path, number, e))

    def read_line(self, raw, folder, seen):
        line = raw.strip()
        if self.in_code:
            if line.startswith(self.in_code):
                self.in_code = None
            elif self.in_code == "$>":
                self.read_hand_written(line)
            return
        if line.startswith("$pfile"):
            m = re.match(r'\$pfile\s+"([^"]+)"', line)
            if not m:
                raise ParseError("a $pfile without a file name")
            self.read_file(os.path.join(folder, m.group(1)), seen)
            return
        if line.startswith("$<"):
            self.in_code = "$>"
            return
        if line.startswith("$["):
            self.in_code = "$]"
            return
        if line.startswith("$"):
            return
        line = strip_comment(line).strip()
        if not line:
            return
        line = (self.pending + " " + line).strip() if self.pending else line
        if line.count("(") > line.count(")"):
            self.pending = line
            return
        self.pending = ""
        if self.enum is not None:
            self.read_enum_line(line)
            return
        m = re.match(r"^(class|struct)\s+(\w+)\s*(?::\s*([^{]*))?\{\s*(\};)?$", line)
        if m:
            bases = []
            if m.group(3):
                bases = [re.sub(r"^(public|protected|private)\s+", "", b.strip()) for b in m.group(3).split(",")]
            cls = Scope(m.group(2), m.group(1), bases)
            self.classes.append(cls)
            if not m.group(4):
                self.stack.append(cls)
            return
        if re.match(r"^(class|struct)\s+\w+\s*;$", line):
            return  # a forward declaration
        if line == "};":
            if len(self.stack) == 1:
                raise ParseError("a '};' outside any class")
            self.stack.pop()
            return
        m = re.match(r"^(?:typedef\s+)?enum\s*(\w*)\s*\{(.*)$", line)
        if m:
            self.enum = []
            self.enum_name = m.group(1) or None
            rest = m.group(2).strip()
            if rest:
                self.read_enum_line(rest)
            return
        m = re.match(r"^#define\s+(\w+)\s+(.+)$", line)
        if m:
            self.scope().constants.append((m.group(1), m.group(2).strip()))
            return
        if line.startswith("#"):
            return
        if line.startswith("typedef "):
            m = re.match(r"^typedef\s+(.+?)\s+(\w+)\s*;$", line)
            if m and "{" not in m.group(1):
                self.typedefs[m.group(2)] = m.group(1)
            return
        if line.startswith("namespace ") or line.startswith("module "):
            raise ParseError("namespaces and modules are not used in these declarations: " + line)
        m = FUNCTION.match(line)
        if m:
            self.read_function(m)
            return
        m = FIELD.match(line)
        if m:
            type_text = m.group("type").strip()
            readonly = "tolua_readonly" in type_text
            type_text = re.sub(r"\b(tolua_readonly|tolua_property\w*)\b", "", type_text)
            if re.search(r"\bstatic\b", type_text):
                type_text = re.sub(r"\bstatic\b", "", type_text)
            self.scope().fields.append((m.group("name"), tidy_type(type_text) + (m.group("array") or ""), readonly))
            return
        raise ParseError("a declaration this reader does not know: " + line)

    def read_hand_written(self, line):
        """A function written by hand, registered in place, with its signature
        in the comment after the registration."""
        m = HAND_WRITTEN.match(line)
        if not m:
            if "tolua_function" in line:
                raise ParseError("a registration this reader does not know: " + line)
            return
        name = m.group("name")
        if name.startswith("."):
            return  # a metamethod: the class called as a function, as new_local
        if m.group("args") is None:
            raise ParseError("the hand-written function %s needs its signature after the registration: "
                             "// [static] (arguments) [-> result]" % name)
        args = [describe_argument(a) for a in split_arguments(m.group("args"))]
        self.scope().functions.append((name, args, (m.group("result") or "void").strip(),
                                       bool(m.group("static")), m.group("symbol")))

    def read_enum_line(self, line):
        end = re.match(r"^(.*)\}\s*(\w*)\s*;$", line)
        body = end.group(1) if end else line
        for item in body.split(","):
            item = item.strip()
            if not item:
                continue
            name, _, value = item.partition("=")
            self.enum.append((name.strip(), value.strip()))
        if end:
            name = end.group(2) or self.enum_name
            # values without a number count on from the last one
            last = -1
            for constant, value in self.enum:
                if value:
                    try:
                        last = int(value, 0)
                    except ValueError:
                        last = None
                else:
                    last = None if last is None else last + 1
                shown = value if value else ("" if last is None else str(last))
                self.scope().constants.append((constant, shown))
            self.enum = None
            self.enum_name = None

    def read_function(self, m):
        pre = m.group("pre")
        name = m.group("name")
        lua = m.group("lua")
        words = pre.split()
        static = "static" in words
        outside = "tolua_outside" in words
        result = tidy_type(" ".join(w for w in words if w not in ("static", "virtual", "inline", "tolua_outside",
                                                                   "explicit")))
        scope = self.scope()
        if not result and name == scope.name:
            # also new_local: the same object, freed when the script's value
            # is collected
            lua, result, static = "new", scope.name + "*", True
        elif not result and name == "~" + scope.name:
            lua, result = "delete", "void"
        if outside and not lua:
            raise ParseError("a tolua_outside function needs '@ name': " + m.group(0))
        args = [describe_argument(a) for a in split_arguments(m.group("args"))]
        scope.functions.append((lua or name, args, result or "void", static, False))


def signature(args):
    parts = []
    for type_text, name, default in args:
        part = (type_text + " " + name).strip()
        if default is not None:
            part += " = " + default
        parts.append(part)
    return ", ".join(parts)


def results(reader, args, result, by_hand):
    """What a function returns: its result, then the arguments it gives
    back (a hand-written function's comment says all it returns)."""
    shown = [] if result == "void" else [result]
    if not by_hand:
        for type_text, name, _ in args:
            back = returned_argument(type_text, reader.typedefs)
            if back:
                shown.append((back + " " + name).strip())
    return ", ".join(shown) or "void"


def markdown(reader, source_note):
    lib = reader.library
    out = ["# The script library %s" % lib.name, ""]
    out.append("Generated at build time from the library's declaration files (%s); each function is shown "
               "with its argument types and names (defaults after \"=\") and its result type. A function "
               "listed several times has overloads, chosen by the arguments given. `function` is a Lua "
               "function handed to the engine. \"written by hand\" marks a function whose binding is code of "
               "its own (see its header for what it does); `{T, ...}` is a table of T values. A function returns "
               "what its result column lists, in that order: after its own result, each number, bool or string "
               "argument it takes by pointer or reference, with its value after the call (so "
               "`scene:addChild(mgr:CreateNode(\"ui/x\"))` hands the path to addChild as well; "
               "`local node = mgr:CreateNode(\"ui/x\")` keeps the node alone). "
               "A class's functions are called on an object (`obj:name(...)`), "
               "static ones on the class (`Class:name(...)`); `new` makes an object the script holds and "
               "`delete` frees it, `new_local` (beside every `new`) makes one freed when the script's value "
               "is collected." % source_note)
    out.append("")
    if reader.classes:
        out.append("Classes: " + ", ".join("[%s](#%s)" % (c.name, c.name.lower()) for c in reader.classes))
        out.append("")
    for cls in reader.classes:
        out.append("## %s" % cls.name)
        out.append("")
        if cls.bases:
            out.append("Base: %s" % ", ".join(cls.bases))
            out.append("")
        write_members(out, cls, reader)
    if lib.functions or lib.constants or lib.fields:
        out.append("## Functions and constants of the library")
        out.append("")
        write_members(out, lib, reader)
    return "\n".join(out).rstrip() + "\n"


def write_members(out, scope, reader):
    if scope.functions:
        out.append("| function | arguments | results |")
        out.append("|---|---|---|")
        for name, args, result, static, by_hand in scope.functions:
            shown = ("static " if static and scope.kind != "module" else "") + "`%s`" % name
            if by_hand:
                shown += " (written by hand)"
            out.append("| %s | %s | %s |" % (shown, escape(signature(args)) or "none",
                                              escape(results(reader, args, result, by_hand))))
        out.append("")
    if scope.fields:
        out.append("| field | type |")
        out.append("|---|---|")
        for name, type_text, readonly in scope.fields:
            out.append("| `%s` | %s%s |" % (name, escape(type_text), " (read-only)" if readonly else ""))
        out.append("")
    if scope.constants:
        out.append("| constant | value |")
        out.append("|---|---|")
        for name, value in scope.constants:
            out.append("| `%s` | %s |" % (name, escape(value)))
        out.append("")


def escape(text):
    return text.replace("|", "\\|")


def lua_index(reader):
    def names(items):
        return ", ".join('"%s"' % n for n in sorted(set(items)))
    out = ["-- Generated with the reference page: what it lists, for the check against the library.",
           "return {", '  library = "%s",' % reader.library.name, "  classes = {"]
    for cls in reader.classes:
        functions = [f[0] for f in cls.functions]
        if "new" in functions:
            functions.append("new_local")
        out.append('    { name = "%s", bases = { %s }, functions = { %s }, fields = { %s }, constants = { %s } },' % (
            cls.name, ", ".join('"%s"' % b for b in cls.bases), names(functions), names(f[0] for f in cls.fields),
            names(c[0] for c in cls.constants)))
    out.append("  },")
    out.append("  functions = { %s }," % names(f[0] for f in reader.library.functions))
    out.append("  fields = { %s }," % names(f[0] for f in reader.library.fields))
    out.append("  constants = { %s }," % names(c[0] for c in reader.library.constants))
    # the functions written by hand, by their C function, with the signature shown
    out.append("  by_hand = {")
    for scope in reader.classes + [reader.library]:
        for name, args, result, static, by_hand in scope.functions:
            if by_hand:
                shown = "%s(%s) -> %s" % (name, signature(args), result)
                out.append('    %s = "%s",' % (by_hand, shown.replace("\\", "\\\\").replace('"', '\\"')))
    out.append("  },")
    out.append("}")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description="Writes a script library's reference page.")
    parser.add_argument("--library", required=True)
    parser.add_argument("--markdown", required=True)
    parser.add_argument("--index", required=True)
    parser.add_argument("--source-note", default="")
    parser.add_argument("declarations")
    options = parser.parse_args()
    reader = Reader(options.library)
    try:
        reader.read_file(options.declarations, set())
        if reader.enum is not None or reader.in_code or reader.pending or len(reader.stack) != 1:
            raise ParseError("%s ends inside a class, an enumeration or a code block" % options.declarations)
    except (ParseError, OSError) as e:
        print("script_reference.py: %s" % e, file=sys.stderr)
        return 1
    note = options.source_note or os.path.basename(options.declarations)
    write_if_changed(options.markdown, markdown(reader, note))
    write_if_changed(options.index, lua_index(reader))
    return 0


if __name__ == "__main__":
    sys.exit(main())
