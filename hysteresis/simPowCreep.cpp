// X = simPowCreep(N, dt, r, b, p, nPlay, x0, u)
// State trajectory of the power-creep model: column j of the nPlay-by-N
// result is the state vector at sample j.
#include "mex.h"
#include "gateway.hpp"
#include "symbolversions.hpp"
#include "powcreep.hpp"
#include "signatures.hpp"

namespace in = signature::simPowCreep;

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    using namespace gateway;
    const Arguments args = callArguments(nlhs, nrhs, prhs, in::kSignature);

    const count_t N = countArgument(args, in::N);
    const double dt = scalarArgument(args, in::DT);
    const double b = scalarArgument(args, in::B);
    const double p = scalarArgument(args, in::P);
    const count_t nPlay = countArgument(args, in::NPLAY);

    // Only the initial state is read for one sample; nothing for none.
    const bool steps = N >= 2;
    const double *r = arrayArgument(args, in::R, steps ? nPlay : 0, "nPlay");
    const double *x0 = arrayArgument(args, in::X0, N >= 1 ? nPlay : 0, "nPlay");
    const double *u = arrayArgument(args, in::U, steps && nPlay >= 1 ? N - 1 : 0, "N - 1");

    double *out = createResult(plhs, nPlay, N);
    if (N >= 1) powcreep::simulateStates(N, dt, r, b, p, nPlay, x0, u, out);
}
