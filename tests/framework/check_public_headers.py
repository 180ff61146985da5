#!/usr/bin/env python3
"""Compares each of our public headers with the real CppMicroServices' same header, so that a
source that compiles against ours compiles against the library too: the framework's and the
compendium's (servicecomponent/, cm/, asyncworkservice/, ...), each of our include roots holding
some of them, the library's one root all.

For every header H of ours (but those in detail/ folders, the library's templates' internals), a
source that includes only H is compiled against both, and
  - the headers H pulls in must be the library's: the same CppMicroServices headers (of those we
    have; detail/ headers are internals and only what they pull in counts), and no standard header
    that the library's H does not pull in;
  - every macro our headers define must be defined by the library's;
  - every declaration H makes visible in namespace cppmicroservices (outside `detail`) must be the
    library's: classes (complete only where the library's are), functions and members with their
    access, parameters, required argument count, deleted/pure/virtual/static/noexcept, aliases,
    enumerators and fields;
  - what the library deletes or keeps from users (deleted functions, non-public constructors and
    special members that take only public types) must be so in ours too.
Then one program per side reports, for every class both define, whether it is default, copy and
move constructible and assignable, destructible, abstract and final; ours must answer as the
library does.

What the library declares and ours lacks is listed, not an error.

Exit status: 0 when ours matches, 1 with a list of differences, 77 (skipped) when the library's
archive is not there.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile

SKIPPED = 77
PROBE_BUNDLE = "vela_header_probe"
PROBE_TYPE = "VelaHeaderProbe"
GUARD = re.compile(r"^CPPMICROSERVICES_\w*_H(PP)?$")
SPECIAL_KINDS = ("copy constructor", "move constructor", "copy assignment", "move assignment",
                 "destructor")
# Spellings of one type that the two sides write differently.
TYPE_SPELLINGS = [
    # A partial specialization's parameters, as clang spells them canonically.
    (re.compile(r"\btype-parameter-(\d+)-(\d+)"), r"P\1_\2"),
    (re.compile(r"\bstd::(u?int(8|16|32|64)_t|size_t)\b"), r"\1"),
    (re.compile(r"\b(class|struct|enum|typename) "), ""),
    (re.compile(r"\bcppmicroservices::"), ""),
    (re.compile(r"\s+"), " "),
]


class Side:
    """One library's include roots and how its headers are compiled."""

    def __init__(self, name, includes, cxx, clangxx, work):
        self.name = name
        self.includes = [os.path.realpath(i) for i in includes]
        self.cxx = cxx
        self.clangxx = clangxx
        self.work = work

    def flags(self):
        roots = [flag for root in self.includes for flag in ("-I", root)]
        return ["-std=c++17", "-x", "c++"] + roots + ["-DUS_BUNDLE_NAME=" + PROBE_BUNDLE]

    def headers(self):
        """Every public header under cppmicroservices/ of each root, as "sub/dir/name.hpp"."""
        found = set()
        for root in self.includes:
            top = os.path.join(root, "cppmicroservices")
            for folder, dirs, files in os.walk(top):
                dirs[:] = [d for d in dirs if d != "detail"]
                for f in files:
                    if f.endswith((".h", ".hpp")):
                        found.add(os.path.relpath(os.path.join(folder, f), top))
        return found

    def run(self, tool, extra, source):
        cmd = [tool] + self.flags() + extra + ["-"]
        p = subprocess.run(cmd, input=source, capture_output=True, text=True, cwd=self.work)
        if p.returncode != 0:
            raise RuntimeError("%s: %s failed:\n%s" % (self.name, " ".join(cmd), p.stderr[-4000:]))
        return p.stdout

    def own(self, path):
        """The path relative to its include root, or None for a file outside them."""
        real = os.path.realpath(os.path.join(self.work, path))
        for root in self.includes:
            if real.startswith(root + os.sep):
                return os.path.relpath(real, root)
        return None


# The library's headers that do not compile on their own, with the header a source has to include
# before them (the library's BundleTrackerCustomizer.h names BundleEvent without declaring it).
# Both sides are probed with it, so that what it adds counts on neither.
NEEDS_FIRST = {"BundleTrackerCustomizer.h": "BundleEvent.h"}


def probe_source(header):
    first = NEEDS_FIRST.get(header)
    before = "#include <cppmicroservices/%s>\n" % first if first else ""
    return before + "#include <cppmicroservices/%s>\n" % header


# ---------------------------------------------------------------------------------------------
# Included headers and macros


def standard_name(path):
    """<vector> for .../c++/12/vector; None for the library's internals (bits/...)."""
    m = re.search(r"/c\+\+/[^/]+/(.+)$", path) or re.search(r"/include/(.+)$", path)
    name = m.group(1) if m else path
    return None if "/" in name else name


def included_headers(side, header):
    out = side.run(side.cxx, ["-M", "-MT", "probe"], probe_source(header))
    ours, standard = set(), set()
    for path in out.replace("\\\n", " ").split(":", 1)[1].split():
        if path == "-" or path == "<stdin>":
            continue
        rel = side.own(path)
        if rel is not None:
            if "/detail/" not in rel and rel != "cppmicroservices/" + header:
                ours.add(rel)
        else:
            name = standard_name(path)
            if name:
                standard.add(name)
    return ours, standard


def defined_macros(side, header):
    current, names = None, set()
    for line in side.run(side.cxx, ["-E", "-dD"], probe_source(header)).splitlines():
        marker = re.match(r'^# \d+ "(.*)"', line)
        if marker:
            current = marker.group(1)
            continue
        define = re.match(r"^#define ([A-Za-z_]\w*)", line)
        if define and current and side.own(current) and not GUARD.match(define.group(1)):
            names.add(define.group(1))
    return names


# ---------------------------------------------------------------------------------------------
# Declarations, from clang's AST of the probe source


def json_stream(text):
    decoder, i, objects = json.JSONDecoder(), 0, []
    while True:
        while i < len(text) and text[i].isspace():
            i += 1
        if i >= len(text):
            return objects
        obj, i = decoder.raw_decode(text, i)
        objects.append(obj)


def spelled(type_text, params):
    for name, canonical in params.items():
        type_text = re.sub(r"\b%s\b" % re.escape(name), canonical, type_text)
    for pattern, replacement in TYPE_SPELLINGS:
        type_text = pattern.sub(replacement, type_text)
    return type_text.strip()


def node_type(node):
    t = node.get("type", {})
    return t.get("desugaredQualType", t.get("qualType", ""))


class Decl:
    """One declaration: `key` identifies it across the two sides, `text` describes it."""

    def __init__(self, key, text, access, special=None, deleted=False, owner=None, core=None):
        self.key = key
        self.core = core  # of a function: the key without its access and deletion
        self.text = text
        self.access = access
        self.special = special
        self.deleted = deleted
        self.owner = owner


class Inventory:
    """What one probe source sees of namespace cppmicroservices."""

    def __init__(self):
        self.decls = {}
        self.complete = set()
        self.declared_classes = set()
        self.templates = {}

    def add(self, decl):
        self.decls.setdefault(decl.key, decl)

    def walk(self, node, scope, access, params):
        kind = node.get("kind", "")
        if node.get("isImplicit") or kind.endswith("Comment") or kind.endswith("Attr"):
            return
        name = node.get("name", "")
        q = scope + name
        if kind == "NamespaceDecl":
            if name != "detail":
                for child in node.get("inner", []):
                    self.walk(child, q + "::", None, params)
        elif access == "private" and kind in RECORD_KINDS + ("ClassTemplateDecl",):
            return  # a class users cannot name
        elif kind in RECORD_KINDS:
            self.record(node, q, access, params)
        elif kind == "ClassTemplateDecl":
            inner = dict(params)
            inner.update(template_params(node))
            # How many arguments the class template needs.
            self.templates[q] = sum(1 for c in node.get("inner", [])
                                   if c.get("kind") in TEMPLATE_PARAMETER_KINDS
                                   and not c.get("isParameterPack") and "defaultArg" not in c)
            for child in node.get("inner", []):
                if child.get("kind") == "CXXRecordDecl":
                    self.record(child, q, access, inner, template=True)
        elif kind == "FunctionTemplateDecl":
            inner = dict(params)
            inner.update(template_params(node))
            signature = ",".join(inner[n] for n in template_params(node))
            # The first function is the template itself; what follows are its instantiations.
            pattern = next(c for c in node.get("inner", []) if c.get("kind") in FUNCTION_KINDS)
            self.function(pattern, scope, access, inner, "template<%s> " % signature)
        elif kind in FUNCTION_KINDS:
            self.function(node, scope, access, params, "")
        elif kind in ("TypeAliasDecl", "TypedefDecl"):
            self.add(Decl("alias %s = %s" % (q, spelled(node_type(node), params)),
                          "alias %s = %s" % (q, node_type(node)), access))
        elif kind == "TypeAliasTemplateDecl":
            self.add(Decl("alias template " + q, "alias template " + q, access))
        elif kind == "EnumDecl":
            self.add(Decl("enum " + q, "enum " + q, access))
            for child in node.get("inner", []):
                if child.get("kind") == "EnumConstantDecl":
                    e = q + "::" + child["name"]
                    self.add(Decl("enumerator " + e, "enumerator " + e, access))
        elif kind == "FieldDecl" or kind == "VarDecl":
            t = spelled(node_type(node), params)
            static = "static " if node.get("storageClass") == "static" else ""
            self.add(Decl("%s%s %s: %s" % (static, kind, q, t), "%s%s: %s" % (static, q, t), access))
        elif kind == "UsingDecl":
            self.add(Decl("using %s::%s" % (scope, name.split("::")[-1]), "using " + q, access))

    def record(self, node, q, access, params, template=False):
        if node.get("kind") != "CXXRecordDecl":
            args = [spelled(node_type(a), params) for a in node.get("inner", [])
                    if a.get("kind") == "TemplateArgument" and node_type(a)]
            q = "%s<%s>" % (q, ",".join(args))
            params = dict(params)
            params.update(template_params(node))
        elif template:
            q += "<template>"
        final = any(c.get("kind") == "FinalAttr" for c in node.get("inner", []))
        text = "%s %s%s" % (node.get("tagUsed", "class"), q, " final" if final else "")
        self.add(Decl("class " + text, text, access, owner=q, core="class"))
        self.declared_classes.add(q)
        if not node.get("completeDefinition"):
            return
        self.complete.add(q)
        member_access = "public" if node.get("tagUsed") in ("struct", "union") else "private"
        for child in node.get("inner", []):
            if child.get("kind") == "AccessSpecDecl":
                member_access = child["access"]
            elif child.get("kind") != "FriendDecl":
                self.walk(child, q + "::", member_access, params)

    def function(self, node, scope, access, params, template):
        owner = scope[:-2] if scope.endswith("::") else scope
        ptypes = []
        for p in node.get("inner", []):
            if p.get("kind") == "ParmVarDecl":
                t = spelled(p.get("type", {}).get("qualType", ""), params)
                if t.startswith("const ") and not t.endswith(("&", "*")):
                    t = t[len("const "):]
                ptypes.append(t)
        required = sum(1 for p in node.get("inner", [])
                       if p.get("kind") == "ParmVarDecl" and "init" not in p)
        qualifiers = re.search(r"\)\s*([^()]*)$", node.get("type", {}).get("qualType", ""))
        qualifiers = spelled(qualifiers.group(1), {}) if qualifiers else ""
        kind = node["kind"]
        if kind == "CXXDestructorDecl":
            qualifiers = ""  # clang spells a destructor's implicit noexcept only once it is needed
        name = {"CXXConstructorDecl": "<constructor>",
                "CXXDestructorDecl": "<destructor>"}.get(kind, node.get("name", ""))
        flags = [f for f in ("virtual", "pure") if node.get(f)]
        if node.get("storageClass") == "static":
            flags.append("static")
        deleted = bool(node.get("explicitlyDeleted"))
        key = "%s%s::%s(%s) %s [%d required]%s" % (
            template, owner, name, ", ".join(ptypes), qualifiers, required,
            "".join(" " + f for f in flags))
        text = "%s%s%s: %s%s%s" % (
            (access + " ") if access else "", template, scope + node.get("name", ""),
            node.get("type", {}).get("qualType", ""),
            " [%d required]" % required if required != len(ptypes) else "",
            "".join(" " + f for f in flags) + (" deleted" if deleted else ""))
        special = special_member(kind, name, ptypes, owner) if not template else None
        self.add(Decl(("deleted " if deleted else "") + access_key(access) + key, text, access,
                      special, deleted, owner, key))


FUNCTION_KINDS = ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl",
                  "CXXConversionDecl")
RECORD_KINDS = ("CXXRecordDecl", "ClassTemplateSpecializationDecl",
                "ClassTemplatePartialSpecializationDecl")
TEMPLATE_PARAMETER_KINDS = ("TemplateTypeParmDecl", "NonTypeTemplateParmDecl",
                            "TemplateTemplateParmDecl")


def access_key(access):
    return (access + " ") if access else ""


def template_params(node):
    """Template parameter names mapped to names that do not depend on the spelling."""
    names = {}
    for c in node.get("inner", []):
        if c.get("kind") in TEMPLATE_PARAMETER_KINDS and "name" in c:
            names[c["name"]] = "P%d_%d%s" % (c.get("depth", 0), c.get("index", 0),
                                             "..." if c.get("isParameterPack") else "")
    return names


def special_member(kind, name, ptypes, owner):
    bare = re.sub(r"<.*", "", owner.split("::")[-1])
    own = lambda t: re.sub(r"<.*>", "", t).replace("const ", "").rstrip("& ").split("::")[-1] == bare
    if kind == "CXXDestructorDecl":
        return "destructor"
    if len(ptypes) == 1 and own(ptypes[0]):
        moving = ptypes[0].endswith("&&")
        if kind == "CXXConstructorDecl":
            return "move constructor" if moving else "copy constructor"
        if name == "operator=":
            return "move assignment" if moving else "copy assignment"
    return None


def declarations(side, header):
    text = side.run(side.clangxx, ["-fsyntax-only", "-Xclang", "-ast-dump=json", "-Xclang",
                                   "-ast-dump-filter=cppmicroservices"], probe_source(header))
    inventory = Inventory()
    for top in json_stream(text):
        if top.get("kind") == "NamespaceDecl" and top.get("name") == "cppmicroservices":
            inventory.walk(top, "", None, {})
        elif top.get("kind") == "CXXMethodDecl" and "mangledName" in top:
            # A member of a std::hash specialization for one of the library's types.
            inventory.add(Decl("std member " + top["mangledName"],
                               "std::hash<...>::%s: %s" % (top["name"], node_type(top)), None))
        elif top.get("kind") in FUNCTION_KINDS:
            inventory.add(Decl("std member %s %s" % (top.get("name"), spelled(node_type(top), {})),
                               "std::hash<...>::%s: %s" % (top.get("name"), node_type(top)), None))
    return inventory


def uses_only_public_types(decl, library):
    """False when a parameter names a class the library only declares (a private type)."""
    names = set(re.findall(r"[A-Za-z_][\w:]*", decl.key.split("(", 1)[1].rsplit(")", 1)[0]))
    hidden = {c.split("::")[-1] for c in library.declared_classes - library.complete}
    return not (names & hidden)


def compare_declarations(header, ours, library, problems):
    def declared_specials(inv, owner):
        return {d.special for d in inv.decls.values() if d.owner == owner and d.special}

    for key, decl in sorted(ours.decls.items()):
        if decl.access == "private" or decl.deleted or key in library.decls:
            continue  # a deleted function only keeps users from more
        if decl.special and not decl.deleted and decl.access == "public" and \
                decl.special not in declared_specials(library, decl.owner):
            continue  # the library's is implicit; the traits below compare them
        problems.append("%s: declares what the library's does not: %s" % (header, decl.text))
    # Ours keeps a function from users as well when it is deleted or not public.
    kept = {d.core for d in ours.decls.values() if d.core and (d.deleted or d.access != "public")}
    for key, decl in sorted(library.decls.items()):
        restricts = decl.deleted or (decl.access in ("private", "protected") and (
            decl.special or "<constructor>" in key) and uses_only_public_types(decl, library))
        if restricts and decl.core not in kept and decl.owner in ours.complete:
            problems.append("%s: the library's is %s, ours is not: %s" % (
                header, "deleted" if decl.deleted else decl.access, decl.text))
    for cls in sorted(ours.complete - library.complete):
        if cls in library.declared_classes:
            problems.append("%s: makes %s complete; the library's only declares it" % (header, cls))
    for cls in sorted((library.complete & ours.declared_classes) - ours.complete):
        problems.append("%s: leaves %s incomplete; the library's defines it" % (header, cls))


def public_texts(inventory):
    """What users see: public declarations, without the classes only declared (the private
    types of the implementation) and the special members (the traits compare those)."""
    return {k: d.text for k, d in inventory.decls.items()
            if d.access != "private" and not d.special
            and not (d.core == "class" and d.owner not in inventory.complete)}


# ---------------------------------------------------------------------------------------------
# Traits of the classes both define


TRAITS = ["std::is_default_constructible_v", "std::is_copy_constructible_v",
          "std::is_move_constructible_v", "std::is_copy_assignable_v",
          "std::is_move_assignable_v", "std::is_destructible_v", "std::is_abstract_v",
          "std::is_final_v", "std::is_polymorphic_v"]


def trait_program(headers, classes):
    lines = ["#include <cppmicroservices/%s>" % h for h in headers]
    lines += ["#include <iostream>", "#include <type_traits>",
              "struct %s {};" % PROBE_TYPE, "int main() {"]
    for cls in classes:
        values = " << ".join("%s<%s>" % (t, cls) for t in TRAITS)
        lines.append('    std::cout << "%s " << %s << "\\n";' % (cls, values))
    lines += ["}", ""]
    return "\n".join(lines)


def traits(side, headers, classes):
    exe = os.path.join(side.work, "traits_" + side.name)
    side.run(side.cxx, ["-o", exe], trait_program(headers, classes))
    out = subprocess.run([exe], capture_output=True, text=True, check=True).stdout
    return dict(line.split(" ", 1) for line in out.splitlines())


def compare_traits(ours, library, headers, classes, problems):
    mine, theirs = traits(ours, headers, classes), traits(library, headers, classes)
    for cls in classes:
        for i, trait in enumerate(TRAITS):
            if mine[cls][i] != theirs[cls][i]:
                problems.append("%s<%s> is %s here and %s in the library" % (
                    trait, cls, mine[cls][i] == "1", theirs[cls][i] == "1"))


def probe_name(cls, templates):
    """The class as the trait program names it; class templates with a probe argument."""
    if cls.endswith("<template>"):
        base = cls[: -len("<template>")]
        return "%s<%s>" % (base, PROBE_TYPE) if templates.get(base, 2) <= 1 else None
    # A partial specialization (ServiceTrackerCustomizer<void, T>) names no class either.
    return None if "<template>" in cls or "P0_" in cls or "type-parameter" in cls else cls


# ---------------------------------------------------------------------------------------------


def extract(archive, into):
    """The library's headers, extracted once per archive; returns the include root."""
    stamp = os.path.join(into, ".archive")
    ident = "%s %d %d" % (archive, os.path.getsize(archive), os.path.getmtime(archive))
    if not (os.path.exists(stamp) and open(stamp).read() == ident):
        shutil.rmtree(into, ignore_errors=True)
        os.makedirs(into)
        with tarfile.open(archive) as tar:
            members = [m for m in tar.getmembers() if "/include/" in m.name + "/"
                       and not m.name.startswith("/") and ".." not in m.name.split("/")]
            if hasattr(tarfile, "data_filter"):
                tar.extractall(into, members, filter="data")
            else:
                tar.extractall(into, members)
        with open(stamp, "w") as f:
            f.write(ident)
    for root, _, files in os.walk(into):
        if os.path.basename(root) == "cppmicroservices" and "GlobalConfig.h" in files:
            return os.path.dirname(root)
    raise RuntimeError("no cppmicroservices/GlobalConfig.h in " + archive)


class Findings:
    """What one header's comparison found."""

    def __init__(self):
        self.problems = []
        self.headers_lacking = set()
        self.macros = (set(), set())
        self.decls = ({}, {})
        self.classes = set()


def check_header(ours, library, header):
    found = Findings()
    problems = found.problems
    mine, theirs = included_headers(ours, header), included_headers(library, header)
    have = {"cppmicroservices/" + h for h in ours.headers()}
    for extra in sorted(mine[0] - theirs[0]):
        problems.append("%s: includes %s; the library's does not" % (header, extra))
    for lacking in sorted((theirs[0] - mine[0]) & have):
        problems.append("%s: does not include %s; the library's does" % (header, lacking))
    found.headers_lacking = theirs[0] - mine[0] - have
    for extra in sorted(mine[1] - theirs[1]):
        problems.append("%s: pulls in <%s>; the library's does not" % (header, extra))
    found.macros = defined_macros(ours, header), defined_macros(library, header)
    for extra in sorted(found.macros[0] - found.macros[1]):
        problems.append("%s: defines the macro %s; the library's does not" % (header, extra))
    if ours.clangxx:
        inv = declarations(ours, header), declarations(library, header)
        compare_declarations(header, inv[0], inv[1], problems)
        found.decls = public_texts(inv[0]), public_texts(inv[1])
        for cls in inv[0].complete & inv[1].complete:
            name = probe_name(cls, inv[1].templates)
            if name:
                found.classes.add(name)
    return found


def report(problems, missing):
    """Each problem once, with the first header that shows it and how many more do."""
    seen = {}
    for problem in problems:
        header, text = problem.split(": ", 1) if ": " in problem else ("", problem)
        seen.setdefault(text, []).append(header)
    if missing:
        print("Declared by the library, not (yet) by ours:")
        for m in sorted(missing):
            print("  " + m)
    if not seen:
        return
    print("\nOur public headers differ from the library's:")
    for text, headers in seen.items():
        where = headers[0] + (" (and %d more)" % (len(headers) - 1) if len(headers) > 1 else "")
        print("  %s%s" % (where + ": " if where else "", text))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--ours", required=True, action="append",
                   help="one of our include roots (framework/include, compendium/*/include)")
    p.add_argument("--archive", required=True, help="the real library's prebuilt archive")
    p.add_argument("--work", required=True, help="scratch folder")
    p.add_argument("--cxx", required=True)
    p.add_argument("--clangxx", default="", help="clang++ for the declarations; none: skipped")
    p.add_argument("--jobs", type=int, default=3)
    a = p.parse_args()
    if not os.path.isfile(a.archive):
        print("SKIPPED: the real CppMicroServices (%s) is not on this machine; there is nothing "
              "to compare our public headers with." % a.archive)
        return SKIPPED
    os.makedirs(a.work, exist_ok=True)
    clangxx = a.clangxx if a.clangxx and shutil.which(a.clangxx) else ""
    if not clangxx:
        print("note: no clang++; the declarations and traits are not compared, only the "
              "included headers and macros")
    ours = Side("ours", a.ours, a.cxx, clangxx, a.work)
    library = Side("library", [extract(a.archive, os.path.join(a.work, "library"))], a.cxx,
                   clangxx, a.work)
    headers = sorted(ours.headers())
    problems = []
    for h in headers:
        if not os.path.isfile(os.path.join(library.includes[0], "cppmicroservices", h)):
            problems.append("%s: the library has no such header" % h)
    common = [h for h in headers
              if os.path.isfile(os.path.join(library.includes[0], "cppmicroservices", h))]
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        findings = list(pool.map(lambda h: check_header(ours, library, h), common))
    ours_decls, library_decls, ours_macros, library_macros = {}, {}, set(), set()
    missing, classes = set(), set()
    for f in findings:
        problems += f.problems
        ours_decls.update(f.decls[0])
        library_decls.update(f.decls[1])
        ours_macros |= f.macros[0]
        library_macros |= f.macros[1]
        missing |= {"header " + h for h in f.headers_lacking}
        classes |= f.classes
    missing |= {"macro " + m for m in library_macros - ours_macros}
    missing |= {text for key, text in library_decls.items() if key not in ours_decls}
    if clangxx:
        compare_traits(ours, library, common, sorted(classes), problems)
    report(problems, missing)
    if problems:
        return 1
    print("\nOur %d public headers declare and include what the library's do." % len(common))
    return 0


if __name__ == "__main__":
    sys.exit(main())
