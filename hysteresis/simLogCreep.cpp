// X = simLogCreep(N, dt, r, a, nDec, tau, nPlay, nCreep, x0, u)
// State trajectory of the log-creep model: column j of the M-by-N result is
// the state vector at sample j.
#include "mex.h"
#include "gateway.hpp"
#include "symbolversions.hpp"
#include "logcreep.hpp"
#include "logcreepgateway.hpp"

namespace {
enum { IN_N, IN_DT, IN_R, IN_A, IN_NDEC, IN_TAU, IN_NPLAY, IN_NCREEP, IN_X0, IN_U, IN_COUNT };
const char *const kNames[] = {"N", "dt", "r", "a", "nDec", "tau", "nPlay", "nCreep", "x0", "u"};
} // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace gateway;
    const Arguments args = exactCall<IN_COUNT>(nlhs, nrhs, prhs, kNames);

    const count_t N = countArgument(args, IN_N);
    const double dt = scalarArgument(args, IN_DT);
    const auto [nDec, tau, nPlay, nCreep, M] = logCreepCounts(args, IN_NDEC, IN_TAU, IN_NPLAY, IN_NCREEP);

    // Only the initial state is read for one sample; nothing for none.
    const bool steps = N >= 2;
    const double *r = arrayArgument(args, IN_R, steps ? nPlay : 0, "nPlay");
    const double *a = arrayArgument(args, IN_A, steps && nDec >= 1 ? nCreep : 0, "nCreep");
    const double *x0 = arrayArgument(args, IN_X0, N >= 1 ? M : 0, "nPlay + nDec*nCreep");
    const double *u = arrayArgument(args, IN_U, steps ? N - 1 : 0, "N - 1");

    double *out = createResult(plhs, M, N);
    if (N >= 1)
        logcreep::simulateStates(N, dt, r, a, logcreep::creepDecades(nDec, nCreep), tau, nPlay, nCreep, x0, u, out);
}
