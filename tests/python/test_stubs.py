"""The type stubs (.pyi) of the built package against the runtime: each
public name declared in the stub of the module that defines it, with the
parameters of the runtime's functions and methods (names, order, kind and
which have defaults), a dataclass's fields and options, a class's bases,
methods and properties, and re-exported by the package's stub; each
module's __all__ declared and covered by its stub; and every name a stub
uses defined, imported or importable."""
import ast
import builtins
import dataclasses
import importlib
import inspect
import pathlib

import pytest

import creeptoolbox as ct

PACKAGE = pathlib.Path(ct.__file__).parent
STUBS = {path.stem: ast.parse(path.read_text(), filename=str(path)) for path in sorted(PACKAGE.glob("*.pyi"))}
# The runtime's members a stub must declare beside the public ones.
SPECIAL_METHODS = ("__init__", "__call__")


def runtime_module(stem):
    """The module of the package that the stub stem.pyi describes."""
    return ct if stem == "__init__" else importlib.import_module("creeptoolbox." + stem)


def top_level(stub):
    """The stub's top-level statements by the name they bind."""
    names = {}
    for node in stub.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names[node.target.id] = node
        elif isinstance(node, ast.Assign):
            names.update((t.id, node) for t in node.targets if isinstance(t, ast.Name))
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            names.update(((a.asname or a.name).split(".")[0], node) for a in node.names)
    return names


def exported(stub):
    """The names a stub declares for its module: definitions, and imports
    of the form `from m import x as x`, which stubs re-export."""
    names = set()
    for name, node in top_level(stub).items():
        if not isinstance(node, (ast.Import, ast.ImportFrom)):
            names.add(name)
        elif any(a.asname == a.name for a in node.names):
            names.add(name)
    return names


def stub_class(module, name):
    """(module, ClassDef) of the class a stub module names, followed through
    the stubs' relative imports; None for a class outside the stubs."""
    node = top_level(STUBS[module]).get(name)
    if isinstance(node, ast.ClassDef):
        return module, node
    if isinstance(node, ast.ImportFrom) and node.level == 1 and node.module in STUBS:
        alias = next(a for a in node.names if (a.asname or a.name) == name)
        return stub_class(node.module, alias.name)
    return None


def stub_mro(module, cls):
    """The class and its bases declared in the stubs, nearest first."""
    order = [(module, cls)]
    for base in cls.bases:
        if isinstance(base, ast.Name):
            found = stub_class(module, base.id)
            if found:
                order += [c for c in stub_mro(*found) if c not in order]
    return order


def decorator_names(node):
    return [ast.unparse(d.func if isinstance(d, ast.Call) else d) for d in node.decorator_list]


def stub_member(module, cls, name):
    """The first statement of the class or its stub bases that binds name."""
    for _, c in stub_mro(module, cls):
        for node in c.body:
            if isinstance(node, ast.FunctionDef) and node.name == name:
                return node
            if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) and node.target.id == name:
                return node
    return None


def from_ast(args):
    """Parameters as (name, kind, has a default) from a def's arguments."""
    positional = args.posonlyargs + args.args
    defaulted = [False] * (len(positional) - len(args.defaults)) + [True] * len(args.defaults)
    kinds = ["POSITIONAL_ONLY"] * len(args.posonlyargs) + ["POSITIONAL_OR_KEYWORD"] * len(args.args)
    parameters = [(a.arg, k, d) for a, k, d in zip(positional, kinds, defaulted)]
    if args.vararg:
        parameters.append((args.vararg.arg, "VAR_POSITIONAL", False))
    parameters += [(a.arg, "KEYWORD_ONLY", d is not None) for a, d in zip(args.kwonlyargs, args.kw_defaults)]
    if args.kwarg:
        parameters.append((args.kwarg.arg, "VAR_KEYWORD", False))
    return parameters


def runtime_parameters(function):
    """The runtime's parameters as from_ast gives them (a compiled function's
    from its text signature)."""
    signature = inspect.signature(function)
    return [(p.name, p.kind.name, p.default is not p.empty) for p in signature.parameters.values()]


def stub_fields(module, cls):
    """A stub dataclass's fields as (name, has a default), the bases' first,
    as dataclasses orders them."""
    fields = {}
    for _, c in reversed(stub_mro(module, cls)):
        if "dataclass" in decorator_names(c):
            for node in c.body:
                if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
                    fields[node.target.id] = node.value is not None
    return list(fields.items())


def dataclass_options(cls):
    """The options of a stub's @dataclass(...) that differ from the defaults."""
    for d in cls.decorator_list:
        if isinstance(d, ast.Call) and ast.unparse(d.func) == "dataclass":
            return {k.arg: ast.literal_eval(k.value) for k in d.keywords}
    return {}


DATACLASS_DEFAULTS = dict(init=True, repr=True, eq=True, order=False, unsafe_hash=False, frozen=False)


def runtime_members(cls):
    """The members a stub of cls must declare: (name, raw attribute) of the
    public and special methods, properties and attributes that cls and its
    bases within the package define, less a dataclass's fields and
    generated methods."""
    fields = {f.name for f in dataclasses.fields(cls)} if dataclasses.is_dataclass(cls) else set()
    members = {}
    for klass in cls.__mro__:
        if not klass.__module__.startswith("creeptoolbox."):
            continue
        for name, value in vars(klass).items():
            if name in members or name in fields or (name.startswith("_") and name not in SPECIAL_METHODS):
                continue
            if dataclasses.is_dataclass(klass) and name == "__init__":
                continue
            members[name] = value
    return members


def check_function(label, stub_node, function):
    assert isinstance(stub_node, ast.FunctionDef), "%s: the stub declares no function" % label
    expected = runtime_parameters(function)
    declared = from_ast(stub_node.args)
    assert declared == expected, "%s: the stub's parameters\n  %s\ndiffer from the runtime's\n  %s" % (
        label, declared, expected)


def check_class(module, name, cls, stub_node):
    assert isinstance(stub_node, ast.ClassDef), "%s: the stub declares no class" % name
    bases = [ast.unparse(b).split(".")[-1] for b in stub_node.bases]
    assert bases == [b.__name__ for b in cls.__bases__ if b is not object], "%s: bases" % name

    is_dataclass = dataclasses.is_dataclass(cls)
    assert ("dataclass" in decorator_names(stub_node)) == is_dataclass, "%s: @dataclass" % name
    if is_dataclass:
        params = cls.__dataclass_params__
        expected = {k: getattr(params, k) for k, v in DATACLASS_DEFAULTS.items() if getattr(params, k) != v}
        assert dataclass_options(stub_node) == expected, "%s: the options of @dataclass" % name
        fields = [(f.name, f.default is not dataclasses.MISSING or f.default_factory is not dataclasses.MISSING)
                  for f in dataclasses.fields(cls)]
        assert stub_fields(module, stub_node) == fields, "%s: the fields (name, has a default)" % name

    for member, raw in runtime_members(cls).items():
        label = "%s.%s" % (name, member)
        node = stub_member(module, stub_node, member)
        assert node is not None, "%s: not in the stub" % label
        if isinstance(raw, property):
            assert isinstance(node, ast.FunctionDef) and "property" in decorator_names(node), \
                "%s: the stub declares no property" % label
        elif isinstance(raw, (classmethod, staticmethod)):
            assert isinstance(node, ast.FunctionDef) and type(raw).__name__ in decorator_names(node), \
                "%s: the stub declares no %s" % (label, type(raw).__name__)
            check_function(label, node, raw.__func__)
        elif inspect.isfunction(raw):
            assert not decorator_names(node), "%s: a plain method, decorated in the stub" % label
            check_function(label, node, raw)
        else:
            assert isinstance(node, ast.AnnAssign), "%s: the stub declares no attribute" % label
    # A method the stub declares that the runtime has lost.
    for node in stub_node.body:
        if isinstance(node, ast.FunctionDef):
            assert hasattr(cls, node.name), "%s.%s: in the stub, not at run time" % (name, node.name)


@pytest.mark.parametrize("name", ct.__all__)
def test_stub_declares_the_runtime(name):
    """The public name as its module's stub declares it, with the runtime's
    parameters, fields, bases and members."""
    obj = getattr(ct, name)
    package, _, module = obj.__module__.rpartition(".")
    assert package == "creeptoolbox", "%s is defined in %s" % (name, obj.__module__)
    assert module in STUBS, "%s is defined in %s, which has no stub %s.pyi" % (name, obj.__module__, module)
    stub_node = top_level(STUBS[module]).get(name)
    assert stub_node is not None, "%s is not declared in %s.pyi" % (name, module)
    if isinstance(obj, type):
        check_class(module, name, obj, stub_node)
    else:
        assert callable(obj), name
        check_function(name, stub_node, obj)
    # The package's stub re-exports it from a stub that declares it (so
    # that it is the same class or function to a type checker).
    reexport = top_level(STUBS["__init__"]).get(name)
    assert isinstance(reexport, ast.ImportFrom) and reexport.level == 1, "__init__.pyi does not import %s" % name
    assert [a.asname for a in reexport.names if a.name == name] == [name], "__init__.pyi: %s as %s" % (name, name)
    source = stub_class(reexport.module, name) if isinstance(obj, type) else None
    assert source is None or source[1] is stub_node, "__init__.pyi imports %s from another class" % name


# The package's Python modules, __init__ among them.
MODULES = sorted(p.stem for p in PACKAGE.glob("_*.py"))


@pytest.mark.parametrize("module", MODULES)
def test_stub_covers_the_module(module):
    """Each name of the module's __all__ (without one, each public name it
    defines) is declared or re-exported by its stub."""
    runtime = runtime_module(module)
    assert module in STUBS, "%s.py has no stub" % module
    defined_here = [n for n, v in vars(runtime).items()
                    if not n.startswith("_") and getattr(v, "__module__", None) == runtime.__name__]
    public = getattr(runtime, "__all__", defined_here)
    missing = sorted(set(public) - exported(STUBS[module]))
    assert not missing, "%s.pyi does not declare %s" % (module, missing)
    # A type checker takes the module's __all__ from its stub (the package's
    # __all__ is built from them).
    declared = top_level(STUBS[module]).get("__all__")
    if hasattr(runtime, "__all__"):
        assert declared is not None, "%s.pyi has no __all__" % module
        assert ast.literal_eval(declared.value) == runtime.__all__, "%s.pyi: __all__" % module
    else:
        assert declared is None, "%s.pyi has an __all__, %s.py none" % (module, module)


def binding(node):
    """The name a def, class or annotated name binds, None for another
    statement or an overload or setter (which rebind it by design)."""
    if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
        return node.target.id
    if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
        decorators = decorator_names(node)
        if not any(d in ("overload", "typing.overload") or d.endswith(".setter") for d in decorators):
            return node.name
    return None


def names_used(stub):
    """(name, line) of every name read in the stub outside strings."""
    for node in ast.walk(stub):
        if isinstance(node, ast.Name) and isinstance(node.ctx, ast.Load):
            yield node.id, node.lineno


@pytest.mark.parametrize("module", sorted(STUBS))
def test_stub_names_resolve(module):
    """What the stub reads is defined, imported or importable, and bound once."""
    stub = STUBS[module]
    # A stub of no module (a misspelt file name) fails here.
    runtime_module(module)
    defined = set(top_level(stub))
    undefined = sorted({(n, line) for n, line in names_used(stub) if n not in defined and not hasattr(builtins, n)},
                       key=lambda x: x[1])
    assert not undefined, "%s.pyi uses names it neither defines nor imports: %s" % (module, undefined)
    for node in stub.body:
        if isinstance(node, ast.ImportFrom) and node.level == 1:
            assert node.module in STUBS, "%s.pyi imports from .%s, which has no stub" % (module, node.module)
            missing = [a.name for a in node.names if a.name not in top_level(STUBS[node.module])]
            assert not missing, "%s.pyi imports %s from .%s, whose stub lacks them" % (module, missing, node.module)
        elif isinstance(node, ast.ImportFrom):
            source = importlib.import_module(node.module)
            missing = [a.name for a in node.names if not hasattr(source, a.name)]
            assert not missing, "%s.pyi imports %s, which %s lacks" % (module, missing, node.module)
        elif isinstance(node, ast.Import):
            for alias in node.names:
                importlib.import_module(alias.name)
    # A name bound twice in one body (an attribute beside a property of the
    # same name) is a conflict to a type checker; overloads and setters
    # are meant to be.
    for body in [stub] + [n for n in ast.walk(stub) if isinstance(n, ast.ClassDef)]:
        bound = [name for name in map(binding, body.body) if name]
        twice = sorted({n for n in bound if bound.count(n) > 1})
        assert not twice, "%s.pyi binds %s twice in %s" % (module, twice, getattr(body, "name", "the module"))
    # Attributes of imported modules (np.float64, npt.NDArray) exist.
    modules = {(a.asname or a.name): a.name for node in stub.body if isinstance(node, ast.Import) for a in node.names}
    for node in ast.walk(stub):
        if isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name) and node.value.id in modules:
            source = importlib.import_module(modules[node.value.id])
            assert hasattr(source, node.attr), "%s.pyi line %d: %s" % (module, node.lineno, ast.unparse(node))
