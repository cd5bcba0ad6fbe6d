#include "pyhost.hpp"

#include <pybind11/numpy.h>

#include <math.h>
#include <memory>
#include <stdarg.h>
#include <stdexcept>
#include <stdio.h>
#include <stdlib.h>

namespace py = pybind11;

namespace pyhost {

namespace {

using npy = py::detail::npy_api;

// Float64 arrays made by NumPy's own constructor: results are made at every
// call, and pybind11's way there builds shapes in containers of its own
// first. A new 1-D array of `size` elements, or (base given) an (m, n)
// column-major view of data, which base holds.
py::array newDoubles(size_t m, size_t n = 1, double *data = nullptr, py::handle base = py::handle())
{
    static const py::dtype doubles = py::dtype::of<double>();
    const npy &api = npy::get();
    const Py_intptr_t dims[2] = {Py_intptr_t(m), Py_intptr_t(n)};
    const Py_intptr_t strides[2] = {Py_intptr_t(sizeof(double)), Py_intptr_t(sizeof(double) * m)};
    PyObject *descr = doubles.ptr();
    Py_INCREF(descr); // which the constructor takes
    PyObject *array = base ? api.PyArray_NewFromDescr_(api.PyArray_Type_, descr, 2, dims, strides, data,
                                                       npy::NPY_ARRAY_WRITEABLE_, nullptr)
                           : api.PyArray_NewFromDescr_(api.PyArray_Type_, descr, 1, dims, nullptr, nullptr, 0, nullptr);
    if (!array) throw py::error_already_set();
    py::array out = py::reinterpret_steal<py::array>(array);
    if (base && api.PyArray_SetBaseObject_(array, base.inc_ref().ptr()) != 0) throw py::error_already_set();
    return out;
}

const char *const kTypeId = "MyToolbox:arg:type";

// Raises the toolbox's exception of the identifier's kind: a type error
// for MyToolbox:arg:type, a value error for every other.
[[noreturn]] void raisePython(const std::string &identifier, const std::string &message)
{
    const py::module_ errors = py::module_::import("creeptoolbox._errors");
    const py::object type = errors.attr(identifier == kTypeId ? "ToolboxTypeError" : "ToolboxValueError");
    const py::object error = type(message, identifier);
    // error_already_set takes over the error pending in the interpreter, so the error has to be
    // set before the throw.
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

std::string text(py::handle value)
{
    return py::str(value).cast<std::string>();
}

std::string typeName(py::handle value)
{
    return Py_TYPE(value.ptr())->tp_name;
}

// Goes by the module name of the value's type, so SciPy need not be imported; rfind from position
// 0 matches a prefix only, as in "scipy.sparse._csr".
bool isSparseMatrix(py::handle value)
{
    const py::object module = py::getattr(py::type::handle_of(value), "__module__", py::none());
    return py::isinstance<py::str>(module) && module.cast<std::string>().rfind("scipy.sparse", 0) == 0;
}

// No array, a null object: pybind11's default array is an empty one.
py::array noArray()
{
    return py::reinterpret_steal<py::array>(py::handle());
}

// Float64 in this machine's byte order ('=', or its own spelled out).
bool nativeDoubles(const py::dtype &type)
{
    const char order = type.byteorder();
    const char native = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? '<' : '>';
    return type.kind() == 'f' && type.itemsize() == 8 && (order == '=' || order == native);
}

// The value as a NumPy array, or a null object (the conversion failed).
py::array asArray(py::handle value)
{
    PyObject *array = npy::get().PyArray_FromAny_(value.ptr(), nullptr, 0, 0, npy::NPY_ARRAY_ENSUREARRAY_, nullptr);
    if (!array) {
        PyErr_Clear();
        return noArray();
    }
    return py::reinterpret_steal<py::array>(array);
}

// A flat list or tuple of Python floats and ints, the common way to give a
// few numbers, as float64 in one pass into values, with no NumPy array: the
// values NumPy's conversion gives them, which float64 holds exactly (ints
// within 2^53). False for anything else, which NumPy converts.
bool numbersAsDoubles(py::handle value, std::vector<double> &values)
{
    PyObject *sequence = value.ptr();
    const bool list = PyList_CheckExact(sequence);
    if (!list && !PyTuple_CheckExact(sequence)) return false;
    const Py_ssize_t n = list ? PyList_GET_SIZE(sequence) : PyTuple_GET_SIZE(sequence);
    if (n == 0) return false;
    values.resize(size_t(n));
    const long long exact = 1LL << 53;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *item = list ? PyList_GET_ITEM(sequence, i) : PyTuple_GET_ITEM(sequence, i);
        if (PyFloat_CheckExact(item)) {
            values[size_t(i)] = PyFloat_AS_DOUBLE(item);
            continue;
        }
        int overflow = 0;
        const long long v = PyLong_CheckExact(item) ? PyLong_AsLongLongAndOverflow(item, &overflow) : exact + 1;
        if (overflow || v > exact || v < -exact) return false;
        values[size_t(i)] = double(v);
    }
    return true;
}

// Integers and floats of at most 64 bits convert to float64 exactly (the
// integers up to 2^53); booleans, complex numbers, wider floats and
// anything else do not.
bool convertsToDouble(const py::dtype &type)
{
    // Booleans have kind 'b' and so fail here. float16, float32 and float64 pass with 2, 4 and 8
    // bytes; a 16-byte long double does not.
    const char kind = type.kind();
    return kind == 'i' || kind == 'u' || (kind == 'f' && type.itemsize() <= 8);
}

// The array as aligned float64 in native byte order and the given layout:
// the array itself where it is one already, else one copy.
py::array asDoubles(const py::array &array, int layout)
{
    const int flags = npy::NPY_ARRAY_ENSUREARRAY_ | npy::NPY_ARRAY_ALIGNED_ | npy::NPY_ARRAY_FORCECAST_ | layout;
    // PyArray_FromAny takes over the reference to the dtype, hence release(): without it the dtype
    // would be released twice.
    PyObject *converted =
        npy::get().PyArray_FromAny_(array.ptr(), py::dtype::of<double>().release().ptr(), 0, 0, flags, nullptr);
    if (!converted) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(converted);
}

std::string argumentLabel(int position, const char *name)
{
    return "Argument " + std::to_string(position + 1) + " (" + name + ")";
}

bool isWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

// Null on a thread while no gateway runs there.
thread_local Call *Call::current = nullptr;

Call::Call(const char *const *names, const Rename *renames, size_t renameCount, mxArray *arguments,
           int argumentCapacity, mxArray *created, int resultCapacity)
    : names_(names), renames_(renames), renameCount_(renameCount), args_(arguments),
      argumentCapacity_(argumentCapacity), created_(created), resultCapacity_(resultCapacity)
{
}

void Call::refuse(mxArray &a, Kind kind, const std::string &description)
{
    a.kind = kind;
    a.description = description;
    // A refused argument still holds as many elements as it has, for the
    // gateway's length checks that may come first; its data is never read.
    a.m = 1;
    a.n = 0;
}

// Fills a with the value's array (not yet converted to float64) if it is
// one of numbers float64 holds, or with the numbers of a flat list or tuple
// (a's own values, no array); otherwise marks it refused, for the gateway's
// type check to report.
bool Call::convertible(mxArray &a, py::handle value)
{
    // A NumPy array, the common case, needs no conversion to be one.
    const bool isArray = npy::get().PyArray_Check_(value.ptr());
    if (!isArray && numbersAsDoubles(value, a.values)) {
        a.data = a.values.data();
        return true;
    }
    if (!isArray && isSparseMatrix(value)) {
        refuse(a, Kind::sparse, "a sparse matrix (" + typeName(value) + "); pass it as a dense array");
        return false;
    }
    const py::array array = isArray ? py::reinterpret_borrow<py::array>(value) : asArray(value);
    if (!array) {
        refuse(a, Kind::other, "a " + typeName(value) + ", which is not an array of numbers");
        return false;
    }
    const py::dtype type = array.dtype();
    if (!convertsToDouble(type)) {
        const std::string name = text(type);
        refuse(a, type.kind() == 'c' ? Kind::complex : Kind::other,
               type.kind() == 'c' ? "complex (dtype " + name + ")" : "of dtype " + name);
        return false;
    }
    a.owner = array;
    return true;
}

void Call::scalar(int position, py::handle value)
{
    mxArray &a = args_[position];
    a.m = a.n = 1;
    // data points into the slot itself, so the slot must stay where it is; Call is not copyable,
    // which keeps this true.
    a.data = &a.scalar;
    if (PyFloat_Check(value.ptr())) {
        a.scalar = PyFloat_AS_DOUBLE(value.ptr());
        return;
    }
    if (PyLong_Check(value.ptr())) {
        a.scalar = PyLong_AsDouble(value.ptr());
        // -1.0 is both a proper value and the error mark of PyLong_AsDouble, so only a pending
        // error tells them apart. An int such as 10**400 ends as infinity, its negative as minus
        // infinity.
        if (a.scalar == -1.0 && PyErr_Occurred()) {
            // Beyond the range of double: as MATLAB holds such a number.
            PyErr_Clear();
            a.scalar = py::reinterpret_borrow<py::int_>(value) < py::int_(0) ? -INFINITY : INFINITY;
        }
        return;
    }
    const py::array array = asArray(value);
    if (array && array.size() == 1 && convertsToDouble(array.dtype())) {
        // One element has the same layout in any order, so 0 asks for none. The converted array
        // may be a temporary, but its value is copied out before it goes.
        a.scalar = *static_cast<const double *>(asDoubles(array, 0).data());
        return;
    }
    const bool numbers = array && (convertsToDouble(array.dtype()) || array.dtype().kind() == 'c');
    // The order of the cases matters: a failed conversion leaves array null, and the second case
    // catches it before array.size() is asked. "abc" gives "a str", [1, 2] "an array of 2
    // elements" and 3+4j "complex".
    const std::string what = value.is_none()                                       ? "None"
                             : !numbers && !npy::get().PyArray_Check_(value.ptr()) ? "a " + typeName(value)
                             : array.size() != 1           ? "an array of " + std::to_string(array.size()) + " elements"
                             : array.dtype().kind() == 'c' ? "complex"
                                                           : "of dtype " + text(array.dtype());
    raisePython(kTypeId, argumentLabel(position, names_[position]) +
                             " must be a real number (an int, a float or an array of one element); it is " + what +
                             ".");
}

// The argument's data as the given array holds it, where it is float64,
// aligned, native and in the layout; else the copy that is, made only when
// the gateway reads the data (after its checks of the sizes), so that an
// argument the call refuses is never copied.
static void deferLayout(mxArray &a, const py::array &given, int layout)
{
    const int needed = npy::NPY_ARRAY_ALIGNED_ | layout;
    const bool usable = nativeDoubles(given.dtype()) && (given.flags() & needed) == needed;
    a.owner = given;
    a.data = usable ? static_cast<double *>(const_cast<void *>(given.data())) : nullptr;
    a.pendingLayout = usable ? 0 : layout;
}

// An aligned float64 array of at most two dimensions in this machine's byte
// order, copied element by element into the layout (C or Fortran order):
// NumPy's general conversion costs more than the copy of a small argument.
// A null object for any other array, which NumPy converts.
static py::array copiedInLayout(const py::array &given, int layout)
{
    const py::ssize_t dims = given.ndim();
    if (!(nativeDoubles(given.dtype()) && (given.flags() & npy::NPY_ARRAY_ALIGNED_) && dims <= 2)) return noArray();
    const size_t rows = dims >= 1 ? size_t(given.shape(0)) : 1, columns = dims == 2 ? size_t(given.shape(1)) : 1;
    const py::ssize_t rowStride = dims >= 1 ? given.strides(0) : 0, columnStride = dims == 2 ? given.strides(1) : 0;
    py::array out = newDoubles(rows * columns);
    double *to = static_cast<double *>(out.mutable_data());
    const char *from = static_cast<const char *>(given.data());
    const auto element = [&](size_t i, size_t j) {
        return *reinterpret_cast<const double *>(from + py::ssize_t(i) * rowStride + py::ssize_t(j) * columnStride);
    };
    if (layout == npy::NPY_ARRAY_F_CONTIGUOUS_) {
        for (size_t j = 0; j < columns; ++j)
            for (size_t i = 0; i < rows; ++i) *to++ = element(i, j);
    } else {
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < columns; ++j) *to++ = element(i, j);
    }
    return out;
}

// Called by the gateways, which may run without the GIL (Call::run): what
// touches Python takes it (back) for its while.
void materialize(mxArray &a)
{
    if (!a.pendingLayout) return;
    const py::gil_scoped_acquire held;
    const py::array given = py::reinterpret_borrow<py::array>(a.owner);
    const py::array copied = copiedInLayout(given, a.pendingLayout);
    const py::array array = copied ? copied : asDoubles(given, a.pendingLayout);
    a.owner = array;
    a.data = static_cast<double *>(const_cast<void *>(array.data()));
    a.pendingLayout = 0;
}

void Call::flat(int position, py::handle value, size_t readsAtMost)
{
    mxArray &a = args_[position];
    if (!convertible(a, value)) return;
    a.m = 1;
    if (!a.owner) {
        a.n = a.values.size();
        return;
    }
    py::array given = py::reinterpret_borrow<py::array>(a.owner);
    a.given = given;
    deferLayout(a, given, npy::NPY_ARRAY_C_CONTIGUOUS_);
    // A broadcast or strided array far longer than the module reads: only
    // the part it reads, in C order, is taken (a longer one counts as
    // that long, since the modules read no further).
    if (a.pendingLayout && size_t(given.size()) > readsAtMost) {
        given = py::reinterpret_borrow<py::array>(given.attr("flat")[py::slice(0, py::ssize_t(readsAtMost), 1)]);
        deferLayout(a, given, npy::NPY_ARRAY_C_CONTIGUOUS_);
    }
    a.n = size_t(given.size());
}

size_t Call::count(int position, size_t less) const
{
    const double v = args_[position].kind == Kind::doubles && args_[position].m * args_[position].n == 1
                         ? args_[position].data[0]
                         : NAN;
    if (!(v >= 0.0 && v < 9007199254740992.0)) return SIZE_MAX;
    const size_t n = size_t(v);
    return n > less ? n - less : 0;
}

void Call::matrix(int position, py::handle value, Vector vector)
{
    mxArray &a = args_[position];
    if (!convertible(a, value)) return;
    // The numbers of a list or tuple are a 1-D array's.
    const py::array given = a.owner ? py::reinterpret_borrow<py::array>(a.owner) : noArray();
    const py::ssize_t dims = given ? given.ndim() : 1;
    if (dims > 2)
        raisePython("MyToolbox:arg:shape", argumentLabel(position, names_[position]) +
                                               " must be a matrix, of at most 2 dimensions; it has " +
                                               std::to_string(dims) + ".");
    if (given) deferLayout(a, given, npy::NPY_ARRAY_F_CONTIGUOUS_);
    const size_t size = given ? size_t(given.size()) : a.values.size();
    if (dims == 2) {
        a.m = size_t(given.shape(0));
        a.n = size_t(given.shape(1));
    } else if (dims == 1 && vector == Vector::column) {
        a.m = size;
        a.n = 1;
    } else {
        a.m = 1;
        a.n = size;
    }
}

void Call::textArgument(int position, const std::string &value)
{
    mxArray &a = args_[position];
    // The characters stay in description and data stays null, so a gateway reads a text through
    // mxGetString, not mxGetPr.
    a.kind = Kind::text;
    a.description = value;
    a.m = 1;
    a.n = value.size();
}

void Call::stateInto(int statePosition, py::handle outState)
{
    if (outState.is_none()) return;
    const std::string label = "out_state";
    const bool isArray = npy::get().PyArray_Check_(outState.ptr());
    const py::array out = isArray ? py::reinterpret_borrow<py::array>(outState) : noArray();
    const int needed = npy::NPY_ARRAY_C_CONTIGUOUS_ | npy::NPY_ARRAY_ALIGNED_ | npy::NPY_ARRAY_WRITEABLE_;
    if (!isArray || !nativeDoubles(out.dtype()) || (out.flags() & needed) != needed)
        raisePython(kTypeId,
                    label + " must be a writeable, C-contiguous NumPy array of float64 (native byte order); it is " +
                        (isArray ? "of dtype " + text(out.dtype()) + ", or not writeable or not C-contiguous"
                                 : "a " + typeName(outState)) +
                        ".");
    mxArray &state = args_[statePosition];
    if (state.kind != Kind::doubles) return; // the gateway refuses the state itself
    const size_t elements = state.m * state.n;
    if (size_t(out.size()) != elements)
        raisePython("MyToolbox:arg:length",
                    label + " must hold as many elements as " + argumentLabel(statePosition, names_[statePosition]) +
                        ", " + std::to_string(elements) + "; it holds " + std::to_string(out.size()) + ".");
    // The gateway copies the state into the second result, and advances it
    // there, before it has read every input: an input that shares memory
    // with out_state (the state, y, the weights) is read from a copy.
    const double *outData = static_cast<const double *>(out.data());
    for (int i = 0; i < argumentCapacity_; ++i) {
        mxArray &input = args_[i];
        const size_t n = input.kind == Kind::doubles ? input.m * input.n : 0;
        if (n == 0) continue;
        // One still to be copied is copied now where its memory may be
        // out_state's, since the state may be written before it is read.
        if (input.pendingLayout) {
            if (py::bool_(py::module_::import("numpy").attr("may_share_memory")(input.owner, out))) materialize(input);
            continue;
        }
        if (!(input.data < outData + elements && outData < input.data + n)) continue;
        py::array copy = newDoubles(n);
        double *copied = static_cast<double *>(copy.mutable_data());
        std::copy(input.data, input.data + n, copied);
        input.data = copied;
        input.owner = copy;
    }
    stateTarget_ = out;
}

mxArray *Call::createResult(size_t m, size_t n)
{
    const py::gil_scoped_acquire held;
    if (createdCount_ == resultCapacity_) throw std::logic_error("the gateway created more results than it returns");
    mxArray *result = &created_[createdCount_];
    result->m = m;
    result->n = n;
    if (createdCount_ == 1 && stateTarget_) {
        py::array out = py::reinterpret_borrow<py::array>(stateTarget_);
        if (size_t(out.size()) != m * n) throw std::logic_error("the state result does not fit out_state");
        result->data = static_cast<double *>(out.mutable_data());
        result->owner = out;
    } else {
        py::array array = newDoubles(m * n);
        result->data = static_cast<double *>(array.mutable_data());
        result->owner = array;
    }
    ++createdCount_;
    return result;
}

std::string Call::pythonMessage(const ModuleError &e, bool renamedTypes) const
{
    // A type error names what the argument is in Python's terms.
    int position = 0;
    if (renamedTypes && e.identifier == kTypeId && sscanf(e.message.c_str(), "Argument %d", &position) == 1 &&
        position >= 1 && position <= argumentCapacity_)
        return argumentLabel(position - 1, names_[position - 1]) +
               " must be a dense array of real numbers (float64, or an integer or float dtype converted to "
               "float64); it is " +
               args_[position - 1].description + ".";
    // Every other message with the Python names of the arguments.
    std::string out;
    const std::string &text = e.message;
    for (size_t i = 0; i < text.size();) {
        if (!isWordCharacter(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && isWordCharacter(text[end])) ++end;
        std::string word = text.substr(i, end - i);
        for (size_t k = 0; k < renameCount_; ++k)
            if (word == renames_[k].matlab) word = renames_[k].python;
        out += word;
        i = end;
    }
    return out;
}

void Call::raise(const ModuleError &e, bool renamedTypes) const
{
    raisePython(e.identifier, pythonMessage(e, renamedTypes));
}

void Call::run(Gateway gateway, int nlhs, int nrhs, bool renamedTypes, bool mayRunLong)
{
    if (nrhs > argumentCapacity_ || nlhs > resultCapacity_)
        throw std::logic_error("a call of more arguments or results than it holds");
    const mxArray *prhs[kMaxArguments];
    size_t elements = 0;
    for (int i = 0; i < nrhs; ++i) {
        prhs[i] = &args_[i];
        elements += args_[i].m * args_[i].n;
    }
    struct Current {
        Call *previous;
        explicit Current(Call *call) : previous(current) { current = call; }
        ~Current() { current = previous; }
    } inProgress(this);
    try {
        // The arguments are held by this call, so the gateway may run without
        // the GIL while other threads run Python (or other calls).
        if (mayRunLong || elements >= kReleaseElements) {
            const py::gil_scoped_release unlocked;
            gateway(nlhs, results_, nrhs, prhs);
        } else {
            gateway(nlhs, results_, nrhs, prhs);
        }
    } catch (const ModuleError &e) {
        raise(e, renamedTypes);
    }
    if (stateTarget_ && !(results_[1] && results_[1]->owner.is(stateTarget_)))
        throw std::logic_error("the gateway did not create its state result in out_state");
}

py::object Call::matrixResult(int k)
{
    // A result the gateway did not create (a command without results, as
    // fitEngine's 'delete') is None.
    if (!results_[k]) return py::none();
    const mxArray &r = *results_[k];
    return newDoubles(r.m, r.n, r.data, r.owner);
}

py::object Call::indexResult(int k)
{
    const mxArray &r = *results_[k];
    py::array_t<int64_t, py::array::f_style> indices({py::ssize_t(r.m), py::ssize_t(r.n)});
    int64_t *out = indices.mutable_data();
    // Both arrays are in column-major order, so one running index serves both; 3.0 becomes 2.
    for (size_t i = 0; i < r.m * r.n; ++i) out[i] = int64_t(r.data[i]) - 1;
    return indices;
}

py::object Call::vectorResult(int k)
{
    // createResult makes its new arrays one-dimensional with m * n elements, so the owner already
    // has the right form.
    return results_[k]->owner;
}

py::object Call::stateResult(int k, int statePosition)
{
    if (stateTarget_) return stateTarget_;
    // The result is 1-D already; a state given in another shape gets its own.
    const py::array given = py::reinterpret_borrow<py::array>(args_[statePosition].given);
    if (!given || given.ndim() == 1) return results_[k]->owner;
    return results_[k]->owner.attr("reshape")(given.attr("shape"));
}

} // namespace pyhost

// ---- the MEX operations the gateways call ----

mxArray *mxCreateDoubleMatrix(size_t m, size_t n, mxComplexity)
{
    if (!pyhost::Call::current) abort(); // only a gateway called by Call::run creates results
    return pyhost::Call::current->createResult(m, n);
}

double mxGetScalar(const mxArray *a)
{
    if (!(a->kind == pyhost::Kind::doubles && a->m != 0 && a->n != 0)) return 0.0;
    pyhost::materialize(*const_cast<mxArray *>(a));
    return a->data[0];
}

double *mxGetPr(const mxArray *a)
{
    pyhost::materialize(*const_cast<mxArray *>(a));
    return a->data;
}
size_t mxGetM(const mxArray *a)
{
    return a->m;
}
size_t mxGetN(const mxArray *a)
{
    return a->n;
}
size_t mxGetNumberOfElements(const mxArray *a)
{
    return a->m * a->n;
}
bool mxIsDouble(const mxArray *a)
{
    return a->kind != pyhost::Kind::other && a->kind != pyhost::Kind::text;
}
// Numbers reach the gateways as doubles: Call::scalar refuses booleans
// itself.
bool mxIsNumeric(const mxArray *a)
{
    return mxIsDouble(a);
}
bool mxIsLogical(const mxArray *)
{
    return false;
}
bool mxIsChar(const mxArray *a)
{
    return a->kind == pyhost::Kind::text;
}
int mxGetString(const mxArray *a, char *str, mwSize strlen)
{
    if (!(strlen > 0)) return 1;
    const std::string &text = a->kind == pyhost::Kind::text ? a->description : std::string();
    const size_t copied = text.size() < size_t(strlen) - 1 ? text.size() : size_t(strlen) - 1;
    text.copy(str, copied);
    str[copied] = '\0';
    return a->kind != pyhost::Kind::text || copied < text.size();
}
bool mxIsComplex(const mxArray *a)
{
    return a->kind == pyhost::Kind::complex;
}
bool mxIsSparse(const mxArray *a)
{
    return a->kind == pyhost::Kind::sparse;
}

void *mxMalloc(size_t bytes)
{
    // malloc(0) may return null, which the next line would take for a lack of memory.
    void *block = malloc(bytes != 0 ? bytes : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void mxFree(void *block)
{
    free(block);
}

void mexErrMsgIdAndTxt(const char *identifier, const char *message, ...)
{
    char text[1024];
    va_list args;
    va_start(args, message);
    // Longer messages are cut to 1023 characters and the terminator.
    vsnprintf(text, sizeof text, message, args);
    va_end(args);
    // ModuleError copies both texts into strings, so the local buffer may go as the stack unwinds.
    // The throw also means that, as in MATLAB, the gateway does not continue after this call.
    throw pyhost::ModuleError{identifier, text};
}
