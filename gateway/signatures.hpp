// Every module's signature, declared once: the position, MATLAB name and
// kind of each argument, the results and how many a call may ask for. The
// gateways read their positions and the names their messages print from
// here, the tests and the fuzz models their positions, and the Python
// bindings hand each argument over by its kind. An argument added to a
// module is added here, in its gateway and in its Python docstring.
// Plain constants only: no MEX type, no host.
#ifndef TOOLBOX_SIGNATURES_HPP
#define TOOLBOX_SIGNATURES_HPP

namespace signature {

// What an argument is, as a caller passes it.
enum class Kind {
    count,        // a number, truncated toward zero
    scalar,       // a number
    limit,        // an input limit: a number, not NaN
    array,        // a sequence of numbers, read as a flat one whatever its shape
    samples,      // an array of which a count argument, less some, says how much is read
    state,        // a compensator's state, an array it advances (in place with one result)
    matrixRow,    // a matrix read column by column; a host's 1-D array stands for a row
    matrixColumn, // the same, a host's 1-D array standing for a column
};

struct Argument {
    const char *name; // as messages print it
    Kind kind;
    int count = -1; // samples: the position of the count they follow
    int fewer = 0;  // samples: read up to that count less this
};

enum class ResultKind {
    matrix,  // a matrix
    row,     // a 1-by-N row of samples
    state,   // the advanced state, in the shape of the state argument
    indices, // 1-based vertex numbers held as doubles, 0 where there is none
};

struct Result {
    const char *name;
    ResultKind kind;
};

// How a module takes its arguments: exactly its own (the hysteresis
// modules), or its leading ones, ignoring any further ones (the simplicial
// modules, and the argument lists of fitEngine's commands, whose options
// follow).
enum class Arity { exact, leading };

// A list of Count arguments, with their names alone beside them in the
// form the gateways' argument frame takes.
template <int Count>
struct Arguments {
    static constexpr int kCount = Count;
    Arity arity;
    Argument arguments[Count];
    const char *names[Count];
};

// A module: its arguments and its results, of which a call asks for from
// minResults to maxResults (the results' number).
template <int ArgumentCount, int ResultCount>
struct Module : Arguments<ArgumentCount> {
    static constexpr int kResults = ResultCount;
    int minResults;
    Result results[ResultCount];
};

template <int Count>
constexpr Arguments<Count> arguments(Arity arity, const Argument (&list)[Count])
{
    Arguments<Count> a{arity, {}, {}};
    for (int i = 0; i < Count; ++i) {
        a.arguments[i] = list[i];
        a.names[i] = list[i].name;
    }
    return a;
}

template <int ArgumentCount, int ResultCount>
constexpr Module<ArgumentCount, ResultCount> module(const Arguments<ArgumentCount> &list, int minResults,
                                                    const Result (&results)[ResultCount])
{
    Module<ArgumentCount, ResultCount> m{list, minResults, {}};
    for (int k = 0; k < ResultCount; ++k) m.results[k] = results[k];
    return m;
}

// A list with further arguments after those of another.
template <int Count, int More>
constexpr Arguments<Count + More> extended(const Arguments<Count> &list, const Argument (&more)[More])
{
    Argument all[Count + More] = {};
    for (int i = 0; i < Count; ++i) all[i] = list.arguments[i];
    for (int i = 0; i < More; ++i) all[Count + i] = more[i];
    return arguments(list.arity, all);
}

// The positions of an enum, 0-based, end in COUNT, the argument count;
// each list is checked against it.

// X = simLogCreep(N, dt, r, a, nDec, tau, nPlay, nCreep, x0, u)
namespace simLogCreep {
enum : int { N, DT, R, A, NDEC, TAU, NPLAY, NCREEP, X0, U, COUNT };
inline constexpr auto kSignature = module(arguments(Arity::exact, {{"N", Kind::count},
                                                                   {"dt", Kind::scalar},
                                                                   {"r", Kind::array},
                                                                   {"a", Kind::array},
                                                                   {"nDec", Kind::count},
                                                                   {"tau", Kind::scalar},
                                                                   {"nPlay", Kind::count},
                                                                   {"nCreep", Kind::count},
                                                                   {"x0", Kind::array},
                                                                   {"u", Kind::samples, N, 1}}),
                                          1, {{"X", ResultKind::matrix}});
static_assert(kSignature.kCount == COUNT, "one argument per position");
} // namespace simLogCreep

// [U, S] = invLogCreep(N, dt, r, a, w, c, nDec, tau, nPlay, nCreep, state, y)
namespace invLogCreep {
enum : int { N, DT, R, A, W, C, NDEC, TAU, NPLAY, NCREEP, STATE, Y, COUNT };
inline constexpr auto kArguments = arguments(Arity::exact, {{"N", Kind::count},
                                                            {"dt", Kind::scalar},
                                                            {"r", Kind::array},
                                                            {"a", Kind::array},
                                                            {"w", Kind::array},
                                                            {"c", Kind::array},
                                                            {"nDec", Kind::count},
                                                            {"tau", Kind::scalar},
                                                            {"nPlay", Kind::count},
                                                            {"nCreep", Kind::count},
                                                            {"state", Kind::state},
                                                            {"y", Kind::samples, N, 0}});
inline constexpr auto kSignature = module(kArguments, 1, {{"U", ResultKind::row}, {"S", ResultKind::state}});
static_assert(kSignature.kCount == COUNT, "one argument per position");
} // namespace invLogCreep

// [U, S] = invLogCreepLimited(..., state, y, uMin, uMax): invLogCreep's
// arguments and then the input limits; both results always.
namespace invLogCreepLimited {
using namespace invLogCreep;
enum : int { UMIN = invLogCreep::COUNT, UMAX, COUNT };
inline constexpr auto kSignature = module(extended(kArguments, {{"uMin", Kind::limit}, {"uMax", Kind::limit}}), 2,
                                          {{"U", ResultKind::row}, {"S", ResultKind::state}});
static_assert(kSignature.kCount == COUNT, "one argument per position");
} // namespace invLogCreepLimited

// X = simPowCreep(N, dt, r, b, p, nPlay, x0, u)
namespace simPowCreep {
enum : int { N, DT, R, B, P, NPLAY, X0, U, COUNT };
inline constexpr auto kSignature = module(arguments(Arity::exact, {{"N", Kind::count},
                                                                   {"dt", Kind::scalar},
                                                                   {"r", Kind::array},
                                                                   {"b", Kind::scalar},
                                                                   {"p", Kind::scalar},
                                                                   {"nPlay", Kind::count},
                                                                   {"x0", Kind::array},
                                                                   {"u", Kind::samples, N, 1}}),
                                          1, {{"X", ResultKind::matrix}});
static_assert(kSignature.kCount == COUNT, "one argument per position");
} // namespace simPowCreep

// [U, S] = invPowCreep(N, dt, r, w, b, p, nPlay, z, y)
namespace invPowCreep {
enum : int { N, DT, R, W, B, P, NPLAY, Z, Y, COUNT };
inline constexpr auto kArguments = arguments(Arity::exact, {{"N", Kind::count},
                                                            {"dt", Kind::scalar},
                                                            {"r", Kind::array},
                                                            {"w", Kind::array},
                                                            {"b", Kind::scalar},
                                                            {"p", Kind::scalar},
                                                            {"nPlay", Kind::count},
                                                            {"z", Kind::state},
                                                            {"y", Kind::samples, N, 0}});
inline constexpr auto kSignature = module(kArguments, 1, {{"U", ResultKind::row}, {"S", ResultKind::state}});
static_assert(kSignature.kCount == COUNT, "one argument per position");
} // namespace invPowCreep

// [U, S] = invPowCreepLimited(..., z, y, uMin, uMax)
namespace invPowCreepLimited {
using namespace invPowCreep;
enum : int { UMIN = invPowCreep::COUNT, UMAX, COUNT };
inline constexpr auto kSignature = module(extended(kArguments, {{"uMin", Kind::limit}, {"uMax", Kind::limit}}), 2,
                                          {{"U", ResultKind::row}, {"S", ResultKind::state}});
static_assert(kSignature.kCount == COUNT, "one argument per position");
} // namespace invPowCreepLimited

// Y = simplexInterp(B, N, V, L, U, X)
namespace simplexInterp {
enum : int { B, N, V, L, U, X, COUNT };
inline constexpr auto kSignature = module(arguments(Arity::leading, {{"B", Kind::matrixRow},
                                                                     {"N", Kind::matrixColumn},
                                                                     {"V", Kind::matrixColumn},
                                                                     {"L", Kind::array},
                                                                     {"U", Kind::array},
                                                                     {"X", Kind::matrixRow}}),
                                          1, {{"Y", ResultKind::matrix}});
static_assert(kSignature.kCount == COUNT, "one argument per position");
} // namespace simplexInterp

// [G, W] = simplexWeights(B, N, L, U, X)
namespace simplexWeights {
enum : int { B, N, L, U, X, COUNT };
inline constexpr auto kSignature = module(arguments(Arity::leading, {{"B", Kind::matrixRow},
                                                                     {"N", Kind::matrixColumn},
                                                                     {"L", Kind::array},
                                                                     {"U", Kind::array},
                                                                     {"X", Kind::matrixRow}}),
                                          1, {{"G", ResultKind::indices}, {"W", ResultKind::matrix}});
static_assert(kSignature.kCount == COUNT, "one argument per position");
} // namespace simplexWeights

// fitEngine(kind, u, y, dt, options...): the record every creep fit takes,
// its positions counted after the command.
namespace fitRecord {
enum : int { U, Y, DT, COUNT };
inline constexpr auto kArguments =
    arguments(Arity::leading, {{"u", Kind::array}, {"y", Kind::array}, {"dt", Kind::scalar}});
static_assert(kArguments.kCount == COUNT, "one argument per position");
} // namespace fitRecord

// fitEngine('simplexMap', B, N, L, U, X, Y, options...): simplexWeights'
// grid and points, then the samples, one column per point.
namespace simplexMapFit {
enum : int { B, N, L, U, X, Y, COUNT };
inline constexpr auto kArguments = extended(simplexWeights::kSignature, {{"Y", Kind::matrixRow}});
static_assert(kArguments.kCount == COUNT, "one argument per position");
} // namespace simplexMapFit

} // namespace signature

#endif
