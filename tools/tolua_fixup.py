#!/usr/bin/env python3
"""Turns tolua++'s output for one script library into the project's sources.

    tolua_fixup.py --lib Stage2d --base LuaStage2d --chunks 8 RAW.cpp OUTDIR

The generator's binding functions are kept as they are, except for what it
does not do by itself:

- engine-object results (anything derived from CCObject, found at compile
  time) are pushed through the host's id tables, so a script value empties
  when its object dies; other pointers are pushed plainly;
- collectors and "delete" release reference-counted objects instead of
  deleting them; "delete" of any other value also empties its script value
  and withdraws it from collection;
- numbers reach native integers and enumerations through the saturating
  conversion (truncate, clamp, NaN to 0; narrow types keep the low bits);
- a parameter of type LUA_FUNCTION is a script function: it must be a
  function (nil refused) and is filed under a new handler id, which is given
  back when the call then fails on a null self;
- parameters named by a refuse-nil directive refuse nil with the normal
  argument error, and a script value whose object has died (it converts to
  a null pointer) with "dead object for argument #N in function '...'";
  so do arguments taken by value or by reference (a reference whose owner
  died, a deleted value), and the values assigned to record fields;
- a field's getter and setter check that their owner is of the field's
  class (or derived from it), as methods check their object;
- the second base of a class (its "__Base__" field) is pushed with its owner
  when that is an engine object, so it empties when the owner dies;
- the opener ends by putting the host's fast method lookup in front of
  tolua++'s (toluafix_install_fast_index);
- the host counts the references scripts hold to engine objects: the object
  a "new" (not "new_local"), "copy" or "copyWithZone" returns is the
  caller's, and "delete" gives one back (refused when the script holds none);
  the gives-reference and uses-reference directives name the other calls;
- a value read out of its owner (a field of self, a returned reference) is
  marked borrowed: "delete" and tolua.takeownership refuse it; one read out
  of an engine object (or out of such a value) empties when the object dies,
  one read out of any other script value keeps that value alive and empties
  when it is deleted; a value handed to an engine object (hand-over) is
  marked the same way as a part of that object, and one another owner holds
  is not handed over (a script error);
- a copy of a value result, "new" and "new_local" are made inside their
  script value when the type needs no destructor (no allocation of their
  own, nothing registered for collection; such a class then has no
  collection event), and type checks and those pushes find the type through
  a key object instead of its name; an overload that hands a failed check
  on checks the count of arguments first and its object last, checks that
  pass make no call into tolua++, checked numbers are read by their check
  and checked objects without a second presence test.

Directives, written in a declaration file as verbatim comment lines (tolua++
copies them into the preamble; this tool reads and removes them):

    $//@usertype NAME                  register a type nothing else names yet
    $//@refuse-nil Class::method PARAM every overload of the method (or of the
    $//@refuse-nil function PARAM      module-level function) with a parameter
                                       of that name refuses nil there
    $//@refuse-dead Class::method PARAM
                                       as refuse-nil for a script value whose
                                       object died; nil still passes
    $//@guard Class::method EXPR       every overload of the method raises
                                       "argument out of range in function
                                       'method'" unless the C++ expression
                                       (over self and the converted
                                       parameters) holds; for engine
                                       operations that trust their indexes
    $//@guard Class::method "TEXT" EXPR
                                       the same, raising TEXT (a C string
                                       literal's contents) instead: for a
                                       call refused for a state the script
                                       should be told of
    $//@collector Class                register the class's collector although
                                       no constructor is bound yet
    $//@forget Class::method EXPR      the script value of the object EXPR
                                       names (a pointer of type Class, taken
                                       before the call) is emptied after the
                                       call: for functions that destroy an
                                       object pushed without id, such as a
                                       singleton's purge
    $//@const-self Class::method       every overload of the method checks its
                                       object as "const Class" (a read-only
                                       getter the engine declares non-const)
    $//@hand-over Class::method PARAM [moves]
                                       the native side takes over the value
                                       passed there: once the call's checks
                                       have passed, the script's collector no
                                       longer frees it, and its script value
                                       stays usable as a part of self (it
                                       empties when self dies or lets it go),
                                       which delete and tolua.takeownership
                                       refuse; a value another owner holds is
                                       refused with a script error, unless
                                       "moves" says the native side takes it
                                       from another engine object
    $//@push-type Class::method EXPR   the object result is pushed under the
                                       type name the C++ expression gives
                                       (over tolua_S and tolua_ret)
    $//@take Class::method PARAM       as hand-over, and the script value
                                       passed there empties: the script can
                                       neither hand the value to a second
                                       owner nor delete it
    $//@assert Class::method MSG EXPR  every overload of the method (a class
                                       function too) raises the script
                                       assertion error "ASSERT FAILED ON LUA
                                       EXECUTE: MSG" unless the C++
                                       expression holds; MSG is a string
                                       literal or an expression without
                                       blanks; for preconditions native code
                                       would stop the program on

    $//@holds-self Class::method       self is held (retained) for the length
                                       of the call: for calls that run script
                                       handlers, which may let the object's
                                       last other reference go

    $//@gives-reference Class::method EXPR
                                       after the call the script holds one
                                       more reference to the engine object
                                       the C++ expression names (null: none);
                                       evaluated after the checks, before
                                       the call, unless it names tolua_ret
    $//@reference-of Class::method EXPR
                                       the reference or pointer result lives
                                       in (or is held by) the engine object
                                       the C++ expression names (over self):
                                       its script value empties when that
                                       object dies or lets it go
    $//@lets-go Class::method EXPR     the call frees the value the C++
                                       expression names (over self and the
                                       converted parameters, taken before the
                                       call; null: none), which self holds:
                                       its script values that are parts of
                                       self empty after the call
    $//@collect-result Class::method [EXPR]
                                       the pointer result is a new value the
                                       script owns (when the C++ expression
                                       holds, over the parameters and
                                       tolua_ret): collected with its script
                                       value
    $//@uses-reference Class::method   the call gives back one of the
                                       script's references to its object:
                                       refused with a script error when the
                                       script holds none

A method named in a directive may end in "#NN" to mean that overload only.
Refuse-nil also takes text parameters (C and C++ strings); guards also work on functions
without self (module-level and static ones).

The output is one header (includes, declarations), one source holding the
opening function and CHUNKS sources holding the binding functions, so a large
library compiles in parallel. Files are rewritten only when they change.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_gl_dispatch import write_if_changed  # noqa: E402

FUNC_BLOCK = re.compile(
    r"/\* (?:method|function|get function|set function)[^\n]*\*/\n"
    r"#ifndef TOLUA_DISABLE_(\w+)\n(.*?)#endif //#ifndef TOLUA_DISABLE\n",
    re.S,
)
COLLECTOR = re.compile(r"\nstatic int (tolua_collect_\w+) \(lua_State\* tolua_S\)\n\{\n(.*?)\n\}\n", re.S)


def fail(message):
    sys.stderr.write("tolua_fixup: %s\n" % message)
    sys.exit(1)


NUMBER_CAST = re.compile(r"\(\(\s*([A-Za-z_][\w:\s]*?)\s*\)\s*(?:\(int\)\s*)?tolua_tonumber\(")
INDEX_CAST = re.compile(r"\(int\)tolua_tonumber\(")
# a field of self or a returned reference: memory its owner frees
BORROWED_PUSH = re.compile(r"stage2d_lua_pushobject\(tolua_S,(&self->|&tolua_ret,)")
PLAIN_PUSH = re.compile(r'tolua_pushusertype\(tolua_S,\(void\*\)(.*?),\s*"([^"]+)"\);')
# the "__Base__" field of a class with a second base
PART_PUSH = re.compile(r"stage2d_lua_pushobject\(tolua_S,(static_cast<[\w:]+\*>\(self\)|\(\([\w:]+\*\)self\)),")
HANDLER_CHECK = re.compile(r'tolua_isusertype\(tolua_S,(\d+),"LUA_FUNCTION",')
HANDLER_READ = re.compile(r"LUA_FUNCTION (\w+) = \*\(\(LUA_FUNCTION\*\)\s*tolua_tousertype\(tolua_S,(\d+),0\)\);")
# a copy of a value result, which the script owns
VALUE_PUSH = re.compile(
    r"#ifdef __cplusplus\n\s*void\* tolua_obj = Mtolua_new\(\((.+?)\)\(tolua_ret\)\);\n"
    r"\s*tolua_pushusertype\(tolua_S,tolua_obj,(\"[^\"]+\")\);\n"
    r"\s*tolua_register_gc\(tolua_S,lua_gettop\(tolua_S\)\);\n"
    r"#else\n.*?#endif\n",
    re.S,
)
# "new" and "new_local": made, pushed, and collected when local
NEW_OBJECT = re.compile(
    r"(\w[\w:<> ]*)\* tolua_ret = \(\1\*\)\s*Mtolua_new\(\(\1\)\((.*)\)\);\n"
    r"\s*stage2d_lua_pushobject\(tolua_S,tolua_ret,(\"[^\"]+\")\);\n"
    r"(\s*tolua_register_gc\(tolua_S,lua_gettop\(tolua_S\)\);\n)?"
)
COLLECTED_TYPE = re.compile(r"^\s*([\w:<> ]+?)\s*\* self = ")
# a type name the hot paths look up by its key (see KeyedTypes)
TYPE_CHECK = re.compile(r'\btolua_isusertype\(tolua_S,(\d+),"([^"]+)",')
TYPE_ARGUMENT = re.compile(r'\b(stage2d_lua_pushvalue<[^>]+>\(tolua_S,tolua_ret,|stage2d_lua_new<[^>]+>\(tolua_S,)"([^"]+)"')
SELF_ERROR = re.compile(r"if \(!self\) (tolua_error\(tolua_S,\"invalid 'self' in function '[^']*'\", NULL\);)")


def fix_function(body):
    """The conversions every binding function gets."""
    body = NUMBER_CAST.sub(lambda m: "((stage2d_lua_number<%s>) tolua_tonumber(" % " ".join(m.group(1).split()), body)
    body = INDEX_CAST.sub("(stage2d_lua_number<int>)tolua_tonumber(", body)
    body = VALUE_PUSH.sub(lambda m: "stage2d_lua_pushvalue<%s>(tolua_S,tolua_ret,%s);\n" % (m.group(1), m.group(2)), body)
    body = PLAIN_PUSH.sub(lambda m: 'stage2d_lua_pushobject(tolua_S,%s,"%s");' % (m.group(1), m.group(2)), body)
    body = NEW_OBJECT.sub(
        lambda m: "[[maybe_unused]] %s* tolua_ret = stage2d_lua_new<%s,%s>(tolua_S,%s%s);\n"
        % (
            m.group(1),
            m.group(1),
            "true" if m.group(4) else "false",
            m.group(3),
            "," + m.group(2) if m.group(2).strip() else "",
        ),
        body,
    )
    # read out of self (a field, a reference result of a method): tracked with it
    owner = "self," if re.search(r"\bself = ", body) else ""
    body = BORROWED_PUSH.sub(r"stage2d_lua_pushborrowed(tolua_S,%s\1" % owner, body)
    body = PART_PUSH.sub(r"stage2d_lua_pushpart(tolua_S,self,\1,", body)
    body = body.replace("Mtolua_delete(self);", "stage2d_lua_collect(self);")
    body = HANDLER_CHECK.sub(r'toluafix_isfunction(tolua_S,\1,"LUA_FUNCTION",', body)
    handlers = [m.group(1) for m in HANDLER_READ.finditer(body)]
    body = HANDLER_READ.sub(r"LUA_FUNCTION \1 = toluafix_ref_function(tolua_S,\2,0);", body)
    if handlers:
        release = " ".join("toluafix_remove_function_by_refid(tolua_S,%s);" % h for h in handlers)
        body = SELF_ERROR.sub(lambda m: "if (!self) { %s %s }" % (release, m.group(1)), body)
    return body


def refuse_nil(name, body, param):
    """Makes the parameter's check refuse nil; None when there is no such parameter."""
    m = re.search(r"\b%s = \(\([^;]*?tolua_tousertype\(tolua_S,(\d+)," % re.escape(param), body)
    if m:
        index = m.group(1)
        check = re.compile(r'!tolua_isusertype\(tolua_S,%s,("[^"]*"),(\d),&tolua_err\)' % index)
        if not check.search(body):
            fail("%s: parameter %s is not checked as an object" % (name, param))
        return check.sub(
            r"(tolua_isvaluenil(tolua_S,%s,&tolua_err) || !tolua_isusertype(tolua_S,%s,\1,\2,&tolua_err))"
            % (index, index),
            body,
        )
    m = re.search(r"\b%s = \(\([^;]*?tolua_to(cpp)?string\(tolua_S,(\d+)," % re.escape(param), body)
    if not m:
        return None
    kind, index = m.group(1) or "", m.group(2)
    check = re.compile(r"!tolua_is%sstring\(tolua_S,%s,(\d),&tolua_err\)" % (kind, index))
    if not check.search(body):
        fail("%s: parameter %s is not checked as a text" % (name, param))
    return check.sub(
        r"(tolua_isvaluenil(tolua_S,%s,&tolua_err) || !tolua_is%sstring(tolua_S,%s,\1,&tolua_err))"
        % (index, kind, index),
        body,
    )


def refuse_dead(name, body, param, lua_name, nil_passes=False):
    """Raises when the object parameter converted to a null pointer although
    a script value stood there (one whose object died; with nil_passes, nil
    still passes as null); None when there is no such parameter."""
    m = re.search(r"\b%s = \(\([^;]*?tolua_tousertype\(tolua_S,(\d+),[^;]*;\n" % re.escape(param), body)
    named = re.search(r"#ferror in function '([^']*)'", body)
    if named:
        lua_name = named.group(1)
    if not m or not lua_name:
        return None
    call = body.find("\n  {\n", m.end() - 1)
    if call < 0:
        return None
    condition = "!%s" % param
    if nil_passes:
        condition += " && !lua_isnoneornil(tolua_S,%s)" % m.group(1)
    line = '\n  if (%s) tolua_error(tolua_S,"dead object for argument #%s in function \'%s\'",NULL);' % (
        condition,
        m.group(1),
        lua_name,
    )
    return body[:call] + line + body[call:]


VALUE_ARGUMENT = re.compile(r"tolua_isvaluenil\(tolua_S,(\d+),")
VARIABLE_NAME = re.compile(r"in accessing variable '([^']*)'")


def refuse_dead_values(body, lua_name):
    """Arguments the native side takes by value or by reference (the checks
    the generator made refuse nil there) are read through
    stage2d_lua_tovalue, which raises the dead-object error for a script
    value that emptied (its object or owner died, or it was deleted)
    instead of passing a null pointer that is then read. Run before the
    refuse-nil directives add such checks to pointer parameters."""
    variable = VARIABLE_NAME.search(body)
    if variable:
        where = "accessing variable '%s'" % variable.group(1)
    elif lua_name:
        where = "function '%s'" % lua_name
    else:
        return body
    for index in sorted(set(VALUE_ARGUMENT.findall(body)), key=int):
        body = body.replace(
            "tolua_tousertype(tolua_S,%s," % index,
            'stage2d_lua_tovalue(tolua_S,"dead object for argument #%s in %s",%s,' % (index, where, index),
        )
    return body


FIELD_OWNER = re.compile(r"\n(  ([\w:<> ]+?)\* self = \(\2\*\)  tolua_tousertype\(tolua_S,1,0\);\n)")


def check_field_owner(name, body, types):
    """A field's getter and setter check their owner's class as a method
    checks its object, before reading it: an object of another class would
    be read or written past its end. Read-only objects pass (getters read
    them, and their setters were reached through the read-only class too).
    An absent owner (a class table's field) and nil still get the null
    owner's error. Other functions are returned as they are."""
    if not name.startswith(("tolua_get_", "tolua_set_")):
        return body
    m = FIELD_OWNER.search(body)
    variable = VARIABLE_NAME.search(body)
    if not m or not variable:
        return body
    cls = m.group(2).strip()
    if cls not in types:
        fail("%s: the owner type %s is not a registered class" % (name, cls))
    check = (
        "  {\n   tolua_Error tolua_err;\n"
        '   if (!tolua_isusertype(tolua_S,1,"const %s",1,&tolua_err))\n'
        "    tolua_error(tolua_S,\"#ferror in accessing variable '%s'.\",&tolua_err);\n  }\n"
    ) % (cls, variable.group(1))
    return body[: m.start(1)] + check + body[m.start(1) :]


def script_names(functions):
    """The script name of every binding function, from the argument error of
    its overload 00 (overloads above it raise none of their own)."""
    names = {}
    for name, body in functions:
        m = re.search(r"#ferror in function '([^']*)'", body)
        if m:
            names[OVERLOAD.sub("", name)] = m.group(1)
    return dict((name, names.get(OVERLOAD.sub("", name))) for name, _ in functions)


OVERLOAD = re.compile(r"\d\d(_local)?$")


def call_block(body):
    """The span of the block that calls the native function, after the conversions."""
    m = re.search(r"\n  \{\n.*?\n  \}\n", body, re.S)
    if not m:
        return None
    return m.start() + 1, m.end()


GUARD_SAYS = re.compile(r'^//@guard\s+(\S+)\s+"((?:[^"\\]|\\.)*)"\s+(.+)$')


def add_guard(name, body, expr, lua_name, says=None):
    """Checks the expression right after the self check and the refusals of
    dead objects (or, without self, right before the call); None without
    either. Overloads above 00 raise
    no argument error of their own, so the error names the function as the
    directive does unless the body names it; a guard that says what is
    wrong raises its own text."""
    named = re.search(r"#ferror in function '([^']*)'", body)
    if named:
        lua_name = named.group(1)
    text = says if says is not None else "argument out of range in function \'%s\'" % lua_name
    line = '  if (!(%s)) tolua_error(tolua_S,"%s",NULL);\n' % (expr, text)
    # after the refusals of dead objects: a guard may use the object
    dead = list(re.finditer(r"\n  if \(![A-Za-z_]\w*\) tolua_error\(tolua_S,\"dead object for argument[^\n]*", body))
    if dead:
        at = dead[-1].end()
        return body[:at] + "\n" + line.rstrip("\n") + body[at:]
    m = re.search(r"\n(  if \(!self\) [^\n]*\n)", body)
    if m:
        return body[: m.end()] + line + body[m.end() :]
    if "tolua_tousertype(tolua_S,1,0)" in body and " self = " in body:
        return None
    span = call_block(body)
    if not span:
        return None
    return body[: span[0]] + line + body[span[0] :]


def add_forget(name, body, cls, expr):
    """Empties the script value of EXPR's object after the call; None without a call block."""
    span = call_block(body)
    if not span:
        return None
    start, end = span
    before = "  %s* stage2d_forgotten = %s;\n" % (cls, expr)
    after = '  stage2d_lua_forget(tolua_S,stage2d_forgotten,"%s");\n' % cls
    return body[:start] + before + body[start:end] + after + body[end:]


def const_self(name, body, cls):
    """Checks the object under the read-only twin of its type; None without a self check."""
    check = 'tolua_isusertype(tolua_S,1,"%s",0,&tolua_err)' % cls
    if check not in body:
        return None
    return body.replace(check, 'tolua_isusertype(tolua_S,1,"const %s",0,&tolua_err)' % cls, 1)


def after_checks(body, start):
    """The place after the last argument check or assertion that follows
    `start` and precedes the call: the refusals of dead objects and the
    guards after them included."""
    end = start
    span = call_block(body)
    for later in re.finditer(r"\n  if \(![^\n]*(?:tolua_error|stage2d_lua_assert_failed)\(tolua_S,[^\n]*(?=\n)", body):
        after = later.end() + 1
        if after > end and (not span or after <= span[0] + 1):
            end = after
    return end


def hand_over(name, body, param, lua_name, helper="stage2d_lua_handover", moves=False):
    """Hands the parameter's value over to self (nobody for a class function)
    once the self check and the guards have passed (for a class function:
    right before the call); None when there is no such parameter."""
    m = re.search(r"\b%s = \(\([^;]*?tolua_tousertype\(tolua_S,(\d+)," % re.escape(param), body)
    checks = re.search(r"\n  if \(!self\) [^\n]*\n(?:  if \(!\([^\n]*\n)*", body)
    named = re.search(r"#ferror in function '([^']*)'", body)
    if named:
        lua_name = named.group(1)
    if not m or not lua_name:
        return None
    owner = "self" if " self = " in body else "static_cast<void*>(nullptr)"
    line = '  %s(tolua_S,%s,%s,"%s"%s);\n' % (helper, m.group(1), owner, lua_name, ",true" if moves else "")
    if not checks:
        call = re.search(r"\n  \{\n", body)
        if " self = " in body or not call:
            return None
        return body[: call.start() + 1] + line + body[call.start() + 1 :]
    # a refused call hands nothing over
    end = after_checks(body, checks.end())
    return body[:end] + line + body[end:]


def hold_self(name, body):
    """Holds self for the call block; None without self or a call block."""
    span = call_block(body)
    if " self = " not in body or not span:
        return None
    start = span[0] + len("  {\n")
    return body[:start] + "   CCObjectHold stage2d_held_self(self);\n" + body[start:]


def push_type(name, body, expr):
    """Pushes the result under the expression's type name; None without a push of tolua_ret."""
    fixed, count = re.subn(
        r'stage2d_lua_pushobject\(tolua_S,\(void\*\)tolua_ret,"[^"]+"\);|'
        r'stage2d_lua_pushobject\(tolua_S,tolua_ret,"[^"]+"\);',
        lambda m: "stage2d_lua_pushobject(tolua_S,tolua_ret,%s);" % expr,
        body,
    )
    return fixed if count else None


ASSERT_DIRECTIVE = re.compile(r'^//@assert\s+(\S+)\s+("(?:[^"\\]|\\.)*"|\S+)\s+(.+)$')


def add_assert(name, body, message, expr):
    """Checks the expression after the object's checks and guards, or before
    the call of a class function; None without such a place."""
    line = "  if (!(%s)) stage2d_lua_assert_failed(tolua_S,%s);\n" % (expr, message)
    m = re.search(r"\n  if \(!self\) [^\n]*\n(?:  if \(!\([^\n]*\n)*", body)
    if m:
        end = after_checks(body, m.end())
        return body[:end] + line + body[end:]
    m = re.search(r"\n  \{\n", body)
    if not m:
        return None
    return body[: m.start() + 1] + line + body[m.start() + 1 :]


def reference_of(name, body, expr):
    """Pushes the reference or pointer result as a part of the object the
    expression names; None without such a result."""
    fixed, count = re.subn(
        r"stage2d_lua_pushborrowed\(tolua_S,(?:self,)?(&?)tolua_ret,|"
        r"stage2d_lua_pushobject\(tolua_S,(?:\(void\*\))?()tolua_ret,",
        lambda m: "stage2d_lua_pushreference(tolua_S,(%s),%stolua_ret," % (expr, m.group(1) or m.group(2)),
        body,
    )
    return fixed if count else None


def let_go(name, body, expr):
    """Empties the script values of the value the expression names (taken
    before the call) that are parts of self, after the call; None without
    self or a call block."""
    span = call_block(body)
    if not span or " self = " not in body:
        return None
    start, end = span
    before = "  auto* stage2d_let_go = (%s);\n" % expr
    after = "  stage2d_lua_letgo(tolua_S,self,stage2d_let_go);\n"
    return body[:start] + before + body[start:end] + after + body[end:]


def collect_result(name, body, expr):
    """Registers the pointer result for collection right after its push
    (when the expression holds); None without such a push."""
    m = RESULT_PUSH.search(body)
    if not m:
        return None
    call = "stage2d_lua_collect_result(tolua_S,tolua_ret);"
    line = "%s%s\n" % (m.group(1), call if not expr else "if (%s) %s" % (expr, call))
    return body[: m.end()] + line + body[m.end() :]


RESULT_PUSH = re.compile(r"\n( *)stage2d_lua_pushobject\(tolua_S,(?:\(void\*\))?tolua_ret,[^\n]*\);\n")
CALLER_OWNS = re.compile(r"_(?:new|copy|copyWithZone)\d\d$")


def gain_reference(name, body, expr):
    """Counts a reference the call hands the script: right after the push of
    the result when the expression names it, else taken before the call and
    counted after it; None without such a place."""
    if re.search(r"\btolua_ret\b", expr):
        m = RESULT_PUSH.search(body)
        if not m:
            return None
        line = "%sstage2d_lua_gain_reference(tolua_S,%s);\n" % (m.group(1), expr)
        return body[: m.end()] + line + body[m.end() :]
    span = call_block(body)
    if not span:
        return None
    start, end = span
    before = "  auto stage2d_gained = (%s);\n" % expr
    after = "  stage2d_lua_gain_reference(tolua_S,stage2d_gained);\n"
    return body[:start] + before + body[start:end] + after + body[end:]


def use_reference(name, body):
    """Gives back one of the script's references to self right before the
    call, refused when it holds none; None without self."""
    span = call_block(body)
    lua_name = re.search(r"#ferror in function '([^']*)'", body)
    if not span or not lua_name or " self = " not in body:
        return None
    line = '  stage2d_lua_use_reference(tolua_S,self,"%s");\n' % lua_name.group(1)
    return body[: span[0]] + line + body[span[0] :]


def caller_owns(name, body):
    """The script's reference to what "new", "copy" and "copyWithZone" return."""
    if not CALLER_OWNS.search(name):
        return body
    return gain_reference(name, body, "tolua_ret") or body


CCLASS = re.compile(r'\n( *)tolua_cclass\(tolua_S,"[^"]*","([^"]*)","([^"]*)",[^\n]*\);')


def register_casts(open_text):
    """Registers every class with tolua.cast's checks after its class
    registration, with the root of its class tree in this library ("void"
    when the tree goes on in another library: engine objects have theirs)."""
    bases = dict((m.group(2), m.group(3)) for m in CCLASS.finditer(open_text))

    def root(name):
        seen = set()
        while bases.get(name):
            if name in seen:
                return "void"
            seen.add(name)
            name = bases[name]
            if name not in bases:
                return "void"
        return name

    return CCLASS.sub(
        lambda m: "%s\n%sstage2d_lua_register_cast<%s, %s>(tolua_S,\"%s\");"
        % (m.group(0), m.group(1), m.group(2), root(m.group(2)), m.group(2)),
        open_text,
    )


def function_pattern(lib, spec):
    overload = r"\d\d"
    if "#" in spec:
        spec, number = spec.split("#", 1)
        overload = re.escape(number)
    if "::" in spec:
        cls, method = spec.split("::", 1)
        prefix = "tolua_%s_%s_%s" % (lib, cls, method)
    else:
        prefix = "tolua_%s_%s" % (lib, spec)
    return re.compile(re.escape(prefix) + overload + r"(_local)?$")


class KeyedTypes:
    """The type names the functions check or push by key: one key object
    each, defined in the library's header."""

    def __init__(self):
        self.idents = {}

    def ident(self, name):
        if name not in self.idents:
            base = "stage2d_type_" + re.sub(r"\W", "_", name)
            ident, n = base, 1
            while ident in self.idents.values():
                n += 1
                ident = "%s_%d" % (base, n)
            self.idents[name] = ident
        return self.idents[name]

    def apply(self, body):
        body = TYPE_CHECK.sub(lambda m: "toluafix_isusertype(tolua_S,%s,&%s," % (m.group(1), self.ident(m.group(2))), body)
        return TYPE_ARGUMENT.sub(lambda m: "%s&%s" % (m.group(1), self.ident(m.group(2))), body)

    def definitions(self):
        return "".join(
            'inline toluafix_type %s = {"%s", nullptr, 0, {}};\n' % (ident, name) for name, ident in sorted(self.idents.items())
        )


CHECK_BLOCK = re.compile(r"\n if \(\n(.*?)\n \)\n  goto tolua_lerror;", re.S)
FALLS_BACK = re.compile(r"tolua_lerror:\n return tolua_\w+\(tolua_S\);")
CHECKED_NUMBER = re.compile(r"tolua_isnumber\(tolua_S,(\d+),0,&tolua_err\)")
CHECKED_OBJECT = re.compile(r"toluafix_isusertype\(tolua_S,(\d+),&\w+,0,&tolua_err\)")


def out_of_memory(name, body):
    """A std::bad_alloc the native call meets becomes Lua's memory error.

    Lua, built as C++, would catch it as an unknown error with no message:
    the body runs in a try block whose handler raises the memory error on
    the calling thread instead (no cost while nothing is thrown)."""
    head = "int %s(lua_State* tolua_S)\n{\n" % name
    at = body.find(head)
    end = body.rstrip().rfind("}")
    if at < 0 or end < at:
        fail("%s: no body to guard" % name)
    start = at + len(head)
    return (
        body[:start]
        + " try {\n"
        + body[start:end]
        + " } catch (const std::bad_alloc&) {\n }\n return ::stage2d::CCLuaMemoryError::raise(tolua_S);\n"
        + body[end:]
    )


def guard_hand_written(open_text, generated):
    """Registrations of hand-written functions go through stage2d_lua_guarded."""

    def guard(m):
        if m.group(2) in generated:
            return m.group(0)
        return "%sstage2d_lua_guarded<%s>%s" % (m.group(1), m.group(2), m.group(3))

    open_text = re.sub(r"(tolua_function\(tolua_S,\s*\"[^\"]*\",\s*)(\w+)(\))", guard, open_text)
    return re.sub(r"(tolua_variable\(tolua_S,\s*\"[^\"]*\",\s*)(\w+)(\s*,)", guard, open_text)


def quick_checks(body):
    """Cheaper checks and conversions, with the same results.

    An overload that hands a failed check on to the next one raises no error
    of its own, so its object check (the dearest) goes last: a call meant
    for another overload fails on a cheap check. Numbers and objects whose
    check demanded them are read without tolua++'s presence test."""
    m = CHECK_BLOCK.search(body)
    if not m:
        return body
    block = m.group(1)
    if FALLS_BACK.search(body):
        lines = [line.rstrip() for line in block.split("\n")]
        conditions = [line[: -len(" ||")] if line.endswith(" ||") else line for line in lines]
        # the count of arguments first: it tells most overloads apart
        count = [c for c in conditions if "tolua_isnoobj(" in c]
        first = [c for c in conditions if "(tolua_S,1," not in c and c not in count]
        last = [c for c in conditions if "(tolua_S,1," in c and c not in count]
        block = " ||\n".join(count + first + last)
    numbers = sorted(set(CHECKED_NUMBER.findall(block)), key=int)
    objects = set(CHECKED_OBJECT.findall(block))
    # the checks that pass, inline; tolua++'s own fill in a failure. A
    # number is read by its check.
    block = CHECKED_NUMBER.sub(r"stage2d_lua_tonumber(tolua_S,\1,&tolua_n\1,&tolua_err)", block)
    block = block.replace("tolua_isnoobj(tolua_S,", "stage2d_lua_isnoobj(tolua_S,")
    body = body[: m.start(1)] + block + body[m.end(1) :]
    if numbers:
        declared = "tolua_Error tolua_err;\n"
        if body.count(declared) != 1 or body.index(declared) > body.index(block):
            fail("no error record before the checks:\n%s" % body)
        body = body.replace(
            declared, declared + " lua_Number %s;\n" % ", ".join("tolua_n%s = 0" % n for n in numbers), 1
        )
    for n in numbers:
        body = body.replace("tolua_tonumber(tolua_S,%s,0)" % n, "tolua_n%s" % n)
    for n in objects:
        body = body.replace("tolua_tousertype(tolua_S,%s,0)" % n, "stage2d_lua_touser(tolua_S,%s)" % n)
    return body


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lib", required=True, help="library name given to tolua++ (-n)")
    parser.add_argument("--base", required=True, help="base name of the output files")
    parser.add_argument("--chunks", type=int, default=1, help="number of sources for the binding functions")
    parser.add_argument("raw", help="tolua++ output")
    parser.add_argument("outdir")
    args = parser.parse_args()

    with open(args.raw, encoding="utf-8") as f:
        raw = f.read()
    lib = args.lib
    namespace = "tolua_%s_bindings" % lib

    reg_at = raw.find("/* function to register type */")
    open_at = raw.find("/* Open function */")
    if reg_at < 0 or open_at < 0:
        fail("%s does not look like tolua++ output" % args.raw)

    # -- preamble: includes and verbatim lines, minus the directives
    head = raw[:reg_at]
    collect_at = head.find("/* function to release collected object via destructor */")
    preamble = head if collect_at < 0 else head[:collect_at]
    collectors = [] if collect_at < 0 else COLLECTOR.findall(head[collect_at:])
    extra_types = []
    refusals = []
    dead_refusals = []
    guards = []
    extra_collectors = []
    forgets = []
    const_selves = []
    hand_overs = []
    takes = []
    push_types = []
    asserts = []
    holds_self = []
    gives_references = []
    uses_references = []
    references_of = []
    lets_go = []
    collect_results = []
    kept = []
    for line in preamble.splitlines():
        stripped = line.strip()
        if stripped.startswith("//@usertype "):
            extra_types.append(stripped.split(None, 1)[1].strip())
        elif stripped.startswith("//@refuse-nil "):
            parts = stripped.split()
            if len(parts) != 3:
                fail("bad directive: %s" % stripped)
            refusals.append((parts[1], parts[2]))
        elif stripped.startswith("//@refuse-dead "):
            parts = stripped.split()
            if len(parts) != 3:
                fail("bad directive: %s" % stripped)
            dead_refusals.append((parts[1], parts[2]))
        elif stripped.startswith("//@guard "):
            m = GUARD_SAYS.match(stripped)
            parts = [None, m.group(1), m.group(3)] if m else stripped.split(None, 2)
            if len(parts) != 3:
                fail("bad directive: %s" % stripped)
            guards.append((parts[1], parts[2], m.group(2) if m else None))
        elif stripped.startswith("//@collector "):
            extra_collectors.append(stripped.split(None, 1)[1].strip())
        elif stripped.startswith("//@forget "):
            parts = stripped.split(None, 2)
            if len(parts) != 3 or "::" not in parts[1]:
                fail("bad directive: %s" % stripped)
            forgets.append((parts[1], parts[2]))
        elif stripped.startswith("//@const-self "):
            const_selves.append(stripped.split(None, 1)[1].strip())
        elif stripped.startswith("//@hand-over "):
            parts = stripped.split()
            if len(parts) not in (3, 4) or (len(parts) == 4 and parts[3] != "moves"):
                fail("bad directive: %s" % stripped)
            hand_overs.append((parts[1], parts[2], len(parts) == 4))
        elif stripped.startswith("//@take "):
            parts = stripped.split()
            if len(parts) != 3:
                fail("bad directive: %s" % stripped)
            takes.append((parts[1], parts[2]))
        elif stripped.startswith("//@push-type "):
            parts = stripped.split(None, 2)
            if len(parts) != 3:
                fail("bad directive: %s" % stripped)
            push_types.append((parts[1], parts[2]))
        elif stripped.startswith("//@assert "):
            m = ASSERT_DIRECTIVE.match(stripped)
            if not m:
                fail("bad directive: %s" % stripped)
            asserts.append(m.groups())
        elif stripped.startswith("//@holds-self "):
            parts = stripped.split()
            if len(parts) != 2:
                fail("bad directive: %s" % stripped)
            holds_self.append(parts[1])
        elif stripped.startswith("//@gives-reference "):
            parts = stripped.split(None, 2)
            if len(parts) != 3:
                fail("bad directive: %s" % stripped)
            gives_references.append((parts[1], parts[2]))
        elif stripped.startswith("//@reference-of "):
            parts = stripped.split(None, 2)
            if len(parts) != 3:
                fail("bad directive: %s" % stripped)
            references_of.append((parts[1], parts[2]))
        elif stripped.startswith("//@lets-go "):
            parts = stripped.split(None, 2)
            if len(parts) != 3:
                fail("bad directive: %s" % stripped)
            lets_go.append((parts[1], parts[2]))
        elif stripped.startswith("//@collect-result "):
            parts = stripped.split(None, 2)
            if len(parts) not in (2, 3):
                fail("bad directive: %s" % stripped)
            collect_results.append((parts[1], parts[2] if len(parts) == 3 else ""))
        elif stripped.startswith("//@uses-reference "):
            parts = stripped.split()
            if len(parts) != 2:
                fail("bad directive: %s" % stripped)
            uses_references.append(parts[1])
        elif stripped.startswith("//@"):
            fail("unknown directive: %s" % stripped)
        elif stripped.startswith("** Generated automatically by"):
            continue
        elif stripped.startswith("TOLUA_API int  tolua_%s_open" % lib) or stripped == "/* Exported function */":
            continue
        else:
            kept.append(line)
    preamble = "\n".join(kept).strip() + "\n"

    # -- types
    reg_end = raw.find("\n}\n", reg_at)
    types = []
    for name in re.findall(r'tolua_usertype\(tolua_S,"([^"]+)"\);', raw[reg_at:reg_end]) + extra_types:
        if name != "LUA_FUNCTION" and name not in types:
            types.append(name)

    # -- binding functions
    functions = []
    for m in FUNC_BLOCK.finditer(raw, reg_end, open_at):
        name, body = m.group(1), m.group(2)
        body = re.sub(r"\bstatic int %s\(" % name, "int %s(" % name, body, count=1)
        body = fix_function(body)
        if name.endswith("_delete00"):
            body = body.replace("stage2d_lua_collect(self);", "stage2d_lua_delete(tolua_S,self);")
        functions.append([name, body])
    names = script_names(functions)
    for entry in functions:
        entry[1] = refuse_dead_values(entry[1], names[entry[0]])
        entry[1] = check_field_owner(entry[0], entry[1], types)

    def apply(spec, change, what):
        """Runs change(name, body) on every overload of spec; None leaves one as it is."""
        pattern = function_pattern(lib, spec)
        hits = 0
        for entry in functions:
            if pattern.match(entry[0]):
                fixed = change(entry[0], entry[1])
                if fixed is not None:
                    entry[1] = fixed
                    hits += 1
        if hits == 0:
            fail("%s %s matches nothing" % (what, spec))

    for spec, param in refusals:
        apply(spec, lambda name, body: refuse_nil(name, body, param), "refuse-nil " + param)
    for spec, param in refusals:
        # object parameters only; text ones have no object to die
        pattern = function_pattern(lib, spec)
        for entry in functions:
            if pattern.match(entry[0]):
                entry[1] = refuse_dead(entry[0], entry[1], param, names[entry[0]]) or entry[1]
    for spec, param in dead_refusals:
        apply(
            spec,
            lambda name, body: refuse_dead(name, body, param, names[name], nil_passes=True),
            "refuse-dead " + param,
        )
    for spec, expr, says in guards:
        lua_name = spec.split("#", 1)[0].split("::")[-1]
        apply(spec, lambda name, body: add_guard(name, body, expr, lua_name, says), "guard")
    for spec, expr in forgets:
        cls = spec.split("::", 1)[0]
        apply(spec, lambda name, body: add_forget(name, body, cls, expr), "forget")
    for spec, message, expr in asserts:
        apply(spec, lambda name, body: add_assert(name, body, message, expr), "assert")
    for spec in holds_self:
        apply(spec, hold_self, "holds-self")
    for spec in const_selves:
        apply(spec, lambda name, body: const_self(name, body, spec.split("::", 1)[0]), "const-self")
    for spec, param, moves in hand_overs:
        apply(
            spec,
            lambda name, body: hand_over(name, body, param, names[name], moves=moves),
            "hand-over " + param,
        )
    for spec, param in takes:
        apply(
            spec,
            lambda name, body: hand_over(name, body, param, names[name], "stage2d_lua_takeover"),
            "take " + param,
        )
    for spec, expr in push_types:
        apply(spec, lambda name, body: push_type(name, body, expr), "push-type")
    for spec, expr in references_of:
        apply(spec, lambda name, body: reference_of(name, body, expr), "reference-of")
    for spec, expr in lets_go:
        apply(spec, lambda name, body: let_go(name, body, expr), "lets-go")
    for spec, expr in collect_results:
        apply(spec, lambda name, body: collect_result(name, body, expr), "collect-result")
    # after every check: a refused call neither gains nor gives back a reference
    for entry in functions:
        entry[1] = caller_owns(entry[0], entry[1])
    for spec, expr in gives_references:
        apply(spec, lambda name, body: gain_reference(name, body, expr), "gives-reference")
    for spec in uses_references:
        apply(spec, use_reference, "uses-reference")

    # -- opening function
    open_text = raw[open_at:]
    tail = open_text.find("\n\n#if defined(LUA_VERSION_NUM)")
    if tail >= 0:
        open_text = open_text[:tail] + "\n"
    open_text = re.sub(
        r"  #ifdef __cplusplus\n(  tolua_cclass[^\n]*\n)  #else\n  tolua_cclass[^\n]*\n  #endif\n", r"\1", open_text
    )
    have = set(name for name, _ in collectors)
    for cls in extra_collectors:
        collector = "tolua_collect_%s" % cls
        if collector in have:
            continue
        registration = 'tolua_cclass(tolua_S,"%s","%s",' % (cls, cls)
        m = re.search(re.escape(registration) + r'("[^"]*"),NULL\);', open_text)
        if not m:
            fail("collector %s: no registration of the class without one" % cls)
        open_text = open_text[: m.start()] + registration + m.group(1) + "," + collector + ");" + open_text[m.end() :]
        collectors.append(
            (collector, " %s* self = (%s*) tolua_tousertype(tolua_S,1,0);\n\tMtolua_delete(self);\n\treturn 0;" % (cls, cls))
        )
        have.add(collector)
    open_text = register_casts(open_text)
    end_at = open_text.rfind(" tolua_endmodule(tolua_S);\n return 1;")
    if end_at < 0:
        fail("no end of the opening function")
    # classes whose values are held inline need no collection event
    collected_types = {}
    for collector, body in collectors:
        m = COLLECTED_TYPE.match(body)
        if m:
            collected_types[collector] = m.group(1)
    settle = ""
    for m in re.finditer(r'tolua_cclass\(tolua_S,"[^"]*","([^"]+)","[^"]*",(tolua_collect_\w+)\);', open_text):
        if m.group(2) in collected_types:
            settle += ' stage2d_lua_settle_class<%s>(tolua_S,"%s");\n' % (collected_types[m.group(2)], m.group(1))
    open_text = open_text[:end_at] + settle + " toluafix_install_fast_index(tolua_S);\n" + open_text[end_at:]
    open_text = open_text.replace(" tolua_reg_types(tolua_S);", " tolua_%s_register_types(tolua_S);" % lib, 1)
    open_text = open_text.replace(
        "{\n tolua_open(tolua_S);", "{\n using namespace %s;\n tolua_open(tolua_S);" % namespace, 1
    )

    keyed = KeyedTypes()
    for entry in functions:
        entry[1] = quick_checks(keyed.apply(entry[1]))
        # a type error names the class a value was pushed with
        entry[1] = entry[1].replace('tolua_error(tolua_S,"#', 'toluafix_error(tolua_S,"#')
    for entry in functions:
        entry[1] = out_of_memory(entry[0], entry[1])
    open_text = guard_hand_written(open_text, set(name for name, _ in functions))

    os.makedirs(args.outdir, exist_ok=True)
    header_name = "%s_gen.h" % args.base
    guard = "STAGE2D_GENERATED_%s_GEN_H" % re.sub(r"\W", "_", args.base).upper()
    decls = [keyed.definitions()]
    decls += ["int %s(lua_State* tolua_S);" % name for name, _ in functions]
    decls += ["int %s(lua_State* tolua_S);" % name for name, _ in collectors]
    header = (
        "// Generated from the declaration files of the script library %s. Do not edit.\n"
        "#ifndef %s\n#define %s\n\n%s\n#include \"LuaBindingSupport.h\"\n#include \"CCLuaMemoryError.h\"\n\n"
        "namespace %s {\n%s\n} // namespace %s\n\n#endif\n"
        % (lib, guard, guard, preamble, namespace, "\n".join(decls), namespace)
    )
    write_if_changed(os.path.join(args.outdir, header_name), header)

    reg = "static void tolua_%s_register_types(lua_State* tolua_S)\n{\n%s}\n" % (
        lib,
        "".join(' tolua_usertype(tolua_S,"%s");\n' % t for t in types),
    )
    write_if_changed(
        os.path.join(args.outdir, "%s_open.cpp" % args.base),
        '// Generated. Do not edit.\n#include "%s"\n\n%s\n%s' % (header_name, reg, open_text),
    )

    # chunks of about equal size, in declaration order
    chunks = max(1, args.chunks)
    bodies = ["int %s(lua_State* tolua_S)\n{\n%s\n}\n" % (n, fix_function(b)) for n, b in collectors]
    bodies += [b for _, b in functions]
    total = sum(len(b) for b in bodies) or 1
    parts = [[] for _ in range(chunks)]
    done = 0
    for body in bodies:
        index = min(chunks - 1, done * chunks // total)
        parts[index].append(body)
        done += len(body)
    for index, part in enumerate(parts):
        write_if_changed(
            os.path.join(args.outdir, "%s_%d.cpp" % (args.base, index)),
            '// Generated. Do not edit.\n#include "%s"\n\nnamespace %s {\n\n%s\n} // namespace %s\n'
            % (header_name, namespace, "\n".join(part), namespace),
        )


if __name__ == "__main__":
    main()
