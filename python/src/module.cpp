// creeptoolbox._core: the toolbox's modules as Python functions. Each
// function hands its arguments to the module's own gateway (pyhost.hpp),
// in the module's argument order, each by the kind its signature gives it
// (gateway/signatures.hpp), and returns its results as NumPy arrays.
#include "pyhost.hpp"
#include "signatures.hpp"

#include <pybind11/pybind11.h>

#include <string.h>
#include <type_traits>
#include <utility>

namespace py = pybind11;
using pyhost::Call;
using pyhost::Rename;
using pyhost::Vector;

// The modules' gateways, compiled from their sources under these names
// (mexFunction's C linkage, as mex.h declares it), one for each module of
// the build's list.
extern "C" {
#include "pyhostmodules.inc"
}

namespace {

// The MATLAB names in the modules' messages that Python spells otherwise.
const Rename kHysteresisRenames[] = {{"N", "n_samples"},    {"nPlay", "n_play"}, {"nDec", "n_dec"},
                                     {"nCreep", "n_creep"}, {"uMin", "u_min"},   {"uMax", "u_max"}};
// These names are single letters whose meaning depends on the module: N is counts here but
// n_samples in kHysteresisRenames. The tables therefore can't be merged, and each binding names
// the one that fits its module.
const Rename kGridRenames[] = {{"B", "breakpoints"}, {"N", "counts"}, {"V", "values"},
                               {"L", "lower"},       {"U", "upper"},  {"X", "points"}};

// The fits' names in the core's messages that Python spells otherwise.
const Rename kFitRenames[] = {
    {"nDec", "n_dec"},     {"fitDrift", "fit_drift"}, {"nPlay", "n_play"}, {"nCreep", "n_creep"},
    {"lambda", "lambda_"}, {"B", "breakpoints"},      {"N", "counts"},     {"L", "lower"},
    {"U", "upper"},        {"X", "points"},           {"Y", "samples"},    {"fitEngine", "fit_engine"}};
// Every entry is a null pointer. fit_engine passes on a list of any arguments, so no position has
// a Python name of its own, while the compiled functions pass the names held in their Binding.
const char *const kFitArgumentNames[pyhost::Call::kMaxArguments] = {};

// The conventions every compiled function shares, a paragraph of its Notes
// (NumPy's docstring sections), which precede its Examples.
const char *const kConventions = R"doc(Arguments follow the toolbox's modules: the same arguments in the same
order, named in Python's way (nPlay is n_play, N is n_samples), each also
accepted by keyword. Counts are numbers truncated toward zero (2.9 acts as
2). Arrays are NumPy arrays or anything numpy.asarray takes (lists,
scalars): float64 is used as it is, integer, float16 and float32 arrays are
converted to float64 (integers exactly up to 2**53); booleans, complex
numbers, wider floats, objects and sparse matrices are refused. The
hysteresis functions read their arrays as flat sequences in C order,
whatever the shape; an array that is not C-contiguous, aligned float64 is
copied once into one that is, when the module reads it (after its sizes
are checked) and of the samples u or y only as many as the module reads,
so that a broadcast view of any length costs no more than the call.
Results are new NumPy arrays; no argument is ever written, except
out_state where it is given (an input sharing memory with it is read as it
was given).
)doc";

// A docstring with the conventions at the end of its Notes, which are opened
// where it has none: before its Examples, its last section.
std::string documented(const char *text)
{
    std::string doc(text);
    // The search string starts with the newline that ends the blank line before the heading, so
    // the position found is one before the E of Examples.
    const std::string::size_type examples = doc.find("\nExamples\n--------\n");
    const bool notes = doc.find("\nNotes\n-----\n") != std::string::npos;
    // A docstring that already has Notes gets the conventions as a further paragraph of that
    // section; one without gets the heading too. sim_log_creep is the first case, inv_log_creep
    // the second. This holds only while Notes, where present, is the section directly before
    // Examples.
    const std::string paragraph = std::string(notes ? "" : "Notes\n-----\n") + kConventions;
    if (examples == std::string::npos) return doc + "\n" + paragraph;
    // Stepping over the newline puts the text at the start of the heading's line, and the added
    // newline keeps a blank line between the conventions and Examples.
    return doc.insert(examples + 1, paragraph + "\n");
}

// A function as CPython calls it with METH_FASTCALL | METH_KEYWORDS: the
// positional arguments, then the values of the keywords named in kwnames.
typedef PyObject *(*FastFunction)(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);

// Function and Binding point to each other, so one of them has to be declared ahead.
struct Binding;

// A compiled function as its Python object holds it: the binding, the
// method definition and docstring CPython reads, and the parameters' names
// as interned strings, which the keywords of a call are as a rule.
struct Function {
    // Null until define() sets it; compiledFunction dereferences it without a test, which holds
    // because Python can reach the function only after define().
    const Binding *binding = nullptr;
    // CPython keeps a pointer to this definition instead of a copy, so it must live as long as the
    // function object does. That is why it sits in a variable of static storage.
    PyMethodDef method = {};
    // The method definition points into this string's buffer; changing the string after define()
    // would leave that pointer stale.
    std::string doc;
    // One slot more than the largest argument count, for out_state. The references taken in
    // define() are held for the life of the process, so bindArguments can compare these pointers
    // at any time.
    PyObject *keywords[Call::kMaxArguments + 1] = {};
};

// The Function of the module of this signature, filled in when the Python
// module is defined.
template <const auto &Signature>
Function functionOf;

// A compiled function: its Python name, the module's gateway, the Python
// spelling of the module's names, the docstring, its parameters (the
// module's arguments, then for a compensator out_state), and the function
// CPython calls and its Function, made from the module's signature.
struct Binding {
    const char *name;
    pyhost::Gateway gateway;
    // Points to one of the static tables above; the binding does not own it.
    const Rename *renames;
    size_t renameCount;
    const char *doc;
    // Filled for the first `arguments` positions and null after them. out_state is not among them:
    // define() adds its name itself.
    const char *pythonNames[Call::kMaxArguments];
    // Counts the module's own arguments without out_state. It is thus also the limit for
    // positional arguments and the number of required ones.
    int arguments;
    // True exactly when the signature has an argument of kind state; it adds one keyword-only
    // parameter after the others.
    bool takesOutState;
    FastFunction call;
    // The bindings are const, but define() has to fill in the Function, so it is reached through a
    // pointer to a separate, writable object.
    Function *function;
};

// The position of a module's state argument, or -1.
template <int Count>
constexpr int statePosition(const signature::Arguments<Count> &list)
{
    // Stops at the first argument of kind state, counting from 0: in inv_log_creep's parameter
    // order, state stands at 10.
    for (int i = 0; i < Count; ++i)
        if (list.arguments[i].kind == signature::Kind::state) return i;
    // The value -1 serves as a switch for the callers: it makes takesOutState false and removes
    // the stateInto call from callModule.
    return -1;
}

// Argument I handed to the call by its kind. The kinds are known when the
// binding is compiled, so that a call costs what a hand-written one does.
template <const auto &Signature, size_t I>
void handOver(Call &call, py::handle value)
{
    using signature::Kind;
    // A constexpr copy, since the `if constexpr` tests below need the kind as a constant
    // expression.
    constexpr signature::Argument argument = Signature.arguments[I];
    constexpr int position = int(I);
    // Just one branch is compiled for each argument. For samples, the number of elements to read
    // follows from a count argument less `fewer`: sim_log_creep reads n_samples - 1 inputs,
    // inv_log_creep reads n_samples outputs. In the last branch the kind decides only how a 1-D
    // array is read: simplex_interp's breakpoints as one row, its values as one column.
    if constexpr (argument.kind == Kind::count || argument.kind == Kind::scalar || argument.kind == Kind::limit)
        call.scalar(position, value);
    else if constexpr (argument.kind == Kind::array || argument.kind == Kind::state)
        call.flat(position, value);
    else if constexpr (argument.kind == Kind::samples)
        call.flat(position, value, call.count(argument.count, size_t(argument.fewer)));
    else
        call.matrix(position, value, argument.kind == Kind::matrixRow ? Vector::row : Vector::column);
}

// Result K as the signature describes it.
template <const auto &Signature, int K>
py::object result(Call &call)
{
    using signature::ResultKind;
    constexpr ResultKind kind = Signature.results[K].kind;
    // A state result also needs the position of the state argument, because the new state is
    // returned in that argument's shape, or as out_state where the caller gave one.
    if constexpr (kind == ResultKind::row)
        return call.vectorResult(K);
    else if constexpr (kind == ResultKind::state)
        return call.stateResult(K, statePosition(Signature));
    else if constexpr (kind == ResultKind::indices)
        return call.indexResult(K);
    else
        return call.matrixResult(K);
}

// decltype of a reference parameter is a reference to a const type, through which kCount and
// kResults can't be named; stripping both gives the plain class.
template <const auto &Signature>
using ModuleOf = std::remove_cv_t<std::remove_reference_t<decltype(Signature)>>;

// One call: each argument handed over by its kind, out_state (None where
// not given) taking the new state, every result the module has asked for;
// the result alone where it has one, else a tuple of them.
template <const auto &Signature, size_t... Position, int... K>
py::object callModule(const Binding &b, PyObject *const *values, py::handle outState, std::index_sequence<Position...>,
                      std::integer_sequence<int, K...>)
{
    using Module = ModuleOf<Signature>;
    // Sized by this module's own counts, not by the maxima as in fitEngine. The object must
    // outlive the run, since the results are read from it afterwards. The fold below expands over
    // the comma operator and so hands the arguments over strictly from left to right.
    pyhost::CallOf<Module::kCount, Module::kResults> call(b.pythonNames, b.renames, b.renameCount);
    (handOver<Signature, Position>(call, py::handle(values[Position])), ...);
    constexpr int state = statePosition(Signature);
    // This has to come before the run, so that the call knows where the new state goes when the
    // module produces it. outState is None where the caller gave nothing. For a module without a
    // state argument the line is not compiled at all.
    if constexpr (state >= 0) call.stateInto(state, outState);
    // The result count comes before the argument count, as in a gateway's nlhs and nrhs. Every
    // result is requested, because all of them are returned.
    call.run(b.gateway, Module::kResults, Module::kCount);
    if constexpr (Module::kResults == 1) {
        // A module with one result returns the array itself, so callers of sim_log_creep need not
        // unpack a tuple of one.
        return result<Signature, 0>(call);
    } else {
        // The tuple is created at its final size and its slots are then filled in the order of the
        // module's results.
        py::tuple out(size_t(Module::kResults));
        ((out[size_t(K)] = result<Signature, K>(call)), ...);
        return out;
    }
}

// The arguments of a call in parameter order: the positional ones, then each
// keyword's where its name is; false, with Python's TypeError set, for too
// many positional arguments or an unknown, repeated or missing one.
bool bindArguments(const Function &f, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames, PyObject **values)
{
    const Binding &b = *f.binding;
    // The number of slots the caller must provide in values, all null on entry: a null slot means
    // not given, both for the check of repeated arguments and for the check of missing ones.
    const int count = b.arguments + int(b.takesOutState);
    // Compared with b.arguments and not with count, which is what makes out_state keyword-only:
    // inv_log_creep takes 12 positional arguments, and a 13th is refused instead of becoming
    // out_state.
    if (nargs > b.arguments) {
        PyErr_Format(PyExc_TypeError, "%s() takes %d positional arguments but %zd were given", b.name, b.arguments,
                     nargs);
        return false;
    }
    // The references are borrowed from CPython's argument array, which outlasts the call, so
    // nothing here is counted up or released.
    for (Py_ssize_t i = 0; i < nargs; ++i) values[i] = args[i];
    // CPython passes a null kwnames when the call has no keywords, and PyTuple_GET_SIZE must not
    // be given null.
    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject *key = PyTuple_GET_ITEM(kwnames, k);
        // The first search compares pointers only. Keywords written in source code are interned,
        // as are f.keywords, so equal names are normally the same object and no text is compared.
        int p = 0;
        while (p < count && f.keywords[p] != key) ++p;
        // A name built at run time, for example a key of a dictionary passed with **, can be an
        // equal string but another object, so the search is repeated by text before the keyword is
        // refused.
        if (p == count)
            for (p = 0; p < count && PyUnicode_Compare(f.keywords[p], key) != 0;) ++p;
        // Reaching count in both searches means that no parameter has this name. out_state counts
        // as a known name only where the binding takes it.
        if (p == count) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", b.name, key);
            return false;
        }
        // The slot is filled already if a positional argument reached this parameter:
        // sim_log_creep(2, n_samples=3) stops here with p = 0.
        if (values[p]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%U'", b.name, key);
            return false;
        }
        // In the fast-call convention the keyword values follow the positional ones in the same
        // array: with two positional arguments, the first keyword's value is args[2].
        values[p] = args[nargs + k];
    }
    // The loop ends before out_state, which may stay null. Positional arguments and keywords are
    // both in place by now, so a null slot is a parameter given in neither way; the first one is
    // reported, with its position counted from 1.
    for (int p = 0; p < b.arguments; ++p)
        if (!values[p]) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%U' (pos %d)", b.name, f.keywords[p], p + 1);
            return false;
        }
    return true;
}

// The function CPython calls for the module of this signature: one
// parameter per argument, each positional or keyword, then for a
// compensator the keyword-only out_state. A vector call without pybind11's
// dispatch, which costs more than a tiny call's work.
template <const auto &Signature>
PyObject *compiledFunction(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    using Module = ModuleOf<Signature>;
    // One variable per signature, so the function finds its own data without a lookup and without
    // using the self argument.
    const Function &f = functionOf<Signature>;
    // Zeroed because bindArguments takes a non-null slot as given. The extra slot at kCount is
    // out_state's; in a module without a state it stays null.
    PyObject *values[Module::kCount + 1] = {};
    // The Python error is already set at this point, and a null return tells CPython to raise it.
    if (!bindArguments(f, args, nargs, kwnames, values)) return nullptr;
    // The caller is CPython's C code, through which no C++ exception may pass, so everything that
    // can throw stays inside this block.
    try {
        // An out_state that was left out becomes None, the same as one given as None. release()
        // gives up the object's reference without dropping it, since CPython takes over the
        // reference that is returned.
        return callModule<Signature>(*f.binding, values, values[Module::kCount] ? values[Module::kCount] : Py_None,
                                     std::make_index_sequence<size_t(Module::kCount)>(),
                                     std::make_integer_sequence<int, Module::kResults>())
            .release()
            .ptr();
    } catch (...) {
        // pybind11's dispatcher would do this for a function defined with m.def; as this one
        // bypasses it, the translation to a Python exception is called by hand. It sits in
        // pybind11's detail namespace, so a pybind11 upgrade should check that it still exists.
        py::detail::translate_exception(std::current_exception());
        return nullptr;
    }
}

// The binding's Python function in the module: its docstring opens with its
// text signature, which inspect.signature reads.
void define(py::module_ &m, const Binding &b)
{
    Function &f = *b.function;
    // The address is kept for the life of the process, so b has to be an element of a static table
    // and not a temporary or a copy.
    f.binding = &b;
    std::string signature = std::string(b.name) + "(";
    for (int p = 0; p < b.arguments + int(b.takesOutState); ++p) {
        const char *name = p < b.arguments ? b.pythonNames[p] : "out_state";
        // Interning is what lets bindArguments find a keyword by pointer. The order of the slots
        // is the parameter order, with out_state last.
        f.keywords[p] = PyUnicode_InternFromString(name);
        if (!f.keywords[p]) throw py::error_already_set();
        // The star before out_state shows it as keyword-only in the signature, in line with the
        // limit on positional arguments in bindArguments.
        signature += std::string(p == 0 ? "" : ", ") + (p < b.arguments ? name : "*, out_state=None");
    }
    // CPython splits the docstring at the line of two hyphens: the part before it becomes
    // __text_signature__, the rest __doc__. The first part must therefore start with the
    // function's own name, as in sim_pow_creep(n_samples, dt, r, b, p, n_play, x0, u).
    f.doc = signature + ")\n--\n\n" + documented(b.doc);
    // Set after f.doc, whose buffer it points to. The two flags tell CPython the function's real
    // parameters, which the PyCFunction type does not show; without them it would be called with
    // the wrong arguments. The cast goes through void (*)() because compilers can warn about a
    // direct cast between unlike function types.
    f.method = {b.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(b.call)),
                METH_FASTCALL | METH_KEYWORDS, f.doc.c_str()};
    // PyCFunction_NewEx returns a new reference, which the steal takes over without counting it up
    // again. The last argument is the module's name and becomes the function's __module__.
    const py::object function =
        py::reinterpret_steal<py::object>(PyCFunction_NewEx(&f.method, m.ptr(), m.attr("__name__").ptr()));
    if (!function) throw py::error_already_set();
    // pybind11 refuses a name that the module already has, so two bindings with the same Python
    // name stop the import.
    m.add_object(b.name, function);
}

// The binding of the module of this signature: the Python names are the
// MATLAB names, renamed where the renames say.
template <const auto &Signature, size_t RenameCount>
Binding binding(const char *name, pyhost::Gateway gateway, const Rename (&renames)[RenameCount], const char *doc)
{
    using Module = ModuleOf<Signature>;
    // The arrays in Binding and Function have fixed sizes, so a signature with more arguments than
    // they hold must fail here, at compile time, and not write past them in the loop below.
    static_assert(Module::kCount <= Call::kMaxArguments && Module::kResults <= Call::kMaxResults,
                  "a call holds every argument and result");
    // The values follow the order of Binding's members, so the two must change together. The empty
    // braces set all of pythonNames to null.
    Binding b{name,
              gateway,
              renames,
              RenameCount,
              doc,
              {},
              Module::kCount,
              statePosition(Signature) >= 0,
              &compiledFunction<Signature>,
              &functionOf<Signature>};
    for (int i = 0; i < Module::kCount; ++i) {
        // A name with no entry in the table stays as it is: dt and tau are spelled the same in
        // both languages, while nPlay becomes n_play. The comparison is exact, including case.
        b.pythonNames[i] = Signature.names[i];
        for (const Rename &r : renames)
            if (strcmp(r.matlab, Signature.names[i]) == 0) b.pythonNames[i] = r.python;
    }
    return b;
}

// fitEngine with the arguments as given: each str as a text, every other
// argument as a matrix (a 1-D array as a row); its first `results` results.
py::tuple fitEngine(py::args args, int results)
{
    // Checked before anything is stored, because the call object has room for the maxima only. The
    // command counts as one of the arguments. pybind11 turns this exception into a ValueError.
    if (args.size() > size_t(pyhost::Call::kMaxArguments) || results < 1 || results > pyhost::Call::kMaxResults)
        throw std::invalid_argument("fit_engine: too many arguments or results");
    // The numbers of arguments and results are known only at run time here, so the call takes the
    // largest size of both.
    pyhost::CallOf<Call::kMaxArguments, Call::kMaxResults> call(kFitArgumentNames, kFitRenames,
                                                                sizeof kFitRenames / sizeof kFitRenames[0]);
    // Nothing is known about the kinds here, so a 1-D array is a row at every position; a caller
    // that means a column has to pass a 2-D array.
    for (size_t i = 0; i < args.size(); ++i) {
        if (py::isinstance<py::str>(args[i]))
            call.textArgument(int(i), args[i].cast<std::string>());
        else
            call.matrix(int(i), args[i], Vector::row);
    }
    call.run(pyhost_fitEngine, results, int(args.size()), false, true);
    // A tuple even for a single result, unlike callModule, so callers always unpack it. Each
    // result is read as a matrix.
    py::tuple out(results);
    for (int k = 0; k < results; ++k) out[size_t(k)] = call.matrixResult(k);
    return out;
}

// The example's numbers follow from one step with u = 3. The play operator trails the input by its
// threshold, 3 - 1 = 2, and column 0 already shows it. The creep element moves by dt/tau times its
// distance beyond the dead zone, 0.25*(3 - 0 - 0.1) = 0.725, which shows only in column 1.
const char *const kSimLogCreepDoc = R"doc(Simulate the log-creep hysteresis model over an input sequence.

sim_log_creep(n_samples, dt, r, a, n_dec, tau, n_play, n_creep, x0, u) -> X

The model has n_play play operators (backlash elements) and n_dec decades
of n_creep creep elements each; decade d relaxes with the time constant
10**d * tau. The creep states are integrated by the explicit Euler method.

Parameters
----------
n_samples : number
    The columns of X (a count; 0 gives an M-by-0 result).
dt : float
    The Euler time step in seconds.
r : array
    n_play play thresholds in input units (for a piezo stage: V); read
    only when n_samples >= 2.
a : array
    n_creep creep dead-zone half-widths in input units, a[k] serving
    element k of every decade; read only when n_samples >= 2 and
    n_dec >= 1.
n_dec, n_play, n_creep : numbers
    The counts of decades, play operators and creep elements per decade.
tau : float
    The time constant of decade 0 in seconds.
x0 : array
    The initial state, M = n_play + n_dec*n_creep elements: the play
    states, then creep element k of decade d at n_play + d*n_creep + k.
u : array
    At least n_samples - 1 inputs in input units; u[j] drives step j.

Returns
-------
X : ndarray (M, n_samples), float64, Fortran order
    Column j pairs the play states after the input u[j] with the creep
    states before step j; the last column holds the creep states after
    n_samples - 1 steps. X[:, -1] of a run over one sample more than an
    input history is the state a compensator continues from.

Raises
------
ToolboxValueError, ToolboxTypeError
    With the toolbox's identifier in their `identifier` attribute (README,
    Errors).

Notes
-----
A model needs dt/tau < 2: the creep step of decade 0 diverges from there
on; this function computes whatever the arithmetic gives.

Examples
--------
One play operator (threshold 1 V) and one decade of one creep element
(dead zone 0.1 V, tau = 2 s), stepped once by 0.5 s:

>>> import creeptoolbox as ct
>>> ct.sim_log_creep(2, 0.5, [1.0], [0.1], 1, 2.0, 1, 1, [0.0, 0.0], [3.0])
array([[2.   , 2.   ],
       [0.   , 0.725]])
)doc";

// The example can be checked by hand: while the input rises the operator's state is u - 1, so the
// output u + (u - 1) = 3 gives u = 2 and the state 1. In the second call the state is already 1,
// so 2 + 1 = 3 holds with the same input.
const char *const kInvLogCreepDoc = R"doc(Compensate the log-creep model: the inputs for desired outputs.

inv_log_creep(n_samples, dt, r, a, w, c, n_dec, tau, n_play, n_creep, state, y,
              *, out_state=None) -> (u, new_state)

For each desired output y[i] the input that makes the model produce it
from the present state, in one pass; the state is then advanced with that
input. The model output is w[0]*u + sum(w[i+1]*z[i]) + sum over k of c[k]
times the sum of creep element k over the decades.

Parameters
----------
n_samples : number
    The samples to compensate (a count).
dt, tau : float
    The time step and decade 0's time constant in seconds.
r : array
    n_play play thresholds in input units (V for a piezo stage).
a : array
    n_creep creep dead zones in input units (read when n_dec >= 1).
w : array
    n_play + 1 weights in output units per input unit: w[0] the linear
    gain, w[i+1] play operator i's.
c : array
    n_creep creep weights in output units per input unit.
n_dec, n_play, n_creep : numbers
    The model's counts.
state : array
    The present state (M = n_play + n_dec*n_creep elements, laid out as
    sim_log_creep's columns); never written.
y : array
    n_samples desired outputs in output units (e.g. um).
out_state : float64 array, optional
    C-contiguous, writeable, with as many elements as state, which
    receives the new state instead of a new array; it may be state itself,
    for compensation in place.

Returns
-------
u : ndarray (n_samples,)
    The inputs in input units.
new_state : ndarray
    The state after the last sample, in state's shape (out_state where
    given); passing it on continues the sequence to the bit.

Examples
--------
One play operator (threshold 1 V, weight 1) and no creep: a desired
output of 3 needs the input 2, in this call and the next.

>>> import creeptoolbox as ct
>>> u, s = ct.inv_log_creep(1, 1e-3, [1.0], [], [1.0, 1.0], [], 0, 1.0, 1, 0, [0.0], [3.0])
>>> u, s
(array([2.]), array([1.]))
>>> ct.inv_log_creep(1, 1e-3, [1.0], [], [1.0, 1.0], [], 0, 1.0, 1, 0, s, [3.0])[0]
array([2.])
)doc";

// In the example the second output would need u + (u - 1) = 5, so u = 3. Clamped to 2.5, the input
// leaves the state at 1.5 and the model's output at 4, not 5: a clamped sample misses its target,
// but the state still matches the actuator.
const char *const kInvLogCreepLimitedDoc = R"doc(Compensate the log-creep model within an actuator's input range.

inv_log_creep_limited(n_samples, dt, r, a, w, c, n_dec, tau, n_play, n_creep,
                      state, y, u_min, u_max, *, out_state=None) -> (u, new_state)

As inv_log_creep, with each input clamped to [u_min, u_max] before it is
returned and drives the state, so that the state follows the input the
actuator is given. A NaN input is replaced by the safe input, 0 clamped
into the range. Where the range is never reached the results are
inv_log_creep's to the bit.

Parameters
----------
n_samples, dt, r, a, w, c, n_dec, tau, n_play, n_creep, state, y, out_state
    As for inv_log_creep.
u_min, u_max : float
    The input range in input units (neither NaN, u_min <= u_max; either
    may be infinite).

Returns
-------
u : ndarray (n_samples,)
    The inputs in input units, within the range.
new_state : ndarray
    The state after the last sample, in state's shape (out_state where
    given).

Examples
--------
One play operator (threshold 1 V, weight 1) and no creep, within 0 to
2.5 V: the output 3 needs 2 V; 5 would need 3 V, so the input stops at
2.5 V and the operator follows it to 1.5 V.

>>> import creeptoolbox as ct
>>> ct.inv_log_creep_limited(2, 1e-3, [1.0], [], [1.0, 1.0], [], 0, 1.0, 1, 0, [0.0], [3.0, 5.0], 0.0, 2.5)
(array([2. , 2.5]), array([1.5]))
)doc";

// In the example the input is exactly one threshold from the state, so the play operator does not
// move. The drift factor is c = 0.5/(2 - 1) = 0.5 and (1/1)**2 = 1, which gives 0.1*0.5 = 0.05.
// The second input, 5, has no effect: two columns take one step. The formula for c has no value at
// p = 1.
const char *const kSimPowCreepDoc = R"doc(Simulate the power-creep hysteresis model over an input sequence.

sim_pow_creep(n_samples, dt, r, b, p, n_play, x0, u) -> X

n_play play operators, all driven by the same input, whose states also
drift toward the input by one explicit Euler step dt of
dz/dt = c*sgn(u - z)*(|u - z|/r)**p with c = b/(p - 1).

Parameters
----------
n_samples : number
    The columns of X (a count).
dt : float
    The Euler time step in seconds.
r : array
    n_play play thresholds in input units (V for a piezo stage).
b : float
    The creep coefficient in input units per second (the drift factor
    c = b/(p - 1)).
p : float
    The creep exponent (dimensionless).
n_play : number
    The count of play operators.
x0 : array
    n_play initial states in input units.
u : array
    At least n_samples - 1 inputs in input units.

Returns
-------
X : ndarray (n_play, n_samples), float64, Fortran order
    Column j holds the play outputs for u[j]; the last column the states
    after the drift of the step before.

Examples
--------
One operator (threshold 1 V) at 0 V, input 1 V: only the drift moves the
state, by dt*b/(p - 1) = 0.1*0.5/1:

>>> import creeptoolbox as ct
>>> ct.sim_pow_creep(2, 0.1, [1.0], 0.5, 2.0, 1, [0.0], [1.0, 5.0])
array([[0.  , 0.05]])
)doc";

// With b = 0 the drift factor is 0, so the example reduces to the play operator alone: u + (u - 1)
// = 3 gives the input 2 and the state 1, as in inv_log_creep's example.
const char *const kInvPowCreepDoc = R"doc(Compensate the power-creep model: the inputs for desired outputs.

inv_pow_creep(n_samples, dt, r, w, b, p, n_play, z, y, *, out_state=None)
    -> (u, new_z)

For each desired output y[i] the input u[i] that makes the model output
w[0]*u + sum(w[k+1]*z[k]) equal y[i], in one pass, then every play update
and drift step with that input.

Parameters
----------
n_samples : number
    The samples to compensate (a count).
dt : float
    The time step in seconds.
r : array
    n_play play thresholds in input units (V for a piezo stage).
w : array
    n_play + 1 weights in output units per input unit (w[0] the linear
    gain).
b, p : float
    The creep coefficient (input units per second) and exponent.
n_play : number
    The count of play operators.
z : array
    The n_play present states in input units; never written.
y : array
    n_samples desired outputs in output units.
out_state : float64 array, optional
    C-contiguous, writeable, with as many elements as z, which receives
    the new state; it may be z itself.

Returns
-------
u : ndarray (n_samples,)
    The inputs in input units.
new_z : ndarray
    The states after the last sample, in z's shape (out_state where
    given).

Examples
--------
One operator (threshold 1 V, weight 1) without drift (b = 0): a desired
output of 3 needs the input 2.

>>> import creeptoolbox as ct
>>> ct.inv_pow_creep(1, 0.1, [1.0], [1.0, 1.0], 0.0, 2.0, 1, [0.0], [3.0])
(array([2.]), array([1.]))
)doc";

// In the example the first output, 3, needs the input 2, which is within the range. The second
// needs 3, is clamped to 2.5, and the operator follows to 2.5 - 1 = 1.5. There is no drift, since
// b = 0.
const char *const kInvPowCreepLimitedDoc = R"doc(Compensate the power-creep model within an actuator's input range.

inv_pow_creep_limited(n_samples, dt, r, w, b, p, n_play, z, y, u_min, u_max,
                      *, out_state=None) -> (u, new_z)

As inv_pow_creep, with each input clamped to [u_min, u_max] (a NaN one
replaced by 0 clamped into the range) before it is returned and drives the
state. Where the range is never reached the results are inv_pow_creep's
to the bit.

Parameters
----------
n_samples, dt, r, w, b, p, n_play, z, y, out_state
    As for inv_pow_creep.
u_min, u_max : float
    The input range in input units (neither NaN, u_min <= u_max; either
    may be infinite).

Returns
-------
u : ndarray (n_samples,)
    The inputs in input units, clamped to [u_min, u_max].
new_z : ndarray
    The states after the last sample, in z's shape (out_state where
    given).

Examples
--------
>>> import creeptoolbox as ct
>>> ct.inv_pow_creep_limited(2, 0.1, [1.0], [1.0, 1.0], 0.0, 2.0, 1, [0.0], [3.0, 5.0], 0.0, 2.5)
(array([2. , 2.5]), array([1.5]))
)doc";

// In the example the first point has x = 0.5 above y = 0.25, so its triangle has the values 0, 1
// and 4, with the weights 0.5, 0.25 and 0.25, which sum to 1.25. The formula itself would give
// 1.125: the map agrees with it at the vertices but is affine between them. The third point has x
// = 2, above upper, hence 1e99.
const char *const kSimplexInterpDoc = R"doc(Evaluate a simplicial piecewise-affine map on a rectangular grid.

simplex_interp(breakpoints, counts, values, lower, upper, points) -> Y

A vector-valued function with Q outputs, given by its values at the
vertices of a rectangular grid in n dimensions, each cell split into n!
simplices by the order of the point's normalised coordinates in the cell,
affine on each simplex; evaluated at P points.

Parameters
----------
breakpoints : (n, K) array
    Row i holds the counts[i] + 1 finite, strictly increasing breakpoints
    of dimension i in its first columns (in the units of the coordinates);
    K is at least max(counts) + 1. A 1-D array is one row.
counts : (n,) or (n, 1) array
    Interval counts, integers from 0 on; n is its number of rows (a (1, n)
    array is one dimension).
values : (M, Q) array
    Row g holds the outputs at the vertex with grid coordinates
    (g_0, ..., g_{n-1}), g = g_0 + (counts[0] + 1)*(g_1 + ...): dimension
    0 varies fastest, as in values_grid.reshape(-1, Q, order="F") of an
    array values_grid[g_0, ..., g_{n-1}, q]. M >= prod(counts + 1). A 1-D
    array is one column (Q = 1).
lower, upper : arrays
    n bounds each, within the breakpoints' range.
points : (n, P) array
    One point per column; for an array xi of shape (P, n), one point per
    row, pass xi.T. A 1-D array is one row.

Returns
-------
Y : ndarray (Q, P), float64, Fortran order
    Y[:, p] is the function at point p (Y.T is (P, Q) in C order). A point
    with a coordinate below lower or above upper (the bounds are inside),
    with a NaN coordinate or one outside the breakpoints gets 1e99 in
    every output.

Notes
-----
The matrices are read column by column: a Fortran-ordered float64 array
(as xi.T of a C-ordered xi) is used in place, any other is copied once
into Fortran order.

Examples
--------
f(x, y) = x + 2y + xy on one unit cell, split into two triangles:

>>> import creeptoolbox as ct
>>> ct.simplex_interp([[0.0, 1.0], [0.0, 1.0]], [1, 1], [0.0, 1.0, 2.0, 4.0],
...                   [0.0, 0.0], [1.0, 1.0], [[0.5, 1.0, 2.0], [0.25, 1.0, 0.0]])
array([[1.25e+00, 4.00e+00, 1.00e+99]])
)doc";

// The weights are differences of the sorted normalised coordinates: for 0.5 and 0.25 they are 1 -
// 0.5 = 0.5, 0.5 - 0.25 = 0.25 and 0.25. The rows follow from g = g_0 + 2*g_1, so the vertex (1,
// 1) is row 3. With simplex_interp's example values this gives 0.25*1 + 0.25*4 = 1.25, the same
// result as there.
const char *const kSimplexWeightsDoc = R"doc(Simplex vertices and barycentric weights of points on a rectangular grid.

simplex_weights(breakpoints, counts, lower, upper, points) -> (vertices, weights)

For each point, the n + 1 grid vertices of the simplex that simplex_interp
evaluates there and their weights: the map's value at the point is the
weighted sum of its values at those vertices, so a map can be fitted to
measurements (simplex_fit) or evaluated for many vertex values at the same
points.

Parameters
----------
breakpoints, counts, lower, upper, points
    As for simplex_interp (the breakpoints, bounds and points in the units
    of the coordinates).

Returns
-------
vertices : ndarray (n + 1, P) of int64, Fortran order
    vertices[k, p] is the row of simplex_interp's values (from 0) holding
    vertex k of point p's simplex; -1 for a point out of domain (where
    simplex_interp gives 1e99).
weights : ndarray (n + 1, P) of float64, Fortran order
    The weight of that vertex (dimensionless), from 0 to 1, the weights of
    a point adding up to 1 (to rounding); NaN for a point out of domain.

Notes
-----
The vertices come in the order simplex_interp sums them: the lower corner
of the point's cell first, each next one a breakpoint up in the dimension
with the next largest normalised coordinate. A vertex of weight exactly 0
has weight +0 and the vertex before it, so every index is a row of values.
Summing weights[k, p] * values[vertices[k, p], :] over k in this order,
from +0 and leaving out the weights of 0, gives simplex_interp's
Y[:, p] to the last bit.

Examples
--------
The point (0.5, 0.25) of the unit cell lies in the triangle of the
vertices (0, 0), (1, 0) and (1, 1), rows 0, 1 and 3:

>>> import creeptoolbox as ct
>>> ct.simplex_weights([[0.0, 1.0], [0.0, 1.0]], [1, 1], [0.0, 0.0], [1.0, 1.0], [[0.5, 2.0], [0.25, 0.0]])
(array([[ 0, -1],
       [ 1, -1],
       [ 3, -1]]), array([[0.5 ,  nan],
       [0.25,  nan],
       [0.25,  nan]]))
)doc";

// The compiled functions, each from its module's signature.
const Binding kBindings[] = {
    binding<signature::simLogCreep::kSignature>("sim_log_creep", pyhost_simLogCreep, kHysteresisRenames,
                                                kSimLogCreepDoc),
    binding<signature::invLogCreep::kSignature>("inv_log_creep", pyhost_invLogCreep, kHysteresisRenames,
                                                kInvLogCreepDoc),
    binding<signature::invLogCreepLimited::kSignature>("inv_log_creep_limited", pyhost_invLogCreepLimited,
                                                       kHysteresisRenames, kInvLogCreepLimitedDoc),
    binding<signature::simPowCreep::kSignature>("sim_pow_creep", pyhost_simPowCreep, kHysteresisRenames,
                                                kSimPowCreepDoc),
    binding<signature::invPowCreep::kSignature>("inv_pow_creep", pyhost_invPowCreep, kHysteresisRenames,
                                                kInvPowCreepDoc),
    binding<signature::invPowCreepLimited::kSignature>("inv_pow_creep_limited", pyhost_invPowCreepLimited,
                                                       kHysteresisRenames, kInvPowCreepLimitedDoc),
    binding<signature::simplexInterp::kSignature>("simplex_interp", pyhost_simplexInterp, kGridRenames,
                                                  kSimplexInterpDoc),
    binding<signature::simplexWeights::kSignature>("simplex_weights", pyhost_simplexWeights, kGridRenames,
                                                   kSimplexWeightsDoc),
};

} // namespace

// Runs when Python first imports the module. kBindings is a static of the same library, so it is
// complete by then, and any exception thrown here makes the import fail.
PYBIND11_MODULE(_core, m)
{
    m.doc() = "creeptoolbox's compiled modules; import them from creeptoolbox.";
    // The one function that goes through pybind11's dispatcher, as it takes a list of any length.
    // `results` comes after the variable arguments and can therefore be given by keyword only.
    m.def("fit_engine", &fitEngine, py::arg("results") = 1,
          "fit_engine(command, *arguments, results=1): the compiled core of the fits (fitEngine); call "
          "fit_log_creep, fit_pow_creep or simplex_fit instead.");
    // The loop variable has to be a reference: define() stores the binding's address, and a copy
    // would be gone after each pass. A new module needs only its entry in kBindings to be defined
    // here.
    for (const Binding &b : kBindings) define(m, b);
}
