#!/usr/bin/env python3
"""Writes the reference page of the element kinds of layout, model and
time-line files, from the places the readers register them (the element
parser tables and registration calls) and, for each kind, the attributes
and child elements its parser and the parsers it derives from take.

    element_reference.py --markdown OUT.md --index OUT.lua [--probe PROGRAM] SOURCE_FOLDER...

With --probe (tools/linux/element_probe.cpp), the kinds' attributes come
from the readers themselves: the program reads an element of each kind
carrying every name the sources spell as a string and keeps those the
reader takes; for layout kinds, tracks and affecters it also reads back the
defaults an element without attributes makes. It asks the same of the
kinds' child elements (Pos, Content, ...) and of their children.

Handler attributes name a function of the bound script class; what each one
is called with is written here (HANDLERS), and every handler attribute the
readers take must have its entry.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

from script_reference import write_if_changed

# The kinds of a family, as the child-elements tables name them all.
FAMILY_KINDS = {"layout": "every node kind", "component": "every component kind", "track": "every track kind",
                "affecter": "every affecter kind", "binder": "every binder kind", "creater": "every creater kind"}

# Where each registration puts its kind: the receiver of the call, or the
# function it is made in.
KINDS = [
    ("layout", "Layout files (the node manager, `CCNodeManager`): node kinds"),
    ("component", "Model files (`CCModelManager`): component kinds under `<Components>`"),
    ("track", "Time-line files (`CCATimeLineManager`): track kinds under `<Tracks>`"),
    ("affecter", "Time-line files: affecter kinds under a track's `<Affecter>`"),
    ("binder", "Time-line files: binder kinds under `<Binder>`"),
    ("creater", "Time-line files: creater kinds under `<Creaters>`"),
]


# What the function a handler attribute names is called with, by attribute
# (or "Element.attribute" for a child element's); the function is a method
# of the nearest bound object, so `self` comes first.
HANDLERS = {
    # Lua handlers get no transition events: the engine sends those to
    # another script language only.
    "enterHandler": "the node's event: `\"enter\"`, `\"exit\"` or `\"cleanup\"`; one that comes while the "
                    "parent walks its children (the parent entering or leaving the scene, or removing them all) may "
                    "not add or remove the parent's children (a script error)",
    "touchHandler": "the phase (0 began, 1 moved, 2 ended, 3 cancelled), x, y in design points; one touch at a "
                    "time; what it returns is not used (the layer takes every touch it is given)",
    "accHandler": "x, y, z of an accelerometer sample and its time",
    "keypadHandler": "`\"backClicked\"` or `\"menuClicked\"`",
    "tapHandler": "the item's tag and the item, when it is tapped (a touch that ends on it)",
    "eventHandler": "`\"began\"`, `\"changed\"` (each change of the text), `\"ended\"` or `\"return\"`, and "
                    "the edit box; `\"return\"` comes right after `\"ended\"` however editing ends (the Return key, "
                    "a tap while the box has the keyboard, another box opened, the box leaving the scene)",
    "Event.handler": "the control and the event (a `CCControlEvent*` bit of `value`)",
    "LuaHandler.handler": "the time and the track's value (a number, a bool, a string, or the numbers of a point, "
                          "size, rectangle or colour)",
    "Delegate.link": "the label and the link's text, when a link is tapped",
    "updateHandler": "the cell to fill and its index",
    "cellRemoveHandler": "the cell taken away",
    "cellTouchHandler": "the cell tapped",
    "highlightHandler": "the cell and true when it is touched, false when let go",
    "scrollHandler": "the table view, when it scrolls",
    "zoomHandler": "the table view, when it zooms",
}

HANDLERS["TouchScript.touchHandler"] = HANDLERS["touchHandler"]

# What the attributes of the common child elements take.
CHILD_VALUES = {
    "Pos": "`x`, `y`: where the node's anchor point goes, in the parent's points or as a share of its size "
           "(`50%`, `50%-20`); `relative`: measured from a corner, an edge's middle or the centre of the parent "
           "(`LeftBottom`, the default, `LeftTop`, `RightTop`, `RightBottom`, `Left`, `Right`, `Top`, `Bottom`, "
           "`Center`)",
    "Content": "`w`, `h`: the content size, in points or as a share of the parent's size (`100%`)",
    "Anchor": "`x`, `y`: the anchor point as shares of the content size (0.5, 0.5: the centre)",
    "Scale": "`x`, `y`: the scale of each axis (both the same: one scale)",
    "Rotation": "`x`, `y`: degrees clockwise (both the same: one rotation)",
    "Skew": "`x`, `y`: degrees",
    "Degree": "`value`: the rotation in degrees clockwise",
    "Childs": "the child nodes, node elements of any kind; the last is drawn on top",
    "Frame": "`file`: an image file or `sheet?frame`; with `sheet`, the name of a frame of that sprite sheet",
    "Event": "`value`: the control events as a mask (1 touch down, 32 touch up inside, 64 touch up outside, "
             "256 value changed, ...); `handler`: the bound class's function for them",
    "TouchScript": "`touchHandler`: the bound class's function for the layer's touches; the others are read "
                   "and not used",
    "Normal": "the button's look in that state: `text`, `fontSize`, `color` (RRGGBB), `fntFile` (a bitmap "
              "font), `file` (the background's image or sprite frame)",
}
for state in ("Active", "Disable", "Selected"):
    CHILD_VALUES[state] = CHILD_VALUES["Normal"]


def handler_key(element, attribute):
    """The HANDLERS entry of an attribute, or None when it is no handler."""
    if attribute.endswith("Handler") or attribute == "handler" or (element, attribute) == ("Delegate", "link"):
        qualified = "%s.%s" % (element, attribute)
        return qualified if qualified in HANDLERS else attribute
    return None


def read_sources(folders):
    sources = {}
    for folder in folders:
        for root, _, names in os.walk(folder):
            for name in names:
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(root, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        sources[path] = f.read()
    return expand_class_macros(sources)


def split_macro_arguments(text, start):
    """The arguments of a macro call whose "(" is at start, and the end."""
    depth, args, current, i = 0, [], "", start
    while i < len(text):
        ch = text[i]
        if ch in "(<":
            depth += 1
            if depth == 1 and ch == "(":
                i += 1
                continue
        elif ch in ")>":
            depth -= 1
            if depth == 0 and ch == ")":
                args.append(current.strip())
                return args, i + 1
        if ch == "," and depth == 1:
            args.append(current.strip())
            current = ""
        else:
            current += ch
        i += 1
    return None, start


def expand_class_macros(sources):
    """Parser classes declared by function-like macros, written out: every
    call of a macro whose body declares a class is replaced by the body."""
    macros = {}
    for text in sources.values():
        for m in re.finditer(r"#define\s+(\w+)\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)", text):
            body = m.group(3).replace("\\\n", "\n")
            if re.search(r"\bclass\b", body):
                macros[m.group(1)] = ([a.strip() for a in m.group(2).split(",")], body)
    if not macros:
        return sources
    call = re.compile(r"\b(" + "|".join(macros) + r")\s*\(")
    expanded = {}
    for path, text in sources.items():
        text = re.sub(r"#define[^\n]*(?:\\\n[^\n]*)*", "", text)  # the definitions themselves
        for _ in range(3):
            out, at, changed = "", 0, False
            for m in call.finditer(text):
                if m.start() < at:
                    continue
                args, end = split_macro_arguments(text, m.end() - 1)
                if args is None:
                    continue
                params, body = macros[m.group(1)]
                for param, arg in zip(params, args):
                    body = re.sub(r"\b" + re.escape(param) + r"\b", arg, body)
                out += text[at:m.start()] + body.replace("##", "")
                at, changed = end, True
            text = out + text[at:]
            if not changed:
                break
        expanded[path] = text
    return expanded


def registrations(sources):
    """[(kind, element name, parser class)] in registration order."""
    found = []
    for path, text in sorted(sources.items()):
        for m in re.finditer(r'\{\s*"(\w+)"\s*,\s*&createFactory<(\w+)Factory>\s*\}', text):
            found.append(("layout", m.group(1), m.group(2)))
        for m in re.finditer(r'regist<(\w+)Factory>\(\s*(\w+)\s*,\s*"(\w+)"\s*\)', text):
            kind = "track" if "Track" in m.group(2) else "affecter"
            found.append((kind, m.group(3), m.group(1)))
        for m in re.finditer(r'(\w+(?:\(\))?)\s*->\s*RegistElemParserFactory\(\s*"(\w+)"\s*,\s*(\w+)Factory::Create\(\)',
                             text):
            receiver = m.group(1)
            if "affecter" in receiver.lower():
                kind = "affecter"
            elif "component" in receiver.lower():
                kind = "component"
            elif "track" in receiver.lower():
                kind = "track"
            else:
                kind = "layout"
            found.append((kind, m.group(2), m.group(3)))
        for func, kind in (("StartBinderElement", "binder"), ("StartCreaterElement", "creater")):
            body = function_body(text, r"\w+::" + func)
            if body:
                for m in re.finditer(r'name\s*==\s*"(\w+)"\s*\)\s*\{\s*return\s+\w+<(\w+)>', body):
                    found.append((kind, m.group(1), m.group(2)))
    return found


def function_body(text, name_pattern):
    """The text of the first definition of a function matching the pattern:
    a line that starts with its result type (calls are not definitions)."""
    m = re.search(r"(?m)^[ \t]*(?:virtual\s+|static\s+|inline\s+)*[\w:<>]+[\s\*&]+" + name_pattern +
                  r"\s*\([^;{)]*\)\s*(?:const\s*)?(?:override\s*)?\{", text)
    if not m:
        return None
    depth, i = 1, m.end()
    while i < len(text) and depth:
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
        i += 1
    return text[m.end():i - 1]


def bases_of(sources, cls):
    for text in sources.values():
        if cls not in text:
            continue
        m = re.search(r"\bclass\s+(?:CC_DLL\s+)?" + cls + r"\s*:\s*([^{]*)\{", text)
        if m:
            bases = []
            for b in re.split(r",(?![^<]*>)", m.group(1)):
                b = re.sub(r"^\s*(public|protected|private)\s+", "", b.strip())
                t = re.match(r"(\w+)\s*<\s*(\w+)", b)
                if t:
                    bases.append(t.group(1))
                    if t.group(2).endswith("ElemParser"):
                        bases.append(t.group(2))  # the template's base
                elif re.match(r"^\w+$", b):
                    bases.append(b)
            return bases
    return []


def members(sources, cls, function):
    """Names a function of the class compares with: attributes in ParseProp,
    child elements in StartChildElement; and whether the class's function
    hands the names it does not know on (its own is not the last word)."""
    names = []
    passes_on = True
    for text in sources.values():
        if cls not in text:
            continue
        body = function_body(text, cls + r"(?:<[^>]*>)?::" + function)
        if body is None and re.search(r"\bclass\s+(?:CC_DLL\s+)?" + cls + r"\b[^;{]*\{", text):
            # defined in the class (a template)
            start = re.search(r"\bclass\s+(?:CC_DLL\s+)?" + cls + r"\b[^;{]*\{", text).end()
            body = function_body(text[start:], function)
        if body:
            for m in re.finditer(r'(?:name|m_strName|GetName\(\))\s*==\s*"(\w+)"', body):
                if m.group(1) not in names:
                    names.append(m.group(1))
            passes_on = function + "(" in body
            break
    return names, passes_on


def describe(sources, parser):
    """Attributes and child elements of a parser with those it inherits;
    the chain of parser classes walked."""
    attributes, children, chain, todo = [], [], [], [(parser, True, True)]
    while todo:
        cls, want_attributes, want_children = todo.pop(0)
        if cls in chain or cls == "CCXmlElemParser" or not cls.endswith("ElemParser"):
            continue
        chain.append(cls)
        names, attributes_on = members(sources, cls, "ParseProp")
        if want_attributes:
            attributes += [a for a in names if a not in attributes]
        names, children_on = members(sources, cls, "StartChildElement")
        if want_children:
            children += [c for c in names if c not in children]
        # a function that does not hand on what it does not know hides its bases'
        todo.extend((b, want_attributes and attributes_on, want_children and children_on)
                    for b in bases_of(sources, cls))
    return attributes, children, chain


def string_literals(sources):
    """Every identifier the sources spell as a string literal, in order."""
    names, seen = [], set()
    for _, text in sorted(sources.items()):
        for m in re.finditer(r'"([A-Za-z_][A-Za-z0-9_]*)"', text):
            if m.group(1) not in seen:
                seen.add(m.group(1))
                names.append(m.group(1))
    return names


def probe(program, kinds, candidates):
    """{"family:kind": [(attribute, default or None)]} as the readers answer."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write("\n".join(candidates) + "\n")
        path = f.name
    try:
        run = subprocess.run([program, path] + kinds, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True)
    finally:
        os.unlink(path)
    if run.returncode != 0:
        raise RuntimeError("%s failed:\n%s" % (program, run.stderr))
    found = {kind: [] for kind in kinds}
    children = {kind: [] for kind in kinds}
    known = set()
    for line in run.stdout.splitlines():
        parts = line.split("\t")
        if len(parts) == 2 and parts[0] == "known":
            known.add(parts[1])
        elif len(parts) == 5 and parts[0] == "child" and parts[1] in children:
            # child, FAMILY:KIND, PATH, nodes|-, attributes ("*": any)
            children[parts[1]].append((parts[2], "node" if parts[3] == "nodes" else None,
                                       parts[4].split() if parts[4] != "*" else None))
        elif len(parts) in (2, 3) and parts[0] in found:
            # the probe writes an empty default as ""
            value = None if len(parts) == 2 else ("" if parts[2] == '""' else parts[2])
            found[parts[0]].append((parts[1], value))
    return found, children, known


def attribute_cell(attributes, defaults):
    shown = []
    for a in attributes:
        value = defaults.get(a)
        shown.append("`%s`" % a if value is None else "`%s` = %s" % (a, value or '""'))
    return ", ".join(shown) or "none"


def markdown(entries, child_elements):
    out = ["# Element kinds of layout, model and time-line files", ""]
    out.append("Generated at build time from the readers' registration tables. Each kind names the parser that "
               "reads it; its attributes and child elements are the names that parser, and the parsers it derives "
               "from, take (an attribute not listed is logged as unknown and ignored). An attribute left out keeps "
               "the value of the object the element makes; that value is shown after \"=\" where the reader's "
               "probe reads it back from what an element without attributes makes (a node, a track, an affecter). The attributes "
               "are the names the readers themselves take, asked at build time. The child elements' attributes "
               "(`Pos`, `Content`, ...) follow the kinds, asked the same way, with what the common ones take; a "
               "child's own child elements are written below it (`Frames/Frame`). Last, what the function a "
               "handler attribute names is called with.")
    out.append("")
    for kind, title in KINDS:
        rows = [e for e in entries if e[0] == kind]
        if not rows:
            continue
        out.append("## " + title)
        out.append("")
        out.append("| element | attributes | child elements | parser |")
        out.append("|---|---|---|---|")
        for _, name, parser, attributes, children, defaults in rows:
            shown = ["`%s`" % c for c in children]
            if ("", "affecter", []) in child_elements.get((kind, name), []):
                shown.insert(0, "affecter elements")
            out.append("| `%s` | %s | %s | %s |" % (name, attribute_cell(attributes, defaults),
                                                   ", ".join(shown) or "none", parser))
        out.append("")
    out += child_section(entries, child_elements)
    out += handler_section(entries, child_elements)
    return "\n".join(out).rstrip() + "\n"


def collapse_affecters(children, affecter_kinds):
    """A child element (or the kind itself, path "") whose children are
    every affecter kind holds affecter elements: one row, not one per kind
    and what each of them holds."""
    by_parent = {}
    for path, _, _ in children:
        parent, _, name = path.rpartition("/")
        by_parent.setdefault(parent, set()).add(name)
    holders = {p for p, names in by_parent.items() if affecter_kinds and affecter_kinds <= names}

    def inside(path):
        for h in holders:
            if h == "" and path.split("/")[0] in affecter_kinds:
                return True
            if h and path.startswith(h + "/") and path.split("/")[len(h.split("/"))] in affecter_kinds:
                return True
        return False

    out = [("", "affecter", [])] if "" in holders else []
    for path, holds, attributes in children:
        if not inside(path):
            out.append((path, "affecter" if path in holders else holds, attributes))
    return out


def child_section(entries, child_elements):
    """The child elements' table of each family: one row per child element
    (or its child) and what it takes, with the kinds that take it."""
    out = []
    for family, title in KINDS:
        kinds = [e[1] for e in entries if e[0] == family and (family, e[1]) in child_elements]
        rows = {}
        for kind in kinds:
            for path, holds, attributes in child_elements[(family, kind)]:
                if not path:
                    continue  # the kind's own children are affecters: its row says so
                key = (path, holds, tuple(attributes) if attributes is not None else None)
                rows.setdefault(key, []).append(kind)
        if not rows:
            continue
        out.append("## Child elements: " + title[0].lower() + title[1:])
        out.append("")
        out.append("| child element | attributes | what they take | taken by |")
        out.append("|---|---|---|---|")
        for (path, holds, attributes), takers in sorted(rows.items(), key=lambda r: (r[0][0].lower(), -len(r[1]))):
            if holds:
                cell = holds + " elements"
            elif attributes is None:
                cell = "any"
            else:
                cell = ", ".join("`%s`" % a for a in attributes) or "none"
            meaning = CHILD_VALUES.get(path, "")
            if len(takers) == len(kinds) and len(kinds) > 1:
                by = FAMILY_KINDS[family]
            else:
                by = ", ".join("`%s`" % k for k in takers)
            out.append("| `%s` | %s | %s | %s |" % (path, cell, meaning, by))
        out.append("")
    return out


def handlers_taken(entries, child_elements):
    """[(handler key, where)] of every handler attribute the page lists."""
    found = {}
    for family, name, _, attributes, _, _ in entries:
        for a in attributes:
            key = handler_key(name if family == "affecter" else None, a)
            if key:
                found.setdefault(key, []).append("`%s`" % name)
    for (family, name), children in child_elements.items():
        for path, _, attributes in children:
            element = path.split("/")[-1]
            for a in attributes or []:
                key = handler_key(element, a)
                if key:
                    where = "`%s` in `%s`" % (element, name)
                    if where not in found.setdefault(key, []):
                        found[key].append(where)
    return found


def handler_section(entries, child_elements):
    out = ["## Handler attributes", ""]
    out.append("A handler attribute names a function of the script class bound to the element's node or the "
               "nearest node above it with a `bind` (for a time line's `LuaHandler`, of the class its time line, "
               "or the nearest one above it, binds). "
               "It is called as a method, `self:name(...)`, `self` being the bound object, with the values below. "
               "Without a bound object the name is logged and nothing is called.")
    out.append("")
    out.append("| attribute | taken by | the function gets |")
    out.append("|---|---|---|")
    taken = handlers_taken(entries, child_elements)
    for key, where in sorted(taken.items(), key=lambda h: (h[0].split(".")[-1], h[0])):
        shown = key.split(".")[-1]
        takers = where if len(where) <= 4 else where[:3] + ["and %d more kinds" % (len(where) - 3)]
        out.append("| `%s` | %s | %s |" % (shown, ", ".join(takers), HANDLERS.get(key, "")))
    return out


def lua_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def lua_index(entries, child_elements):
    out = ["-- Generated with the element reference page: what it lists, for the check against the readers.",
           "return {"]
    for kind, name, parser, attributes, children, defaults in entries:
        their = []
        for path, holds, taken in child_elements.get((kind, name), []):
            if not path:
                continue
            their.append('["%s"] = { holds = %s, attributes = %s }' % (
                path, lua_string(holds) if holds else "nil",
                "{ %s }" % ", ".join('"%s"' % a for a in taken) if taken is not None else '"any"'))
        out.append('  { kind = "%s", name = "%s", parser = "%s", attributes = { %s }, children = { %s }, '
                   'defaults = { %s }, child_elements = { %s } },' % (
                       kind, name, parser, ", ".join('"%s"' % a for a in attributes),
                       ", ".join('"%s"' % c for c in children),
                       ", ".join('["%s"] = %s' % (a, lua_string(v)) for a, v in defaults.items()),
                       ", ".join(their)))
    handlers = handlers_taken(entries, child_elements)
    out.append("  handlers = { %s }," % ", ".join('["%s"] = %s' % (k, lua_string(HANDLERS.get(k, "")))
                                                for k in sorted(handlers)))
    out.append("}")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Writes the element kinds' reference page.")
    parser.add_argument("--markdown", required=True)
    parser.add_argument("--index", required=True)
    parser.add_argument("--probe")
    parser.add_argument("folders", nargs="+")
    options = parser.parse_args()
    sources = read_sources(options.folders)
    entries = []
    # (family, kind) -> [(path, holds node elements, attributes or None)]
    child_elements = {}
    for kind, name, parser_class in registrations(sources):
        attributes, children, _ = describe(sources, parser_class)
        entries.append((kind, name, parser_class, attributes, children, {}))
    if not entries:
        print("element_reference.py: no element kinds found under %s" % ", ".join(options.folders), file=sys.stderr)
        return 1
    if options.probe:
        # the names the scan found first, so the page keeps their order
        candidates = []
        for e in entries:
            candidates += [a for a in e[3] if a not in candidates]
        candidates += [n for n in string_literals(sources) if n not in candidates]
        try:
            probed, probed_children, known = probe(options.probe, ["%s:%s" % (e[0], e[1]) for e in entries], candidates)
        except (OSError, RuntimeError) as err:
            print("element_reference.py: %s" % err, file=sys.stderr)
            return 1
        affecter_kinds = {name for kind, name, _, _, _, _ in entries
                          if kind == "affecter" and "affecter:" + name in known}
        for i, (kind, name, parser_class, attributes, children, _) in enumerate(entries):
            # a kind the reader does not know alone (the script host's) keeps the scan's
            found = probed["%s:%s" % (kind, name)]
            if found:
                attributes = [a for a, _ in found]
            their = collapse_affecters(probed_children["%s:%s" % (kind, name)], affecter_kinds)
            if their:
                # the reader's children, in the order the scan found them first
                direct = [path for path, _, _ in their if path and "/" not in path]
                children = [c for c in children if c in direct] + [c for c in direct if c not in children]
                child_elements[(kind, name)] = their
            if found or their:
                entries[i] = (kind, name, parser_class, attributes, children,
                              {a: v for a, v in found if v is not None})
    write_if_changed(options.markdown, markdown(entries, child_elements))
    write_if_changed(options.index, lua_index(entries, child_elements))
    return 0


if __name__ == "__main__":
    sys.exit(main())
