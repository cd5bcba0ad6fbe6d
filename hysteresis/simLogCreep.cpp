// X = simLogCreep(N, dt, r, a, nDec, tau, nPlay, nCreep, x0, u)
// State trajectory of the log-creep model: column j of the M-by-N result is
// the state vector at sample j.
#include "mex.h"
#include "gateway.hpp"
#include "symbolversions.hpp"
#include "logcreep.hpp"
#include "logcreepgateway.hpp"
#include "signatures.hpp"

namespace in = signature::simLogCreep;

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace gateway;
    const Arguments args = callArguments(nlhs, nrhs, prhs, in::kSignature);

    const count_t N = countArgument(args, in::N);
    const double dt = scalarArgument(args, in::DT);
    const auto [nDec, tau, nPlay, nCreep, M] = logCreepCounts(args, in::NDEC, in::TAU, in::NPLAY, in::NCREEP);

    // Only the initial state is read for one sample; nothing for none.
    const bool steps = N >= 2;
    const double *r = arrayArgument(args, in::R, steps ? nPlay : 0, "nPlay");
    const double *a = arrayArgument(args, in::A, steps && nDec >= 1 ? nCreep : 0, "nCreep");
    const double *x0 = arrayArgument(args, in::X0, N >= 1 ? M : 0, "nPlay + nDec*nCreep");
    const double *u = arrayArgument(args, in::U, steps ? N - 1 : 0, "N - 1");

    double *out = createResult(plhs, M, N);
    if (N >= 1)
        logcreep::simulateStates(N, dt, r, a, logcreep::creepDecades(nDec, nCreep), tau, nPlay, nCreep, x0, u, out);
}
