// The Python host of the toolbox's modules: NumPy arrays as the mxArrays
// of mex.h, and one call of a module's gateway (its mexFunction, compiled
// into the extension under the module's name) from the Python arguments to
// the Python results. The gateways check, create and compute exactly as in
// MATLAB; a MEX error becomes a ModuleError here, which the binding raises
// as ToolboxValueError or ToolboxTypeError with the Python names of the
// arguments.
#ifndef TOOLBOX_PYHOST_HPP
#define TOOLBOX_PYHOST_HPP

#include "mex.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <stddef.h>
#include <string>
#include <vector>

namespace pyhost {

// Makes the copy an argument still needs (see Call::flat) before its data is read.
void materialize(mxArray &a);

// What a gateway sees of an argument: a real double array, a text (a
// MATLAB char array), or an array of another kind, which its checks refuse.
enum class Kind { doubles, other, complex, sparse, text };

// A MEX error raised by a gateway.
struct ModuleError {
    std::string identifier, message;
};

// A module's gateway.
typedef void (*Gateway)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

// A MATLAB name that a module's messages use and the Python parameter's.
struct Rename {
    const char *matlab, *python;
};

// How a matrix argument given as a 1-D array reads: as a row or a column.
enum class Vector { row, column };

} // namespace pyhost

struct mxArray_tag {
    pyhost::Kind kind = pyhost::Kind::doubles;
    double *data = nullptr;
    size_t m = 0, n = 0;
    double scalar = 0.0;        // a scalar argument's value, which data points to
    pybind11::object owner;     // the NumPy array that holds data, if any
    std::vector<double> values; // else the numbers of a list or tuple, which data points to
    int pendingLayout = 0;      // nonzero: owner still needs a copy in this NumPy layout, made when data is read
    std::string description;    // what an argument of another kind is, for its message; a text's characters
    pybind11::object given;     // the NumPy array an argument came as, whose shape a state result takes
};

namespace pyhost {

// One call of a module: its arguments in MATLAB's positions (the Python
// parameters' positions too), its results, and the names its messages
// take. Results are created by the gateway (mxCreateDoubleMatrix) and
// freed with the call unless taken. A call is made as a CallOf, which holds
// as many arguments and results as the module takes, so that a small call
// sets up no more than it uses.
class Call {
public:
    static constexpr int kMaxArguments = 32;
    static constexpr int kMaxResults = 17;

    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    // A number: a Python int or float, or a NumPy array of one element.
    void scalar(int position, pybind11::handle value);
    // An array read as a flat sequence in C order, whatever its shape; one
    // that needs a copy, of which the module reads at most readsAtMost
    // elements, is copied only that far.
    void flat(int position, pybind11::handle value, size_t readsAtMost = SIZE_MAX);
    // The count a scalar argument gives, as the modules truncate it, less
    // `less` (at least 0); SIZE_MAX for one that gives no count.
    size_t count(int position, size_t less) const;
    // A matrix, read column by column: a 2-D array (any layout), a 1-D one
    // as a row or a column, a number as 1-by-1.
    void matrix(int position, pybind11::handle value, Vector vector);
    // A text, as a 1-by-n char array.
    void textArgument(int position, const std::string &value);

    // The second result, the state the compensator advances, goes into
    // outState (a C-contiguous, aligned, writeable float64 array with as
    // many elements as the state argument) instead of a new array. If
    // outState shares memory with the state argument, the gateway reads a
    // copy of the state.
    void stateInto(int statePosition, pybind11::handle outState);

    // Calls the gateway with the arguments set so far; a MEX error is
    // raised as a Python exception. With renamedTypes, a type error names
    // the argument as Python passed it; without, its message is the
    // module's own, renamed like every other.
    // The gateway runs without the GIL where its work may take a while: a
    // call of at least kReleaseElements argument elements, or always where
    // mayRunLong (the fits' jobs); letting the GIL go and taking it back
    // costs more than a small call does.
    void run(Gateway gateway, int nlhs, int nrhs, bool renamedTypes = true, bool mayRunLong = false);
    static constexpr size_t kReleaseElements = 256;

    // Result k as an (m, n) array in column-major order (None where the
    // gateway created none), as a 1-D array of its elements, or (the state)
    // in the shape of the argument at position statePosition.
    pybind11::object matrixResult(int k);
    // Result k, a matrix of 1-based indices held as doubles, as 0-based
    // int64 indices (a 0 becomes -1).
    pybind11::object indexResult(int k);
    pybind11::object vectorResult(int k);
    pybind11::object stateResult(int k, int statePosition);

    // The call in progress on this thread, whose results mxCreateDoubleMatrix
    // creates.
    static thread_local Call *current;
    mxArray *createResult(size_t m, size_t n);

protected:
    // names: the Python parameter name of each position; renames: the
    // MATLAB names in the module's messages that differ from them; the
    // arguments' and results' arrays, which the derived call holds.
    Call(const char *const *names, const Rename *renames, size_t renameCount, mxArray *arguments, int argumentCapacity,
         mxArray *created, int resultCapacity);
    ~Call() = default;

private:
    [[noreturn]] void raise(const ModuleError &e, bool renamedTypes) const;
    std::string pythonMessage(const ModuleError &e, bool renamedTypes) const;
    void refuse(mxArray &a, Kind kind, const std::string &description);
    bool convertible(mxArray &a, pybind11::handle value);

    const char *const *names_;
    const Rename *renames_;
    size_t renameCount_;
    mxArray *args_;
    int argumentCapacity_;
    mxArray *results_[kMaxResults] = {};
    mxArray *created_; // the arrays the gateway creates, in order
    int resultCapacity_, createdCount_ = 0;
    pybind11::object stateTarget_; // where the second result goes, if anywhere
};

template <int Arguments, int Results>
class CallOf : public Call {
    static_assert(Arguments <= kMaxArguments && Results <= kMaxResults, "a call within the host's bounds");

public:
    CallOf(const char *const *names, const Rename *renames, size_t renameCount)
        : Call(names, renames, renameCount, arguments_, Arguments, created_, Results)
    {
    }

private:
    mxArray arguments_[Arguments];
    mxArray created_[Results];
};

} // namespace pyhost

#endif
