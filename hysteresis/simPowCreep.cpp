// X = simPowCreep(N, dt, r, b, p, nPlay, x0, u)
// State trajectory of the power-creep model: column j of the nPlay-by-N
// result is the state vector at sample j.
#include "mex.h"
#include "gateway.hpp"
#include "symbolversions.hpp"
#include "powcreep.hpp"

namespace {
enum { IN_N, IN_DT, IN_R, IN_B, IN_P, IN_NPLAY, IN_X0, IN_U, IN_COUNT };
const char *const kNames[] = {"N", "dt", "r", "b", "p", "nPlay", "x0", "u"};
} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace gateway;
    const Arguments args = exactCall<IN_COUNT>(nlhs, nrhs, prhs, kNames);

    const count_t N = countArgument(args, IN_N);
    const double dt = scalarArgument(args, IN_DT);
    const double b = scalarArgument(args, IN_B);
    const double p = scalarArgument(args, IN_P);
    const count_t nPlay = countArgument(args, IN_NPLAY);

    // Only the initial state is read for one sample; nothing for none.
    const bool steps = N >= 2;
    const double *r = arrayArgument(args, IN_R, steps ? nPlay : 0, "nPlay");
    const double *x0 = arrayArgument(args, IN_X0, N >= 1 ? nPlay : 0, "nPlay");
    const double *u = arrayArgument(args, IN_U, steps && nPlay >= 1 ? N - 1 : 0, "N - 1");

    double *out = createResult(plhs, nPlay, N);
    if (N >= 1) powcreep::simulateStates(N, dt, r, b, p, nPlay, x0, u, out);
}
