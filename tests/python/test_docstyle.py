"""The docstrings of the package's public names in NumPy's layout: a
one-line summary, then sections whose headings are NumPy's, underlined to
their length and in NumPy's order. A function documents every parameter it
takes and only those, what it returns (unless its signature line says
`-> None`) and, at module level, an example; a class its attributes (every
field of a dataclass) or its parameters (those of its constructor), and an
example where it has methods of its own. The public methods of the classes
are held to a function's rules but for the example, which their class's
gives. That the examples run is test_api's and test_models' concern."""
import dataclasses
import inspect
import re

import pytest

import creeptoolbox as ct

# NumPy's sections, in the order a docstring gives them.
SECTIONS = ["Parameters", "Attributes", "Methods", "Returns", "Yields", "Other Parameters", "Raises", "Warns",
            "See Also", "Notes", "References", "Examples"]


def public_methods(cls):
    """The public methods (and __call__) the package defines on cls or its
    bases, as plain functions, each once."""
    methods = {}
    for base in reversed(cls.__mro__):
        for name, value in vars(base).items():
            if isinstance(value, (classmethod, staticmethod)):
                value = value.__func__
            if (inspect.isfunction(value) and value.__module__.startswith("creeptoolbox")
                    and (not name.startswith("_") or name == "__call__")):
                methods[name] = value
    return list(methods.values())


def rows():
    """(id, object, kind) for every name of __all__ and every public method
    of its classes."""
    table, seen = [], set()
    for name in ct.__all__:
        obj = getattr(ct, name)
        if isinstance(obj, type):
            table.append((name, obj, "class"))
            for method in public_methods(obj):
                if method not in seen:
                    seen.add(method)
                    table.append((method.__qualname__, method, "method"))
        else:
            table.append((name, obj, "function"))
    return table


ROWS = rows()


def parse(doc):
    """The docstring's summary lines and its sections as {heading: lines};
    faults of the layout as a list of texts."""
    lines = inspect.cleandoc(doc).splitlines()
    faults, headings = [], []
    for i, line in enumerate(lines):
        if len(line) >= 3 and set(line) == {"-"}:
            heading = lines[i - 1] if i else ""
            if heading not in SECTIONS:
                faults.append("heading %r is not one of NumPy's sections" % heading)
            elif len(heading) != len(line):
                faults.append("heading %r is underlined by %d dashes" % (heading, len(line)))
            else:
                headings.append((heading, i - 1))
    names = [h for h, _ in headings]
    if len(set(names)) != len(names):
        faults.append("a section repeats: %s" % names)
    elif names != sorted(names, key=SECTIONS.index):
        faults.append("sections out of NumPy's order: %s" % names)
    ends = [at for _, at in headings[1:]] + [len(lines)]
    sections = {h: lines[at + 2:end] for (h, at), end in zip(headings, ends)}
    before = lines[:headings[0][1]] if headings else lines
    paragraphs = "\n".join(before).strip("\n").split("\n\n")
    return paragraphs, sections, faults


def entries(section):
    """The names an entry line of a Parameters or Attributes section gives
    (`a, b : type` or `a, b`), the descriptions indented under them."""
    names = []
    for line in section:
        if line.strip() and not line[0].isspace():
            names += [n.strip() for n in line.split(" : ")[0].split(",")]
    return names


def signature_names(obj):
    """The parameters of a function, a method (without self or cls) or a
    compiled function (from its text signature)."""
    names = list(inspect.signature(obj).parameters)
    return [n for n in names if n not in ("self", "cls")]


@pytest.mark.parametrize("name, obj, kind", ROWS, ids=[r[0] for r in ROWS])
def test_numpy_docstring(name, obj, kind):
    doc = obj.__doc__
    assert doc and doc.strip(), "%s has no docstring" % name
    paragraphs, sections, faults = parse(doc)
    assert not faults, "%s: %s" % (name, "; ".join(faults))
    assert paragraphs and paragraphs[0].strip() and "\n" not in paragraphs[0], (
        "%s: the summary must be one line: %r" % (name, paragraphs[:1]))

    if kind == "class":
        assert "Attributes" in sections or "Parameters" in sections, "%s: no Attributes or Parameters" % name
        if dataclasses.is_dataclass(obj):
            fields = [f.name for f in dataclasses.fields(obj)]
            assert sorted(entries(sections.get("Attributes", []))) == sorted(fields), (
                "%s: Attributes must list the fields %s" % (name, fields))
        if "Parameters" in sections:
            assert sorted(entries(sections["Parameters"])) == sorted(signature_names(obj.__init__)), (
                "%s: Parameters must list those of the constructor" % name)
        if public_methods(obj):
            assert ">>>" in "\n".join(sections.get("Examples", [])), "%s has methods but no Examples" % name
        return

    parameters = signature_names(obj)
    if parameters:
        assert "Parameters" in sections, "%s: no Parameters" % name
    assert sorted(entries(sections.get("Parameters", []))) == sorted(parameters), (
        "%s: Parameters must list %s, each once" % (name, parameters))
    if not re.search(r"\) -> None$", doc, re.MULTILINE):
        assert "Returns" in sections and "".join(sections["Returns"]).strip(), "%s: no Returns" % name
    if kind == "function":
        assert ">>>" in "\n".join(sections.get("Examples", [])), "%s: no Examples with a doctest" % name
